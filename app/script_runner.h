// Running one script file on a new session without the workbench: the body of the tarvex-script program.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace app {

// Reads the file, runs its text as a program on a new session and writes the program's result in its
// print form (and a line end) to `out`. A script error, or a file that cannot be read, writes its text
// to `err` and gives 1; success gives 0.
// With `saveAs`, the session is then saved there as a session document (the old file stays until the
// new one is complete); a failed save is an error too. `arguments` is the script's `commandline`.
int RunScriptFile(const std::filesystem::path& file, std::ostream& out, std::ostream& err,
                  const std::filesystem::path& saveAs = {}, const std::string& arguments = {});

} // namespace app
