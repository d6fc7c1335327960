// Whole-layer kernels: accumulators, clipping, replacement, normalisation, statistics over subsets, ranks.
#include "session/layer_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "script/core/ref_table.h"
#include "session/layer.h"

namespace session {

namespace {

// Computes whole-layer results from the pairs of a source layer, writing them to a destination
// layer or to a vector. Cell transforms pass a lambda to ForEachPair or ForEachCell; subset
// extremes gather a Range per row or column and let ExtremeOf turn it into one element; the rank
// kernels copy present values into items that WriteRanks sorts and writes back. The kernels share
// no state and can run in any order. The two mean accumulators keep their own sums, so their pairs
// must be added before Result is asked for.
constexpr float kFloatMax = std::numeric_limits<float>::max();

// Written as >= so that a NaN error fails the comparison and counts as missing, just as a negative
// one does.
bool Present(const KElement& m) {
    return m.error >= 0.0f;
}

// The rows and columns that both layers have.
std::pair<std::uint32_t, std::uint32_t> CommonShape(const LayerData& a, const LayerData& b) {
    // Each dimension is limited on its own: 3 x 5 against 4 x 2 gives 3 x 2, which lies inside
    // both.
    return {std::min(a.Rows(), b.Rows()), std::min(a.Columns(), b.Columns())};
}

// Pair by pair in array order, over the pairs both layers hold.
template <class Op> void ForEachPair(LayerData& destination, const LayerData& source, Op op) {
    // Both GetValues calls come before the loop, so a discarded layer on either side raises its
    // error while the destination is still untouched. Each pair is read before its slot is
    // written, so one layer may serve as source and destination.
    KElement* out = destination.GetValues();
    const KElement* in = source.GetValues();
    const std::size_t n = std::min(destination.PairCount(), source.PairCount());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = op(in[i]);
}

// Every cell (i, j) of the common shape through the row strides.
template <class Op> void ForEachCell(LayerData& destination, const LayerData& source, Op op) {
    // At goes through the stride without testing for a discarded layer, so a caller that needs
    // real pairs must make that test itself before coming here.
    const auto [rows, columns] = CommonShape(destination, source);
    for (std::uint32_t i = 0; i < rows; ++i)
        for (std::uint32_t j = 0; j < columns; ++j)
            destination.At(i, j) = op(source.At(i, j), i, j);
}

// The order of ranks and sort keys: ascending, NaN after every number.
bool KeyLess(float a, float b) {
    // A plain a < b calls NaN equivalent to every number, which breaks the ordering std::sort
    // requires. Here 5 comes before NaN, NaN never comes before 5, and two NaNs are equivalent.
    return a < b || (!std::isnan(a) && std::isnan(b));
}
bool SameKey(float a, float b) {
    // NaN == NaN is false, so without the second test each NaN would form a run of its own and get
    // a separate rank. It must agree with KeyLess on what counts as equal.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The key is a copy of the value, so ranks can overwrite the pairs it came from. The position
// counts in units of the stride given to WriteRanks: a column for RankRows, a row for RankColumns,
// a flat index for RankLayer.
struct RankItem {
    float key;
    std::size_t position;
};

// Sorts the items by key and writes (average place, 0) at every position of each run of equal keys.
void WriteRanks(std::vector<RankItem>& items, KElement* destination, std::size_t stride) {
    // Equal keys fall back to their position, which makes the sorted order fully determined; the
    // ranks don't depend on it, since a whole run gets one value.
    std::sort(items.begin(), items.end(), [](const RankItem& a, const RankItem& b) {
        return KeyLess(a.key, b.key) || (!KeyLess(b.key, a.key) && a.position < b.position);
    });
    std::size_t p = 0;
    // Each pass handles one run of equal keys. For keys 1, 4, 4, 9 the runs are [0, 1), [1, 3) and
    // [3, 4), giving ranks 0, 1 + 1/2 = 1.5, 1.5 and 3. The end starts at p + 1, so every pass
    // moves forward.
    while (p < items.size()) {
        std::size_t end = p + 1;
        while (end < items.size() && SameKey(items[end].key, items[p].key))
            ++end;
        // Places p .. end - 1 averaged: p + (n - 1) / 2.
        const auto rank = static_cast<float>(static_cast<double>(p) + static_cast<double>(end - p - 1) / 2.0);
        for (std::size_t k = p; k < end; ++k)
            destination[items[k].position * stride] = KElement(rank, 0.0f);
        p = end;
    }
}

// Tells ExtremeOf what to make of a finished Range, so one scan over rows and one over columns
// serve all the extremes. The two folds differ in their guard against a small divisor.
enum class Extreme { Minimum, Maximum, RowFold, ColFold };

// Smallest and largest present values of a run of pairs.
struct Range {
    // The ends start crossed, so the first ordinary value replaces both. They mean nothing until
    // any is set.
    float low = kFloatMax;
    float high = -kFloatMax;
    bool any = false;
    void Add(const KElement& m) {
        if (!Present(m)) return;
        any = true;
        // The running end must stay the first argument: std::min and std::max return it when the
        // comparison with a NaN value is false, so a NaN leaves both ends as they were.
        low = std::min(low, m.value);
        high = std::max(high, m.value);
    }
};

KElement ExtremeOf(const Range& range, Extreme kind) {
    // Without this test the crossed starting ends would come out as results.
    if (!range.any) return KElement(0.0f, 0.0f);
    switch (kind) {
    case Extreme::Minimum:
        return KElement(range.low, 0.0f);
    case Extreme::Maximum:
        return KElement(range.high, 0.0f);
    case Extreme::RowFold:
        // The quotient keeps its sign and only the guard uses the magnitude: low 2 and high 8 give
        // 4, low -2 and high 8 give -4, and low 0.0005 gives (0, 0).
        return std::fabs(range.low) > 0.001f ? KElement(range.high / range.low, 0.0f) : KElement(0.0f, 0.0f);
    case Extreme::ColFold:
        return KElement(range.high / range.low, 0.0f);
    }
    // Every enumerator returns inside the switch; this covers a value outside the enumeration.
    return KElement(0.0f, 0.0f);
}

void SubsetRowExtremes(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                       std::span<const std::uint32_t> columns, Extreme kind) {
    // Must come before the loop: the elements set below are the only ones present afterwards,
    // whatever the vector held before.
    result.MakeAbsent();
    for (std::uint32_t r : rows) {
        // Subset indices beyond the layer are skipped, because At does no range check. The result
        // is stored under the layer's row number, not the place in the subset, so the subset's
        // order and repeated entries don't change it.
        if (r >= layer.Rows()) continue;
        Range range;
        for (std::uint32_t c : columns)
            if (c < layer.Columns()) range.Add(layer.At(r, c));
        const KElement e = ExtremeOf(range, kind);
        result.Set(r, e.value, e.error);
    }
}

void SubsetColExtremes(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                       std::span<const std::uint32_t> columns, Extreme kind) {
    // Same scheme as SubsetRowExtremes with the roles exchanged: one Range per listed column,
    // stored under the column's number.
    result.MakeAbsent();
    for (std::uint32_t c : columns) {
        if (c >= layer.Columns()) continue;
        Range range;
        for (std::uint32_t r : rows)
            if (r < layer.Rows()) range.Add(layer.At(r, c));
        const KElement e = ExtremeOf(range, kind);
        result.Set(c, e.value, e.error);
    }
}

// s / mean over the present values: s from the squared deviations with divisor n - 1.
template <class Pairs> KElement CoefficientOfVariation(Pairs pairs) {
    // The visitor is run twice, first for the mean and then for the deviations, so it must deliver
    // the same pairs both times. An index listed twice in the subset counts twice. Values 2, 4, 6
    // give mean 4, squares 8, s = sqrt(8 / 2) = 2 and the result 0.5.
    double sum = 0.0;
    std::size_t n = 0;
    pairs([&](const KElement& m) {
        if (!Present(m)) return;
        sum += m.value;
        ++n;
    });
    // With one value the divisor n - 1 below would be 0.
    if (n <= 1) return KElement(0.0f, 0.0f);
    const double mean = sum / static_cast<double>(n);
    if (mean == 0.0) return KElement(0.0f, 0.0f);
    double squares = 0.0;
    pairs([&](const KElement& m) {
        if (!Present(m)) return;
        const double d = m.value - mean;
        squares += d * d;
    });
    const double s = std::sqrt(squares / static_cast<double>(n - 1));
    return KElement(static_cast<float>(s / mean), 0.0f);
}

KElement NormalizedPair(const KElement& x, const KElement& m, const KElement& d) {
    // Only x and m are tested here; d goes to Divide as it is, and the division decides what its
    // error means.
    if (!Present(x) || !Present(m)) return KElement::Absent();
    // The products are formed in double and narrowed once at the end. Errors 3 and 4 give 5.
    const double error =
        std::sqrt(static_cast<double>(x.error) * x.error + static_cast<double>(m.error) * m.error);
    const KElement t(x.value - m.value, static_cast<float>(error));
    return t.Divide(d);
}

} // namespace

KElement MeanAccumulator::Result() {
    const std::size_t n = values_.size();
    if (n == 0) return KElement::Absent();
    const auto count = static_cast<float>(n);
    const float mean = sum_ / count;
    // Rebuilt from the stored values on every call, so Result can be asked for again after further
    // pairs are added. Values 1 and 3 with errors of 1 give mean 2, spread 2 / (2 * 1) = 1, v = 1
    // + 2 / 4 = 1.5 and an error of about 1.22.
    spread_ = 0.0f;
    for (float x : values_)
        spread_ += (x - mean) * (x - mean);
    // A single value has spread 0 and would otherwise be divided by 0; skipping it leaves just the
    // pair's own error.
    if (n > 1) spread_ /= count * (count - 1.0f);
    const float v = spread_ + errorSquares_ / (count * count);
    return KElement(mean, std::sqrt(v));
}

KElement WeightedMeanAccumulator::Result() {
    const std::size_t n = values_.size();
    if (n == 0) return KElement::Absent();
    // Values 10 and 20 with errors 1 and 2 have weights 1 and 0.25, so the mean is 15 / 1.25 = 12.
    // The spread is 4 / 1 + 64 / 4 = 20, and v = 0.8 + 20 / (1.25 * 2) = 8.8.
    const float mean = sum_ / weights_;
    spread_ = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        spread_ += (values_[i] - mean) * (values_[i] - mean) / squaredErrors_[i];
    const float v = 1.0f / weights_ + spread_ / (weights_ * static_cast<float>(n));
    return KElement(mean, std::sqrt(v));
}

void ClipLayerValues(LayerData& destination, const LayerData& source, float minimum, float maximum,
                     bool invalidate) {
    ForEachPair(destination, source, [&](const KElement& m) {
        if (!Present(m)) return m;
        // A NaN value fails both comparisons and passes through. With bounds 0 and 10, (12, 0.5)
        // becomes (10, 0.5), or missing under invalidate.
        if (m.value < minimum) return invalidate ? KElement::Absent() : KElement(minimum, m.error);
        if (m.value > maximum) return invalidate ? KElement::Absent() : KElement(maximum, m.error);
        return m;
    });
}

void ClipLayerErrors(LayerData& destination, const LayerData& source, float minimum, float maximum,
                     bool invalidate) {
    ForEachPair(destination, source, [&](const KElement& m) {
        // This test must come first: a missing pair's error of -1 would otherwise be raised to the
        // minimum, turning it into a present measurement.
        if (!Present(m)) return m;
        if (m.error < minimum) return invalidate ? KElement::Absent() : KElement(m.value, minimum);
        if (m.error > maximum) return invalidate ? KElement::Absent() : KElement(m.value, maximum);
        return m;
    });
}

void ImputeWithElement(LayerData& destination, const LayerData& source, const KElement& replacement) {
    ForEachCell(destination, source, [&](const KElement& m, std::uint32_t, std::uint32_t) {
        return Present(m) ? m : replacement;
    });
}

void ImputeWithRowVector(LayerData& destination, const LayerData& source, const RefTable& byColumn) {
    ForEachCell(destination, source, [&](const KElement& m, std::uint32_t, std::uint32_t j) {
        // The vector is consulted only for missing pairs; a present pair returns before the
        // lookup.
        if (Present(m)) return m;
        const KElement r = byColumn.At(j);
        return Present(r) ? r : KElement(0.0f, 0.0f);
    });
}

void ImputeWithColumnVector(LayerData& destination, const LayerData& source, const RefTable& byRow) {
    ForEachCell(destination, source, [&](const KElement& m, std::uint32_t i, std::uint32_t) {
        if (Present(m)) return m;
        const KElement r = byRow.At(i);
        return Present(r) ? r : KElement(0.0f, 0.0f);
    });
}

void NormalizeRows(LayerData& destination, const LayerData& source, const RefTable& m, const RefTable& d) {
    // Called only for the discarded-layer check, which ForEachCell doesn't make; both calls
    // precede the first write.
    destination.GetValues();
    source.GetValues();
    ForEachCell(destination, source, [&](const KElement& x, std::uint32_t i, std::uint32_t) {
        return NormalizedPair(x, m.At(i), d.At(i));
    });
}

void NormalizeColumns(LayerData& destination, const LayerData& source, const RefTable& m, const RefTable& d) {
    destination.GetValues();
    source.GetValues();
    ForEachCell(destination, source, [&](const KElement& x, std::uint32_t, std::uint32_t j) {
        return NormalizedPair(x, m.At(j), d.At(j));
    });
}

void RowCoefficientsOfVariation(const LayerData& layer, std::span<const std::uint32_t> subsetColumns,
                                RefTable& result) {
    for (std::uint32_t r = 0; r < layer.Rows(); ++r) {
        // The lambda walks the subset afresh on each call, as the two passes of
        // CoefficientOfVariation need, and drops columns the layer doesn't have.
        const KElement cv = CoefficientOfVariation([&](auto&& visit) {
            for (std::uint32_t c : subsetColumns)
                if (c < layer.Columns()) visit(layer.At(r, c));
        });
        result.Set(r, cv.value, cv.error);
    }
}

void ColumnCoefficientsOfVariation(const LayerData& layer, std::span<const std::uint32_t> subsetRows,
                                   RefTable& result) {
    for (std::uint32_t c = 0; c < layer.Columns(); ++c) {
        const KElement cv = CoefficientOfVariation([&](auto&& visit) {
            for (std::uint32_t r : subsetRows)
                if (r < layer.Rows()) visit(layer.At(r, c));
        });
        result.Set(c, cv.value, cv.error);
    }
}

void SubsetRowMinimum(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                      std::span<const std::uint32_t> columns) {
    SubsetRowExtremes(result, layer, rows, columns, Extreme::Minimum);
}
void SubsetRowMaximum(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                      std::span<const std::uint32_t> columns) {
    SubsetRowExtremes(result, layer, rows, columns, Extreme::Maximum);
}
void SubsetRowFoldChange(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                         std::span<const std::uint32_t> columns) {
    SubsetRowExtremes(result, layer, rows, columns, Extreme::RowFold);
}
void SubsetColMinimum(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                      std::span<const std::uint32_t> columns) {
    SubsetColExtremes(result, layer, rows, columns, Extreme::Minimum);
}
void SubsetColMaximum(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                      std::span<const std::uint32_t> columns) {
    SubsetColExtremes(result, layer, rows, columns, Extreme::Maximum);
}
void SubsetColFoldChange(RefTable& result, const LayerData& layer, std::span<const std::uint32_t> rows,
                         std::span<const std::uint32_t> columns) {
    SubsetColExtremes(result, layer, rows, columns, Extreme::ColFold);
}

void RankRows(LayerData& destination, const LayerData& source) {
    const auto [rows, columns] = CommonShape(destination, source);
    // Taking the address of At(r, 0) below needs at least one column.
    if (columns == 0) return;
    std::vector<RankItem> items;
    items.reserve(columns);
    for (std::uint32_t r = 0; r < rows; ++r) {
        items.clear();
        for (std::uint32_t c = 0; c < columns; ++c) {
            const KElement& m = source.At(r, c);
            if (Present(m))
                items.push_back({m.value, c});
            else
                destination.At(r, c).error = -1.0f;
        }
        // The row's keys have all been copied by now, so ranking a layer into itself is possible.
        // Positions are columns, hence stride 1.
        WriteRanks(items, &destination.At(r, 0), 1);
    }
}

void RankColumns(LayerData& destination, const LayerData& source) {
    KElement* out = destination.GetValues();
    const KElement* in = source.GetValues();
    const auto [rows, columns] = CommonShape(destination, source);
    std::vector<RankItem> items;
    items.reserve(rows);
    for (std::uint32_t c = 0; c < columns; ++c) {
        items.clear();
        for (std::uint32_t r = 0; r < rows; ++r) {
            const KElement& m = in[std::size_t{r} * source.RowStride() + c];
            if (Present(m))
                items.push_back({m.value, r});
            else
                out[std::size_t{r} * destination.RowStride() + c].error = -1.0f;
        }
        // Starting at the column's first pair and stepping by the destination's stride, position r
        // lands on cell (r, c).
        WriteRanks(items, out + c, destination.RowStride());
    }
}

void RankLayer(LayerData& destination, const LayerData& source) {
    KElement* out = destination.GetValues();
    const KElement* in = source.GetValues();
    const auto [rows, columns] = CommonShape(destination, source);
    std::vector<RankItem> items;
    items.reserve(static_cast<std::size_t>(rows) * columns);
    // Flat positions of the destination, so that layers of different shapes meet cell by cell.
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c) {
            const KElement& m = in[std::size_t{r} * source.RowStride() + c];
            // The row offset is already included, so WriteRanks gets stride 1: with a destination
            // stride of 4, cell (2, 1) has position 9.
            const std::size_t position = std::size_t{r} * destination.RowStride() + c;
            if (Present(m))
                items.push_back({m.value, position});
            else
                out[position].error = -1.0f;
        }
    WriteRanks(items, out, 1);
}

} // namespace session
