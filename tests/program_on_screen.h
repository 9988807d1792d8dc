// What the tests of the program on screen share: the program started as a player starts it,
// waits with a deadline, and the program's message boxes.
#pragma once

#include "x_session.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace program_testing {

// A login page that goes to the game address at once, as a player who logs in.
inline constexpr char kLoginToGame[] =
    "<html><body>login<script>"
    "setTimeout(function () { location.href = '/game/index?client=1'; }, 300);"
    "</script></body></html>";

// What the game page measured over about a second: its 100 ms timer's ticks, its animation
// frames, and whether it was told it was hidden.
struct Pace {
  double ticksPerSecond = 0, framesPerSecond = 0;
  bool visible = false, everHidden = true;
};
// The paces a `kPacedGame` page reported, in order.
std::vector<Pace> Paces(const std::vector<std::string>& requests);
// The page's mean pace over its next `seconds` whole seconds from now (the one under way is
// not counted), from the requests it makes (`requests` reads them); visible only if it was in
// every one, hidden if it was ever told so. Zero ticks and frames when they do not come.
Pace PaceOver(const std::function<std::vector<std::string>()>& requests, size_t seconds);
// A red game page that reports its pace every second (/rate?…) and its keys (/game-key?<key>).
extern const char kPacedGame[];

// True once `done()` is; false when it is not within the time.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// How many of the requests start with `prefix`.
int Count(const std::vector<std::string>& requests, const std::string& prefix);

// Starts the program with $TMPDIR in a folder of the test's own (made for it and removed
// after it, or `shared`, which the caller keeps) and a recording xdg-open first on $PATH.
struct Program {
  std::filesystem::path root;
  pid_t pid = -1;
  bool owned = true;

  // `env`: variables for the program alone.
  explicit Program(const std::filesystem::path& shared = {}, const char* executable = KORVANE_PROGRAM,
                   const std::map<std::string, std::string>& env = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  void Stop();
  std::string Opened() const;  // what reached the recording xdg-open, a line each
};

// The visible message box of the program ("" when none): GTK's, of the program's own class,
// its file's name.
std::string MessageBoxWindow(const std::string& program = "korvane");

// Where a window of the class is on screen, as it is first seen; nothing when none shows
// within the time.
std::optional<korvane::platform::testing::XGeometry> FirstSeen(const std::string& cls, int timeoutMs = 20000);

// Opens a menu with `open` (an xdotool command line: a click), waits for it, presses `keys`
// (xdotool's names) in it and waits for it to close; false when it did not open or close.
bool ChooseInMenu(const std::vector<std::string>& open, const std::vector<std::string>& keys);

// The game page's window: the larger of the two browser windows (the login page's is hidden).
std::string GamePageWindow();

// Focuses the X window, then presses the keys (xdotool's names: "alt+F4").
void Keys(const std::string& xwindow, const std::string& keys);

// The on-screen tests that run twice: on a bare X server and under openbox, which the fixture
// starts on the test's X server.
class WithAndWithoutAWindowManager : public ::testing::TestWithParam<bool> {
 public:
  static std::string Name(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "UnderOpenbox" : "WithoutAWindowManager";
  }

 protected:
  void SetUp() override {
    ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
    if (GetParam()) {
      ASSERT_TRUE(manager.Start()) << "openbox did not start";
    }
  }
  korvane::platform::testing::XServer xserver;
  korvane::platform::testing::WindowManager manager;
};

}  // namespace program_testing
