// What pages and the client say to each other on every engine: process messages and the page
// function, popups, the context menu, downloads, keys.
#include "contract_test.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace korvane::contract {
namespace {

TEST_F(ContractTest, MessagesGoBothWaysAndThePageFunctionAnswersAtOnceInEveryFrame) {
  harness->Serve("/bridge", {"Bridge", 200, {{"inner", "/inner"}}});
  harness->Serve("/inner", {"Inner"});
  std::string bridge = harness->Url("/bridge");
  CefRefPtr<CefBrowser> browser = OpenLoaded(bridge);
  ASSERT_TRUE(browser);

  // The answer comes back from the call itself. The "called" line reaches the client separately,
  // so it is awaited.
  EXPECT_EQ(harness->PageCalls(browser, browser->GetMainFrame(), {"a", "b"}), "pong:2");
  EXPECT_TRUE(harness->AwaitLine("message called [a|b]"));
  CefRefPtr<CefFrame> inner = browser->GetFrame(CefString("inner"));
  ASSERT_TRUE(inner);
  // The sub-frame has its own script context with its own "native", so its call is counted on its
  // own: one argument.
  EXPECT_EQ(harness->PageCalls(browser, inner, {"from inner"}), "pong:1");
  EXPECT_TRUE(harness->AwaitLine("message called [from inner]"));

  CefRefPtr<CefProcessMessage> ping = CefProcessMessage::Create("ping");
  ping->GetArgumentList()->SetString(0, "x");
  EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, ping));
  // The three parts come from the ping's argument, from the handler's thread check and from the
  // Reply task's thread check.
  EXPECT_TRUE(harness->AwaitLine("message pong [x|on the renderer thread|task on it]"));
  EXPECT_FALSE(browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("ping")))
      << "the browser process sends only to the renderer";
}

TEST_F(ContractTest, PopupsAskTheClientAndOnlyThoseItLetsThroughOpenInWindowsOfTheirOwn) {
  harness->Serve("/opener", {"Opener"});
  harness->Serve("/allowed", {"Popup"});
  std::string opener = harness->Url("/opener"), allowed = harness->Url("/allowed");
  CefRefPtr<CefBrowser> browser = OpenLoaded(opener);
  ASSERT_TRUE(browser);

  harness->PageOpens(browser, "https://elsewhere.example.com/x");
  EXPECT_TRUE(harness->AwaitLine("popup https://elsewhere.example.com/x"));
  // Settle is the marker here: once it returns, a popup that was going to be created would already
  // have been recorded.
  ASSERT_TRUE(harness->Settle(browser));
  EXPECT_FALSE(client().Has("created popup"));

  harness->PageOpens(browser, allowed);
  ASSERT_TRUE(harness->AwaitLine("created popup"));
  EXPECT_TRUE(harness->AwaitLine("end main 200 " + allowed));
  CefRefPtr<CefBrowser> popup;
  {
    // The client writes popup under mu from the engine's callbacks, so it is read under the same
    // lock.
    std::lock_guard<std::mutex> lock(client().mu);
    popup = client().popup;
  }
  ASSERT_TRUE(popup && popup->IsPopup());
  HWND window = popup->GetHost()->GetWindowHandle();
  // A child window would have the WS_CHILD bit set. A popup is expected to have it clear.
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_CHILD, 0) << "a popup is a top-level window";
  popup->GetHost()->CloseBrowser(true);
  EXPECT_TRUE(harness->AwaitLine("closed popup"));

  // Destroying the browser's window closes the browser.
  DestroyWindow(harness->parent());
  // The main browser's window is a child of the parent, so it goes with the parent.
  EXPECT_TRUE(harness->AwaitLine("closed"));
  CefRefPtr<CefFrame> main = browser->GetMainFrame();
  // Either no frame or an invalid one passes.
  EXPECT_TRUE(!main || !main->IsValid()) << "a closed browser has no frame to work on";
}

