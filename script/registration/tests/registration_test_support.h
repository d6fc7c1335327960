// Tests of sessions that carry the whole built-in library; RunText runs a program in one.
#pragma once

#include "script/core/tests/script_test_support.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace testing_support {

// Sessions made while the guard lives register the library; the core set is restored afterwards.
struct LibraryInstalled {
    LibraryInstalled() { script::InstallBuiltinFunctions(); }
    ~LibraryInstalled() { session::SetSessionFunctionRegistration(nullptr); }
};

} // namespace testing_support
