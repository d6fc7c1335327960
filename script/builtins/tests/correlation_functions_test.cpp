// Tests of the correlation functions against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "builtins_test_support.h"
#include "script/builtins/correlation_functions.h"
#include "script/builtins/vector_functions.h"

namespace {

using testing_support::ResultOf;

// Evaluates short scripts that compare two vectors and checks the float they return against a
// value worked out by hand. The vectors are written as flat pairs of a value and a presence mark,
// where 0 means present and -1 absent. The constructor registers the vector constructors the
// scripts need next to the functions under test, and the loops build a new environment for each
// script, so no state passes between cases. The declaration test runs no script and reads a bare
// function table instead.
struct CorrelationEnvironment : testing_support::ScriptEnvironment {
    CorrelationEnvironment() {
        script::RegisterVectorConstructionFunctions(builtins);
        script::RegisterCorrelationFunctions(builtins);
    }
};

TEST(CorrelationFunctionsTest, HandComputedValues) {
    // Some conventions show only in the numbers. EuclidDistance takes no root: (2-1)² + (4-2)² =
    // 5. Dot stops at the shorter vector, 1*4 + 2*5 = 14, but a one-element vector is applied to
    // every position, 2*(1+2+3) = 12. For SimpleMatchSimilarity the pairs (1, 2) and (0, 0) match
    // while (-1, -3) does not, giving 2 of 3.
    struct Case {
        const char* script;
        float expected;
    } cases[] = {
        {"PearsonCorr(MakeVector(1, 0, 2, 0, 3, 0), MakeVector(2, 0, 4, 0, 6, 0))", 1.0f},
        {"PearsonCorr(MakeVector(1, 0, 2, 0, 3, 0), MakeVector(3, 0, 2, 0, 1, 0))", -1.0f},
        {"PearsonCorr(MakeVector(1, 0, 2, 0, 3, 0), MakeVector(1, 0, 3, 0, 2, 0))", 0.5f},
        // The absent second position leaves (1, 1), (3, 2), (4, 5): Sxy = 51/9, Sxx = 42/9, Syy = 78/9.
        {"PearsonCorr(MakeVector(1, 0, 9, 0, 3, 0, 4, 0), MakeVector(1, 0, 7, -1, 2, 0, 5, 0))",
         static_cast<float>(51.0 / std::sqrt(42.0 * 78.0))},
        {"PearsonCorr(MakeVector(1, -1), MakeVector(2, 0))", 0.0f},
        {"SqPearsonCorr(MakeVector(1, 0, 2, 0, 3, 0), MakeVector(1, 0, 3, 0, 2, 0))", 0.25f},
        {"EuclidDistance(MakeVector(1, 0, 2, 0), MakeVector(2, 0, 4, 0))", 5.0f},
        {"EuclidDistance(MakeVector(1, 0, 2, 0), MakeVector(2, -1, 4, -1))", 0.0f},
        {"Dot(MakeVector(1, 0, 2, 0, 3, 0), MakeVector(4, 0, 5, 0))", 14.0f},
        {"Dot(MakeVector(2, 0), MakeVector(1, 0, 2, 0, 3, 0))", 12.0f},
        {"CosineCorr(MakeVector(1, 0, 0, 0), MakeVector(0, 0, 1, 0))", 0.0f},
        {"CosineCorr(MakeVector(0, 0, 0, 0), MakeVector(3, 0, 4, 0))", 0.0f},
        {"CosineCorr(MakeVector(3, 0, 4, 0), MakeVector(6, 0, 8, 0))", 1.0f},
        {"JaccardSimilarity(MakeVector(1, 0, 0, 0, 2, 0), MakeVector(3, 0, 4, 0, 0, 0))", 1.0f / 3.0f},
        {"JaccardSimilarity(MakeVector(0, 0, 0, 0), MakeVector(0, 0, 0, 0))", 0.0f},
        {"DiceSimilarity(MakeVector(1, 0, 0, 0, 2, 0), MakeVector(3, 0, 4, 0, 0, 0))", 0.5f},
        {"SimpleMatchSimilarity(MakeVector(1, 0, 0, 0, -1, 0), MakeVector(2, 0, 0, 0, -3, 0))", 2.0f / 3.0f},
        {"SimpleMatchSimilarity(MakeVector(1, -1), MakeVector(1, 0))", 0.0f},
        // An absent position is not looked at by the presence coefficients.
        {"JaccardSimilarity(MakeVector(1, 0, 1, -1), MakeVector(1, 0, 1, 0))", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        CorrelationEnvironment env;
        EXPECT_NEAR(ResultOf<float>(env, c.script), c.expected, 1e-6f);
    }
}

TEST(CorrelationFunctionsTest, UnguardedQuotientsAreNotANumber) {
    // The order of the arguments matters for CosineCorr: zeros in the first vector give 0 in the
    // test above, zeros in the second give 0/0 here. A constant vector has no variance to divide
    // by, and DiceSimilarity does not count -2 as present.
    for (const char* script : {"PearsonCorr(MakeVector(2, 0, 2, 0, 2, 0), MakeVector(1, 0, 2, 0, 3, 0))",
                               "CosineCorr(MakeVector(1, 0, 2, 0), MakeVector(0, 0, 0, 0))",
                               "DiceSimilarity(MakeVector(0, 0, -2, 0), MakeVector(0, 0, 0, 0))"}) {
        SCOPED_TRACE(script);
        CorrelationEnvironment env;
        EXPECT_TRUE(std::isnan(ResultOf<float>(env, script)));
    }
}

TEST(CorrelationFunctionsTest, Declarations) {
    script::FunctionTable table;
    script::RegisterCorrelationFunctions(table);
    const auto functions = table.Functions();
    ASSERT_EQ(functions.size(), 8u);
    for (const auto& f : functions) {
        SCOPED_TRACE(f->GetName());
        EXPECT_EQ(f->GetSignature(), "float " + f->GetName() + "(VECTOR 'v1', VECTOR 'v2')");
        const auto categories = f->GetCategories();
        // The size must be asserted before the third category is read by index.
        ASSERT_EQ(categories.size(), 3u);
        EXPECT_EQ(categories[2].id, script::kCategoryCorrelation);
    }
}

} // namespace
