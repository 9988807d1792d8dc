// Update regions, WM_PAINT and the window surfaces behind device contexts.
#include "core.h"

#include <platform/surface.h>

#include <algorithm>
#include <atomic>

namespace korvane::platform {

namespace {

struct DeviceContext {
  HWND hwnd = nullptr;
  RECT dirty{};        // what the holder may paint: the update rectangle, or the whole client area
  bool drawn = false;  // the holder asked for the pixels
};

std::unordered_map<HDC, DeviceContext>& Contexts() {
  static std::unordered_map<HDC, DeviceContext> contexts;
  return contexts;
}
uintptr_t g_nextDc = 0x20010;

// Locked. Sizes the surface to the client area; a new size starts transparent.
void EnsureSurface(Window& w) {
  int width = (w.style & WS_MINIMIZE) ? 0 : w.rect.right - w.rect.left;
  int height = (w.style & WS_MINIMIZE) ? 0 : w.rect.bottom - w.rect.top;
  if (w.current && width == w.surfaceWidth && height == w.surfaceHeight) return;
  w.surfaceWidth = width;
  w.surfaceHeight = height;
  w.buffers.clear();  // buffers the display holds stay alive with it
  w.current = std::make_shared<Window::PixelBuffer>();
  w.current->image.width = width;
  w.current->image.height = height;
  w.current->image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  w.buffers.push_back(w.current);
}

void CopyRows(const SurfaceImage& from, SurfaceImage& to, const RECT& area) {
  RECT clipped{};
  RECT client{0, 0, from.width, from.height};
  if (!IntersectRect(&clipped, &area, &client)) return;
  size_t width = static_cast<size_t>(clipped.right - clipped.left);
  for (LONG y = clipped.top; y < clipped.bottom; ++y) {
    size_t offset = static_cast<size_t>(y) * static_cast<size_t>(from.width) + static_cast<size_t>(clipped.left);
    std::copy_n(from.pixels.data() + offset, width, to.pixels.data() + offset);
  }
}

// Locked. The buffer painters may draw into now: the current one while the display does not
// hold it, else a free one (or a new one) brought up to date from it.
Window::PixelBuffer& PaintableBuffer(Window& w) {
  EnsureSurface(w);
  if (!w.current->lent.load(std::memory_order_acquire)) return *w.current;
  std::shared_ptr<Window::PixelBuffer> next;
  for (auto& buffer : w.buffers)
    if (buffer != w.current && !buffer->lent.load(std::memory_order_acquire)) next = buffer;
  if (next) {
    CopyRows(w.current->image, next->image, next->stale);
  } else {
    next = std::make_shared<Window::PixelBuffer>();
    next->image = w.current->image;
    w.buffers.push_back(next);
  }
  next->stale = RECT{};
  w.current = next;
  return *next;
}

// Locked. Hands the current buffer to the display, which keeps it for as long as it likes:
// nothing draws into it until the display has let go of it.
std::shared_ptr<const SurfaceImage> TakeSnapshot(Window& w, const RECT& dirty) {
  std::shared_ptr<Window::PixelBuffer> buffer = w.current;
  for (auto& other : w.buffers)
    if (other != buffer) UnionRect(&other->stale, &other->stale, &dirty);
  buffer->image.layered = (w.exStyle & WS_EX_LAYERED) != 0;
  buffer->lent.store(true, std::memory_order_relaxed);
  // The display's last reference hands the buffer back; it also keeps the buffer alive
  // should the window go first.
  return std::shared_ptr<const SurfaceImage>(&buffer->image, [buffer](const SurfaceImage*) {
    buffer->lent.store(false, std::memory_order_release);
  });
}

HDC OpenContext(HWND hwnd, const RECT* dirty) {
  Core& core = Core::Get();
  auto w = FindOrFail(core, hwnd);
  if (!w) return nullptr;
  g_nextDc += 4;
  HDC dc = reinterpret_cast<HDC>(g_nextDc);
  RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  // Painters are trusted to stay inside the update rectangle they were given; one that
  // was given none may paint anywhere.
  Contexts()[dc] = DeviceContext{hwnd, dirty && !IsRectEmpty(dirty) ? *dirty : client};
  return dc;
}

// Hands what the window painted to the display.
bool CloseContext(HDC dc) {
  Core& core = Core::Get();
  HWND hwnd = nullptr;
  std::shared_ptr<const SurfaceImage> image;
  {
    std::lock_guard<std::mutex> lock(core.mu);
    auto it = Contexts().find(dc);
    if (it == Contexts().end()) return false;
    hwnd = it->second.hwnd;
    RECT dirty = it->second.dirty;
    bool drawn = it->second.drawn;
    Contexts().erase(it);
    auto w = core.Find(hwnd);
    if (!w || w->messageOnly) return true;
    // A window that has never drawn anything (a window whose content is another toolkit's,
    // or that only validates its update region) has no pixels to show and costs none; one
    // that drew nothing new has nothing new to show.
    if (!drawn && (!w->current || w->current->lent.load(std::memory_order_acquire))) return true;
    EnsureSurface(*w);
    image = TakeSnapshot(*w, dirty);
  }
  CurrentDisplay().SurfaceUpdated(hwnd, std::move(image));
  return true;
}

}  // namespace

void ReleaseSurface(Window& w) {
  w.buffers.clear();
  w.current.reset();
  w.surfaceWidth = 0;
  w.surfaceHeight = 0;
}

bool GetDCSurface(HDC dc, SurfaceView* view) {
  if (!view) return false;
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  auto it = Contexts().find(dc);
  if (it == Contexts().end()) return false;
  auto w = core.Find(it->second.hwnd);
  if (!w) return false;
  Window::PixelBuffer& buffer = PaintableBuffer(*w);
  it->second.drawn = true;
  view->pixels = buffer.image.pixels.data();
  view->width = w->surfaceWidth;
  view->height = w->surfaceHeight;
  view->stride = w->surfaceWidth * 4;
  return true;
}

}  // namespace korvane::platform

