// Measurement comparisons: equality compares errors alone once either side is absent.
#include "script/core/arithmetic_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Runs a table of element pairs through the equality and less-or-equal functors and their
// negations, each row giving the two expected answers.
struct ComparisonCase {
    const char* name;
    KElement a;
    KElement b;
    bool equal;
    bool lessEqual;
};

TEST(MeasurementComparison, EqualityAndItsNegations) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ComparisonCase cases[] = {
        {"present, same", {1, 0.1f}, {1, 0.1f}, true, true},
        {"present, errors differ", {1, 0.1f}, {1, 0.2f}, false, false},
        {"present, values differ", {1, 0.1f}, {2, 0.1f}, false, true},
        {"absent, same error, values differ", {5, -1}, {7, -1}, true, true},
        {"absent, errors differ", {5, -1}, {5, -2}, false, false},
        {"present against absent", {5, 1}, {5, -1}, false, false},
        {"canonical absent against a stored absent", KElement::Absent(), {3, -1}, true, true},
        {"NaN errors are absent and never equal", {3, nan}, {3, nan}, false, false},
    };
    for (const ComparisonCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(script::ElementEqual()(c.a, c.b), c.equal);
        // Equality must not depend on the order of its operands, so it is checked both ways;
        // less-or-equal is checked only as written.
        EXPECT_EQ(script::ElementEqual()(c.b, c.a), c.equal);
        EXPECT_EQ(script::Negation<script::ElementEqual>()(c.a, c.b), !c.equal);
        EXPECT_EQ(script::ElementLessEqual()(c.a, c.b), c.lessEqual);
        // For NaN errors both comparisons are false and both negations true, so a negation has to
        // invert the finished answer and cannot be replaced by the opposite comparison.
        EXPECT_EQ(script::Negation<script::ElementLessEqual>()(c.a, c.b), !c.lessEqual);
    }
}

} // namespace
