// The coded data table of a dendrogram and the coding of layer values for each coefficient.
//
// Infinity and NaN: a cell whose value is not finite counts as missing (CountsAsPresent). Every code passes
// through ToCode, which maps NaN to 0 and clamps to [-20000, 20000], so extreme statistics (a float
// sum that overflows, a range that rounds to 0) can never produce an undefined integer conversion.
#include "analysis/clustering/dendrogram/temp_data_matrix.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/parallel.h"

void TempDataMatrix::Resize(std::int32_t n, std::int32_t m) {
    if (n < 0) n = 0;
    if (m < 0) m = 0;
    // Kept storage still holds the old codes. That is enough for CodeDataMatrix, because a
    // complete coding run overwrites every cell, scale and count.
    if (n == entries_ && m == dimensions_ && HasStorage()) return;
    Release();
    try {
        // Both factors are widened before the product: 50000 x 50000 is 2.5 billion cells, more
        // than 32 bits signed can hold.
        codes_.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(m), 0);
        scales_.assign(static_cast<std::size_t>(n), 0.0);
        counts_.assign(static_cast<std::size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        // Drops the parts that were already allocated, so HasStorage() is false and a later Resize
        // to the same size allocates again instead of returning early.
        Release();
        clustering::ThrowOutOfMemory();
    } catch (const std::length_error&) {
        Release();
        clustering::ThrowOutOfMemory();
    }
    entries_ = n;
    dimensions_ = m;
}

// Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
void TempDataMatrix::Release() {
    std::vector<std::int32_t>().swap(codes_);
    std::vector<double>().swap(scales_);
    std::vector<std::int32_t>().swap(counts_);
}

// For 1000 x 100 this is 400000 bytes of codes plus 12000 for scales and counts, 412000 together.
std::uint64_t TempDataMatrix::BytesFor(std::int32_t n, std::int32_t m) {
    if (n <= 0) return 0;
    const auto un = static_cast<std::uint64_t>(n);
    const auto um = static_cast<std::uint64_t>(std::max(m, 0));
    return un * um * sizeof(std::int32_t) + un * (sizeof(double) + sizeof(std::int32_t));
}

namespace clustering {

namespace {

// A code from a scaled value; NaN and out-of-range values cannot reach the integer conversion.
template <class Real> std::int32_t ToCode(Real scaled) {
    if (!(scaled == scaled)) return 0;
    if (scaled > Real(20000)) return 20000;
    if (scaled < Real(-20000)) return -20000;
    // The cast cuts towards zero: 19999.9 becomes 19999 and -0.7 becomes 0.
    return static_cast<std::int32_t>(scaled);
}

// Holds only a reference and spans, so it must not outlive the arguments of CodeDataMatrix.
struct Source {
    const MeasurementGrid& grid;
    std::span<const std::int32_t> entries;
    std::span<const std::int32_t> dimensions;
    std::span<const std::int32_t> order;
    bool rows;

