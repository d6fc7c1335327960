// The engine of a partitioning result: the cell tree of a pairing, its parameters and its layout.
#include "analysis/clustering/partitioning/partitioning_core.h"

#include <cmath>
#include <limits>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/clustering_strings.h"
#include "foundation/arg_string.h"

// Owns the cell tree of one partitioning and keeps what is derived from it in step: the flat cell
// list, the value range, the layout and a generation number. The tree starts as a single root cell
// holding the subset's entries; a calculation, a copy or an edit then changes it, and UpdateLayout
// rebuilds the list of raw cell pointers afterwards. Edits and calculations compete for editLock_
// without waiting, while readers_ and busy_ keep a calculation from starting in the middle of a
// guarded read.
PartitioningCore::PartitioningCore(bool entriesAreRows, const PairingData& data, bool makeRoot)
    : rows_(entriesAreRows), data_(&data) {
    if (makeRoot) InitRoot();
}

PartitioningCore::~PartitioningCore() = default;

void PartitioningCore::SetParameters(std::int32_t groups, std::int32_t entries, float reduction,
                                     float separation) {
    if (entries < 1) clustering::ThrowError(LoadResString(clustering::kStrMinEntriesTooSmall));
    maxGroups = groups;
    minEntries = entries;
    reductionFactor = reduction;
    minSeparation = separation;
}

std::int32_t PartitioningCore::DimensionCount() const {
    return static_cast<std::int32_t>(data_->OtherIndices().size());
}

// Maps a position within the subset to a layer number: with the dimensions {2, 5}, position 1
// gives 5. The position is not checked and must lie below DimensionCount().
std::int32_t PartitioningCore::DimensionIndex(std::int32_t i) const {
    return data_->OtherIndices()[static_cast<std::size_t>(i)];
}

// Leaves groups_ pointing at cells of the old tree and the new root without statistics, so callers
// go on with CalcStats and UpdateLayout.
void PartitioningCore::ResetRoot() {
    auto root = std::make_shared<PartitioningGroup>(this);
    const std::span<const std::int32_t> entries = data_->EntryIndices();
    root->members.assign(entries.begin(), entries.end());
    root_ = std::move(root);
    ++generation_;
}

bool PartitioningCore::InitRoot() {
    // A calculation starting on another thread waits until the tree stands.
    std::lock_guard<std::mutex> hold(readers_);
    if (busy_.load()) return false;
    if (!IsValid()) ResetRoot();
    // Only the root is computed anew; the cells below it keep the statistics they have.
    root_->CalcStats();
    // The range starts inverted because UpdateMinMax only widens it, so the first value sets both
    // ends.
    minimum_ = std::numeric_limits<float>::max();
    maximum_ = -minimum_;
    root_->UpdateMinMax(minimum_, maximum_);
    UpdateLayout();
    return true;
}

// Must run after every change of the tree, since groups_ holds raw pointers that do not keep a
// cell alive.
void PartitioningCore::UpdateLayout() {
    groups_.clear();
    if (!root_) return;
    root_->CollectAll(groups_);
    const float total = static_cast<float>(root_->members.size());
    for (PartitioningGroup* g : groups_) {
        const float share = total > 0.0f ? 50.0f * static_cast<float>(g->members.size()) / total : 0.0f;
        // Scales the radius by the logarithm of the cell's share of the root's members. The root
        // has share 50 and radius 100; a cell with half the members has share 25 and a radius of
        // about 91, one with a tenth has share 5 and about 68.
        g->radius = 100.0f * std::sqrt(std::log(share + 1.0f) / std::log(51.0f));
    }
    root_->Layout();
    // Place gets the bounds by reference, so they go back to the empty rectangle first and no
    // extent of a former tree carries over.
    bounds_ = PartitionRect();
    root_->Place(0.0f, 0.0f, 0.0f, bounds_);
}

void PartitioningCore::GetSelectedGroups(std::vector<PartitioningGroup*>& cells) const {
    cells.clear();
    for (PartitioningGroup* g : groups_)
        if (g->selected) cells.push_back(g);
}

void PartitioningCore::CountSelected(std::span<const std::uint8_t> flags) {
    // The guard lives until the end of the if statement, so a calculation cannot replace the cells
    // during the count.
    if (const ReadGuard guard(*this); guard) root_->CountSelected(flags);
}

void PartitioningCore::CountGroupMembership(
    const std::function<std::span<const std::int32_t>(std::int32_t)>& groupsOf, std::int32_t groupCount) {
    if (const ReadGuard guard(*this); guard) root_->CountGroupMembership(groupsOf, groupCount);
}

