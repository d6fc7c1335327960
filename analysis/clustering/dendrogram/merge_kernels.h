// The vectorised pass of one average-linkage merge over the settled clusters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace clustering {

// What one merge of clusters A and B into C reads and writes, by position. The pass covers positions
// whose cells to A and B lie in the rows of A and B (the clusters formed before the last flush), so
// every array is read in position order.
struct UpgmaMergeStep {
    const std::uint8_t* visible; // live, and neither A nor B
    const std::uint16_t* cellsA; // A's row of floors
    std::uint16_t* cellsB;       // B's row of floors, overwritten with C's
    const std::uint32_t* restA;  // A's remainders, null for a leaf
    const std::uint32_t* restB;  // B's remainders, null for a leaf
    std::uint32_t* restC;        // C's remainders (may be A's or B's row)
    std::uint32_t* const* rests; // each position's remainder row, null for a leaf
    const std::int32_t* sizes;   // leaf counts
    const std::int64_t* keys;    // cluster numbers as keys: smaller is a smaller number
    double* nd;                  // nearest distances
    std::int32_t* nn;            // nearest neighbours (positions)
    std::int32_t slotA, slotB, slotC;
    double sizeA, sizeB;
};

// The smallest (distance, key) offered, at a position; position -1 when none was.
struct MergeBest {
    double distance;
    std::int64_t key;
    std::int32_t position = -1;
};

// Whether merges use the vector pass: the processor has it and it is not switched off. Without it the
// caller updates cluster by cluster, which gives the same tree.
bool UpgmaMergeVectorAvailable();
// Switches the vector pass on (the default) or off for the merges that start afterwards, so the two
// ways can be compared on one processor.
void UseUpgmaMergeVector(bool use);

// Runs the pass over positions [begin, end) (begin a multiple of 8): for every visible position p
// whose cells to A and B are known and whose neighbour is neither A nor B, writes C's floor and
// remainder at p (the exact mean (S(p,A) + S(p,B)) / (|p| (|A| + |B|))), takes C as p's neighbour
// when the mean is below p's nearest distance, and offers (mean, key) to `merged` and p's new
// (nearest distance, key) to `next` (unknown 60100 and the no-neighbour bound never). The other
// visible positions are left untouched and listed in `special` (answers their count), for the
// caller to update one by one.
std::size_t UpgmaMergePass(const UpgmaMergeStep& step, std::size_t begin, std::size_t end, MergeBest& merged,
                           MergeBest& next, std::int32_t* special);

// Moves the cells at the positions set in `keep` (bit p % 32 of word p / 32, `words` words) to the
// front of the row in their order; the row holds at least 32 `words` cells, and those after the kept
// ones are left undefined.
void CompactCells(std::uint16_t* row, const std::uint32_t* keep, std::size_t words);
void CompactRemainders(std::uint32_t* row, const std::uint32_t* keep, std::size_t words);

} // namespace clustering
