// Hot keys, popup menus, message boxes, notification-area icons and the shell.
#include "test_support.h"

#include <commdlg.h>
#include <shellapi.h>

#include <atomic>

namespace korvane::platform::testing {
namespace {

using Log = std::vector<std::string>;

class ServicesTest : public PlatformTest {};

// Messages every window gets while it is created, sized, shown and painted; leaving them out of
// the log lets each test compare only the messages it provokes.
std::vector<UINT> Noise() {
  return {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_NCHITTEST, WM_PAINT, WM_ENABLE};
}

TEST_F(ServicesTest, HotKeyPressArrivesAsWmHotKey) {
  HWND hwnd = CreateTestWindow({.log = &log, .ignore = Noise()});
  // Registers Alt+Q under id 6552 for this window, and the display records the grab so that
  // HotKeyGrabbed can see it.
  ASSERT_TRUE(RegisterHotKey(hwnd, 6552, MOD_ALT, 'Q'));
  EXPECT_TRUE(display().HotKeyGrabbed(MOD_ALT, 'Q'));
  MSG seen{};
  // PressHotKey returns whether some window holds the combination; for Alt+Q it posts WM_HOTKEY to
  // the owner's queue rather than sending it.
  EXPECT_TRUE(display().PressHotKey(MOD_ALT, 'Q'));
  EXPECT_FALSE(display().PressHotKey(MOD_CONTROL, 'Q'));  // nobody holds that one
  // PM_NOREMOVE leaves the message queued, so the later Pump still dispatches it and the log can
  // show its id.
  ASSERT_TRUE(PeekMessageW(&seen, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(seen.message, static_cast<UINT>(WM_HOTKEY));
  // The low word carries the modifiers and the high word the key, so Alt+Q packs as
  // MAKELPARAM(MOD_ALT, 'Q').
  EXPECT_EQ(seen.lParam, MAKELPARAM(MOD_ALT, 'Q'));
  Pump();
  // The logged number is wParam, which is the id given at registration.
  EXPECT_EQ(log.Take(), (Log{"WM_HOTKEY 6552"}));
}

TEST_F(ServicesTest, HotKeyHeldByAnotherWindowOrProgramCannotBeRegistered) {
  HWND first = CreateTestWindow({});
  HWND second = CreateTestWindow({});
  ASSERT_TRUE(RegisterHotKey(first, 1, MOD_ALT, 'Q'));
  // Cleared first so the error checked next can only come from the failing call.
  SetLastError(0);
  EXPECT_FALSE(RegisterHotKey(second, 2, MOD_ALT, 'Q'));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
  // MOD_NOREPEAT does not make a different combination, so even the window that already holds
  // Alt+Q cannot register it a second time.
  EXPECT_FALSE(RegisterHotKey(first, 1, MOD_ALT | MOD_NOREPEAT, 'Q'));  // the same combination

  // Marks Alt+W as held outside this process: registering it fails with the same error as a local
  // clash, and pressing it reaches no window here.
  display().SetHotKeyTakenElsewhere(MOD_ALT, 'W', true);
  EXPECT_FALSE(RegisterHotKey(second, 3, MOD_ALT, 'W'));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
  EXPECT_FALSE(display().PressHotKey(MOD_ALT, 'W'));

  WindowThread other;
  // A thread that does not own the window cannot register a hot key for it, even for a combination
  // nobody holds.
  EXPECT_FALSE(other.Call<BOOL>([&] { return RegisterHotKey(second, 4, MOD_ALT, 'E'); }));
}

TEST_F(ServicesTest, HotKeyIsReleasedByUnregisterOrByDestroyingTheWindow) {
  HWND first = CreateTestWindow({});
  ASSERT_TRUE(RegisterHotKey(first, 1, MOD_ALT, 'Q'));
  EXPECT_TRUE(UnregisterHotKey(first, 1));
  // A second unregister of the same id fails and sets ERROR_HOTKEY_NOT_REGISTERED.
  EXPECT_FALSE(UnregisterHotKey(first, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
  EXPECT_FALSE(display().HotKeyGrabbed(MOD_ALT, 'Q'));

  ASSERT_TRUE(RegisterHotKey(first, 1, MOD_ALT, 'Q'));
  // Destroying the window drops its hot keys without any UnregisterHotKey call, which frees Alt+Q
  // for the second window.
  DestroyWindow(first);
  EXPECT_FALSE(display().HotKeyGrabbed(MOD_ALT, 'Q'));
  HWND second = CreateTestWindow({});
  EXPECT_TRUE(RegisterHotKey(second, 6552, MOD_ALT, 'Q'));
}

TEST_F(ServicesTest, MenuPickArrivesAsWmCommandToTheOwner) {
  HWND hwnd = CreateTestWindow({.log = &log, .ignore = Noise()});
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 1, u"重新整理"));
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 2, u"清除緩存"));
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  // Queues the answer the next TrackPopupMenu will take, standing for the user choosing item 2.
  display().PickNextMenuItem(2);
  // Without TPM_RETURNCMD the call returns TRUE and the chosen id goes to the owner as WM_COMMAND.
  EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 30, 57, 0, hwnd, nullptr));
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(menu));

  // Menus keeps every menu shown, with its point, owner and items as they were, so it can still be
  // read after the menu is destroyed.
  auto menus = display().Menus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].point.x, 30);
  EXPECT_EQ(menus[0].point.y, 57);
  EXPECT_EQ(menus[0].owner, hwnd);
  ASSERT_EQ(menus[0].items.size(), 2u);
  EXPECT_EQ(menus[0].items[1].text, u"清除緩存");
  EXPECT_EQ(log.Take(), Log{});  // posted, not sent: it comes with the next pump
  Pump();
  EXPECT_EQ(log.Take(), (Log{"WM_COMMAND 2"}));
}

