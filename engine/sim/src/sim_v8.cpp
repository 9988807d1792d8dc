/*
 * Stands in for V8 values and contexts with plain C++ objects: a value is a tagged record whose
 * objects keep an ordered property list, arrays keep an element vector, and functions call their
 * handler directly. Entered contexts sit on a per-thread stack; the innermost is the current
 * context and gives its shared alive flag to every object, array and function created while it is
 * entered. Invalidating a context clears that flag, after which those values report invalid and
 * refuse property access, while primitives carry no flag and stay valid.
 */
#include "sim_v8.h"

#include <cmath>
#include <limits>
#include <vector>

namespace korvane::sim {

namespace {

// Contexts entered on this thread, innermost last; Enter pushes and Exit removes the latest entry
// of that context.
thread_local std::vector<CefRefPtr<CefV8Context>> t_entered;

class SimV8Exception : public CefV8Exception {
 public:
  explicit SimV8Exception(const CefString& message) : message_(message) {}
  CefString GetMessage() override { return message_; }
  CefString GetSourceLine() override { return CefString(); }
  CefString GetScriptResourceName() override { return CefString(); }
  int GetLineNumber() override { return 0; }
  int GetStartPosition() override { return 0; }
  int GetEndPosition() override { return 0; }

 private:
  CefString message_;
  IMPLEMENT_REFCOUNTING(SimV8Exception);
};

// Int, UInt and Double differ only by which Create call made the value; IsInt and IsUInt look at
// the stored double instead.
enum class Kind { Undefined, Null, Bool, Int, UInt, Double, String, Object, Array, Function };

// Every entry is pushed by SimV8Context::Enter, which makes the cast hold; with no context entered
// the result is null, which makes object, array and function creation fail.
std::shared_ptr<bool> EnteredAlive() {
  if (t_entered.empty()) return nullptr;
  return static_cast<SimV8Context*>(t_entered.back().get())->Alive();
}

}  // namespace

class SimV8Value : public CefV8Value {
 public:
  explicit SimV8Value(Kind kind, std::shared_ptr<bool> alive = nullptr) : kind_(kind), alive_(std::move(alive)) {}

  // Values without a flag, such as primitives, are always valid.
  bool IsValid() override { return !alive_ || *alive_; }
  bool IsUndefined() override { return kind_ == Kind::Undefined; }
  bool IsNull() override { return kind_ == Kind::Null; }
  bool IsBool() override { return kind_ == Kind::Bool; }
  // Judged from the stored number: CreateDouble(3.0) counts as an int, while 3.5 or 2147483648 do
  // not.
  bool IsInt() override {
    return IsNumber() && number_ == std::floor(number_) && number_ >= std::numeric_limits<int32>::min() &&
           number_ <= std::numeric_limits<int32>::max();
  }
  bool IsUInt() override {
    return IsNumber() && number_ == std::floor(number_) && number_ >= 0 && number_ <= std::numeric_limits<uint32>::max();
  }
  bool IsDouble() override { return IsNumber(); }
  bool IsDate() override { return false; }
  bool IsString() override { return kind_ == Kind::String; }
  bool IsObject() override { return kind_ == Kind::Object || kind_ == Kind::Array || kind_ == Kind::Function; }
  bool IsArray() override { return kind_ == Kind::Array; }
  bool IsFunction() override { return kind_ == Kind::Function; }
  bool IsSame(CefRefPtr<CefV8Value> that) override { return that.get() == this; }

  // Non-bools read as false and non-numbers as 0 or empty; the casts truncate, so 3.9 gives 3.
  bool GetBoolValue() override { return kind_ == Kind::Bool && boolean_; }
  int32 GetIntValue() override { return IsNumber() ? static_cast<int32>(number_) : 0; }
  uint32 GetUIntValue() override { return IsNumber() ? static_cast<uint32>(number_) : 0; }
  double GetDoubleValue() override { return IsNumber() ? number_ : 0; }
  CefString GetStringValue() override { return kind_ == Kind::String ? string_ : CefString(); }

