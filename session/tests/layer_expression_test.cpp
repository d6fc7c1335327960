// Element-wise layer assignments: measurement expressions per cell, layer copies, placeholder rules, cancel.
#include <gtest/gtest.h>

#include <cmath>

#include "script/core/expression_parser.h"
#include "session/calculation_cancelled.h"
#include "session_test_support.h"

using session::CalculationCancelled;
using session::kDiscardedLayerText;
using session::KLayerAccess;
using session::LayerData;

using namespace testing_support;

namespace {

// Serves both to fill a layer and to recompute the expected numbers. A(r, c) exceeds B(r, c) by 3r
// + 2, so the two differ in every cell and a check can tell a written cell from an untouched one.
KElement A(std::uint32_t r, std::uint32_t c) {
    return KElement(static_cast<float>(r + 1) * 2.0f + static_cast<float>(c), 0.3f);
}
// The error 0.4 pairs with the 0.3 of A to give exactly 0.5 in quadrature.
KElement B(std::uint32_t r, std::uint32_t c) {
    return KElement(static_cast<float>(c) - static_cast<float>(r), 0.4f);
}

} // namespace

TEST(ElementwiseEvaluation, DifferenceOfTwoLayersFillsEveryCell) {
    LayerEnvironment env;
    env.DeclareLayer("A", 4, 3, A);
    env.DeclareLayer("B", 4, 3, B);
    env.DeclareLayer("Diff", 4, 3);
    // Each layer name stands for its pair at the cell being computed, and the extra parentheses
    // must not change that. At (3, 2) this is 10 - (-1) = 11.
    env.Run("Diff = ((A - B))");
    const LayerData& d = env.Layer("Diff").GetData();
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << r << "," << c);
            EXPECT_FLOAT_EQ(d.At(r, c).value, A(r, c).value - B(r, c).value);
            // Errors add in quadrature: sqrt(0.3^2 + 0.4^2).
            EXPECT_FLOAT_EQ(d.At(r, c).error, 0.5f);
        }
}

TEST(ElementwiseEvaluation, NestedFunctionsWithConstantsAndMissingCells) {
    LayerEnvironment env;
    // Exponentials are stored so that the logarithm returns r + c, and one cell is missing to
    // follow it through the nested call.
    env.DeclareLayer("l1", 3, 4, [](std::uint32_t r, std::uint32_t c) {
        if (r == 1 && c == 2) return KElement::Absent();
        return KElement(std::exp(static_cast<float>(r + c)), 0.1f);
    });
    env.DeclareLayer("l2", 3, 4);
    env.Run("l2 = log(l1) + 1");
    const LayerData& d = env.Layer("l2").GetData();
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << r << "," << c);
            if (r == 1 && c == 2) {
                // A missing operand makes the whole expression missing for that cell, even though
                // the constant 1 is present.
                EXPECT_FALSE(d.At(r, c).IsPresent());
                continue;
            }
            EXPECT_NEAR(d.At(r, c).value, static_cast<float>(r + c) + 1.0f, 1e-5);
            // The log's error e/x, then + 1 (error 0) leaves it.
            EXPECT_NEAR(d.At(r, c).error, 0.1f / std::exp(static_cast<float>(r + c)), 1e-6);
        }
}

TEST(ElementwiseEvaluation, TargetMayBeOneOfThePlaceholders) {
    LayerEnvironment env;
    env.DeclareLayer("A", 2, 3, A);
    // Reading and writing the same layer works because each cell depends only on its own old pair:
    // (1, 2) goes from 6 to 12.
    env.Run("A = A * 2");
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(env.Layer("A").GetData().At(r, c).value, 2 * A(r, c).value);
}

TEST(ElementwiseEvaluation, LayerExpressionIsCopiedNotShared) {
    LayerEnvironment env;
    env.DeclareLayer("A", 2, 3, A);
    env.DeclareLayer("C", 5, 5);
    // The right side yields a layer, not a measurement, so C takes over the shape of A as well and
    // shrinks from 5 x 5 to 2 x 3.
    env.Run("C = SameLayer(A)");
    KLayerAccess& c = env.Layer("C");
    EXPECT_FALSE(c == env.Layer("A"));
    EXPECT_EQ(c.GetData().Rows(), 2u);
    EXPECT_EQ(c.GetData().Columns(), 3u);
    EXPECT_EQ(c.GetData().At(1, 2), A(1, 2));
    // Assigning a layer to itself must keep its contents; clearing the target before copying would
    // lose them.
    env.Run("C = C");
    EXPECT_EQ(c.GetData().At(1, 2), A(1, 2));
}

