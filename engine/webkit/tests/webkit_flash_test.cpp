// Flash in the WebKitGTK engine's pages (Ruffle as the engine's plug-in), on an X server of the
// test's own: movies in pages and frames, the page's ways of finding the plug-in, scripting
// between movie and page, pages that bring their own Ruffle, and broken movies.
#include "swf_writer.h"
#include "webkit_engine_fixture.h"

namespace korvane::webkit::testing {
namespace {

uint32_t ParentPixel(int x, int y) {
  std::string window = platform::testing::FindXWindow("KorvaneWebKitParent");
  int width = 0, height = 0;
  std::vector<uint32_t> pixels = platform::testing::Screenshot(window, &width, &height);
  size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
  return at < pixels.size() ? pixels[at] : 0xFFFFFFFF;
}

const char kSwfType[] = "application/x-shockwave-flash";

// With Ruffle in the plug-in's folder, Flash movies play in <embed> and in a frame's <object>,
// pages find the plug-in, and a movie's ExternalInterface calls reach the page's script.
TEST_F(WebKitEngineTest, FlashMoviesPlayInPagesAndFramesAndCallThePage) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  if (!kAs3MovieBuilt) GTEST_SKIP() << kNoAs3Movie;
  pages.Add("/blue.swf", {200, RectangleMovie(0x0000FF, 0x00FF00), kSwfType});
  pages.Add("/red.swf", {200, RectangleMovie(0xFF0000, 0xFFFF00), kSwfType});
  pages.Add("/as3.swf", {200, ReadMovie(KORVANE_AS3_MOVIE), kSwfType});
  pages.Add("/embed", {200, "<html><body style='margin: 0'>"
                            "<embed type='application/x-shockwave-flash' src='/blue.swf' width='550' height='400'>"
                            "<script>native('detect', String(!!navigator.plugins['Shockwave Flash']),"
                            "  String(!!navigator.mimeTypes['application/x-shockwave-flash']));</script>"
                            "</body></html>"});
  std::string page = pages.Url("/embed");
  CefRefPtr<CefBrowser> browser = Open(page);
  EXPECT_TRUE(client->WaitFor("message called [detect|true|true]")) << "pages do not find the Flash plug-in";
  // The browser sits at (10, 20) of its parent; the movie's rectangle spans (100, 100)-(300, 250).
  EXPECT_TRUE(PumpUntil([] { return ParentPixel(10 + 200, 20 + 175) == 0x00FF00; }, 15000))
      << "the movie's rectangle is not on screen";
  EXPECT_EQ(ParentPixel(10 + 30, 20 + 30), 0x0000FFu) << "the movie's background";

  pages.Add("/framed", {200, "<html><body style='margin: 0'><object type='application/x-shockwave-flash'"
                             " data='/red.swf' width='550' height='400'></object></body></html>"});
  pages.Add("/outer", {200, "<html><body style='margin: 0'><iframe src='/framed' width='550' height='400'"
                            " style='border: 0; display: block'></iframe></body></html>"});
  browser->GetMainFrame()->LoadURL(pages.Url("/outer"));
  EXPECT_TRUE(PumpUntil([] { return ParentPixel(10 + 200, 20 + 175) == 0xFFFF00; }, 15000))
      << "the frame's movie is not on screen";
  EXPECT_EQ(ParentPixel(10 + 30, 20 + 30), 0xFF0000u);

  pages.Add("/as3", {200, "<html><body style='margin: 0'><embed type='application/x-shockwave-flash'"
                          " src='/as3.swf' flashvars='call=native' width='320' height='240'></body></html>"});
  browser->GetMainFrame()->LoadURL(pages.Url("/as3"));
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing]", 15000))
      << "the movie's ExternalInterface call did not reach the page";
}

