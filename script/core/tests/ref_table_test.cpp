// Tests of measurement vectors: reading and growth rules, element-wise lengths, comparisons, printed form.
#include "script/core/ref_table.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Writes through Element, which extends the vector as the index goes up; an empty list leaves it
// empty.
RefTable Vec(std::initializer_list<KElement> es) {
    RefTable t;
    std::size_t i = 0;
    for (const auto& e : es)
        t.Element(i++) = e;
    return t;
}

TEST(RefTableTest, ReadingRules) {
    RefTable empty;
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.At(0), KElement::Absent());
    // A single element acts as a scalar: its length is -1 instead of 1 and every index, negative
    // ones too, yields that element. With three elements, index 7 or -1 reads as absent, and the
    // empty vector reads as absent even at 0.
    const RefTable one(KElement(2, 0.1f));
    EXPECT_EQ(one.Length(), -1);
    EXPECT_EQ(one.At(7), KElement(2, 0.1f));
    EXPECT_EQ(one.At(-3), KElement(2, 0.1f));
    const RefTable three = Vec({{1, 0}, {2, 0}, {3, 0}});
    EXPECT_EQ(three.Length(), 3);
    EXPECT_EQ(three.At(2), KElement(3, 0));
    EXPECT_EQ(three.At(7), KElement::Absent());
    EXPECT_EQ(three.At(-1), KElement::Absent());
}

TEST(RefTableTest, WritingGrowsWithAbsentAndMakeAbsentKeepsCount) {
    RefTable t;
    // Writing at index 2 of an empty vector gives it three elements, with 0 and 1 absent. SetFirst
    // replaces element 0 and leaves the others, unlike an assignment of a scalar.
    t.Set(2, 5, 0.5f);
    ASSERT_EQ(t.Count(), 3u);
    EXPECT_EQ(t.At(0), KElement::Absent());
    EXPECT_EQ(t.At(2), KElement(5, 0.5f));
    t.SetFirst(KElement(1, 0));
    EXPECT_EQ(t.Count(), 3u);
    RefTable one(KElement(4, 0));
    one.MakeAbsent();
    EXPECT_EQ(one.Count(), 1u);
    EXPECT_EQ(one.At(0), KElement::Absent());
}

TEST(RefTableTest, FillTakesEveryStrideAndKeepsFurtherElements) {
    const KElement layer[6] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}; // 2 rows x 3 columns
    RefTable column = Vec({{9, 0}, {9, 0}, {9, 0}});
    // Starting at the second element and stepping by 3 takes column two of the layer, that is 2
    // and 5. Two elements are written into a vector of three, so the last 9 stays: filling does
    // not shorten the target.
    column.Fill(layer + 1, 3, 2);
    EXPECT_EQ(column.At(0), KElement(2, 0));
    EXPECT_EQ(column.At(1), KElement(5, 0));
    EXPECT_EQ(column.At(2), KElement(9, 0));
    const float values[4] = {1.5f, 7, 2.5f, 7};
    RefTable v;
    v.FillValues(values, 2, 2);
    EXPECT_EQ(v.Count(), 2u);
    EXPECT_EQ(v.At(1), KElement(2.5f, 0));
}

TEST(RefTableTest, ElementwiseLengths) {
    struct Case {
        const char* name;
        std::size_t left, right, expected;
    } cases[] = {
        {"3 with 5", 3, 5, 3},    {"scalar with 4", 1, 4, 4}, {"4 with scalar", 4, 1, 4},
        {"two scalars", 1, 1, 1}, {"with empty", 4, 0, 0},    {"empty with scalar", 0, 1, 0},
    };
    // The shorter side sets the length, except that one element is stretched to the length of the
    // other. Empty wins over that rule: a scalar with an empty vector gives 0 elements, not 1.
    // Sums and comparisons must agree on this.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefTable l, r, sum;
        for (std::size_t i = 0; i < c.left; ++i)
            l.Set(i, float(i), 0.1f);
        for (std::size_t i = 0; i < c.right; ++i)
            r.Set(i, 2, 0.1f);
        sum.SetSum(l, r);
        EXPECT_EQ(sum.Count(), c.expected);
        std::vector<std::uint8_t> flags;
        CompareLess(l, r, flags);
        EXPECT_EQ(flags.size(), c.expected);
    }
}

TEST(RefTableTest, ScalarBroadcastsAndTargetMayBeAnOperand) {
    RefTable v = Vec({{1, 0}, {2, 0}, {3, 0}, {4, 0}});
    const RefTable s(KElement(2, 0.1f));
    // The target is also the right operand, so its elements and its length of 4 have to survive
    // until they are used. Element 0 becomes 2 + 1 = 3 and takes the error 0.1 of the scalar, as
    // its own was 0.
    v.SetSum(s, v);
    ASSERT_EQ(v.Count(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v.At(k).value, float(k) + 3);
        EXPECT_FLOAT_EQ(v.At(k).error, 0.1f);
    }
    RefTable q;
    q.SetQuotient(Vec({{1, 0}, {1, 0}}), Vec({{0, 0}, {2, 0}}));
    // Division by zero yields an absent element instead of an infinite value or an exception, and
    // the neighbour is still computed as 1 / 2.
    EXPECT_EQ(q.At(0), KElement::Absent());
    EXPECT_EQ(q.At(1), KElement(0.5f, 0));
}

TEST(RefTableTest, Comparisons) {
    const RefTable l = Vec({{1, 0}, {1, 0}, {2, 0}, KElement::Absent()});
    const RefTable r = Vec({{1, 0}, {1, 0.5f}, {1, 0}, {1, 0}});
    using Fn = void (*)(const RefTable&, const RefTable&, std::vector<std::uint8_t>&);
    struct Case {
        const char* name;
        Fn fn;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"==", CompareEqual, {1, 0, 0, 0}},  {"<>", CompareNotEqual, {0, 1, 1, 0}},
        {"<", CompareLess, {0, 0, 0, 0}},    {"<=", CompareLessEqual, {1, 1, 0, 0}},
        {">", CompareGreater, {0, 0, 1, 0}}, {">=", CompareGreaterEqual, {1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Six old entries of 7 show that the result is cut to the four compared elements and that
        // nothing from earlier use remains.
        std::vector<std::uint8_t> flags{7, 7, 7, 7, 7, 7};
        c.fn(l, r, flags);
        EXPECT_EQ(flags, c.expected);
    }
}

TEST(RefTableTest, PrintedForm) {
    std::ostringstream os;
    os.precision(4);
    Vec({{1.5f, 0}, KElement::Absent(), {2, 0.25f}}).Print(os);
    // Absent prints as *, an element with error 0 as its bare value, others as a pair in
    // parentheses. Whole values get a .0, and the precision set by the caller is in force again
    // afterwards.
    EXPECT_EQ(os.str(), "Vector (size: 3) :1.5,*,(2.0,0.25)");
    EXPECT_EQ(os.precision(), 4);
    std::ostringstream e;
    RefTable().Print(e);
    EXPECT_EQ(e.str(), "Vector (size: 0) :");
    RefTable big;
    for (int i = 0; i < 150; ++i)
        big.Set(i, 1, 0);
    std::ostringstream b;
    // The size line gives the full 150, but the elements stop after the first 100 with nothing to
    // mark the cut, so the printed text cannot be used to restore a long vector.
    big.Print(b);
    EXPECT_EQ(
        b.str(), "Vector (size: 150) :" + [] {
            std::string s = "1.0";
            for (int i = 1; i < 100; ++i)
                s += ",1.0";
            return s;
        }());
}

} // namespace
