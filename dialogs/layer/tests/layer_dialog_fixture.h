// A session made by script for the layer dialogs' tests, and the text of a dialog's program.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include <QPushButton>
#include <QTest>

#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace testing_support {

// Six genes over four arrays in two layers, "L" and "M"; gene 2 lacks array 3; the rows carry the fields
// "Name" and "Tip".
inline const char* kSessionScript = R"(CreateSession(6, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("L");
CreateLayer("M");
layer *l = LayerByName("L");
layer *m = LayerByName("M");
SetDataVal(l, 1, 1, -2); SetDataVal(l, 1, 2, -1); SetDataVal(l, 1, 3, 0.5); SetDataVal(l, 1, 4, 1);
SetDataVal(l, 2, 1, -1); SetDataVal(l, 2, 2, 1); SetDataVal(l, 2, 4, 3);
SetDataVal(l, 3, 1, 3); SetDataVal(l, 3, 2, 2); SetDataVal(l, 3, 3, 1); SetDataVal(l, 3, 4, -1);
SetDataVal(l, 4, 1, 4); SetDataVal(l, 4, 2, -1); SetDataVal(l, 4, 3, 2); SetDataVal(l, 4, 4, 0);
SetDataVal(l, 5, 1, 2); SetDataVal(l, 5, 2, 2.5); SetDataVal(l, 5, 3, 1); SetDataVal(l, 5, 4, -2);
SetDataVal(l, 6, 1, 0.25); SetDataVal(l, 6, 2, 1.5); SetDataVal(l, 6, 3, -3); SetDataVal(l, 6, 4, 2);
SetDataVal(m, 1, 1, 8); SetDataVal(m, 1, 2, 9); SetDataVal(m, 1, 3, 10); SetDataVal(m, 1, 4, 11);
SetDataVal(m, 2, 1, 7); SetDataVal(m, 2, 2, 6); SetDataVal(m, 2, 3, 5); SetDataVal(m, 2, 4, 4);
SetDataVal(m, 3, 1, 12); SetDataVal(m, 3, 2, 13); SetDataVal(m, 3, 3, 14); SetDataVal(m, 3, 4, 15);
SetDataVal(m, 4, 1, 3); SetDataVal(m, 4, 2, 2); SetDataVal(m, 4, 3, 1); SetDataVal(m, 4, 4, 2);
SetDataVal(m, 5, 1, 9); SetDataVal(m, 5, 2, 9.5); SetDataVal(m, 5, 3, 10); SetDataVal(m, 5, 4, 10.5);
SetDataVal(m, 6, 1, 5); SetDataVal(m, 6, 2, 6); SetDataVal(m, 6, 3, 7); SetDataVal(m, 6, 4, 8);
RowAddField("Name"); RowAddField("Tip");
)";

// The built-in functions are installed first because the script is made up of calls to them. The
// caller owns the session, and each call builds a new one, so what one test changes in its layers
// or fields does not reach the next.
inline std::unique_ptr<session::Session> MakeSession() {
    script::InstallBuiltinFunctions();
    auto session = std::make_unique<session::Session>();
    session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram program = session->NewProgram();
    program.SetSource(kSessionScript);
    program.Run(ProgressLink());
    // These two lookups have to follow the run: "L" and "Complete set" do not exist until the
    // script has created them.
    session->SetCurrentLayer(session->FindVariable("L"));
    session->SetCurrentSubset(session->FindVariable("Complete set"));
    return session;
}

// Prints the program and cuts line ends and semicolons off its tail, so "a = 1;\n" compares as "a
// = 1". Those inside the text stay.
inline std::string Text(const script::KProgram& program) {
    std::ostringstream os;
    program.Print(os);
    std::string s = os.str();
    // The empty test comes first because back() on an empty string is undefined; a program that
    // prints nothing gives "".
    while (!s.empty() && (s.back() == '\n' || s.back() == ';'))
        s.pop_back();
    return s;
}

// Finds the button by control id 1, the number the dialogs give their OK button. A failed ASSERT
// leaves only this helper, so the calling test runs on and reports its own failures as well.
inline void ClickOk(QWidget* dialog) {
    auto* ok = platform::qt::FindControl<QPushButton>(dialog, 1);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
}

} // namespace testing_support