// The menu holds the engine's navigation items but not a reload of the page (the client's to
// offer); the client's own item runs the client's command.
TEST_F(ContractTest, TheContextMenuIsTheClientsAndItsOwnItemsRunItsCommands) {
  harness->Serve("/page", {"Page"});
  std::string page = harness->Url("/page");
  CefRefPtr<CefBrowser> browser = OpenLoaded(page);
  ASSERT_TRUE(browser);
  ASSERT_TRUE(harness->RightClick(browser)) << "no menu was asked for";
  // The first "menu " line with a space added at the end, so each id is searched with a space on
  // both sides. This keeps one id from matching inside a longer one, even for the last id on the
  // line.
  std::string menu = client().Lines("menu ")[0] + " ";
  EXPECT_NE(menu.find(" " + std::to_string(MENU_ID_BACK) + " "), std::string::npos) << menu;
  EXPECT_NE(menu.find(" " + std::to_string(MENU_ID_FORWARD) + " "), std::string::npos) << menu;
  EXPECT_EQ(menu.find(" " + std::to_string(MENU_ID_RELOAD) + " "), std::string::npos) << menu;
  harness->PickTheLastMenuItem();
  // The last item on screen is expected to be the client's own item, the first user id.
  EXPECT_TRUE(harness->AwaitLine("menu-command " + std::to_string(MENU_ID_USER_FIRST)));
}

TEST_F(ContractTest, DownloadsGoWhereTheClientSaysAndNowhereWithoutAnAnswer) {
  harness->Serve("/page", {"Page"});
  std::string page = harness->Url("/page");
  CefRefPtr<CefBrowser> browser = OpenLoaded(page);
  ASSERT_TRUE(browser);
  // The process id keeps test binaries that run at the same time from writing to the same file.
  std::filesystem::path target =
      std::filesystem::temp_directory_path() / ("korvane-contract-" + std::to_string(getpid()) + ".bin");
  // A non-empty path makes OnBeforeDownload answer with it.
  client().downloadTo = target.string();
  harness->Download(browser, "/file.bin", "0123456789");
  EXPECT_TRUE(harness->AwaitLine("before-download file.bin"));
  EXPECT_TRUE(harness->AwaitLine("download complete " + target.string()));

  // With the path empty the client gives no answer, and the download is expected to be canceled.
  client().downloadTo.clear();
  harness->Download(browser, "/other.bin", "abc");
  EXPECT_TRUE(harness->AwaitLine("before-download other.bin"));
  EXPECT_TRUE(harness->AwaitLine("download canceled")) << "a download the client did not answer went on";
  std::filesystem::remove(target);
}

// Keys typed into a page reach its scripts. (The sim's pages run no scripts: its keys go to the
// client's keyboard handler alone.)
TEST_F(ContractTest, KeysTypedIntoAPageReachItsScripts) {
  if (!harness->RunsScripts()) GTEST_SKIP() << "the " << harness->Name() << " engine's pages run no scripts";
  // Each keydown calls native('key', e.key), so each key shows up as "message called
  // [key|<e.key>]".
  harness->Serve("/keys", {"Keys", 200, {},
                           "document.addEventListener('keydown', function (e) { native('key', e.key); });"});
  std::string page = harness->Url("/keys");
  CefRefPtr<CefBrowser> browser = OpenLoaded(page);
  ASSERT_TRUE(browser);
  // Key names are xdotool's. "shift+b" becomes e.key "B", "Return" becomes "Enter" and "Left"
  // becomes "ArrowLeft".
  harness->Type(browser, {"a", "shift+b", "Return", "Left"});
  EXPECT_TRUE(harness->AwaitLine("message called [key|a]"));
  EXPECT_TRUE(harness->AwaitLine("message called [key|B]"));
  EXPECT_TRUE(harness->AwaitLine("message called [key|Enter]"));
  EXPECT_TRUE(harness->AwaitLine("message called [key|ArrowLeft]"));
  EXPECT_TRUE(client().InOrder({"message called [key|a]", "message called [key|B]", "message called [key|Enter]",
                                "message called [key|ArrowLeft]"}));
}

}  // namespace
}  // namespace korvane::contract
