// A real session built by its own construction programs, with this library's session, subset, selection
// and field functions registered, for the tests of those functions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "script/builtins/information_field_functions.h"
#include "script/builtins/session_functions.h"
#include "script/builtins/subset_selection_functions.h"
#include "script/core/calculator.h"
#include "script/core/function.h"
#include "script/core/tests/script_test_support.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_type.h"
#include "session/subset.h"

namespace testing_support {

// "InitializeRowGroup"/"InitializeColGroup" as the construction programs call them: empty groups.
class InitGroupDouble : public script::KFunction {
public:
    explicit InitGroupDouble(bool rows)
        : KFunction(rows ? "InitializeRowGroup" : "InitializeColGroup", "", 0) {
        SetReturnType<int>();
        AddParameter(script::GetRefType<session::Groups>(), "grp", true, false);
        AddParameter(script::GetRefType<session::Session>(), "sess");
        BuildSignature();
    }
    void Compute(script::KObject&, script::ArgumentList&) override {}
};

struct SyncRecalc : script::RecalcProgress {
    void StepStarted(std::size_t) override {}
    void StepDone(std::size_t) override {}
    CalculationInterfaceBase* Context() override { return nullptr; }
};

// A session of rows x columns made by its recorded construction programs, in recalculation mode 2.
class SessionFixture {
public:
    SessionFixture(std::uint32_t rows, std::uint32_t columns) {
        script::RegisterSessionConstructionFunctions(s.UserScope(), &s);
        script::RegisterRowColumnFunctions(s.BuiltinScope(), &s);
        script::RegisterSessionCountFunctions(s.BuiltinScope(), &s);
        script::RegisterSelectionSubsetFunctions(s.BuiltinScope(), &s);
        script::RegisterQuerySelectionFunctions(s.BuiltinScope(), &s);
        script::RegisterInformationFieldFunctions(s.BuiltinScope(), &s);
        s.BuiltinScope().Add(std::make_shared<InitGroupDouble>(true));
        s.BuiltinScope().Add(std::make_shared<InitGroupDouble>(false));
        s.RecordCreation("S", rows, columns, "Gene", "Array", true);
        std::vector<script::KProgram> all;
        s.GetAllPrograms(all);
        for (const script::KProgram& p : all)
            p.Info().UpToDate = false;
        Recalculate();
    }

    void Recalculate() {
        script::ProgramStack stack;
        s.MakeProgramStack(stack);
        if (stack.empty()) return;
        SyncRecalc progress;
        s.RunningFlag()->store(true);
        s.Recalc(progress, stack);
        s.RunningFlag()->store(false);
    }

    // Runs the text once as a program of the session; its printed result, or "error: " and the message.
    std::string Run(const std::string& text) { return RunText(s, text); }

    // A layer installed in the session, cell (r, c) = (100 r + c, 0.5).
    session::LayerData& Layer(const std::string& name) {
        script::VariableRecord* v = s.CreateVariable(script::GetType<session::KLayerAccess>(), name);
        s.InstallByType(*v);
        session::LayerData& data = static_cast<session::KLayerAccess*>(v->Value())->GetData();
        for (std::uint32_t r = 0; r < data.Rows(); ++r)
            for (std::uint32_t c = 0; c < data.Columns(); ++c)
                data.At(r, c) = KElement(100.0f * static_cast<float>(r) + static_cast<float>(c), 0.5f);
        return data;
    }

    script::VariableRecord& Declare(const script::KType* type, const std::string& name) {
        script::VariableRecord* v = s.CreateVariable(type, name);
        s.InstallByType(*v);
        return *v;
    }

    session::Subset& SubsetOf(const std::string& name) {
        return static_cast<session::KSubsetAccess*>(s.FindVariable(name)->Value())->GetSubsetUnchecked();
    }

    session::Session s;
};

} // namespace testing_support
