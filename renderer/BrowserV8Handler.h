// The native page function window.JsCallWindowsClient(command, parameter, ...): it sends
// the call's arguments to the browser process as the message "jsCallMsg" and answers
// "ReceiveOk". One instance serves every script context of a renderer process.
#pragma once

#include "include/cef_v8.h"

class CBrowserV8Handler : public CefV8Handler {
 public:
  CBrowserV8Handler() = default;

  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(CBrowserV8Handler);
};
