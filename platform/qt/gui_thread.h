// Running a piece of work on the GUI thread from any thread: widgets are only ever touched there.
#pragma once

#include <functional>

namespace platform::qt {

// True on the thread that runs the application's event loop.
bool OnGuiThread();
// Runs `work` on the GUI thread and waits for it; directly when already there. Without an application
// the work runs on the calling thread. The GUI thread must not be waiting for the caller meanwhile (a frame
// stops its workers before it closes). False, with the work not run, when a worker asks while the
// application is shutting down and nobody will answer.
bool RunOnGuiThread(const std::function<void()>& work);

} // namespace platform::qt
