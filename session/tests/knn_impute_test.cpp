// Nearest-neighbour imputation against hand-computed cases and a plain reference computation, with its
// edge cases, cancel and the memory check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "session/calculation_cancelled.h"
#include "session/knn_impute.h"
#include "session_test_support.h"

using session::CalculationCancelled;
using session::KnnImputeEuclid;
using session::KnnImputePearson;
using session::LayerData;

using namespace testing_support;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a layer from rows of floats, where NaN stands for a missing element and every present one
// gets the same error. The width is taken from the first row, so there must be at least one row
// and all need the same length.
LayerData Grid(const std::vector<std::vector<float>>& rows, float error = 0.2f) {
    return MakeLayer(static_cast<std::uint32_t>(rows.size()), static_cast<std::uint32_t>(rows[0].size()),
                     [&](auto r, auto c) {
                         const float v = rows[r][c];
                         return std::isnan(v) ? KElement::Absent() : KElement(v, error);
                     });
}

// The definitions taken literally: every distance over the shared columns, a full stable sort per row.
LayerData Reference(const LayerData& s, int k, bool pearson) {
    const std::uint32_t n = s.Rows();
    const std::uint32_t m = s.Columns();
    std::vector<double> mean(n, 0.0);
    std::vector<double> sd(n, 1.0);
    for (std::uint32_t i = 0; i < n; ++i) {
        double sum = 0;
        int count = 0;
        for (std::uint32_t c = 0; c < m; ++c)
            if (s.At(i, c).IsPresent()) {
                sum += s.At(i, c).value;
                ++count;
            }
        // An empty row keeps mean 0 and deviation 1, which avoids a division by zero.
        if (count == 0) continue;
        mean[i] = sum / count;
        double sq = 0;
        for (std::uint32_t c = 0; c < m; ++c)
            if (s.At(i, c).IsPresent()) sq += (s.At(i, c).value - mean[i]) * (s.At(i, c).value - mean[i]);
        // Divides by the number of present values, not by one less: 1, 2, 3 gives sqrt(2 / 3).
        sd[i] = std::sqrt(sq / count);
    }
    const auto distance = [&](std::uint32_t i, std::uint32_t j) {
        double sum = 0;
        int shared = 0;
        for (std::uint32_t c = 0; c < m; ++c) {
            if (!s.At(i, c).IsPresent() || !s.At(j, c).IsPresent()) continue;
            ++shared;
            if (pearson)
                sum += (s.At(i, c).value - mean[i]) * (s.At(j, c).value - mean[j]);
            else
                sum += (s.At(j, c).value - s.At(i, c).value) * (s.At(j, c).value - s.At(i, c).value);
        }
        // The sum is not scaled by the number of shared columns, and rows that share none are at
        // distance 0.
        if (!pearson) return std::sqrt(sum);
        // Has to come before the deviation check, so that rows without a shared column are far
        // apart even when one of them is constant.
        if (shared == 0) return 10000.0;
        if (sd[i] == 0 || sd[j] == 0) return 0.0;
        // Mean and deviation belong to the whole row but the sum only to the shared columns, so
        // the result can fall below 0. Rows (0, 0, 0, 4) and (missing, missing, 0, 3) give 1 - 6 /
        // (1.5 * 1.732 * 2), about -0.15. That is why the weight below uses the absolute value.
        return 1.0 - sum / (sd[j] * sd[i] * shared);
    };
    LayerData out;
    out.CopyFrom(s);
    for (std::uint32_t p = 0; p < n; ++p) {
        std::vector<std::uint32_t> order;
        std::vector<double> d(n, 0.0);
        for (std::uint32_t t = 0; t < n; ++t)
            if (t != p) {
                order.push_back(t);
                // Rounded to float, so distances that differ only beyond float precision become
                // ties, and the stable sort leaves ties in row order.
                d[t] = static_cast<float>(distance(p, t));
            }
        std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return d[a] < d[b]; });
        for (std::uint32_t c = 0; c < m; ++c) {
            if (s.At(p, c).IsPresent()) continue;
            double w = 0, wx = 0, we = 0;
            int taken = 0;
            for (std::uint32_t t : order) {
                // A negative k sets no limit and takes every donor; k = 0 takes none.
                if (k >= 0 && taken >= k) break;
                // A row without this column is passed over and does not use up one of the k
                // places, so the donors can differ from column to column.
                if (!s.At(t, c).IsPresent()) continue;
                const double weight = 1.0 / (std::fabs(d[t]) + 1.0);
                w += weight;
                wx += weight * s.At(t, c).value;
                we += (weight * s.At(t, c).error) * (weight * s.At(t, c).error);
                ++taken;
            }
            // Without a donor the gap becomes a present element 0 with error 0 and does not stay
            // missing.
            out.At(p, c) = taken ? KElement(static_cast<float>(wx / w), static_cast<float>(std::sqrt(we) / w))
                                 : KElement(0, 0);
        }
    }
    return out;
}

