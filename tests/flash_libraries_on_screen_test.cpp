// Real Flash-using libraries in the game window, from their npm packages with the movies they
// ship, embedded by their own scripts the way sites do: swfobject's detection and embedding,
// SoundManager 2 with its ActionScript 3 and its ActionScript 2 movie, ZeroClipboard's copy
// on a player's click.
#include "page_server.h"
#include "program_on_screen.h"
#include "swf_writer.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using korvane::platform::testing::FindXWindow;
using korvane::platform::testing::Geometry;
using korvane::platform::testing::RunProgram;
using korvane::platform::testing::XServer;
using korvane::webkit::testing::kFlashBuilt;
using korvane::webkit::testing::kNoFlash;
using korvane::webkit::testing::PageServer;
using korvane::webkit::testing::ReadMovie;
using namespace program_testing;

// Serves every file of `folder` under `prefix`.
void ServeFolder(PageServer& pages, const std::string& prefix, const fs::path& folder) {
  // Walks `folder` and all its subfolders; each file's path relative to `folder`, with forward
  // slashes from generic_string, is appended to `prefix`, so "<folder>/dist/ZeroClipboard.js"
  // served under "/lib/zeroclipboard/" gets "/lib/zeroclipboard/dist/ZeroClipboard.js", the
  // address the page's script tags ask for.
  for (auto& entry : fs::recursive_directory_iterator(folder)) {
    // Directories and other entries that are not regular files get no address.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The whole file is read in binary mode, so the movies are served byte for byte.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string extension = entry.path().extension().string();
    // The type goes by the extension alone and the comparison is case-sensitive: anything but
    // ".js", ".swf" and ".html", a ".SWF" included, goes out as application/octet-stream.
    const char* type = extension == ".js"    ? "text/javascript"
                       : extension == ".swf" ? "application/x-shockwave-flash"
                       : extension == ".html" ? "text/html"
                                              : "application/octet-stream";
    pages.Add(prefix + fs::relative(entry.path(), folder).generic_string(), {200, bytes, type});
  }
}

// The text of the report that starts with `prefix` ("" when there is none).
std::string Report(const std::vector<std::string>& requests, const std::string& prefix) {
  // rfind(prefix, 0) can only match at position 0, so this tests whether the request starts with
  // `prefix`; the first match in the order pages.Requests() gives wins, and a later report with
  // the same prefix is never returned.
  for (const std::string& request : requests)
    if (request.rfind(prefix, 0) == 0) return request;
  return "";
}

// Served at /yy/krvn/microend below; the page navigates at once to /game/index, so the test needs
// no login step.
const char kLoginStraightToGame[] =
    "<html><body>login<script>location.href = '/game/index?client=1';</script></body></html>";

// Each library reports what it did as /r?<library>&<what>...; a script error as /r?error&...
const char kGame[] = R"(<html><head><meta charset='utf-8'>
<script>
function report(what) { fetch('/r?' + what); }
window.onerror = function (message) { report('error&' + encodeURIComponent(message)); };
</script>
<script>window.module = {};  // swfobject's package ends with module.exports</script>
<script src='/lib/swfobject/index.js'></script>
<script>delete window.module;</script>
<script src='/lib/soundmanager2/script/soundmanager2.js'></script>
<script src='/lib/zeroclipboard/dist/ZeroClipboard.js'></script>
</head><body style='margin: 0'>
<button id='copy' style='position: absolute; left: 200px; top: 150px; width: 240px; height: 80px'>copy</button>
<div id='swfo'></div>
<iframe src='/as2' style='position: absolute; left: 600px; top: 0; width: 100px; height: 100px; border: 0'></iframe>
<script>
var version = swfobject.getFlashPlayerVersion();
report('swfobject&' + swfobject.hasFlashPlayerVersion('11.2.0') + '&' +
       [version.major, version.minor, version.release].join('.'));

// swfobject embeds a movie; the reference it hands back, and the one it finds by id, are the
// movie: the page calls it both ways once the movie has called the page.
var embedded = null;
swfobject.embedSWF('/as3.swf', 'swfo', '160', '120', '11.2.0', false, { call: 'fromMovie', tag: 'swfo' },
                   { allowScriptAccess: 'sameDomain' }, { id: 'swfo', name: 'swfo' },
                   function (e) { embedded = e.ref; report('swfobject&embedded&' + e.success + '&' + !!e.ref); });
function fromMovie(kind, address) {
  if (address.indexOf('playing') < 0) return;
  setTimeout(function () {
    report('swfobject&calls&' + embedded.echo('held') + '&' + swfobject.getObjectById('swfo').echo('found'));
  }, 0);
}

