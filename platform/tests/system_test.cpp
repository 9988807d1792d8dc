// Process services: temporary folder, code pages, strings, command line, resources, COM.
#include "test_support.h"

#include <objbase.h>
#include <ole2.h>
#include <platform/process.h>
#include <platform/surface.h>
#include <platform/utf.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace korvane::platform::testing {
namespace {

// Keeps the low byte of each UTF-16 unit, so it gives the right text only for ASCII, which covers
// the temporary paths compared here.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(static_cast<char>(c));
  return out;
}

// Sets or, for a null value, removes an environment variable for one scope, and on destruction
// restores the value it replaced or the variable's absence.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string before the variable changes, so the restore does not
    // depend on getenv's pointer.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Held as a pointer, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // Empty when the variable was unset, so the destructor removes it instead of setting it.
  std::optional<std::string> old_;
};

TEST(TempPathTest, FollowsTheBufferContract) {
  ScopedEnv env("TMPDIR", nullptr);
  // A null buffer of size 0 asks for the size needed, terminator included.
  DWORD needed = GetTempPathW(0, nullptr);
  ASSERT_GT(needed, 1u);
  // Filled with '#' so the checks below show which units the call wrote.
  std::u16string buf(needed, u'#');
  EXPECT_EQ(GetTempPathW(needed - 1, buf.data()), needed);  // too small: the size with terminator
  EXPECT_EQ(GetTempPathW(needed, buf.data()), needed - 1);  // fits: the length without it
  EXPECT_EQ(buf[needed - 1], u'\0');
  EXPECT_EQ(buf[needed - 2], u'/');
}

TEST(TempPathTest, IsAPrivateFolderInsteadOfASharedOne) {
  ScopedEnv env("TMPDIR", nullptr);
  WCHAR buf[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, buf), 0u);
  std::string path = Narrow(buf);
  // With TMPDIR unset the folder is a per-user one under /tmp rather than /tmp itself.
  EXPECT_EQ(path, "/tmp/korvane-" + std::to_string(getuid()) + "/");
  struct stat st {};
  // lstat does not follow links, so a link in place of the folder would fail the S_ISDIR check.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // No group or other permission bits are set: only the owner can enter.
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, getuid());
}

TEST(TempPathTest, UsesTmpdirWhenItIsPrivateAndAFolderInsideWhenItIsShared) {
  char tmpl[] = "/tmp/korvane-tmpdir-XXXXXX";
  // mkdtemp creates the folder with access for its owner alone, so it counts as private.
  ASSERT_TRUE(mkdtemp(tmpl));
  std::string dir = tmpl;
  WCHAR buf[MAX_PATH];
  {
    ScopedEnv env("TMPDIR", dir.c_str());
    ASSERT_GT(GetTempPathW(MAX_PATH, buf), 0u);
    EXPECT_EQ(Narrow(buf), dir + "/");
    // Opening the folder to everyone makes it shared, so the next call uses a per-user folder
    // inside it instead.
    chmod(dir.c_str(), 0777);
    ASSERT_GT(GetTempPathW(MAX_PATH, buf), 0u);
    EXPECT_EQ(Narrow(buf), dir + "/korvane-" + std::to_string(getuid()) + "/");
  }
  // Someone else's folder, or a link, in the per-user place is refused.
  {
    ScopedEnv env("TMPDIR", dir.c_str());
    std::string own = dir + "/korvane-" + std::to_string(getuid());
    std::filesystem::remove_all(own);
    // Puts a link to the root folder where the per-user folder belongs.
    std::filesystem::create_directory_symlink("/", own);
    SetLastError(0);
    EXPECT_EQ(GetTempPathW(MAX_PATH, buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  // remove_all deletes the link itself, not the folder it points to.
  std::filesystem::remove_all(dir);
}

TEST(CodePageTest, MultiByteToWideCharContract) {
  const char text[] = "Korvane-登录";
  // "Korvane-" is 8 units and each of the two CJK characters one unit, so 10 plus the terminator
  // give 11; CP_ACP decodes this text as UTF-8.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 11);  // terminator counted
  // A count of 3 converts only "Kor", and an explicit count brings no terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 3, nullptr, 0), 3);   // no terminator
  WCHAR buf[16];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, buf, 16), 11);
  EXPECT_EQ(std::u16string(buf), u"Korvane-登录");
  SetLastError(0);
  // 11 units do not fit in 10, so the call returns 0 and sets ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, buf, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, buf, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // An empty input, count 0, also returns 0.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 0, buf, 16), 0);
  // MB_PRECOMPOSED is refused for CP_UTF8 with ERROR_INVALID_FLAGS.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, text, -1, buf, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));

  // Malformed input becomes U+FFFD, or fails when asked to.
  const char bad[] = "a\xC3(\xF0\x9F\x98\x80";
  // 'a', U+FFFD, '(', the two surrogates of U+1F600 and the terminator make 6 units.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bad, -1, buf, 16), 6);
  EXPECT_EQ(std::u16string(buf), u"a\uFFFD(\U0001F600");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, -1, buf, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePageTest, WideCharToMultiByteContract) {
  const WCHAR text[] = u"此操作";
  // Each of the three characters takes 3 bytes in UTF-8, so 9 bytes plus the terminator make 10.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), 10);
  char buf[16];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, buf, 16, nullptr, nullptr), 10);
  EXPECT_STREQ(buf, "此操作");
  // 9 bytes leave no room for the terminator, so the call fails.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, buf, 9, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  BOOL usedDefault = FALSE;
  // For CP_UTF8 a used-default pointer is an invalid parameter, though CP_ACP accepts one below.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, 16, nullptr, &usedDefault), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const WCHAR lone[] = {u'a', 0xD800, u'b', 0};
  // The lone surrogate becomes U+FFFD in 3 bytes, so 'a', those 3, 'b' and the terminator make 6,
  // and usedDefault reports the replacement.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, -1, buf, 16, nullptr, &usedDefault), 6);
  EXPECT_STREQ(buf, "a\xEF\xBF\xBD" "b");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, buf, 16, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // Converting to code page 1252 returns 0 here.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, text, -1, buf, 16, nullptr, nullptr), 0);
}

