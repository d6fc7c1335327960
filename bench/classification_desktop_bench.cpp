// The support vector machine's training as the desktop runs it, beside the script function that the
// engine's figure is taken with: the radial machine with automatic widths on 128 samples (the arrays) of
// 2,000 genes in two groups. The desktop's road is the background calculation that the Support Vector
// Machine command starts: a worker trains, and the trained classifier arrives in message 10031.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "analysis/classification/classify_calculation.h"
#include "analysis/classification/training_kinds.h"
#include "classification_study.h"
#include "platform/messages.h"
#include "session/calc_gui_element.h"
#include "session/calculation_interface.h"
#include "session/layer.h"
#include "session/subset.h"

namespace {

// The progress display as the worker sees it; the frame's notices are recorded.
class QuietElement : public session::CalcGuiElement {
public:
    platform::MessageTarget* GetWindow() override { return &window; }
    void EndNotice() override {}
    void ClearSteps() override {}
    void AddStep(const thread::Calculation*, const std::string&) override {}
    void EnterLastStep() override {}
    void LeaveGroup() override {}
    void PostToOwner(platform::Message message) override { owner.Post(std::move(message)); }
    void DestroyWindow() override { window.SetAlive(false); }
    platform::RecordingMessageQueue window;
    platform::RecordingMessageQueue owner;
};

ClassificationStudy& TheStudy() {
    static ClassificationStudy study(2000, 128, "tarvex-classification-desktop-bench.CLS");
    return study;
}

void SvmByScript(benchmark::State& state) {
    ClassificationStudy& study = TheStudy();
    const std::string call = "CreateRbfSvm(\"" + study.file +
                             "\", GroupByName(GetCurrentGroup(false)), 'Complete set', LayerByName(\"expr\"), 0, "
                             "0.05, 0.001, 0.1, -1)";
    for (auto _ : state)
        study.Run(call);
    state.SetLabel("CreateRbfSvm, 128 samples x 2000 genes, automatic widths");
}
BENCHMARK(SvmByScript)->Unit(benchmark::kMillisecond)->UseRealTime();

void SvmAtTheDesktop(benchmark::State& state) {
    ClassificationStudy& study = TheStudy();
    session::Session& s = study.session;
    auto* subset = static_cast<session::KSubsetAccess*>(s.FindVariable("Complete set")->Value());
    auto* layer = static_cast<session::KLayerAccess*>(s.FindVariable("expr")->Value());
    SvmTrainingSettings settings;
    settings.autoSigma = true;
    for (auto _ : state) {
        QuietElement element;
        session::CalculationInterface calc(&s);
        calc.AddCalculation(std::make_unique<thread::ClassifyCalculation>(
            &calc, GetSvmMaker()(2, false, settings), *s.GetCurrentGroups(false), layer->GetData(),
            subset->GetSubset(), *s.GetTableInfo(true)));
        calc.SetGuiElement(&element);
        if (!calc.Start()) state.SkipWithError("the calculation did not start");
        element.window.WaitFor(calc_message::kFinished, std::chrono::minutes(10));
        calc.Finish();
        if (element.owner.Count(calc_message::kClassifierReady) != 1) state.SkipWithError("no classifier came");
    }
    state.SetLabel("the command's background training, 128 samples x 2000 genes, automatic widths");
}
BENCHMARK(SvmAtTheDesktop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
