// A small script environment for the tests: a function table with the operators, a scope, compile and run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/progress_link.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/expression_parser.h"
#include "script/core/logic_functions.h"
#include "script/core/operator_functions.h"
#include "script/core/program.h"
#include "script/core/scope.h"
#include "script/core/type_registry.h"

namespace testing_support {
using namespace script;


// A progress sink whose running flag a test (or a script function) clears to cancel.
class CancelSink : public CalculationInterfaceBase {
public:
    void SetRunning(bool running) override { flag.store(running); }
    const std::atomic<bool>* RunningFlag() const override { return &flag; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string) override {}
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}
    std::atomic<bool> flag{true};
};

// A function described by its parts, computing through a callable; counts its calls.
class TestFunction : public KFunction {
public:
    using Body = std::function<void(KObject&, ArgumentList&)>;
    TestFunction(std::string name, const KType* result, std::vector<const KType*> parameters, Body body = {},
                 bool variadic = false)
        : KFunction(std::move(name), "", 0), body_(std::move(body)) {
        SetReturnType(result);
        int i = 0;
        for (const KType* p : parameters)
            AddParameter(p, "p" + std::to_string(++i), false, true);
        fixedArguments = !variadic;
    }
    void Compute(KObject& result, ArgumentList& arguments) override {
        ++calls;
        if (body_) body_(result, arguments);
    }
    int calls = 0;

private:
    Body body_;
};

inline std::shared_ptr<TestFunction> AddTestFunction(FunctionTable& table, std::string name,
                                                     const KType* result,
                                                     std::vector<const KType*> parameters,
                                                     TestFunction::Body body = {}, bool variadic = false) {
    auto f = std::make_shared<TestFunction>(std::move(name), result, std::move(parameters), std::move(body),
                                            variadic);
    table.Add(f);
    return f;
}

// Global table with the operators and logic functions, a variable scope below it, and programs in it.
struct ScriptEnvironment {
    FunctionTable builtins;
    Scope variables{&builtins};

    ScriptEnvironment() {
        RegisterOperatorFunctions(builtins);
        RegisterLogicFunctions(builtins);
    }

    VariableRecord* Declare(const KType* type, const std::string& name) {
        return variables.DeclareVariable(type, name);
    }
    template <class T> VariableRecord* Declare(const std::string& name, const T& value) {
        VariableRecord* v = variables.DeclareVariable(GetType<T>(), name);
        *static_cast<T*>(v->Value()) = value;
        return v;
    }
    template <class T> T& Value(const std::string& name) {
        return *static_cast<T*>(variables.FindVariable(name)->Value());
    }

    // One expression parsed in the variable scope.
    Expression Parse(const std::string& text) {
        parser::ExpressionParser p(text.data(), text.data() + text.size(), variables);
        return p.Parse();
    }
    // A program compiled from the text; the text is kept alive with the environment.
    KProgram Compile(const std::string& text, const KType* expected = nullptr) {
        KProgram p = KProgram::Create(&variables, 1, expected, "test", "");
        sources.push_back(std::make_unique<std::string>(text));
        const std::string& kept = *sources.back();
        p.Compile(kept.data(), kept.data() + kept.size());
        return p;
    }
    // Compiles, runs and gives the printed result value.
    std::string Run(const std::string& text) {
        KProgram p = Compile(text);
        p.Run(ProgressLink());
        std::ostringstream os;
        if (KObject* r = p.GetResultValue()) r->Print(os);
        return os.str();
    }

    std::vector<std::unique_ptr<std::string>> sources;
};

inline std::string Printed(const Expression& e) {
    std::ostringstream os;
    os << e;
    return os.str();
}

inline std::string Printed(const KProgram& p) {
    std::ostringstream os;
    p.Print(os);
    return os.str();
}

// The message of the error the call raises, or "" when it raises none.
template <class F> std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Runs the text once as a new program of the session: its printed result, or "error: " and the message.
inline std::string RunText(SessionReader& session, const std::string& text) {
    try {
        KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
        std::ostringstream os;
        if (KObject* r = p.GetResultValue()) r->Print(os);
        return os.str();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

} // namespace testing_support
