// Keys, before and after the page sees them.
#pragma once

#include "include/cef_browser.h"

class CefKeyboardHandler : public virtual CefBase {
 public:
  // True takes the key from the page; set is_keyboard_shortcut to let the page have it
  // first and get OnKeyEvent if the page does not take it.
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                             bool* is_keyboard_shortcut) {
    return false;
  }
  virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event) {
    return false;
  }
};
