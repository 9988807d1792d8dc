// A player at the keyboard, on the program itself on an X server of the test's own (with and
// without a window manager): typing into the login page, the game page's keys, and where the
// keyboard goes as the windows come and go.
#include "page_server.h"
#include "program_on_screen.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using korvane::platform::testing::FindXWindow;
using korvane::platform::testing::Geometry;
using korvane::platform::testing::RunProgram;
using korvane::platform::testing::Spawn;
using korvane::platform::testing::StopProcess;
using korvane::webkit::testing::PageServer;
using namespace program_testing;

// A login form whose account field asks for the focus; it reports when the page has the
// keyboard and which field, and goes to the game address with what was typed.
const char kLoginForm[] =
    "<html><head><meta charset='utf-8'><title>login</title></head><body>"
    "<form id='f'><input id='user' autofocus><input id='pw' type='password'><button>go</button></form><script>"
    "document.getElementById('f').onsubmit = function (e) { e.preventDefault();"
    "  location.href = '/game/index?client=1&user=' + encodeURIComponent(user.value) +"
    "                  '&pw=' + encodeURIComponent(pw.value); };"
    "var told = false;"
    "setInterval(function () { if (!told && document.hasFocus()) { told = true;"
    "  fetch('/login-focus?' + document.activeElement.id); } }, 50);"
    "</script></body></html>";

// A game page that reports every key (down or up, key, code, repeat) and each time it gains
// or loses the keyboard. Tab and F1 keep their default from happening, as games do.
const char kGamePage[] =
    "<html><head><title>game</title></head><body style='margin:0;height:100vh'>game<script>"
    "function report(what) { fetch('/k?' + what); }"
    "function key(kind, e) { report(kind + '&' + encodeURIComponent(e.key) + '&' + e.code + '&' + e.repeat); }"
    "document.addEventListener('keydown', function (e) { key('down', e);"
    "  if (e.key === 'Tab' || e.key === 'F1') e.preventDefault(); });"
    "document.addEventListener('keyup', function (e) { key('up', e); });"
    "var focused = false;"
    "setInterval(function () { var f = document.hasFocus();"
    "  if (f !== focused) { focused = f; report(f ? 'focus' : 'blur'); } }, 50);"
    "</script></body></html>";

using KeyboardOnScreenTest = WithAndWithoutAWindowManager;
INSTANTIATE_TEST_SUITE_P(KeyboardOnScreenTest, KeyboardOnScreenTest, ::testing::Values(false, true),
                         WithAndWithoutAWindowManager::Name);

