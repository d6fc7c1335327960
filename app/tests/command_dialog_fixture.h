// A frame over a small session built by script, for the tests of the command dialogs: six genes with the
// fields Probe (the key), Name and Note, four arrays, one layer "l1" whose value at (r, c) is 10 r + c.
#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/main_frame.h"
#include "platform/profile.h"
#include "session/session.h"

namespace testing_support {

// SetUp records a creation of 6 by 4, recalculates it, then sends script commands one by one
// through Store, so the tests start from a session whose content comes from programs. Store keeps
// those programs, and NewestProgramText reads back the latest one, which lets a test compare what
// a dialog wrote.
class CommandDialogTest : public WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        // A fatal failure in the base SetUp returns only from that call, so it is checked here
        // before frame_ is used.
        if (HasFatalFailure()) return;
        session::Session& s = frame_->GetSession();
        s.RecordCreation("Generated", 6, 4, "Gene", "Array", true);
        // All programs are invalidated and recalculated first, and the row count confirms that the
        // rows exist before commands address them.
        std::vector<script::KProgram> all;
        s.GetAllPrograms(all);
        s.InvalidatePrograms(all);
        RecalcAll();
        ASSERT_EQ(s.RowCount(), 6);
        // Later calls address the fields by number in this order: 1 is Probe, 2 is Name. Note gets
        // no values here.
        Store("RowAddField(\"Probe\")");
        Store("RowAddField(\"Name\")");
        Store("RowAddField(\"Note\")");
        for (int r = 1; r <= 6; ++r) {
            Store("RowSetField(" + std::to_string(r) + ", 1, \"g" + std::to_string(r) + "\")");
            Store("RowSetField(" + std::to_string(r) + ", 2, \"gene " + std::to_string(r) + "\")");
        }
        Store("RowSetKeyField(1)");
        Store("ColAddField(\"Array\")");
        for (int c = 1; c <= 4; ++c)
            Store("ColSetField(" + std::to_string(c) + ", 1, \"a" + std::to_string(c) + "\")");
        Store("ColSetKeyField(1)");
        Store("CreateLayer(\"l1\")");
        Store("layer *l = LayerByName(\"l1\")");
        for (int r = 1; r <= 6; ++r) {
            std::string v;
            // Each value is followed by a 0; for r = 2 the text is "20, 0, 21, 0, 22, 0, 23, 0".
            for (int c = 0; c < 4; ++c)
                v += (c ? ", " : "") + std::to_string(10 * r + c) + ", 0";
            Store("SetRow(LayerByName(\"l1\"), " + std::to_string(r) + ", MakeVector(" + v + "))");
        }
        s.Clear();
        frame_->SwitchToSessionMenu();
        frame_->UpdateCommandUI();
    }
    // Runs a command now and keeps it among the session's programs, without an undo step.
    void Store(const std::string& source) {
        session::Session& s = frame_->GetSession();
        script::KProgram p = s.NewProgram();
        ASSERT_TRUE(p.SetSource(source)) << source;
        ASSERT_TRUE(s.AddProgram(p)) << source;
        ASSERT_TRUE(s.RunProgram(p)) << source;
    }
    void RecalcAll() {
        session::Session& s = frame_->GetSession();
        script::ProgramStack stack;
        s.MakeProgramStack(stack);
        // The progress callbacks do nothing and there is no context to offer, so Recalc reports to
        // nobody.
        struct Sync : script::RecalcProgress {
            void StepStarted(std::size_t) override {}
            void StepDone(std::size_t) override {}
            CalculationInterfaceBase* Context() override { return nullptr; }
        } sync;
        // The flag is up exactly for the length of the Recalc call.
        s.RunningFlag()->store(true);
        s.Recalc(sync, stack);
        s.RunningFlag()->store(false);
    }
    bool WaitIdle(int ms = 20000) { return WaitForCalculations(*frame_, ms); }
    // The text of the newest program of the session.
    std::string NewestProgramText() {
        std::vector<script::KProgram> all;
        frame_->GetSession().GetAllPrograms(all);
        if (all.empty()) return {};
        // The pointer refers into all, which must stay unchanged until the text is printed. The
        // highest counter wins, whatever the order of the list.
        const script::KProgram* newest = &all.front();
        for (const script::KProgram& p : all)
            if (p.Info().Counter > newest->Info().Counter) newest = &p;
        std::ostringstream os;
        newest->Print(os);
        std::string text = os.str();
        // Trailing line ends and semicolons go, so "f(1);\n" gives "f(1)".
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ';'))
            text.pop_back();
        return text;
    }
    session::Session& S() { return frame_->GetSession(); }
};

} // namespace testing_support
