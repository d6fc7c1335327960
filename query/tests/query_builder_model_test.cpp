// The builder's document: the palette, components and their order, the delete cascade, the layout
// figures, the connector geometry and the stored-query round trips.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/debug_stream.h"
#include "foundation/testing/temp_dir.h"
#include "query/composite_query.h"
#include "query/index_set_query.h"
#include "query/query_builder_model.h"
#include "query/tests/query_test_support.h"
#include "script/core/error.h"

using namespace testing_support;
namespace fs = std::filesystem;
using quon::GraphicComposable;

namespace {

// Any text fits on one line: every leaf measures 39 pixels high.
class WideMetrics : public quon::TextMetrics {
public:
    // The width is ignored and the whole text is said to fit, so the expected figures below depend
    // on neither a font nor the length of a printed query.
    std::size_t FittingCharacters(std::string_view text, int) const override { return text.size(); }
};

// Can be added as a component without trouble but throws as soon as it is refreshed, which happens
// when an operator takes it as an operand.
class ThrowingRefresh : public FixedQuery {
public:
    using FixedQuery::FixedQuery;
    void Refresh() override { throw KError("stale leaf"); }
};

// The index counts from zero while the printed form counts from one, so Leaf(0) prints as
// SetQuery(1) and Leaf(7) as SetQuery(8).
std::unique_ptr<GraphicComposable> Leaf(std::int32_t index) {
    return std::make_unique<KIndexSetQuery>(std::vector<std::int32_t>{index});
}

std::string PlainText(const GraphicComposable& node) {
    std::ostringstream os;
    node.Print(os);
    return os.str();
}

// One text per component in the model's own order, so a comparison checks the order as well as the
// contents.
std::vector<std::string> Texts(const QueryBuilderModel& model) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < model.ComponentCount(); ++i)
        out.push_back(PlainText(model.Component(i)));
    return out;
}

// Sets the flags directly on the components. The old selection is cleared first because adding a
// component or an operator leaves the new one selected. The numbers are current positions, and
// these shift when an operator is inserted between components.
void SelectOnly(QueryBuilderModel& model, std::initializer_list<std::size_t> which) {
    for (std::size_t i = 0; i < model.ComponentCount(); ++i)
        model.Component(i).selected = false;
    for (std::size_t i : which)
        model.Component(i).selected = true;
}

