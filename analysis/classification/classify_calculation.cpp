// The background training of one classifier.
#include "analysis/classification/classify_calculation.h"

#include <sstream>

#include "session/calculation_interface.h"

using session::CalcGuiElement;
using session::CalculationInterface;
using session::Groups;
using session::KTableInfo;
using session::LayerData;
using session::Subset;

namespace thread {

// Trains the classifier it was given and, unless the run was stopped, moves it into a message for
// the interface. Groups, layer data, subset and feature table are held as bare pointers, so they
// must outlive the run; layer data and subset travel on in the message and must last until it is
// handled.
ClassifyCalculation::ClassifyCalculation(CalculationInterface* owner, std::unique_ptr<Classifier> classifier,
                                         const Groups& groupsOfGrouping, const LayerData& layerData,
                                         const Subset& subset, const KTableInfo& featureTable)
    : Calculation(owner), classifier_(std::move(classifier)), groups_(&groupsOfGrouping),
      layerData_(&layerData), subset_(&subset), featureTable_(&featureTable) {}

void ClassifyCalculation::Run() {
    if (!classifier_) return;
    const ProgressLink progress(interface_);
    // An exception leaves through the framework, which reports it; the classifier dies with the calculation.
    classifier_->Train(*groups_, *layerData_, *subset_, *featureTable_, progress);
    // Read only after training: a stopped run may leave a half-formed model, so nothing is sent.
    // Without an interface there is no flag, and the run counts as finished.
    const std::atomic<bool>* running = interface_ ? interface_->RunningFlag() : nullptr;
    if (running && !running->load()) return;
    auto record = std::make_unique<ClassifierTrained>();
    // From here classifier_ is null: GetClassifier answers null, Describe gives only its fixed
    // words, and another Run returns at once.
    record->classifier = std::move(classifier_);
    record->layerData = layerData_;
    record->subset = subset_;
    platform::Message message = platform::MakeMessage(calc_message::kClassifierReady, this);
    message.payload = std::move(record);
    if (interface_) interface_->Notify(std::move(message));
}

void ClassifyCalculation::Describe(CalcGuiElement& element) {
    std::ostringstream text;
    text << "Creating classifier: ";
    if (classifier_) classifier_->Describe(text);
    element.AddStep(this, text.str());
}

} // namespace thread
