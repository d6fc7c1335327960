// The background training of one classifier: run on the calculation's worker thread, it hands the trained
// classifier to the owner of the progress element with message 10031, unless the run was stopped.
#pragma once

#include <memory>

#include "analysis/classification/classifier.h"
#include "platform/messages.h"
#include "session/calculation.h"

namespace session {
class Groups;
class KTableInfo;
class LayerData;
class Subset;
} // namespace session

namespace thread {

// The payload of message 10031; the receiver owns it and with it the classifier.
struct ClassifierTrained : platform::MessagePayload {
    std::unique_ptr<Classifier> classifier;
    const session::LayerData* layerData = nullptr;
    const session::Subset* subset = nullptr;
};

class ClassifyCalculation : public Calculation {
public:
    // The calculation owns the classifier until it travels in the message; the rest is the session's.
    ClassifyCalculation(session::CalculationInterface* owner, std::unique_ptr<Classifier> classifier,
                        const session::Groups& groupsOfGrouping, const session::LayerData& layerData,
                        const session::Subset& subset, const session::KTableInfo& featureTable);
    void Run() override;
    // "Creating classifier: " and the classifier's description.
    void Describe(session::CalcGuiElement& element) override;

    const Classifier* GetClassifier() const { return classifier_.get(); }

private:
    std::unique_ptr<Classifier> classifier_;
    const session::Groups* groups_;
    const session::LayerData* layerData_;
    const session::Subset* subset_;
    const session::KTableInfo* featureTable_;
};

} // namespace thread
