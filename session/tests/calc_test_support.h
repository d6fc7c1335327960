// Test helpers of the calculation framework and the result store: a session double, a recording progress
// element, script functions that wait, fail or report, and a paired layer and subset.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/messages.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/function.h"
#include "script/core/program.h"
#include "session/calc_gui_element.h"
#include "session/calculation.h"
#include "session/calculation_cancelled.h"
#include "session/calculation_session.h"
#include "session/program_results.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session_test_support.h"

namespace testing_support {

// A calculator for the recalculation; its running flag and program numbers are the session's.
class TestCalculator : public script::Calculator {
public:
    void LoadSelection(XmlReader&, script::VariableRecord&) override {}
    int RowCount() const override { return 0; }
    int ColumnCount() const override { return 0; }
    void InstallVariable(script::VariableRecord&) override {}
    void AfterRecalc(const ProgressLink&) override { ++completeRecalcs; }
    int completeRecalcs = 0;
};

// The session as the framework sees it, over a calculator whose Recalc runs the program stacks. A test may
// pretend that a program runs (pretendRunning) without running one.
class TestSession : public session::CalculationSession {
public:
    std::atomic<bool>& CalculationRunningFlag() override { return *calculator.RunningFlag(); }
    int RunningProgramId() const override {
        return pretendRunning >= 0 ? pretendRunning : calculator.RunningProgram();
    }
    void SetFailedProgramId(int id) override { calculator.SetFailedProgram(id); }
    int GetRecalcMode() const override { return recalcMode; }
    void SetRecalcMode(int mode) override { recalcMode = mode; }
    int GetResultsModeSetting() const override { return resultsMode; }
    void SetResultsModeSetting(int mode) override { resultsMode = mode; }
    int GetSaveMode() const override { return saveMode; }
    session::ProgramResults& GetProgramResults() override { return results; }
    void RecalcProgramStack(script::RecalcProgress& steps,
                            const std::vector<script::KProgram>& programs) override {
        calculator.Recalc(steps, programs);
    }

    bool Running() { return CalculationRunningFlag().load(); }
    int FailedProgram() const { return calculator.FailedProgram(); }

    TestCalculator calculator;
    int pretendRunning = -1;
    int recalcMode = 1;
    int resultsMode = 1;
    int saveMode = 2;
    session::ProgramResults results;
};

// A progress element that keeps its lines and forwards messages to two recording queues.
class RecordingElement : public session::CalcGuiElement {
public:
    struct Line {
        const thread::Calculation* calculation;
        std::string text;
        int depth;
    };

    platform::MessageTarget* GetWindow() override { return &window; }
    void EndNotice() override { ++endNotices; }
    void ClearSteps() override { lines.clear(); }
    void AddStep(const thread::Calculation* calculation, const std::string& text) override {
        lines.push_back({calculation, text, depth});
    }
    void EnterLastStep() override { ++depth; }
    void LeaveGroup() override { --depth; }
    void PostToOwner(platform::Message message) override { owner.Post(std::move(message)); }
    void DestroyWindow() override {
        window.SetAlive(false);
        ++destroyed;
    }

    platform::RecordingMessageQueue window;
    platform::RecordingMessageQueue owner;
    std::vector<Line> lines;
    int depth = 0;
    int endNotices = 0;
    int destroyed = 0;
};

// A gate a script function waits at: the test sees it entered, then opens it (or stops the run).
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    void Enter() {
        std::lock_guard lock(mutex);
        entered = true;
        changed.notify_all();
    }
    // True when entered within the limit (a limit that only keeps a broken test from hanging).
    bool WaitEntered() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return entered; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Waits until opened or the run is stopped; polls the link, which is how a stop reaches a loop.
    void Pass(const ProgressLink& progress) {
        Enter();
        std::unique_lock lock(mutex);
        while (!open && progress.KeepGoing())
            changed.wait_for(lock, std::chrono::milliseconds(1));
    }
};

// "Wait()": passes the gate and gives 1.
class WaitFunction : public script::KFunction {
public:
    explicit WaitFunction(Gate& gate) : KFunction("Wait", "", 0), gate_(gate) {
        SetReturnType<int>();
        BuildSignature();
    }
    void Evaluate(script::KObject& result, script::ArgumentList&, const ProgressLink& progress) override {
        gate_.Pass(progress);
        *script::CheckedRef<int>::Get(result) = 1;
    }
    void Compute(script::KObject&, script::ArgumentList&) override {}

private:
    Gate& gate_;
};

// "Fail(k)": raises a standard exception (k = 1), a KError (2), something that is no exception (3), or the
// cancel error (4).
class FailFunction : public script::KFunction {
public:
    FailFunction() : KFunction("Fail", "", 0) {
        SetReturnType<int>();
        AddParameter<int>("k");
        BuildSignature();
    }
    void Compute(script::KObject&, script::ArgumentList& arguments) override {
        switch (*script::CheckedRef<int>::Get(arguments[0])) {
        case 1:
            throw std::runtime_error("Division by zero.");
        case 2:
            throw KError("No object named x was found!");
        case 3:
            throw 42;
        default:
            throw session::CalculationCancelled();
        }
    }
};

