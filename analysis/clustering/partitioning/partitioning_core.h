// The engine of a partitioning result: the cell tree of a pairing, its parameters and its layout.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "analysis/clustering/pairing_data.h"
#include "analysis/clustering/partitioning/partitioning_group.h"
#include "foundation/progress_link.h"

class XmlWriter;
class XmlReader;

// Everything of the stored partitioning except its ties to the session: the result part derives
// from it and supplies the pairing's data. A calculation holds the edit lock for its whole run and
// marks the part busy; edits from elsewhere (a window, a script) are refused meanwhile instead of
// changing the tree under the calculation.
class PartitioningCore {
public:
    // entriesAreRows false: a transposed partitioning of the columns. Builds the one-cell tree
    // unless `makeRoot` is false: a result part that supplies the pairing data itself is not complete
    // while this base is built, and calls InitRoot at the end of its own constructor.
    PartitioningCore(bool entriesAreRows, const PairingData& data, bool makeRoot = true);
    virtual ~PartitioningCore();
    PartitioningCore(const PartitioningCore&) = delete;
    PartitioningCore& operator=(const PartitioningCore&) = delete;

    bool EntriesAreRows() const { return rows_; }
    // For a result that learns its direction after construction (a factory-made part being adopted).
    void SetEntriesAreRows(bool rows) { rows_ = rows; }
    const PairingData& Data() const { return *data_; }

    std::int32_t maxGroups = 10;
    std::int32_t minEntries = 8;
    float reductionFactor = 0.8f;
    float minSeparation = 0.05f;
    // minEntries below 1 raises the script error and keeps the old parameters.
    void SetParameters(std::int32_t groups, std::int32_t entries, float reduction, float separation);

    bool HasRoot() const { return root_ != nullptr; }
    PartitioningGroup* GetRoot() const { return root_.get(); }
    // Every cell is held by a shared pointer, so a handle can keep one weakly and see it expire when
    // the cell leaves the tree.
    std::shared_ptr<PartitioningGroup> SharedRoot() const { return root_; }
    bool IsValid() const { return !busy_.load() && root_ != nullptr; }
    bool IsBusy() const { return busy_.load(); }
    // For reading the tree on one thread while a calculation may start on another: while a guard is
    // held the calculation waits before it changes anything, and a guard taken once it runs answers
    // false. Guards do not nest.
    class ReadGuard {
    public:
        explicit ReadGuard(const PartitioningCore& core) : hold_(core.readers_), ok_(core.IsValid()) {}
        explicit operator bool() const { return ok_; }

    private:
        std::lock_guard<std::mutex> hold_;
        bool ok_;
    };
    // Grows whenever cells are replaced or removed, so handles on cells can tell they are stale.
    std::uint64_t Generation() const { return generation_.load(); }
    void Touch() { ++generation_; }
    const std::vector<PartitioningGroup*>& Groups() const { return groups_; }
    // The memory a copy is reckoned to take: 4 G (N + 2 D) bytes for G cells, N entries and D
    // dimensions, plus the part itself.
    std::size_t SizeEstimate() const {
        const std::size_t n = root_ ? root_->members.size() : 0;
        return 4 * groups_.size() * (n + 2 * static_cast<std::size_t>(DimensionCount())) + sizeof(*this);
    }

    std::int32_t DimensionCount() const;
    std::int32_t DimensionIndex(std::int32_t i) const;
    float GetMinimum() const { return minimum_; }
    float GetMaximum() const { return maximum_; }
    void SetMinMax(float minimum, float maximum) {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    const PartitionRect& GetBounds() const { return bounds_; }

    // A fresh one-cell tree when the part is not valid; then statistics, range and layout. Does
    // nothing while a calculation runs (answers false then).
    bool InitRoot();
    void UpdateLayout();
    void GetSelectedGroups(std::vector<PartitioningGroup*>& cells) const;
    // The counts of the selected and grouped members of every cell; nothing while a calculation runs.
    void CountSelected(std::span<const std::uint8_t> flags);
    void CountGroupMembership(const std::function<std::span<const std::int32_t>(std::int32_t)>& groupsOf,
                              std::int32_t groupCount);

    // The edits of the window and the scripts; each answers false, changing nothing, while a
    // calculation runs.
    bool DeleteChildren(PartitioningGroup* cell);
    bool MergeSelected(PartitioningGroup* cell);
    bool SplitCell(PartitioningGroup* cell, std::uint32_t n, const ProgressLink& link);
    bool CollectGarbage();

    // The automatic partitioning from a fresh root. A cancel leaves the root without children; an
    // error (a discarded layer) too, and is passed on. Answers false when another calculation
    // holds the part.
    bool Calculate(const ProgressLink& link);
    void Clear();
    // A deep copy of another part's tree, range and parameters; statistics and layout redone.
    void CopyFrom(const PartitioningCore& other);
    // Replaces the tree (after reading it from a file); null clears it.
    void SetRoot(std::unique_ptr<PartitioningGroup> root);

    // The "Partitioning" element of the session document with the result part's time and program.
    void WriteXml(XmlWriter& writer, std::int32_t time, std::int32_t lastProgram) const;
    // Reads it back, checking the members against the pairing. Answers true when the part holds
    // what was stored; on false the tree is gone and the reader is in its error state, which the
    // result part recovers with its own message. time and lastProgram change only when stored.
    bool ReadXml(XmlReader& reader, std::int32_t& time, std::int32_t& lastProgram);

private:
    void ResetRoot();
    bool ReadElement(XmlReader& reader, std::int32_t& time, std::int32_t& lastProgram);

    bool rows_;
    const PairingData* data_;
    std::shared_ptr<PartitioningGroup> root_;
    std::vector<PartitioningGroup*> groups_;
    float minimum_ = 0.0f;
    float maximum_ = 0.0f;
    PartitionRect bounds_;
    std::atomic<bool> busy_{false};
    std::atomic<std::uint64_t> generation_{0};
    std::mutex editLock_;
    // Held by readers of the tree on other threads than a calculation's (see ReadGuard).
    mutable std::mutex readers_;
};
