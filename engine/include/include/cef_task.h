// Work posted to one of the engine's threads.
#pragma once

#include "include/cef_base.h"
#include "include/internal/cef_types.h"

class CefTask : public virtual CefBase {
 public:
  virtual void Execute() = 0;
};

// False when the thread does not run (yet, or any more); the task is then released.
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delay_ms);
bool CefCurrentlyOn(CefThreadId threadId);
