// The client handler's page events on the sim: the error page, protocols, the context menu,
// downloads, and the callbacks that leave things to the engine.
#include "client_test_support.h"

#include "browser/BrowserHandler.h"

#include <engine/menu_model_impl.h>

namespace client_testing {
namespace {

using korvane::sim::Page;

// The page each test opens in its own browser window; its sub-frame "side" serves the sub-frame
// cases.
const char16_t kPage[] = u"http://127.0.0.1:8620/events";

// OpenBrowserWnd opens a browser window on kPage whose lines `sink_` records; `browser_` is the id
// of the browser in it.
class PageEventsTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    korvane::sim::AddPage(kPage, Page{u"events", 200, {{u"side", u"http://127.0.0.1:8620/events/side"}}});
    StartClient();
    popup_ = OpenBrowserWnd(kPage, &sink_);
    browser_ = BrowserIdIn(popup_);
    ASSERT_NE(browser_, 0);
  }
  // The id of the current page's "side" frame, or -1 with a failure recorded when the page has
  // none.
  int64 Side() {
    CefRefPtr<CefFrame> side = korvane::sim::Browser(browser_)->GetFrame("side");
    EXPECT_TRUE(side) << "the page has no sub-frame";
    return side ? side->GetIdentifier() : -1;
  }

  RecordingSink sink_;
  HWND popup_ = nullptr;
  int browser_ = 0;
};

// The error page names the failed address and the error text, both HTML-escaped (<, >, &, " and '
// become &lt; &gt; &amp; &quot; &#39;), with the code in parentheses; -3, ERR_ABORTED, leaves the
// frame as it was.
TEST_F(PageEventsTest, FailedLoadsShowTheErrorPageInTheirFrameAndCancelledOnesNothing) {
  const struct {
    std::u16string url;
    bool subFrame;
    int code;
    std::u16string text;
    std::u16string page;  // empty: the frame is left alone
  } cases[] = {
      {u"http://nowhere.invalid/", false, -105, u"net::ERR_NAME_NOT_RESOLVED",
       u"<html><body><h2>Failed to load URL http://nowhere.invalid/ with error net::ERR_NAME_NOT_RESOLVED "
       u"(-105).</h2></body></html>"},
      {u"http://127.0.0.1:1/ad", true, -102, u"net::ERR_CONNECTION_REFUSED",
       u"<html><body><h2>Failed to load URL http://127.0.0.1:1/ad with error net::ERR_CONNECTION_REFUSED "
       u"(-102).</h2></body></html>"},
      {u"http://x.invalid/?a=<b>&c=\"d'", false, -105, u"<i>&",
       u"<html><body><h2>Failed to load URL http://x.invalid/?a=&lt;b&gt;&amp;c=&quot;d&#39; with error "
       u"&lt;i&gt;&amp; (-105).</h2></body></html>"},
      {u"http://127.0.0.1:8620/stopped", false, -3, u"net::ERR_ABORTED", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.url));
    // A failed main-frame load replaces the page and its sub-frame, so each case starts again from
    // kPage.
    korvane::sim::Navigate(browser_, 0, kPage);  // back to the page with its sub-frame
    Settle();
    Page failing;
    failing.errorCode = c.code;
    failing.errorText = c.text;
    korvane::sim::AddPage(c.url, failing);
    int64 frame = c.subFrame ? Side() : 0;
    // Kept so the cancelled case can show the frame's text did not change.
    std::u16string before = korvane::sim::FrameText(browser_, frame);
    korvane::sim::Navigate(browser_, frame, c.url);
    Settle();
    auto loads = korvane::sim::Loads(browser_);
    // fromString marks a load of HTML given as a string rather than fetched from the address.
    if (c.page.empty()) {
      EXPECT_FALSE(loads.back().fromString);
      EXPECT_EQ(korvane::sim::FrameText(browser_, frame), before);
    } else {
      EXPECT_TRUE(loads.back().fromString);
      EXPECT_EQ(loads.back().url, c.url) << "the page stands under the failed address";
      EXPECT_EQ(korvane::sim::FrameText(browser_, frame), c.page);
    }
  }
  // None of these loads, failed or cancelled, sends an "error" line to the window's sink.
  EXPECT_TRUE(sink_.Lines("error").empty());
}