class BuilderModelTest : public ::testing::Test {
protected:
    // The folder is emptied before each test, since files left by an earlier run would turn up in
    // StoredNames.
    void SetUp() override {
        folder = TestTempDir() / "builder-queries";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    TestSession session;
    // Enough for loading here, because the stored queries are built from index sets, which name no
    // variables.
    EmptyQuerySession empty;
    fs::path folder;
};

TEST_F(BuilderModelTest, PaletteOffersEveryKindButAllAndSelection) {
    QueryBuilderModel model(folder);
    model.FillPalette(ApplicationQueryRegistry());
    std::vector<std::string> names;
    for (const GraphicComposable* p : model.Palette())
        names.push_back(p->KindName());
    // The whole list is compared, so an extra kind or another order fails as well as a missing
    // one.
    EXPECT_EQ(names, (std::vector<std::string>{"AND", "Custom", "Error", "Limit Fold Change", "NOT", "OR",
                                               "Pattern", "String", "Value", "XOR"}));
}

TEST_F(BuilderModelTest, AQueryGivenBecomesComponentsBreadthFirstWithTheLastSelected) {
    quon::Tquery_or inner;
    inner.AddChild(Leaf(2));
    inner.AddChild(Leaf(3));
    quon::Tquery_and root;
    root.AddChild(Leaf(1));
    // AddChild takes over an owning pointer while inner is a local object, so the tree is given a
    // copy of it.
    root.AddChild(inner.Copy());
    QueryBuilderModel model(folder, &root);
    // The root comes first, then its two children, then the children of the OR. Parents therefore
    // stand before their operands, the reverse of a model built by hand.
    EXPECT_EQ(Texts(model),
              (std::vector<std::string>{"(SetQuery(2) AND (SetQuery(3) OR SetQuery(4)))", "SetQuery(2)",
                                        "(SetQuery(3) OR SetQuery(4))", "SetQuery(3)", "SetQuery(4)"}));
    // A query handed to the constructor counts as a change, unlike one read by LoadFile, which
    // leaves the flag false.
    EXPECT_TRUE(model.modified);
    EXPECT_EQ(model.SelectedCount(), 1u);
    EXPECT_TRUE(model.Component(4).selected);
    // Components that serve as an operand of another are not top level, which leaves the root
    // alone.
    ASSERT_EQ(model.TopLevel().size(), 1u);
    EXPECT_EQ(model.TopLevel().front(), &model.Component(0));
    // The owner gets a copy of its own.
    auto result = model.Result();
    ASSERT_TRUE(result);
    // The pointers must differ while the printed forms agree: the caller may change or destroy its
    // tree without touching the model.
    EXPECT_NE(result.get(), &model.Component(0));
    EXPECT_EQ(PlainText(*result), PlainText(root));
}

TEST_F(BuilderModelTest, AnOperatorTakesTheSelectionInOrderAndIsPlacedRightOfItsOperands) {
    QueryBuilderModel model(folder);
    for (int i = 0; i < 3; ++i)
        model.AddComponent(Leaf(i));
    // A fourth leaf that stays out of the selection, to show where the operator is inserted.
    model.AddComponent(Leaf(7));
    SelectOnly(model, {0, 1, 2});
    model.AddOperator(std::make_unique<quon::Tquery_and>());
    // The AND goes directly after its last operand, at position 3, and pushes the unselected leaf
    // from 3 to 4.
    EXPECT_EQ(Texts(model),
              (std::vector<std::string>{"SetQuery(1)", "SetQuery(2)", "SetQuery(3)",
                                        "(SetQuery(1) AND SetQuery(2) AND SetQuery(3))", "SetQuery(8)"}));
    // The selection moves from the operands to the new operator, so the next operator would build
    // on it.
    EXPECT_EQ(model.SelectedCount(), 1u);
    EXPECT_TRUE(model.Component(3).selected);
    ASSERT_EQ(model.TopLevel().size(), 2u);
    EXPECT_EQ(model.TopLevel()[0], &model.Component(3));
    EXPECT_EQ(model.TopLevel()[1], &model.Component(4));

    model.Layout(WideMetrics());
    struct Box {
        int x, y, h;
    };
    // Leaves stack 39 + 15 apart from 10; the AND sits 40 right of the leaves, level with the middle of
    // their span (10..172): (10 + 172) / 2 - 40 = 51; the lone leaf follows below.
    const Box expected[] = {{10, 10, 39}, {10, 64, 39}, {10, 118, 39}, {200, 51, 50}, {10, 172, 39}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.Component(i).x, expected[i].x);
        EXPECT_EQ(model.Component(i).y, expected[i].y);
        EXPECT_EQ(model.Component(i).Height(), expected[i].h);
    }
    // The AND starts at 200, right of the leaves, so it sets the width. The height is the lower
    // edge of the lone leaf, 172 + 39 = 211.
    EXPECT_EQ(model.ExtentWidth(), 255);
    EXPECT_EQ(model.ExtentHeight(), 211);
    EXPECT_FALSE(model.layoutNeeded);
    // Finding the top level again unplaces every box, so the next drawing places them anew.
    model.FindTopLevel();
    EXPECT_TRUE(model.layoutNeeded);
    // The second layout must give the same figures as the first, so positions start afresh and do
    // not add up.
    model.Layout(WideMetrics());
    EXPECT_EQ(model.Component(3).y, 51);
    EXPECT_EQ(model.Component(4).y, 172);
}

TEST_F(BuilderModelTest, AnOperatorIsNeverAboveItsFirstOperand) {
    QueryBuilderModel model(folder);
    model.AddComponent(Leaf(0));
    // The leaf just added is still the selection, so the NOT takes it without a call of
    // SelectOnly.
    model.AddOperator(std::make_unique<quon::Tquery_not>());
    model.Layout(WideMetrics());
    // (10 + 64) / 2 - 40 = -3: held at the leaf's top.
    EXPECT_EQ(model.Component(1).y, 10);
    EXPECT_EQ(model.Component(1).x, 200);
}

TEST_F(BuilderModelTest, ASharedOperandIsPlacedOnceWhereItsFirstParentReachesIt) {
    QueryBuilderModel model(folder);
    model.AddComponent(Leaf(0));
    model.AddComponent(Leaf(1));
    model.AddComponent(Leaf(2));
    SelectOnly(model, {0, 1});
    model.AddOperator(std::make_unique<quon::Tquery_and>());
    // The AND was inserted at position 2, so leaf 2 now stands at 3. Leaf 1 thereby becomes an
    // operand of both operators.
    SelectOnly(model, {1, 3});
    model.AddOperator(std::make_unique<quon::Tquery_or>());
    // Components: 0, 1, AND, 2, OR (the OR after its last operand, leaf 2).
    EXPECT_EQ(PlainText(model.Component(4)), "(SetQuery(2) OR SetQuery(3))");
    // The three leaves stack at 10, 64 and 118. Over leaf 2 alone the OR would come to (118 + 172)
    // / 2 - 40 = 105, which is above that leaf, so it is held at 118.
    model.Layout(WideMetrics());
    EXPECT_EQ(model.Component(1).y, 64);
    EXPECT_EQ(model.Component(3).y, 118);
    // The OR's span starts below the shared leaf: only leaf 2 is new to it.
    EXPECT_EQ(model.Component(4).y, 118);
}

