// Layer storage: access, growing with the session, discarding, copying and swapping.
#include "session/layer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/arg_string.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "script/core/type.h"
#include "script/core/variable_record.h"
#include "session/calculation_cancelled.h"

namespace session {

CalculationCancelled::CalculationCancelled() {
    SetMessage(LoadResString(kStrCalculationCancelled));
}
CalculationCancelled::~CalculationCancelled() = default;

void ThrowDiscardedLayer() {
    throw KError(kDiscardedLayerText);
}

KElement* LayerData::GetValues() {
    if (discarded_) ThrowDiscardedLayer();
    return pairs_.data();
}

const KElement* LayerData::GetValues() const {
    if (discarded_) ThrowDiscardedLayer();
    return pairs_.data();
}

KLayerAccess& LayerData::GetAccess() const {
    if (!variable_) script::ThrowUndefinedReference();
    return *static_cast<KLayerAccess*>(variable_->Value());
}

void LayerData::GetRow(RefTable& out, std::uint32_t r) const {
    if (r >= rows_) throw row_range_error(static_cast<int>(rows_));
    if (discarded_) {
        out = RefTable(KElement::Absent());
    } else {
        out.Clear();
        out.Fill(pairs_.data() + std::size_t{r} * rowStride_, 1, columns_);
    }
    out.entryIndex = static_cast<std::int32_t>(r);
}

void LayerData::GetColumn(RefTable& out, std::uint32_t c) const {
    if (c >= columns_) throw col_range_error(static_cast<int>(columns_));
    if (discarded_) {
        out = RefTable(KElement::Absent());
    } else {
        out.Clear();
        out.Fill(pairs_.data() + c, rowStride_, rows_);
    }
    out.entryIndex = static_cast<std::int32_t>(c);
}

void LayerData::Resize(std::uint32_t rows, std::uint32_t columns) {
    // The storage first: a shape that cannot be held leaves the layer as it was, never a shape without
    // its cells.
    if (discarded_) {
        pairs_.assign(columns, KElement::Absent());
        rows_ = rows;
        columns_ = columns;
        rowStride_ = 0;
        return;
    }
    pairs_.resize(static_cast<std::size_t>(rows) * columns, KElement::Absent());
    rows_ = rows;
    columns_ = columns;
    rowStride_ = columns;
}

void LayerData::AddColumns(std::uint32_t n) {
    if (n == 0) return;
    const std::uint32_t oldColumns = columns_;
    columns_ += n;
    if (discarded_) {
        pairs_.assign(columns_, KElement::Absent());
        return;
    }
    rowStride_ = columns_;
    pairs_.resize(static_cast<std::size_t>(CellCount()), KElement::Absent());
    // From the last row down, so that no pair is overwritten before it moved; row 0 stays where it is.
    for (std::uint32_t r = rows_; r-- > 1;) {
        KElement* from = pairs_.data() + std::size_t{r} * oldColumns;
        KElement* to = pairs_.data() + std::size_t{r} * columns_;
        std::copy_backward(from, from + oldColumns, to + oldColumns);
    }
    for (std::uint32_t r = 0; r < rows_; ++r) {
        KElement* row = pairs_.data() + std::size_t{r} * columns_;
        std::fill(row + oldColumns, row + columns_, KElement::Absent());
    }
}

void LayerData::AddRows(std::uint32_t n) {
    rows_ += n;
    if (!discarded_) pairs_.resize(static_cast<std::size_t>(CellCount()), KElement::Absent());
}

void LayerData::FitShape(std::uint32_t rows, std::uint32_t columns) {
    if (rows == rows_ && columns == columns_) return;
    if (discarded_ || columns == columns_) {
        // Rows are stored one after the other: the kept ones stay where they are.
        Resize(rows, columns);
        return;
    }
    std::vector<KElement> fitted(static_cast<std::size_t>(rows) * columns, KElement::Absent());
    const std::uint32_t keptRows = std::min(rows, rows_), keptColumns = std::min(columns, columns_);
    for (std::uint32_t r = 0; r < keptRows; ++r) {
        const KElement* from = pairs_.data() + std::size_t{r} * rowStride_;
        std::copy(from, from + keptColumns, fitted.data() + std::size_t{r} * columns);
    }
    pairs_.swap(fitted);
    rows_ = rows;
    columns_ = columns;
    rowStride_ = columns;
}

void LayerData::Discard() {
    discarded_ = true;
    rowStride_ = 0;
    std::vector<KElement>(columns_, KElement::Absent()).swap(pairs_);
}

void LayerData::Clear() {
    std::fill(pairs_.begin(), pairs_.end(), KElement::Absent());
}

std::size_t LayerData::CopyFrom(const LayerData& source) {
    if (&source == this) return pairs_.size() * sizeof(KElement);
    discarded_ = source.discarded_;
    if (pairs_.size() != source.pairs_.size() || rows_ != source.rows_ || columns_ != source.columns_)
        Resize(source.rows_, source.columns_);
    if (discarded_) {
        pairs_ = source.pairs_;
        rowStride_ = 0;
    } else {
        rowStride_ = columns_;
        // Both are present layers of the same shape here, each holding rows x columns pairs.
        std::copy(source.pairs_.begin(), source.pairs_.end(), pairs_.begin());
    }
    return pairs_.size() * sizeof(KElement);
}

void LayerData::Swap(LayerData& other) {
    pairs_.swap(other.pairs_);
    std::swap(rows_, other.rows_);
    std::swap(columns_, other.columns_);
    std::swap(discarded_, other.discarded_);
    std::swap(rowStride_, other.rowStride_);
}

std::uint64_t LayerData::Fingerprint() const {
    // Each 64-bit word goes in with an exclusive or and a multiplication by an odd number, both one-to-one,
    // so a change of any single pair always changes the digest (FNV-1a's constants, taken word by word).
    constexpr std::uint64_t kPrime = 1099511628211ull;
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](std::uint64_t word) { h = (h ^ word) * kPrime; };
    mix((std::uint64_t{rows_} << 32) | columns_);
    mix(discarded_ ? 1u : 0u);
    static_assert(sizeof(KElement) == sizeof(std::uint64_t));
    for (const KElement& e : pairs_) {
        std::uint64_t word;
        std::memcpy(&word, &e, sizeof word);
        mix(word);
    }
    return h;
}

KLayerAccessImpl& KLayerAccess::Impl() const {
    if (!impl_) script::ThrowUndefinedReference();
    return *impl_;
}

void KLayerAccess::SetFixedRange(bool fixed, float minimum, float maximum) const {
    KLayerAccessImpl& impl = Impl();
    impl.fixedRange = fixed;
    if (fixed) {
        impl.rangeMin = minimum;
        impl.rangeMax = maximum;
    }
}

} // namespace session
