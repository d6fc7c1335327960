// The result part base: stamps, copies and the calculation frame.
#include "session/result_part.h"

#include <chrono>

#include "foundation/progress_link.h"
#include "session/subset_layer.h"

namespace session {

KResultPart::KResultPart(bool rows, SubsetLayer* owner) : owner_(owner), rows_(rows) {}

// A copy is as stale or current as its source, but its time starts at 0 and its producing program
// at -1.
KResultPart::KResultPart(const KResultPart& other)
    : layerStamp_(other.LayerStamp()), subsetStamp_(other.SubsetStamp()), owner_(other.owner_),
      rows_(other.rows_) {}

KResultPart::~KResultPart() = default;

void KResultPart::Adopt(bool rows, SubsetLayer* owner) {
    rows_ = rows;
    owner_ = owner;
}

// Stamps with the counters as they are now, so a change made before this call goes unnoticed;
// RunCalculation stamps with the values from its start instead.
void KResultPart::MarkCalculated() {
    if (!owner_) return;
    layerStamp_.store(owner_->LayerCounter(), std::memory_order_release);
    subsetStamp_.store(owner_->SubsetCounter(), std::memory_order_release);
}

bool KResultPart::IsStale() const {
    // A part without an owner has no counters to compare with, so it counts as stale, though
    // RunCalculation refuses to calculate it.
    if (!owner_) return true;
    return LayerStamp() != owner_->LayerCounter() || SubsetStamp() != owner_->SubsetCounter();
}

std::unique_ptr<KResultPart> KResultPart::CloneIfValid() const {
    return IsValid() ? Clone() : nullptr;
}

bool KResultPart::CopyFromCompatible(const KResultPart* other) {
    // A refused CopyFrom returns false from here without reaching the Clear below.
    if (other && other->TypeId() == TypeId() && other->Rows() == Rows() && other->IsValid())
        return CopyFrom(*other);
    Clear();
    return false;
}

std::span<const std::uint32_t> KResultPart::GetEntryIndices() const {
    // The span is empty without an owner or subset; otherwise it only points at the entries and
    // owns none of them.
    if (!owner_ || !owner_->GetSubset()) return {};
    const Subset& s = *owner_->GetSubset();
    return rows_ ? std::span<const std::uint32_t>(s.Rows().Entries())
                 : std::span<const std::uint32_t>(s.Columns().Entries());
}

std::span<const std::uint32_t> KResultPart::GetOtherIndices() const {
    if (!owner_ || !owner_->GetSubset()) return {};
    const Subset& s = *owner_->GetSubset();
    return rows_ ? std::span<const std::uint32_t>(s.Columns().Entries())
                 : std::span<const std::uint32_t>(s.Rows().Entries());
}

namespace {

// Gives the pairing's busy flag back however the calculation ends.
class BusyScope {
public:
    explicit BusyScope(SubsetLayer& owner) : owner_(owner) {}
    ~BusyScope() { owner_.EndCalculation(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    SubsetLayer& owner_;
};

} // namespace

bool KResultPart::RunCalculation(const ProgressLink& progress, bool forced,
                                 const std::function<bool()>& compute, WhenBusy whenBusy) {
    if (!owner_) return false;
    if (!forced && !IsStale()) return false;
    if (!(whenBusy == WhenBusy::Wait ? owner_->BeginCalculationWhenFree(progress) : owner_->TryBeginCalculation()))
        return false;
    // Made only once the pairing has been claimed: its destructor ends the calculation, which
    // before a successful claim would release one held by another calculation.
    BusyScope busy(*owner_);
    // The counters as the calculation starts: a change while it runs leaves the result stale.
    const int layer = owner_->LayerCounter();
    const int subset = owner_->SubsetCounter();
    const auto start = std::chrono::steady_clock::now();
    // The link is asked again after `compute`, so a run stopped late keeps its old stamps and time
    // even if `compute` returned true.
    const bool complete = compute() && progress.KeepGoing();
    if (!complete) return false;
    // If the layer counter was 4 at the start and became 5 during the run, 4 is stored and IsStale
    // still answers true.
    layerStamp_.store(layer, std::memory_order_release);
    subsetStamp_.store(subset, std::memory_order_release);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // Time spent waiting for a busy pairing is not included, as the clock starts after the claim.
    SetTime(static_cast<int>(ms));
    return true;
}

} // namespace session
