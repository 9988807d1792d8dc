// Browsers of the sim engine: creation and teardown, navigations and their callbacks,
// popups, the context menu and downloads.
#include "sim_test_support.h"

namespace korvane::sim::testing {
namespace {

using Lines = std::vector<std::string>;

// Each test starts with the engine running.
class SimBrowserTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    Start();
  }
};

TEST_F(SimBrowserTest, CreateBrowserIsRefusedForAParentThatIsNotAWindow) {
  CefWindowInfo info;
  // A made-up handle and, below, a null parent are both refused.
  info.SetAsChild(reinterpret_cast<HWND>(0x7777), RECT{0, 0, 10, 10});
  EXPECT_FALSE(CefBrowserHost::CreateBrowser(info, client.get(), "http://x/", CefBrowserSettings(), nullptr));
  info.parent_window = nullptr;  // a child window needs a parent
  EXPECT_FALSE(CefBrowserHost::CreateBrowser(info, client.get(), "http://x/", CefBrowserSettings(), nullptr));
}

TEST_F(SimBrowserTest, ABrowserIsAChildWindowOfTheUiThreadAndGoesWhenItsWindowIsDestroyed) {
  auto browser = CreateBrowser(u"");
  ASSERT_TRUE(browser);
  // The first browser starts the renderer, so the renderer's command-line line comes before
  // "created 1".
  EXPECT_EQ(log.Take(), (Lines{"command-line [renderer]", "created 1"}));
  HWND hwnd = browser->GetHost()->GetWindowHandle();
  EXPECT_EQ(GetParent(hwnd), parent_);
  // The browser window belongs to the UI thread, not the test thread.
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), UiThreadId());
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.right - rect.left, 400);
  EXPECT_FALSE(client->HasOneRef());  // the engine holds the client

  DestroyWindow(parent_);  // the child goes with it, on its own thread
  // Destruction runs on the UI thread, so the test waits for it to go idle before checking.
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(log.Take(), (Lines{"before-close 1"}));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(Browsers().empty());
  // Only the test's reference to the client remains.
  EXPECT_TRUE(client->HasOneRef());
}

TEST_F(SimBrowserTest, CloseBrowserDestroysOnlyTheBrowserWindow) {
  auto browser = CreateBrowser(u"");
  log.Take();
  // A close that is not forced still reports before-close and leaves the parent standing.
  browser->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(log.Take(), (Lines{"before-close 1"}));
  EXPECT_TRUE(IsWindow(parent_));
}

TEST_F(SimBrowserTest, ANavigationReportsEveryFrameInOrder) {
  // login holds one iframe named news, whose page answers 404.
  AddPage(u"http://127.0.0.1/login", Page{u"Login", 200, {{u"news", u"http://127.0.0.1/news"}}});
  AddPage(u"http://127.0.0.1/news", Page{u"", 404});
  auto browser = CreateBrowser(u"http://127.0.0.1/login");
  // The sub-frame's whole load falls inside the main frame's: news ends before main does, and a
  // 404 still ends normally rather than as an error.
  EXPECT_EQ(log.Take(), (Lines{
                            "command-line [renderer]",  // the renderer starts with the first browser
                            "created 1",
                            "loading true",
                            "address main http://127.0.0.1/login",
                            "start main http://127.0.0.1/login 1",
                            "context main http://127.0.0.1/login",
                            "title Login",
                            "start news http://127.0.0.1/news 3",
                            "context news http://127.0.0.1/news",
                            "end news 404",
                            "end main 200",
                            "loading false",
                        }));
  // Sub-frames are found by their iframe name.
  auto news = browser->GetFrame(CefString(u"news"));
  ASSERT_TRUE(news);
  EXPECT_FALSE(news->IsMain());
  EXPECT_EQ(news->GetParent()->GetIdentifier(), browser->GetMainFrame()->GetIdentifier());

  // A link in the sub-frame loads only that frame; the new document gets a new context.
  Navigate(browser->GetIdentifier(), news->GetIdentifier(), u"http://127.0.0.1/more", TT_LINK);
  // Only news restarts, and main logs nothing.
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(log.Take(), (Lines{"loading true", "start news http://127.0.0.1/more 0", "context news http://127.0.0.1/more",
                               "end news 200", "loading false"}));
  EXPECT_EQ(news->GetURL(), CefString(u"http://127.0.0.1/more"));

  // A new main document takes the old sub-frames with it.
  Navigate(browser->GetIdentifier(), 0, u"http://127.0.0.1/plain");
  ASSERT_TRUE(RunUntilIdle());
  // The old frame reference still answers but is no longer valid.
  EXPECT_FALSE(news->IsValid());
  EXPECT_EQ(browser->GetFrameCount(), 1u);
}

