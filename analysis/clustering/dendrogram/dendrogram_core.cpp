// The engine of a dendrogram result: codes, data table, similarity matrix, tree and their operations.
#include "analysis/clustering/dendrogram/dendrogram_core.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <new>
#include <string>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/similarity_computation.h"
#include "analysis/clustering/parallel.h"
#include "foundation/debug_stream.h"

namespace {

constexpr const char* kSimilarityRangeText =
    "Row or columns out of range in while settings correlation.\nDid you forget to call "
    "CluInitColSimil/CluInitSimil?";

// Leaf counts of inner nodes from their leaves, bottom-up.
void RecountLeaves(DendroNode& root) {
    std::vector<std::pair<DendroNode*, bool>> stack{{&root, false}};
    while (!stack.empty()) {
        auto& [node, expanded] = stack.back();
        if (!node->first) {
            node->leafCount = 1;
            stack.pop_back();
            continue;
        }
        if (!expanded) {
            expanded = true;
            DendroNode* a = node->first.get();
            DendroNode* b = node->second.get();
            stack.emplace_back(b, false);
            stack.emplace_back(a, false);
            continue;
        }
        node->leafCount = node->first->leafCount + node->second->leafCount;
        stack.pop_back();
    }
}

} // namespace

void DendrogramCore::SetLinkage(std::int32_t code) {
    clustering::CheckLinkageCode(code);
    linkage_ = code;
}

void DendrogramCore::SetCoefficient(std::int32_t code) {
    clustering::CheckCoefficientCode(code);
    coefficient_ = code;
}

void DendrogramCore::PrepareEntries(const PairingData& data) {
    const std::span<const std::int32_t> list = data.EntryIndices();
    const std::int32_t axis = data.Values().EntryAxisCount(rows_);
    entries_.assign(list.begin(), list.end());
    local_.assign(static_cast<std::size_t>(std::max(axis, 0)), -1);
    for (std::size_t p = 0; p < entries_.size(); ++p) {
        const std::int32_t e = entries_[p];
        assert(e >= 0 && e < axis);
        if (e >= 0 && e < axis) local_[static_cast<std::size_t>(e)] = static_cast<std::int32_t>(p) + 1;
    }
}

bool DendrogramCore::PrepareData(const PairingData& data, std::span<const std::int32_t> order,
                                 const ProgressLink& link) {
    link.SetStatusText("Preparing data matrix.");
    return clustering::CodeDataMatrix(data_, data.Values(), data.EntryIndices(), data.OtherIndices(), rows_,
                                      coefficient_, order, link, threads_);
}

bool DendrogramCore::ComputeSimilarities(const ProgressLink& link) {
    return clustering::ComputeSimilarities(data_, coefficient_, matrix_, link, threads_);
}

