/*
 * Implements CEF's script context and value interfaces for the web process on top of
 * JavaScriptCore. RContext wraps a JSCContext together with its browser and frame, and is
 * registered in a map keyed by the raw context. GetCurrentContext finds it from the stack of
 * entered contexts, or else from the context whose script is running. RValue holds a reference on
 * a JSCValue and maps each type query, property access and call onto the jsc_value API. The static
 * Create functions build values in the current context, so they return null when no context is
 * entered or running. CreateFunction hands a boxed handler to JavaScriptCore, and CallNative turns
 * each page call into the handler's Execute.
 */
#include "webkit_v8.h"

#include <map>
#include <string>
#include <vector>

namespace korvane::webkit {

namespace {

class RContext;

// The jsc property calls take UTF-8 C strings, so keys pass through this conversion.
std::string Utf8(const CefString& s) { return s.ToString(); }

// The web process's main thread only.
std::map<JSCContext*, CefRefPtr<RContext>>& Contexts() {
  // The map is heap-allocated and never freed, so no static destructor runs on it at process exit.
  static auto* contexts = new std::map<JSCContext*, CefRefPtr<RContext>>();
  return *contexts;
}

// Contexts entered with Enter (and the engine's own calls), innermost last.
std::vector<CefRefPtr<CefV8Context>>& Entered() {
  // Enter pushes onto this stack, Exit pops from it, and GetCurrentContext reads back().
  static auto* entered = new std::vector<CefRefPtr<CefV8Context>>();
  return *entered;
}

class RValue;

class RContext : public CefV8Context {
 public:
  // Takes a reference of its own on the JSCContext, released in the destructor, so the raw context
  // outlives every holder of this wrapper.
  RContext(JSCContext* context, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
      : context_(JSC_CONTEXT(g_object_ref(context))), browser_(browser), frame_(frame) {}
  ~RContext() override { g_object_unref(context_); }

  bool IsValid() override { return true; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  CefRefPtr<CefV8Value> GetGlobal() override;
  // Enter does not check for duplicates, and Exit pops the innermost entry whichever context it is
  // called on, so Enter and Exit calls must nest. Exit on an empty stack returns false.
  bool Enter() override {
    Entered().push_back(this);
    return true;
  }
  bool Exit() override {
    if (Entered().empty()) return false;
    Entered().pop_back();
    return true;
  }
  // Compares object identity: calling NewContext twice for one JSCContext gives two wrappers that
  // are not IsSame.
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }

  JSCContext* Raw() const { return context_; }

 private:
  JSCContext* context_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  IMPLEMENT_REFCOUNTING(RContext);
};

// The context new values belong to: the entered one, else the one whose script runs.
JSCContext* CurrentJsc() {
  CefRefPtr<CefV8Context> current = CefV8Context::GetCurrentContext();
  // The cast holds because both the entered stack and the map hold only RContexts. A null result
  // makes every Create* function return null.
  return current ? static_cast<RContext*>(current.get())->Raw() : nullptr;
}

class RValue : public CefV8Value {
 public:
  // Adds a reference of its own on `value`, so a caller holding a new reference from jsc must
  // still unref it after wrapping. `handler` and `name` are set only by CreateFunction.
  explicit RValue(JSCValue* value, CefRefPtr<CefV8Handler> handler = nullptr, std::string name = {})
      : value_(JSC_VALUE(g_object_ref(value))), handler_(handler), name_(std::move(name)) {}
  ~RValue() override { g_object_unref(value_); }

