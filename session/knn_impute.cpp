// Nearest-neighbour imputation: the distance table of the rows with gaps, then the weighted donors.
#include "session/knn_impute.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "foundation/physical_memory.h"
#include "foundation/progress_link.h"
#include "script/core/error.h"
#include "session/calculation_cancelled.h"
#include "session/layer.h"

namespace session {

namespace {

// Fills the gaps of a layer from the most similar rows. Load copies the source into padded arrays,
// a distance object is built on them, and KnnImpute measures each row pair in which a row has a
// gap into a symmetric table. A second pass copies present pairs and replaces each missing one
// with a weighted mean of donors, which NearestOrder hands out by ascending distance. The arrays
// must be loaded before the distance object is built, because the Pearson form centres the rows in
// its constructor and both forms keep a reference to them.
constexpr const char* kNoMemory = "There was not enough memory available to complete this operation.";

// Partial sums in independent lanes, so that the compiler may run the lanes side by side.
constexpr std::size_t kLanes = 8;

// The source copied once: values with 0 for missing pairs, presence as 0 or 1, and errors.
struct WorkRows {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::size_t stride = 0; // columns rounded up to whole lanes
    std::vector<float> values;
    std::vector<float> present;
    std::vector<float> errors;
    std::vector<std::uint8_t> hasMissing;
    // A present value that is not finite defeats masking by multiplication (0 x inf is NaN): the
    // distances then take the shared columns one by one.
    bool nonFinite = false;

    const float* Values(std::size_t r) const { return values.data() + r * stride; }
    const float* Presence(std::size_t r) const { return present.data() + r * stride; }
};

void Load(WorkRows& w, const LayerData& source, std::size_t rows, std::size_t columns) {
    w.rows = rows;
    w.columns = columns;
    // Ten columns give a stride of 16. The six extra cells keep value 0 and presence 0, so the
    // lane loops can run over whole groups of eight without a tail loop and without changing a
    // sum.
    w.stride = (columns + kLanes - 1) / kLanes * kLanes;
    w.values.assign(rows * w.stride, 0.0f);
    w.present.assign(rows * w.stride, 0.0f);
    w.errors.assign(rows * w.stride, 0.0f);
    w.hasMissing.assign(rows, 0);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c) {
            const KElement& m = source.At(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
            const std::size_t i = r * w.stride + c;
            // Presence is decided by the error alone: a negative or NaN error marks the pair as
            // missing, and its value is not copied, whatever it holds.
            if (m.error >= 0.0f) {
                w.values[i] = m.value;
                w.present[i] = 1.0f;
                w.errors[i] = m.error;
                // One such value switches the distances of all row pairs to the column-by-column
                // path, not just those of this row.
                if (!std::isfinite(m.value)) w.nonFinite = true;
            } else {
                w.hasMissing[r] = 1;
            }
        }
}

// The lanes are accumulated in float; only this final addition is done in double.
double LaneSum(const float (&lanes)[kLanes]) {
    double s = 0.0;
    for (float x : lanes)
        s += x;
    return s;
}

// Euclidean distance over the shared columns: the presence of both rows masks every term.
struct EuclidDistance {
    const WorkRows& w;
    explicit EuclidDistance(const WorkRows& rows) : w(rows) {}
    // For rows (1, missing, 4) and (4, 5, missing) only the first column is shared, so the
    // distance is 3. The sum is not scaled by the number of shared columns, and with none it is 0.
    float operator()(std::size_t i, std::size_t j) const {
        const float* xi = w.Values(i);
        const float* xj = w.Values(j);
        const float* pi = w.Presence(i);
        const float* pj = w.Presence(j);
        if (w.nonFinite) {
            double sum = 0.0;
            for (std::size_t c = 0; c < w.columns; ++c)
                if (pi[c] != 0.0f && pj[c] != 0.0f) {
                    const double d = static_cast<double>(xj[c]) - xi[c];
                    sum += d * d;
                }
            return static_cast<float>(std::sqrt(sum));
        }
        float lanes[kLanes] = {};
        for (std::size_t c = 0; c < w.stride; c += kLanes)
            for (std::size_t l = 0; l < kLanes; ++l) {
                const float d = xj[c + l] - xi[c + l];
                // The presence factors stand first so that an unshared column is already 0 before
                // the second factor d, where squaring a large difference could overflow to
                // infinity.
                lanes[l] += pi[c + l] * pj[c + l] * d * d;
            }
        return static_cast<float>(std::sqrt(LaneSum(lanes)));
    }
};

// Pearson distance from centred values (0 where missing), so the products vanish outside shared columns.
struct PearsonDistance {
    const WorkRows& w;
    // Laid out like the work arrays, with the same stride, so that one column index serves both.
    std::vector<float> centred;
    std::vector<double> deviation;