    const Measurement& At(std::size_t e, std::size_t k) const {
        // With order {2, 2, 0}, positions 0 and 1 both read the third dimension and position 2
        // reads the first.
        const std::size_t d = order.empty() ? k : static_cast<std::size_t>(order[k]);
        return grid.Cell(rows, entries[e], dimensions[d]);
    }
};

// Calls code(begin, end) on blocks of entries covering [0, count), on up to `threads` threads; the
// calling thread checks the link between its blocks. False when it was stopped.
template <class F> bool CodeBlocks(std::size_t count, const ProgressLink& link, int threads, F&& code) {
    // A block of a whole chip's width takes a few milliseconds.
    constexpr std::size_t kBlock = 1024;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> stop{false};
    ParallelRanges(threads, count, 4 * kBlock, [&](std::size_t begin, std::size_t end) {
        const bool checks = std::this_thread::get_id() == caller;
        // The flag is looked at between blocks only, so a block that has begun is always finished.
        // Relaxed order is enough, since no other data is published through the flag.
        for (std::size_t b = begin; b < end && !stop.load(std::memory_order_relaxed); b += kBlock) {
            code(b, std::min(end, b + kBlock));
            if (checks && !link.KeepGoing()) stop.store(true, std::memory_order_relaxed);
        }
    });
    // Asks the link once more, which also covers a run where the calling thread coded no block.
    // The result can therefore be false although every block was done.
    return !stop.load() && link.KeepGoing();
}

// Two passes per entry: the first finds mean and bounds, the second the squared deviations. Code
// times scale gives the deviation in units of sd: values 1, 2, 3 have mean 2, range 1 and sd
// 0.816, hence codes -20000, 0, 20000 and scale 0.0000612, and 20000 times that is 1.22.
template <class Real>
bool CodeCorrelation(TempDataMatrix& table, const Source& src, bool centred, const ProgressLink& link,
                     int threads) {
    const std::size_t m = src.dimensions.size();
    constexpr Real kBig = std::numeric_limits<float>::max();
    return CodeBlocks(src.entries.size(), link, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t e = first; e < last; ++e) {
            std::int32_t c = 0;
            Real sum = 0, lo = kBig, hi = -kBig;
            for (std::size_t k = 0; k < m; ++k) {
                const Measurement& v = src.At(e, k);
                if (!CountsAsPresent(v)) continue;
                const Real x = v.value;
                ++c;
                sum += x;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            const Real mean = (centred && c > 0) ? sum / Real(c) : Real(0);
            Real squares = 0;
            for (std::size_t k = 0; k < m; ++k) {
                const Measurement& v = src.At(e, k);
                if (!CountsAsPresent(v)) continue;
                const Real d = Real(v.value) - mean;
                squares += d * d;
            }
            // Divides by c, not c - 1. With mean 0 for cosine this is the root mean square. An
            // entry without values or without spread takes 1, which avoids a division by zero.
            const Real sd = (c == 0 || squares == Real(0)) ? Real(1) : std::sqrt(squares / Real(c));
            // Equal values, or none at all, would otherwise leave no range to divide by. For 5, 5,
            // 5 centred, the range becomes 1 and all codes are 0.
            if (hi <= lo) hi = lo + Real(1);
            // Taking the larger side keeps every quotient within [-1, 1]. Values 0, 0, 0, 4 have
            // mean 1 and range 3, so the codes are -6666 and 20000.
            Real range = (mean - lo > hi - mean) ? mean - lo : hi - mean;
            // Only reachable with values so large that lo + 1 rounds to lo: no spread to scale by.
            if (!(range > Real(0)) || !std::isfinite(range)) range = Real(1);
            std::int32_t* row = table.Row(static_cast<std::int32_t>(e));
            for (std::size_t k = 0; k < m; ++k) {
                const Measurement& v = src.At(e, k);
                // A missing cell gets the same code as a value equal to the mean, so the codes
                // alone cannot tell them apart.
                row[k] = CountsAsPresent(v) ? ToCode<Real>((Real(v.value) - mean) / range * Real(20000)) : 0;
            }
            table.Scale(static_cast<std::int32_t>(e)) = static_cast<double>(range / sd * Real(0.00005));
            table.Count(static_cast<std::int32_t>(e)) = c;
        }
    });
}

// The first pass finds the bounds of the whole table and the second codes against them, so codes
// of different entries are comparable. With bounds -2 and 6, value 0 gets code 5000 and the scale
// is 0.0004; their product 2 is the distance from the lower bound.
template <class Real>
bool CodeEuclidean(TempDataMatrix& table, const Source& src, const ProgressLink& link, int threads) {
    const std::size_t m = src.dimensions.size();
    constexpr Real kBig = std::numeric_limits<float>::max();
    // The least and the greatest value do not depend on the order they are met in.
    Real lo = kBig, hi = -kBig;
    std::mutex bounds;
    const bool complete =
        CodeBlocks(src.entries.size(), link, threads, [&](std::size_t first, std::size_t last) {
            Real least = kBig, greatest = -kBig;
            for (std::size_t e = first; e < last; ++e)
                for (std::size_t k = 0; k < m; ++k) {
                    const Measurement& v = src.At(e, k);
                    if (!CountsAsPresent(v)) continue;
                    least = std::min(least, Real(v.value));
                    greatest = std::max(greatest, Real(v.value));
                }
            // The lock is taken once per block to merge its local bounds, not once per value.
            const std::lock_guard<std::mutex> hold(bounds);
            lo = std::min(lo, least);
            hi = std::max(hi, greatest);
        });
    // Bounds from a stopped pass may miss values, so nothing is coded with them.
    if (!complete) return false;
    if (hi <= lo) hi = lo + Real(1);
    const Real width = hi - lo;
    return CodeBlocks(src.entries.size(), link, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t e = first; e < last; ++e) {
            std::int32_t* row = table.Row(static_cast<std::int32_t>(e));
            for (std::size_t k = 0; k < m; ++k) {
                const Measurement& v = src.At(e, k);
                // Present cells are kept at 0 or above because a negative code marks a missing
                // one.
                row[k] = CountsAsPresent(v)
                             ? std::max(0, ToCode<Real>((Real(v.value) - lo) / width * Real(20000)))
                             : -1;
            }
            table.Scale(static_cast<std::int32_t>(e)) = static_cast<double>(width * Real(0.00005));
            table.Count(static_cast<std::int32_t>(e)) = 0;
        }
    });
}