bool PartitioningCore::DeleteChildren(PartitioningGroup* cell) {
    std::unique_lock lock(editLock_, std::try_to_lock);
    if (!lock || busy_.load() || !cell) return false;
    cell->ClearChildren();
    ++generation_;
    if (root_) root_->UpdateMinMax(minimum_, maximum_);
    // The cell list must not keep the released cells.
    UpdateLayout();
    return true;
}

bool PartitioningCore::MergeSelected(PartitioningGroup* cell) {
    std::unique_lock lock(editLock_, std::try_to_lock);
    if (!lock || busy_.load() || !cell) return false;
    cell->MergeSelectedChildren();
    ++generation_;
    if (root_) root_->UpdateMinMax(minimum_, maximum_);
    UpdateLayout();
    return true;
}

bool PartitioningCore::SplitCell(PartitioningGroup* cell, std::uint32_t n, const ProgressLink& link) {
    std::unique_lock lock(editLock_, std::try_to_lock);
    if (!lock || busy_.load() || !cell) return false;
    // Raised before the split, so handles on the old children turn stale even when Split throws.
    ++generation_;
    try {
        cell->Split(n, link);
    } catch (...) {
        // The children may already have changed when the error arrives, so the cell list is
        // rebuilt before it is passed on.
        UpdateLayout();
        throw;
    }
    UpdateLayout();
    return true;
}

bool PartitioningCore::CollectGarbage() {
    std::unique_lock lock(editLock_, std::try_to_lock);
    if (!lock || busy_.load() || !root_) return false;
    root_->CollectGarbage(nullptr);
    ++generation_;
    UpdateLayout();
    return true;
}

bool PartitioningCore::Calculate(const ProgressLink& link) {
    std::unique_lock lock(editLock_, std::try_to_lock);
    if (!lock) return false;
    // Checked before the root is replaced, so a bad parameter leaves the previous tree standing.
    if (minEntries < 1) clustering::ThrowError(LoadResString(clustering::kStrMinEntriesTooSmall));
    {
        // A window reading the tree on its own thread finishes first; later ones see the part busy.
        std::lock_guard<std::mutex> hold(readers_);
        busy_.store(true);
    }
    // Clears the busy mark on every way out, exceptions included. Being declared after the lock,
    // it is destroyed first, so the part is no longer busy when the edit lock opens.
    struct Done {
        std::atomic<bool>& busy;
        ~Done() { busy.store(false); }
    } done{busy_};
    ResetRoot();
    root_->CalcStats();
    minimum_ = std::numeric_limits<float>::max();
    maximum_ = -minimum_;
    root_->UpdateMinMax(minimum_, maximum_);
    UpdateLayout();
    try {
        root_->AutoSplit(static_cast<std::uint32_t>(maxGroups), static_cast<std::uint32_t>(minEntries),
                         reductionFactor, minSeparation, link);
    } catch (...) {
        root_->ClearChildren();
        UpdateLayout();
        throw;
    }
    // A cancelled run still answers true, with the one-cell tree as its result; false means that
    // the edit lock was taken.
    if (!link.KeepGoing()) root_->ClearChildren();
    ++generation_;
    UpdateLayout();
    return true;
}

void PartitioningCore::Clear() {
    root_.reset();
    groups_.clear();
    ++generation_;
}

void PartitioningCore::CopyFrom(const PartitioningCore& other) {
    if (&other == this || busy_.load()) return;
    root_ = other.root_ ? std::make_shared<PartitioningGroup>(*other.root_) : nullptr;
    if (root_) {
        std::vector<PartitioningGroup*> cells;
        root_->CollectAll(cells);
        // Copied cells still name the source part as owner. CalcStats reads its data through that
        // link, so each cell has to point to this part before InitRoot runs.
        for (PartitioningGroup* g : cells)
            g->owner = this;
    }
    ++generation_;
    minimum_ = other.minimum_;
    maximum_ = other.maximum_;
    maxGroups = other.maxGroups;
    minEntries = other.minEntries;
    reductionFactor = other.reductionFactor;
    minSeparation = other.minSeparation;
    // When the source had no tree, this builds the one-cell tree, so the copy ends up with a root
    // either way.
    InitRoot();
}

// Statistics and range are left as they are; only the cell list and the layout follow the new
// tree.
void PartitioningCore::SetRoot(std::unique_ptr<PartitioningGroup> root) {
    root_ = std::move(root);
    ++generation_;
    UpdateLayout();
}
