// A small session for the command dialogs' tests: two data layers and a layer "N" with two commands.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "script/core/type_registry.h"
#include "script/ide/command_display.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/session.h"

namespace testing_support {

// Three genes over two arrays in the layers "L" and "M".
inline const char* kCommandSessionScript = R"(CreateSession(3, 2, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("L");
CreateLayer("M");
layer *l = LayerByName("L");
layer *m = LayerByName("M");
SetDataVal(l, 1, 1, 1); SetDataVal(l, 1, 2, 2); SetDataVal(l, 2, 1, 3);
SetDataVal(l, 2, 2, 4); SetDataVal(l, 3, 1, 5); SetDataVal(l, 3, 2, 6);
SetDataVal(m, 1, 1, 10); SetDataVal(m, 1, 2, 20); SetDataVal(m, 2, 1, 30);
SetDataVal(m, 2, 2, 40); SetDataVal(m, 3, 1, 50); SetDataVal(m, 3, 2, 60);
)";

// Prints the program and strips the line breaks and semicolons at its end, so a command compares
// equal to a plain literal: "N = L * 2" gives "'N' = ('L' * 2)". Separators between statements
// stay, and an empty print gives an empty string.
inline std::string Text(const script::KProgram& program) {
    std::ostringstream os;
    program.Print(os);
    std::string s = os.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == ';'))
        s.pop_back();
    return s;
}

// The report form as a command list shows it.
inline std::string Report(const script::KProgram& program) {
    return command_display::ReportLine(program);
}

class CommandSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        script::InstallBuiltinFunctions();
        session_ = std::make_unique<session::Session>();
        session_->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram setup = session_->NewProgram();
        setup.SetSource(kCommandSessionScript);
        setup.Run(ProgressLink());
        // The layer and the subset are created by the setup script, so they can be looked up only
        // after it has run.
        session_->SetCurrentLayer(session_->FindVariable("L"));
        session_->SetCurrentSubset(session_->FindVariable("Complete set"));
        // N is created and installed before the two commands are added, because their texts assign
        // to N without declaring it.
        script::VariableRecord* n = session_->CreateVariable(script::GetType<session::KLayerAccess>(), "N");
        session_->InstallLayer(*n);
        first_ = Add("N = L * 2");
        second_ = Add("N = N + M");
    }

    script::KProgram Add(const std::string& text) {
        // EXPECT is used because ASSERT cannot return from a function with a result; a refused
        // program is reported with its text and still returned. The handle shares the command with
        // the session, so a later edit through a dialog shows in it.
        script::KProgram p = session_->NewProgram();
        p.SetSource(text);
        EXPECT_TRUE(session_->AddProgram(p)) << text;
        return p;
    }

    session::Session& S() { return *session_; }

    // Members are destroyed in reverse order, so keeping the session first lets the program
    // handles go before it.
    std::unique_ptr<session::Session> session_;
    script::KProgram first_;
    script::KProgram second_;
};

} // namespace testing_support