// The login page has the keyboard as it shows: an account typed (ASCII and Chinese), a password
// pasted from the X clipboard after Tab, Enter submits. The game page has it after the hand-over
// with no click; its keys arrive with their key and code, a held key repeats; hidden with the
// boss key it takes none, the boss key itself never arrives, and shown again it has the keyboard
// again; a click in it and (under a window manager) minimise and restore keep it so; Alt+F4 in
// it asks the leave-the-game question, and once answered the game has the keyboard again.
TEST_P(KeyboardOnScreenTest, APlayerTypesIntoTheLoginPageAndPlaysTheGameWithTheKeyboard) {
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, kLoginForm});
  pages.Add("/game/index", {200, kGamePage});
  auto saw = [&](const std::string& prefix) { return Count(pages.Requests(), prefix) > 0; };
  auto key = [](const std::string& keys) { RunProgram({"xdotool", "key", "--delay", "30", keys}); };

  Program program;
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return saw("/login-focus?user"); })) << "the login page's field has no keyboard";
  RunProgram({"xdotool", "type", "--delay", "30", "player01"});
  RunProgram({"xdotool", "type", "--delay", "30", "玩家"});
  key("Tab");
  fs::path clip = program.root / "clip";
  std::ofstream(clip) << "s3cret";
  pid_t clipboard = Spawn({"xclip", "-quiet", "-selection", "clipboard", clip.string()});
  ASSERT_TRUE(WaitUntil([] { return RunProgram({"xclip", "-o", "-selection", "clipboard"}).out == "s3cret"; }))
      << "xclip did not take the clipboard";
  key("ctrl+v");
  key("Return");
  EXPECT_TRUE(WaitUntil([&] { return saw("/game/index?client=1&user=player01%E7%8E%A9%E5%AE%B6&pw=s3cret"); }))
      << "the login form did not send what was typed";
  StopProcess(clipboard);

  ASSERT_TRUE(WaitUntil([&] { return saw("/k?focus"); })) << "the game page has no keyboard after the hand-over";
  struct GameKey {
    const char* press;  // xdotool's name
    const char* key;    // KeyboardEvent.key, as the page encodes it
    const char* code;
  };
  const GameKey keys[] = {
      {"w", "w", "KeyW"},           {"a", "a", "KeyA"},           {"Left", "ArrowLeft", "ArrowLeft"},
      {"Up", "ArrowUp", "ArrowUp"}, {"space", "%20", "Space"},    {"Return", "Enter", "Enter"},
      {"Escape", "Escape", "Escape"}, {"F1", "F1", "F1"},         {"F12", "F12", "F12"},
      {"Tab", "Tab", "Tab"},        {"shift", "Shift", "ShiftLeft"}, {"ctrl", "Control", "ControlLeft"},
      {"ctrl+d", "d", "KeyD"},      {"w", "w", "KeyW"},
  };
  for (const GameKey& k : keys) {
    size_t before = pages.Requests().size();
    key(k.press);
    std::string down = std::string("/k?down&") + k.key + "&" + k.code + "&false";
    std::string up = std::string("/k?up&") + k.key + "&" + k.code;
    EXPECT_TRUE(WaitUntil([&] {
      auto requests = pages.Requests();
      std::vector<std::string> since(requests.begin() + static_cast<long>(before), requests.end());
      return Count(since, down) > 0 && Count(since, up) > 0;
    }, 5000)) << k.press << " did not reach the page as " << down;
  }
  // Held down, a key repeats.
  RunProgram({"xdotool", "keydown", "d"});
  EXPECT_TRUE(WaitUntil([&] { return saw("/k?down&d&KeyD&true"); }, 5000)) << "a held key did not repeat";
  RunProgram({"xdotool", "keyup", "d"});

  // Hidden with the boss key the game takes no keys; shown again it has the keyboard.
  key("alt+q");
  ASSERT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the boss key did not hide";
  key("x");
  key("alt+q");
  ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the boss key did not show";
  key("y");
  EXPECT_TRUE(WaitUntil([&] { return saw("/k?down&y&KeyY"); }, 5000)) << "no keyboard after the boss key";
  EXPECT_FALSE(saw("/k?down&x&")) << "the hidden game took a key";
  EXPECT_FALSE(saw("/k?down&q&")) << "the boss key reached the page";

  // A click in the page keeps the keyboard there.
  std::string game = FindXWindow("Ostrel_MainWnd");
  auto g = Geometry(game);
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2),
              "click", "1"});
  key("c");
  EXPECT_TRUE(WaitUntil([&] { return saw("/k?down&c&KeyC"); }, 5000)) << "no keyboard after a click in the page";

  // Minimised with the title bar's button and brought back from the taskbar.
  if (GetParam()) {
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(g.x + g.width - 81), std::to_string(g.y + 13),
                "click", "1"});
    ASSERT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "not minimised";
    RunProgram({"xdotool", "windowactivate", game});
    ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "not restored";
    key("m");
    EXPECT_TRUE(WaitUntil([&] { return saw("/k?down&m&KeyM"); }, 5000)) << "no keyboard after minimise and restore";
  }

  // Alt+F4 while the page has the keyboard asks the leave-the-game question; No keeps the game.
  key("alt+F4");
  ASSERT_TRUE(WaitUntil([] { return !MessageBoxWindow().empty(); }, 5000)) << "no question";
  Keys(MessageBoxWindow(), "alt+n");
  EXPECT_TRUE(WaitUntil([] { return MessageBoxWindow().empty(); }, 5000));
  EXPECT_FALSE(FindXWindow("Ostrel_MainWnd").empty()) << "the game closed";
  // The question gone, the game has the keyboard back.
  key("z");
  EXPECT_TRUE(WaitUntil([&] { return saw("/k?down&z&KeyZ"); }, 5000)) << "no keyboard after the question";
}

}  // namespace