  bool HasException() override { return exception_ != nullptr; }
  CefRefPtr<CefV8Exception> GetException() override { return exception_; }
  bool ClearException() override {
    exception_ = nullptr;
    return true;
  }
  bool HasValue(const CefString& key) override { return IsObject() && Find(key) != nullptr; }
  bool HasValue(int index) override {
    return IsArray() && index >= 0 && static_cast<size_t>(index) < elements_.size();
  }
  bool DeleteValue(const CefString& key) override {
    if (!IsObject() || !IsValid()) return false;
    for (auto it = props_.begin(); it != props_.end(); ++it) {
      if (it->key != key) continue;
      // Properties marked DONTDELETE stay in place.
      if (it->attributes & V8_PROPERTY_ATTRIBUTE_DONTDELETE) return false;
      props_.erase(it);
      return true;
    }
    return true;  // deleting what is not there succeeds, as in script
  }
  bool DeleteValue(int index) override {
    if (!HasValue(index)) return false;
    // Leaves a hole: the length is unchanged and the slot reads as undefined.
    elements_[static_cast<size_t>(index)] = new SimV8Value(Kind::Undefined);
    return true;
  }
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    if (!IsObject() || !IsValid()) return nullptr;
    Prop* prop = Find(key);
    if (!prop) return new SimV8Value(Kind::Undefined);
    // An accessor property asks the object's accessor; a failing or throwing getter, or one that
    // gives no value, reads as undefined.
    if (prop->accessor && accessor_) {
      CefRefPtr<CefV8Value> value;
      CefString exception;
      if (accessor_->Get(key, this, value, exception) && exception.empty() && value) return value;
      return new SimV8Value(Kind::Undefined);
    }
    return prop->value;
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    if (!IsArray() || !IsValid()) return nullptr;
    if (!HasValue(index)) return new SimV8Value(Kind::Undefined);
    return elements_[static_cast<size_t>(index)];
  }
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute) override {
    if (!IsObject() || !IsValid() || !value) return false;
    // READONLY blocks both plain and accessor writes; a plain write replaces the value and
    // attributes, and a new key is appended, which keeps insertion order for GetKeys.
    if (Prop* prop = Find(key)) {
      if (prop->attributes & V8_PROPERTY_ATTRIBUTE_READONLY) return false;
      if (prop->accessor && accessor_) {
        CefString exception;
        return accessor_->Set(key, this, value, exception) && exception.empty();
      }
      prop->value = value;
      prop->attributes = attribute;
      return true;
    }
    props_.push_back(Prop{key, value, attribute, false});
    return true;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    if (!IsArray() || !IsValid() || index < 0 || !value) return false;
    // Writing past the end pads with undefined, so setting index 3 on an empty array gives length
    // 4.
    if (static_cast<size_t>(index) >= elements_.size()) {
      while (elements_.size() <= static_cast<size_t>(index)) elements_.push_back(new SimV8Value(Kind::Undefined));
    }
    elements_[static_cast<size_t>(index)] = value;
    return true;
  }
  bool SetValue(const CefString& key, AccessControl settings, PropertyAttribute attribute) override {
    if (!IsObject() || !IsValid() || !accessor_) return false;
    if (Prop* prop = Find(key)) {
      // Turns an existing plain property into an accessor property; its stored value is no longer
      // read while the accessor is set.
      prop->accessor = true;
      prop->attributes = attribute;
      return true;
    }
    props_.push_back(Prop{key, nullptr, attribute, true});
    return true;
  }
  // Array indexes come first as decimal strings, then properties without DONTENUM in insertion
  // order; a non-object gives an empty list and false.
  bool GetKeys(std::vector<CefString>& keys) override {
    keys.clear();
    if (!IsObject()) return false;
    if (IsArray())
      for (size_t i = 0; i < elements_.size(); ++i) keys.push_back(CefString(std::to_string(i)));
    for (auto& prop : props_)
      if (!(prop.attributes & V8_PROPERTY_ATTRIBUTE_DONTENUM)) keys.push_back(prop.key);
    return true;
  }
  int GetArrayLength() override { return IsArray() ? static_cast<int>(elements_.size()) : 0; }
  CefString GetFunctionName() override { return IsFunction() ? string_ : CefString(); }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override { return handler_; }
  // Clears any earlier exception first. A handler that reports an exception leaves it on this
  // value, prefixed "Uncaught Error: ", and returns null; an unhandled call or a missing return
  // value yields undefined.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) override {
    exception_ = nullptr;
    if (!IsFunction() || !IsValid()) return nullptr;
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    bool handled = handler_ && handler_->Execute(string_, object, arguments, retval, exception);
    if (handled && !exception.empty()) {
      exception_ = new SimV8Exception(u"Uncaught Error: " + exception.ToString16());
      return nullptr;
    }
    if (!handled || !retval) return new SimV8Value(Kind::Undefined);
    return retval;
  }
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override {
    // Returns null when the context cannot be entered, for example once invalidated; the context
    // is exited after the call even when the call raised.
    if (!context || !context->Enter()) return nullptr;
    auto result = ExecuteFunction(object, arguments);
    context->Exit();
    return result;
  }

  static CefRefPtr<SimV8Value> Number(Kind kind, double n) {
    CefRefPtr<SimV8Value> v = new SimV8Value(kind);
    v->number_ = n;
    return v;
  }

  bool boolean_ = false;
  double number_ = 0;
  CefString string_;
  CefRefPtr<CefV8Handler> handler_;
  CefRefPtr<CefV8Accessor> accessor_;

 private:
  struct Prop {
    CefString key;
    CefRefPtr<CefV8Value> value;
    int attributes = 0;
    bool accessor = false;
  };
  bool IsNumber() const { return kind_ == Kind::Int || kind_ == Kind::UInt || kind_ == Kind::Double; }
  Prop* Find(const CefString& key) {
    for (auto& prop : props_)
      if (prop.key == key) return &prop;
    return nullptr;
  }

  Kind kind_;
  std::shared_ptr<bool> alive_;
  std::vector<Prop> props_;
  std::vector<CefRefPtr<CefV8Value>> elements_;
  CefRefPtr<CefV8Exception> exception_;
  IMPLEMENT_REFCOUNTING(SimV8Value);
};

