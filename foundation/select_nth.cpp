// Order statistics by successive partitions around a median-of-three pivot.
#include "foundation/select_nth.h"

#include <limits>
#include <utility>

namespace {

void Order(double& a, double& b) {
    if (a > b) std::swap(a, b);
}

} // namespace

double SelectNth(std::size_t k, std::size_t n, double* a) {
    if (!a || k >= n) return std::numeric_limits<double>::quiet_NaN();
    // Invariant: lo <= k <= hi, and the k-th smallest of the whole array lies in a[lo..hi].
    std::size_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        std::swap(a[lo + (hi - lo) / 2], a[lo + 1]);
        Order(a[lo], a[hi]);
        Order(a[lo + 1], a[hi]);
        Order(a[lo], a[lo + 1]);
        // a[lo] <= pivot <= a[hi] bound both scans; the index checks keep NaNs from running past them.
        const double pivot = a[lo + 1];
        std::size_t up = lo + 1, down = hi;
        for (;;) {
            while (++up < hi && a[up] < pivot) {
            }
            while (--down > lo + 1 && a[down] > pivot) {
            }
            if (down < up) break;
            std::swap(a[up], a[down]);
        }
        std::swap(a[lo + 1], a[down]);
        if (down == k) return a[k];
        if (down > k)
            hi = down - 1;
        else
            lo = down + 1;
    }
    Order(a[lo], a[hi]);
    return a[k];
}

double Median(std::size_t n, double* values) {
    if (n == 0) return 0;
    if (n % 2 == 1) return SelectNth(n / 2, n, values);
    const double lower = SelectNth(n / 2 - 1, n, values);
    const double upper = SelectNth(n / 2, n, values);
    return (lower + upper) / 2;
}