  bool IsValid() override { return true; }
  bool IsUndefined() override { return jsc_value_is_undefined(value_); }
  bool IsNull() override { return jsc_value_is_null(value_); }
  bool IsBool() override { return jsc_value_is_boolean(value_); }
  // A number counts as an int when it survives a round trip through int32: 3.0 gives 3 and back
  // 3.0, so it is an int; 3.5 gives 3, which differs, so it is not.
  bool IsInt() override {
    if (!jsc_value_is_number(value_)) return false;
    double d = jsc_value_to_double(value_);
    return d == static_cast<double>(static_cast<int32>(d));
  }
  // -5 is an int but not a uint. 3000000000 is neither, because IsInt already fails, though
  // IsDouble holds.
  bool IsUInt() override { return IsInt() && jsc_value_to_double(value_) >= 0; }
  bool IsDouble() override { return jsc_value_is_number(value_); }
  bool IsDate() override { return false; }
  bool IsString() override { return jsc_value_is_string(value_); }
  bool IsObject() override { return jsc_value_is_object(value_); }
  bool IsArray() override { return jsc_value_is_array(value_); }
  bool IsFunction() override { return jsc_value_is_function(value_); }
  // Two wrappers match only when they hold the same JSCValue pointer; `that` must be an RValue.
  bool IsSame(CefRefPtr<CefV8Value> that) override {
    return that && static_cast<RValue*>(that.get())->value_ == value_;
  }

  bool GetBoolValue() override { return IsBool() && jsc_value_to_boolean(value_); }
  // Any number converts through jsc_value_to_int32; every non-number reads as 0.
  int32 GetIntValue() override { return IsDouble() ? jsc_value_to_int32(value_) : 0; }
  uint32 GetUIntValue() override { return IsDouble() ? static_cast<uint32>(jsc_value_to_double(value_)) : 0; }
  double GetDoubleValue() override { return IsDouble() ? jsc_value_to_double(value_) : 0; }
  // As in the engine CEF wraps: a value that is not a string reads as the empty string.
  CefString GetStringValue() override {
    if (!IsString()) return CefString();
    // jsc_value_to_string returns a newly allocated copy, which is freed with g_free once it has
    // been copied into the result.
    char* text = jsc_value_to_string(value_);
    CefString result = std::string(text ? text : "");
    g_free(text);
    return result;
  }

  // Values keep no exception state: HasException always reports false and ClearException always
  // reports success.
  bool HasException() override { return false; }
  CefRefPtr<CefV8Exception> GetException() override { return nullptr; }
  bool ClearException() override { return true; }
  bool HasValue(const CefString& key) override {
    return IsObject() && jsc_value_object_has_property(value_, Utf8(key).c_str());
  }
  // The index overloads use the decimal property name, so index 2 reads property "2", which is how
  // JavaScript names array elements.
  bool HasValue(int index) override { return HasValue(std::to_string(index)); }
  bool DeleteValue(const CefString& key) override {
    return IsObject() && jsc_value_object_delete_property(value_, Utf8(key).c_str());
  }
  bool DeleteValue(int index) override { return DeleteValue(std::to_string(index)); }
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    if (!IsObject()) return nullptr;
    // The property comes back with a new reference; the wrapper takes its own, so this one is
    // dropped.
    JSCValue* property = jsc_value_object_get_property(value_, Utf8(key).c_str());
    CefRefPtr<CefV8Value> result = new RValue(property);
    g_object_unref(property);
    return result;
  }
  CefRefPtr<CefV8Value> GetValue(int index) override { return GetValue(std::to_string(index)); }
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute) override {
    // Fails when the target is not an object or `value` is null; `value` must be an RValue.
    if (!IsObject() || !value) return false;
    JSCValue* raw = static_cast<RValue*>(value.get())->value_;
    std::string name = Utf8(key);
    if (attribute == V8_PROPERTY_ATTRIBUTE_NONE) {
      // A plain property: writable, enumerable, deletable.
      jsc_value_object_set_property(value_, name.c_str(), raw);
      return true;
    }
    // Each flag is set when its CEF attribute bit is absent. READONLY alone gives ENUMERABLE and
    // CONFIGURABLE but not WRITABLE; all three bits together give no flags.
    int flags = 0;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY)) flags |= JSC_VALUE_PROPERTY_WRITABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM)) flags |= JSC_VALUE_PROPERTY_ENUMERABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)) flags |= JSC_VALUE_PROPERTY_CONFIGURABLE;
    jsc_value_object_define_property_data(value_, name.c_str(), static_cast<JSCValuePropertyFlags>(flags), raw);
    return true;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    return SetValue(std::to_string(index), value, V8_PROPERTY_ATTRIBUTE_NONE);
  }
  // Accessor properties are not supported, so this overload always fails.
  bool SetValue(const CefString&, AccessControl, PropertyAttribute) override { return false; }  // no accessors
  bool GetKeys(std::vector<CefString>& keys) override {
    keys.clear();
    if (!IsObject()) return false;
    // The result is a null-terminated array or null, hence the `n &&` guard; the names are copied
    // and then freed with g_strfreev.
    gchar** names = jsc_value_object_enumerate_properties(value_);
    for (gchar** n = names; n && *n; ++n) keys.push_back(std::string(*n));
    g_strfreev(names);
    return true;
  }
  int GetArrayLength() override {
    if (!IsArray()) return 0;
    // Reads the array's "length" property as an int32; a non-array gives 0.
    JSCValue* length = jsc_value_object_get_property(value_, "length");
    int n = jsc_value_to_int32(length);
    g_object_unref(length);
    return n;
  }
  CefString GetFunctionName() override { return name_; }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override { return handler_; }
  // jsc_value_function_callv takes no receiver, so `object` is not used. The pointer array borrows
  // each argument's JSCValue and has no free function, so freeing it releases only its storage.
  // Every argument must be an RValue.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) override {
    if (!IsFunction()) return nullptr;
    GPtrArray* args = g_ptr_array_new();
    for (auto& a : arguments) g_ptr_array_add(args, static_cast<RValue*>(a.get())->value_);
    JSCValue* result = jsc_value_function_callv(value_, args->len, reinterpret_cast<JSCValue**>(args->pdata));
    g_ptr_array_free(args, TRUE);
    if (!result) return nullptr;
    CefRefPtr<CefV8Value> wrapped = new RValue(result);
    g_object_unref(result);
    return wrapped;
  }
  // The context is entered for the duration of the call, so values created by native code during
  // the call belong to it. Enter and Exit stay paired on the stack.
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override {
    if (context) context->Enter();
    CefRefPtr<CefV8Value> result = ExecuteFunction(object, arguments);
    if (context) context->Exit();
    return result;
  }

  JSCValue* Raw() const { return value_; }

 private:
  JSCValue* value_;
  CefRefPtr<CefV8Handler> handler_;
  std::string name_;
  IMPLEMENT_REFCOUNTING(RValue);
};

