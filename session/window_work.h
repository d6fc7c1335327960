// Work on the windows from a script that may run on the calculation worker: it runs where the windows
// live, and the caller waits for it.
#pragma once

#include <functional>

namespace session {

// Runs the work and waits for it; false when it could not run (nobody answers while the program shuts
// down). The workbench installs its GUI-thread runner; without one the work runs in place.
using WindowWorkRunner = std::function<bool(const std::function<void()>& work)>;
WindowWorkRunner SetWindowWorkRunner(WindowWorkRunner runner);
bool RunWindowWork(const std::function<void()>& work);

} // namespace session
