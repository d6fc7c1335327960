// Order statistics of an array of doubles: the k-th smallest and the median, reordering the array.
#pragma once

#include <cstddef>

// The k-th smallest (from 0) of the n values; NaN when k is not below n. Values with NaN among them give
// some value of the array, never a fault.
double SelectNth(std::size_t k, std::size_t n, double* values);
// 0 for no values; the middle value for odd n; the mean of the two middle values for even n.
double Median(std::size_t n, double* values);