TEST_F(SimBrowserTest, StopAndBackFromLoadStartKeepThePreviousPageAndTheNewDocumentNeverRuns) {
  auto browser = CreateBrowser(u"http://127.0.0.1/login");
  log.Take();
  // Stops and goes back from inside OnLoadStart, only for the game URL.
  client->onLoadStart = [](CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame) {
    if (frame->GetURL().ToString().find("client=1") != std::string::npos) {
      b->StopLoad();
      b->GoBack();
    }
  };
  Navigate(browser->GetIdentifier(), 0, u"http://127.0.0.1/game?client=1");
  ASSERT_TRUE(RunUntilIdle());
  // The game page gets no context line because the abort comes before its document runs. Back
  // reloads login, and with no Page added for it, the title is the URL.
  EXPECT_EQ(log.Take(), (Lines{
                            "loading true",
                            "address main http://127.0.0.1/game?client=1",
                            "start main http://127.0.0.1/game?client=1 0",
                            "error main -3 net::ERR_ABORTED http://127.0.0.1/game?client=1",
                            "loading false",
                            "loading true",
                            "address main http://127.0.0.1/login",
                            "start main http://127.0.0.1/login 16777217",
                            "context main http://127.0.0.1/login",
                            "title http://127.0.0.1/login",
                            "end main 200",
                            "loading false",
                        }));
  // Going back from the aborted load leaves an entry ahead and nothing behind login.
  EXPECT_FALSE(browser->CanGoBack());
  EXPECT_TRUE(browser->CanGoForward());
}

TEST_F(SimBrowserTest, SchemesTheEngineCannotLoadGoToProtocolExecutionAndMaybeTheShell) {
  auto browser = CreateBrowser(u"http://127.0.0.1/game");
  log.Take();
  CefString seenUrl;
  // Records the URL the frame reports during OnLoadStart.
  client->onLoadStart = [&](CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame) { seenUrl = frame->GetURL(); };
  Navigate(browser->GetIdentifier(), 0, u"app:pay?token=1", TT_LINK);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(seenUrl, CefString(u"app:pay?token=1"));  // readable during OnLoadStart
  // An unloadable scheme goes to protocol execution and the load aborts, leaving the main frame on
  // the game page.
  EXPECT_EQ(log.Take(), (Lines{"loading true", "start main app:pay?token=1 0", "protocol app:pay?token=1",
                               "error main -3 net::ERR_ABORTED app:pay?token=1", "loading false"}));
  EXPECT_EQ(browser->GetMainFrame()->GetURL(), CefString(u"http://127.0.0.1/game"));
  // With allowProtocols false the shell gets no request.
  EXPECT_TRUE(display().ShellRequests().empty());

  client->allowProtocols = true;
  Navigate(browser->GetIdentifier(), 0, u"spotify:track:1");
  ASSERT_TRUE(RunUntilIdle());
  // Once allowed, the URL goes to the shell once, as the file of an open verb.
  ASSERT_EQ(display().ShellRequests().size(), 1u);
  EXPECT_EQ(display().ShellRequests()[0].file, u"spotify:track:1");
  EXPECT_EQ(display().ShellRequests()[0].verb, u"open");
}

