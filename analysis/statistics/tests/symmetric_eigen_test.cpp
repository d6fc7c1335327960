// Symmetric eigen decomposition: known eigenvalues, the eigen equation as invariant, and reported failures.
#include "analysis/statistics/symmetric_eigen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "analysis/statistics/generator_state.h"

using namespace statistics;

namespace {

// Empty on purpose: it carries the element type, so that each TYPED_TEST below runs once for float
// and once for double.
template <class T> class SymmetricEigenTest : public ::testing::Test {};
using StoredTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SymmetricEigenTest, StoredTypes);

// An absolute bound for results of order 1. It is about 170 times the machine epsilon for float
// and about 4500 times for double, which leaves room for the rounding of repeated rotations.
template <class T> double Tolerance() {
    return std::is_same_v<T, float> ? 2e-5 : 1e-12;
}

TYPED_TEST(SymmetricEigenTest, TwoByTwo) {
    using T = TypeParam;
    // (2 - λ)² = 1 gives the eigenvalues 3 and 1. The test does not rely on their order, so each
    // pass of the loop finds out which of the two it has.
    const std::vector<T> m{2, 1, 1, 2};
    std::vector<T> values(2), vectors(4);
    ASSERT_TRUE(SymmetricEigen<T>(m, 2, values, vectors));
    const double r = 1 / std::sqrt(2.0);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        // SymmetricEigen stores eigenvectors as columns: component i of vector j is at vectors[i *
        // n + j], so with n = 2 vector 1 is made of elements 1 and 3.
        const double x = vectors[j], y = vectors[2 + j];
        // The wide bound serves to pick the branch. How exact the 3 is follows from the sum after
        // the loop.
        if (std::fabs(values[j] - 3) < 1e-5) {
            // The sign of an eigenvector is free, so the size of one component is tested, and then
            // its relation to the other.
            EXPECT_NEAR(std::fabs(x), r, Tolerance<T>());
            EXPECT_NEAR(x, y, Tolerance<T>()); // ±(1, 1)/√2
        } else {
            EXPECT_NEAR(values[j], 1, Tolerance<T>());
            EXPECT_NEAR(std::fabs(x), r, Tolerance<T>());
            EXPECT_NEAR(x, -y, Tolerance<T>()); // ±(1, -1)/√2
        }
    }
    // The trace equals the sum of the eigenvalues. This also rules out the same pair being
    // reported twice, which would give 6 or 2.
    EXPECT_NEAR(values[0] + values[1], 4, Tolerance<T>());
}