// Every layer's one UTF-8/UTF-16 pair keeps what is valid and gives U+FFFD for each maximal
// invalid part, as the Win32 conversions do (which it agrees with, case by case).
TEST(CodePageTest, TheUtfPairReplacesWhatIsInvalidAndAgreesWithWin32) {
  using korvane::platform::Utf16FromUtf8;
  using korvane::platform::Utf8FromUtf16;
  // Pairs that must round-trip unchanged in both directions, including the empty string and an
  // embedded NUL that the explicit lengths keep.
  struct Both {
    std::string utf8;
    std::u16string utf16;
  } valid[] = {
      {"", u""},
      {"Korvane", u"Korvane"},
      {"进入游戏", u"进入游戏"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Both& both : valid) {
    EXPECT_EQ(Utf16FromUtf8(both.utf8), both.utf16) << both.utf8;
    EXPECT_EQ(Utf8FromUtf16(both.utf16), both.utf8) << both.utf8;
  }
  // Each bad input also goes through MultiByteToWideChar, so both decoders are held to the same
  // output.
  struct FromUtf8 {
    std::string in;
    std::u16string out;
  } badUtf8[] = {
      {"a\xFF" "b", u"a\uFFFDb"},                        // no lead byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // an overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
      {"\xE4\xBD", u"\uFFFD"},                           // cut short: one part
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const FromUtf8& bad : badUtf8) {
    EXPECT_EQ(Utf16FromUtf8(bad.in), bad.out) << bad.in;
    WCHAR buf[16] = {};
    // With an explicit length no terminator is written or counted, so n is exactly the number of
    // units to compare.
    int n = MultiByteToWideChar(CP_UTF8, 0, bad.in.data(), static_cast<int>(bad.in.size()), buf, 16);
    EXPECT_EQ(std::u16string(buf, static_cast<size_t>(n)), bad.out) << bad.in;
  }
  struct FromUtf16 {
    std::u16string in;
    std::string out;
  } badUtf16[] = {
      {std::u16string{0xD800, u'x'}, "\xEF\xBF\xBDx"},                     // a lone high surrogate
      {std::u16string{0xDC00}, "\xEF\xBF\xBD"},                            // a lone low one
      {std::u16string{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},       // a pair the wrong way round
  };
  for (const FromUtf16& bad : badUtf16) {
    EXPECT_EQ(Utf8FromUtf16(bad.in), bad.out);
    char buf[16] = {};
    // The same explicit-length call for the encoder, so n counts only the bytes produced.
    int n = WideCharToMultiByte(CP_UTF8, 0, bad.in.data(), static_cast<int>(bad.in.size()), buf, 16, nullptr, nullptr);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), bad.out);
  }
}

