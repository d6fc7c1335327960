// The background training of one classifier: run on the calculation's worker thread, it hands the trained
// classifier to the owner of the progress element with message 10031, unless the run was stopped.
#pragma once

#include <memory>

#include "analysis/classification/classifier.h"
#include "platform/messages.h"
#include "session/calculation.h"

class Groups;
class KTableInfo;
class LayerData;
class Subset;

namespace thread {

// The payload of message 10031; the receiver owns it and with it the classifier.
struct ClassifierTrained : platform::MessagePayload {
    std::unique_ptr<Classifier> classifier;
    const LayerData* layerData = nullptr;
    const Subset* subset = nullptr;
};

class ClassifyCalculation : public Calculation {
public:
    // The calculation owns the classifier until it travels in the message; the rest is the session's.
    ClassifyCalculation(CalculationInterface* owner, std::unique_ptr<Classifier> classifier,
                        const Groups& groupsOfGrouping, const LayerData& layerData, const Subset& subset,
                        const KTableInfo& featureTable);
    void Run() override;
    // "Creating classifier: " and the classifier's description.
    void Describe(CalcGuiElement& element) override;

    const Classifier* GetClassifier() const { return classifier_.get(); }

private:
    std::unique_ptr<Classifier> classifier_;
    const Groups* groups_;
    const LayerData* layerData_;
    const Subset* subset_;
    const KTableInfo* featureTable_;
};

} // namespace thread
