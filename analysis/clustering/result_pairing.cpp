// The pairing data of a result part.
#include "analysis/clustering/result_pairing.h"

#include <limits>

#include "session/layer.h"
#include "session/result_part.h"
#include "session/subset_layer.h"

using session::LayerData;
using session::SubsetLayer;
using session::ThrowDiscardedLayer;

namespace {

// Session indices are unsigned in the subset and signed in the kernels; both are 32 bits wide and
// an index never exceeds the signed range, so the list is read as it is, without a copy.
std::span<const std::int32_t> AsSigned(std::span<const std::uint32_t> list) {
    return {reinterpret_cast<const std::int32_t*>(list.data()), list.size()};
}

} // namespace

MeasurementGrid ResultPairingData::Values() const {
    const SubsetLayer* owner = part_.Owner();
    const LayerData* layer = owner ? owner->Layer() : nullptr;
    if (!layer) return {};
    const KElement* pairs = layer->GetValues();
    if (layer->RowStride() != layer->Columns() || layer->PairCount() != layer->CellCount() ||
        layer->Rows() > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
        layer->Columns() > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        ThrowDiscardedLayer();
    return {std::span<const Measurement>(pairs, layer->PairCount()), static_cast<std::int32_t>(layer->Rows()),
            static_cast<std::int32_t>(layer->Columns())};
}

std::span<const std::int32_t> ResultPairingData::EntryIndices() const {
    return AsSigned(part_.GetEntryIndices());
}

std::span<const std::int32_t> ResultPairingData::OtherIndices() const {
    return AsSigned(part_.GetOtherIndices());
}

void ResultPairingData::CheckInside() const {
    const MeasurementGrid grid = Values();
    const bool rows = part_.Rows();
    const std::int32_t entryAxis = grid.EntryAxisCount(rows);
    const std::int32_t otherAxis = grid.DimensionAxisCount(rows);
    for (const std::int32_t e : EntryIndices())
        if (e < 0 || e >= entryAxis) ThrowDiscardedLayer();
    for (const std::int32_t d : OtherIndices())
        if (d < 0 || d >= otherAxis) ThrowDiscardedLayer();
}
