/*
 * CCefBrowserUI is a DuiLib control that hosts a browser as a child window of its manager's paint
 * window. CreateBrowser makes the handler, registers the control as a pre-message filter and asks
 * the engine for a browser, which arrives later on the engine's thread through OnBrowserCreated.
 * That method stores the browser under m_browserLock and posts a message, and the filter then
 * shows and lays out the window on the window's own thread. Position and visibility changes are
 * mirrored onto the native window. CloseBrowser and the destructor detach the handler first, so no
 * engine callback reaches a control that is gone.
 */
#include "browser/CefBrowserUI.h"

#include <tchar.h>

using namespace DuiLib;

namespace {

// Posted to the control's window when the browser has arrived; lParam is the control.
const UINT kBrowserCreatedMessage = WM_APP + 0x0C1;

}  // namespace

CCefBrowserUI::CCefBrowserUI() = default;

CCefBrowserUI::~CCefBrowserUI() {
  // The filter was registered together with the handler.
  if (m_pHandler && m_pManager) m_pManager->RemovePreMessageFilter(this);
  // Detaching clears the handler's owner, so OnAfterCreated can no longer call OnBrowserCreated on
  // this object.
  if (m_pHandler) m_pHandler->Detach();
  m_sURL.Empty();
  m_pHandler = nullptr;
  base::AutoLock lock(m_browserLock);
  m_pBrowser = nullptr;
}

LPCTSTR CCefBrowserUI::GetClass() const { return _T("CefBrowserUI"); }

LPVOID CCefBrowserUI::GetInterface(LPCTSTR pstrName) {
  if (lstrcmpiW(pstrName, _T("CefBrowser")) == 0) return static_cast<CCefBrowserUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CCefBrowserUI::SetURL(LPCTSTR url) { m_sURL = url; }

// Needs m_pManager to be set, because both the filter registration and the parent window depend on
// it.
bool CCefBrowserUI::CreateBrowser(ICefBrowserHandler* sink) {
  m_pHandler = new CBrowserHandler();
  if (!m_pHandler) return false;
  m_pManager->AddPreMessageFilter(this);
  m_pHandler->SetOwner(this, sink);

  CefWindowInfo windowInfo;
  CefString(&windowInfo.window_name) = GetName().GetData();
  // The child window starts at the control's current rectangle.
  windowInfo.SetAsChild(m_pManager->GetPaintWindow(), GetPos());
  CefBrowserSettings settings;
  // The result only says whether the request was accepted; the browser itself arrives later
  // through OnBrowserCreated.
  return CefBrowserHost::CreateBrowser(windowInfo, m_pHandler.get(), m_sURL.GetData(), settings, nullptr);
}

void CCefBrowserUI::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  {
    base::AutoLock lock(m_browserLock);
    m_pBrowser = browser;
  }
  // The layout belongs to the window's thread, which may be another than the engine's.
  ::PostMessageW(m_pManager->GetPaintWindow(), kBrowserCreatedMessage, 0, reinterpret_cast<LPARAM>(this));
}

void CCefBrowserUI::ShowCreatedBrowser() {
  // The window follows the control's visibility, and NeedParentUpdate reruns the layout so that
  // SetPos sizes the new window.
  ShowBrowserWindow(IsVisible());
  NeedParentUpdate();
}

CefRefPtr<CefBrowser> CCefBrowserUI::GetBrowser() {
  base::AutoLock lock(m_browserLock);
  return m_pBrowser;
}

HWND CCefBrowserUI::BrowserWindow() {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  return browser ? browser->GetHost()->GetWindowHandle() : nullptr;
}

void CCefBrowserUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  CDuiRect pos(GetPos());
  HWND window = BrowserWindow();
  // Nothing moves while there is no browser yet or the rectangle is empty.
  if (window && !pos.IsNull())
    ::SetWindowPos(window, nullptr, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Only the browser's window follows; the control keeps its own state.
void CCefBrowserUI::SetVisible(bool bVisible) { ShowBrowserWindow(bVisible); }

void CCefBrowserUI::SetInternVisible(bool bVisible) { ShowBrowserWindow(bVisible); }

void CCefBrowserUI::ShowBrowserWindow(bool visible) {
  if (HWND window = BrowserWindow()) ::ShowWindow(window, visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

LRESULT CCefBrowserUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  // Every control on the same paint window sees this message, so the lParam check makes each one
  // act only on its own.
  if (uMsg == kBrowserCreatedMessage && lParam == reinterpret_cast<LPARAM>(this)) {
    ShowCreatedBrowser();
    bHandled = true;
    return 0;
  }
  // While a handler exists, help and context-menu messages are passed on as unhandled.
  if (m_pHandler && (uMsg == WM_HELP || uMsg == WM_CONTEXTMENU)) bHandled = false;
  return 0;
}

void CCefBrowserUI::Reload() {
  if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->Reload();
}

void CCefBrowserUI::ReloadIgnoreCache() {
  if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->ReloadIgnoreCache();
}

void CCefBrowserUI::CloseBrowser() {
  if (!m_pHandler) return;
  // Detaching first means no event reaches the sink while the browser closes. The handler itself
  // stays referenced by the control.
  m_pHandler->Detach();
  m_pHandler->CloseBrowserWindow();
}