// SoundManager 2 with its ActionScript 3 movie and no HTML5 audio: Flash or nothing. Ready means
// the movie called the page and answered the page's test call; the memory use is the movie's.
soundManager.setup({ url: '/lib/soundmanager2/swf/', flashVersion: 9, preferFlash: true, useHTML5Audio: false,
                     debugMode: false,
                     onready: function () { report('sm2&ready&' + (soundManager.getMemoryUse() > 0)); },
                     ontimeout: function (status) { report('sm2&timeout&' + encodeURIComponent(JSON.stringify(status))); } });

// ZeroClipboard: ready once its movie has called the page; a click on the button, which the
// movie covers as the pointer comes over it, copies through the movie.
ZeroClipboard.config({ swfPath: '/lib/zeroclipboard/dist/ZeroClipboard.swf' });
var clipboard = new ZeroClipboard(document.getElementById('copy'));
clipboard.on('ready', function () {
  var r = document.getElementById('copy').getBoundingClientRect();
  report('zeroclipboard&ready&' + [r.left, r.top, r.width, r.height].map(Math.round).join('&'));
});
clipboard.on('copy', function (e) { e.clipboardData.setData('text/plain', 'Korvane 复制 ' + Date.now()); });
clipboard.on('aftercopy', function (e) { report('zeroclipboard&aftercopy&' + !!e.success['text/plain']); });
clipboard.on('error', function (e) { report('zeroclipboard&error&' + e.name); });
document.getElementById('copy').addEventListener('mouseover', function () { report('zeroclipboard&over'); });
</script></body></html>)";

// SoundManager 2 with its ActionScript 2 movie, in a frame of its own (one manager a window).
const char kAs2[] = R"(<html><head>
<script src='/lib/soundmanager2/script/soundmanager2.js'></script></head><body><script>
soundManager.setup({ url: '/lib/soundmanager2/swf/', flashVersion: 8, preferFlash: true, useHTML5Audio: false,
                     debugMode: false,
                     onready: function () { fetch('/r?sm2as2&ready&' + soundManager.swfLoaded); },
                     ontimeout: function () { fetch('/r?sm2as2&timeout'); } });
</script></body></html>)";

