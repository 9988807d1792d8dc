// Script values and contexts of the sim's renderer: objects with ordered properties and
// attributes, arrays, and functions backed by native handlers. The sim runs no script of
// its own; the driver calls functions and reads and writes properties as a page would.
#pragma once

#include "include/cef_v8.h"

#include <memory>

namespace korvane::sim {

class SimV8Value;

class SimV8Context : public CefV8Context {
 public:
  SimV8Context(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);

  bool IsValid() override { return *alive_; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  CefRefPtr<CefV8Value> GetGlobal() override;
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }

  // The document is gone: the context and its values stop being valid.
  void Invalidate();
  std::shared_ptr<bool> Alive() const { return alive_; }

 private:
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  CefRefPtr<CefV8Value> global_;
  std::shared_ptr<bool> alive_;
  IMPLEMENT_REFCOUNTING(SimV8Context);
};

}  // namespace korvane::sim
