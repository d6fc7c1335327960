// A small scripted session for the clustering tests: a layer "L" and a subset "S" paired as the session
// pairs them, the clustering and partition functions with their option constants, and programs run on it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/clustering/dendrogram/cluster_node.h"
#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/dendrogram/dendrogram_functions.h"
#include "analysis/clustering/partitioning/partition_functions.h"
#include "analysis/clustering/partitioning/partitioning.h"
#include "foundation/progress_link.h"
#include "script/core/error.h"
#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/logic_functions.h"
#include "script/core/operator_functions.h"
#include "script/core/program.h"
#include "script/core/scope.h"
#include "script/core/type_registry.h"
#include "session/calculation_session.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/program_results.h"
#include "session/subset.h"
#include "session/subset_layer.h"

namespace session {
// Builds an in-memory scripting environment around one layer and one subset, so that clustering
// tests can run program text and then look at the resulting trees and partitions directly.
// Constructing ClusteringSession registers types and functions, declares and fills the two
// variables, and last joins them through a SubsetLayer that the subset owns. Run compiles a text
// over those variables, executes it and prints its result value, while Dendro and Parts read
// results from that same pairing. ErrorOf turns a thrown exception into text that a test can
// compare.
void RegisterSessionTypes();
} // namespace session

namespace testing_support {

// The session as the result functions see it: a program may be pretended to run.
class TestCalculationSession : public session::CalculationSession {
public:
    // Hands out the member itself, so a test that changes running changes what the holder of this
    // reference sees.
    std::atomic<bool>& CalculationRunningFlag() override { return running; }
    int RunningProgramId() const override { return runningProgram; }
    // The id is dropped, so a test cannot read a failed program back from the session.
    void SetFailedProgramId(int) override {}
    int GetRecalcMode() const override { return recalcMode; }
    void SetRecalcMode(int mode) override { recalcMode = mode; }
    // Stays 1 whatever a program sets, because the setter below ignores its argument.
    int GetResultsModeSetting() const override { return 1; }
    void SetResultsModeSetting(int) override {}
    int GetSaveMode() const override { return 0; }
    // Does nothing: programs that depend on a changed value are not rerun, and a test has to run
    // them itself.
    void RecalcProgramStack(script::RecalcProgress&, const std::vector<script::KProgram>&) override {}
    session::ProgramResults& GetProgramResults() override { return results; }

    std::atomic<bool> running{true};
    int runningProgram = -1;
    int recalcMode = 1;
    session::ProgramResults results;
};

// An integer constant function such as "clustAlgoFunc_0".
class ConstantFunction : public script::KFunction {
public:
    // The return type is set before BuildSignature, so that the signature is built with it in
    // place.
    ConstantFunction(std::string name, int value) : KFunction(std::move(name), "", 0), value_(value) {
        SetReturnType<int>();
        BuildSignature();
    }
    // Ignores the arguments. The result object has to hold an int, which matches the return type
    // set in the constructor.
    void Compute(script::KObject& result, script::ArgumentList&) override {
        *script::CheckedRef<int>::Get(result) = value_;
    }

private:
    int value_;
};

// A present cell; NAN stands for a missing one.
inline KElement Cell(float v) {
    // NaN compares unequal even to itself, so std::isnan is needed here rather than ==.
    return std::isnan(v) ? KElement::Absent() : KElement(v, 0.0f);
}

// A layer "L" of the given rows and a subset "S" of chosen rows and columns (all by default), paired.
struct ClusteringSession {
    // Declared before variables, which keeps a pointer to it: members are destroyed in reverse
    // order, so the table outlives the scope.
    script::FunctionTable builtins;
    script::Scope variables{&builtins};
    // The four clustering registrations receive this member's address, so it must stay in place
    // while their functions can run. The atomic members already rule out copying or moving the
    // struct.
    TestCalculationSession session;
    std::atomic<int> layerCounter{0};
    std::atomic<int> subsetCounter{0};
    script::VariableRecord* layerVariable = nullptr;
    script::VariableRecord* subsetVariable = nullptr;
    // Not owned here: the subset holds the object once AddLayer has taken it.
    session::SubsetLayer* pairing = nullptr;
    // Program texts, each in its own heap string, so the character pointers given to a program
    // stay valid when the vector grows.
    std::vector<std::unique_ptr<std::string>> sources;

