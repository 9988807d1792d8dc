// Process start-up as a Windows C runtime performs it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace korvane::platform {

// Records argv as the process command line (GetCommandLineW), quoting each argument the
// way CommandLineToArgvW reads it back.
void SetCommandLineFromArgs(int argc, char** argv);

// Gives the calling thread a command line of its own (GetCommandLineW on that thread
// returns it): a thread that stands for another process of the program, as the simulated
// engine's renderer does.
void SetThreadCommandLine(const std::u16string& commandLine);
void ClearThreadCommandLine();

// True when the thread sleeps in a message loop (GetMessage, a modal loop, WaitMessage)
// with nothing for it to retrieve (sent, posted, a paint, a due timer): it has no work
// until someone gives it some.
bool ThreadWaitingForMessages(DWORD threadId);
// True when the thread's queue holds something to retrieve.
bool ThreadHasPendingMessages(DWORD threadId);

// Test hook: OutputDebugString text goes to `listener` (UTF-8) instead of standard error;
// an empty listener restores standard error.
void SetDebugOutputListener(std::function<void(const std::string&)> listener);

// Test hook: the next CoInitialize/CoInitializeEx on any thread fails with `hr`.
void FailNextCoInitialize(HRESULT hr);

}  // namespace korvane::platform
