// Running one script file on a new session without the workbench: the body of the tarvex-script program.
#pragma once

#include <filesystem>
#include <ostream>

namespace app {

// Reads the file, runs its text as a program on a new session and writes the program's result in its
// print form (and a line end) to `out`. A script error, or a file that cannot be read, writes its text
// to `err` and gives 1; success gives 0.
int RunScriptFile(const std::filesystem::path& file, std::ostream& out, std::ostream& err);

} // namespace app
