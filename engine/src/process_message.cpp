/*
 * Implements a process message as a name plus an argument list. Create starts writable with an
 * empty list, and Copy gives a writable deep copy. CopyForDelivery gives a read-only deep copy, so
 * the receiver cannot change the list the sender still holds.
 */
#include "include/cef_process_message.h"

#include <engine/values_impl.h>

namespace {

class ProcessMessage : public CefProcessMessage {
 public:
  ProcessMessage(const CefString& name, CefRefPtr<CefListValue> arguments, bool readOnly)
      : name_(name), arguments_(std::move(arguments)), readOnly_(readOnly) {}

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return readOnly_; }
  CefRefPtr<CefProcessMessage> Copy() override {
    return new ProcessMessage(name_, korvane::engine::CopyListValue(arguments_, false), false);
  }
  CefString GetName() override { return name_; }
  // Returns the stored list itself, so changes made through it change this message.
  CefRefPtr<CefListValue> GetArgumentList() override { return arguments_; }

 private:
  CefString name_;
  CefRefPtr<CefListValue> arguments_;
  bool readOnly_;
  IMPLEMENT_REFCOUNTING(ProcessMessage);
};

}  // namespace

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return new ProcessMessage(name, CefListValue::Create(), false);
}

namespace korvane::engine {

CefRefPtr<CefProcessMessage> CopyForDelivery(CefRefPtr<CefProcessMessage> message) {
  // A null message gives null instead of a copy.
  if (!message) return nullptr;
  return new ProcessMessage(message->GetName(), CopyListValue(message->GetArgumentList(), true), true);
}

}  // namespace korvane::engine
