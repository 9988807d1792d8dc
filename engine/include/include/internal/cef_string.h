// The engine's string: UTF-16, as the client's own TCHAR text, with UTF-8 conversions.
#pragma once

#include <string>

// A string field of the engine's structures (settings, window info). A CefString built
// from its address writes through to it: CefString(&settings.cache_path) = path.
struct cef_string_t {
  std::u16string str;
};

class CefString {
 public:
  CefString() = default;
  CefString(const char16_t* text) : value_(text ? text : u"") {}  // NOLINT: implicit by design
  CefString(const std::u16string& text) : value_(text) {}         // NOLINT
  CefString(const char* utf8) { FromString(utf8 ? std::string(utf8) : std::string()); }  // NOLINT
  CefString(const std::string& utf8) { FromString(utf8); }                                // NOLINT
  // Refers to a structure's field; a null field gives an empty string of its own.
  explicit CefString(cef_string_t* field) : target_(field ? &field->str : nullptr) {}
  explicit CefString(const cef_string_t* field) : value_(field ? field->str : std::u16string()) {}
  CefString(const CefString& other) : value_(other.str()) {}
  CefString& operator=(const CefString& other) {
    if (this != &other) str() = other.str();
    return *this;
  }

  // UTF-8; text that is not UTF-8 has its bad sequences replaced by U+FFFD.
  bool FromString(const std::string& utf8);
  std::string ToString() const;
  void FromString16(const std::u16string& text) { str() = text; }
  std::u16string ToString16() const { return str(); }

  const char16_t* c_str() const { return str().c_str(); }
  size_t length() const { return str().size(); }
  size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }
  void clear() { str().clear(); }
  int compare(const CefString& other) const { return str().compare(other.str()); }

  operator std::u16string() const { return str(); }

  bool operator==(const CefString& other) const { return str() == other.str(); }
  bool operator!=(const CefString& other) const { return str() != other.str(); }
  bool operator<(const CefString& other) const { return str() < other.str(); }

 private:
  std::u16string& str() { return target_ ? *target_ : value_; }
  const std::u16string& str() const { return target_ ? *target_ : value_; }

  std::u16string value_;
  std::u16string* target_ = nullptr;
};
