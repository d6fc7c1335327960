// The dendrogram result part.
#include "analysis/clustering/dendrogram/dendrogram.h"

#include <ctime>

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

// Joins the clustering engine, DendrogramCore, to the session's result part. Each operation that
// needs the pairing's data passes it through Synced, and the bootstrap, distance analysis and clip
// run under the pairing's busy flag through WhileBusy. Two sets of codes exist: those of the
// engine, which describe its tree, and the requested ones, which Calculate tries out and which
// follow the engine's again after a copy, a load or a distance analysis. GetDendrogram finds the
// part of a pairing or makes it.
constexpr std::uint32_t kLoadErrorText = 163;

// Has a resolution of whole seconds on the usual platforms, so two runs started within one second
// share a seed. Pass a seed explicitly for a repeatable run.
std::uint32_t TimeSeed() {
    return static_cast<std::uint32_t>(std::time(nullptr));
}

// Gives the pairing's busy flag back however the work ends.
class HeldPairing {
public:
    // Does not take the flag itself: construct it only after TryBeginCalculation has succeeded.
    explicit HeldPairing(SubsetLayer& pairing) : pairing_(pairing) {}
    ~HeldPairing() { pairing_.EndCalculation(); }
    HeldPairing(const HeldPairing&) = delete;
    HeldPairing& operator=(const HeldPairing&) = delete;

private:
    SubsetLayer& pairing_;
};

} // namespace

// The bases are constructed before the members, so Linkage() and Coefficient() already give the
// engine's starting codes here.
Dendrogram::Dendrogram(bool rows, SubsetLayer* owner)
    : KResultPart(rows, owner), DendrogramCore(rows), pairing_(*this), requestedLinkage_(Linkage()),
      requestedCoefficient_(Coefficient()) {}

std::unique_ptr<KResultPart> Dendrogram::Create(bool rows, SubsetLayer* owner) {
    return std::make_unique<Dendrogram>(rows, owner);
}

// The direction is held both by the part and by the engine. Going through here before each use of
// the pairing data keeps the engine from working on the other axis.
const ResultPairingData& Dendrogram::Synced() {
    SetEntriesAreRows(Rows());
    return pairing_;
}

// False can also be f's own answer, so a caller cannot tell a busy pairing from work that gave no
// result.
template <class F> bool Dendrogram::WhileBusy(F&& f) {
    SubsetLayer* owner = Owner();
    // Returns before a HeldPairing exists; otherwise its destructor would release a flag that
    // another calculation holds.
    if (!owner || !owner->TryBeginCalculation()) return false;
    HeldPairing held(*owner);
    return f();
}

bool Dendrogram::CopyFrom(const KResultPart& other) {
    const auto* source = dynamic_cast<const Dendrogram*>(&other);
    if (!source) return false;
    DendrogramCore::CopyFrom(*source, Synced());
    // The requested codes follow the copied ones, so a recalculation repeats the source's method.
    requestedLinkage_ = Linkage();
    requestedCoefficient_ = Coefficient();
    if (HasTree()) MarkCalculated();
    return true;
}

// The copy names the same owner but is not inserted into the pairing; it belongs to the caller.
std::unique_ptr<KResultPart> Dendrogram::Clone() const {
    auto copy = std::make_unique<Dendrogram>(Rows(), Owner());
    copy->CopyFrom(*this);
    return copy;
}

// Both checks precede both assignments, so a bad coefficient does not leave a new linkage behind.
void Dendrogram::RequestCodes(std::int32_t linkage, std::int32_t coefficient) {
    clustering::CheckLinkageCode(linkage);
    clustering::CheckCoefficientCode(coefficient);
    requestedLinkage_ = linkage;
    requestedCoefficient_ = coefficient;
}

void Dendrogram::Calculate(const ProgressLink& progress) {
    RunCalculation(progress, true, [&] {
        const std::int32_t linkage = Linkage();
        const std::int32_t coefficient = Coefficient();
        // The codes are the tree's: they change with the tree and go back when no tree comes of them.
        SetLinkage(requestedLinkage_);
        SetCoefficient(requestedCoefficient_);
        bool built = false;
        try {
            // Inside the try so that a failed check also restores the codes. With a tree of codes
            // 0 and 0 and a request of 2 and 1, a throw here leaves 0 and 0 on the tree while 2
            // and 1 stay requested.
            Synced().CheckInside();
            built = DendrogramCore::Calculate(Synced(), progress);
        } catch (...) {
            SetLinkage(linkage);
            SetCoefficient(coefficient);
            throw;
        }
        if (!built) {
            SetLinkage(linkage);
            SetCoefficient(coefficient);
        }
        return built;
    });
}

