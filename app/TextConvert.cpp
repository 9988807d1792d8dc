/*
 * Thin wrappers over the Windows code-page calls that leave an empty text in the buffer when they
 * fail.
 */
#include "app/TextConvert.h"

bool NarrowToWide(LPWSTR output, LPCSTR input, int outputChars, UINT codePage) {
  if (!output || !input || outputChars <= 0) return false;
  output[0] = 0;
  if (::MultiByteToWideChar(codePage, 0, input, -1, output, outputChars) == 0) {
    // The buffer is emptied again so that nothing the failed call wrote is returned.
    output[0] = 0;
    return false;
  }
  return true;
}

bool WideToNarrow(LPSTR output, LPCWSTR input, int outputBytes, UINT codePage) {
  if (!output || !input || outputBytes <= 0) return false;
  output[0] = 0;
  if (::WideCharToMultiByte(codePage, 0, input, -1, output, outputBytes, nullptr, nullptr) == 0) {
    output[0] = 0;
    return false;
  }
  return true;
}
