// Layers: one matrix of measurements over the session's rows and columns, its handle and its stored form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "script/core/element.h"

class ProgressLink;
class RefTable;
class XmlReader;
class XmlWriter;

namespace script {
class Expression;
class VariableRecord;
} // namespace script

namespace session {

class KLayerAccess;

// The pairs of one layer, row-major: pair (r, c) is at r * RowStride() + c. A discarded layer keeps one
// row of missing pairs (stride 0), so every row reads as that row, while its counts follow the session.
class LayerData {
public:
    LayerData() = default;

    std::uint32_t Rows() const { return rows_; }
    std::uint32_t Columns() const { return columns_; }
    std::uint32_t RowStride() const { return rowStride_; }
    bool IsDiscarded() const { return discarded_; }
    std::size_t PairCount() const { return pairs_.size(); }
    // Rows x columns in 64 bits; the pair count of a present layer.
    std::uint64_t CellCount() const { return std::uint64_t{rows_} * columns_; }

    // The pairs for calculation; raises "You cannot preform calculations on a discarded layer." when the
    // layer is discarded.
    KElement* GetValues();
    const KElement* GetValues() const;
    // The pairs without that check, for kernels that read a discarded layer as its single missing row.
    KElement* RawPairs() { return pairs_.data(); }
    const KElement* RawPairs() const { return pairs_.data(); }
    const std::vector<KElement>& Pairs() const { return pairs_; }

    // Pair (r, c) through the row stride; r and c must lie inside the counts.
    KElement& At(std::uint32_t r, std::uint32_t c) { return pairs_[std::size_t{r} * rowStride_ + c]; }
    const KElement& At(std::uint32_t r, std::uint32_t c) const {
        return pairs_[std::size_t{r} * rowStride_ + c];
    }

    script::VariableRecord* GetVariable() const { return variable_; }
    void SetVariable(script::VariableRecord* variable) { variable_ = variable; }
    // The handle the layer's variable holds; "Accessing undefined reference!" without one.
    KLayerAccess& GetAccess() const;

    // Row r (column c) into the vector, which records the index; a discarded layer gives the one missing
    // element that answers every index. Out of range: the row (column) range error with the count.
    void GetRow(RefTable& out, std::uint32_t r) const;
    void GetColumn(RefTable& out, std::uint32_t c) const;

    // Sets both counts; the pairs are kept by array index and new ones are missing. A discarded layer
    // keeps its single row of `columns` pairs.
    void Resize(std::uint32_t rows, std::uint32_t columns);
    // New missing columns at the end of every row; every old pair keeps its row and column.
    void AddColumns(std::uint32_t n);
    // New missing rows at the end.
    void AddRows(std::uint32_t n);
    // Takes the shape: every pair inside both shapes keeps its row and column, new ones are missing. A
    // discarded layer keeps its single row of `columns` pairs.
    void FitShape(std::uint32_t rows, std::uint32_t columns);
    // Frees the pairs and keeps one row of missing pairs; the counts stay.
    void Discard();
    // Every pair missing; the counts and the discarded state stay.
    void Clear();
    // Takes the source's contents and discarded state; gives the size of this layer's pairs in bytes.
    std::size_t CopyFrom(const LayerData& source);
    // Exchanges contents (storage, counts, discarded state, stride); variables stay with their layers.
    void Swap(LayerData& other);
    // A 64-bit digest of the counts, the discarded state and every pair's bits: a pair changed in any way
    // changes it.
    std::uint64_t Fingerprint() const;

    // The layer assignment of a script: a MEASUREMENT expression is evaluated once per cell with its layer
    // placeholders walking the cells in step; a LAYER expression is copied; any other is evaluated once.
    // A cancel ends in LayerCalculationCancelled, with the rows not reached left as they were.
    void AssignExpression(const script::Expression& expression, const ProgressLink& progress);

    // Element "Layer": Row, Column, Discarded, then the base64 payload of the pairs.
    void WriteXml(XmlWriter& writer) const;
    // Reads element "Layer". The payload must hold exactly the pairs of the stated shape (and the shape
    // must be the session's while a SessionLookup is active); otherwise the reader fails and this layer
    // stays unchanged.
    void ReadXml(XmlReader& reader);

private:
    std::vector<KElement> pairs_;
    std::uint32_t rows_ = 0;
    std::uint32_t columns_ = 0;
    bool discarded_ = false;
    std::uint32_t rowStride_ = 0;
    script::VariableRecord* variable_ = nullptr;
};

// One layer with its number in the session and its fixed display range.
class KLayerAccessImpl {
public:
    // What the session last noted of the layer's contents, and the state of its variable then (its record
    // and version): whether a command changed the layer is told from it, not from what the command names.
    struct ContentsNote {
        std::uint64_t fingerprint = 0;
        std::uint64_t serial = 0; // 0: never noted
        int version = 0;
    };

    LayerData data;
    std::uint32_t layerNumber = 0;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    bool fixedRange = false;
    ContentsNote note;
};

// The value of a LAYER variable: a shared handle; copies share the layer. Every access through an empty
// handle raises "Accessing undefined reference!".
class KLayerAccess {
public:
    // A handle to a fresh empty layer (0 x 0, no variable, number 0).
    KLayerAccess() : impl_(std::make_shared<KLayerAccessImpl>()) {}
    explicit KLayerAccess(std::shared_ptr<KLayerAccessImpl> impl) : impl_(std::move(impl)) {}
    static KLayerAccess Empty() { return KLayerAccess(std::shared_ptr<KLayerAccessImpl>()); }

    bool IsEmpty() const { return !impl_; }
    KLayerAccessImpl& Impl() const;
    LayerData& GetData() const { return Impl().data; }
    std::uint32_t LayerNumber() const { return Impl().layerNumber; }
    void SetLayerNumber(std::uint32_t n) const { Impl().layerNumber = n; }

    bool HasFixedRange() const { return Impl().fixedRange; }
    float GetRangeMin() const { return Impl().rangeMin; }
    float GetRangeMax() const { return Impl().rangeMax; }
    // The ends are stored only when fixed is set, so clearing the flag keeps the last range.
    void SetFixedRange(bool fixed, float minimum, float maximum) const;

    const std::shared_ptr<KLayerAccessImpl>& Shared() const { return impl_; }
    friend bool operator==(const KLayerAccess& a, const KLayerAccess& b) { return a.impl_ == b.impl_; }

private:
    std::shared_ptr<KLayerAccessImpl> impl_;
};

// The error text of a calculation on a discarded layer.
inline constexpr const char* kDiscardedLayerText = "You cannot preform calculations on a discarded layer.";
[[noreturn]] void ThrowDiscardedLayer();

} // namespace session