TEST(ElementwiseEvaluation, RefusedPlaceholdersAndDiscardedLayers) {
    const std::string discarded = std::string(kDiscardedLayerText) + "\n";
    struct Case {
        const char* name;
        const char* program;
        // The two flags discard T or A after declaration and before the program runs.
        bool discardTarget;
        bool discardSource;
        std::string error;
    } cases[] = {
        {"function call as placeholder", "T = log(SameLayer(A))", false, false,
         "Use a LAYER-variable as a placeholder in a measurement function.\n"},
        {"discarded target", "T = A * 2", true, false, discarded},
        {"discarded placeholder", "T = A * 2", false, true, discarded},
        {"discarded target of a copy", "T = SameLayer(A)", true, false, discarded},
        {"discarded source of a copy", "T = SameLayer(A)", false, true, discarded},
        {"smaller placeholder layer", "T = S + A", false, false,
         "A layer of the expression holds 2 pairs, fewer than the 6 cells of the layer it is assigned to.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerEnvironment env;
        env.DeclareLayer("A", 2, 3, A);
        // With 1 x 2 pairs this layer cannot cover the 6 cells of T.
        env.DeclareLayer("S", 1, 2, A);
        KLayerAccess& t = env.DeclareLayer("T", 2, 3, B);
        if (c.discardTarget) t.GetData().Discard();
        if (c.discardSource) env.Layer("A").GetData().Discard();
        EXPECT_EQ(ErrorOf([&] { env.Run(c.program); }), c.error);
        if (!c.discardTarget) {
            // A refused assignment leaves the target as it was: the last cell still holds B(1, 2)
            // = 1, where A * 2 would have put 12.
            EXPECT_EQ(t.GetData().At(1, 2), B(1, 2));
        }
    }
}

TEST(ElementwiseEvaluation, CancelStopsBeforeTheNextCellAndFailsTheProgram) {
    LayerEnvironment env;
    StopSink sink;
    int calls = 0;
    // Cancels during the evaluation of cell (1, 1), the fifth cell of a 3 x 3 layer.
    env.Add(std::make_shared<MeasurementFunction>("Tick", [&](const KElement& m) {
        // The fifth call asks for the stop but still returns normally, so the evaluation of cell
        // (1, 1) completes while its result is not stored.
        if (++calls == 5) sink.SetRunning(false);
        return KElement(m.value + 100.0f, m.error);
    }));
    env.DeclareLayer("A", 3, 3, A);
    KLayerAccess& t = env.DeclareLayer("T", 3, 3, B);
    script::KProgram program = env.Compile("T = Tick(A)");
    bool cancelled = false;
    try {
        // The link passes the sink's running state to the program, which is how the stop requested
        // inside Tick is noticed.
        program.Run(ProgressLink(&sink));
    } catch (const CalculationCancelled& e) {
        cancelled = true;
        EXPECT_STREQ(e.what(), "The calculation was cancelled.\n");
    }
    EXPECT_TRUE(cancelled);
    // A partly written target must not count as a finished result, so the program stays out of
    // date.
    EXPECT_FALSE(program.Info().UpToDate);
    const LayerData& d = t.GetData();
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << r << "," << c);
            // Cells are filled row by row, so the running index r * 3 + c tells which were done.
            // Cell (1, 0) has index 3 and holds 104; cell (1, 1) has index 4 and keeps its old 0.
            const bool written = r * 3 + c < 4;
            EXPECT_EQ(d.At(r, c).value, written ? A(r, c).value + 100.0f : B(r, c).value);
        }
}

TEST(ElementwiseEvaluation, RerunAfterTheLayersGrewReadsTheNewPairs) {
    LayerEnvironment env;
    env.DeclareLayer("A", 2, 2, A);
    env.DeclareLayer("T", 2, 2);
    // Compiled once and run twice: the second run has to pick up the layers' current size and
    // pairs, not those seen at compile time or in the first run.
    script::KProgram program = env.Compile("T = A + 1");
    program.Run(ProgressLink());
    // Two rows plus 300 make 302, so row 301 is the last one.
    env.Layer("A").GetData().AddRows(300);
    env.Layer("A").GetData().At(301, 1) = KElement(7.0f, 0.0f);
    // The target grows too, since its cells determine how far the assignment runs.
    env.Layer("T").GetData().AddRows(300);
    program.Run(ProgressLink());
    EXPECT_EQ(env.Layer("T").GetData().At(301, 1), KElement(8.0f, 0.0f));
    EXPECT_FLOAT_EQ(env.Layer("T").GetData().At(1, 1).value, A(1, 1).value + 1);
}

TEST(ElementwiseEvaluation, LayerReferencesBindOrAssignElementwise) {
    LayerEnvironment env;
    env.DeclareLayer("A", 2, 2, A);
    KLayerAccess& b = env.DeclareLayer("B", 2, 2, B);
    // A value of this type is a pointer to a layer, so the calls below pass the address of that
    // pointer, and null means unbound.
    const script::KType* ref = script::GetRefType<KLayerAccess>();
    script::KProgram source = env.Compile("A");
    // Unbound: the reference takes the layer the expression yields.
    void* cell = nullptr;
    ref->AssignFromExpression(source.GetExpression(), &cell, ProgressLink());
    EXPECT_EQ(cell, &env.Layer("A"));
    // Bound: the expression is assigned into the referenced layer, cell by cell.
    void* bound = &b;
    // The parser receives pointers into this string, so the string has to stay alive while
    // parsing.
    const std::string text = "A * 2";
    script::parser::ExpressionParser parser(text.data(), text.data() + text.size(), env.variables);
    const script::Expression twice = parser.Parse();
    ref->AssignFromExpression(twice, &bound, ProgressLink());
    // The pair at (1, 1) becomes 2 * 5 = 10 in B itself, reached through the reference.
    EXPECT_FLOAT_EQ(b.GetData().At(1, 1).value, 2 * A(1, 1).value);
    void* unbound = nullptr;
    // The product is a measurement, so there is no layer for an empty reference to bind to. The
    // call fails and the pointer stays null.
    EXPECT_EQ(ErrorOf([&] { ref->AssignFromExpression(twice, &unbound, ProgressLink()); }),
              "Cannot cast from LAYER to MEASUREMENT while making assignment.\n");
    EXPECT_EQ(unbound, nullptr);
}