bool CodeBinary(TempDataMatrix& table, const Source& src, const ProgressLink& link, int threads) {
    const std::size_t m = src.dimensions.size();
    return CodeBlocks(src.entries.size(), link, threads, [&](std::size_t first, std::size_t last) {
        for (std::size_t e = first; e < last; ++e) {
            std::int32_t* row = table.Row(static_cast<std::int32_t>(e));
            for (std::size_t k = 0; k < m; ++k) {
                const Measurement& v = src.At(e, k);
                row[k] = CountsAsPresent(v) ? (v.value > 0.0f ? 1 : 0) : -1;
            }
            // Scale and count are not used by this coding, but are reset because Resize may have
            // kept those of another coefficient.
            table.Scale(static_cast<std::int32_t>(e)) = 0.0;
            table.Count(static_cast<std::int32_t>(e)) = 0;
        }
    });
}

template <class Real>
bool Code(TempDataMatrix& table, const Source& src, std::int32_t coefficient, const ProgressLink& link,
          int threads) {
    switch (coefficient) {
    case kPearson:
    case kSquaredPearson:
        return CodeCorrelation<Real>(table, src, true, link, threads);
    case kCosine:
        return CodeCorrelation<Real>(table, src, false, link, threads);
    case kEuclidean:
        return CodeEuclidean<Real>(table, src, link, threads);
    // Every code without a case of its own ends here, so a new coefficient that needs real values
    // must get a case above.
    default:
        return CodeBinary(table, src, link, threads);
    }
}

} // namespace

bool CodeDataMatrix(TempDataMatrix& table, const MeasurementGrid& grid, std::span<const std::int32_t> entries,
                    std::span<const std::int32_t> dimensions, bool entriesAreRows, std::int32_t coefficient,
                    std::span<const std::int32_t> order, const ProgressLink& link, int threads) {
    CheckCoefficientCode(coefficient);
    table.Resize(static_cast<std::int32_t>(entries.size()), static_cast<std::int32_t>(dimensions.size()));
    assert(order.empty() || order.size() == dimensions.size());
    // The asserts vanish in builds with NDEBUG, and At indexes with these positions unchecked, so
    // callers must pass a valid order.
    assert(std::all_of(order.begin(), order.end(), [&](std::int32_t k) {
        return k >= 0 && static_cast<std::size_t>(k) < dimensions.size();
    }));
    const Source src{grid, entries, dimensions, order, entriesAreRows};
    return entriesAreRows ? Code<double>(table, src, coefficient, link, threads)
                          : Code<float>(table, src, coefficient, link, threads);
}

std::vector<std::int32_t> DrawResampleOrder(std::int32_t m, const std::function<int()>& rand) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(std::max(m, 0)));
    for (auto& position : order) {
        const double r = rand();
        // The product is formed in double, so a large m cannot overflow. For m = 4, draw 8191
        // gives 0, 8192 gives 1, and 32767 gives 4, which the clamp lowers to 3.
        const auto k = static_cast<std::int32_t>(std::floor(r * m * (1.0 / 32767.0)));
        // For m of 0 or less the order is empty and this is not reached, so the upper limit is
        // never below 0.
        position = std::clamp(k, 0, m - 1);
    }
    return order;
}

} // namespace clustering
