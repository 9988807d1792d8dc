// What the windows do with their pages' events: the game title, the "app:" channel, the
// "jsCallMsg" commands of both windows, the pay link and page popups.
#include "client_test_support.h"

#include "app/AppState.h"
#include "include/cef_process_message.h"
#include "windows/LoginWnd.h"
#include "windows/MainWnd.h"

namespace client_testing {
namespace {

using korvane::sim::Page;
using korvane::sim::ScriptValue;

// The game address the fixture logs in to; the sim serves it with the title "Korvane 一服" and a
// sub-frame named "side", which the sub-frame case of the app: table navigates in.
const char16_t kGame[] = u"http://127.0.0.1:8620/game/index?client=1&sid=3";

// Each test starts logged in: `game_` is the main window LogIn returns, and `browser_` is the
// sim's id for the browser in the popup BrowserPopupOf finds for that window.
class PageCommandsTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    korvane::sim::AddPage(kGame, Page{u"Korvane 一服", 200, {{u"side", u"http://127.0.0.1:8620/game/side"}}});
    StartClient();
    game_ = LogIn(kGame);
    ASSERT_NE(game_, nullptr);
    browser_ = BrowserIdIn(BrowserPopupOf(game_));
  }
  // Reads the skin's "title" label, the text drawn in the window, as opposed to the native caption
  // that State(...).title reports.
  std::u16string Title() { return Control(game_, u"title")->GetText().GetData(); }
  // The window's own sink, as its browser's handler calls it.
  ICefBrowserHandler* Sink(HWND hwnd) {
    // The window object is reached through GWLP_USERDATA and cross-cast to its ICefBrowserHandler
    // base, so a window class without that base gives null here.
    return dynamic_cast<ICefBrowserHandler*>(reinterpret_cast<DuiLib::CWindowWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
  }
  // Calls the page's JsCallWindowsClient in the main frame (frame id 0) with every argument as a
  // string, then settles so the command's effects land before the caller checks them.
  ScriptValue PageCall(const std::vector<std::u16string>& args) {
    std::vector<ScriptValue> values;
    for (auto& a : args) values.push_back(ScriptValue::String(a));
    auto result = korvane::sim::CallFunction(browser_, 0, u"JsCallWindowsClient", values);
    Settle();
    return result.value;
  }

  HWND game_ = nullptr;
  int browser_ = 0;
};

TEST_F(PageCommandsTest, TheTitleBarFollowsThePageTitleAndTheCaptionStays) {
  EXPECT_EQ(Title(), u"Korvane 一服");
  // Each title, including "  ", is shown as given, and only the empty one falls back to "Korvane";
  // the native caption never follows the page.
  for (std::u16string title : {u"第二章", u"", u"  "}) {
    korvane::sim::ChangeTitle(browser_, title);
    Settle();
    EXPECT_EQ(Title(), title.empty() ? u"Korvane" : title);
    EXPECT_EQ(State(game_).title, u"Korvane");
  }
}

// A load is stopped only for a lowercase "app:" with something besides '|' and blanks after it,
// and only on a plain TT_LINK; "app:|| | ||" has nothing left once separators and blanks go, so it
// loads on, and any qualifier flag on the link also lets it through.
TEST_F(PageCommandsTest, AppAddressesWithACommandAreStopped) {
  const struct {
    std::u16string url;
    cef_transition_type_t transition;
    bool subFrame;
    bool stopped;
  } cases[] = {
      {u"app:x", TT_LINK, false, true},
      {u"app:||x||y", TT_LINK, false, true},
      {u"app: pay | 100 |", TT_LINK, false, true},
      {u"app:x", TT_LINK, true, true},  // a sub-frame stops the whole browser
      {u"app:", TT_LINK, false, false},
      {u"app:|| | ||", TT_LINK, false, false},
      {u"app: \t", TT_LINK, false, false},
      {u"APP:x", TT_LINK, false, false},
      {u"ap", TT_LINK, false, false},
      {u"app:x", TT_RELOAD, false, false},
      {u"app:x", TT_EXPLICIT, false, false},
      {u"app:x", static_cast<cef_transition_type_t>(TT_LINK | TT_SERVER_REDIRECT_FLAG), false, false},
      {u"app:x", static_cast<cef_transition_type_t>(TT_LINK | TT_CHAIN_START_FLAG), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.url) + " transition " + std::to_string(c.transition) + (c.subFrame ? " in a sub-frame" : ""));
    // Counting StopLoad calls as a difference per case keeps the stops of earlier cases out of
    // this one.
    int before = korvane::sim::StopLoadCalls(browser_);
    int64 frame = c.subFrame ? korvane::sim::Browser(browser_)->GetFrame("side")->GetIdentifier() : 0;
    korvane::sim::Navigate(browser_, frame, c.url, c.transition);
    Settle();
    EXPECT_EQ(korvane::sim::StopLoadCalls(browser_) - before, c.stopped ? 1 : 0);
  }
}