TEST_F(BuilderModelTest, AnOperandThatCannotBeAdoptedLeavesEverythingAsItWas) {
    QueryBuilderModel model(folder);
    model.AddComponent(Leaf(0));
    model.AddComponent(std::make_unique<ThrowingRefresh>(true, "stale"));
    // The good leaf comes first, so adoption fails at the second operand, when the first may
    // already have been dealt with.
    SelectOnly(model, {0, 1});
    EXPECT_THROW(model.AddOperator(std::make_unique<quon::Tquery_and>()), KError);
    ASSERT_EQ(model.ComponentCount(), 2u);
    EXPECT_EQ(Texts(model), (std::vector<std::string>{"SetQuery(1)", "stale"}));
    // Both must still be top level: a leaf that kept the discarded operator as its parent would
    // drop out of this list.
    EXPECT_EQ(model.TopLevel().size(), 2u);
}

TEST_F(BuilderModelTest, DeletingAnOperandDeletesEverythingBuiltOnIt) {
    std::vector<std::string> debug;
    // The sink writes into the local vector, so the previous one is kept here and put back once
    // the deletion is done.
    const DebugSink old = SetDebugSink([&](std::string_view line) { debug.emplace_back(line); });
    QueryBuilderModel model(folder);
    model.AddComponent(Leaf(0));
    model.AddComponent(Leaf(1));
    model.AddComponent(Leaf(2));
    SelectOnly(model, {0, 1});
    model.AddOperator(std::make_unique<quon::Tquery_and>());
    // Position 2 is now the AND and position 3 is leaf 2, so the OR builds on an operator that
    // itself builds on leaf 0.
    SelectOnly(model, {2, 3});
    model.AddOperator(std::make_unique<quon::Tquery_or>());
    ASSERT_EQ(PlainText(model.Component(4)), "((SetQuery(1) AND SetQuery(2)) OR SetQuery(3))");
    // Cleared so that the flag checked below can only come from the deletion.
    model.modified = false;
    SelectOnly(model, {0});
    // Removing leaf 0 takes the AND with it, and the loss of the AND takes the OR. Leaves 1 and 2
    // are operands, not dependents, and stay.
    model.DeleteSelected();
    SetDebugSink(old);
    EXPECT_EQ(Texts(model), (std::vector<std::string>{"SetQuery(2)", "SetQuery(3)"}));
    // The survivors are top level again: they get the red outline.
    EXPECT_EQ(model.TopLevel().size(), 2u);
    EXPECT_TRUE(model.Component(0).topLevel);
    EXPECT_TRUE(model.Component(1).topLevel);
    EXPECT_TRUE(model.modified);
    EXPECT_TRUE(model.layoutNeeded);
    // One line per removed component, the operand first and the outermost operator last. The last
    // line still prints the complete tree, so its text has to be made while the operands exist.
    ASSERT_EQ(debug.size(), 3u);
    EXPECT_EQ(debug[0], "Trying to del   :SetQuery(1)\n");
    EXPECT_EQ(debug[2], "Trying to del   :((SetQuery(1) AND SetQuery(2)) OR SetQuery(3))\n");
}

// Here the root is at position 0 and the deleted operand at 2. A search for dependents that only
// looked further down the list would miss the root and leave it with a deleted child.
TEST_F(BuilderModelTest, DeletingFromALoadedTreeWhoseParentsComeFirst) {
    quon::Tquery_and root;
    root.AddChild(Leaf(0));
    root.AddChild(Leaf(1));
    QueryBuilderModel model(folder, &root);
    SelectOnly(model, {2});
    model.DeleteSelected();
    EXPECT_EQ(Texts(model), (std::vector<std::string>{"SetQuery(1)"}));
    EXPECT_EQ(model.TopLevel().size(), 1u);
}