TEST_F(ServicesTest, MenuWithReturnCommandAndDismissedMenus) {
  HWND hwnd = CreateTestWindow({.log = &log, .ignore = Noise()});
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 5, u"退出");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 6, u"off");
  display().PickNextMenuItem(5);
  // TPM_RETURNCMD returns the chosen id directly and posts no WM_COMMAND.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr), 5);
  display().PickNextMenuItem(0);
  // Picking 0 stands for dismissing the menu, and TPM_RETURNCMD then returns 0.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr), 0);
  display().PickNextMenuItem(6);  // a greyed item cannot be chosen
  // The call still succeeds, but the greyed pick produces no command, as the empty log after the
  // pump shows.
  EXPECT_TRUE(TrackPopupMenu(menu, 0, 0, 0, 0, hwnd, nullptr));
  Pump();
  EXPECT_EQ(log.Take(), Log{});
  DestroyMenu(menu);
  // A destroyed handle is refused both by tracking and by appending.
  EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, hwnd, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, u"x"));
}

TEST_F(ServicesTest, OpenMenuKeepsTheThreadsWindowsServed) {
  HWND hwnd = CreateTestWindow({.log = &log, .ignore = Noise()});
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 1, u"one");
  WindowThread other;
  // TrackPopupMenu blocks the main thread in the menu's own loop, so this thread drives the test:
  // it waits for the menu, messages the owner, then picks.
  other.Post([&] {
    // While the menu is open, a message sent and one posted to the owner are both handled.
    ASSERT_TRUE(WaitUntil([&] { return !display().OpenMenus().empty(); })) << "no menu opened";
    SendMessageW(hwnd, WM_USER + 1, 0, 0);
    PostMessageW(hwnd, WM_USER + 2, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return log.Peek().size() >= 2; })) << "the open menu's thread served nothing";
    // Picks by the open menu's id rather than through PickNextMenuItem, because the menu is
    // already open.
    display().PickMenuItem(display().OpenMenus().at(0).id, 1);
  });
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr), 1);
  // WM_USER is 0x0400, so WM_USER + 1 and + 2 are logged as 0x0401 and 0x0402, with the sent
  // message ahead of the posted one.
  EXPECT_EQ(log.Take(), (Log{"0x0401", "0x0402"}));
  DestroyMenu(menu);
}

