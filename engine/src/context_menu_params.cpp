/*
 * Derives the context menu type flags from the params: PAGE is always set, FRAME is added for a
 * non-empty frame different from the page, and LINK, MEDIA and EDITABLE are added when their
 * fields are set.
 */
#include <engine/context_menu_params_impl.h>

namespace korvane::engine {

CefContextMenuParams::TypeFlags ContextMenuParamsImpl::GetTypeFlags() {
  int flags = CM_TYPEFLAG_PAGE;
  if (!frame.empty() && frame != page) flags |= CM_TYPEFLAG_FRAME;
  if (!link.empty()) flags |= CM_TYPEFLAG_LINK;
  if (!source.empty()) flags |= CM_TYPEFLAG_MEDIA;
  if (editable) flags |= CM_TYPEFLAG_EDITABLE;
  return static_cast<TypeFlags>(flags);
}

}  // namespace korvane::engine