SimV8Context::SimV8Context(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
    : browser_(browser), frame_(frame), alive_(std::make_shared<bool>(true)) {
  // The global object shares the context's alive flag, so it dies with the context.
  global_ = new SimV8Value(Kind::Object, alive_);
}

CefRefPtr<CefV8Value> SimV8Context::GetGlobal() { return *alive_ ? global_ : nullptr; }

bool SimV8Context::Enter() {
  // An invalidated context refuses to be entered, so it cannot become current again.
  if (!*alive_) return false;
  t_entered.push_back(this);
  return true;
}

bool SimV8Context::Exit() {
  // Searches from the innermost entry, so with nested entries of one context only the latest is
  // removed; false when the context is not entered.
  for (auto it = t_entered.rbegin(); it != t_entered.rend(); ++it) {
    if (it->get() == this) {
      // std::next(it).base() is the forward iterator to the same element the reverse iterator
      // points at.
      t_entered.erase(std::next(it).base());
      return true;
    }
  }
  return false;
}

void SimV8Context::Invalidate() {
  *alive_ = false;
  global_ = nullptr;  // its properties may hold functions that hold handlers
}

}  // namespace korvane::sim

using korvane::sim::EnteredAlive;
using korvane::sim::Kind;
using korvane::sim::SimV8Value;
using korvane::sim::t_entered;

// The innermost entered context; current and entered are the same here.
CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() { return t_entered.empty() ? nullptr : t_entered.back(); }
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() { return GetCurrentContext(); }
bool CefV8Context::InContext() { return !t_entered.empty(); }

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() { return new SimV8Value(Kind::Undefined); }
CefRefPtr<CefV8Value> CefV8Value::CreateNull() { return new SimV8Value(Kind::Null); }
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  CefRefPtr<SimV8Value> v = new SimV8Value(Kind::Bool);
  v->boolean_ = value;
  return v;
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32 value) { return SimV8Value::Number(Kind::Int, value); }
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32 value) { return SimV8Value::Number(Kind::UInt, value); }
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) { return SimV8Value::Number(Kind::Double, value); }
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  CefRefPtr<SimV8Value> v = new SimV8Value(Kind::String);
  v->string_ = value;
  return v;
}
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor) {
  // Objects, arrays and functions need an entered context, whose flag they share; without one they
  // are not created.
  auto alive = EnteredAlive();
  if (!alive) return nullptr;
  CefRefPtr<SimV8Value> v = new SimV8Value(Kind::Object, alive);
  v->accessor_ = accessor;
  return v;
}
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  auto alive = EnteredAlive();
  if (!alive) return nullptr;
  CefRefPtr<SimV8Value> v = new SimV8Value(Kind::Array, alive);
  // Pads through SetValue, so length 3 starts as three undefined elements; zero or a negative
  // length gives an empty array.
  for (int i = 0; i < length; ++i) v->SetValue(i, CreateUndefined());
  return v;
}
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  auto alive = EnteredAlive();
  // A function also needs a handler; its name is kept in string_ for GetFunctionName and passed to
  // the handler on every call.
  if (!alive || !handler) return nullptr;
  CefRefPtr<SimV8Value> v = new SimV8Value(Kind::Function, alive);
  v->string_ = name;
  v->handler_ = handler;
  return v;
}
