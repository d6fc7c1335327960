// The engine of a dendrogram result: codes, data table, similarity matrix, tree and their operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/dendro_node.h"
#include "analysis/clustering/dendrogram/similarity_matrix.h"
#include "analysis/clustering/dendrogram/temp_data_matrix.h"
#include "analysis/clustering/pairing_data.h"
#include "foundation/progress_link.h"

class XmlWriter;
class XmlReader;
class TSXbinfile;
class BlockStatistics;
class DendrogramCore;

// One per installed tree. Handles on nodes keep it weakly: once the tree is replaced or deleted, or
// the result goes away, the handle sees the token expire and never follows its node pointer again.
struct DendrogramTreeToken {
    const DendrogramCore* owner;
};

// Everything of the stored dendrogram result except its ties to the session: the result part
// derives from it and supplies the pairing's data. The entries are the pairing's rows (row
// dendrogram) or columns; leaves of a calculated tree hold the entry's session index + 1.
class DendrogramCore {
public:
    explicit DendrogramCore(bool entriesAreRows) : rows_(entriesAreRows) {}
    virtual ~DendrogramCore() = default;
    DendrogramCore(const DendrogramCore&) = delete;
    DendrogramCore& operator=(const DendrogramCore&) = delete;

    bool EntriesAreRows() const { return rows_; }
    // For a result that learns its direction after construction (a factory-made part being adopted).
    void SetEntriesAreRows(bool rows) { rows_ = rows; }

    std::int32_t Linkage() const { return linkage_; }
    std::int32_t Coefficient() const { return coefficient_; }
    // Both raise the script error for a code outside its range and keep the old code then.
    void SetLinkage(std::int32_t code);
    void SetCoefficient(std::int32_t code);
    double MinCorr() const { return minCorr_; }
    void SetMinCorr(double value) { minCorr_ = value; }

    // The cells: a calculated tree's are made from the run's coded table when first asked for here
    // (on every core, without progress), and there are none when their memory cannot be had.
    SimilarityMatrix& Matrix() {
        MakeCells();
        return matrix_;
    }
    const SimilarityMatrix& Matrix() const {
        MakeCells();
        return matrix_;
    }
    // Whether there are cells, or cells to be made, without making them.
    bool HasCells() const { return CellsToMake() || matrix_.HasCells(); }
    // Whether the first look at Matrix() makes the cells.
    bool CellsToMake() const { return cellsPending_.load(std::memory_order_acquire); }
    TempDataMatrix& Data() { return data_; }
    const TempDataMatrix& Data() const { return data_; }

    // The tree; only a finished tree is ever installed.
    DendroNode* Root() { return root_.get(); }
    const DendroNode* Root() const { return root_.get(); }
    bool HasTree() const { return root_ != nullptr; }
    // A finished tree that was calculated, read, copied or set, not left over from a failed run.
    bool IsValid() const { return root_ != nullptr && calculated_; }
    // Grows with every replacement or deletion of the tree, so handles on nodes can tell they are stale.
    std::uint64_t Generation() const { return generation_; }
    // The current tree's token; empty without a tree.
    std::weak_ptr<const DendrogramTreeToken> TreeHandle() const { return token_; }
    // Whether a handle's token is that of this result's current tree.
    bool HoldsTree(const std::shared_ptr<const DendrogramTreeToken>& token) const {
        return token && token == token_;
    }

    DendroNode* Selected() { return selected_; }
    void SetSelected(DendroNode* node) { selected_ = node; }

    const std::vector<std::int32_t>& Entries() const { return entries_; }
    const std::vector<std::int32_t>& Local() const { return local_; }
    const std::vector<std::int32_t>& EndPoints() const { return endPoints_; }
    // Milliseconds the last calculation took.
    std::int32_t Time() const { return time_; }
    // The memory a copy of the result is reckoned to take: 148 bytes per entry and 256.
    std::size_t SizeEstimate() const { return entries_.size() * 148 + 256; }

    // Threads of the similarity computation: 0 = every core.
    void SetThreadCount(int threads) { threads_ = threads; }

    // Summaries of collapsed blocks that the views attach; they point into the tree, so every
    // replacement of the tree empties the list.
    void AddNodeGroup(std::shared_ptr<BlockStatistics> group) { nodeGroups_.push_back(std::move(group)); }
    const std::vector<std::shared_ptr<BlockStatistics>>& NodeGroups() const { return nodeGroups_; }
    void ClearNodeGroups() { nodeGroups_.clear(); }

    // Entries from the pairing's list, and Local (session index -> position + 1, -1 outside).
    void PrepareEntries(const PairingData& data);
    // Codes the pairing's values for the current coefficient; `order` resamples the dimensions. False
    // when `link` stopped it part way.
    bool PrepareData(const PairingData& data, std::span<const std::int32_t> order = {},
                     const ProgressLink& link = ProgressLink());
    // Fills the matrix from the data table; false when cancelled.
    bool ComputeSimilarities(const ProgressLink& link);

    // The whole calculation for the current codes. Answers true with a laid-out, calculated tree;
    // false with no tree when cancelled, when there are fewer than two entries or when no pair of
    // known distance remains before all entries are joined. Raises the out-of-memory error when the
    // run cannot get its memory, and the script error for codes out of range.
    bool Calculate(const PairingData& data, const ProgressLink& link);