bool DendrogramCore::Calculate(const PairingData& data, const ProgressLink& link) {
    clustering::CheckLinkageCode(linkage_);
    clustering::CheckCoefficientCode(coefficient_);
    const auto start = std::chrono::steady_clock::now();
    InstallTree(nullptr, false);
    const bool custom = coefficient_ == clustering::kCustom;
    const bool largeSet = clustering::IsLargeSetLinkage(linkage_);
    const std::int32_t n = custom ? matrix_.Size() : static_cast<std::int32_t>(data.EntryIndices().size());
    if (n < 2) return false;

    // A run that cannot have its memory is refused before any work is done, with what it needs.
    if (!largeSet && clustering::ClusteringBytes(n, linkage_) > clustering::MemoryWithinReach())
        clustering::ThrowOutOfMemoryFor(n, linkage_);
    // Cells still to be made are of the tree this run replaces.
    {
        std::lock_guard<std::mutex> hold(cellsLock_);
        cellsPending_.store(false, std::memory_order_release);
        cellSource_.Release();
    }
    std::unique_ptr<DendroNode> tree;
    bool cellsToMake = false;
    TempDataMatrix source;
    try {
        // Neighbour joining works in a copy of the cells, whose storage is taken first: a run that
        // cannot have it fails before any work is done.
        SimilarityMatrix copy;
        if (linkage_ == clustering::kNeighbourJoining) copy.Allocate(n);
        // A small set's rows are filled so that the linkage starts with every leaf's row. In place of its
        // cells, which are then made when first read as a large set's are, unless the coded table they are
        // made from takes more room than they do (a few entries of many dimensions).
        const bool keep = custom || n <= clustering::kKeptCellsEntries;
        const bool tableSmaller =
            TempDataMatrix::BytesFor(n, static_cast<std::int32_t>(data.OtherIndices().size())) <
            SimilarityMatrix::CellCount(n) * sizeof(std::uint16_t);
        clustering::EntryRows rows;
        if (!largeSet && !custom && keep && linkage_ != clustering::kNeighbourJoining) {
            // The old cells go first: the rows take their room.
            if (tableSmaller) matrix_.Clear();
            rows.Allocate(n, threads_);
        }
        if (!custom) {
            // The similarities of a recalculation overwrite the old cells in place (a large set has
            // none); a run that fails before they are written keeps none of the old ones.
            if (largeSet) matrix_.Clear();
            bool coded = false;
            try {
                PrepareEntries(data);
                coded = PrepareData(data, {}, link);
            } catch (...) {
                matrix_.Clear();
                throw;
            }
            // Stopped while coding: as after a stop in the similarities, no cells are kept.
            if (!coded) {
                matrix_.Clear();
                data_.Release();
                return false;
            }
            if (!largeSet && !clustering::ComputeSimilarities(data_, coefficient_, matrix_, link, threads_,
                                                              rows.Size() > 0 ? &rows : nullptr, tableSmaller)) {
                data_.Release();
                return false;
            }
        }
        if (!link.KeepGoing()) {
            data_.Release();
            return false;
        }
        if (largeSet) {
            if (data_.HasStorage() && data_.EntryCount() == n)
                tree =
                    clustering::ClusterLargeSet(data_, linkage_ == clustering::kUpgmaLargeNp,
                                                coefficient_ == clustering::kSquaredPearson, link, threads_);
        } else if (linkage_ == clustering::kNeighbourJoining) {
            copy.CopyFrom(matrix_);
            tree = clustering::ClusterNeighbourJoining(copy, link);
        } else if (keep) {
            // Cells a script set cannot be made again and are kept.
            cellsToMake = rows.Size() > 0 && tableSmaller;
            tree = clustering::ClusterAgglomerative(matrix_, linkage_, link, threads_, true, 0,
                                                    rows.Size() > 0 ? &rows : nullptr);
        } else {
            try {
                tree = clustering::ClusterAgglomerative(matrix_, linkage_, link, threads_, false);
            } catch (...) {
                matrix_.Clear();
                throw;
            }
            // The run leaves the block's cells undefined. Its memory and the rows' go back to the
            // system; the cells are made again from the table only when something reads them.
            matrix_.Clear();
            clustering::ReleaseKeptBlocks();
            if (!link.KeepGoing()) {
                data_.Release();
                return false;
            }
            cellsToMake = true;
        }
        if (cellsToMake) source = std::move(data_);
        data_.Release();
    } catch (const std::bad_alloc&) {
        data_.Release();
        if (largeSet) clustering::ThrowOutOfMemory();
        clustering::ThrowOutOfMemoryFor(n, linkage_);
    } catch (const clustering::ClusteringOutOfMemory&) {
        data_.Release();
        if (largeSet) throw;
        clustering::ThrowOutOfMemoryFor(n, linkage_);
    }
    if (!tree || !link.KeepGoing()) return false;
    tree->OrderChildren();
    tree->Layout(true);
    if (!tree->MapLeafIndices(entries_)) return false;
    InstallTree(std::move(tree), true);
    if (cellsToMake) {
        std::lock_guard<std::mutex> hold(cellsLock_);
        cellSource_ = std::move(source);
        cellCoefficient_ = coefficient_;
        cellsPending_.store(true, std::memory_order_release);
    }
    time_ = static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
    return true;
}

void DendrogramCore::PrepareCustomSimilarity(const PairingData& data) {
    DropCells();
    PrepareEntries(data);
    PrepareData(data);
    matrix_.Allocate(static_cast<std::int32_t>(entries_.size()));
}

void DendrogramCore::SetSimilarity(std::int32_t i, std::int32_t j, float x) {
    const auto n = static_cast<std::uint32_t>(matrix_.Size());
    if (static_cast<std::uint32_t>(i) >= n || static_cast<std::uint32_t>(j) >= n)
        clustering::ThrowError(kSimilarityRangeText);
    if (i == j) return;
    matrix_.SetCell(i + 1, j + 1, SimilarityMatrix::Encode(x));
}

float DendrogramCore::SimilarityPercent(std::int32_t row1, std::int32_t row2) const {
    const auto percent = [](std::uint16_t cell) { return static_cast<float>((1.0 - cell * 0.0000625) * 100.0); };
    if (cellsPending_.load(std::memory_order_acquire)) {
        // While the cells are still to be made, the pair's own formula gives the cell that making them
        // all would.
        std::lock_guard<std::mutex> hold(cellsLock_);
        if (cellsPending_.load(std::memory_order_relaxed)) {
            const std::int32_t n = cellSource_.EntryCount();
            if (row1 < 1 || row1 > n || row2 < 1 || row2 > n) clustering::ThrowError(kSimilarityRangeText);
            if (row1 == row2) return 100.0f;
            return percent(SimilarityMatrix::Encode(
                clustering::PairSimilarity(cellSource_, cellCoefficient_, row1 - 1, row2 - 1)));
        }
    }
    const std::int32_t n = matrix_.Size();
    if (row1 < 1 || row1 > n || row2 < 1 || row2 > n) clustering::ThrowError(kSimilarityRangeText);
    if (row1 == row2) return 100.0f;
    return percent(matrix_.Cell(row1, row2));
}

