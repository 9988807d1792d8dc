/*
 * Implements the CEF list value as a vector of variants holding null, bool, int, double, string or
 * a nested list. Nested lists are deep-copied when stored and again when read, and a read-only
 * list hands out read-only copies, so no caller gets a reference into another list's storage.
 * Getters return a neutral default for a bad index or a mismatched type instead of failing.
 */
#include "include/cef_values.h"

#include <engine/values_impl.h>

// GCC 12 reports a string inside std::variant as maybe uninitialized (a known false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <variant>
#include <vector>

namespace {

class ListValue;
using Value = std::variant<std::monostate, bool, int, double, std::u16string, CefRefPtr<ListValue>>;

// A list owns its values; nested lists are copied in and out, so no two lists share one.
class ListValue : public CefListValue {
 public:
  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsReadOnly() override { return readOnly_; }
  bool IsSame(CefRefPtr<CefListValue> that) override { return that.get() == this; }
  // Compares variant indexes first, so int 1 and double 1.0 are unequal. Nested lists are then
  // compared recursively by content, because each stored list is its own copy.
  bool IsEqual(CefRefPtr<CefListValue> that) override {
    auto* other = dynamic_cast<ListValue*>(that.get());
    if (!other || other->values_.size() != values_.size()) return false;
    for (size_t i = 0; i < values_.size(); ++i) {
      if (values_[i].index() != other->values_[i].index()) return false;
      if (auto* l = std::get_if<CefRefPtr<ListValue>>(&values_[i])) {
        if (!(*l)->IsEqual(std::get<CefRefPtr<ListValue>>(other->values_[i]))) return false;
      } else if (values_[i] != other->values_[i]) {
        return false;
      }
    }
    return true;
  }
  CefRefPtr<CefListValue> Copy() override { return CopyList(false); }
  // Growing fills the new slots with monostate, which GetType reports as VTYPE_NULL.
  bool SetSize(size_t size) override {
    if (readOnly_) return false;
    values_.resize(size);
    return true;
  }
  size_t GetSize() override { return values_.size(); }
  bool Clear() override { return SetSize(0); }
  bool Remove(int index) override {
    if (readOnly_ || !InRange(index)) return false;
    values_.erase(values_.begin() + index);
    return true;
  }
  cef_value_type_t GetType(int index) override {
    if (!InRange(index)) return VTYPE_INVALID;
    // The table is indexed by the variant's alternative position, so it must follow the order of
    // the Value alternatives exactly.
    static const cef_value_type_t kTypes[] = {VTYPE_NULL, VTYPE_BOOL, VTYPE_INT, VTYPE_DOUBLE, VTYPE_STRING, VTYPE_LIST};
    return kTypes[values_[static_cast<size_t>(index)].index()];
  }
  // Get returns the fallback when the stored type differs, so GetInt on a stored double returns 0
  // rather than a converted value.
  bool GetBool(int index) override { return Get<bool>(index, false); }
  int GetInt(int index) override { return Get<int>(index, 0); }
  double GetDouble(int index) override { return Get<double>(index, 0.0); }
  CefString GetString(int index) override { return Get<std::u16string>(index, std::u16string()); }
  CefRefPtr<CefListValue> GetList(int index) override {
    // Hands out a deep copy that takes this list's read-only state, so changing the result never
    // changes the stored list.
    auto list = Get<CefRefPtr<ListValue>>(index, nullptr);
    return list ? list->CopyList(readOnly_) : nullptr;
  }
  bool SetNull(int index) override { return Set(index, std::monostate{}); }
  bool SetBool(int index, bool value) override { return Set(index, value); }
  bool SetInt(int index, int value) override { return Set(index, value); }
  bool SetDouble(int index, double value) override { return Set(index, value); }
  bool SetString(int index, const CefString& value) override { return Set(index, value.ToString16()); }
  // Only this file's ListValue can be stored, and other implementations are refused. The incoming
  // list is copied writable, so later changes by the caller do not reach this list.
  bool SetList(int index, CefRefPtr<CefListValue> value) override {
    auto* list = dynamic_cast<ListValue*>(value.get());
    if (!list) return false;
    return Set(index, list->CopyList(false));
  }

  // Copies nested lists recursively and gives every level the same read-only flag.
  CefRefPtr<ListValue> CopyList(bool readOnly) {
    CefRefPtr<ListValue> copy = new ListValue();
    copy->values_.reserve(values_.size());
    for (const auto& v : values_) {
      if (auto* l = std::get_if<CefRefPtr<ListValue>>(&v))
        copy->values_.push_back((*l)->CopyList(readOnly));
      else
        copy->values_.push_back(v);
    }
    copy->readOnly_ = readOnly;
    return copy;
  }

 private:
  bool InRange(int index) const { return index >= 0 && static_cast<size_t>(index) < values_.size(); }
  template <typename T>
  T Get(int index, T fallback) {
    if (!InRange(index)) return fallback;
    auto* v = std::get_if<T>(&values_[static_cast<size_t>(index)]);
    return v ? *v : fallback;
  }
  bool Set(int index, Value value) {
    if (readOnly_ || index < 0) return false;
    // Setting past the end grows the list and fills the gap with nulls. For example, SetInt(3, 7)
    // on an empty list gives size 4 with three nulls before the 7.
    if (static_cast<size_t>(index) >= values_.size()) values_.resize(static_cast<size_t>(index) + 1);
    values_[static_cast<size_t>(index)] = std::move(value);
    return true;
  }

  std::vector<Value> values_;
  bool readOnly_ = false;
  IMPLEMENT_REFCOUNTING(ListValue);
};

}  // namespace

CefRefPtr<CefListValue> CefListValue::Create() { return new ListValue(); }

namespace korvane::engine {

// Returns a new empty list when given null or another implementation, so the caller always
// receives a usable list.
CefRefPtr<CefListValue> CopyListValue(CefRefPtr<CefListValue> list, bool readOnly) {
  auto* impl = dynamic_cast<ListValue*>(list.get());
  if (!impl) return CefListValue::Create();
  return impl->CopyList(readOnly);
}

}  // namespace korvane::engine