// The cases run in order on shared state: the first sets the link, each rejected call must leave
// it at that value, and the last shows that an empty second argument still makes two arguments and
// clears the link.
TEST_F(PageCommandsTest, PayUrlWithExactlyTwoArgumentsSetsThePayLink) {
  const struct {
    std::vector<std::u16string> args;
    std::u16string payUrl;
  } cases[] = {
      {{u"PayUrl", u"https://pay.example.com/1"}, u"https://pay.example.com/1"},
      {{u"PayUrl", u"https://pay.example.com/2", u"extra"}, u"https://pay.example.com/1"},
      {{u"PayUrl"}, u"https://pay.example.com/1"},
      {{u"payurl", u"https://pay.example.com/3"}, u"https://pay.example.com/1"},
      {{u"Other", u"x"}, u"https://pay.example.com/1"},
      {{u"PayUrl", u""}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.args[0]) + " with " + std::to_string(c.args.size()) + " arguments");
    PageCall(c.args);
    EXPECT_EQ(std::u16string(CAppState::GetInstance()->payUrl.GetData()), c.payUrl);
  }
}

// A window takes any message named exactly "jsCallMsg" that carries at least one argument,
// whatever the command; no arguments, another case or another name is declined, and the login and
// game windows answer alike.
TEST_F(PageCommandsTest, WindowsAnswerWhetherTheyTookAMessage) {
  auto message = [](const std::string& name, std::vector<std::string> args) {
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
    for (size_t i = 0; i < args.size(); ++i) m->GetArgumentList()->SetString(i, args[i]);
    return m;
  };
  CefRefPtr<CefBrowser> browser = korvane::sim::Browser(browser_);
  const struct {
    std::string name;
    std::vector<std::string> args;
    bool handled;
  } cases[] = {
      {"jsCallMsg", {"PayUrl", "https://pay.example.com/9"}, true},
      {"jsCallMsg", {"anything"}, true},
      {"jsCallMsg", {}, false},
      {"JsCallMsg", {"PayUrl", "x"}, false},
      {"clientMsg", {"PayUrl", "x"}, false},
  };
  for (HWND window : {game_, LoginWnd()}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + " with " + std::to_string(c.args.size()) + " arguments");
      EXPECT_EQ(Sink(window)->OnProcessMessageReceived(browser, PID_RENDERER, message(c.name, c.args)), c.handled);
    }
  }
  // The login page's commands change nothing.
  CAppState::GetInstance()->payUrl = u"kept";
  EXPECT_TRUE(Sink(LoginWnd())->OnProcessMessageReceived(browser, PID_RENDERER, message("jsCallMsg", {"PayUrl", "x"})));
  EXPECT_EQ(std::u16string(CAppState::GetInstance()->payUrl.GetData()), u"kept");
}

TEST_F(PageCommandsTest, PayButtonAndPagePopupsOpenOnlyWebAddresses) {
  // OnClick is called directly with a hand-made notify from a stand-alone control named "PayBtn",
  // so only the sender's name and the stored pay link decide what happens.
  auto* window = dynamic_cast<CMainWnd*>(reinterpret_cast<DuiLib::CWindowWnd*>(GetWindowLongPtrW(game_, GWLP_USERDATA)));
  ASSERT_NE(window, nullptr);
  DuiLib::CControlUI payButton;
  payButton.SetName(u"PayBtn");
  DuiLib::TNotifyUI click;
  click.sType = u"click";
  click.pSender = &payButton;
  for (std::u16string link : {u"https://pay.example.com/4", u"", u"file:///home", u"javascript:void(0)"}) {
    SCOPED_TRACE(U8(link));
    size_t before = display().ShellRequests().size();
    CAppState::GetInstance()->payUrl = link.c_str();
    window->OnClick(click);
    bool web = link.rfind(u"https://", 0) == 0;
    ASSERT_EQ(display().ShellRequests().size(), before + (web ? 1 : 0));
    if (web) {
      EXPECT_EQ(display().ShellRequests().back().file, link);
    }
  }

  // Page popups: the web address goes to the shell, the file: one nowhere, and neither adds a
  // browser inside the client.
  size_t browsers = korvane::sim::Browsers().size();
  for (std::u16string url : {u"https://news.example.com/", u"file:///etc/hosts"}) {
    size_t before = display().ShellRequests().size();
    korvane::sim::PopupRequest popup;
    popup.url = url;
    korvane::sim::OpenPopup(browser_, 0, popup);
    Settle();
    // url[0] == 'h' singles out the https case of the two.
    EXPECT_EQ(display().ShellRequests().size(), before + (url[0] == u'h' ? 1 : 0)) << U8(url);
  }
  EXPECT_EQ(korvane::sim::Browsers().size(), browsers) << "a popup opened inside the client";
}

}  // namespace
}  // namespace client_testing
