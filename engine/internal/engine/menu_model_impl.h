// The menu model the engines fill with their items.
#pragma once

#include "include/cef_menu_model.h"

namespace korvane::engine {

CefRefPtr<CefMenuModel> CreateMenuModel();

}  // namespace korvane::engine