TYPED_TEST(SymmetricEigenTest, DiagonalKeepsItsOrder) {
    using T = TypeParam;
    const std::vector<T> m{5, 0, 0, 0, -2, 0, 0, 0, 7};
    std::vector<T> values(3), vectors(9);
    ASSERT_TRUE(SymmetricEigen<T>(m, 3, values, vectors));
    // Exact equality is possible because a diagonal matrix needs no rotation. The result 5, -2, 7
    // also shows that SymmetricEigen does not sort, in contrast to GeneralizedSymmetricEigen
    // further down.
    EXPECT_EQ(values, (std::vector<T>{5, -2, 7}));
    EXPECT_EQ(vectors, (std::vector<T>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TYPED_TEST(SymmetricEigenTest, OneByOne) {
    using T = TypeParam;
    const std::vector<T> m{T(-3.5)};
    std::vector<T> values(1), vectors(1);
    ASSERT_TRUE(SymmetricEigen<T>(m, 1, values, vectors));
    EXPECT_EQ(values[0], T(-3.5));
    EXPECT_EQ(vectors[0], T(1));
}

TYPED_TEST(SymmetricEigenTest, RandomMatricesSatisfyTheEigenEquation) {
    using T = TypeParam;
    // A fixed seed gives the same matrices on each run, so a failure can be repeated.
    GeneratorState g(31);
    for (const std::size_t n : {3u, 6u, 11u}) {
        SCOPED_TRACE(n);
        std::vector<T> m(n * n);
        // Draws the lower triangle and mirrors it, which makes the matrix exactly symmetric and
        // not just nearly so.
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t c = 0; c <= r; ++c)
                m[r * n + c] = m[c * n + r] = static_cast<T>(g.Gaussian());
        std::vector<T> values(n), vectors(n * n);
        ASSERT_TRUE(SymmetricEigen<T>(m, n, values, vectors));
        for (std::size_t j = 0; j < n; ++j) {
            // A v = λ v and V orthonormal.
            for (std::size_t r = 0; r < n; ++r) {
                // Summed in double for float matrices too, so that the check adds little rounding
                // of its own to the error it measures.
                double av = 0;
                for (std::size_t c = 0; c < n; ++c)
                    av += double(m[r * n + c]) * vectors[c * n + j];
                EXPECT_NEAR(av, double(values[j]) * vectors[r * n + j], 50 * Tolerance<T>());
            }
            // k = j is included, so the loop tests unit length as well as orthogonality.
            for (std::size_t k = 0; k < n; ++k) {
                double dot = 0;
                for (std::size_t r = 0; r < n; ++r)
                    dot += double(vectors[r * n + j]) * vectors[r * n + k];
                EXPECT_NEAR(dot, j == k ? 1.0 : 0.0, 50 * Tolerance<T>());
            }
        }
    }
}

TYPED_TEST(SymmetricEigenTest, ReadsOnlyTheLowerTriangle) {
    using T = TypeParam;
    // Read by rows, the lower triangle is 4; 1, 3; 2, 0.5, 6. The entries 99, -7 and 42 lie above
    // the diagonal and contradict it, so reading any of them would change the result.
    const std::vector<T> lower{4, 99, -7, 1, 3, 42, 2, 0.5, 6};
    const std::vector<T> symmetric{4, 1, 2, 1, 3, 0.5, 2, 0.5, 6};
    std::vector<T> v1(3), e1(9), v2(3), e2(9);
    ASSERT_TRUE(SymmetricEigen<T>(lower, 3, v1, e1));
    ASSERT_TRUE(SymmetricEigen<T>(symmetric, 3, v2, e2));
    // Equality is exact because both calls must do the same arithmetic on the same numbers.
    EXPECT_EQ(v1, v2);
    EXPECT_EQ(e1, e2);
}

TYPED_TEST(SymmetricEigenTest, NonFiniteInputIsReportedAndWritesNothing) {
    using T = TypeParam;
    for (const T bad : {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity()}) {
        // The bad value is in row 1, column 0, part of the triangle that is read. At index 1 it
        // would be above the diagonal and go unnoticed.
        const std::vector<T> m{1, 0, bad, 2};
        // The outputs are filled with -9 beforehand, so that a partial write before the failure is
        // reported would show.
        std::vector<T> values{-9, -9}, vectors{-9, -9, -9, -9};
        EXPECT_FALSE(SymmetricEigen<T>(m, 2, values, vectors));
        EXPECT_EQ(values, (std::vector<T>{-9, -9}));
        EXPECT_EQ(vectors, (std::vector<T>(4, -9)));
    }
}

TEST(TridiagonalQL, ReportsAnEigenvalueThatDoesNotConverge) {
    // A NaN sub-diagonal never becomes negligible, so the iteration limit is reached.
    std::vector<double> d{1, 2, 3}, e{0, std::numeric_limits<double>::quiet_NaN(), 1};
    // The rotations are accumulated onto z. Starting from the identity means that the tridiagonal
    // matrix is given directly, with no reduction before it.
    std::vector<double> z{1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_FALSE(TridiagonalQL<double>(d, e, z, 3));
}

TEST(GeneralizedSymmetricEigen, IdentityMetricGivesOrdinaryEigenpairsInDecreasingOrder) {
    const std::vector<double> a{2, 1, 0, 1, 2, 0, 0, 0, 5}; // eigenvalues 5, 3, 1
    const std::vector<double> b{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The outputs may arrive empty, as the function sizes them itself. SymmetricEigen, by
    // contrast, is handed vectors of the right size in these tests.
    std::vector<double> values, vectors;
    GeneralizedSymmetricEigen(3, a, b, values, vectors);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[0], 5, 1e-12);
    EXPECT_NEAR(values[1], 3, 1e-12);
    EXPECT_NEAR(values[2], 1, 1e-12);
    // Here the eigenvectors are stored one after another: vector k starts at k * n. So vectors[2]
    // is the third component of the first vector, and vectors[3] and vectors[4] begin the second.
    EXPECT_NEAR(std::fabs(vectors[2]), 1, 1e-12);                  // (0, 0, 1)
    EXPECT_NEAR(std::fabs(vectors[3]), 1 / std::sqrt(2.0), 1e-12); // (1, 1, 0)/√2
    EXPECT_NEAR(vectors[3], vectors[4], 1e-12);
}

TEST(GeneralizedSymmetricEigen, DiagonalPencilByHand) {
    // A = diag(2, 1), B = diag(1, 2): λ = 2 with w = (1, 0), λ = 1/2 with w = (0, 1/√2), so that wᵀBw = 1.
    std::vector<double> values, vectors;
    GeneralizedSymmetricEigen(2, std::vector<double>{2, 0, 0, 1}, std::vector<double>{1, 0, 0, 2}, values,
                              vectors);
    EXPECT_NEAR(values[0], 2, 1e-12);
    EXPECT_NEAR(values[1], 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(vectors[0]), 1, 1e-12);
    EXPECT_NEAR(vectors[1], 0, 1e-12);
    EXPECT_NEAR(vectors[2], 0, 1e-12);
    EXPECT_NEAR(std::fabs(vectors[3]), 1 / std::sqrt(2.0), 1e-12);
}

TEST(GeneralizedSymmetricEigen, RandomPencilSolvesTheGeneralisedEquation) {
    GeneratorState g(8);
    const std::size_t n = 5;
    // b starts at zero because the products below are added into it.
    std::vector<double> a(n * n), m(n * n), b(n * n, 0.0);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c <= r; ++c)
            a[r * n + c] = a[c * n + r] = g.Gaussian();
    for (double& v : m)
        v = g.Gaussian();
    // B = M Mᵀ + I is positive definite.
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c) {
            // For x other than 0, xᵀ(M Mᵀ + I)x = |Mᵀx|² + |x|² is positive whatever M was drawn,
            // so the metric is valid for any seed.
            for (std::size_t k = 0; k < n; ++k)
                b[r * n + c] += m[r * n + k] * m[c * n + k];
            b[r * n + c] += r == c ? 1.0 : 0.0;
        }
    std::vector<double> values, vectors;
    GeneralizedSymmetricEigen(n, a, b, values, vectors);
    // Sorted upwards from the back means non-increasing from the front; equal neighbours are
    // allowed.
    EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
    for (std::size_t k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        const double* w = &vectors[k * n];
        double wbw = 0;
        for (std::size_t r = 0; r < n; ++r) {
            double aw = 0, bw = 0;
            for (std::size_t c = 0; c < n; ++c) {
                aw += a[r * n + c] * w[c];
                bw += b[r * n + c] * w[c];
            }
            // Row r of A w = λ B w. The same bw then goes into wᵀBw, which has to come to 1: the
            // vectors are scaled by the metric and not to unit length.
            EXPECT_NEAR(aw, values[k] * bw, 1e-10);
            wbw += w[r] * bw;
        }
        EXPECT_NEAR(wbw, 1.0, 1e-10);
    }
}

TEST(GeneralizedSymmetricEigen, OneByOneAndEqualValues) {
    std::vector<double> values, vectors;
    // The vectors are used again for the 2 x 2 call below, which therefore also shows that old
    // contents and an old size do not matter.
    GeneralizedSymmetricEigen(1, std::vector<double>{6}, std::vector<double>{1}, values, vectors);
    EXPECT_DOUBLE_EQ(values[0], 6);
    EXPECT_DOUBLE_EQ(vectors[0], 1);
    // Equal eigenvalues keep the order the QL step leaves them in: here the positions of the identity.
    GeneralizedSymmetricEigen(2, std::vector<double>{1, 0, 0, 1}, std::vector<double>{1, 0, 0, 1}, values,
                              vectors);
    EXPECT_EQ(values, (std::vector<double>{1, 1}));
    EXPECT_EQ(vectors, (std::vector<double>{1, 0, 0, 1}));
}

TEST(GeneralizedSymmetricEigen, RefusesAMetricThatIsNotPositiveDefinite) {
    // The single 7 marks the outputs. After the refusal values must still hold it, so the metric
    // has to be tested before values is written.
    std::vector<double> values{7}, vectors{7};
    try {
        // The metric {1, 2, 2, 1} has determinant 1 - 4 = -3 and eigenvalues 3 and -1: its
        // diagonal is positive, but it is not positive definite.
        GeneralizedSymmetricEigen(2, std::vector<double>{1, 0, 0, 1}, std::vector<double>{1, 2, 2, 1}, values,
                                  vectors);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Invalid covariance matrix: you should not use covariance with this data set.");
    }
    EXPECT_EQ(values, std::vector<double>{7});
    // Here the metric is fine and the NaN is in the first matrix, so the failure comes from the
    // eigen step. It must reach the caller as an exception too; its text is left open.
    EXPECT_THROW(GeneralizedSymmetricEigen(2, std::vector<double>{1, std::nan(""), std::nan(""), 1},
                                           std::vector<double>{1, 0, 0, 1}, values, vectors),
                 std::runtime_error);
}

} // namespace