TEST_F(SimBrowserTest, FailedLoadsReportCodeTextAndAddressAndLoadStringShowsAPage) {
  // A page that fails to resolve; the designated initializers leave the other fields at their
  // defaults.
  AddPage(u"http://nowhere.invalid/", Page{.errorCode = ERR_NAME_NOT_RESOLVED, .errorText = u"net::ERR_NAME_NOT_RESOLVED"});
  auto browser = CreateBrowser(u"http://nowhere.invalid/");
  EXPECT_EQ(log.Take(), (Lines{"command-line [renderer]", "created 1", "loading true", "address main http://nowhere.invalid/",
                               "start main http://nowhere.invalid/ 1",
                               "error main -105 net::ERR_NAME_NOT_RESOLVED http://nowhere.invalid/", "loading false"}));
  // LoadString shows the given markup while the frame keeps the failed URL.
  browser->GetMainFrame()->LoadString("<html>failed</html>", "http://nowhere.invalid/");
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(FrameText(browser->GetIdentifier(), 0), u"<html>failed</html>");
  EXPECT_EQ(browser->GetMainFrame()->GetURL(), CefString(u"http://nowhere.invalid/"));

  // A held load fails when the driver says so.
  AddPage(u"http://127.0.0.1/slow", Page{.hold = true});
  Navigate(browser->GetIdentifier(), 0, u"http://127.0.0.1/slow");
  ASSERT_TRUE(RunUntilIdle());
  // A held page stays loading until FailLoad is called.
  EXPECT_TRUE(browser->IsLoading());
  log.Take();
  FailLoad(browser->GetIdentifier(), 0, ERR_CONNECTION_REFUSED, u"net::ERR_CONNECTION_REFUSED");
  ASSERT_TRUE(RunUntilIdle());
  // The failed held load ends with an error and no end line.
  EXPECT_EQ(log.Take(), (Lines{"error main -102 net::ERR_CONNECTION_REFUSED http://127.0.0.1/slow", "loading false"}));
}

TEST_F(SimBrowserTest, ReloadsAreRecordedWithOrWithoutTheCache) {
  auto browser = CreateBrowser(u"http://127.0.0.1/game");
  browser->Reload();
  browser->ReloadIgnoreCache();
  ASSERT_TRUE(RunUntilIdle());
  auto loads = Loads(browser->GetIdentifier());
  // The first load plus one per reload; ignoreCache tells the two reloads apart.
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads[1].transition, TT_RELOAD);
  EXPECT_FALSE(loads[1].ignoreCache);
  EXPECT_TRUE(loads[2].ignoreCache);
  EXPECT_FALSE(browser->CanGoBack());  // reloads add no history
}

TEST_F(SimBrowserTest, PopupsAskOnBeforePopupAndOpenWithTheClientItLeaves) {
  auto browser = CreateBrowser(u"http://127.0.0.1/game");
  log.Take();
  // URL, target name, disposition, gesture flag and an empty last member.
  PopupRequest request{u"http://127.0.0.1/pay", u"payframe", WOD_NEW_FOREGROUND_TAB, true, {}};
  OpenPopup(browser->GetIdentifier(), 0, request);
  ASSERT_TRUE(RunUntilIdle());
  // Without an onBeforePopup hook the request is only logged and no popup opens.
  EXPECT_EQ(log.Take(), (Lines{"popup main http://127.0.0.1/pay payframe 4 gesture"}));
  EXPECT_EQ(Browsers().size(), 1u);

  Log otherLog;
  CefRefPtr<RecordingClient> other = new RecordingClient(&otherLog);
  // Swapping the client and returning false lets the popup open with the other client.
  client->onBeforePopup = [&](CefWindowInfo&, CefRefPtr<CefClient>& c) {
    c = other.get();
    return false;
  };
  OpenPopup(browser->GetIdentifier(), 0, request);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(Browsers().size(), 2u);
  auto popup = Browser(Browsers()[1]);
  EXPECT_TRUE(popup->IsPopup());
  // The popup's host keeps the client chosen in the hook, and its opener is the first browser's
  // window.
  EXPECT_EQ(popup->GetHost()->GetClient().get(), static_cast<CefClient*>(other.get()));
  EXPECT_EQ(popup->GetHost()->GetOpenerWindowHandle(), browser->GetHost()->GetWindowHandle());
  // The popup's callbacks go to otherLog, where it is browser 2.
  auto lines = otherLog.Take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "created 2");
  // Force-closed and drained so no popup outlives the test.
  popup->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunUntilIdle());
}

