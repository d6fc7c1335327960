// Nearest-neighbour imputation of missing measurements, by Euclidean or Pearson distance between rows.
//
// Distances: Euclidean sqrt(sum (x_j,c - x_i,c)^2) over the columns where both rows are present;
// Pearson 1 - sum((x_i,c - mean_i)(x_j,c - mean_j)) / (sd_i sd_j m) over the m shared columns, with the
// means and deviations of each row's own present values (divisor: their count; a row without values has
// mean 0 and deviation 1), 10000 without shared columns and 0 when a deviation is 0. Only row pairs in
// which a row has a missing pair are measured, each once for both orders, into an n x n table.
//
// A missing pair (p, c) takes the first k rows nearest to p (k < 0: all rows) that are present in column
// c, weighted w = 1 / (|d| + 1): (sum(w x) / sum(w), sqrt(sum((w e)^2)) / sum(w)); with no such row it
// becomes (0, 0). Rows at equal distance are taken in row order. A NaN distance sorts after all others; a
// NaN or infinite value spoils only the distances and results it takes part in.
//
// The source is read into work arrays first, so the destination may be the source itself. The progress
// link is asked before every row of both passes; a cancel raises CalculationCancelled, leaving the rows
// not reached as they were. Without memory for the table the kernels raise "There was not enough memory
// available to complete this operation.".
#pragma once

class ProgressLink;

namespace session {

class LayerData;

void KnnImputeEuclid(LayerData& destination, const LayerData& source, int k, const ProgressLink& progress);
void KnnImputePearson(LayerData& destination, const LayerData& source, int k, const ProgressLink& progress);

} // namespace session
