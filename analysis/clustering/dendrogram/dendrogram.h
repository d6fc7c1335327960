// The dendrogram result part of a subset-layer pairing: the engine's tree as a stored session result.
#pragma once

#include <cstdint>
#include <memory>

#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "analysis/clustering/result_pairing.h"
#include "session/result_part.h"

namespace session {
class KLayerAccess;
class KSubsetAccess;
class SubsetLayer;
} // namespace session
class TSXbinfile;

// Kept by the pairing under the view kind "Main" (id 0) and a direction. Everything that changes the
// tree on a worker (calculation, bootstrap, distance analysis, clip) takes the pairing's busy flag
// first and does nothing while another calculation of the pairing holds it.
//
// The codes a calculation uses are requested first and become the part's codes only when the tree
// built with them is installed, so the stored codes always describe the tree the part holds.
class Dendrogram : public session::KResultPart, public DendrogramCore {
public:
    static constexpr int kTypeId = 0;

    explicit Dendrogram(bool rows = true, session::SubsetLayer* owner = nullptr);

    // The factory through which the session makes a new, empty part for a pairing.
    static std::unique_ptr<session::KResultPart> Create(bool rows, session::SubsetLayer* owner);

    // A valid dendrogram: its tree, codes and MinCorr; the matrix is not copied.
    bool CopyFrom(const session::KResultPart& other) override;
    std::unique_ptr<session::KResultPart> Clone() const override;
    // Builds the tree with the requested codes; see DendrogramCore::Calculate.
    void Calculate(const ProgressLink& progress) override;
    const char* TypeName() const override { return "Dendrogram"; }
    bool IsValid() const override { return DendrogramCore::IsValid(); }
    void Clear() override { DendrogramCore::Clear(); }
    void WriteXml(XmlWriter& writer) const override;
    // A stored form that does not read back deletes the tree and leaves the reader recovered with
    // "Error while loading result Dendrogram of layer L and subset S.", so the session reads on.
    void ReadXml(XmlReader& reader) override;
    int TypeId() const override { return kTypeId; }

    // The codes of the next calculation; a code outside its range raises the script error.
    void RequestCodes(std::int32_t linkage, std::int32_t coefficient);
    std::int32_t RequestedLinkage() const { return requestedLinkage_; }
    std::int32_t RequestedCoefficient() const { return requestedCoefficient_; }

    // The analyses, clip and edits on the pairing's data. Each answers false, changing nothing, while
    // the pairing is busy; the analyses seed the generator with the time unless a seed is given.
    bool Bootstrap(std::int32_t simulations, const ProgressLink& link);
    bool Bootstrap(std::int32_t simulations, const ProgressLink& link, std::uint32_t seed);
    bool EuclideanAnalysis(std::int32_t simulations, const ProgressLink& link);
    bool EuclideanAnalysis(std::int32_t simulations, const ProgressLink& link, std::uint32_t seed);
    bool ClipTree(double percent, std::int32_t minimum, bool uncollapseFirst);

    // A copy of a branch as this part's tree (laid out, marked calculated).
    void SetTree(const DendroNode& node);
    void PrepareCustomSimilarity();
    bool ReadCompTree(TSXbinfile& file);
    bool ReadCompMatrix(TSXbinfile& file);

    const PairingData& Pairing() const { return pairing_; }
    // The memory a copy of the result is reckoned to take.
    std::size_t SizeEstimate() const { return DendrogramCore::SizeEstimate(); }

private:
    // The pairing data, with the engine's direction brought in line with the part's first.
    const ResultPairingData& Synced();
    // Runs f with the pairing's busy flag held; false (f not run) when it is taken or there is none.
    template <class F> bool WhileBusy(F&& f);

    ResultPairingData pairing_;
    std::int32_t requestedLinkage_;
    std::int32_t requestedCoefficient_;
};

// The dendrogram of a pairing in a direction, made when missing (through the registered factory,
// else directly). "Accessing undefined reference!" for an empty or unbound handle; null when the
// session did not pair the layer with the subset.
Dendrogram* GetDendrogram(const session::KSubsetAccess& subset, const session::KLayerAccess& layer,
                          bool rows);
Dendrogram* GetDendrogram(session::SubsetLayer& pairing, bool rows);
