// The message dialog: its layout, title and text, and which clicks answer what.
#include "client_test_support.h"

#include "windows/MsgWnd.h"

namespace client_testing {
namespace {

class MsgWndTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    StartClient();  // the skin package is set up
  }
  // Opens the dialog on the test thread, lets `act` click it once the modal loop runs, and
  // returns the answer.
  UINT Ask(LPCTSTR title, LPCTSTR text, std::function<void(HWND)> act) {
    CMsgWnd* dialog = new CMsgWnd();
    HWND hwnd = dialog->Create(nullptr, u"Korvane", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 400, 195);
    EXPECT_NE(hwnd, nullptr);
    dialog->SetMessageTitle(title);
    dialog->SetMessageText(text);
    dialog->GetPaintManager().UpdateLayout();
    shownTitle_ = Control(hwnd, u"MessageTitle")->GetText().GetData();
    shownText_ = Control(hwnd, u"MessageText")->GetText().GetData();
    // The clicks arrive as input while the dialog's own loop runs; a close with code 9,
    // a while later, ends the loop should they not.
    act(hwnd);
    SetTimer(hwnd, 77, 500, [](HWND window, UINT, UINT_PTR, DWORD) { PostMessageW(window, WM_CLOSE, 9, 0); });
    UINT result = dialog->ShowModal();
    stillOpen_ = IsWindow(hwnd);
    if (stillOpen_) DestroyWindow(hwnd);
    return result;
  }
  std::u16string shownTitle_, shownText_;
  bool stillOpen_ = false;
};

TEST_F(MsgWndTest, ConfirmAnswersOneCancelAndCloseZero) {
  const struct {
    std::u16string button;
    UINT result;
  } cases[] = {{u"confirm_btn", 1}, {u"cancel_btn", 0}, {u"closebtn", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.button));
    EXPECT_EQ(Ask(u"支付", u"确认支付？", [&](HWND hwnd) {
                RECT pos = ControlPos(hwnd, c.button);
                display().Click(hwnd, POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
              }),
              c.result);
    EXPECT_EQ(shownTitle_, u"支付");
    EXPECT_EQ(shownText_, u"确认支付？");
  }
}

// A dialog whose window cannot be made answers 0 and leaves nothing behind (the sanitizer run
// sees a leak otherwise).
TEST_F(MsgWndTest, ADialogThatCannotBeMadeAnswersZero) {
  EXPECT_EQ(CMsgWnd::ShowQuestion(reinterpret_cast<HWND>(0x4242), u"支付", u"确认支付？"), 0u);
}

TEST_F(MsgWndTest, LabelsDoNotCloseItAndAnEmptyTitleKeepsTheDefault) {
  for (std::u16string label : {u"MessageTitle", u"MessageText"}) {
    SCOPED_TRACE(U8(label));
    // A click on a label does nothing; the close that follows answers 0.
    EXPECT_EQ(Ask(u"", u"text", [&](HWND hwnd) {
                RECT pos = ControlPos(hwnd, label);
                display().Click(hwnd, POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
              }),
              9u) << "the label's click closed the dialog";
    EXPECT_EQ(shownTitle_, u"提示");
  }
}

TEST_F(MsgWndTest, ItsLayoutIsTheSkinsMessageLayout) {
  CMsgWnd* dialog = new CMsgWnd();
  HWND hwnd = dialog->Create(nullptr, u"Korvane", WS_POPUP, 0, 0, 0, 10, 10);
  auto state = State(hwnd);
  EXPECT_EQ(state.className, u"MsgWnd");
  EXPECT_EQ(state.rect.right - state.rect.left, 400);
  EXPECT_EQ(state.rect.bottom - state.rect.top, 195);
  EXPECT_EQ(Control(hwnd, u"confirm_btn")->GetText().GetData(), std::u16string(u"確定"));
  EXPECT_EQ(Control(hwnd, u"cancel_btn")->GetText().GetData(), std::u16string(u"取消"));
  DestroyWindow(hwnd);
}

}  // namespace
}  // namespace client_testing
