// Tests of "SymEigenVal": layout of the script arrays, the lower triangle, and refusal without convergence.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "builtin_test_support.h"
#include "script/builtins/builtin_arguments.h"

namespace script {
namespace {

using testing_support::BuiltinCalculator;
using testing_support::ErrorOf;

// Runs SymEigenVal on three script arrays and checks eigenvalues and eigenvectors against known
// results or the eigen equation. Each test starts with a new calculator and newly declared arrays,
// fills the input, runs the call and reads the outputs back as flat vectors. Matrices lie row by
// row, and eigenvector j is column j, so its component r is at r*n + j. The order and sign of the
// results are left open where the mathematics leaves them open.
class EigenTest : public ::testing::Test {
protected:
    void SetUp() override {
        matrix = Declare("m");
        values = Declare("vals");
        vectors = Declare("vecs");
    }
    VariableRecord* Declare(const std::string& name) { return calc.CreateVariable(ArrayOf<float>(), name); }
    // Script indices start at one, hence i + 1. The call takes n from the number of elements, so
    // the length of the data decides the matrix size.
    static void Fill(VariableRecord* v, const std::vector<float>& data) {
        for (std::size_t i = 0; i < data.size(); ++i)
            ArrayElement<float>(v->content, static_cast<int>(i + 1)) = data[i];
    }
    static std::vector<float> Read(VariableRecord* v) {
        auto& a = *static_cast<ArrayValue*>(v->Value());
        auto s = ArrayElements<float>(a);
        return {s.begin(), s.end()};
    }
    std::string Call() { return calc.Run("SymEigenVal(m, vals, vecs)"); }

    BuiltinCalculator calc;
    VariableRecord* matrix = nullptr;
    VariableRecord* values = nullptr;
    VariableRecord* vectors = nullptr;
};

TEST_F(EigenTest, TwoByTwoGivesUnitEigenvectorsInTheMatchingColumns) {
    Fill(matrix, {2, 1, 1, 2});
    EXPECT_EQ(Call(), "true");
    const auto d = Read(values);
    const auto z = Read(vectors);
    ASSERT_EQ(d.size(), 2u);
    ASSERT_EQ(z.size(), 4u);
    // Either order of the eigenvalues 1 and 3 is accepted: 1 belongs to a vector with x = -y, 3 to
    // one with x = y. The sum of 4 checked afterwards rules out the same eigenvalue twice.
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const float x = z[j], y = z[2 + j];
        EXPECT_NEAR(x * x + y * y, 1.0f, 1e-6f);
        if (std::fabs(d[j] - 1.0f) < 1e-5f)
            EXPECT_NEAR(x, -y, 1e-6f);
        else {
            EXPECT_NEAR(d[j], 3.0f, 1e-5f);
            EXPECT_NEAR(x, y, 1e-6f);
        }
    }
    EXPECT_NEAR(d[0] + d[1], 4.0f, 1e-5f);
}

TEST_F(EigenTest, DiagonalMatrixKeepsItsOrderAndGivesTheIdentity) {
    Fill(matrix, {3, 0, 0, 0, 1, 0, 0, 0, 2});
    EXPECT_EQ(Call(), "true");
    // The values are not sorted: 3, 1, 2 stay in diagonal order.
    EXPECT_EQ(Read(values), (std::vector<float>{3, 1, 2}));
    EXPECT_EQ(Read(vectors), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(EigenTest, RandomSymmetricMatrixSatisfiesTheEigenEquation) {
    const std::uint32_t seed = 20240611;
    SCOPED_TRACE(seed);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    const int n = 6;
    std::vector<float> a(n * n);
    // Fills the lower triangle and mirrors it, so that a is exactly symmetric.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c <= r; ++c)
            a[r * n + c] = a[c * n + r] = u(gen);
    // Only the lower triangle may count: spoil the upper one.
    std::vector<float> spoiled = a;
    for (int r = 0; r < n; ++r)
        for (int c = r + 1; c < n; ++c)
            spoiled[r * n + c] = 99.0f;
    Fill(matrix, spoiled);
    EXPECT_EQ(Call(), "true");
    const auto d = Read(values);
    const auto z = Read(vectors);
    for (int j = 0; j < n; ++j)
        for (int r = 0; r < n; ++r) {
            // Row r of A times eigenvector j, using the clean matrix a. Had the call read a 99
            // from the upper triangle, this would not equal d[j] times the component.
            double av = 0;
            for (int k = 0; k < n; ++k)
                av += double(a[r * n + k]) * z[k * n + j];
            EXPECT_NEAR(av, double(d[j]) * z[r * n + j], 1e-5);
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The columns must also be orthonormal, which the equation alone does not ensure.
            double dot = 0;
            for (int k = 0; k < n; ++k)
                dot += double(z[k * n + i]) * z[k * n + j];
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-5);
        }
}

TEST_F(EigenTest, OneByOneAndLongerOutputArrays) {
    Fill(matrix, {5});
    Fill(values, {7, 8, 9});
    EXPECT_EQ(Call(), "true");
    // Only the first n values are written, so 8 and 9 remain, while the empty vector array grows
    // to n*n.
    EXPECT_EQ(Read(values), (std::vector<float>{5, 8, 9}));
    EXPECT_EQ(Read(vectors), (std::vector<float>{1}));
}

TEST_F(EigenTest, NonConvergenceAnswersFalseAndWritesNothing) {
    Fill(matrix, {1, 0, 0, 1});
    // Index 3 is row 2, column 1 of the 2x2 matrix. The NaN has to sit in the lower triangle, as
    // the upper one is not read.
    calc.Run("m[3] = sqrt(0.0 - 1.0)");
    Fill(values, {7});
    EXPECT_EQ(Call(), "false");
    EXPECT_EQ(Read(values), (std::vector<float>{7}));
    EXPECT_TRUE(Read(vectors).empty());
}

TEST_F(EigenTest, Errors) {
    Fill(matrix, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(ErrorOf([&] { Call(); }),
              "The array does not represent a square matrix: must have n*n elements!\n");
    // An empty array is refused too, but with the index message instead of the square one.
    calc.Run("clear(m)");
    EXPECT_EQ(ErrorOf([&] { Call(); }),
              "Negative indices or a zero index are not supported: indices start at one!\n");
}

} // namespace
} // namespace script