    // For a script that fills the matrix itself: entries and data prepared, the matrix allocated
    // for every entry with every cell unknown (60100).
    void PrepareCustomSimilarity(const PairingData& data);
    // Similarity x of the 0-based entry positions i and j, clamped to [-1, 1] (NaN: unknown); i = j
    // does nothing; a position outside the matrix raises the script error.
    void SetSimilarity(std::int32_t i, std::int32_t j, float x);
    // Similarity in percent of the 1-based entry positions; 100 for equal positions. A position
    // outside the matrix, or no matrix, raises the same error.
    float SimilarityPercent(std::int32_t row1, std::int32_t row2) const;

    // Installs a deep copy of `node`'s subtree for the pairing's entries: laid out, calculated.
    void SetTree(const DendroNode& node, const PairingData& data);
    // Copies another result's tree (through SetTree), codes and MinCorr; the matrix is cleared.
    void CopyFrom(const DendrogramCore& other, const PairingData& data);
    // Deletes the tree.
    void Clear();
    // Exchanges a node's children, lays the tree out again and rebuilds EndPoints.
    void MirrorNode(DendroNode* node);
    // Collapses every cluster tighter than `percent` similarity with at least `minimum` leaves,
    // optionally clearing all collapsed marks first. Without a tree nothing happens.
    void Clip(double percent, std::int32_t minimum, bool uncollapseFirst);
    // Neighbour-joining trees only: moves the root onto P's edge at length a from P.
    void Reroot(DendroNode* p, std::int32_t a);

    // The distance threshold of a clip percentage: trunc((100 - percent) * 160), so 80 gives 3200.
    static std::int32_t ClipThreshold(double percent);

    // Support in percent for every inner node of the tree: how often its cluster reappears when the
    // dimensions are resampled and the data clustered again with the same codes (a neighbour-joining
    // tree also counts the complement of a cluster). Leaves and the root get -1. After a cancel the
    // support is taken over the simulations that completed; with none the old values stay. False
    // when nothing changed (no tree, no simulation asked for, or a cancel before the first one).
    // Raises the script error for a tree that does not fit the pairing's entries any more and for a
    // tree of a script-filled matrix, which cannot be resampled. `seed` starts the generator.
    bool Bootstrap(const PairingData& data, std::int32_t simulations, const ProgressLink& link,
                   std::uint32_t seed);
    // Builds a new tree by centroid clustering of the min-max scaled data and gives every inner node
    // the share, in percent, of randomised clusters of comparable size (0.714 to 1.4 times its own)
    // that are less compact than it (-1 when none was comparable). The random data draw every cell
    // from the same dimension of a random entry. The result then holds linkage 5 and coefficient 2.
    // A cancel before the first tree leaves no tree (false); later, the completed simulations count.
    bool EuclideanAnalysis(const PairingData& data, std::int32_t simulations, const ProgressLink& link,
                           std::uint32_t seed);

    // The "Dendrogram" element of the session document; `lastProgram` is the result part's own.
    void WriteXml(XmlWriter& writer, std::int32_t lastProgram) const;
    // Reads the element written above, checking every index against the pairing. Answers true when
    // the part holds what was stored (a tree, or none when none was stored). On false the tree is
    // gone and the reader is in its error state; the result part then recovers it with its own
    // message naming the layer and subset.
    bool ReadXml(XmlReader& reader, const PairingData& data, std::int32_t& lastProgram);

    // The dendrogram block of a comparison file: codes and the tree in preorder, for the pairing's
    // entries. False, with no tree, when the block is damaged or does not fit the session (the import
    // then reports the file as invalid).
    bool ReadCompTree(TSXbinfile& file, const PairingData& data);
    // The matrix block: MinCorr and the cells of every row for the entries of the tree block.
    bool ReadCompMatrix(TSXbinfile& file);

protected:
    bool ReadElement(XmlReader& reader, const PairingData& data, std::int32_t& lastProgram);
    // Installs a finished tree (or none) and clears the selection.
    void InstallTree(std::unique_ptr<DendroNode> root, bool calculated);
    void RebuildEndPoints();
    // The tree of the coded data table for the current codes (matrix and large-set linkages); null
    // when cancelled or when no tree can be made. Leaves hold the entry positions + 1. The matrix
    // holds no valid cells afterwards (a working copy's resample only).
    std::unique_ptr<DendroNode> ClusterCodedTable(const ProgressLink& link);
    void MarkTreeCalculated() { calculated_ = root_ != nullptr; }
    // No cells, and none to be made.
    void DropCells();

private:
    void MakeCells() const;

    bool rows_;
    std::int32_t linkage_ = clustering::kUpgma;
    std::int32_t coefficient_ = clustering::kPearson;
    double minCorr_ = 0.0;
    // Made on first use from `cellSource_` while `cellsPending_`: a run fills only its leaves' rows,
    // or works in the cells' block, and most never read the cells again.
    mutable SimilarityMatrix matrix_;
    TempDataMatrix data_;
    mutable TempDataMatrix cellSource_;
    std::int32_t cellCoefficient_ = clustering::kPearson;
    mutable std::atomic<bool> cellsPending_{false};
    mutable std::mutex cellsLock_;
    std::unique_ptr<DendroNode> root_;
    bool calculated_ = false;
    std::uint64_t generation_ = 0;
    std::shared_ptr<const DendrogramTreeToken> token_;
    std::vector<std::shared_ptr<BlockStatistics>> nodeGroups_;
    DendroNode* selected_ = nullptr;
    std::vector<std::int32_t> entries_;
    std::vector<std::int32_t> local_;
    std::vector<std::int32_t> endPoints_;
    std::int32_t time_ = 0;
    int threads_ = 0;
};
