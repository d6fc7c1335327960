// Tests of sessions that carry the whole built-in library.
#pragma once

#include <exception>
#include <sstream>
#include <string>

#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace testing_support {

// Sessions made while the guard lives register the library; the core set is restored afterwards.
struct LibraryInstalled {
    LibraryInstalled() { script::InstallBuiltinFunctions(); }
    ~LibraryInstalled() { session::SetSessionFunctionRegistration(nullptr); }
};

// Runs the text as a new program of the session: the printed result, or "error: " and the failure.
inline std::string RunText(session::Session& s, const std::string& text) {
    try {
        script::KProgram p = s.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
        std::ostringstream os;
        if (script::KObject* r = p.GetResultValue()) r->Print(os);
        return os.str();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

} // namespace testing_support
