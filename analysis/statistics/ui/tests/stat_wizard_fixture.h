// A session made by script for the statistics wizard: three genes over ten arrays, the column grouping
// "g" with A = arrays 1-5 and B = arrays 6-10, and the layer "expr".
#pragma once

#include <memory>

#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace testing_support {

inline const char* kStatWizardSession = R"(CreateSession(3, 10, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
ColGroupAdd("A");
ColGroupAdd("B");
integer c;
for c = 0 to 4 do ColGroupSetIdx(c, "A");
for c = 5 to 9 do ColGroupSetIdx(c, "B");
GROUP g = GroupByName(GetCurrentGroup(false));
CreateLayer("expr");
layer *l = LayerByName("expr");
SetRow(l, 1, MakeVector(5.1, 0, 4.8, 0, 6.0, 0, 5.7, 0, 5.3, 0, 6.2, 0, 5.9, 0, 6.8, 0, 6.1, 0, 7.0, 0));
SetRow(l, 2, MakeVector(2.3, 0, 1.1, 0, 4.8, 0, 3.3, 0, 2.9, 0, 3.9, 0, 0.4, 0, 2.2, 0, 2.6, 0, 3.1, 0));
SetRow(l, 3, MakeVector(10, 0, 12, 0, 11, 0, 13, 0, 9, 0, 10.5, 0, 11.5, 0, 9.5, 0, 12.5, 0, 14, 0));
)";

inline std::unique_ptr<session::Session> MakeStatWizardSession() {
    script::InstallBuiltinFunctions();
    auto session = std::make_unique<session::Session>();
    session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram program = session->NewProgram();
    program.SetSource(kStatWizardSession);
    program.Run(ProgressLink());
    return session;
}

} // namespace testing_support