// A sink whose flag drops after a number of questions.
class CountingSink : public StopSink {
public:
    explicit CountingSink(int allowed) : allowed_(allowed) {}
    // Each call counts as one question. With 6 allowed, the first six find the flag up and the
    // seventh lowers it for good, so a test has to know how often the calculation asks. The
    // counters are mutable because the method is const.
    const std::atomic<bool>* RunningFlag() const override {
        if (asked_++ >= allowed_) stopped_ = false;
        return &stopped_;
    }

private:
    int allowed_;
    mutable int asked_ = 0;
    mutable std::atomic<bool> stopped_{true};
};

} // namespace

TEST(KnnImpute, HandComputedEuclideanDonors) {
    // Row 2 misses column 1; rows 0 and 1 are both at distance 2 over column 0.
    const LayerData source = Grid({{1, 2}, {1, 4}, {3, kNaN}});
    struct Case {
        int k;
        KElement expected;
    } cases[] = {
        {1, KElement(2.0f, 0.2f)},
        // Equal weights 1/3: the mean of 2 and 4, error sqrt(2 (0.2/3)^2) / (2/3).
        {2, KElement(3.0f, static_cast<float>(0.2 / std::sqrt(2.0)))},
        {-1, KElement(3.0f, static_cast<float>(0.2 / std::sqrt(2.0)))},
        {0, KElement(0.0f, 0.0f)},
    };
    // Both donors have the weight 1 / (2 + 1). With k = 1 the tie goes to row 0, which comes
    // first, and its value 2 and error 0.2 are taken unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        LayerData d;
        d.CopyFrom(source);
        KnnImputeEuclid(d, source, c.k, ProgressLink());
        EXPECT_FLOAT_EQ(d.At(2, 1).value, c.expected.value);
        EXPECT_NEAR(d.At(2, 1).error, c.expected.error, 1e-6);
        EXPECT_EQ(d.At(0, 1), KElement(2.0f, 0.2f));
    }
}

TEST(KnnImpute, PearsonEdgeCases) {
    // Row 0 is constant (deviation 0: distance 0 to every row); row 3 shares no column with row 2.
    const LayerData source = Grid({{5, 5, 5}, {1, 2, 3}, {kNaN, kNaN, 7}, {2, 4, kNaN}});
    LayerData d;
    d.CopyFrom(source);
    // With k = 1 the order of the distances decides each result. For row 3, row 1 is at 1 - 1 /
    // (0.816 * 1 * 2), about 0.39, and so behind the constant row 0.
    KnnImputePearson(d, source, 1, ProgressLink());
    // Row 2: distances 0 (row 0), 0 (row 1, deviation of row 2 is 0), 10000 (row 3); row 0 comes first.
    EXPECT_FLOAT_EQ(d.At(2, 0).value, 5.0f);
    EXPECT_FLOAT_EQ(d.At(2, 1).value, 5.0f);
    // Row 3: row 0 at distance 0 again.
    EXPECT_FLOAT_EQ(d.At(3, 2).value, 5.0f);

    // No row holds column 1 but row 0: a row missing it with k beyond the rows uses every donor there is.
    const LayerData lonely = Grid({{1, kNaN}, {2, kNaN}, {3, 9}});
    LayerData e;
    e.CopyFrom(lonely);
    // Only row 2 holds column 1, so the search runs out of rows after one donor and the result is
    // its 9, whatever its weight.
    KnnImputeEuclid(e, lonely, 10, ProgressLink());
    EXPECT_FLOAT_EQ(e.At(0, 1).value, 9.0f);
    const LayerData none = Grid({{1, kNaN}, {2, kNaN}});
    LayerData f;
    f.CopyFrom(none);
    KnnImputeEuclid(f, none, 3, ProgressLink());
    EXPECT_EQ(f.At(1, 1), KElement(0, 0));
}