// Pages find the Flash plug-in however they walk the plug-in list, before a movie brings Ruffle
// in and after: by index and length, item(), namedItem(), name, for...of, Array.from, spread,
// `in`, Object.keys; the MIME type's plug-in is that entry, and its description gives the
// version as the plug-in's does (what swfobject reads).
TEST_F(WebKitEngineTest, PagesFindTheFlashPluginHoweverTheyWalkThePluginList) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  if (!kAs3MovieBuilt) GTEST_SKIP() << kNoAs3Movie;
  pages.Add("/as3.swf", {200, ReadMovie(KORVANE_AS3_MOVIE), kSwfType});
  const char kWalk[] =
      "<script>function walk(tag) {"
      "  var p = navigator.plugins, m = navigator.mimeTypes, name = 'Shockwave Flash';"
      "  var type = 'application/x-shockwave-flash';"
      "  function flash(x) { return !!x && x.name === name; }"
      "  var byIndex = false, byItem = false, byOf = false;"
      "  for (var i = 0; i < p.length; ++i) { byIndex = byIndex || flash(p[i]); byItem = byItem || flash(p.item(i)); }"
      "  for (var x of p) byOf = byOf || flash(x);"
      "  var entry = p.namedItem(name);"
      "  var version = entry && /(\\d+)\\.(\\d+)/.exec(entry.description);"
      "  native('walk', tag, [byIndex, byItem, flash(entry), flash(p[name]), byOf, Array.from(p).some(flash),"
      "    [...p].some(flash), name in p, Object.keys(p).some(function (k) { return flash(p[k]); }),"
      "    !!m[type] && m[type].enabledPlugin === entry, Array.from(m).some(function (t) { return t.type === type; })"
      "  ].map(Number).join(''), version ? version[1] + '.' + version[2] : 'none');"
      "}</script>";
  pages.Add("/plain", {200, std::string("<html><body>") + kWalk + "<script>walk('plain');</script></body></html>"});
  pages.Add("/movie", {200, std::string("<html><body>") + kWalk +
                                "<embed type='application/x-shockwave-flash' src='/as3.swf' flashvars='call=walk'"
                                " width='320' height='240'></body></html>"});
  CefRefPtr<CefBrowser> browser = Open(pages.Url("/plain"));
  EXPECT_TRUE(client->WaitFor("message called [walk|plain|11111111111|32.0]"))
      << "a page without a movie misses the plug-in one way or another";
  // The movie calls walk('PayUrl', ...) once Ruffle plays it.
  browser->GetMainFrame()->LoadURL(pages.Url("/movie"));
  EXPECT_TRUE(client->WaitFor("message called [walk|PayUrl|11111111111|32.0]", 15000))
      << "with Ruffle playing, a page misses the plug-in one way or another; the engine told the client:\n"
      << ::testing::PrintToString(client->lines);
}