    explicit PearsonDistance(const WorkRows& rows)
        : w(rows), centred(rows.values.size(), 0.0f), deviation(rows.rows) {
        for (std::size_t r = 0; r < w.rows; ++r) {
            const float* x = w.Values(r);
            const float* p = w.Presence(r);
            double sum = 0.0;
            std::size_t n = 0;
            for (std::size_t c = 0; c < w.columns; ++c)
                if (p[c] != 0.0f) {
                    sum += x[c];
                    ++n;
                }
            const double mean = n ? sum / static_cast<double>(n) : 0.0;
            double squares = 0.0;
            for (std::size_t c = 0; c < w.columns; ++c)
                if (p[c] != 0.0f) {
                    const double d = x[c] - mean;
                    squares += d * d;
                    centred[r * w.stride + c] = static_cast<float>(d);
                }
            // The 1 for a row without values is never divided by: such a row shares no column with
            // another, and the distance returns before the division.
            deviation[r] = n ? std::sqrt(squares / static_cast<double>(n)) : 1.0;
        }
    }

    // Rows (1, 2, 3) and (2, 4, 6) give a product sum of 4 and a divisor of 4/3 * 3 = 4, hence
    // distance 0; reversing one row gives 2. Means and deviations cover each row's own values, not
    // just the shared ones, so with gaps the result can leave 0 to 2 and even turn negative.
    float operator()(std::size_t i, std::size_t j) const {
        const float* ci = centred.data() + i * w.stride;
        const float* cj = centred.data() + j * w.stride;
        const float* pi = w.Presence(i);
        const float* pj = w.Presence(j);
        double sum = 0.0;
        double m = 0.0;
        if (w.nonFinite) {
            for (std::size_t c = 0; c < w.columns; ++c)
                if (pi[c] != 0.0f && pj[c] != 0.0f) {
                    sum += static_cast<double>(ci[c]) * cj[c];
                    m += 1.0;
                }
        } else {
            float sums[kLanes] = {};
            float shared[kLanes] = {};
            for (std::size_t c = 0; c < w.stride; c += kLanes)
                for (std::size_t l = 0; l < kLanes; ++l) {
                    sums[l] += ci[c + l] * cj[c + l];
                    shared[l] += pi[c + l] * pj[c + l];
                }
            sum = LaneSum(sums);
            m = LaneSum(shared);
        }
        // Tested before the deviations, so a constant row without shared columns counts as far
        // away rather than as distance 0.
        if (m == 0.0) return 10000.0f;
        // A constant row has no correlation to compute, and its deviation of 0 would be a zero
        // divisor below.
        if (deviation[i] == 0.0 || deviation[j] == 0.0) return 0.0f;
        return static_cast<float>(1.0 - sum / (deviation[j] * deviation[i] * m));
    }
};

// Row indices by ascending distance, sorted only as far as the donors searched so far reach.
class NearestOrder {
public:
    // Needs at least one row, or the size would wrap. The distances are kept by pointer and must
    // stay in place while the order is used; the index vector is reused from row to row.
    void Start(const float* distances, std::size_t rows, std::size_t self) {
        distances_ = distances;
        order_.resize(rows - 1);
        std::size_t k = 0;
        for (std::size_t t = 0; t < rows; ++t)
            if (t != self) order_[k++] = static_cast<std::uint32_t>(t);
        sorted_ = 0;
    }
    std::size_t Size() const { return order_.size(); }
    // The row at place i of the order.
    std::uint32_t At(std::size_t i) {
        if (i >= sorted_) Extend(i + 1);
        return order_[i];
    }

private:
    // NaN needs its own rule because comparing it with < would break the ordering that the sort
    // relies on. The index as tie-breaker makes the order total, so the result does not depend on
    // how far each partial sort reached.
    bool Less(std::uint32_t a, std::uint32_t b) const {
        const float da = distances_[a];
        const float db = distances_[b];
        const bool na = std::isnan(da);
        const bool nb = std::isnan(db);
        if (na != nb) return nb;
        if (!na && da != db) return da < db;
        return a < b;
    }
    void Extend(std::size_t needed) {
        // Doubling keeps the partial sorts at O(n log n) in total however far the search goes.
        const std::size_t target = std::min(order_.size(), std::max({needed, 2 * sorted_, std::size_t{32}}));
        const auto less = [this](std::uint32_t a, std::uint32_t b) { return Less(a, b); };
        // The sorted front already holds the smallest entries, so only the rest is sorted further.
        // The front grows to 32, 64, 128 and so on, up to the number of rows.
        std::partial_sort(order_.begin() + static_cast<std::ptrdiff_t>(sorted_),
                          order_.begin() + static_cast<std::ptrdiff_t>(target), order_.end(), less);
        sorted_ = target;
    }

