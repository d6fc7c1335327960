// The partitioning result part of a subset-layer pairing: the engine's cell tree as a stored session result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "analysis/clustering/partitioning/partitioning_core.h"
#include "analysis/clustering/result_pairing.h"
#include "session/result_part.h"

namespace session {
class KLayerAccess;
class KSubsetAccess;
class SubsetLayer;
} // namespace session

// Kept by the pairing under the view kind "Partitioning" (id 3) and a direction (false: the
// transposed partitioning of the columns). A new part holds the one-cell tree of its subset; a part
// that the view kind's factory made before it had a pairing builds that tree once it is adopted.
class Partitioning : public session::KResultPart, public PartitioningCore {
public:
    static constexpr int kTypeId = 3;

    explicit Partitioning(bool rows = true, session::SubsetLayer* owner = nullptr);

    // The factory through which the session makes a new part for a pairing.
    static std::unique_ptr<session::KResultPart> Create(bool rows, session::SubsetLayer* owner);

    // A valid partitioning: its tree, range and parameters; statistics and layout are redone.
    bool CopyFrom(const session::KResultPart& other) override;
    std::unique_ptr<session::KResultPart> Clone() const override;
    // The automatic partitioning from a fresh root; the part is not valid while it runs.
    void Calculate(const ProgressLink& progress) override;
    const char* TypeName() const override { return "Partitioning"; }
    bool IsValid() const override { return PartitioningCore::IsValid(); }
    void Clear() override { PartitioningCore::Clear(); }
    void WriteXml(XmlWriter& writer) const override;
    // A stored form that does not read back frees the tree and leaves the reader recovered with
    // "Error while loading result Partitioning of layer L and subset S.".
    void ReadXml(XmlReader& reader) override;
    int TypeId() const override { return kTypeId; }

    // The one-cell tree for the pairing when the part is not valid, then statistics and layout;
    // false while a calculation runs.
    bool InitRoot();
    // Brings a factory-made part in line with the pairing it was given.
    void Adopted();

    // Whether the tree was built with these parameters (by a complete calculation).
    bool CalculatedWith(std::int32_t groups, std::int32_t entries, float reduction, float separation) const;

    const PairingData& Pairing() const { return pairing_; }

private:
    struct Parameters {
        std::int32_t groups;
        std::int32_t entries;
        float reduction;
        float separation;
        friend bool operator==(const Parameters&, const Parameters&) = default;
    };

    ResultPairingData pairing_;
    // The pairing the current tree was made for.
    const session::SubsetLayer* rootOwner_ = nullptr;
    std::optional<Parameters> calculatedWith_;
};

// The partitioning of a pairing in a direction, made when missing (through the registered factory,
// else directly). "Accessing undefined reference!" for an empty or unbound handle; null when the
// session did not pair the layer with the subset.
Partitioning* GetPartitioningResult(const session::KSubsetAccess& subset, const session::KLayerAccess& layer,
                                    bool rows);
Partitioning* GetPartitioningResult(session::SubsetLayer& pairing, bool rows);
