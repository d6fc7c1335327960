// Tests of the intensity-sigma script functions: windows from the subset, the column form, the layer form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "builtins_test_support.h"
#include "script/builtins/intensity_sigma_functions.h"

using session::KSubsetAccess;
using session::RegisterSessionTypes;

namespace {

using testing_support::ErrorOf;
using testing_support::ExpectElements;
using testing_support::kAbsent;
using testing_support::ResultOf;
using testing_support::Vector;

// A NaN intensity for one cell of the layer form, used to check that such an entry still takes
// part in its window.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The ratios 1, 2, 3 have mean 2 and squared deviations summing to 2. Dividing by the count 3
// gives sqrt(2/3), so ratio 3 scores about 1.2247 and ratio 1 the negative of that.
const float kScore = 1.0f / std::sqrt(2.0f / 3.0f);

struct SigmaEnvironment : testing_support::DataEnvironment {
    SigmaEnvironment() {
        script::RegisterIntensitySigmaFunctions(builtins);
        // Ratios 1, 2, 3 inside the subset; entry 3 is absent; entry 4 lies above the only window.
        DeclareVector("ratio", Vector({{1, 0}, {2, 0}, {3, 0}, kAbsent, {5, 0}}));
        // Entries 0 to 2 fall in intensity while their ratios rise, so the window has to be built
        // from sorted intensities. Its top intensity is 4, which puts entry 4, at 10, above it;
        // that entry is still scored by this window, (5 - 2) / sqrt(2/3).
        DeclareVector("intensity", Vector({{4, 0}, {3, 0}, {2, 0}, {1, 0}, {10, 0}}));
        // The two subsets mirror each other: the Row function takes its entries from the row
        // indices, the Col function from the column indices, so both should give the same vector.
        DeclareSubset("rows", {0, 1, 2}, {0});
        DeclareSubset("columns", {0}, {0, 1, 2});
    }
    RefTable Vec(const std::string& text) { return ResultOf<RefTable>(*this, text); }
};

// With f = 1 one window covers the subset: standard scores against its mean 2 and deviation sqrt(2/3).
TEST(IntensitySigmaFunctionsTest, OneWindowOverTheSubset) {
    SigmaEnvironment env;
    const std::vector<KElement> expected{{-kScore, 0}, {0, 0}, {kScore, 0}, kAbsent, {3 * kScore, 0}};
    ExpectElements(env.Vec("RowIntensitySigma(ratio, intensity, rows, 1)"), expected);
    ExpectElements(env.Vec("ColIntensitySigma(ratio, intensity, columns, 1)"), expected);
}

TEST(IntensitySigmaFunctionsTest, LayerFormTakesTheRankedScore) {
    SigmaEnvironment env;
    // Each column is standardised on its own and the scores are then ranked within the row,
    // highest first. Column 0 scores -k, 0, k and column 1 scores k, 0, -k, so rank 1 gives k, 0,
    // k and rank 2 gives -k, 0, -k.
    env.DeclareLayer("r", {{1, 3}, {2, 2}, {3, 1}});
    // Row 2 of column 1 has no usable intensity but is still counted: without it the ratios 3 and
    // 2 would have mean 2.5 and no score would match.
    env.DeclareLayer("i", {{5, 5}, {6, 6}, {7, kNaN}});
    env.DeclareSubset("s", {0, 1, 2}, {0, 1});
    ExpectElements(env.Vec("RowIntensitySigma(r, i, s, 1, 1)"), {{kScore, 0}, {0, 0}, {kScore, 0}});
    ExpectElements(env.Vec("RowIntensitySigma(r, i, s, 2, 1)"), {{-kScore, 0}, {0, 0}, {-kScore, 0}});
    // Index 2 is one past the last column of a two-column layer; the message reports the column
    // count.
    env.DeclareSubset("wide", {0, 1, 2}, {0, 2});
    EXPECT_EQ(ErrorOf([&] { env.Run("RowIntensitySigma(r, i, wide, 1, 1)"); }),
              "Overflow error: you tried to access beyond  the last column number 2.\n");
    // Declared but never given rows or columns, which is a different state from an empty subset
    // and is refused.
    env.Declare(script::GetType<KSubsetAccess>(), "fresh");
    EXPECT_EQ(ErrorOf([&] { env.Run("RowIntensitySigma(ratio, intensity, fresh, 1)"); }),
              "You are using an uninitialized subset!\n");
}

TEST(IntensitySigmaFunctionsTest, Declarations) {
    script::FunctionTable table;
    RegisterSessionTypes();
    script::RegisterIntensitySigmaFunctions(table);
    const auto functions = table.Functions();
    ASSERT_EQ(functions.size(), 3u);
    int layerForms = 0;
    for (const auto& f : functions) {
        const auto c = f->GetCategories();
        ASSERT_EQ(c.size(), 2u);
        // The layer form is told apart by its five parameters, so the test does not depend on the
        // order in which the table returns its functions.
        if (f->ParameterCount() == 5) {
            ++layerForms;
            EXPECT_EQ(c[0].id, script::kCategoryStatistics);
            EXPECT_EQ(f->GetSignature(), "VECTOR RowIntensitySigma(Layer* 'ratio',Layer* 'intensity',subset* "
                                         "'s', integer rank, float 'f')");
        } else {
            EXPECT_EQ(c[1].id, script::kCategoryStatistics);
        }
    }
    // Without this count a table lacking the layer form could pass, since the loop would only take
    // the other branch.
    EXPECT_EQ(layerForms, 1);
}

} // namespace