TEST(StringTest, CaseInsensitiveCompare) {
  // Comparison ignores case for ASCII and the accented letters alike; a longer string sorts after
  // its own prefix.
  EXPECT_EQ(lstrcmpiW(u"CefBrowser", u"cefbrowser"), 0);
  EXPECT_EQ(lstrcmpiW(u"WND", u"Wnd"), 0);
  EXPECT_LT(lstrcmpiW(u"abc", u"ABD"), 0);
  EXPECT_GT(lstrcmpiW(u"abcd", u"ABC"), 0);
  EXPECT_EQ(lstrcmpiW(u"ÄÖ", u"äö"), 0);
  EXPECT_NE(lstrcmpiW(u"登录", u"登陆"), 0);
  // lstrcmpW is the case-sensitive counterpart.
  EXPECT_NE(lstrcmpW(u"Wnd", u"wnd"), 0);
  EXPECT_EQ(lstrlenW(u"Korvane"), 7);
  // A null string has length 0.
  EXPECT_EQ(lstrlenW(nullptr), 0);
}

TEST(CommandLineTest, ArgumentsAreQuotedTheWindowsWay) {
  std::string a0 = "/opt/korvane/korvane", a1 = "--type=renderer", a2 = "two words", a3 = "say \"hi\"";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
  // Arguments with a space are quoted and inner quotes escaped with backslashes; arguments with
  // neither stay bare.
  SetCommandLineFromArgs(4, argv);
  EXPECT_EQ(std::u16string(GetCommandLineW()),
            u"/opt/korvane/korvane --type=renderer \"two words\" \"say \\\"hi\\\"\"");
}

TEST(CommandLineTest, AThreadStandingForAnotherProcessHasItsOwnCommandLine) {
  std::u16string process = GetCommandLineW();
  std::u16string seen;
  // This thread stands for a renderer process: the command line it sets replaces the process one
  // only for itself.
  std::thread renderer([&] {
    SetThreadCommandLine(u"korvane --type=renderer");
    seen = GetCommandLineW();
  });
  renderer.join();
  EXPECT_EQ(seen, u"korvane --type=renderer");
  // The main thread still sees the process command line after the other thread set its own.
  EXPECT_EQ(std::u16string(GetCommandLineW()), process);
}

TEST(DebugOutputTest, AListenerTakesTheTextInsteadOfStandardError) {
  std::vector<std::string> seen;
  // While set, the listener receives each string, wide ones as UTF-8, in place of standard error.
  SetDebugOutputListener([&](const std::string& text) { seen.push_back(text); });
  OutputDebugStringW(u"wide 文字\r\n");
  OutputDebugStringA("narrow\n");
  // A null string is not passed on, so only two entries reach the listener.
  OutputDebugStringW(nullptr);
  // Cleared before the check so that later output no longer reaches the captured vector.
  SetDebugOutputListener(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"wide 文字\r\n", "narrow\n"}));
}

