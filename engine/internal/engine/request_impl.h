// Requests as the engines make them for navigations.
#pragma once

#include "include/cef_request.h"

namespace korvane::engine {

CefRefPtr<CefRequest> CreateNavigationRequest(const CefString& url, cef_resource_type_t type,
                                              cef_transition_type_t transition);

}  // namespace korvane::engine
