// The sim engine's process-wide state, shared by its parts.
#pragma once

#include "include/cef_app.h"
#include "sim_threads.h"

#include <sim/sim_driver.h>

#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>

namespace korvane::sim {

class SimBrowser;
class Renderer;

struct Engine {
  static Engine& Get();

  // Guards everything below and the browsers' and frames' fields. Never held while the
  // engine calls into the application.
  std::recursive_mutex mu;

  bool initialized = false;
  CefSettings settings;
  CefRefPtr<CefApp> app;

  EngineThread ui;
  std::thread uiThread;  // the engine's own UI thread (multi-threaded message loop)

  EngineThread renderer;
  std::thread rendererThread;
  bool rendererRunning = false;

  std::map<int, CefRefPtr<SimBrowser>> browsers;  // live, by id
  int nextBrowserId = 1;
  int64 nextFrameId = 1;

  // The driver's web and records.
  std::map<std::u16string, Page> pages;
  int subProcessExitCode = 0;
  std::function<int()> rendererEntry;
  std::vector<std::u16string> externalLaunches;
  std::vector<std::u16string> consoleLog;
  std::vector<std::string> engineCommands;
  std::map<int, std::vector<LoadRecord>> loads;
  std::map<int, int> stopLoads;  // StopLoad calls, by browser
  std::optional<CefSettings> lastSettings;  // of the last CefInitialize
  // The engine's command line after the application's OnBeforeCommandLineProcessing, by
  // process type ("" for the browser process).
  std::map<std::u16string, std::vector<std::u16string>> processedArgv;
};

// Starts the renderer "process" when none runs (UI thread).
void EnsureRenderer();
// The renderer side of a process message or other work for it; queued until it runs.
void PostToRenderer(std::function<void(Renderer&)> work);
// The same for the lifecycle of browsers, frames and documents, which the browser side
// waits for, as a browser waits for its renderer to commit a document: this keeps the order
// of callbacks on both sides the same in every run.
void RunInRenderer(std::function<void(Renderer&)> work);
// CefExecuteProcess's renderer role on the thread the sim launched for it.
int RunRendererProcess(CefRefPtr<CefApp> app);
bool OnLaunchedRendererThread();

// The program's path, for sub-process command lines.
std::u16string ProgramPath();

}  // namespace korvane::sim