using namespace korvane::platform;

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  return WithWindow(
      hwnd,
      [rect](Window& w) -> BOOL {
        RECT client{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
        RECT area = client;
        if (rect && !IntersectRect(&area, rect, &client)) return TRUE;
        if (w.needsPaint)
          UnionRect(&w.invalid, &w.invalid, &area);
        else
          w.invalid = area;
        w.needsPaint = true;
        if (auto q = Core::Get().QueueOf(w.threadId)) q->Wake();
        return TRUE;
      },
      FALSE);
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
  return WithWindow(
      hwnd,
      [rect](Window& w) -> BOOL {
        // A partial validation keeps the bounding rectangle: the update region is one rectangle.
        if (!rect || (rect->left <= w.invalid.left && rect->top <= w.invalid.top && rect->right >= w.invalid.right &&
                      rect->bottom >= w.invalid.bottom)) {
          w.needsPaint = false;
          w.invalid = RECT{};
        }
        return TRUE;
      },
      FALSE);
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  return WithWindow(
      hwnd,
      [rect](Window& w) -> BOOL {
        if (rect) *rect = w.needsPaint ? w.invalid : RECT{0, 0, 0, 0};
        return w.needsPaint;
      },
      FALSE);
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  int paint = WithWindow(
      hwnd, [](Window& w) -> int { return w.needsPaint && Core::Get().IsVisibleLocked(w) ? 1 : 0; }, -1);
  if (paint < 0) return FALSE;
  if (paint) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *ps = PAINTSTRUCT{};
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  auto w = FindOrFail(core, hwnd);
  if (!w) return nullptr;
  ps->rcPaint = w->needsPaint ? w->invalid : RECT{0, 0, 0, 0};
  ps->fErase = FALSE;
  w->needsPaint = false;
  w->invalid = RECT{0, 0, 0, 0};
  ps->hdc = OpenContext(hwnd, &ps->rcPaint);
  return ps->hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  return CloseContext(ps->hdc);
}

HDC WINAPI GetDC(HWND hwnd) {
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  return OpenContext(hwnd, nullptr);
}

int WINAPI ReleaseDC(HWND, HDC dc) { return CloseContext(dc) ? 1 : 0; }
