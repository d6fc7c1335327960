// The dendrogram blocks of the comparison files of the linked database program.
//
// Tree block: int linkage + 1, int coefficient + 1 (values above 6 carry the coefficient + 17),
// then the tree in preorder, each node: int branch length, double similarity, int leaf count, int
// slot, int leaf index, int collapsed, int bootstrap and three ints without meaning here; children
// follow an inner node (leaf index 0). Matrix block: MinCorr as a scaled value, then rows 1 to n of
// the 16-bit cells. Both are outside input: codes, node counts, leaf indices and sizes are checked
// before they are used.
#include <algorithm>
#include <bit>
#include <cmath>

#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "foundation/tsx_binfile.h"

bool DendrogramCore::ReadCompTree(TSXbinfile& file, const PairingData& data) {
    InstallTree(nullptr, false);
    PrepareEntries(data);
    std::int32_t linkage = 0, coefficient = 0;
    if (!file.ReadInt(linkage) || !file.ReadInt(coefficient)) return false;
    linkage -= 1;
    coefficient = coefficient - 1 > 5 ? coefficient - 17 : coefficient - 1;
    if (!clustering::IsLinkageCode(linkage) || !clustering::IsCoefficientCode(coefficient) ||
        entries_.empty())
        return false;
    const std::int32_t axis = data.Values().EntryAxisCount(rows_);
    const std::size_t limit = 2 * entries_.size() - 1;
    std::size_t count = 0;
    PreorderTreeBuilder tree;
    for (;;) {
        std::int32_t branch = 0, leaves = 0, slot = 0, leafIndex = 0, collapsed = 0, bootstrap = 0,
                     skipped = 0;
        double similarity = 0.0;
        if (!file.ReadInt(branch) || !file.ReadDouble(similarity) || !file.ReadInt(leaves) ||
            !file.ReadInt(slot) || !file.ReadInt(leafIndex) || !file.ReadInt(collapsed) ||
            !file.ReadInt(bootstrap) || !file.ReadInt(skipped) || !file.ReadInt(skipped) ||
            !file.ReadInt(skipped))
            return false;
        if (++count > limit || leafIndex < 0 || leafIndex > axis || !std::isfinite(similarity)) return false;
        auto n = std::make_unique<DendroNode>();
        n->branchLength = branch;
        n->distance =
            static_cast<std::int32_t>(std::trunc((1.0 - std::clamp(similarity, -1.0, 1.0)) * 16000.0));
        n->leafCount = leaves;
        n->depth = slot;
        n->leafIndex = leafIndex;
        n->collapsed = collapsed != 0;
        n->bootstrap = bootstrap;
        if (tree.Add(std::move(n))) break;
    }
    linkage_ = linkage;
    coefficient_ = coefficient;
    InstallTree(tree.Take(), true);
    return true;
}

bool DendrogramCore::ReadCompMatrix(TSXbinfile& file) {
    double minCorr = 0.0;
    if (!file.ReadScaledValue(minCorr)) return false;
    minCorr_ = minCorr;
    DropCells();
    const auto n = static_cast<std::int32_t>(entries_.size());
    // The cells must be in the file before the matrix is allocated for them.
    if (file.BytesLeft() < static_cast<std::int64_t>(SimilarityMatrix::CellCount(n) * sizeof(std::uint16_t)))
        return false;
    matrix_.Allocate(n);
    for (std::int32_t k = 1; k <= n; ++k)
        if (!file.BlockRead(matrix_.Row(k), static_cast<std::size_t>(k) * sizeof(std::uint16_t))) {
            matrix_.Clear();
            return false;
        }
    if constexpr (std::endian::native == std::endian::big)
        for (std::uint16_t& c : matrix_.Cells())
            c = static_cast<std::uint16_t>((c >> 8) | (c << 8));
    data_.SetEntryCount(n);
    return true;
}