CefRefPtr<CefV8Value> RContext::GetGlobal() {
  // The global object comes back with a new reference, which is released once the wrapper holds
  // its own.
  JSCValue* global = jsc_context_get_global_object(context_);
  CefRefPtr<CefV8Value> result = new RValue(global);
  g_object_unref(global);
  return result;
}

// A native function: the page's arguments go to the handler; its return value or
// exception comes back to the page.
struct NativeFunction {
  // Kept alive for as long as JavaScriptCore holds the function; the destroy notify in
  // CreateFunction deletes the whole struct.
  CefRefPtr<CefV8Handler> handler;
  std::string name;
};

// JavaScriptCore calls this for every call of a function made by CreateFunction: `args` holds the
// call's arguments and `data` is its NativeFunction. The handler gets a null receiver. A handled
// call with a non-empty exception throws it in the running context and returns undefined. A
// handled call with a return value returns that value's JSCValue with a reference added. Anything
// else returns undefined.
JSCValue* CallNative(GPtrArray* args, gpointer data) {
  auto* function = static_cast<NativeFunction*>(data);
  // The context of the running call, used both for throwing and for making undefined.
  JSCContext* context = jsc_context_get_current();
  CefV8ValueList arguments;
  for (guint i = 0; args && i < args->len; ++i) arguments.push_back(new RValue(JSC_VALUE(args->pdata[i])));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  bool handled = function->handler->Execute(function->name, nullptr, arguments, retval, exception);
  if (handled && !exception.empty()) {
    jsc_context_throw(context, Utf8(exception).c_str());
    return jsc_value_new_undefined(context);
  }
  if (handled && retval) return JSC_VALUE(g_object_ref(static_cast<RValue*>(retval.get())->Raw()));
  return jsc_value_new_undefined(context);
}

}  // namespace

// A second call for the same JSCContext replaces the map's entry, dropping the map's reference on
// the earlier wrapper.
CefRefPtr<CefV8Context> NewContext(JSCContext* context, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  CefRefPtr<RContext> created = new RContext(context, browser, frame);
  Contexts()[context] = created;
  return created;
}