// A movie scripts the page, and the page the movie, as the Flash plug-in allows it: a movie of
// the page's own origin, and one of another origin only with allowScriptAccess="always"; one of
// another origin without it ("sameDomain", Flash's default) reaches neither way.
TEST_F(WebKitEngineTest, AMovieOfAnotherOriginScriptsThePageOnlyWhenThePageAllowsIt) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  if (!kAs3MovieBuilt) GTEST_SKIP() << kNoAs3Movie;
  PageServer other;  // another port: another origin
  ASSERT_TRUE(other.Listening());
  std::string as3 = ReadMovie(KORVANE_AS3_MOVIE);
  pages.Add("/as3.swf", {200, as3, kSwfType});
  other.Add("/as3.swf", {200, as3, kSwfType});
  std::string elsewhere = other.Url("/as3.swf");
  pages.Add("/movies", {200, "<html><body style='margin: 0'>"
                             "<embed id='cross' type='application/x-shockwave-flash' src='" + elsewhere +
                             "' flashvars='call=native&tag=cross' width='320' height='240'"
                             " style='position: absolute; left: 0; top: 0'>"
                             "<embed id='same' type='application/x-shockwave-flash' src='/as3.swf'"
                             " flashvars='call=native&tag=same' width='320' height='240'"
                             " style='position: absolute; left: 330px; top: 0'>"
                             "<embed id='always' type='application/x-shockwave-flash' src='" + elsewhere +
                             "' allowScriptAccess='always' flashvars='call=native&tag=always&ticks=1'"
                             " width='320' height='240' style='position: absolute; left: 0; top: 250px'>"
                             "</body></html>"});
  std::string page = pages.Url("/movies");
  CefRefPtr<CefBrowser> browser = Open(page);
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing&same]", 15000))
      << "the page's own movie did not reach the page";
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing&always]", 15000))
      << "the allowed movie of another origin did not reach the page";
  // By the allowed movie's third tick (90 frames on) the other one, on screen and playing
  // since before it, has long made its call.
  EXPECT_TRUE(PumpUntil([] { return ParentPixel(10 + 100, 20 + 90) == 0x00FF00; }, 15000))
      << "the movie of another origin is not on screen";
  EXPECT_TRUE(PumpUntil(
      [&] { return client->Count("message called [PayUrl|https://pay.example.com/flash?tick&always]") >= 3; }, 15000));
  EXPECT_FALSE(client->Has("message called [PayUrl|https://pay.example.com/flash?playing&cross]"))
      << "a movie of another origin scripted the page without its leave";

  browser->GetMainFrame()->ExecuteJavaScript(
      "function echo(id) { var m = document.getElementById(id);"
      "  return m && typeof m.echo === 'function' ? String(m.echo(id)) : 'refused'; }"
      "native('echo', echo('cross'), echo('same'), echo('always'));",
      page, 0);
  EXPECT_TRUE(client->WaitFor("message called [echo|refused|echo:same|echo:always]"))
      << "the page reached into a movie of another origin, or not into the allowed ones";
}

// A page that configures Ruffle itself (the configuration object, or the whole RufflePlayer)
// keeps its settings and still plays its movies; a page that brings its own Ruffle plays them
// with that one, and gets no second copy.
TEST_F(WebKitEngineTest, PagesThatConfigureOrBringTheirOwnRufflePlayTheirMoviesWithOnePlayer) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  if (!kAs3MovieBuilt) GTEST_SKIP() << kNoAs3Movie;
  pages.Add("/as3.swf", {200, ReadMovie(KORVANE_AS3_MOVIE), kSwfType});
  const std::string movie = "<embed type='application/x-shockwave-flash' src='/as3.swf' width='320' height='240'"
                            " flashvars='call=native&tag=";
  pages.Add("/configured", {200, "<html><head><script>window.RufflePlayer = window.RufflePlayer || {};"
                                 "window.RufflePlayer.config = { letterbox: 'on' };</script></head>"
                                 "<body>" + movie + "configured'></body></html>"});
  pages.Add("/replaced", {200, "<html><head><script>window.RufflePlayer = { config: { letterbox: 'on' } };"
                               "</script></head><body>" + movie + "replaced'></body></html>"});
  for (auto& file : fs::directory_iterator(KORVANE_FLASH_DIR)) {
    std::ifstream in(file.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string type = file.path().extension() == ".wasm" ? "application/wasm" : "text/javascript";
    pages.Add("/ruffle/" + file.path().filename().string(), {200, bytes, type});
  }
  pages.Add("/own", {200, "<html><head><script src='/ruffle/ruffle.js'></script></head>"
                          "<body>" + movie + "own'></body></html>"});

  CefRefPtr<CefBrowser> browser = Open(pages.Url("/configured"));
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing&configured]", 15000))
      << "a page with a configuration of its own plays nothing";
  browser->GetMainFrame()->LoadURL(pages.Url("/replaced"));
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing&replaced]", 15000))
      << "a page with a RufflePlayer of its own plays nothing";
  std::string own = pages.Url("/own");
  browser->GetMainFrame()->LoadURL(own);
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing&own]", 15000))
      << "a page with its own Ruffle plays nothing";
  bool fetchedItsOwn = false;
  for (auto& request : pages.Requests()) fetchedItsOwn |= request.rfind("/ruffle/", 0) == 0 && request.find(".wasm") != std::string::npos;
  EXPECT_TRUE(fetchedItsOwn) << "the page's own Ruffle did not play its movie";
  browser->GetMainFrame()->ExecuteJavaScript(
      "native('players', String(document.querySelectorAll('script[src*=\"ruffle.js\"]').length));", own, 0);
  EXPECT_TRUE(client->WaitFor("message called [players|1]")) << "the page got a second Ruffle";
}