TEST_F(ServicesTest, MessageBoxIsModalAndReturnsTheAnswer) {
  HWND owner = CreateTestWindow({.log = &log, .ignore = Noise()});
  WindowThread other;
  std::atomic<bool> ownerWasDisabled{false};
  // MessageBoxW blocks the main thread, so this thread inspects the owner and answers the box.
  other.Post([&] {
    ASSERT_TRUE(WaitUntil([&] { return !display().OpenMessageBoxes().empty(); })) << "no box opened";
    // Stored atomically and checked after the box returns, by which time the owner is enabled
    // again.
    ownerWasDisabled = !IsWindowEnabled(owner);
    // The waiting thread still serves its windows.
    EXPECT_EQ(SendMessageW(owner, WM_USER, 0, 0), 0);
    display().AnswerMessageBox(display().OpenMessageBoxes().at(0).id, IDYES);
  });
  int answer = MessageBoxW(owner, u"此操作将退出游戏，是否继续？", u"Korvane", MB_YESNO);
  EXPECT_EQ(answer, IDYES);
  EXPECT_TRUE(ownerWasDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(log.Take(), (Log{"WM_USER"}));
  // MessageBoxes keeps a record of every box with its text, caption, type and owner.
  auto boxes = display().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"此操作将退出游戏，是否继续？");
  EXPECT_EQ(boxes[0].caption, u"Korvane");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(boxes[0].owner, owner);

  display().AnswerNextMessageBox(IDNO);
  // A null caption is recorded as "Error".
  EXPECT_EQ(MessageBoxW(nullptr, u"x", nullptr, MB_YESNO), IDNO);
  EXPECT_EQ(display().MessageBoxes().back().caption, u"Error");
  // An arbitrary handle value that names no window created here makes the box return 0.
  EXPECT_EQ(MessageBoxW(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x8)), u"x", u"y", MB_OK), 0);
}

// When a modal box or dialog ends, its owner is enabled and the active window again.
TEST_F(ServicesTest, AModalBoxGivesTheActivationBackToItsOwner) {
  HWND owner = CreateTestWindow({.style = WS_POPUP | WS_VISIBLE});
  // activations counts how often the window was made active; the end of the box adds exactly one.
  unsigned before = display().Window(owner)->activations;
  display().AnswerNextMessageBox(IDOK);
  EXPECT_EQ(MessageBoxW(owner, u"x", u"y", MB_OK), IDOK);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(display().Window(owner)->activations, before + 1);
  // A hidden owner is not shown by it.
  ShowWindow(owner, SW_HIDE);
  before = display().Window(owner)->activations;
  display().AnswerNextMessageBox(IDOK);
  MessageBoxW(owner, u"x", u"y", MB_OK);
  // The end of the box does not activate the hidden owner either.
  EXPECT_EQ(display().Window(owner)->activations, before);
  EXPECT_FALSE(IsWindowVisible(owner));
}

TEST_F(ServicesTest, SaveDialogIsModalAndFillsTheBufferWithTheChosenPath) {
  HWND owner = CreateTestWindow({});
  WindowThread other;
  // Like the message box, GetSaveFileNameW blocks the main thread; this thread checks that the
  // owner is disabled and answers.
  other.Post([&] {
    ASSERT_TRUE(WaitUntil([&] { return !display().OpenSaveDialogs().empty(); })) << "no dialog opened";
    EXPECT_FALSE(IsWindowEnabled(owner));
    display().AnswerSaveDialog(display().OpenSaveDialogs().at(0).id, u"/home/p/Downloads/report.final.pdf");
  });
  // The buffer's starting text is what the dialog is given as the file name, as
  // SaveDialogs()[0].fileName shows later.
  WCHAR file[MAX_PATH] = u"report.pdf";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"/home/p/Downloads/report.final.pdf");
  // nFileOffset indexes the name in the buffer: "/home/p/Downloads/" is 18 units long, so the name
  // starts at 18.
  EXPECT_EQ(ofn.nFileOffset, 18);
  // nFileExtension indexes past the last dot: "report.final." is 13 units from 18, giving 31, so
  // only "pdf" counts as the extension.
  EXPECT_EQ(ofn.nFileExtension, 31);
  EXPECT_TRUE(IsWindowEnabled(owner));
  ASSERT_EQ(display().SaveDialogs().size(), 1u);
  EXPECT_EQ(display().SaveDialogs()[0].fileName, u"report.pdf");
  EXPECT_EQ(display().SaveDialogs()[0].owner, owner);
}

TEST_F(ServicesTest, SaveDialogCancelledOrTooLongForTheBufferFails) {
  WCHAR file[8] = u"a.txt";
  OPENFILENAMEW ofn{};
  ofn.lpstrFile = file;
  ofn.nMaxFile = 8;
  // nullopt answers the dialog as cancelled.
  display().AnswerNextSaveDialog(std::nullopt);
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  // A cancel returns FALSE with extended error 0, which tells it apart from a failure, and leaves
  // the buffer untouched.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(std::u16string(file), u"a.txt");

  display().AnswerNextSaveDialog(u"/tmp/a-much-longer-name.txt");
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // "/tmp/" is 5 units and "a-much-longer-name.txt" 22, so with the terminator 28 units are needed
  // against the 8 of file; that count is written into the buffer's first WORD.
  EXPECT_EQ(*reinterpret_cast<WORD*>(file), 28);  // the size needed, terminator included
}

