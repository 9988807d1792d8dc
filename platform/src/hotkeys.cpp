// System-wide hot keys: one owner per key combination.
#include "core.h"

#include <platform/input.h>

#include <algorithm>

namespace korvane::platform {

namespace {

// One registration: the owning window (or null for a thread hot key), the registering thread, the
// caller's id, and the modifier bits kept by Combination.
struct HotKey {
  HWND hwnd = nullptr;  // null: posted to the registering thread
  DWORD threadId = 0;
  int id = 0;
  UINT modifiers = 0;
  UINT vk = 0;
};

// Every registration of every thread. It is read and changed only with Core::Get().mu held.
std::vector<HotKey>& HotKeys() {
  static std::vector<HotKey> keys;
  return keys;
}

// Keeps only Alt, Ctrl, Shift and Win, so other flag bits neither make nor break a match.
UINT Combination(UINT modifiers) { return modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN); }

}  // namespace

void ReleaseHotKeysOf(HWND hwnd) {
  std::vector<HotKey> released;
  {
    std::lock_guard<std::mutex> lock(Core::Get().mu);
    auto& keys = HotKeys();
    for (auto it = keys.begin(); it != keys.end();) {
      if (it->hwnd == hwnd) {
        released.push_back(*it);
        it = keys.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The display is told only after the lock is released.
  for (auto& k : released) CurrentDisplay().ReleaseHotKey(k.modifiers, k.vk);
}

bool PostHotKeyPress(UINT modifiers, UINT vk) {
  HotKey key;
  {
    std::lock_guard<std::mutex> lock(Core::Get().mu);
    auto& keys = HotKeys();
    auto it = std::find_if(keys.begin(), keys.end(),
                           [&](const HotKey& k) { return k.modifiers == Combination(modifiers) && k.vk == vk; });
    if (it == keys.end()) return false;
    key = *it;
  }
  // The low word holds the modifiers and the high word the virtual key, as WM_HOTKEY carries them.
  LPARAM lParam = MAKELPARAM(key.modifiers, key.vk);
  // A window key is posted to that window; a thread key goes to the registering thread's queue.
  if (key.hwnd) return PostMessageW(key.hwnd, WM_HOTKEY, static_cast<WPARAM>(key.id), lParam);
  return PostThreadMessageW(key.threadId, WM_HOTKEY, static_cast<WPARAM>(key.id), lParam);
}

}  // namespace korvane::platform

using namespace korvane::platform;

BOOL WINAPI RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
  HotKey key{hwnd, CurrentThreadId(), id, Combination(modifiers), vk};
  {
    Core& core = Core::Get();
    std::lock_guard<std::mutex> lock(core.mu);
    if (hwnd && !FindOrFail(core, hwnd, CurrentThreadId())) return FALSE;
    auto& keys = HotKeys();
    // A combination has one owner across all threads, whatever the id.
    bool taken = std::any_of(keys.begin(), keys.end(),
                             [&](const HotKey& k) { return k.modifiers == key.modifiers && k.vk == vk; });
    if (taken) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
    keys.push_back(key);  // held while the display grabs it
  }
  // When the display refuses, the reserved entry is removed again by its combination.
  if (!CurrentDisplay().GrabHotKey(key.modifiers, vk)) {
    std::lock_guard<std::mutex> lock(Core::Get().mu);
    auto& keys = HotKeys();
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [&](const HotKey& k) { return k.modifiers == key.modifiers && k.vk == vk; }),
               keys.end());
    SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI UnregisterHotKey(HWND hwnd, int id) {
  HotKey key;
  {
    Core& core = Core::Get();
    std::lock_guard<std::mutex> lock(core.mu);
    if (hwnd && !FindOrFail(core, hwnd)) return FALSE;
    auto& keys = HotKeys();
    DWORD me = CurrentThreadId();
    auto it = std::find_if(keys.begin(), keys.end(), [&](const HotKey& k) {
      // A null hwnd matches only thread hot keys of the calling thread, while a window's key can
      // be removed from any thread.
      return k.hwnd == hwnd && k.id == id && (hwnd || k.threadId == me);
    });
    if (it == keys.end()) {
      SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
      return FALSE;
    }
    key = *it;
    keys.erase(it);
  }
  CurrentDisplay().ReleaseHotKey(key.modifiers, key.vk);
  return TRUE;
}