// The elements a page makes for its movies stay the movies, as with the plug-in, though the
// player puts elements of its own in their place: made by markup, createElement and innerHTML
// and kept, they answer the movie's callbacks (those added after its first frame too) with the
// values given and returned as they are; getElementById, document[name], window[name] and
// document.embeds reach the same movie; what the page set on its element stays; the plug-in's
// scripting methods answer; removed and put back, the movie plays again.
TEST_F(WebKitEngineTest, MovieElementsThePageHoldsStayTheMovies) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  if (!kAs3MovieBuilt) GTEST_SKIP() << kNoAs3Movie;
  pages.Add("/as3.swf", {200, ReadMovie(KORVANE_AS3_MOVIE), kSwfType});
  pages.Add("/held", {200, R"(<html><body style='margin: 0'>
<object id='marked' name='markedName' type='application/x-shockwave-flash' data='/as3.swf' width='160' height='120'>
  <param name='flashvars' value='call=native&tag=marked'></object>
<div id='holder'></div>
<script>
var held = { marked: document.getElementById('marked') };
held.marked.setByThePage = 'kept';
var made = document.createElement('embed');
made.id = 'created'; made.setAttribute('name', 'createdName'); made.type = 'application/x-shockwave-flash';
made.setAttribute('flashvars', 'call=native&tag=created'); made.width = 160; made.height = 120; made.src = '/as3.swf';
document.body.appendChild(made);
held.created = made;
holder.innerHTML = "<embed id='inner' name='innerName' type='application/x-shockwave-flash' src='/as3.swf'" +
                   " flashvars='call=native&tag=inner' width='160' height='120'>";
held.inner = holder.firstChild;
var values = ['text', 42, -1.5, true, false, null, [1, 'two', [3]], { a: 1, b: { c: 'd' }, e: [true] }];
function check(id) {
  var movie = held[id], name = movie.getAttribute('name');
  function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); }
  function callable(x) { return !!x && typeof x.echo === 'function' && x.echo(id) === 'echo:' + id; }
  return [callable(movie), values.every(function (v) { return same(movie.roundTrip(v), v); }),
          movie.late() === 'late', callable(document.getElementById(id)), callable(document[name]),
          callable(window[name]), callable(document.embeds.namedItem(name) || document.getElementById(id)),
          movie.parentNode === document.getElementById(id).parentNode, movie.isConnected,
          'PercentLoaded' in movie && movie.PercentLoaded() === 100, movie.TotalFrames() >= 1,
          typeof movie.SetVariable === 'function', /^LNX 32,/.test(movie.GetVariable('$version')),
          id !== 'marked' || movie.setByThePage === 'kept'].map(Number).join('');
}
</script></body></html>)"});
  std::string page = pages.Url("/held");
  CefRefPtr<CefBrowser> browser = Open(page);
  for (const char* id : {"marked", "created", "inner"}) {
    EXPECT_TRUE(client->WaitFor(std::string("message called [PayUrl|https://pay.example.com/flash?late&") + id + "]",
                                15000))
        << "the movie " << id << " did not play";
  }
  browser->GetMainFrame()->ExecuteJavaScript(
      "native('held', check('marked'), check('created'), check('inner'));", page, 0);
  EXPECT_TRUE(client->WaitFor("message called [held|11111111111111|11111111111111|11111111111111]"))
      << "an element the page holds is not its movie one way or another (see check() for the order)";

  // Removed and put back by the page's own reference, the movie plays again.
  browser->GetMainFrame()->ExecuteJavaScript(
      "var parent = held.created.parentNode; parent.removeChild(held.created); parent.appendChild(held.created);",
      page, 0);
  EXPECT_TRUE(PumpUntil(
      [&] { return client->Count("message called [PayUrl|https://pay.example.com/flash?playing&created]") == 2; },
      15000))
      << "a movie put back did not play again";
  browser->GetMainFrame()->ExecuteJavaScript("native('again', String(held.created.echo('again')));", page, 0);
  EXPECT_TRUE(client->WaitFor("message called [again|echo:again]"));
}

