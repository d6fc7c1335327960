// The pairing data of a result part: the cells of its pairing's layer and the subset's index lists.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/clustering/pairing_data.h"

namespace session {
class KResultPart;
} // namespace session

// Reads through the part's owner at every call, so a part that the registry's factory made before
// it had a pairing (and was then adopted) sees its pairing as soon as it has one; without a pairing
// the lists are empty. Values() raises the discarded-layer error for a discarded layer.
class ResultPairingData : public PairingData {
public:
    explicit ResultPairingData(const session::KResultPart& part) : part_(part) {}

    MeasurementGrid Values() const override;
    std::span<const std::int32_t> EntryIndices() const override;
    std::span<const std::int32_t> OtherIndices() const override;

    // The subset's lists lie inside the layer; a layer of another shape raises the discarded-layer
    // error rather than letting a calculation index past it.
    void CheckInside() const;

private:
    const session::KResultPart& part_;
};