TEST_F(ServicesTest, QuitDuringAMessageBoxEndsItAndIsPostedAgain) {
  HWND owner = CreateTestWindow({});
  PostMessageW(owner, WM_NULL, 0, 0);
  PostQuitMessage(4);
  // The quit message ends the box's loop, which returns 0 and leaves no box open.
  EXPECT_EQ(MessageBoxW(owner, u"x", u"y", MB_YESNO), 0);
  EXPECT_TRUE(display().OpenMessageBoxes().empty());
  MSG msg;
  // The WM_NULL posted before the box was consumed by the box's loop, and the quit was posted
  // again, so the outer loop still sees WM_QUIT with code 4.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 4u);
}

TEST_F(ServicesTest, TrayIconClicksArriveAsItsCallbackMessage) {
  std::vector<std::pair<WPARAM, LPARAM>> calls;
  // Records only the tray callback message; returning nullopt leaves every message to default
  // handling.
  HWND hwnd = CreateTestWindow({.handler = [&](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (msg == WM_USER + 1) calls.emplace_back(wParam, lParam);
    return std::nullopt;
  }});
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = hwnd;
  nid.uID = 101;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = WM_USER + 1;
  std::u16string tip = u"Korvane";
  // nid is zero-filled, so the copied tip stays terminated.
  std::copy(tip.begin(), tip.end(), nid.szTip);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &nid));  // already there
  ASSERT_EQ(display().TrayIcons().size(), 1u);
  EXPECT_EQ(display().TrayIcons()[0].tip, u"Korvane");

  // Each click arrives as a down and up pair of the given button, with the icon's uID as wParam
  // and the mouse message as lParam.
  display().ClickTray(hwnd, 101, WM_LBUTTONUP);
  display().ClickTray(hwnd, 101, WM_RBUTTONUP);
  Pump();
  EXPECT_EQ(calls, (std::vector<std::pair<WPARAM, LPARAM>>{
                       {101, WM_LBUTTONDOWN}, {101, WM_LBUTTONUP}, {101, WM_RBUTTONDOWN}, {101, WM_RBUTTONUP}}));

  std::u16string tip2 = u"new";
  // Cleared first because "new" is shorter than "Korvane", whose trailing characters would
  // otherwise stay in the tip.
  std::fill(std::begin(nid.szTip), std::end(nid.szTip), 0);
  std::copy(tip2.begin(), tip2.end(), nid.szTip);
  // Only the tip flag is set, so NIM_MODIFY changes just the tip.
  nid.uFlags = NIF_TIP;
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
  EXPECT_EQ(display().TrayIcons()[0].tip, u"new");
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &nid));
  EXPECT_TRUE(display().TrayIcons().empty());
  // With the icon gone there is nothing to click, so ClickTray returns false.
  EXPECT_FALSE(display().ClickTray(hwnd, 101));

  // An icon does not outlive its window.
  nid.uFlags = NIF_MESSAGE;
  Shell_NotifyIconW(NIM_ADD, &nid);
  DestroyWindow(hwnd);
  EXPECT_TRUE(display().TrayIcons().empty());
}

TEST_F(ServicesTest, ShellExecuteHandsTheRequestToTheDisplay) {
  HINSTANCE r = ShellExecuteW(nullptr, u"open", u"https://example.test/pay", nullptr, nullptr, SW_SHOW);
  // By the Win32 convention a result above 32 means success.
  EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
  auto requests = display().ShellRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].verb, u"open");
  EXPECT_EQ(requests[0].file, u"https://example.test/pay");
  EXPECT_EQ(requests[0].show, SW_SHOW);

  // Makes the display refuse later requests, so ShellExecuteW returns 32 or less.
  display().SetShellOpenResult(false);
  EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, u"open", u"x:y", nullptr, nullptr, SW_SHOW)), 32);
  EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, u"open", u"", nullptr, nullptr, SW_SHOW)), 32);
  EXPECT_EQ(display().ShellRequests().size(), 2u);  // the empty one never reached the display
}

}  // namespace
}  // namespace korvane::platform::testing
