// What a context menu was opened on, as the engines tell the client.
#pragma once

#include "include/cef_context_menu_handler.h"

#include <string>

namespace korvane::engine {

class ContextMenuParamsImpl : public CefContextMenuParams {
 public:
  // The type flags follow from what is set: a frame other than the page, a link, a media
  // source, an editable field.
  TypeFlags GetTypeFlags() override;
  int GetXCoord() override { return x; }
  int GetYCoord() override { return y; }
  CefString GetLinkUrl() override { return link; }
  CefString GetSourceUrl() override { return source; }
  CefString GetPageUrl() override { return page; }
  CefString GetFrameUrl() override { return frame.empty() ? page : frame; }
  CefString GetSelectionText() override { return CefString(); }
  bool IsEditable() override { return editable; }

  int x = 0, y = 0;
  std::u16string page, frame, link, source;  // an empty frame is the page's main frame
  bool editable = false;

  IMPLEMENT_REFCOUNTING(ContextMenuParamsImpl);
};

}  // namespace korvane::engine
