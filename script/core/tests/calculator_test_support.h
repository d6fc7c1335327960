// A small calculator for the tests: the operators, integer variables by name, programs compiled from texts
// and numbered as a test says, and a progress element that records its notifications.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "script/core/calculator.h"
#include "script_test_support.h"

namespace testing_support {
using namespace script;


class TestCalculator : public Calculator {
public:
    TestCalculator() {
        RegisterOperatorFunctions(BuiltinScope());
        RegisterLogicFunctions(BuiltinScope());
        // Outside the initialisation phase in mode 0 unless a test says otherwise.
        RestoreSettings({false, 0, 2, 60});
    }
    void LoadSelection(XmlReader&, VariableRecord&) override {}
    int RowCount() const override { return 0; }
    int ColumnCount() const override { return 0; }
    void InstallVariable(VariableRecord&) override {}
    int ShowMessage(const ArgMessageBox& message) override {
        messages.push_back(message.Text());
        return message_box::IdOk;
    }
    void AfterRecalc(const ProgressLink&) override { ++afterRecalc; }

    VariableRecord* Int(const std::string& name, int value = 0) {
        VariableRecord* v = CreateVariable(GetType<int>(), name);
        *static_cast<int*>(v->Value()) = value;
        return v;
    }
    int& Value(const std::string& name) { return *static_cast<int*>(FindVariable(name)->Value()); }
    VariableInfo& Info(const std::string& name) { return *GetVarInfo(FindVariable(name)); }

    // A program of the given number (the next one when 0) compiled from the text; not stored.
    KProgram Program(const std::string& text, int number = 0) {
        KProgram p = number ? KProgram::Create(&VariableScope(), number, nullptr, "", "") : NewProgram();
        p.SetSource(text);
        return p;
    }
    // The program, stored through validation; the test fails when it is refused.
    KProgram Add(const std::string& text, int number = 0) {
        KProgram p = Program(text, number);
        EXPECT_TRUE(AddProgram(p)) << text;
        return p;
    }
    // Every stored program, and the stored one of a number.
    KProgram Stored(int number) { return *FindProgramById(number); }

    std::vector<std::string> messages;
    int afterRecalc = 0;
};

// The numbers of programs, in order.
inline std::vector<int> Numbers(const std::vector<KProgram>& programs) {
    std::vector<int> out;
    for (const KProgram& p : programs)
        out.push_back(p.Counter());
    return out;
}

// The numbers of the stored programs that are out of date.
inline std::vector<int> OutOfDate(const Calculator& calc) {
    std::vector<KProgram> programs;
    calc.CollectOutOfDate(programs);
    return Numbers(programs);
}

// The names of the variables of a dependency list, in order.
inline std::vector<std::string> Names(const DependencyList& list) {
    std::vector<std::string> out;
    for (const DependencyEntry& e : list)
        out.push_back(e.variable->name);
    return out;
}

// Records the notifications; its context carries the calculator's running flag, as the session's does.
class RecordingProgress : public RecalcProgress {
public:
    explicit RecordingProgress(Calculator& calc) : sink_(calc) {}
    void StepStarted(std::size_t step) override { events.push_back("started " + std::to_string(step)); }
    void StepDone(std::size_t step) override { events.push_back("done " + std::to_string(step)); }
    CalculationInterfaceBase* Context() override { return &sink_; }
    std::vector<std::string> events;

private:
    class Sink : public CalculationInterfaceBase {
    public:
        explicit Sink(Calculator& calc) : calc_(&calc) {}
        void SetRunning(bool running) override { calc_->RunningFlag()->store(running); }
        const std::atomic<bool>* RunningFlag() const override { return calc_->RunningFlag(); }
        int ShowMessage(const ArgMessageBox&) override { return 0; }
        void StatusText(std::string) override {}
        void ShowProgress(bool) override {}
        void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

    private:
        Calculator* calc_;
    };
    Sink sink_;
};

// Collects the debug lines written while it lives.
class DebugCapture {
public:
    DebugCapture() {
        previous_ = SetDebugSink([this](std::string_view line) { text.append(line); });
    }
    ~DebugCapture() { SetDebugSink(previous_); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    std::string text;

private:
    DebugSink previous_;
};

} // namespace testing_support