// Only the exact lowercase "spotify:" scheme is handed to the system; its capitalised forms and
// other schemes such as mailto: and steam: are not.
TEST_F(PageEventsTest, OnlySpotifyLinksReachTheSystem) {
  const struct {
    std::u16string url;
    bool launched;
  } cases[] = {
      {u"spotify:track:4uLU6hMCjMI75M1A2tKUQC", true},
      {u"Spotify:track:1", false},
      {u"SPOTIFY:track:1", false},
      {u"mailto:someone@example.com", false},
      {u"steam://run/10", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.url));
    size_t before = korvane::sim::ExternalProtocolLaunches().size();
    korvane::sim::Navigate(browser_, 0, c.url);
    Settle();
    auto launches = korvane::sim::ExternalProtocolLaunches();
    // Asserted so back() below is the launch of this case.
    ASSERT_EQ(launches.size(), before + (c.launched ? 1 : 0));
    if (c.launched) {
      EXPECT_EQ(launches.back(), c.url);
    }
  }
}

// On the main frame the shown menu has neither Print nor View Source and ends with the added
// reload entry, MENU_ID_USER_FIRST labelled 刷新(&R).
TEST_F(PageEventsTest, ContextMenuLosesPrintAndViewSourceAndGainsReload) {
  auto menu = korvane::sim::ShowContextMenu(browser_, 0);
  ASSERT_FALSE(menu.empty());
  for (const auto& entry : menu) {
    EXPECT_NE(entry.id, MENU_ID_PRINT);
    EXPECT_NE(entry.id, MENU_ID_VIEW_SOURCE);
  }
  EXPECT_EQ(menu.back().id, MENU_ID_USER_FIRST);
  EXPECT_EQ(menu.back().label, u"刷新(&R)");

  // The engine's own commands stay the engine's: Back goes back, it does not reload.
  korvane::sim::PickContextMenuItem(0);
  // A second page gives Back somewhere to go: the history is kPage, then /events/next.
  korvane::sim::Navigate(browser_, 0, u"http://127.0.0.1:8620/events/next");
  Settle();
  // The main frame's loads since `from` (sub-frames load with their own transition).
  auto mainLoads = [&](size_t from) {
    std::vector<korvane::sim::LoadRecord> found;
    auto loads = korvane::sim::Loads(browser_);
    for (size_t i = from; i < loads.size(); ++i)
      if (loads[i].transition != TT_AUTO_SUBFRAME) found.push_back(loads[i]);
    return found;
  };
  // Loads recorded before the pick, so mainLoads sees only those the pick caused.
  size_t before = korvane::sim::Loads(browser_).size();
  korvane::sim::ShowContextMenu(browser_, 0);
  korvane::sim::PickContextMenuItem(MENU_ID_BACK);
  Settle();
  auto back = mainLoads(before);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].url, kPage);
  // Back reloads kPage as a history step, carrying TT_FORWARD_BACK_FLAG.
  EXPECT_NE(back[0].transition & TT_FORWARD_BACK_FLAG, 0);

  before = korvane::sim::Loads(browser_).size();
  korvane::sim::ShowContextMenu(browser_, 0);
  korvane::sim::PickContextMenuItem(MENU_ID_USER_FIRST);
  Settle();
  auto reload = mainLoads(before);
  ASSERT_EQ(reload.size(), 1u);
  // The added entry reloads with TT_RELOAD and keeps the cache.
  EXPECT_EQ(reload[0].transition, TT_RELOAD);
  EXPECT_FALSE(reload[0].ignoreCache);
}

