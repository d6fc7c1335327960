// The partitioning result part.
#include "analysis/clustering/partitioning/partitioning.h"

#include "foundation/arg_string.h"
#include "foundation/xml_reader.h"
#include "script/core/error.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::FindSubsetLayer;
using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;
using session::SubsetLayer;

namespace {
// Ties the partitioning tree to its subset and layer pairing as a session result. Adopted brings
// orientation and tree in line with the current pairing, and the operations that build, copy,
// calculate or load a tree call it first. calculatedWith_ remembers the parameters of the last
// complete run, so that CalculatedWith can tell whether the tree still answers a request.
constexpr std::uint32_t kLoadErrorText = 163;
} // namespace

// Base classes are constructed before members, so the core receives a reference to pairing_ before
// that object exists; the tree can be made only in the body.
Partitioning::Partitioning(bool rows, SubsetLayer* owner)
    : KResultPart(rows, owner), PartitioningCore(rows, pairing_, false), pairing_(*this), rootOwner_(owner) {
    // Only now is the pairing data complete. A layer that cannot be read leaves the part without a
    // tree, to be made when the layer can be read again.
    try {
        pairing_.CheckInside();
        PartitioningCore::InitRoot();
    } catch (const KError&) {
        PartitioningCore::Clear();
    }
}

std::unique_ptr<KResultPart> Partitioning::Create(bool rows, SubsetLayer* owner) {
    return std::make_unique<Partitioning>(rows, owner);
}

void Partitioning::Adopted() {
    SetEntriesAreRows(Rows());
    // While busy the tree is left alone and rootOwner_ keeps its old value, so a later call still
    // notices the change. A new pairing needs a new tree because members are entry indexes of the
    // old layer.
    if (rootOwner_ == Owner() || IsBusy()) return;
    rootOwner_ = Owner();
    PartitioningCore::Clear();
    PartitioningCore::InitRoot();
}

bool Partitioning::InitRoot() {
    Adopted();
    pairing_.CheckInside();
    return PartitioningCore::InitRoot();
}

bool Partitioning::CopyFrom(const KResultPart& other) {
    const auto* source = dynamic_cast<const Partitioning*>(&other);
    // A result of another type is refused before anything here changes.
    if (!source) return false;
    Adopted();
    pairing_.CheckInside();
    PartitioningCore::CopyFrom(*source);
    calculatedWith_ = source->calculatedWith_;
    if (HasRoot()) MarkCalculated();
    return true;
}

std::unique_ptr<KResultPart> Partitioning::Clone() const {
    auto copy = std::make_unique<Partitioning>(Rows(), Owner());
    copy->CopyFrom(*this);
    return copy;
}

void Partitioning::Calculate(const ProgressLink& progress) {
    Adopted();
    // Taken before the run, so that an edit to the fields meanwhile is not recorded as what
    // produced the tree.
    const Parameters wanted{maxGroups, minEntries, reductionFactor, minSeparation};
    bool ran = false;
    bool complete = false;
    try {
        complete = RunCalculation(progress, true, [&] {
            ran = true;
            pairing_.CheckInside();
            return PartitioningCore::Calculate(progress);
        });
    } catch (...) {
        calculatedWith_.reset();
        throw;
    }
    // The calculation may be declined without calling the lambda. The tree is then untouched and
    // the earlier record still describes it.
    if (!ran) return;
    if (complete)
        calculatedWith_ = wanted;
    else
        calculatedWith_.reset();
}

bool Partitioning::CalculatedWith(std::int32_t groups, std::int32_t entries, float reduction,
                                  float separation) const {
    // Floats are compared exactly, and without a complete run on record the answer is false.
    return calculatedWith_ && *calculatedWith_ == Parameters{groups, entries, reduction, separation};
}

void Partitioning::WriteXml(XmlWriter& writer) const {
    PartitioningCore::WriteXml(writer, Time(), LastProgram());
}

void Partitioning::ReadXml(XmlReader& reader) {
    Adopted();
    std::int32_t time = Time();
    std::int32_t lastProgram = LastProgram();
    // The stored form holds no split parameters, so a loaded tree matches no request.
    calculatedWith_.reset();
    if (PartitioningCore::ReadXml(reader, time, lastProgram)) {
        SetTime(time);
        SetLastProgram(lastProgram);
        MarkCalculated();
        return;
    }
    const SubsetLayer* owner = Owner();
    // The core has already dropped its tree on failure; the message names the part and its
    // pairing, with empty names when there is no owner.
    reader.Recover(ArgString(LoadResString(kLoadErrorText))
                       .Arg(TypeName())
                       .Arg(owner ? owner->LayerName() : std::string())
                       .Arg(owner ? owner->SubsetName() : std::string())
                       .Text());
}

Partitioning* GetPartitioningResult(SubsetLayer& pairing, bool rows) {
    Partitioning* part = dynamic_cast<Partitioning*>(pairing.GetResult(Partitioning::kTypeId, rows));
    if (!part) {
        // Without a registered factory (a program without the workbench's view kinds) the part is made here.
        if (pairing.FindResult(Partitioning::kTypeId, rows)) return nullptr;
        part = static_cast<Partitioning*>(pairing.InsertResult(Partitioning::Create(rows, &pairing)));
    }
    part->Adopted();
    return part;
}

Partitioning* GetPartitioningResult(const KSubsetAccess& subset, const KLayerAccess& layer, bool rows) {
    // Empty arguments or a layer without a variable throw, while a subset and layer that have no
    // pairing give null.
    if (subset.IsEmpty() || layer.IsEmpty()) script::ThrowUndefinedReference();
    const script::VariableRecord* variable = layer.GetData().GetVariable();
    if (!variable) script::ThrowUndefinedReference();
    SubsetLayer* pairing = FindSubsetLayer(subset.GetSubset(), variable);
    return pairing ? GetPartitioningResult(*pairing, rows) : nullptr;
}
