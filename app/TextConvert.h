// Conversions between wide text and narrow text in a code page. Each writes into the
// caller's buffer, which starts as an empty text; the whole input converts, terminator
// included. False (and no result) for a missing buffer or input, or when the conversion
// fails or does not fit.
#pragma once

#include <windows.h>

bool NarrowToWide(LPWSTR output, LPCSTR input, int outputChars, UINT codePage);
bool WideToNarrow(LPSTR output, LPCWSTR input, int outputBytes, UINT codePage);
