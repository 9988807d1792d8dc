// Window classes: registration, atoms, lookup by name or atom.
#include "core.h"

#include <algorithm>

namespace korvane::platform {

namespace {

// Only ASCII a–z are raised. Class names therefore match regardless of ASCII case, while any other
// character must match exactly.
std::u16string ToUpper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return s;
}

// Class atoms are handed out in the range Windows uses for registered classes.
std::map<ATOM, std::u16string>& Atoms() {
  // Maps each atom to the upper-cased key it was registered under. The map is built on first use.
  static std::map<ATOM, std::u16string> atoms;
  return atoms;
}
// Each registration takes the next value from 0xC000 upward.
ATOM g_nextAtom = 0xC000;

}  // namespace

// The caller must hold core.mu. An integer-resource name is taken as an atom and resolved through
// Atoms(); a string is upper-cased and looked up directly. Either way, no match gives null.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  Core& core = Core::Get();
  std::u16string key;
  if (IS_INTRESOURCE(name)) {
    auto it = Atoms().find(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)));
    if (it == Atoms().end()) return nullptr;
    key = it->second;
  } else {
    key = ToUpper(name);
  }
  auto it = core.classes.find(key);
  return it == core.classes.end() ? nullptr : it->second;
}

}  // namespace korvane::platform

using namespace korvane::platform;

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  // cbSize must match exactly. RegisterClassW fills it in for the older structure.
  if (!wc || !wc->lpszClassName || wc->cbSize != sizeof(WNDCLASSEXW) || wc->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  // An integer name gives an empty key and is refused, so classes are registered only by string.
  std::u16string key = IS_INTRESOURCE(wc->lpszClassName) ? std::u16string() : ToUpper(wc->lpszClassName);
  if (key.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Names that differ only in ASCII case collide here because keys are upper-cased.
  if (core.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->wndExtra = wc->cbWndExtra;
  cls->instance = wc->hInstance;
  cls->icon = wc->hIcon;
  cls->iconSmall = wc->hIconSm;
  cls->cursor = wc->hCursor;
  cls->background = wc->hbrBackground;
  core.classes[key] = cls;
  // The returned atom is accepted by FindClassLocked in place of the name.
  ATOM atom = g_nextAtom++;
  Atoms()[atom] = key;
  return atom;
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // hIconSm stays null because WNDCLASSW has no small icon.
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof(ex);
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE) {
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  // The instance handle is ignored: classes are found by name or atom alone.
  auto cls = className ? FindClassLocked(className) : nullptr;
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // windowCount rises in CreateWindowExW and falls in Remove, so a class cannot be removed while a
  // window of it exists.
  if (cls->windowCount > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // The key is rebuilt from the stored name, so unregistering by atom also erases the right entry.
  core.classes.erase(ToUpper(cls->name));
  return TRUE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  auto cls = className ? FindClassLocked(className) : nullptr;
  if (!cls || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->style = cls->style;
  wc->lpfnWndProc = cls->proc;
  // Class extra bytes and the menu name are not stored, so they are reported as 0 and null.
  wc->cbClsExtra = 0;
  wc->cbWndExtra = cls->wndExtra;
  wc->hInstance = cls->instance;
  wc->hIcon = cls->icon;
  wc->hIconSm = cls->iconSmall;
  wc->hCursor = cls->cursor;
  wc->hbrBackground = cls->background;
  wc->lpszMenuName = nullptr;
  // Hands back the caller's own pointer, which may be an atom.
  wc->lpszClassName = className;
  return TRUE;
}

int WINAPI GetClassNameW(HWND hwnd, LPWSTR className, int maxCount) {
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  auto w = FindOrFail(core, hwnd);
  if (!w) return 0;
  if (!className || maxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Truncates to maxCount - 1 units so the terminator always fits. The copied length is returned,
  // not the full name's length.
  std::u16string name = w->cls->name.substr(0, static_cast<size_t>(maxCount - 1));
  std::copy(name.begin(), name.end(), className);
  className[name.size()] = 0;
  return static_cast<int>(name.size());
}
