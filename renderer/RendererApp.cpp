/*
 * Builds the renderer side of the page bridge. Every new script context gets a function bound on
 * its global object, all backed by the one handler made with the app, so calls from a main frame
 * and its sub-frames go the same way. A matching script message from the browser process runs its
 * first argument in the browser's main frame.
 */
#include "renderer/RendererApp.h"

#include "app/PageBridge.h"

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"

#include <tchar.h>
#include <windows.h>

CRendererApp::CRendererApp() : m_pV8Handler(new CBrowserV8Handler()) {}

// Runs once per script context, main frame and sub-frames alike; the tests count the debug line
// written here to check one binding per context.
void CRendererApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefV8Context> context) {
  ::OutputDebugStringW(_T("ClientAppRenderer::OnContextCreated, create window binding\r\n"));
  CefRefPtr<CefV8Value> window = context->GetGlobal();
  // A plain property: the page may overwrite or delete it.
  CefRefPtr<CefV8Value> function = CefV8Value::CreateFunction(kPageFunction, m_pV8Handler.get());
  window->SetValue(kPageFunction, function, V8_PROPERTY_ATTRIBUTE_NONE);
}

bool CRendererApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                            CefRefPtr<CefProcessMessage> message) {
  // Any other message is left to other handlers; the name must match exactly, so "ClientMsg" is
  // not taken.
  if (message->GetName().ToString() != kClientScriptMessage) return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // An empty argument list is consumed without running anything.
  if (args->GetSize() == 0) return true;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  frame->ExecuteJavaScript(args->GetString(0), frame->GetURL(), 0);
  return true;
}
