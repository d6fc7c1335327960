// Tests of measurement arithmetic: error propagation and the absent rules, against hand-computed values.
#include "script/core/element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

// Each result is computed while the table is built, so a row holds only finished values. A
// negative error marks a row whose value is not read at all.
struct ArithCase {
    const char* name;
    KElement result;
    float value;
    float error; // negative: the result must be absent
};

TEST(KElementTest, ArithmeticTable) {
    const KElement a(1, 0.3f), b(2, 0.4f), absent = KElement::Absent();
    // Sum and difference combine errors in quadrature: 0.3 and 0.4 give 0.5, and 0.5 and 0.3 give
    // the root of 0.34. Product and quotient add the weighted errors instead: 0.2 * 2 + 0.1 * 3 =
    // 0.7, and 0.3 + 0.3 = 0.6.
    const ArithCase cases[] = {
        {"sum", a.Add(b), 3, 0.5f},
        {"difference", KElement(3, 0.5f).Subtract(a), 2, std::sqrt(0.34f)},
        {"product", KElement(2, 0.1f).Multiply(KElement(3, 0.2f)), 6, 0.2f * 2 + 0.1f * 3},
        {"quotient", KElement(6, 0.6f).Divide(KElement(2, 0.2f)), 3, 0.2f * 6 / 4 + 0.6f * 0.5f},
        {"divide by zero", a.Divide(KElement(0, 0)), 0, -1},
        {"square of negative", KElement(-2, 0.1f).Power(2), 4, 0.4f},
        {"root of negative", KElement(-8, 0).Power(0.5f), 0, -1},
        {"root of zero", KElement(0, 0.1f).Power(0.5f), 0, -1},
        {"square of zero", KElement(0, 0.1f).Power(2), 0, 0},
        {"log of one", KElement(1, 0.1f).Log(), 0, 0.1f},
        {"log of zero", KElement(0, 0.1f).Log(), 0, -1},
        {"exp", KElement(1, 0.5f).Exp(), std::exp(1.0f), 0.5f * std::exp(1.0f)},
        {"abs", KElement(-3, 0.2f).Abs(), 3, 0.2f},
        {"negate absent", absent.Negated(), 0, -1},
        {"abs of absent", absent.Abs(), 0, -1},
        {"absent operand", absent.Add(a), 0, -1},
        {"nan error is absent", KElement(1, std::numeric_limits<float>::quiet_NaN()).Multiply(a), 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An expected error of exactly zero, as in the square of zero, still counts as a present
        // result and takes the other branch.
        if (c.error < 0) {
            EXPECT_EQ(c.result, KElement::Absent());
        } else {
            EXPECT_NEAR(c.result.value, c.value, 1e-6);
            EXPECT_NEAR(c.result.error, c.error, 1e-6);
        }
    }
}

TEST(KElementTest, PresenceAndPrint) {
    EXPECT_TRUE(KElement(1, 0).IsPresent());
    // A default-constructed element is absent, while an error of zero, as in the line before,
    // leaves it present.
    EXPECT_FALSE(KElement().IsPresent());
    std::ostringstream os;
    KElement::Absent().Print(os);
    os << ' ';
    KElement(2, 0.25f).Print(os);
    EXPECT_EQ(os.str(), "Absent (2.0,0.25)");
}

} // namespace
