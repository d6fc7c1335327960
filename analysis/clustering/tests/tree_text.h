// Small helpers for tree tests: a matrix from cells and a tree written as nested text.
#pragma once

#include <initializer_list>
#include <string>
#include <tuple>

#include "analysis/clustering/dendrogram/dendro_node.h"
#include "analysis/clustering/dendrogram/similarity_matrix.h"

// (i, j, cell) with 1-based entries; cells not listed stay unknown.
inline SimilarityMatrix MatrixOf(std::int32_t n, std::initializer_list<std::tuple<int, int, int>> cells) {
    SimilarityMatrix m;
    m.Allocate(n);
    for (auto [i, j, c] : cells)
        m.SetCell(i, j, static_cast<std::uint16_t>(c));
    return m;
}

// "L<leaf index>" for a leaf, "(<first>,<second>:<distance>)" for an inner node.
inline std::string TreeText(const DendroNode* n) {
    if (!n) return "none";
    if (n->IsLeaf()) return "L" + std::to_string(n->leafIndex);
    return "(" + TreeText(n->first.get()) + "," + TreeText(n->second.get()) + ":" +
           std::to_string(n->distance) + ")";
}

// Branch lengths in preorder, separated by blanks.
inline std::string BranchText(const DendroNode* n) {
    if (!n) return "";
    std::string s = std::to_string(n->branchLength);
    if (!n->IsLeaf()) s += " " + BranchText(n->first.get()) + " " + BranchText(n->second.get());
    return s;
}