// The rule on menus of other contents, on the engine's UI thread where the engine asks it.
TEST_F(PageEventsTest, TheMenuRuleRemovesOnlyVisiblePrintAndViewSourceAndAlwaysAppendsReload) {
  // The handler is called directly with null browser, frame and params, so the outcome rests on
  // the model alone.
  CefRefPtr<CBrowserHandler> handler = new CBrowserHandler();
  const struct {
    const char* name;
    std::vector<int> items;
    std::vector<int> hidden;
    std::vector<int> expected;
  } cases[] = {
      {"neither", {MENU_ID_BACK}, {}, {MENU_ID_BACK, MENU_ID_USER_FIRST}},
      {"both", {MENU_ID_PRINT, MENU_ID_BACK, MENU_ID_VIEW_SOURCE}, {}, {MENU_ID_BACK, MENU_ID_USER_FIRST}},
      {"hidden print", {MENU_ID_PRINT, MENU_ID_VIEW_SOURCE}, {MENU_ID_PRINT}, {MENU_ID_PRINT, MENU_ID_USER_FIRST}},
      {"empty", {}, {}, {MENU_ID_USER_FIRST}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<CefMenuModel> model = korvane::engine::CreateMenuModel();
    for (int id : c.items) model->AddItem(id, "item");
    for (int id : c.hidden) model->SetVisible(id, false);
    // OnBeforeContextMenu is run on the engine's UI thread, where the engine itself calls it.
    RunOnUiThread([&] { handler->OnBeforeContextMenu(nullptr, nullptr, nullptr, model); });
    std::vector<int> ids;
    // Command ids are read back in order, so the expectation also checks that reload is appended
    // last and the other items keep their order.
    for (int i = 0; i < model->GetCount(); ++i) ids.push_back(model->GetCommandIdAt(i));
    EXPECT_EQ(ids, c.expected);
  }
}

TEST_F(PageEventsTest, ADownloadGoesThroughTheSaveDialogAndACompletedOneIsAnnounced) {
  // Saved: the dialog proposes the suggested name; completion shows the full path.
  std::u16string target = CefString((tempDir_ / "report.zip").string()).ToString16();
  display().AnswerNextSaveDialog(target);
  // The completion box's answer is queued beforehand; only the box's contents are checked.
  display().AnswerNextMessageBox(IDCANCEL);
  // The returned id is what UpdateDownload and CompleteDownload address.
  uint32 id = korvane::sim::StartDownload(browser_, u"http://127.0.0.1:8620/report.zip", u"report.zip", 1000);
  Settle();
  ASSERT_EQ(display().SaveDialogs().size(), 1u);
  EXPECT_EQ(display().SaveDialogs()[0].fileName, u"report.zip");
  korvane::sim::UpdateDownload(id, 500);
  Settle();
  EXPECT_TRUE(display().MessageBoxes().empty()) << "progress shows nothing";
  korvane::sim::CompleteDownload(id);
  Settle();
  auto boxes = display().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, target);
  EXPECT_EQ(boxes[0].caption, u"下载完成");
  // The completion box asks OK or Cancel and has no owner window.
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OKCANCEL));
  EXPECT_EQ(boxes[0].owner, nullptr);

  // Cancelled in the dialog, or later: no box.
  display().AnswerNextSaveDialog(std::nullopt);
  korvane::sim::StartDownload(browser_, u"http://127.0.0.1:8620/a.bin", u"a.bin", 10);
  Settle();
  display().AnswerNextSaveDialog(CefString((tempDir_ / "b.bin").string()).ToString16());
  uint32 later = korvane::sim::StartDownload(browser_, u"http://127.0.0.1:8620/b.bin", u"b.bin", 10);
  Settle();
  korvane::sim::CancelDownload(later);
  Settle();
  // Still one box, the first download's: neither the refused save nor the later cancel shows
  // another.
  EXPECT_EQ(display().MessageBoxes().size(), 1u);
}

// An F5 raw key-down is not handled by the client, so the engine gets it.
TEST_F(PageEventsTest, KeysDialogsConsoleAndGeolocationStayWithTheEngine) {
  CefKeyEvent key{};
  key.type = KEYEVENT_RAWKEYDOWN;
  key.windows_key_code = VK_F5;
  EXPECT_FALSE(korvane::sim::SendKey(browser_, key));
  size_t logged = korvane::sim::EngineConsoleLog().size();
  korvane::sim::ConsoleMessage(browser_, u"hello", u"http://127.0.0.1:8620/events", 3);
  Settle();
  EXPECT_EQ(korvane::sim::EngineConsoleLog().size(), logged + 1) << "the engine logs console messages itself";
  // The handler is not handed to the engine as its geolocation handler: the engine answers.
  EXPECT_FALSE(korvane::sim::RequestGeolocation(browser_, kPage));
  // JavaScript dialogs are the engine's own.
  display().AnswerNextMessageBox(IDOK);
  auto answer = korvane::sim::RunJSDialog(browser_, JSDIALOGTYPE_CONFIRM, u"sure?");
  EXPECT_TRUE(answer.success);
  ASSERT_EQ(display().MessageBoxes().size(), 1u);
  EXPECT_EQ(display().MessageBoxes()[0].caption, u"JavaScript");
}

}  // namespace
}  // namespace client_testing