// Without Ruffle (no switch, a folder without it, or without its WebAssembly), and with movies
// that are broken, no movie plays and the page goes on.
TEST_F(WebKitEngineTest, WithoutTheFlashPlayerOrWithBrokenMoviesThePageGoesOn) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  if (!kAs3MovieBuilt) GTEST_SKIP() << kNoAs3Movie;
  std::string movie = RectangleMovie(0x0000FF, 0x00FF00);
  pages.Add("/blue.swf", {200, movie, kSwfType});
  pages.Add("/short.swf", {200, movie.substr(0, 30), kSwfType});
  pages.Add("/junk.swf", {200, "this is not a movie at all", kSwfType});
  pages.Add("/throws.swf", {200, ReadMovie(KORVANE_AS3_MOVIE), kSwfType});
  for (const char* src : {"/blue.swf", "/short.swf", "/junk.swf", "/throws.swf"})
    pages.Add(std::string("/page") + src, {200, std::string("<html><body style='margin: 0'>"
                                                            "<embed type='application/x-shockwave-flash' src='") +
                                                    src + "' flashvars='fail=1' width='550' height='400'>"
                                                    "<script>native('after', String(!!navigator.plugins['Shockwave Flash']));"
                                                    "</script></body></html>"});
  // A plug-in folder whose Ruffle lacks its WebAssembly.
  fs::path partial = cache.parent_path() / "PepperFlash";
  fs::create_directories(partial);
  for (auto& file : fs::directory_iterator(KORVANE_FLASH_DIR))
    if (file.path().extension() != ".wasm") fs::copy(file.path(), partial / file.path().filename());

  struct Case {
    std::string plugin, page, detected;
  } cases[] = {
      {"", "/page/blue.swf", "false"},
      {(cache.parent_path() / "nothing" / "pepflashplayer.dll").string(), "/page/blue.swf", "false"},
      {(partial / "pepflashplayer.dll").string(), "/page/blue.swf", "true"},
      {App::flashPlugin, "/page/short.swf", "true"},
      {App::flashPlugin, "/page/junk.swf", "true"},
      {App::flashPlugin, "/page/throws.swf", "true"},
  };
  std::string plugin = App::flashPlugin;
  for (const Case& c : cases) {
    CefShutdown();
    App::flashPlugin = c.plugin;
    ASSERT_TRUE(StartEngine(false));
    client->lines.clear();
    std::string page = pages.Url(c.page);
    CefRefPtr<CefBrowser> browser = Open(page);
    EXPECT_TRUE(client->WaitFor("message called [after|" + c.detected + "]")) << c.plugin << " " << c.page;
    EXPECT_TRUE(client->WaitFor("end 200 " + page)) << c.plugin << " " << c.page;
    PumpUntil([] { return false; }, 2000);
    // Neither the rectangle movie's rectangle nor the ActionScript movie's.
    EXPECT_NE(ParentPixel(10 + 200, 20 + 175), 0x00FF00u) << c.plugin << " " << c.page << ": a movie played";
    EXPECT_NE(ParentPixel(10 + 100, 20 + 80), 0x00FF00u) << c.plugin << " " << c.page << ": a movie played";
    EXPECT_FALSE(client->Has("terminated " + std::to_string(TS_PROCESS_CRASHED)));
    browser->GetHost()->CloseBrowser(true);
    EXPECT_TRUE(client->WaitFor("closed"));
    client->browser = nullptr;
  }
  App::flashPlugin = plugin;
}

}  // namespace
}  // namespace korvane::webkit::testing
