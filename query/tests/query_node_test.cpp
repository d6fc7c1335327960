// The node model and the four operators: evaluation, short-cuts, child order, copies, text and box size.
#include <gtest/gtest.h>

#include "query/composite_query.h"
#include "query/tests/query_test_support.h"

using namespace testing_support;

namespace {

// Builds small query trees in memory and checks their answers, printed text, child order, copies
// and box size. Most operators are made by kind name through the application registry, as a stored
// query would be, and others are declared directly. Their children are mostly FixedQuery leaves,
// which give a set answer and count how often they were evaluated and refreshed. A parent owns its
// children, so a test that wants to read a leaf's counters takes a raw pointer before handing the
// leaf over.
std::unique_ptr<quon::Tquery> MakeOperator(const std::string& kind) {
    return quon::AsQuery(ApplicationQueryRegistry().Instantiate(kind));
}

struct OperatorCase {
    const char* kind;
    std::vector<bool> children;
    bool expected;
    // How many children must have been asked: the answer never needs more.
    int asked;
};

class OperatorTest : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(OperatorTest, EvaluatesInOrderAndStopsOnceSettled) {
    const OperatorCase& c = GetParam();
    auto op = MakeOperator(c.kind);
    ASSERT_TRUE(op);
    std::vector<FixedQuery*> leaves;
    for (bool answer : c.children) {
        auto leaf = std::make_unique<FixedQuery>(answer);
        // The pointer must be taken before the move below. It stays good for as long as op lives,
        // since op then owns the leaf.
        leaves.push_back(leaf.get());
        op->AddChild(std::move(leaf));
    }
    // The entry number 7 has no influence: FixedQuery gives its set answer for every entry.
    EXPECT_EQ(op->Evaluate(7), c.expected);
    int asked = 0;
    for (const FixedQuery* leaf : leaves)
        asked += leaf->evaluations;
    // For AND over true, false, true the counters are 1, 1 and 0, so the sum is 2. The sum alone
    // would not show which children were skipped, hence the check per child below.
    EXPECT_EQ(asked, c.asked);
    // The children asked are always a leading run.
    for (std::size_t i = 0; i < leaves.size(); ++i)
        EXPECT_EQ(leaves[i]->evaluations, static_cast<int>(i) < c.asked ? 1 : 0) << "child " << i;
}

// XOR is settled by a second true operand, so true, true, true asks only two children. With false,
// true, false the last child must still be asked, because it could be that second true one.
INSTANTIATE_TEST_SUITE_P(
    Operators, OperatorTest,
    ::testing::Values(OperatorCase{"AND", {}, true, 0}, OperatorCase{"AND", {true, true, true}, true, 3},
                      OperatorCase{"AND", {true, false, true}, false, 2}, OperatorCase{"OR", {}, false, 0},
                      OperatorCase{"OR", {false, false}, false, 2},
                      OperatorCase{"OR", {false, true, false}, true, 2}, OperatorCase{"NOT", {}, false, 0},
                      OperatorCase{"NOT", {true}, false, 1}, OperatorCase{"NOT", {false}, true, 1},
                      // Two children can only come from a file: true once one of them is false.
                      OperatorCase{"NOT", {true, false}, true, 2},
                      OperatorCase{"NOT", {true, true}, false, 2}, OperatorCase{"XOR", {}, false, 0},
                      OperatorCase{"XOR", {true, false}, true, 2},
                      OperatorCase{"XOR", {true, true}, false, 2},
                      OperatorCase{"XOR", {false, false}, false, 2},
                      // Exactly one true operand, not an odd number of them.
                      OperatorCase{"XOR", {true, true, true}, false, 2},
                      OperatorCase{"XOR", {false, true, false}, true, 3}),
    [](const ::testing::TestParamInfo<OperatorCase>& instance) {
        // The test name is the kind followed by one letter per child, such as ANDTFT, or just AND
        // without children. Names must be unique within the suite and free of punctuation, so two
        // rows with the same kind and the same answers would clash.
        std::string name = instance.param.kind;
        for (bool b : instance.param.children)
            name += b ? "T" : "F";
        return name;
    });

TEST(OperatorKinds, SizesOperandCountsIconsAndPalette) {
    struct Row {
        const char* kind;
        int min, max, icon;
    };
    for (const Row& r : {Row{"AND", 2, -1, 24501}, Row{"OR", 2, -1, 24502}, Row{"NOT", 1, 1, 24503},
                         Row{"XOR", 2, -1, 24504}}) {
        SCOPED_TRACE(r.kind);
        auto op = MakeOperator(r.kind);
        EXPECT_EQ(op->KindName(), r.kind);
        EXPECT_EQ(op->MinOperands(), r.min);
        EXPECT_EQ(op->MaxOperands(), r.max);
        EXPECT_EQ(op->IconId(), r.icon);
        EXPECT_TRUE(op->InPalette());
        // The stored width is set to 300 to show that an operator ignores it: Width() still gives
        // 55.
        op->width = 300;
        EXPECT_EQ(op->Width(), 55);
        EXPECT_EQ(op->Height(), 50);
    }
}

TEST(OperatorText, CompositeAndNotForms) {
    auto andNode = MakeOperator("AND");
    for (const char* t : {"a", "b", "c"})
        andNode->AddChild(std::make_unique<FixedQuery>(true, t));
    EXPECT_EQ(Plain(*andNode), "(a AND b AND c)");
    auto orNode = MakeOperator("OR");
    // AddChild takes ownership, so the OR gets a clone and andNode stays usable. The nested
    // composite brings its own parentheses into the outer text.
    orNode->AddChild(andNode->CloneQuery());
    orNode->AddChild(std::make_unique<FixedQuery>(true, "d"));
    EXPECT_EQ(Plain(*orNode), "((a AND b AND c) OR d)");
    auto notNode = MakeOperator("NOT");
    notNode->AddChild(std::make_unique<FixedQuery>(true, "a"));
    EXPECT_EQ(Plain(*notNode), "not(a)");
}

// A node whose order key is chosen, to see where adoption puts it.
class KeyedQuery : public FixedQuery {
public:
    // The text tells two nodes with equal keys apart in the printed result.
    KeyedQuery(int key, std::string text) : FixedQuery(true, std::move(text)), key_(key) {}
    int OrderKey() const override { return key_; }

private:
    int key_;
};

TEST(Children, AdoptionRefreshesAndKeepsOrderOfAddition) {
    quon::Tquery_and node;
    auto first = std::make_unique<FixedQuery>(true, "a");
    FixedQuery* a = first.get();
    node.AddChild(std::move(first));
    node.AddChild(std::make_unique<FixedQuery>(true, "b"));
    node.AddChild(std::make_unique<FixedQuery>(true, "c"));
    // Adoption refreshes the new child once; adding b and c afterwards must not refresh a again.
    EXPECT_EQ(a->refreshes, 1);
    EXPECT_EQ(Plain(node), "(a AND b AND c)");
    // Keys: a child goes after every child whose key is not greater.
    quon::Tquery_or keyed;
    // The list grows as two; one, two; one, two, two'; zero, one, two, two'. The repeated key 2
    // shows that equal keys keep their order of addition.
    keyed.AddChild(std::make_unique<KeyedQuery>(2, "two"));
    keyed.AddChild(std::make_unique<KeyedQuery>(1, "one"));
    keyed.AddChild(std::make_unique<KeyedQuery>(2, "two'"));
    keyed.AddChild(std::make_unique<KeyedQuery>(0, "zero"));
    EXPECT_EQ(Plain(keyed), "(zero OR one OR two OR two')");
}

TEST(Children, MoveChildShiftsTheOnesBetween) {
    struct Case {
        std::size_t from, to;
        const char* expected;
    };
    // The target is the child's index after the move. From 1 to 2, b ends at index 2 and c slides
    // down to 1; equal indices change nothing.
    for (const Case& c : {Case{0, 3, "(b AND c AND d AND a)"}, Case{3, 0, "(d AND a AND b AND c)"},
                          Case{1, 2, "(a AND c AND b AND d)"}, Case{2, 2, "(a AND b AND c AND d)"}}) {
        SCOPED_TRACE(c.expected);
        quon::Tquery_and node;
        for (const char* t : {"a", "b", "c", "d"})
            node.AddChild(std::make_unique<FixedQuery>(true, t));
        node.MoveChild(c.from, c.to);
        EXPECT_EQ(Plain(node), c.expected);
    }
}

TEST(Clone, DeepCopyWithPositionAndFlagsButNotSize) {
    quon::Tquery_and node;
    node.AddChild(std::make_unique<FixedQuery>(true, "a"));
    node.x = 40;
    node.y = -1;
    node.topLevel = true;
    node.selected = true;
    node.height = 99;
    auto copy = node.CloneQuery();
    EXPECT_EQ(copy->x, 40);
    EXPECT_EQ(copy->y, -1);
    EXPECT_TRUE(copy->topLevel);
    EXPECT_TRUE(copy->selected);
    // The 99 set on the original is not carried over: the copy starts with an operator's usual
    // height of 50.
    EXPECT_EQ(copy->height, 50);
    ASSERT_EQ(copy->ChildCount(), 1u);
    EXPECT_NE(copy->GetChild(0), node.GetChild(0));
    copy->AddChild(std::make_unique<FixedQuery>(false, "b"));
    EXPECT_EQ(Plain(node), "(a)");
    EXPECT_EQ(Plain(*copy), "(a AND b)");
    // The original still has only its true child, while the copy also holds the false b. The
    // different answers show that the two child lists are separate.
    EXPECT_TRUE(node.Evaluate(0));
    EXPECT_FALSE(copy->Evaluate(0));
}

// Every character is 6 pixels wide.
class FixedAdvance : public quon::TextMetrics {
public:
    explicit FixedAdvance(int advance) : advance_(advance) {}
    std::size_t FittingCharacters(std::string_view text, int width) const override {
        // The test on advance_ avoids a division by zero. With 6 pixels per character, a width of
        // 60 gives 10 characters.
        const int n = advance_ > 0 ? width / advance_ : 0;
        // A count that is not positive becomes 0 before the cast, since a negative one would turn
        // into a huge size_t and let the whole text fit.
        return std::min<std::size_t>(text.size(), n > 0 ? static_cast<std::size_t>(n) : 0);
    }

private:
    int advance_;
};

TEST(BoxText, WrapsBeforeTheLastBreakThatFits) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    // In "abc defghij klm" the last break within reach is at index 3, giving "abc". The rest
    // starts with a space, but a break at the start of a line cannot end it, so the next cut is at
    // index 8, after " defghij".
    const Case cases[] = {
        {"", 60, {}},
        {"short", 60, {"short"}},
        // Ten characters fit: the break character begins the next line.
        {"abc defghij klm", 60, {"abc", " defghij", " klm"}},
        {"abcd(efghijklm", 60, {"abcd", "(efghijklm"}},
        {"ab,cdefghijk", 60, {"ab", ",cdefghijk"}},
        // No break character: cut where the text stops fitting.
        {"abcdefghijklmnopqrstuvwxyz", 60, {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        // A break right after the fitting part still ends the line before it.
        {"abcdefghij klm", 60, {"abcdefghij", " klm"}},
        // Nothing fits: one character per line, and wrapping still ends.
        {"abc", 0, {"a", "b", "c"}},
    };
    const FixedAdvance metrics(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quon::WrapBoxText(c.text, metrics, c.width), c.lines);
    }
}

TEST(BoxText, MeasureGivesHeightFromLineCount) {
    const FixedAdvance metrics(6);
    // 150 - 22 = 128 pixels: 21 characters of 6 pixels per line.
    struct Case {
        std::string text;
        int height;
    };
    // The height is 27 plus 12 per line: 21 characters make one line (39), 22 spill into a second
    // (51), and 63 fill exactly three (63).
    for (const Case& c : {Case{"", 27}, Case{std::string(21, 'x'), 39}, Case{std::string(22, 'x'), 51},
                          Case{std::string(63, 'x'), 63}}) {
        SCOPED_TRACE(c.text.size());
        FixedQuery leaf(true, c.text);
        leaf.Measure(metrics);
        EXPECT_EQ(leaf.Height(), c.height);
    }
    quon::Tquery_or orNode;
    orNode.height = 80;
    // Measuring puts the OR back to a height of 50, whereas the AND below keeps the 80 it was
    // given. Code that changes either Measure must keep this difference.
    orNode.Measure(metrics);
    EXPECT_EQ(orNode.Height(), 50);
    quon::Tquery_and andNode;
    andNode.height = 80;
    andNode.Measure(metrics);
    EXPECT_EQ(andNode.Height(), 80);
}

TEST(Children, OperandOfAnotherFamilyIsRefused) {
    // A node that is drawn like a query but is none (the import's SQL elements are such nodes).
    class Element : public quon::GraphicComposable {
    public:
        std::ostream& Print(std::ostream& os) const override { return os << "sql"; }
        std::string KindName() const override { return "Sql"; }
        std::unique_ptr<quon::GraphicComposable> NewInstance() const override {
            return std::make_unique<Element>();
        }
        void WriteXml(XmlWriter&) const override {}
        void ReadXml(XmlReader&, const QuerySession&) override {}
    };
    quon::Tquery_and node;
    // Adding the foreign node raises nothing. The refusal comes from Evaluate, when the AND has to
    // ask this child, and the message names the child's kind.
    node.AddChild(std::make_unique<Element>());
    EXPECT_NE(ErrorOf([&] { node.Evaluate(0); }).find("Sql"), std::string::npos);
}

} // namespace