TEST_F(SimBrowserTest, TheContextMenuModelHoldsTheEngineItemsAndTheClientsChanges) {
  auto browser = CreateBrowser(u"http://127.0.0.1/game");
  int id = browser->GetIdentifier();
  auto menu = ShowContextMenu(id, 0);
  std::vector<int> ids;
  for (auto& e : menu) ids.push_back(e.id);
  // The engine's default items, in order.
  EXPECT_EQ(ids, (std::vector<int>{MENU_ID_BACK, MENU_ID_FORWARD, -1, MENU_ID_PRINT, MENU_ID_VIEW_SOURCE}));
  PickContextMenuItem(MENU_ID_PRINT);  // the engine carries out its own command
  EXPECT_EQ(EngineCommands(), (std::vector<std::string>{"print"}));

  // Changes made in the hook shape the menu shown: two items out and one in leave four.
  client->onBeforeContextMenu = [](CefRefPtr<CefMenuModel> model) {
    model->Remove(MENU_ID_PRINT);
    model->Remove(MENU_ID_VIEW_SOURCE);
    model->AddItem(MENU_ID_USER_FIRST, u"刷新(&R)");
  };
  menu = ShowContextMenu(id, 0);
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu.back().label, u"刷新(&R)");
  log.Take();
  PickContextMenuItem(MENU_ID_USER_FIRST);
  ASSERT_TRUE(RunUntilIdle());
  // Picking a client item reaches the client as a command carrying that item's id.
  EXPECT_EQ(log.Take(), (Lines{"menu-command 26500"}));

  client->onBeforeContextMenu = [](CefRefPtr<CefMenuModel> model) { model->Clear(); };
  EXPECT_TRUE(ShowContextMenu(id, 0).empty());  // nothing left: no menu
}

TEST_F(SimBrowserTest, DownloadsGoThroughTheSaveDialogAndReportTheirProgress) {
  auto browser = CreateBrowser(u"http://127.0.0.1/game");
  int id = browser->GetIdentifier();
  // An empty path with the dialog asked for leaves the choice to the save dialog, which is
  // answered next with a path.
  client->onBeforeDownload = [](CefRefPtr<CefBeforeDownloadCallback> callback) { callback->Continue("", true); };
  display().AnswerNextSaveDialog(u"/home/p/patch.zip");
  log.Take();
  uint32 download = StartDownload(id, u"http://127.0.0.1/patch.zip", u"patch.zip", 100);
  ASSERT_TRUE(RunUntilIdle());
  UpdateDownload(download, 40);
  CompleteDownload(download);
  ASSERT_TRUE(RunUntilIdle());
  // Progress starts at 0, and the completed download reports the full 100 given at its start.
  EXPECT_EQ(log.Take(), (Lines{"before-download patch.zip", "download in-progress 0 /home/p/patch.zip",
                               "download in-progress 40 /home/p/patch.zip", "download complete 100 /home/p/patch.zip"}));
  ASSERT_EQ(display().SaveDialogs().size(), 1u);
  EXPECT_EQ(display().SaveDialogs()[0].fileName, u"patch.zip");

  display().AnswerNextSaveDialog(std::nullopt);  // the user cancels
  download = StartDownload(id, u"http://127.0.0.1/b.zip", u"b.zip", 10);
  ASSERT_TRUE(RunUntilIdle());
  CompleteDownload(download);  // too late: nothing more is reported
  ASSERT_TRUE(RunUntilIdle());
  // A canceled download reports 0 and an empty path.
  EXPECT_EQ(log.Take(), (Lines{"before-download b.zip", "download canceled 0 "}));
}

}  // namespace
}  // namespace korvane::sim::testing