void DendrogramCore::DropCells() {
    std::lock_guard<std::mutex> hold(cellsLock_);
    cellsPending_.store(false, std::memory_order_release);
    cellSource_.Release();
    matrix_.Clear();
}

void DendrogramCore::MakeCells() const {
    if (!cellsPending_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(cellsLock_);
    if (!cellsPending_.load(std::memory_order_relaxed)) return;
    try {
        // Nothing stops this computation, so it always completes.
        clustering::ComputeSimilarities(cellSource_, cellCoefficient_, matrix_, ProgressLink(), threads_);
    } catch (const std::bad_alloc&) {
        // Without room the cells stay to be made: a later request may find it.
        matrix_.Clear();
        return;
    } catch (const clustering::ClusteringOutOfMemory&) {
        matrix_.Clear();
        return;
    }
    cellSource_.Release();
    cellsPending_.store(false, std::memory_order_release);
}

void DendrogramCore::SetTree(const DendroNode& node, const PairingData& data) {
    std::unique_ptr<DendroNode> copy = node.DeepCopy();
    copy->parent = nullptr;
    copy->Layout(true);
    PrepareEntries(data);
    InstallTree(std::move(copy), true);
}

void DendrogramCore::CopyFrom(const DendrogramCore& other, const PairingData& data) {
    if (&other == this) return;
    DropCells();
    if (other.root_)
        SetTree(*other.root_, data);
    else
        InstallTree(nullptr, false);
    linkage_ = other.linkage_;
    coefficient_ = other.coefficient_;
    minCorr_ = other.minCorr_;
}

void DendrogramCore::Clear() {
    InstallTree(nullptr, false);
}

void DendrogramCore::MirrorNode(DendroNode* node) {
    if (!node || !root_ || !node->first) return;
    node->SwapChildren();
    root_->Layout(true);
    RebuildEndPoints();
}

void DendrogramCore::Clip(double percent, std::int32_t minimum, bool uncollapseFirst) {
    if (!root_) return;
    if (uncollapseFirst) root_->UncollapseAll();
    root_->CollapseBelow(ClipThreshold(percent), static_cast<std::uint32_t>(minimum));
    calculated_ = true;
}

std::int32_t DendrogramCore::ClipThreshold(double percent) {
    // (100 - p) * 160 is (1 - p / 100) * 16000 without the rounding of 0.01, which would turn 80 %
    // into 3199.
    const double threshold = std::trunc((100.0 - percent) * 160.0);
    if (!(threshold > -2147483648.0)) return INT32_MIN;
    if (threshold > 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(threshold);
}

void DendrogramCore::Reroot(DendroNode* p, std::int32_t a) {
    if (!root_ || linkage_ != clustering::kNeighbourJoining || a <= 0 || !p || !p->parent) return;
    DendroNode* q = p->parent;
    if (!q->parent) {
        DendroNode* sibling = q->first.get() == p ? q->second.get() : q->first.get();
        const std::int32_t total = p->branchLength + sibling->branchLength;
        p->branchLength = a;
        sibling->branchLength = total - a;
        return;
    }
    auto root = std::make_unique<DendroNode>();
    root->leafIndex = 0;
    auto rest = std::make_unique<DendroNode>();
    rest->branchLength = p->branchLength - a;
    rest->bootstrap = p->bootstrap;
    rest->parent = root.get();
    rest->RerootFrom(*p);
    auto own = p->DeepCopy();
    own->branchLength = a;
    root->first = std::move(rest);
    root->second = std::move(own);
    root->FixParents();
    // New inner nodes count their leaves, so the subtree sizes stay true after the reroot.
    RecountLeaves(*root);
    root->Layout(true);
    InstallTree(std::move(root), true);
    // For developers: the leaves of the rerooted tree, which must be the same set as before.
    std::vector<std::int32_t> leaves = endPoints_;
    std::sort(leaves.begin(), leaves.end());
    std::string line;
    for (std::size_t i = 0; i < leaves.size(); ++i)
        line += (i ? ", " : "") + std::to_string(leaves[i]);
    DebugOutput(line + "\n");
}

void DendrogramCore::InstallTree(std::unique_ptr<DendroNode> root, bool calculated) {
    nodeGroups_.clear();
    root_ = std::move(root);
    calculated_ = root_ != nullptr && calculated;
    selected_ = nullptr;
    ++generation_;
    token_ = root_ ? std::make_shared<const DendrogramTreeToken>(DendrogramTreeToken{this}) : nullptr;
    RebuildEndPoints();
}

void DendrogramCore::RebuildEndPoints() {
    if (root_)
        root_->GetLeaves(endPoints_);
    else
        endPoints_.clear();
}
