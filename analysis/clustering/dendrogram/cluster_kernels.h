// The tree builders of dendrograms: agglomerative linkages, neighbour joining and the large-set chains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "analysis/clustering/dendrogram/agglomeration_storage.h"
#include "analysis/clustering/dendrogram/dendro_node.h"
#include "analysis/clustering/dendrogram/similarity_matrix.h"
#include "analysis/clustering/dendrogram/temp_data_matrix.h"
#include "foundation/progress_link.h"

namespace clustering {

// Each builder answers the finished tree, or null when there is none to give: fewer entries than
// the method needs, a cancel through the link, or (agglomerative) no pair of known distance left
// before all entries are joined. A partial tree is never handed out. Leaves carry the entry's
// position + 1 as leaf index.

// What a run took besides the matrix's block: the most bytes it held at once in the blocks its pools
// of rows share (a run in the block takes the rest of its rows from the room the triangle frees).
struct AgglomerationMemory {
    std::size_t ownBytes = 0;
};

// UPGMA, Ward, single and complete linkage on the cells of the matrix. With `keepCells` the cells stay
// as they are, and the run takes rows of cells for every entry besides: about twice the matrix again.
// Without, the run uses the matrix's block as its working storage and takes blocks of its own besides
// for at most a seventh of the matrix, as far as the merged clusters' rows leave room (and beyond the
// fewest rows a batch of leaves takes), and the cells are undefined afterwards (they must be made again). Large sets spread each merge step over
// `threads` (0: every core); `leafRows`, when positive, bounds the leaves that hold rows of their own
// at once. `rows`, filled with the cells beside the matrix, gives every leaf its row (the run keeps
// the cells and takes the rows' block). The tree depends on none of these. `memory`, when given,
// learns what the run took.
std::unique_ptr<DendroNode> ClusterAgglomerative(SimilarityMatrix& cells, std::int32_t linkage,
                                                 const ProgressLink& link, int threads = 0,
                                                 bool keepCells = true, std::int32_t leafRows = 0,
                                                 EntryRows* rows = nullptr, AgglomerationMemory* memory = nullptr);

// Whether a search for a cluster's nearest neighbour starts from the smallest cells its row had at
// the last full scan (the default), for the runs that start afterwards. Either way gives the same tree;
// the switch lets the two be compared.
void UseNearestLists(bool use);
bool NearestListsUsed();

// Up to this many entries a clustering keeps the matrix's cells: the rows beside them cost less than
// a gigabyte, and computing the cells again would cost time.
inline constexpr std::int32_t kKeptCellsEntries = 16384;

// About the memory, in bytes, that the tree of n entries takes with a linkage besides the session's
// data: the matrix of n (n + 1) bytes with, for the linkages 0 to 3, the rows of a set that keeps its
// cells (some 3 times the matrix) or the share of one that works in the matrix's block (0.25), and
// with neighbour joining its copy of the matrix. 0 for the large-set linkages, which need no matrix.
std::uint64_t ClusteringBytes(std::int64_t n, std::int32_t linkage);

// Neighbour joining on the matrix cells, which it overwrites (run it on a copy).
std::unique_ptr<DendroNode> ClusterNeighbourJoining(SimilarityMatrix& matrix, const ProgressLink& link);

// UPGMA on mean profiles of the coded table (Pearson-coded data), by chains of best partners; with
// `useTree` the partners are searched in a spatial subdivision tree. Merged profiles replace rows of
// a working copy. `squared` squares the similarity in the full scan (squared Pearson).
std::unique_ptr<DendroNode> ClusterLargeSet(const TempDataMatrix& table, bool useTree, bool squared,
                                            const ProgressLink& link, int threads = 0);

// The centroid clustering of the distance analysis on min-max coded data (codes 0..20000, -1 for a
// missing value), by chains of best partners. Every node's compactness is its within-cluster mean
// squared deviation relative to the root's (the root 1). The table's rows become the centroids of
// the merged clusters, so the caller passes a working copy.
std::unique_ptr<DendroNode> ClusterVariance(TempDataMatrix& table, const ProgressLink& link);

} // namespace clustering