void Dendrogram::WriteXml(XmlWriter& writer) const {
    DendrogramCore::WriteXml(writer, LastProgram());
}

void Dendrogram::ReadXml(XmlReader& reader) {
    // Starts from the present value and is stored only after a successful read, so a failed one
    // leaves the part's last program alone.
    std::int32_t lastProgram = LastProgram();
    if (DendrogramCore::ReadXml(reader, Synced(), lastProgram)) {
        SetLastProgram(lastProgram);
        SetTime(DendrogramCore::Time());
        requestedLinkage_ = Linkage();
        requestedCoefficient_ = Coefficient();
        if (HasTree()) MarkCalculated();
        return;
    }
    // A part without an owner reports empty names instead of following a null pointer.
    const SubsetLayer* owner = Owner();
    reader.Recover(ArgString(LoadResString(kLoadErrorText))
                       .Arg(TypeName())
                       .Arg(owner ? owner->LayerName() : std::string())
                       .Arg(owner ? owner->SubsetName() : std::string())
                       .Text());
}

bool Dendrogram::Bootstrap(std::int32_t simulations, const ProgressLink& link) {
    return Bootstrap(simulations, link, TimeSeed());
}

bool Dendrogram::Bootstrap(std::int32_t simulations, const ProgressLink& link, std::uint32_t seed) {
    return WhileBusy([&] {
        Synced().CheckInside();
        // The qualification is needed: the overloads of this class hide the engine's function of
        // the same name.
        return DendrogramCore::Bootstrap(Synced(), simulations, link, seed);
    });
}

bool Dendrogram::EuclideanAnalysis(std::int32_t simulations, const ProgressLink& link) {
    return EuclideanAnalysis(simulations, link, TimeSeed());
}

bool Dendrogram::EuclideanAnalysis(std::int32_t simulations, const ProgressLink& link, std::uint32_t seed) {
    return WhileBusy([&] {
        Synced().CheckInside();
        if (!DendrogramCore::EuclideanAnalysis(Synced(), simulations, link, seed)) return false;
        // Takes over the codes the engine holds after the analysis, so that the next Calculate
        // uses the same ones.
        requestedLinkage_ = Linkage();
        requestedCoefficient_ = Coefficient();
        MarkCalculated();
        return true;
    });
}

// False only when the flag could not be taken; Clip itself reports nothing.
bool Dendrogram::ClipTree(double percent, std::int32_t minimum, bool uncollapseFirst) {
    return WhileBusy([&] {
        Clip(percent, minimum, uncollapseFirst);
        return true;
    });
}

// Takes no busy flag and leaves the requested codes as they were.
void Dendrogram::SetTree(const DendroNode& node) {
    DendrogramCore::SetTree(node, Synced());
    MarkCalculated();
}

void Dendrogram::PrepareCustomSimilarity() {
    Synced().CheckInside();
    DendrogramCore::PrepareCustomSimilarity(Synced());
}

bool Dendrogram::ReadCompTree(TSXbinfile& file) {
    // On failure the requested codes and the calculated mark stay untouched.
    if (!DendrogramCore::ReadCompTree(file, Synced())) return false;
    requestedLinkage_ = Linkage();
    requestedCoefficient_ = Coefficient();
    MarkCalculated();
    return true;
}

bool Dendrogram::ReadCompMatrix(TSXbinfile& file) {
    return DendrogramCore::ReadCompMatrix(file);
}

Dendrogram* GetDendrogram(SubsetLayer& pairing, bool rows) {
    if (auto* found = dynamic_cast<Dendrogram*>(pairing.GetResult(Dendrogram::kTypeId, rows))) return found;
    // Without a registered factory (a program without the workbench's view kinds) the part is made here.
    if (pairing.FindResult(Dendrogram::kTypeId, rows)) return nullptr;
    return static_cast<Dendrogram*>(pairing.InsertResult(Dendrogram::Create(rows, &pairing)));
}

Dendrogram* GetDendrogram(const KSubsetAccess& subset, const KLayerAccess& layer, bool rows) {
    // Empty handles are rejected first, because GetData and GetSubset are called on them below.
    if (subset.IsEmpty() || layer.IsEmpty()) script::ThrowUndefinedReference();
    const script::VariableRecord* variable = layer.GetData().GetVariable();
    if (!variable) script::ThrowUndefinedReference();
    SubsetLayer* pairing = FindSubsetLayer(subset.GetSubset(), variable);
    return pairing ? GetDendrogram(*pairing, rows) : nullptr;
}