TEST(KnnImpute, MatchesThePlainComputationOnRandomLayers) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-3.0f, 3.0f);
        std::uniform_real_distribution<float> error(0.0f, 0.5f);
        std::bernoulli_distribution gap(0.2);
        const LayerData source = MakeLayer(40, 13, [&](auto, auto) {
            // Value and error are drawn for gaps too, so each cell takes the same draws whether or
            // not it ends up missing.
            const float v = value(random);
            const float e = error(random);
            return gap(random) ? KElement::Absent() : KElement(v, e);
        });
        for (bool pearson : {false, true})
            for (int k : {1, 3, 7, -1}) {
                SCOPED_TRACE(testing::Message() << (pearson ? "pearson" : "euclid") << " k " << k);
                LayerData d;
                d.CopyFrom(source);
                if (pearson)
                    KnnImputePearson(d, source, k, ProgressLink());
                else
                    KnnImputeEuclid(d, source, k, ProgressLink());
                const LayerData expected = Reference(source, k, pearson);
                for (std::uint32_t r = 0; r < 40; ++r)
                    for (std::uint32_t c = 0; c < 13; ++c) {
                        // The reference sums in double precision, hence a tolerance and not
                        // equality.
                        ASSERT_NEAR(d.At(r, c).value, expected.At(r, c).value, 2e-4) << r << "," << c;
                        ASSERT_NEAR(d.At(r, c).error, expected.At(r, c).error, 2e-4) << r << "," << c;
                    }
                // In place gives the same: donors are read from the source as it was.
                LayerData same;
                same.CopyFrom(source);
                if (pearson)
                    KnnImputePearson(same, same, k, ProgressLink());
                else
                    KnnImputeEuclid(same, same, k, ProgressLink());
                // Compared exactly, since both runs do the same arithmetic on the same input. A
                // donor read after its own gap had been filled would show up here.
                ASSERT_EQ(same.Pairs(), d.Pairs());
            }
    }
}

TEST(KnnImpute, CancelLeavesTheRowsNotReachedAndFails) {
    const LayerData source = Grid({{1, kNaN}, {2, 5}, {3, kNaN}, {4, 6}});
    LayerData d = Grid({{9, 9}, {9, 9}, {9, 9}, {9, 9}});
    // Four questions in the distance pass and two rows of the second pass go through.
    CountingSink sink(6);
    bool cancelled = false;
    try {
        KnnImputeEuclid(d, source, 1, ProgressLink(&sink));
    } catch (const CalculationCancelled&) {
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
    // Row 0 takes the 5 of row 1, its nearest donor at distance 1. Row 1 has no gap, yet its old 9
    // is replaced by the source's 5, so a row that is reached is written whole.
    EXPECT_FLOAT_EQ(d.At(0, 1).value, 5.0f);
    EXPECT_FLOAT_EQ(d.At(1, 1).value, 5.0f);
    EXPECT_EQ(d.At(2, 1), KElement(9, 0.2f));
    EXPECT_EQ(d.At(3, 0), KElement(9, 0.2f));
}

TEST(KnnImpute, TableTooLargeForMemoryIsRefused) {
    // Discarded layers keep one row whatever their row count, so a vast row count costs nothing here.
    for (std::uint32_t rows : {4000000000u, 1000000000u}) {
        SCOPED_TRACE(rows);
        LayerData huge;
        huge.Resize(1, 2);
        huge.Discard();
        // Resize already made one row, so this brings the total to rows.
        huge.AddRows(rows - 1);
        // The number of row pairs grows with the square of the rows. One 4-byte float for each
        // ordered pair would take 6.4e19 bytes at 4e9 rows, more than a 64-bit size can express,
        // and 4e18 bytes at 1e9 rows, which fits the type but no memory. Both sizes must end in
        // the same message.
        EXPECT_EQ(ErrorOf([&] { KnnImputeEuclid(huge, huge, 3, ProgressLink()); }),
                  "There was not enough memory available to complete this operation.\n");
    }
}
