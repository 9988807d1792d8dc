// A frame of a page: the main frame or a sub-frame.
#pragma once

#include "include/cef_base.h"
#include "include/internal/cef_types.h"

class CefBrowser;
class CefV8Context;

class CefFrame : public virtual CefBase {
 public:
  // False once the frame's document has gone.
  virtual bool IsValid() = 0;
  virtual void ViewSource() = 0;
  virtual void LoadURL(const CefString& url) = 0;
  // Shows `string_val` as the frame's document, under the address `url`.
  virtual void LoadString(const CefString& string_val, const CefString& url) = 0;
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
  virtual bool IsMain() = 0;
  virtual bool IsFocused() = 0;
  virtual CefString GetName() = 0;
  virtual int64 GetIdentifier() = 0;
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  // The frame's address; while a load starts, the address being loaded.
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Renderer process only: the frame's script context.
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
};
