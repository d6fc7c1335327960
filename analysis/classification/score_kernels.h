// The vector kernels of the classifiers: dot products and squared distances of float rows in double.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/core/element.h"

namespace classification {

// Summed in sixteen lanes (lane k adds the elements i = k mod 16, the tail goes to lane 0), so that the
// additions need not wait for each other and every build adds in the same order and gives the same bits.
double Dot(const float* a, const float* b, std::size_t n);
double SquaredDistance(const float* a, const float* b, std::size_t n);
// Only where mask is 1 (0 elsewhere, where x is 0); with a mask of ones it is SquaredDistance to the bit.
double MaskedSquaredDistance(const float* x, const float* mask, const float* t, std::size_t n);

// Queries side by side: element i of query l of a block of kLanes at q[kLanes * i + l].
constexpr std::size_t kLanes = 8;

// Squared distances summed element after element, as a plain loop adds in double, one query per lane:
// out[r * kLanes + l] = float(sum over i in order of (q[kLanes i + l] - t_r[i])^2) for the `rows` rows
// t_r = t + r * stride. With `counted` (kLanes flags per element, -1 or 0), the elements of a query whose
// flag is 0 add nothing.
void OrderedSquaredDistances(const float* q, const std::int64_t* counted, std::size_t n, const float* t,
                             std::size_t stride, std::size_t rows, float* out);

// The present values of eight consecutive entries at n features: pairs[f] points at the first of the eight
// measurements of feature f. A measurement whose error is not negative gives its value, any other 0, and
// present[l] counts the present ones of entry l.
// Side by side: out[f * 8 + l]; transposed: out[l * stride + f], and counted[l * stride + f] (1 where the
// value is present, 0 elsewhere) unless counted is null.
void PresentSideBySide(const KElement* const* pairs, std::size_t n, float* out, std::uint32_t* present);
void PresentTransposed(const KElement* const* pairs, std::size_t n, float* out, float* counted,
                       std::size_t stride, std::uint32_t* present);

// sums[i] += factor * x[i] for every i < n, each product rounded before its sum.
void AddScaled(double* sums, double factor, const float* x, std::size_t n);

// The bits of n floats at row[0], row[stride], ..., hashed in four interleaved multiplicative chains so that
// the multiplications need not wait for each other.
std::uint64_t RowHash(const float* row, std::size_t stride, std::size_t n);
// RowHash of each of the eight rows of a block side by side (element c of row l at block[c * 8 + l]).
void HashSideBySide(const float* block, std::size_t n, std::uint64_t* hashes);
// The mask of the rows l of such a block whose n elements are, bit for bit, those of rows[l]; a row whose
// rows[l] is null is not compared and not in the mask.
unsigned SameSideBySide(const float* block, std::size_t n, const float* const* rows);

// The instruction sets the kernels are built for; every one gives the same bits.
enum class KernelLevel { kBase, kAvx2, kAvx512 };
// The best one this processor runs.
KernelLevel BestKernelLevel();
// The kernels of `level` from now on, for every thread (tests compare the levels); false, and no change,
// for a level this processor lacks.
bool UseKernelLevel(KernelLevel level);

} // namespace classification