// Null both for a context never registered and for one removed by ForgetContextsOf.
CefRefPtr<CefV8Context> ContextOf(JSCContext* context) {
  auto it = Contexts().find(context);
  return it == Contexts().end() ? nullptr : it->second;
}

// Erases every entry whose browser is the same object. erase returns the next iterator, so the
// loop never advances past an erased one. Wrappers still held elsewhere, such as on the entered
// stack, stay alive.
void ForgetContextsOf(CefRefPtr<CefBrowser> browser) {
  for (auto c = Contexts().begin(); c != Contexts().end();)
    c = c->second->GetBrowser().get() == browser.get() ? Contexts().erase(c) : std::next(c);
}

}  // namespace korvane::webkit

using namespace korvane::webkit;

// An entered context takes precedence over the running script. Otherwise the running JSCContext is
// looked up in the map, giving null when no script runs or its context was never registered.
CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  if (!Entered().empty()) return Entered().back();
  JSCContext* current = jsc_context_get_current();
  return current ? ContextOf(current) : nullptr;
}

// No distinction is made between entered and current here.
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() { return GetCurrentContext(); }

bool CefV8Context::InContext() { return GetCurrentContext() != nullptr; }

namespace {

// Consumes a new reference: the RValue adds its own, then the caller's is dropped. A null value
// gives a null wrapper.
CefRefPtr<CefV8Value> Wrap(JSCValue* value) {
  if (!value) return nullptr;
  CefRefPtr<CefV8Value> wrapped = new RValue(value);
  g_object_unref(value);
  return wrapped;
}

}  // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  JSCContext* c = CurrentJsc();
  return c ? Wrap(jsc_value_new_undefined(c)) : nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  JSCContext* c = CurrentJsc();
  return c ? Wrap(jsc_value_new_null(c)) : nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  JSCContext* c = CurrentJsc();
  return c ? Wrap(jsc_value_new_boolean(c, value)) : nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32 value) {
  JSCContext* c = CurrentJsc();
  return c ? Wrap(jsc_value_new_number(c, value)) : nullptr;
}
// Every number becomes a JavaScript double: CreateUInt(4000000000) then reports IsDouble but
// neither IsInt nor IsUInt.
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32 value) {
  JSCContext* c = CurrentJsc();
  return c ? Wrap(jsc_value_new_number(c, value)) : nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  JSCContext* c = CurrentJsc();
  return c ? Wrap(jsc_value_new_number(c, value)) : nullptr;
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  JSCContext* c = CurrentJsc();
  return c ? Wrap(jsc_value_new_string(c, value.ToString().c_str())) : nullptr;
}
// The accessor is not used; the object is plain and has no class.
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor>) {
  JSCContext* c = CurrentJsc();
  return c ? Wrap(jsc_value_new_object(c, nullptr, nullptr)) : nullptr;
}
// Builds an empty array and then sets its length, so CreateArray(3) has length 3 but no elements,
// and HasValue(0) is false.
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  JSCContext* c = CurrentJsc();
  if (!c) return nullptr;
  JSCValue* array = jsc_value_new_array(c, G_TYPE_NONE);
  JSCValue* size = jsc_value_new_number(c, length);
  jsc_value_object_set_property(array, "length", size);
  g_object_unref(size);
  return Wrap(array);
}
// Returns null without a context or a handler. From here on, JavaScriptCore owns the
// NativeFunction, and the lambda deletes it when the function is destroyed. Only this returned
// wrapper carries the handler and name; wrappers of the same function obtained later, as through
// GetValue, report neither.
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  JSCContext* c = CurrentJsc();
  if (!c || !handler) return nullptr;
  auto* function = new NativeFunction{handler, name.ToString()};
  JSCValue* value = jsc_value_new_function_variadic(
      c, function->name.c_str(), G_CALLBACK(CallNative), function,
      [](gpointer data) { delete static_cast<NativeFunction*>(data); }, JSC_TYPE_VALUE);
  CefRefPtr<CefV8Value> wrapped = new RValue(value, handler, function->name);
  g_object_unref(value);
  return wrapped;
}
