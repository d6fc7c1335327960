// The vector kernels of the classifiers: dot products and squared distances of float rows in double.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The instruction sets the kernels are built for; every one gives the same bits.
enum class KernelLevel { kBase, kAvx2, kAvx512 };
// The best one this processor runs.
KernelLevel BestKernelLevel();
// The kernels of `level` from now on, for every thread (tests compare the levels); false, and no change,
// for a level this processor lacks.
bool UseKernelLevel(KernelLevel level);

} // namespace classification