    // An empty index list means all rows or columns, so an empty selection cannot be asked for.
    // Each row needs at least as many values as the first, which sets the column count.
    explicit ClusteringSession(const std::vector<std::vector<float>>& rows,
                               std::vector<std::uint32_t> subsetRows = {},
                               std::vector<std::uint32_t> subsetColumns = {}) {
        // Types come first because the variables below are declared by looking their types up.
        session::RegisterSessionTypes();
        RegisterClusteringTypes();
        script::RegisterOperatorFunctions(builtins);
        script::RegisterLogicFunctions(builtins);
        // Each name returns its own number: clustMetricFunc_3 gives 3.
        for (int k = 0; k <= 6; ++k) {
            builtins.Add(std::make_shared<ConstantFunction>("clustAlgoFunc_" + std::to_string(k), k));
            builtins.Add(std::make_shared<ConstantFunction>("clustMetricFunc_" + std::to_string(k), k));
        }
        builtins.Add(std::make_shared<ConstantFunction>("CustomSimil", 7));
        script::RegisterDendrogramFunctions(builtins, &session);
        script::RegisterClusterTreeFunctions(builtins, &session);
        script::RegisterDendrogramCalculationFunctions(builtins, &session);
        script::RegisterPartitionFunctions(builtins, &session);

        const auto r = static_cast<std::uint32_t>(rows.size());
        // The test for no rows keeps rows[0] from being read on an empty table, which becomes a
        // layer of 0 by 0.
        const auto c = static_cast<std::uint32_t>(rows.empty() ? 0 : rows[0].size());
        layerVariable = variables.DeclareVariable(script::GetType<session::KLayerAccess>(), "L");
        session::LayerData& data = LayerValue().GetData();
        data.SetVariable(layerVariable);
        data.Resize(r, c);
        for (std::uint32_t i = 0; i < r; ++i)
            for (std::uint32_t j = 0; j < c; ++j)
                data.At(i, j) = Cell(rows[i][j]);
        subsetVariable = variables.DeclareVariable(script::GetType<session::KSubsetAccess>(), "S");
        session::Subset& s = SubsetValue().GetSubsetUnchecked();
        s.SetVariable(subsetVariable);
        // Given indices keep their order: with {2, 0}, subset position 0 is layer row 2.
        s.Rows().Entries() = subsetRows.empty() ? session::SubsetIndexSet::Iota(r) : std::move(subsetRows);
        s.Columns().Entries() =
            subsetColumns.empty() ? session::SubsetIndexSet::Iota(c) : std::move(subsetColumns);
        auto owned = std::make_unique<session::SubsetLayer>();
        // The raw pointer is taken before the move below, which leaves owned null.
        pairing = owned.get();
        pairing->Init(LayerValue().Shared().get(), &s, &layerCounter, &subsetCounter);
        s.AddLayer(layerVariable, std::move(owned));
    }

    session::KLayerAccess& LayerValue() {
        return *static_cast<session::KLayerAccess*>(layerVariable->Value());
    }
    session::KSubsetAccess& SubsetValue() {
        return *static_cast<session::KSubsetAccess*>(subsetVariable->Value());
    }
    session::Subset& SubsetOf() { return SubsetValue().GetSubsetUnchecked(); }
    session::LayerData& Data() { return LayerValue().GetData(); }
    // Needs a result to exist for the chosen direction: true asks for the rows, false for the
    // columns.
    Dendrogram& Dendro(bool rows = true) { return *GetDendrogram(*pairing, rows); }
    Partitioning& Parts(bool rows = true) { return *GetPartitioningResult(*pairing, rows); }

    // The text is stored before compiling, since the compiler gets raw pointers into it. The
    // program also refers to this session's variables, so it must not outlive the session.
    script::KProgram Compile(const std::string& text, int number = 1) {
        script::KProgram p = script::KProgram::Create(&variables, number, nullptr, "test", "");
        sources.push_back(std::make_unique<std::string>(text));
        const std::string& kept = *sources.back();
        p.Compile(kept.data(), kept.data() + kept.size());
        return p;
    }
    // Compiles, runs and gives the printed result.
    std::string Run(const std::string& text, const ProgressLink& progress = ProgressLink()) {
        script::KProgram p = Compile(text);
        p.Run(progress);
        std::ostringstream os;
        // A program without a result value gives an empty string.
        if (script::KObject* r = p.GetResultValue()) r->Print(os);
        return os.str();
    }
};

// The message of the error the call raises, or "" when it raises none.
template <class F> std::string ErrorOf(F&& f) {
    // Catches what derives from std::exception; anything else passes through to the caller.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace testing_support
