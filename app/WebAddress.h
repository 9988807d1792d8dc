// Which addresses the client hands to the system's browser: web pages only (http and
// https), never files, scripts or other programs' schemes.
#pragma once

#include <windows.h>

bool IsWebAddress(LPCWSTR url);

// Opens a web address in the system's browser; anything else is dropped.
void OpenInSystemBrowser(LPCWSTR url);
