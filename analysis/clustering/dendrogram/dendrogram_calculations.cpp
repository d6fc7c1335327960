// The dendrogram jobs of the background calculation framework.
#include "analysis/clustering/dendrogram/dendrogram_calculations.h"

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "foundation/progress_link.h"
#include "session/calc_gui_element.h"
#include "session/calculation_interface.h"
#include "session/subset_layer.h"

using session::CalcGuiElement;
using session::CalculationInterface;
using session::SubsetLayer;

namespace thread {

// Runs the dendrogram operations as steps of a background calculation. Run is the shared frame: it
// reports the start, lets the derived class do its work in Job, and then posts a message carrying
// the part and the names of its pairing. The derived classes differ in the operation Job calls,
// the step name and the message. The column classes reuse the row classes, because the direction
// lies in the part itself.
DendrogramJob::DendrogramJob(CalculationInterface* owner, Dendrogram* part, const char* name,
                             std::uint32_t message)
    : ResultCalculation(owner, part), name_(name), message_(message) {}

// The downcast holds because the constructor accepts nothing but a Dendrogram; a null part stays
// null.
Dendrogram* DendrogramJob::Dendro() const {
    return static_cast<Dendrogram*>(part_);
}

void DendrogramJob::Run() {
    interface_->StepStarted(this);
    // Without a part the work is skipped, yet the notice below can still go out. Job returns
    // nothing, so the notice tells that the step ended, not that the tree changed. An exception
    // from Job skips the notice.
    if (part_) Job(ProgressLink(interface_));
    const std::atomic<bool>* running = interface_->RunningFlag();
    // A cleared flag means the calculation was stopped, and no notice is sent. A null flag counts
    // as still running.
    if (running && !running->load()) return;
    const SubsetLayer* pairing = part_ ? part_->Owner() : nullptr;
    platform::Message notice = platform::MakeMessage(message_, part_);
    notice.payload = std::make_unique<clustering::PairingNotice>(
        pairing ? pairing->SubsetName() : std::string(), pairing ? pairing->LayerName() : std::string());
    interface_->Notify(std::move(notice));
}

// Builds the step's label from name, subset and layer: "Dendrogram(S,L)" for subset S and layer L,
// or "Dendrogram(,)" when there is no pairing.
void DendrogramJob::Describe(CalcGuiElement& element) {
    std::string text = name_;
    const SubsetLayer* pairing = part_ ? part_->Owner() : nullptr;
    text += '(';
    if (pairing) text += pairing->SubsetName();
    text += ',';
    if (pairing) text += pairing->LayerName();
    text += ')';
    element.AddStep(this, text);
}

RowDendrCalc::RowDendrCalc(CalculationInterface* owner, Dendrogram* part)
    : RowDendrCalc(owner, part, calc_message::kRowDendrogramReady) {}

// Lets the column class pass its own message while sharing the step name and Job.
RowDendrCalc::RowDendrCalc(CalculationInterface* owner, Dendrogram* part, std::uint32_t message)
    : DendrogramJob(owner, part, "Dendrogram", message) {}

ColDendrCalc::ColDendrCalc(CalculationInterface* owner, Dendrogram* part)
    : RowDendrCalc(owner, part, calc_message::kColumnDendrogramReady) {}

// Dendro() needs no null test in the Job methods, since Run calls them only with a part. The codes
// used are those requested on the part beforehand.
void RowDendrCalc::Job(const ProgressLink& link) {
    Dendro()->Calculate(link);
}

RowBootstrapCalc::RowBootstrapCalc(std::int32_t simulations, CalculationInterface* owner, Dendrogram* part)
    : RowBootstrapCalc(simulations, owner, part, calc_message::kBootstrapReady) {}

RowBootstrapCalc::RowBootstrapCalc(std::int32_t simulations, CalculationInterface* owner, Dendrogram* part,
                                   std::uint32_t message)
    : DendrogramJob(owner, part, "Bootstrap Analysis", message), simulations_(simulations) {}

ColBootstrapCalc::ColBootstrapCalc(std::int32_t simulations, CalculationInterface* owner, Dendrogram* part)
    : RowBootstrapCalc(simulations, owner, part, calc_message::kDistanceReady) {}

// Uses the overload without a seed, so each run is seeded from the clock. A false answer, as from
// a busy pairing, is dropped.
void RowBootstrapCalc::Job(const ProgressLink& link) {
    Dendro()->Bootstrap(simulations_, link);
}

RowEuclidCalc::RowEuclidCalc(std::int32_t simulations, CalculationInterface* owner, Dendrogram* part)
    : DendrogramJob(owner, part, "Euclidean Distance Analysis", calc_message::kDistanceReady),
      simulations_(simulations) {}

// Adds nothing to the row class: name and message are the same for both directions, and the part
// sent along tells them apart.
ColEuclidCalc::ColEuclidCalc(std::int32_t simulations, CalculationInterface* owner, Dendrogram* part)
    : RowEuclidCalc(simulations, owner, part) {}

void RowEuclidCalc::Job(const ProgressLink& link) {
    Dendro()->EuclideanAnalysis(simulations_, link);
}

// The flag arrives as an integer, and any value other than 0 counts as true when the job runs.
RowClipCalc::RowClipCalc(double percent, std::int32_t minimum, std::int32_t uncollapseFirst,
                         CalculationInterface* owner, Dendrogram* part)
    : DendrogramJob(owner, part, "Clip Dendrogram", calc_message::kRowDendrogramReady), percent_(percent),
      minimum_(minimum), uncollapseFirst_(uncollapseFirst) {}

// The progress link is unused, so a clip reports no progress and cannot be stopped midway through
// it. A part without a tree is passed over before the busy flag is tried.
void RowClipCalc::Job(const ProgressLink&) {
    if (Dendro()->HasTree()) Dendro()->ClipTree(percent_, minimum_, uncollapseFirst_ != 0);
}

} // namespace thread
