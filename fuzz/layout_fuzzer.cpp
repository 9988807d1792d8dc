// A layout file's bytes built into a window on the headless display, laid out at a size taken
// from the input and painted: whatever the layout says, building, layout and painting end
// without a fault.
#include <UIlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace DuiLib;

namespace {

class FuzzWindow : public WindowImplBase {
 public:
  FuzzWindow(CDuiString layout, bool* deleted) : layout_(std::move(layout)), deleted_(deleted) {}

 protected:
  LPCTSTR GetWindowClassName() const override { return _T("Korvane_FuzzWnd"); }
  CDuiString GetSkinFile() override { return layout_; }
  // The client's own tags, as its windows make them.
  CControlUI* CreateControl(LPCTSTR tag) override {
    if (lstrcmpiW(tag, _T("Wnd")) == 0) return new CContainerUI;
    if (lstrcmpiW(tag, _T("CefBrowser")) == 0) return new CControlUI;
    return nullptr;
  }
  void OnFinalMessage(HWND) override {
    *deleted_ = true;
    delete this;
  }

 private:
  CDuiString layout_;
  bool* deleted_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int width = 1 + data[0] * 8, height = 1 + data[1] * 8;
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string layout(static_cast<size_t>(wide), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), layout.data(), wide);
  // Layout text starts with '<'; anything else would be taken for a file's name.
  if (layout.empty() || layout[0] != u'<') return 0;

  bool deleted = false;
  auto* window = new FuzzWindow(CDuiString(layout.c_str()), &deleted);
  HWND hwnd = window->Create(nullptr, _T("Fuzz"), WS_POPUP | WS_VISIBLE, 0, 0, 0, width, height);
  if (!hwnd) {
    if (!deleted) delete window;  // a window that got as far as its final message is gone
    return 0;
  }
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER);
  InvalidateRect(hwnd, nullptr, FALSE);
  SendMessageW(hwnd, WM_PAINT, 0, 0);
  DestroyWindow(hwnd);
  return 0;
}
