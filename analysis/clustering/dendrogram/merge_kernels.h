// The vectorised pass of one average-linkage merge over the settled clusters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace clustering {

// Clusters above this many leaves keep their remainders in 32 bits; below it, the remainder of two
// clusters lies below |P| |Q| <= 65536 and 16 bits hold it.
inline constexpr std::int32_t kNarrowRemainderSize = 256;

// What one merge of clusters A and B into C reads and writes, by position. The pass covers positions
// whose cells to A and B lie in the rows of A and B (the clusters formed before the last flush), so
// every array is read in position order. A cluster's remainders lie in a 16-bit row, or in a 32-bit
// one when it has more than kNarrowRemainderSize leaves; a leaf's to the small merged clusters lie in a
// row of bytes from leafRestBase on (0 at the leaves' positions), the leaves lying before the merged ones.
struct UpgmaMergeStep {
    const std::uint8_t* visible; // live, and neither A nor B
    const std::uint16_t* cellsA; // A's row of floors
    std::uint16_t* cellsB;       // B's row of floors, overwritten with C's
    const std::uint16_t* restA;  // A's 16-bit remainders, null for a leaf or a large A
    const std::uint16_t* restB;  // B's, likewise
    const std::uint8_t* leafRestA; // a leaf A's row of bytes, else null
    const std::uint8_t* leafRestB; // B's, likewise
    std::size_t leafRestBase;      // the first position of those rows, a multiple of 32
    std::uint16_t* restC;        // C's when C is small (may be A's or B's row)
    const std::uint32_t* wideA;  // A's 32-bit remainders when A is large, else null
    const std::uint32_t* wideB;  // B's, likewise
    std::uint32_t* wideC;        // C's when C is large (may be A's or B's row)
    const std::int32_t* sizes;   // leaf counts
    const std::int64_t* keys;    // cluster numbers as keys: smaller is a smaller number
    double* nd;                  // nearest distances
    std::int32_t* nn;            // nearest neighbours (positions)
    std::int32_t slotA, slotB, slotC;
    // Every leaf lies before this position and every merged cluster from it on, so that of two
    // positions the later has the smaller key exactly when it is at or after this one.
    std::int32_t mergedFrom;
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
// caller to update one by one; so are the large clusters, whose rows hold their remainders to all.
std::size_t UpgmaMergePass(const UpgmaMergeStep& step, std::size_t begin, std::size_t end, MergeBest& merged,
                           MergeBest& next, std::int32_t* special);

// Moves the cells at the positions set in `keep` (bit p % 32 of word p / 32, `words` words) to the
// front of the row in their order; the row holds at least 32 `words` cells, and those after the kept
// ones are left undefined.
void CompactCells(std::uint16_t* row, const std::uint32_t* keep, std::size_t words);
void CompactRemainders(std::uint32_t* row, const std::uint32_t* keep, std::size_t words);
// Copies the cells from[i], i < count, whose bit i is set in `keep` to `to` in their order, writing
// nothing past the last one copied; answers how many it copied. `to` must not overlap `from`.
std::size_t CopyKeptCells(std::uint16_t* to, const std::uint16_t* from, const std::uint32_t* keep,
                          std::size_t count);
std::size_t CopyKeptBytes(std::uint8_t* to, const std::uint8_t* from, const std::uint32_t* keep,
                          std::size_t count);

} // namespace clustering