TEST_F(BuilderModelTest, ConnectorsRunFromTheChildsTipToTheInputDots) {
    QueryBuilderModel model(folder);
    model.AddComponent(Leaf(0));
    model.AddComponent(Leaf(1));
    SelectOnly(model, {0, 1});
    model.AddOperator(std::make_unique<quon::Tquery_and>());
    // The leaves span 10 to 118 including the gap, which puts the AND at (10 + 118) / 2 - 40 = 24.
    model.Layout(WideMetrics());
    // AND at (200, 24), 50 high: inputs at trunc(50 * 0.5 / 2 + 27) = 39 and trunc(50 * 1.5 / 2 + 27) = 64.
    EXPECT_EQ(quon::InputHeight(model.Component(2), 0), 39);
    EXPECT_EQ(quon::InputHeight(model.Component(2), 1), 64);
    // The two arguments are subtracted from x and y of every point, as for a scrolled view. The
    // child's tip at x 160 becomes 155, and the input dot at (200, 39) becomes (195, 32).
    const auto connectors = model.Connectors(5, 7);
    ASSERT_EQ(connectors.size(), 2u);
    EXPECT_EQ(connectors[0].child, (quon::BuilderPoint{155, 25}));
    EXPECT_EQ(connectors[0].input, (quon::BuilderPoint{195, 32}));
    // Both tips sit 22 below the top of their leaf: 10 + 22 - 7 = 25 for the first and 64 + 22 - 7
    // = 79 for this one.
    EXPECT_EQ(connectors[1].child, (quon::BuilderPoint{155, 79}));
    EXPECT_EQ(connectors[1].input, (quon::BuilderPoint{195, 57}));
}

TEST(ConnectorBand, BandsAndGreysFollowTheThickness) {
    const int greys[] = {210, 189, 169, 148, 128};
    // The greys fall along the thickness table, so later entries are drawn darker.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(quon::ConnectorGrey(quon::kConnectorThickness[k]), greys[k]);
    using P = quon::BuilderPoint;
    // The half-thickness 2.5 rounds to 3, giving y from 26 to 32. The outline runs along the upper
    // edge, back along the lower one and repeats its first point to close. The inner points lie 5
    // in from each end, at 165 and 195.
    const auto level = quon::ConnectorBand({160, 29}, {200, 29}, 2.5);
    EXPECT_EQ(level, (std::array<P, 9>{{{160, 26},
                                        {165, 26},
                                        {195, 26},
                                        {200, 26},
                                        {200, 32},
                                        {195, 32},
                                        {165, 32},
                                        {160, 32},
                                        {160, 26}}}));
    // Down at 45 degrees: the mitre shifts by floor(tan(pi / 8) * 2.5 + 0.5) = 1.
    const auto down = quon::ConnectorBand({0, 0}, {100, 100}, 2.5);
    // The bend is 5 from the end, so the upper edge has 5 + 1 = 6 and the lower edge 5 - 1 = 4. At
    // the far end 95 gives 96 and 94 in the same way.
    EXPECT_EQ(down[1], (P{6, -3}));
    EXPECT_EQ(down[2], (P{96, 97}));
    EXPECT_EQ(down[5], (P{94, 103}));
    EXPECT_EQ(down[6], (P{4, 3}));
    // Half-thickness 0.5 rounds to a 1-pixel band.
    EXPECT_EQ(quon::ConnectorBand({0, 0}, {10, 0}, 0.5)[0], (P{0, -1}));
}

TEST_F(BuilderModelTest, SavingStoresOnlyTheFirstTreeAndLoadingRebuildsIt) {
    QueryBuilderModel model(folder);
    model.AddComponent(Leaf(0));
    model.AddComponent(Leaf(1));
    SelectOnly(model, {0, 1});
    model.AddOperator(std::make_unique<quon::Tquery_and>());
    model.AddComponent(Leaf(5));
    ASSERT_EQ(model.TopLevel().size(), 2u);
    // A stored file holds one tree, so the loose SetQuery(6) is not written although saving
    // succeeds and clears the modified flag.
    ASSERT_TRUE(model.SaveFile("pair"));
    EXPECT_EQ(model.CurrentName(), "pair");
    EXPECT_FALSE(model.modified);
    // Names are listed without the .QRY ending that the files carry.
    EXPECT_EQ(model.StoredNames(), (std::vector<std::string>{"pair"}));

    QueryBuilderModel loaded(folder);
    ASSERT_TRUE(loaded.LoadFile("pair", empty));
    // The root now comes first, because loading lays the tree out breadth first; in the saved
    // model it followed its operands.
    EXPECT_EQ(Texts(loaded),
              (std::vector<std::string>{"(SetQuery(1) AND SetQuery(2))", "SetQuery(1)", "SetQuery(2)"}));
    EXPECT_TRUE(loaded.Component(2).selected);
    EXPECT_EQ(loaded.SelectedCount(), 1u);
    EXPECT_EQ(loaded.CurrentName(), "pair");
    EXPECT_FALSE(loaded.modified);
    EXPECT_TRUE(loaded.layoutNeeded);
}