// "Status(k)": sends the status text "status k" and shows (k odd) or hides the progress window.
class StatusFunction : public script::KFunction {
public:
    StatusFunction() : KFunction("Status", "", 0) {
        SetReturnType<int>();
        AddParameter<int>("k");
        BuildSignature();
    }
    void Evaluate(script::KObject& result, script::ArgumentList& arguments,
                  const ProgressLink& progress) override {
        const int k = *script::CheckedRef<int>::Get(arguments[0]);
        progress.SetStatusText("status " + std::to_string(k));
        progress.ShowProgress(k % 2 == 1);
        *script::CheckedRef<int>::Get(result) = k;
    }
    void Compute(script::KObject&, script::ArgumentList&) override {}
};

// Integer variables and the functions above, with numbered programs compiled in the variable scope.
struct ProgramEnvironment : testing_support::LayerEnvironment {
    Gate gate;
    int nextNumber = 1;

    ProgramEnvironment() {
        Add(std::make_shared<WaitFunction>(gate));
        Add(std::make_shared<FailFunction>());
        Add(std::make_shared<StatusFunction>());
    }
    int& Int(const std::string& name) {
        script::VariableRecord* v = variables.FindVariable(name);
        if (!v) v = variables.DeclareVariable(script::GetType<int>(), name);
        return *static_cast<int*>(v->Value());
    }
    // The program numbered in order of creation; compile errors fail the test.
    script::KProgram Program(const std::string& text) {
        script::KProgram p = script::KProgram::Create(&variables, nextNumber++, nullptr, "test", "");
        sources.push_back(std::make_unique<std::string>(text));
        const std::string& kept = *sources.back();
        EXPECT_TRUE(p.Compile(kept.data(), kept.data() + kept.size())) << text;
        return p;
    }
};

// A layer and a subset variable, paired, with their change counters. The subset holds the given rows and
// columns of the layer.
struct PairedLayer : testing_support::LayerEnvironment {
    std::atomic<int> layerCounter{0};
    std::atomic<int> subsetCounter{0};
    script::VariableRecord* layerVariable = nullptr;
    script::VariableRecord* subsetVariable = nullptr;
    session::SubsetLayer* pairing = nullptr;

    PairedLayer(std::uint32_t rows, std::uint32_t columns,
                const std::function<KElement(std::uint32_t, std::uint32_t)>& fill,
                std::vector<std::uint32_t> subsetRows = {}, std::vector<std::uint32_t> subsetColumns = {}) {
        DeclareLayer("L", rows, columns, fill);
        layerVariable = variables.FindVariable("L");
        subsetVariable = variables.DeclareVariable(script::GetType<session::KSubsetAccess>(), "S");
        session::Subset& s = SubsetValue().GetSubsetUnchecked();
        s.SetVariable(subsetVariable);
        s.Rows().Entries() = subsetRows.empty() ? session::SubsetIndexSet::Iota(rows) : std::move(subsetRows);
        s.Columns().Entries() =
            subsetColumns.empty() ? session::SubsetIndexSet::Iota(columns) : std::move(subsetColumns);
        auto owned = std::make_unique<session::SubsetLayer>();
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
    session::LayerData& Data() { return LayerValue().GetData(); }
    // What a program that assigned the layer does to its counter.
    void LayerChanged() { ++layerCounter; }
};

// A result part whose calculation counts runs, can wait at a gate, and holds one number.
class CountingPart : public session::KResultPart {
public:
    CountingPart(bool rows, session::SubsetLayer* owner, int typeId = 1)
        : session::KResultPart(rows, owner), typeId_(typeId) {}
    bool CopyFrom(const session::KResultPart& other) override {
        const auto* o = dynamic_cast<const CountingPart*>(&other);
        if (!o) return false;
        value = o->value;
        present_ = o->IsPresent();
        return true;
    }
    std::unique_ptr<session::KResultPart> Clone() const override {
        auto c = std::make_unique<CountingPart>(*this);
        c->present_ = present_;
        return c;
    }
    void Calculate(const ProgressLink& progress) override {
        RunCalculation(progress, false, [&] {
            ++runs;
            if (gate) gate->Pass(progress);
            if (!progress.KeepGoing()) return false;
            value = runs;
            present_ = true;
            return true;
        });
    }
    const char* TypeName() const override { return "Counting"; }
    bool IsValid() const override { return present_; }
    void Clear() override {
        present_ = false;
        value = 0;
    }
    // "Counting" with the number and the producing program.
    void WriteXml(XmlWriter& writer) const override {
        XmlWriteNode node(writer, "Counting");
        node.Attribute("Value", value).Attribute("LastProg", LastProgram());
    }
    void ReadXml(XmlReader& reader) override {
        XmlReadNode node(reader, "Counting");
        int last = -1;
        node.ReadAttribute("Value", value);
        node.ReadAttribute("LastProg", last);
        if (!reader.Ok()) return;
        SetLastProgram(last);
        present_ = true;
        MarkCalculated();
    }
    int TypeId() const override { return typeId_; }

    int runs = 0;
    int value = 0;
    Gate* gate = nullptr;

private:
    int typeId_;
};

} // namespace testing_support
