// The test program's role as another process in the middle of a save: it writes into a file sink on the
// path it is given, says "saving" on its standard output and commits when a line "commit" comes in.
#pragma once

inline constexpr const char* kTestHeldSaveOption = "--test-held-save";

int RunTestHeldSave(int argc, char** argv);