TEST_F(BuilderModelTest, AnEmptyModelStoresAnEmptyNameAndLoadsEmpty) {
    QueryBuilderModel model(folder);
    // Saving with no components is not an error. It writes a query whose name is empty.
    ASSERT_TRUE(model.SaveFile("nothing"));
    std::ifstream in(folder / "nothing.QRY");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Name=\"\""), std::string::npos) << text;

    QueryBuilderModel loaded(folder);
    // Something to lose: a load that yields no query must still clear what was there.
    loaded.AddComponent(Leaf(0));
    ASSERT_TRUE(loaded.LoadFile("nothing", empty));
    EXPECT_EQ(loaded.ComponentCount(), 0u);
    EXPECT_EQ(loaded.CurrentName(), "nothing");

    // A kind nobody registered loads as an empty query under its name too.
    std::ofstream(folder / "strange.QRY") << "<Query Name=\"Nope\"><Whatever A=\"1\"/></Query>";
    loaded.AddComponent(Leaf(1));
    // The load counts as a success even though nothing could be built, so the return value alone
    // does not tell that components exist.
    ASSERT_TRUE(loaded.LoadFile("strange", empty));
    EXPECT_EQ(loaded.ComponentCount(), 0u);
    EXPECT_EQ(loaded.CurrentName(), "strange");
}

TEST_F(BuilderModelTest, AQueryThatCannotBeReadLeavesTheModelAsItWas) {
    // The elements are never closed, so reading fails after part of the tree has been seen.
    std::ofstream(folder / "broken.QRY") << "<Query Name=\"AND\"><Composed><Query Name=\"Selection\">";
    struct Case {
        const char* name;
    } cases[] = {{"missing"}, {"broken"}, {"../outside"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryBuilderModel model(folder);
        model.AddComponent(Leaf(3));
        model.SetCurrentName("kept");
        std::string error;
        // A file that is absent, one cut short and a name pointing out of the folder all give
        // false with a message. The old components and name must survive, so they may be replaced
        // only after reading has succeeded.
        EXPECT_FALSE(model.LoadFile(c.name, empty, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Texts(model), (std::vector<std::string>{"SetQuery(4)"}));
        EXPECT_EQ(model.CurrentName(), "kept");
        EXPECT_TRUE(model.modified);
    }
}

TEST_F(BuilderModelTest, AFailedSaveChangesNeitherTheNameNorTheFlags) {
    // The model accepts a folder that does not exist, and saving does not create it, so SaveFile
    // fails.
    QueryBuilderModel model(fs::path(folder / "no-such-folder"));
    model.AddComponent(Leaf(0));
    model.SetCurrentName("old");
    std::string error;
    EXPECT_FALSE(model.SaveFile("new", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(model.CurrentName(), "old");
    // The flag set by AddComponent has to stay, or the unsaved work would pass for stored.
    EXPECT_TRUE(model.modified);
}

TEST_F(BuilderModelTest, AFailedDeleteOfAStoredQueryIsReported) {
    QueryBuilderModel model(folder);
    std::string error;
    EXPECT_FALSE(model.DeleteStored("absent", &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(model.SaveFile("present"));
    // The error argument may be left out, here as in SaveFile and LoadFile.
    EXPECT_TRUE(model.DeleteStored("present"));
    EXPECT_TRUE(model.StoredNames().empty());
}

TEST_F(BuilderModelTest, ClearForgetsTheNameAndEveryComponent) {
    quon::Tquery_and root;
    root.AddChild(Leaf(0));
    root.AddChild(Leaf(1));
    QueryBuilderModel model(folder, &root);
    model.SetCurrentName("q");
    model.Clear();
    EXPECT_EQ(model.ComponentCount(), 0u);
    EXPECT_TRUE(model.TopLevel().empty());
    EXPECT_EQ(model.CurrentName(), "");
    // An emptied model counts as unmodified, although the constructor had set the flag for the
    // query it was given.
    EXPECT_FALSE(model.modified);
    // Without components there is no first tree to copy, so the result is null and callers must
    // test it.
    EXPECT_FALSE(model.Result());
}

} // namespace
