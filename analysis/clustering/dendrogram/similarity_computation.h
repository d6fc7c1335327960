// Filling the similarity matrix of a dendrogram from its coded data table, on all cores.
#pragma once

#include <cstdint>

#include "analysis/clustering/dendrogram/agglomeration_storage.h"
#include "analysis/clustering/dendrogram/similarity_matrix.h"
#include "analysis/clustering/dendrogram/temp_data_matrix.h"
#include "foundation/progress_link.h"

namespace clustering {

// Clears `matrix`, allocates it for the table's entries and stores the cell of every pair of the
// coefficient's formula. Reports "Calculating similarity values..." texts through the link; answers
// false when the link reported cancel (the matrix is then only partly filled and must not be used).
// The cells do not depend on the thread count. With `rows` (allocated for the table's entries) every
// cell is also written into both entries' rows, ready for a linkage that keeps the cells; with
// `rowsOnly` as well, only there, and the matrix is left without cells.
bool ComputeSimilarities(const TempDataMatrix& table, std::int32_t coefficient, SimilarityMatrix& matrix,
                         const ProgressLink& link, int threads = 0, EntryRows* rows = nullptr,
                         bool rowsOnly = false);

// The similarity of entries i and j (0-based) before clamping, by the plain formula with 64-bit
// integer sums; the reference for one pair.
double PairSimilarity(const TempDataMatrix& table, std::int32_t coefficient, std::int32_t i, std::int32_t j);

} // namespace clustering
