// The contract tests' renderer role inside WebKit's web process.
#include "contract_render_app.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return CefExecuteProcess(CefMainArgs(instance), new korvane::contract::ContractRenderApp(), nullptr);
}
