// Test helpers of the session library: a script environment with layers, a stoppable progress sink and
// small layer builders.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "script/core/error.h"
#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/logic_functions.h"
#include "script/core/operator_functions.h"
#include "script/core/program.h"
#include "script/core/scope.h"
#include "script/core/type_registry.h"
#include "session/layer.h"
#include "session/layer_type.h"

namespace testing_support {

// A progress sink whose running flag a test (or a script function) clears to cancel.
class StopSink : public CalculationInterfaceBase {
public:
    void SetRunning(bool running) override { running_ = running; }
    const std::atomic<bool>* RunningFlag() const override { return &running_; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string) override {}
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

private:
    std::atomic<bool> running_{true};
};

// A one-measurement function over a callable, for tests that need their own measurement functions.
class MeasurementFunction : public script::KFunction {
public:
    MeasurementFunction(std::string name, std::function<KElement(const KElement&)> f)
        : KFunction(std::move(name), "", 0), f_(std::move(f)) {
        SetReturnType<KElement>();
        AddParameter<KElement>("m");
        BuildSignature();
    }
    void Compute(script::KObject& result, script::ArgumentList& arguments) override {
        *script::CheckedRef<KElement>::Get(result) = f_(*script::CheckedRef<KElement>::Get(arguments[0]));
    }

private:
    std::function<KElement(const KElement&)> f_;
};

// A LAYER-valued function: gives back its argument's layer.
class SameLayerFunction : public script::KFunction {
public:
    SameLayerFunction() : KFunction("SameLayer", "", 0) {
        SetReturnType<session::KLayerAccess>();
        AddParameter<session::KLayerAccess>("l");
        BuildSignature();
    }
    void Compute(script::KObject& result, script::ArgumentList& arguments) override {
        *script::CheckedRef<session::KLayerAccess>::Get(result) =
            *script::CheckedRef<session::KLayerAccess>::Get(arguments[0]);
    }
};

// The operators, "log" of a measurement, "SameLayer", and a variable scope.
struct LayerEnvironment {
    script::FunctionTable builtins;
    script::Scope variables{&builtins};
    std::vector<std::unique_ptr<std::string>> sources;

    LayerEnvironment() {
        session::RegisterSessionTypes();
        script::RegisterOperatorFunctions(builtins);
        script::RegisterLogicFunctions(builtins);
        builtins.Add(std::make_shared<MeasurementFunction>("log", [](const KElement& m) { return m.Log(); }));
        builtins.Add(std::make_shared<SameLayerFunction>());
    }

    void Add(script::FunctionPtr f) { builtins.Add(std::move(f)); }

    // A LAYER variable of rows x columns whose pairs come from fill(r, c).
    session::KLayerAccess&
    DeclareLayer(const std::string& name, std::uint32_t rows, std::uint32_t columns,
                 const std::function<KElement(std::uint32_t, std::uint32_t)>& fill = {}) {
        script::VariableRecord* v = variables.DeclareVariable(script::GetType<session::KLayerAccess>(), name);
        auto& layer = *static_cast<session::KLayerAccess*>(v->Value());
        session::LayerData& data = layer.GetData();
        data.SetVariable(v);
        data.Resize(rows, columns);
        if (fill)
            for (std::uint32_t r = 0; r < rows; ++r)
                for (std::uint32_t c = 0; c < columns; ++c)
                    data.At(r, c) = fill(r, c);
        return layer;
    }
    session::KLayerAccess& Layer(const std::string& name) {
        return *static_cast<session::KLayerAccess*>(variables.FindVariable(name)->Value());
    }

    script::KProgram Compile(const std::string& text) {
        script::KProgram p = script::KProgram::Create(&variables, 1, nullptr, "test", "");
        sources.push_back(std::make_unique<std::string>(text));
        const std::string& kept = *sources.back();
        p.Compile(kept.data(), kept.data() + kept.size());
        return p;
    }
    void Run(const std::string& text, const ProgressLink& progress = ProgressLink()) {
        Compile(text).Run(progress);
    }
};

// The message of the error the call raises, or "" when it raises none.
template <class F> std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A free-standing layer of rows x columns filled by fill(r, c).
inline session::LayerData MakeLayer(std::uint32_t rows, std::uint32_t columns,
                                    const std::function<KElement(std::uint32_t, std::uint32_t)>& fill) {
    session::LayerData d;
    d.Resize(rows, columns);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            d.At(r, c) = fill(r, c);
    return d;
}

inline std::string Printed(const script::KObject& o) {
    std::ostringstream os;
    o.Print(os);
    return os.str();
}

} // namespace testing_support
