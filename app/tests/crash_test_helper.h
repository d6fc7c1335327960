// The crash tests' two roles of the test program: a process that crashes with the handler installed, and
// the question helper it starts, answering from its command line.
#pragma once

inline constexpr const char* kTestCrashHelperOption = "--test-crash-helper";
inline constexpr const char* kTestCrashChildOption = "--test-crash-child";

int RunTestCrashHelper(int argc, char** argv);
int RunTestCrashChild(int argc, char** argv);