    const float* distances_ = nullptr;
    std::vector<std::uint32_t> order_;
    std::size_t sorted_ = 0;
};

template <class Distance>
void KnnImpute(LayerData& destination, const LayerData& source, int k, const ProgressLink& progress) {
    // Only the shape common to both layers is processed; destination cells beyond it are not
    // touched.
    const std::size_t rows = std::min(destination.Rows(), source.Rows());
    const std::size_t columns = std::min(destination.Columns(), source.Columns());
    if (rows == 0 || columns == 0) return;
    // n x n floats; the size in 64 bits, refused before it could wrap.
    const std::uint64_t cells = std::uint64_t{rows} * rows;
    // Beyond the machine's memory the table is refused before the allocation: with overcommit such an
    // allocation could seem to succeed and fail only while the table is filled.
    if (cells > std::numeric_limits<std::size_t>::max() / sizeof(float) ||
        cells * sizeof(float) > foundation::PhysicalMemory())
        throw KError(kNoMemory);
    std::unique_ptr<float[]> table(new (std::nothrow) float[static_cast<std::size_t>(cells)]);
    if (!table) throw KError(kNoMemory);

    WorkRows work;
    std::unique_ptr<Distance> distance;
    try {
        // The -1 marks unmeasured pairs and never reaches a weight: a row with gaps has all its
        // pairs measured except the one with itself, which NearestOrder leaves out.
        std::fill(table.get(), table.get() + cells, -1.0f);
        Load(work, source, rows, columns);
        distance = std::make_unique<Distance>(work);
    } catch (const std::bad_alloc&) {
        // The work arrays and the Pearson tables can run out of memory too, and are reported with
        // the same text as the distance table.
        throw KError(kNoMemory);
    }

    for (std::size_t i = 0; i < rows; ++i) {
        // Nothing has been written to the destination in this pass, so a cancel here leaves it
        // entirely unchanged.
        if (!progress.KeepGoing()) throw CalculationCancelled();
        float* rowI = table.get() + i * rows;
        for (std::size_t j = i + 1; j < rows; ++j) {
            if (!work.hasMissing[i] && !work.hasMissing[j]) continue;
            const float d = (*distance)(i, j);
            rowI[j] = d;
            // Mirrored so that the second pass finds all distances of a row in one contiguous
            // stretch, even when only the later row of the pair has the gap.
            table[j * rows + i] = d;
        }
    }

    // A negative k becomes the row count, more than the candidates available, and so sets no
    // limit. With k = 0 no donor is taken and each gap becomes (0, 0).
    const std::size_t donors = k < 0 ? rows : static_cast<std::size_t>(k);
    NearestOrder order;
    for (std::size_t p = 0; p < rows; ++p) {
        if (!progress.KeepGoing()) throw CalculationCancelled();
        const auto row = static_cast<std::uint32_t>(p);
        const float* x = work.Values(p);
        const float* present = work.Presence(p);
        const float* e = work.errors.data() + p * work.stride;
        if (!work.hasMissing[p]) {
            for (std::size_t c = 0; c < columns; ++c)
                destination.At(row, static_cast<std::uint32_t>(c)) = KElement(x[c], e[c]);
            continue;
        }
        const float* near = table.get() + p * rows;
        order.Start(near, rows, p);
        for (std::size_t c = 0; c < columns; ++c) {
            KElement& out = destination.At(row, static_cast<std::uint32_t>(c));
            if (present[c] != 0.0f) {
                out = KElement(x[c], e[c]);
                continue;
            }
            // With distances 0 and 1, values 10 and 20 and errors 1 and 2, the weights are 1 and
            // 0.5: the value is 20 / 1.5 = 13.33 and the error sqrt(1 + 1) / 1.5 = 0.94.
            double weights = 0.0;
            double weighted = 0.0;
            double errorSquares = 0.0;
            std::size_t taken = 0;
            // The walk restarts at the nearest row for each column, since the donors depend on who
            // has a value there; the part already sorted is kept.
            for (std::size_t i = 0; i < order.Size() && taken < donors; ++i) {
                const std::uint32_t t = order.At(i);
                const std::size_t cell = std::size_t{t} * work.stride + c;
                // A row without a value in this column does not use up one of the k places.
                // Presence and values come from the work arrays, so a pair imputed earlier never
                // serves as a donor.
                if (work.present[cell] == 0.0f) continue;
                // The absolute value keeps the divisor at 1 or more; a Pearson distance of -1
                // would otherwise divide by zero.
                const double w = 1.0 / (std::fabs(static_cast<double>(near[t])) + 1.0);
                weights += w;
                weighted += w * work.values[cell];
                const double we = w * work.errors[cell];
                errorSquares += we * we;
                ++taken;
            }
            // The donor count is tested first because without donors the weights sum to 0.
            out = taken == 0 ? KElement(0.0f, 0.0f)
                             : KElement(static_cast<float>(weighted / weights),
                                        static_cast<float>(std::sqrt(errorSquares) / weights));
        }
    }
}

} // namespace

void KnnImputeEuclid(LayerData& destination, const LayerData& source, int k, const ProgressLink& progress) {
    KnnImpute<EuclidDistance>(destination, source, k, progress);
}

// Needs a further float array as large as the work values, for the centred rows, which the
// Euclidean form does without.
void KnnImputePearson(LayerData& destination, const LayerData& source, int k, const ProgressLink& progress) {
    KnnImpute<PearsonDistance>(destination, source, k, progress);
}

} // namespace session
