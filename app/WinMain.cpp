// The entry point of every process of the client. The engine starts this executable again
// for its sub-processes with a "type" switch: those are handed to the engine. The user's
// own launch is the browser process: it sets up the skin, wipes and configures the engine's
// cache, starts the engine and runs the login window until it closes.
#include "app/AppState.h"
#include "browser/BrowserApp.h"
#include "renderer/RendererApp.h"
#include "windows/LoginWnd.h"

#include "include/cef_app.h"

#include <UIlib.h>
#include <objbase.h>
#include <ole2.h>
#include <tchar.h>
#include <windows.h>

#include <string>

using namespace DuiLib;

namespace {

// Hands the skin package in the executable's resources to the framework. Without the
// package no layout is found, and the windows stay empty.
void SetupSkin() {
  CPaintManagerUI::SetResourceType(UILIB_ZIPRESOURCE);
  CDuiString resourcePath = CPaintManagerUI::GetInstancePath() + _T("Ostrel\\");
  CPaintManagerUI::SetResourcePath(resourcePath.GetData());
  HINSTANCE module = CPaintManagerUI::GetResourceDll();
  HRSRC resource = ::FindResourceW(module, _T("IDR_ZIPRES"), _T("ZIPRES"));
  if (!resource) return;
  HGLOBAL loaded = ::LoadResource(module, resource);
  if (!loaded) return;
  DWORD size = ::SizeofResource(module, resource);
  if (size == 0) return;
  CPaintManagerUI::SetResourceZip(::LockResource(loaded), size, _T("QPWOEIRUTYZMX"));
  CResourceManager::GetInstance()->LoadResource(_T("res.xml"), nullptr);
}

// The user's temporary folder followed by "Ostrel"; the bare name when the folder cannot
// be read.
CDuiString CacheFolder() {
  TCHAR temp[MAX_PATH] = {0};
  if (::GetTempPathW(MAX_PATH, temp) >= MAX_PATH) temp[0] = 0;
  CDuiString folder = temp;
  folder += _T("Ostrel");
  return folder;
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
  CefMainArgs mainArgs(hInstance);

  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(::GetCommandLineW());
  std::string processType = commandLine->GetSwitchValue(_T("type")).ToString();

  CefRefPtr<CefApp> app;
  if (processType == "renderer")
    app = new CRendererApp();
  else
    app = new CBrowserApp();

  int exitCode = CefExecuteProcess(mainArgs, app, nullptr);
  if (exitCode >= 0) return exitCode;

  if (FAILED(::CoInitialize(nullptr))) return 0;
  ::OleInitialize(nullptr);

  CPaintManagerUI::SetInstance(hInstance);
  SetupSkin();

  CefSettings settings;
  CAppState* state = CAppState::GetInstance();
  state->cachePath = CacheFolder();
  state->ClearCache();
  CefString(&settings.cache_path) = state->cachePath.GetData();
  settings.no_sandbox = 1;
  settings.multi_threaded_message_loop = 1;
  settings.command_line_args_disabled = 1;
  settings.ignore_certificate_errors = 1;
  CefString(&settings.locale) = "zh-CN";

  if (!CefInitialize(mainArgs, settings, app, nullptr)) {
    // Without the engine no page can be shown: the player is told, rather than left with
    // empty windows, and the program ends with an error.
    ::MessageBox(nullptr, _T("网页引擎无法启动，请重新安装游戏客户端。"), _T("Korvane"), MB_OK | MB_ICONERROR);
    CResourceManager::GetInstance()->Release();
    ::OleUninitialize();
    ::CoUninitialize();
    return 1;
  }

  CLoginWnd* loginWnd = new CLoginWnd();
  loginWnd->Create(nullptr, _T("Korvane-登录"), WS_POPUP, 0, 0, 0, 1622, 901);
  loginWnd->CenterWindow();
  loginWnd->ShowWindow();

  CPaintManagerUI::MessageLoop();

  CefShutdown();
  CResourceManager::GetInstance()->Release();
  return 0;
}