// The libraries become ready, their movies call the page and answer its calls, and a player's
// click on ZeroClipboard's button puts the page's text on the X clipboard.
TEST(FlashLibrariesOnScreenTest, RealLibrariesPlayTheirMoviesInTheGameWindow) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  if (!korvane::webkit::testing::kAs3MovieBuilt) GTEST_SKIP() << korvane::webkit::testing::kNoAs3Movie;
  // KORVANE_TEST_CONTENT is a string literal joined at compile time with "/zeroclipboard"; only
  // this one library's folder is checked before all three are served.
  ASSERT_TRUE(fs::is_directory(KORVANE_TEST_CONTENT "/zeroclipboard"))
      << "the tests' content is not installed: run scripts/setup.sh";
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  // The port is fixed at 8620, the one the page addresses use; when it is taken the test fails
  // instead of serving on another.
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  // Each installed package is served under /lib/<name>/, the base that kGame's script tags and
  // swfPath and the url both pages give SoundManager 2 point into.
  for (const char* library : {"swfobject", "soundmanager2", "zeroclipboard"})
    ServeFolder(pages, std::string("/lib/") + library + "/", fs::path(KORVANE_TEST_CONTENT) / library);
  // The test's own built movie; its answers to the page's echo calls come back prefixed "echo:",
  // as the calls expectation below requires.
  pages.Add("/as3.swf", {200, ReadMovie(KORVANE_AS3_MOVIE), "application/x-shockwave-flash"});
  pages.Add("/yy/krvn/microend", {200, kLoginStraightToGame});
  pages.Add("/game/index", {200, kGame});
  pages.Add("/as2", {200, kAs2});
  // Each call reads the server's requests afresh, so a poll inside WaitUntil sees reports made
  // since the last one; `prefix` is matched after "/r?".
  auto report = [&](const std::string& prefix) { return Report(pages.Requests(), "/r?" + prefix); };

  Program program;
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); })) << "no game window";
  EXPECT_TRUE(WaitUntil([&] { return !report("swfobject&").empty(); })) << "the game page did not run";
  // The prefix "swfobject&t" selects the detection report, "/r?swfobject&true&…", and no other:
  // "embedded" and "calls" start with other letters, and a "false" detection yields "" here, which
  // the message explains.
  EXPECT_EQ(report("swfobject&t"), "/r?swfobject&true&32.0.0") << "swfobject does not find Flash 32";
  // The calls report ends swfobject's chain (embedding, the movie calling fromMovie with an
  // address holding "playing", then a zero-delay timer), so it gets the longer limit of 30000.
  EXPECT_TRUE(WaitUntil([&] { return !report("swfobject&calls").empty(); }, 30000));
  EXPECT_EQ(report("swfobject&embedded"), "/r?swfobject&embedded&true&true");
  EXPECT_EQ(report("swfobject&calls"), "/r?swfobject&calls&echo:held&echo:found");
  // "sm2&" cannot match the ActionScript 2 frame's "/r?sm2as2&…": after "sm2" one has '&', the
  // other 'a'.
  EXPECT_TRUE(WaitUntil([&] { return !report("sm2&").empty(); }, 30000));
  EXPECT_EQ(report("sm2&"), "/r?sm2&ready&true") << "SoundManager 2 with Flash 9 is not ready";
  EXPECT_TRUE(WaitUntil([&] { return !report("sm2as2&").empty(); }, 30000));
  // The ActionScript 2 manager runs in the /as2 iframe and reports to the same server, so its
  // request lands in the same list.
  EXPECT_EQ(report("sm2as2&"), "/r?sm2as2&ready&true") << "SoundManager 2 with Flash 8 is not ready";

  // The ready report carries the button's rounded rectangle as "left&top&width&height"; with the
  // button's style and a zero margin that is expected as "/r?zeroclipboard&ready&200&150&240&80".
  ASSERT_TRUE(WaitUntil([&] { return !report("zeroclipboard&ready").empty(); }, 30000))
      << "ZeroClipboard is not ready: " << report("zeroclipboard&");
  // Strips the fixed prefix, leaving e.g. "200&150&240&80" for the stream.
  std::istringstream rect(report("zeroclipboard&ready&").substr(std::string("/r?zeroclipboard&ready&").size()));
  int left = 0, top = 0, width = 0, height = 0;
  char amp = 0;
  // Each read into `amp` consumes one '&'; if a field is missing or not a number, the stream fails
  // and the values from there on stay 0.
  rect >> left >> amp >> top >> amp >> width >> amp >> height;
  // The game page's window: the larger of the two pages' (the login window keeps its own).
  korvane::platform::testing::XGeometry page;
  // The anchors ^ and $ make xdotool match only the exact class; it prints one window id per line.
  std::istringstream windows(RunProgram({"xdotool", "search", "--onlyvisible", "--class", "^Ostrel_BrowserWnd$"}).out);
  for (std::string id; windows >> id;) {
    auto g = Geometry(id);
    if (g.width * g.height > page.width * page.height) page = g;
  }
  // The button's middle on screen: the page window's origin plus the offset in the page plus half
  // the size; a page at (0, 30) with the example rectangle gives (0 + 200 + 120, 30 + 150 + 40) =
  // (320, 220).
  int x = page.x + left + width / 2, y = page.y + top + height / 2;
  // The pointer comes over the button as a player's does, in steps, until the page has seen it
  // (the page may be busy for seconds while the player starts its movies).
  int step = 0;
  EXPECT_TRUE(WaitUntil([&] {
    // Steps 0, 1, 2, 3, 4 give dx -20, -10, 0, 10, 20 and then repeat, so each try really moves
    // the pointer, always within 20 pixels of the middle of the 240-pixel-wide button.
    int dx = (step++ % 5) * 10 - 20;
    // --sync makes xdotool return only once the pointer has arrived.
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + dx), std::to_string(y)});
    // Each try waits at most 500 for the page's mouseover report before the outer wait moves the
    // pointer again.
    return WaitUntil([&] { return !report("zeroclipboard&over").empty(); }, 500);
  })) << "the pointer is not on the button at " << x << "," << y << " (page at " << page.x << "," << page.y << ")";
  // Button 1 is clicked wherever the pointer now rests: on the button, which the movie covers.
  RunProgram({"xdotool", "click", "1"});
  EXPECT_TRUE(WaitUntil([&] { return !report("zeroclipboard&aftercopy").empty(); }))
      << "the click copied nothing: " << report("zeroclipboard&");
  // True only when the aftercopy event reports text/plain as copied.
  EXPECT_EQ(report("zeroclipboard&aftercopy"), "/r?zeroclipboard&aftercopy&true");
  std::string copied;
  // Polls the X clipboard, since the selection can arrive after aftercopy; only the prefix is
  // compared because the copy handler appends Date.now().
  EXPECT_TRUE(WaitUntil([&] {
    copied = RunProgram({"xclip", "-o", "-selection", "clipboard"}).out;
    return copied.rfind("Korvane 复制 ", 0) == 0;
  }, 5000)) << "the X clipboard has \"" << copied << "\"";
  // Any window.onerror report, whether from a library or the page's own script, fails the test
  // even when every other check passed.
  EXPECT_TRUE(report("error&").empty()) << "a script error: " << report("error&");
  // On any failure, lists every request the pages made, reports and library files alike, in the
  // order pages.Requests() gives them.
  if (HasFailure()) {
    std::printf("what the page asked for:\n");
    for (const std::string& request : pages.Requests()) std::printf("  %s\n", request.c_str());
  }
}

}  // namespace