TEST(ResourceTest, EmbeddedFilesAreFoundByTypeNameAndLanguage) {
  HMODULE module = GetModuleHandleW(nullptr);
  ASSERT_NE(module, nullptr);
  // FindResourceW takes the name before the type.
  HRSRC res = FindResourceW(module, u"IDR_HELLO", u"TESTRES");
  ASSERT_NE(res, nullptr);
  HGLOBAL data = LoadResource(module, res);
  ASSERT_NE(data, nullptr);
  // "korvane resource\n" is 16 characters plus the newline, 17 bytes, with no terminator stored.
  EXPECT_EQ(SizeofResource(module, res), 17u);
  EXPECT_EQ(std::memcmp(LockResource(data), "korvane resource\n", 17), 0);
  // Names and types ignore case; numeric names are found as "#n" or MAKEINTRESOURCE(n).
  EXPECT_EQ(FindResourceW(module, u"idr_hello", u"testres"), res);
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(101), u"TESTRES"), nullptr);
  EXPECT_EQ(FindResourceW(module, u"#101", u"TESTRES"), FindResourceW(module, MAKEINTRESOURCEW(101), u"TESTRES"));

  // FindResourceExW takes the type before the name, the reverse of FindResourceW, and selects one
  // language's copy.
  HRSRC zh = FindResourceExW(module, u"TESTRES", u"IDR_HELLO", 2052);
  ASSERT_NE(zh, nullptr);
  // That language's copy holds 3 bytes, not the 17 of the copy found above.
  EXPECT_EQ(SizeofResource(module, zh), 3u);
  SetLastError(0);
  // A language the resource lacks gets its own error, distinct from the name and type errors
  // below.
  EXPECT_EQ(FindResourceExW(module, u"TESTRES", u"IDR_HELLO", 1033), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  EXPECT_EQ(FindResourceW(module, u"IDR_NONE", u"TESTRES"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceW(module, u"IDR_HELLO", u"NOTYPE"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // A null resource or an unknown handle value yields nothing.
  EXPECT_EQ(LoadResource(module, nullptr), nullptr);
  EXPECT_EQ(SizeofResource(module, reinterpret_cast<HRSRC>(static_cast<uintptr_t>(99999))), 0u);
}

TEST(ComTest, InitialisationCountsPerThreadAndCanBeMadeToFail) {
  // The first call on a thread returns S_OK and each nested one S_FALSE, OleInitialize included;
  // each of them is matched by one uninitialise call.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  OleUninitialize();
  CoUninitialize();
  CoUninitialize();
  // Makes only the next CoInitialize fail; the failed call is not counted, so no CoUninitialize
  // follows it and the next call returns S_OK.
  FailNextCoInitialize(E_OUTOFMEMORY);
  EXPECT_EQ(CoInitialize(nullptr), E_OUTOFMEMORY);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

class MetricsTest : public PlatformTest {};

TEST_F(MetricsTest, ScreenAndWorkAreaComeFromTheDisplay) {
  // The first rectangle is the whole screen and the second the work area, 40 pixels shorter.
  display().SetScreen(ScreenInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 1040);
  HWND hwnd = CreateTestWindow({});
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  // The window's monitor reports the same two rectangles that were set on the display.
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi));
  EXPECT_EQ(mi.rcWork.bottom, 1040);
  EXPECT_EQ(mi.rcMonitor.bottom, 1080);
  // The cursor position is stored and read back exactly as it was set.
  SetCursorPos(12, 34);
  POINT pt{};
  GetCursorPos(&pt);
  EXPECT_EQ(pt.x, 12);
  EXPECT_EQ(pt.y, 34);
}

class PaintTest : public PlatformTest {};

// A WM_PAINT that fills its update rectangle with one colour; the rectangle it was given.
RECT FillUpdateRect(HWND hwnd, uint32_t colour) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  SurfaceView view;
  // Writes only inside rcPaint, row by row at y * width + x; when the DC has no surface nothing is
  // drawn, but EndPaint still runs.
  if (GetDCSurface(dc, &view))
    for (LONG y = ps.rcPaint.top; y < ps.rcPaint.bottom; ++y)
      for (LONG x = ps.rcPaint.left; x < ps.rcPaint.right; ++x) view.pixels[y * view.width + x] = colour;
  EndPaint(hwnd, &ps);
  // Returned so tests can check which area each paint was asked to cover.
  return ps.rcPaint;
}

TEST_F(PaintTest, WhatAWindowPaintsReachesTheDisplay) {
  HWND hwnd = CreateTestWindow({.style = WS_POPUP | WS_VISIBLE,
                                .width = 4,
                                .height = 3,
                                .handler = [](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  if (msg != WM_PAINT) return std::nullopt;
                                  PAINTSTRUCT ps;
                                  HDC dc = BeginPaint(h, &ps);
                                  SurfaceView view;
                                  if (GetDCSurface(dc, &view)) {
                                    for (int i = 0; i < view.width * view.height; ++i) view.pixels[i] = 0xFF00FF00;
                                    // Row 1, column 2 of a 4-wide surface is index 4 + 2 = 6,
                                    // which PixelAt(hwnd, 2, 1) reads back.
                                    view.pixels[view.width + 2] = 0x80800000;
                                  }
                                  EndPaint(h, &ps);
                                  return 0;
                                }});
  // The first WM_PAINT comes with the pump, and only after it does the display hold a surface.
  Pump();
  auto surface = display().Surface(hwnd);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->width, 4);
  EXPECT_EQ(surface->height, 3);
  EXPECT_EQ(display().PixelAt(hwnd, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(display().PixelAt(hwnd, 2, 1), 0x80800000u);
  // A point outside the surface reads 0.
  EXPECT_EQ(display().PixelAt(hwnd, 9, 9), 0u);
  SurfaceView view;
  // A handle value that is not a device context has no surface.
  EXPECT_FALSE(GetDCSurface(reinterpret_cast<HDC>(static_cast<uintptr_t>(0x77)), &view));
  // Resizing asks for a new paint of the new size.
  SetWindowPos(hwnd, nullptr, 0, 0, 6, 5, SWP_NOZORDER | SWP_NOMOVE);
  Pump();
  EXPECT_EQ(display().Surface(hwnd)->width, 6);
}

// A window that only validates its update region (DefWindowProc's WM_PAINT) draws nothing and
// hands the display no picture; a hidden window keeps no pixels and is painted whole when it
// is shown again.
TEST_F(PaintTest, OnlyWhatIsDrawnHasPixelsAndAShownWindowIsPaintedWhole) {
  HWND blank = CreateTestWindow({.style = WS_POPUP | WS_VISIBLE, .width = 4, .height = 3});
  Pump();
  // DefWindowProc's WM_PAINT left nothing to update.
  EXPECT_FALSE(GetUpdateRect(blank, nullptr, FALSE));
  EXPECT_EQ(display().Surface(blank), nullptr);

  // Static so the captureless handler can reach it, and cleared because it outlives a single run
  // of the test.
  static std::vector<RECT> painted;
  painted.clear();
  HWND hwnd = CreateTestWindow({.style = WS_POPUP | WS_VISIBLE,
                                .width = 4,
                                .height = 3,
                                .handler = [](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  if (msg != WM_PAINT) return std::nullopt;
                                  painted.push_back(FillUpdateRect(h, 0xFF0000FF));
                                  return 0;
                                }});
  Pump();
  ShowWindow(hwnd, SW_HIDE);
  ShowWindow(hwnd, SW_SHOW);
  // Hiding dropped the pixels, so showing asks for a paint of the whole window: the second
  // rectangle recorded is 0,0,4,3.
  Pump();
  ASSERT_EQ(painted.size(), 2u);
  RECT whole{0, 0, 4, 3};
  EXPECT_TRUE(EqualRect(&painted[1], &whole));
  EXPECT_EQ(display().PixelAt(hwnd, 3, 2), 0xFF0000FFu);
}

// Each paint fills its update rectangle with the next colour.
TEST_F(PaintTest, SnapshotsStayAsHandedOverAndFollowPartialPaints) {
  // Static so the captureless handler can reach it, and reset so each run starts from the same
  // first colour.
  static uint32_t colour = 0;
  colour = 0xFF000001;
  HWND hwnd = CreateTestWindow({.style = WS_POPUP | WS_VISIBLE,
                                .width = 4,
                                .height = 2,
                                .handler = [](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  if (msg != WM_PAINT) return std::nullopt;
                                  FillUpdateRect(h, colour++);
                                  return 0;
                                }});
  Pump();
  auto held = display().Surface(hwnd);  // kept by a reader: must never change under it
  auto row = [&](const std::shared_ptr<const SurfaceImage>& image) {
    return std::vector<uint32_t>(image->pixels.begin(), image->pixels.begin() + 4);
  };
  const std::vector<uint32_t> first{0xFF000001, 0xFF000001, 0xFF000001, 0xFF000001};
  ASSERT_EQ(row(held), first);
  RECT left{0, 0, 1, 2}, right{3, 0, 4, 2}, middle{1, 0, 3, 2};
  // Each invalidate-and-update paints one strip in the next colour: left gets 2, right 3 and
  // middle 4, giving 2,4,4,3 across the row.
  for (const RECT* area : {&left, &right, &middle}) {
    InvalidateRect(hwnd, area, FALSE);
    UpdateWindow(hwnd);
  }
  // The held image still shows the first paint: a partial paint produces a new image instead of
  // writing into one a reader holds.
  EXPECT_EQ(row(held), first);
  EXPECT_EQ(row(display().Surface(hwnd)), (std::vector<uint32_t>{0xFF000002, 0xFF000004, 0xFF000004, 0xFF000003}));
  // With the reader gone, partial paints still keep the untouched middle: left becomes 5 and right
  // 6, so the row reads 5,4,4,6.
  held.reset();
  InvalidateRect(hwnd, &left, FALSE);
  UpdateWindow(hwnd);
  InvalidateRect(hwnd, &right, FALSE);
  UpdateWindow(hwnd);
  EXPECT_EQ(row(display().Surface(hwnd)), (std::vector<uint32_t>{0xFF000005, 0xFF000004, 0xFF000004, 0xFF000006}));
}

}  // namespace
}  // namespace korvane::platform::testing
