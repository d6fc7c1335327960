// The window's tree commands on a session made by script: swap, abridge and reroot with undo, cursor
// moves, the strips' menus and clicks, branch profiles with quoted keys, and the rules while busy.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <memory>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "script/registration/builtin_registration.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/session.h"
#include "views/matrix/tests/matrix_test_support.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/matrix/dendrogram_tab.h"
#include "views/matrix/strip_input.h"

using session::CurveItem;
using session::Groups;
using session::KSelection;
using session::KSubsetAccess;
using session::Session;
using session::Subset;

namespace {

using namespace views;

// Five genes with keys (one holds a quote) over four arrays, clustered both ways.
const char* kScript = R"(CreateSession(5, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
RowAddField("Probe");
RowSetField(1, 1, "g1"); RowSetField(2, 1, "g~"2"); RowSetField(3, 1, "g3"); RowSetField(4, 1, "g4");
RowSetField(5, 1, "g5");
RowSetKeyField(1);
CreateLayer("expr");
layer *l = LayerByName("expr");
SetDataVal(l, 1, 1, -2); SetDataVal(l, 1, 2, -1); SetDataVal(l, 1, 3, 0); SetDataVal(l, 1, 4, 1);
SetDataVal(l, 2, 1, -1); SetDataVal(l, 2, 2, 1); SetDataVal(l, 2, 3, 2); SetDataVal(l, 2, 4, 3);
SetDataVal(l, 3, 1, 3); SetDataVal(l, 3, 2, 2); SetDataVal(l, 3, 3, 1); SetDataVal(l, 3, 4, -1);
SetDataVal(l, 4, 1, 1); SetDataVal(l, 4, 2, -1); SetDataVal(l, 4, 3, 2); SetDataVal(l, 4, 4, 0);
SetDataVal(l, 5, 1, 2); SetDataVal(l, 5, 2, 2); SetDataVal(l, 5, 3, 1); SetDataVal(l, 5, 4, -2);
)";

// Records the profiles the window is given, as the profile panes would show them.
class ProfileWindow : public KDendrFrame {
public:
    using KDendrFrame::KDendrFrame;
    // The copy lives in a std::list, so the pointer handed back stays valid while further profiles
    // are added; only removing that same entry ends it.
    CurveItem* AddProfile(const CurveItem& profile, bool rows) override {
        (rows ? rowProfiles : colProfiles).push_back(profile);
        return &(rows ? rowProfiles : colProfiles).back();
    }
    // Matches by program and not by address, so the caller may pass its own copy of the item.
    // Every entry with an equal program goes, duplicates included, and no match leaves the list as
    // it was.
    void RemoveProfile(const CurveItem& profile, bool rows) override {
        auto& list = rows ? rowProfiles : colProfiles;
        list.remove_if([&](const CurveItem& c) { return c.SameProgram(profile); });
    }
    std::list<CurveItem> rowProfiles, colProfiles;
};

// Records what the commands ask of the main frame.
struct RecordingHost : KDendrFrameHost {
    // One clip request. The flag is true for the clip of values and false for the clip of errors;
    // the bounds are kept just as they came, even with lower above upper.
    struct Clip {
        bool values;
        float lower, upper;
    };
    std::vector<Clip> clips;
    // Pairs of axis and entry, with true for rows. The entry is a session index, not a display
    // row.
    std::vector<std::pair<bool, int>> edits;
    // The host never reports itself busy, so it holds no command back. The busy rules are tried
    // through the session's own flag instead.
    bool IsBusy() const override { return false; }
    bool RunCommandProgram(const script::KProgram&) override { return true; }
    // Reports failure through the callback before it returns false, so a caller sees done run
    // inside this call and not later.
    bool RunProfileProgram(const script::KProgram&, std::function<void(bool)> done) override {
        done(false);
        return false;
    }
    void RefreshQuerySelections() override {}
    void SessionChanged() override {}
    void RunFrameCommand(int) override {}
    CommandUpdate FrameCommandUpdate(int) const override { return {}; }
    void BranchToSubset(bool, const DendroNode&, KSubsetAccess&, script::VariableRecord*) override {}
    void ClipDendrogram(script::VariableRecord*, KSubsetAccess&) override {}
    void BootstrapAnalysis(bool, script::VariableRecord*, KSubsetAccess&) override {}
    void EuclideanAnalysis(bool, script::VariableRecord*, KSubsetAccess&) override {}
    void EditEntry(bool rows, int entry) override { edits.emplace_back(rows, entry); }
    void ClipLayer(bool values, float lower, float upper) override {
        clips.push_back({values, lower, upper});
    }
    // Copies the entries, since the reference need not outlive the call.
    void StatisticsReport(bool rows, KSubsetAccess&, const std::vector<std::int32_t>& entries) override {
        reports.emplace_back(rows, entries);
    }
    std::vector<std::pair<bool, std::vector<std::int32_t>>> reports;
    QWidget* MainWindow() override { return nullptr; }
};

// Writes the shape of a tree as nested pairs of leaf indexes, first child before second, so two
// texts differ once branches change sides: swapping the root of ((0,3),1) gives (1,(0,3)). Branch
// lengths, distances and the collapsed flag do not show, so abridging has to be checked by other
// means.
std::string TreeText(const DendroNode* n) {
    if (!n) return "-";
    if (n->IsLeaf()) return std::to_string(n->leafIndex);
    return "(" + TreeText(n->first.get()) + "," + TreeText(n->second.get()) + ")";
}

std::string Printed(const script::KProgram& p) {
    std::ostringstream os;
    p.Print(os);
    return os.str();
}

struct CommandsFixture : testing::Test {
    std::unique_ptr<Session> session;
    // Declared after the session so that it is destroyed before it at the end of a test: the
    // window is built on a reference to *session.
    std::unique_ptr<ProfileWindow> window;

    // Builds the session, clusters both axes with the given linkage and shows the window. The
    // number goes straight into the function name, so 4 calls clustAlgoFunc_4. It returns void
    // because the ASSERT macros need that, and they leave Open alone, not the test that called it.
    void Open(int linkage = 0) {
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = session->NewProgram();
        // The clustering calls join the same source as kScript because they use the variable l
        // that it declares.
        program.SetSource(std::string(kScript) + "CalculateDendro('Complete set', l, clustAlgoFunc_" +
                          std::to_string(linkage) +
                          ", clustMetricFunc_0);\nCalculateColDendro('Complete set', l, clustAlgoFunc_" +
                          std::to_string(linkage) + ", clustMetricFunc_0);\n");
        program.Run(ProgressLink());
        // The first subset is only a starting value, and at() throws if there is none. The loop
        // then replaces it by the subset named "Complete set"; without a match the first one would
        // stay.
        KSubsetAccess subset = session->Subsets().at(0);
        for (const KSubsetAccess& s : session->Subsets())
            if (s.GetName() == "Complete set") subset = s;
        window = std::make_unique<ProfileWindow>(*session, session->FindVariable("expr"), subset);
        // Makes room for four columns and five rows of 16 pixels: 185 + 64 + 40 = 289 wide and 157
        // + 80 + 40 = 277 high. The click points in the tests below count on the 16 pixel cells.
        window->resize(185 + 16 * 4 + 40, 157 + 16 * 5 + 40);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Only the row tree is required here. Tests that use the column tree check it themselves.
        ASSERT_TRUE(window->RowDendrogram() && window->RowDendrogram()->HasTree());
    }

    // Asks the window at each call, so it gives the tree in use now, even after undo or a new
    // clustering. It needs a row tree to exist.
    Dendrogram& Rows() { return *window->RowDendrogram(); }
    // The root's child with more leaves.
    DendroNode* InnerChildOfRoot() {
        DendroNode* root = Rows().Root();
        // Five leaves split 4 + 1 or 3 + 2, so the larger child has at least three. It is
        // therefore an inner node, and at least one of its own children is an inner node too.
        return root->first->LeafCount() >= root->second->LeafCount() ? root->first.get() : root->second.get();
    }
    // Places the branch cursor without a mouse event. The offset is a distance along the node's
    // branch, which matters for rerooting; 0 is the node itself.
    void Cursor(DendroNode* node, int offset = 0) { window->RowStrip()->SetCursor(&Rows(), node, offset); }
    bool Run(int id) { return window->Commands().Execute(id); }
    // Copies the display order: element i is the session entry shown in row i. As a copy it can be
    // compared with the order after a later command.
    std::vector<std::uint32_t> ShownRows() const {
        const auto rows = window->Source().rowEntries;
        return {rows.begin(), rows.end()};
    }
};

TEST_F(CommandsFixture, SwapReordersTheRowsAndUndoPutsTreeAndRowsBack) {
    Open();
    const std::string before = TreeText(Rows().Root());
    const std::vector<std::uint32_t> shown = ShownRows();
    Cursor(Rows().Root());
    // Counted just before the command, because building the session may have left steps of its
    // own.
    const std::size_t steps = session->UndoStack().size();
    ASSERT_TRUE(Run(ID_SWAP_BRANCHES));
    EXPECT_EQ(session->UndoStack().size(), steps + 1);
    EXPECT_NE(TreeText(Rows().Root()), before);
    // The rows follow the swapped tree: the two halves change places.
    std::vector<std::int32_t> leaves;
    // GetLeaves lists the entries in the order of the tree, which must equal the display order
    // from top to bottom.
    Rows().Root()->GetLeaves(leaves);
    EXPECT_EQ(ShownRows(), std::vector<std::uint32_t>(leaves.begin(), leaves.end()));
    EXPECT_NE(ShownRows(), shown);
    // The cursor stays on the node it was on, so the branch can be swapped back at once.
    EXPECT_EQ(window->RowStrip()->cursor, Rows().Root());

    // Kept for the redo check, since the undo puts the old shape back.
    const std::string swapped = TreeText(Rows().Root());
    session->Undo();
    // The tree is fetched from the window again instead of through a pointer taken before the
    // undo.
    EXPECT_EQ(TreeText(window->RowDendrogram()->Root()), before);
    EXPECT_EQ(ShownRows(), shown);
    session->Redo();
    EXPECT_EQ(TreeText(window->RowDendrogram()->Root()), swapped);
}

TEST_F(CommandsFixture, AbridgeCollapsesTheBranchIntoAStripAndUndoOpensIt) {
    Open();
    DendroNode* inner = InnerChildOfRoot();
    ASSERT_FALSE(inner->IsLeaf());
    // Taken before the branch collapses, to compare with the count that the strip carries.
    const int leaves = inner->LeafCount();
    Cursor(inner);
    ASSERT_TRUE(Run(ID_ABRIDGE));
    EXPECT_TRUE(inner->collapsed);
    ASSERT_EQ(window->Source().strips.size(), 1u);
    EXPECT_EQ(window->Source().strips[0].leafCount, leaves);

    // Abridging the root or a leaf changes nothing and leaves no step.
    const std::size_t steps = session->UndoStack().size();
    Cursor(Rows().Root());
    // The result is ignored on purpose: what matters is that the undo stack does not grow.
    Run(ID_ABRIDGE);
    EXPECT_EQ(session->UndoStack().size(), steps);

    session->Undo();
    std::vector<DendroNode*> collapsed;
    // Walks down from the root the window holds after the undo. The old inner pointer is not used
    // any more, so the check does not depend on whether undo keeps the nodes.
    window->RowDendrogram()->Root()->CollectCollapsed(collapsed);
    EXPECT_TRUE(collapsed.empty());
    EXPECT_TRUE(window->Source().strips.empty());
}

TEST_F(CommandsFixture, AbridgingAgainExpandsAndKeepsInnerCollapsedBranches) {
    Open();
    DendroNode* inner = InnerChildOfRoot();
    // At least three leaves lie under inner, so if its first child is a leaf the second cannot be
    // one.
    DendroNode* below = inner->first->IsLeaf() ? inner->second.get() : inner->first.get();
    ASSERT_FALSE(below->IsLeaf());
    // Collapses from the inside out: below has to be closed before inner hides it, or there would
    // be no inner state to bring back.
    Cursor(below);
    Run(ID_ABRIDGE);
    Cursor(inner);
    Run(ID_ABRIDGE);
    EXPECT_EQ(window->Source().strips.size(), 1u); // the outer branch alone
    // The cursor is still on inner, so the same command now acts as the opposite one and opens it.
    Run(ID_ABRIDGE);
    EXPECT_FALSE(inner->collapsed);
    ASSERT_EQ(window->Source().strips.size(), 1u); // the inner one is back
    EXPECT_EQ(window->Source().strips[0].leafCount, below->LeafCount());
}

TEST_F(CommandsFixture, RerootOnlyForNeighbourJoiningAndUndoable) {
    Open(0);
    // The cursor stands off the node, one unit along a branch, so a refusal cannot be put down to
    // a cursor sitting on the root.
    Cursor(InnerChildOfRoot(), 1);
    EXPECT_FALSE(window->Commands().Update(ID_REROOT).enabled);
    EXPECT_FALSE(Run(ID_REROOT));

    Open(4);
    // Makes sure the linkage number reached the tree before the command's state is judged by it.
    ASSERT_EQ(Rows().Linkage(), 4);
    EXPECT_TRUE(window->Commands().Update(ID_REROOT).enabled);
    // A leaf's branch deep down the tree: the new root sits on that branch.
    DendroNode* node = Rows().Root();
    // Goes down on the side with more leaves until it meets a leaf. Each step moves to a child, so
    // the walk ends.
    while (!node->IsLeaf())
        node = node->first->LeafCount() >= node->second->LeafCount() ? node->first.get() : node->second.get();
    // The half taken below must fall inside the branch: with length 2 or 3 the offset is 1, while
    // with length 1 it would be 0 and the cursor would sit on the node.
    ASSERT_GT(node->branchLength, 1);
    const std::string before = TreeText(Rows().Root());
    Cursor(node, node->branchLength / 2);
    ASSERT_TRUE(Run(ID_REROOT));
    const std::string after = TreeText(Rows().Root());
    EXPECT_NE(after, before);
    EXPECT_EQ(window->RowStrip()->cursor, Rows().Root()); // the cursor goes back to the root
    EXPECT_EQ(window->RowStrip()->cursorOffset, 0);
    session->Undo();
    EXPECT_EQ(TreeText(window->RowDendrogram()->Root()), before);
}

TEST_F(CommandsFixture, CursorMovesToChildrenAndParent) {
    Open();
    DendroNode* root = Rows().Root();
    Cursor(root);
    // Left means the first child and right the second, whatever the sizes of the branches.
    Run(ID_GO_LEFT);
    EXPECT_EQ(window->RowStrip()->cursor, root->first.get());
    Run(ID_GO_UP);
    EXPECT_EQ(window->RowStrip()->cursor, root);
    Run(ID_GO_RIGHT);
    EXPECT_EQ(window->RowStrip()->cursor, root->second.get());
    Run(ID_GO_UP);
    Run(ID_GO_UP); // the root has no parent: it stays
    EXPECT_EQ(window->RowStrip()->cursor, root);
    // The tree keeps it as its current node, through a refresh too.
    window->Refresh();
    EXPECT_EQ(window->RowStrip()->cursor, root);
    // The strip's cursor and the tree's selected node are held in two places, and both have to
    // name the same node.
    EXPECT_EQ(Rows().Selected(), root);
}

TEST_F(CommandsFixture, BranchToProfileAveragesTheBranchByQuotedKeysAndUndoRemovesIt) {
    Open();
    DendroNode* inner = InnerChildOfRoot();
    Cursor(inner);
    // The branch's leaves become the arguments of a script program that averages their rows. The
    // window then hands the result to AddProfile, which ProfileWindow records.
    ASSERT_TRUE(Run(ID_BRANCH_TO_PROFILE));
    // The mean of rows is a profile over the columns.
    ASSERT_EQ(window->colProfiles.size(), 1u);
    EXPECT_TRUE(window->rowProfiles.empty());
    const script::KProgram& program = window->colProfiles.front().GetProgram();
    const std::string text = Printed(program);
    // rfind with start 0 can match only at the very beginning, so this is a "starts with" test. A
    // call found further on would give npos.
    EXPECT_EQ(text.rfind("AverageRow('expr', RowIndex(", 0), 0u) << text;

    // Each leaf is named by its key; the quoted key survives a print and a new reading unchanged.
    script::KProgram all =
        BuildAverageProfileProgram(*session, true, *session->FindVariable("expr"), {0, 1, 2, 3, 4});
    const std::string printed = Printed(all);
    // In script text ~ before a quote puts the quote into the string, so the key g"2 has to be
    // printed as g~"2.
    EXPECT_NE(printed.find("RowIndex(\"g~\"2\")"), std::string::npos) << printed;
    script::KProgram again = session->NewProgram();
    again.SetSource(printed);
    // The command end is cut from both texts, so only the call itself is compared.
    EXPECT_EQ(script::KProgram::StripCommandEnd(Printed(again)), script::KProgram::StripCommandEnd(printed));
    // Equal text alone would not show that the keys are found; running the program makes it look
    // up all five rows.
    ASSERT_TRUE(session->RunProfileProgram(again));
    // std::string on one side makes this a comparison of text, even where the name comes as a char
    // pointer.
    EXPECT_EQ(again.GetResultValue()->type->TypeName(), std::string("VECTOR"));

    // One undo is enough to reach the profile, so running the second program in between must not
    // have added a step.
    session->Undo();
    EXPECT_TRUE(window->colProfiles.empty());
}

// The name is sought from the number of groups upwards. Say n is 0: BranchGroup0 is free. With
// BranchGroup1 and Other added the count is 2, and BranchGroup2 is free. With BranchGroup3 added
// the count is 3, that name is taken, and the search goes on to BranchGroup4.
TEST_F(CommandsFixture, BranchGroupNamesSkipThoseInUse) {
    Open();
    Groups& groups = *session->GetCurrentGroups(true);
    // Read from the session rather than taken as 0, so the test holds if a session starts with
    // groups.
    const std::size_t n = groups.GetCount();
    EXPECT_EQ(NextBranchGroupName(groups), "BranchGroup" + std::to_string(n));
    groups.AddGroup(KQuery(), "BranchGroup" + std::to_string(n + 1));
    groups.AddGroup(KQuery(), "Other");
    // n + 2 groups now; BranchGroup<n+1> is taken, so the count's own number comes first.
    EXPECT_EQ(NextBranchGroupName(groups), "BranchGroup" + std::to_string(n + 2));
    groups.AddGroup(KQuery(), "BranchGroup" + std::to_string(n + 3));
    EXPECT_EQ(NextBranchGroupName(groups), "BranchGroup" + std::to_string(n + 4));
}

TEST_F(CommandsFixture, RowStripMenuShowsBranchItemsOnlyBelowTheRoot) {
    Open();
    std::vector<std::pair<std::string, bool>> items;
    QAction* swap = nullptr;
    // Installed in place of the usual menu display, so the click returns without waiting for a
    // user. The lambda holds references to locals of this test, so the old runner has to be put
    // back before they go.
    StripMenuRunner old = SetStripMenuRunner([&](QMenu& menu, const QPoint&) {
        // Emptied for each menu, so items describes the latest one alone.
        items.clear();
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) items.emplace_back(a->objectName().toStdString(), a->isEnabled());
        // The actions carry their command number as object name. The search gives null where the
        // menu has no such item, hence the check before the trigger.
        swap = menu.findChild<QAction*>("388");
        if (swap) swap->trigger();
    });
    KDendrView* strip = window->RowStrip();
    // Far left of every node finds nothing: the cursor stays none and only the analyses are offered.
    QTest::mouseClick(strip, Qt::RightButton, Qt::NoModifier, QPoint(0, 2));
    EXPECT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].first, "390");
    EXPECT_EQ(items[3].first, "384");

    DendroNode* inner = InnerChildOfRoot();
    StripGeometry g = strip->Geometry();
    // The tree is laid out before the click point is taken from the node's x and middleY.
    LayoutStripLevels(g);
    const std::string before = TreeText(Rows().Root());
    QTest::mouseClick(strip, Qt::RightButton, Qt::NoModifier,
                      QPoint(inner->x, static_cast<int>(inner->middleY * g.Scale()) - window->RowPos()));
    // The right click itself moved the cursor here, before the menu was filled.
    EXPECT_EQ(strip->cursor, inner);
    const std::vector<std::string> want{"390", "387",   "393",   "384", "406", "388",  "405",
                                        "389", "33019", "33020", "715", "716", "33501"};
    // Fatal on a mismatch, because the loop indexes items by the length of want.
    ASSERT_EQ(items.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(items[i].first, want[i]);
    EXPECT_FALSE(items[7].second); // reroot: not a neighbour-joining tree
    EXPECT_TRUE(items[5].second);
    // The menu's Swap Branch ran on the branch under the click.
    EXPECT_NE(TreeText(Rows().Root()), before);
    SetStripMenuRunner(old);
}

TEST_F(CommandsFixture, ColumnStripMenuActsOnItsCursorWithoutAHitTest) {
    Open();
    std::vector<std::string> items;
    // The actions are only listed and none is triggered, so the tree stays as it is.
    StripMenuRunner old = SetStripMenuRunner([&](QMenu& menu, const QPoint&) {
        items.clear();
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) items.push_back(a->objectName().toStdString());
    });
    Dendrogram* cols = window->ColDendrogram();
    ASSERT_TRUE(cols && cols->HasTree());
    DendroNode* inner =
        cols->Root()->first->IsLeaf() ? cols->Root()->second.get() : cols->Root()->first.get();
    window->ColStrip()->SetCursor(cols, inner, 0);
    // The point lies in the corner and is not worked out from the node. The cursor set above must
    // survive the click.
    QTest::mouseClick(window->ColStrip(), Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(window->ColStrip()->cursor, inner);
    // The column strip carries the arrays: the column forms of the analyses.
    const std::vector<std::string> want{"391",   "392",   "411", "385", "399",  "400",
                                        "33021", "33022", "719", "720", "33503"};
    // Compares number, content and order of the items in one go.
    EXPECT_EQ(items, want);
    SetStripMenuRunner(old);
}

TEST_F(CommandsFixture, DoubleClickAbridgesAndShiftClickSelectsTheBranch) {
    Open();
    KDendrView* strip = window->RowStrip();
    DendroNode* inner = InnerChildOfRoot();
    StripGeometry g = strip->Geometry();
    LayoutStripLevels(g);
    // Unlike the row menu test this subtracts no RowPos(), so it counts on rows that are not
    // scrolled.
    const QPoint at(inner->x, static_cast<int>(inner->middleY * g.Scale()));
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ShiftModifier, at);
    EXPECT_EQ(strip->cursor, inner);
    std::vector<std::int32_t> leaves;
    inner->GetLeaves(leaves);
    const KSelection* selection = session->GetSelectionConst(true);
    // The count together with the loop below proves that exactly the branch's leaves are selected,
    // with no entry beside them.
    EXPECT_EQ(selection->CountSelected(), leaves.size());
    for (std::int32_t e : leaves)
        EXPECT_TRUE(selection->IsSelected(std::size_t(e)));
    // A second Shift-click on a branch whose entries are all selected deselects them.
    QTest::mouseClick(strip, Qt::LeftButton, Qt::ShiftModifier, at);
    // Read through the same selection pointer as before the click, so it shows the live state and
    // not a copy.
    EXPECT_EQ(selection->CountSelected(), 0u);

    QTest::mouseDClick(strip, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(inner->collapsed);
}

TEST_F(CommandsFixture, CommandsThatChangeTheSessionWaitForTheCalculation) {
    Open();
    Cursor(InnerChildOfRoot());
    // Each of these is first seen enabled with the cursor on an inner branch. When they turn off
    // below, the running flag is the one thing that has changed.
    const int changing[] = {ID_SWAP_BRANCHES,    ID_ABRIDGE,         ID_BRANCH_TO_SELECTION,
                            ID_BRANCH_TO_SUBSET, ID_BRANCH_TO_GROUP, ID_BRANCH_TO_PROFILE,
                            ID_SHOW_DENDROGRAM,  ID_BOOTSTRAP};
    for (int id : changing)
        EXPECT_TRUE(window->Commands().Update(id).enabled) << id;
    EXPECT_TRUE(window->Commands().Update(ID_GO_UP).enabled);
    // Set by hand, with no calculation behind it, so the busy state lasts exactly until it is
    // reset.
    session->CalculationRunningFlag().store(true);
    for (int id : changing) {
        EXPECT_FALSE(window->Commands().Update(id).enabled) << id;
        // Execute is called without regard to Update, so it has to refuse by itself and not rely
        // on a greyed menu item.
        EXPECT_FALSE(Run(id)) << id;
    }
    // Kept out of the list above because this test makes no claim about their state while idle.
    for (int id : {ID_EDIT_ROW_ENTRY, ID_EDIT_COL_ENTRY}) {
        EXPECT_FALSE(window->Commands().Update(id).enabled) << id;
        EXPECT_FALSE(Run(id)) << id;
    }
    // The trees are not read while a calculation runs, so the cursor waits as well.
    EXPECT_FALSE(window->Commands().Update(ID_GO_UP).enabled);
    // Reset before the tree is read again and before the fixture is torn down.
    session->CalculationRunningFlag().store(false);
    EXPECT_FALSE(InnerChildOfRoot()->collapsed);
}

TEST_F(CommandsFixture, ShowDendrogramArrangesOnceAndThenRunsTheArrangementAgain) {
    Open();
    // The row-axis pane shows the profiles; Show Dendrogram brings the tree back.
    script::KProgram profile = session->NewProgram();
    profile.SetSource("Column(LayerByName(\"expr\"), 1)");
    ASSERT_TRUE(session->RunProfileProgram(profile));
    // The qualified call goes past the recording override of ProfileWindow, so the profile reaches
    // the window's real pane.
    window->KDendrFrame::AddProfile(CurveItem(profile, 0, false), true);
    window->MoveRowProfiles(false);
    // Without a hidden strip at this point, the check that the command shows it again would prove
    // nothing.
    ASSERT_FALSE(window->RowStrip()->isVisible());
    const std::size_t steps = session->UndoStack().size();
    ASSERT_TRUE(Run(ID_SHOW_DENDROGRAM));
    EXPECT_TRUE(window->RowStrip()->isVisible());
    EXPECT_EQ(session->UndoStack().size(), steps + 1);
    // A reference, so the column order read at the end is the one set by the later commands.
    const Subset& subset = window->SubsetAccess().GetSubset();
    std::ostringstream order;
    subset.Rows().OrderProgram().Print(order);
    EXPECT_NE(order.str().find("RowDendrogramToVec('Complete set', 'expr')"), std::string::npos)
        << order.str();
    ASSERT_TRUE(Run(ID_SHOW_DENDROGRAM));
    // The second run succeeds but adds no undo step, as the order is already the one asked for.
    EXPECT_EQ(session->UndoStack().size(), steps + 1);
    // The same for the columns, by their own tree.
    ASSERT_TRUE(Run(ID_SHOW_COL_DENDROGRAM));
    ASSERT_TRUE(Run(ID_SHOW_COL_DENDROGRAM));
    // Two runs on the columns add one step: steps + 1 from the rows becomes steps + 2.
    EXPECT_EQ(session->UndoStack().size(), steps + 2);
    std::ostringstream columns;
    subset.Columns().OrderProgram().Print(columns);
    EXPECT_NE(columns.str().find("ColDendrogramToVec('Complete set', 'expr')"), std::string::npos)
        << columns.str();
}

TEST_F(CommandsFixture, FollowUpWithoutATreeNamesTheDendrogramSubsetAndLayer) {
    script::InstallBuiltinFunctions();
    session = std::make_unique<Session>();
    session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram program = session->NewProgram();
    // The same data without the clustering calls, so neither axis has a tree.
    program.SetSource(kScript);
    program.Run(ProgressLink());
    KSubsetAccess subset = session->Subsets().at(0);
    for (const KSubsetAccess& s : session->Subsets())
        if (s.GetName() == "Complete set") subset = s;
    window = std::make_unique<ProfileWindow>(*session, session->FindVariable("expr"), subset);
    // Answers the message boxes and keeps them, so that none waits for a click. The count adds up
    // over the whole test: 0, then 2, then 3.
    testing_support::ScopedBoxAnswers boxes;
    // Clipping needs a tree in the strip.
    EXPECT_FALSE(Run(ID_CLIP_DENDROGRAM));
    EXPECT_EQ(boxes.Count(), 0u);
    // Euclidean distance complains about the rows, then about the columns.
    EXPECT_TRUE(Run(ID_EUCLID));
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Asked()[0].text, " Analysis Dendrogram(Complete set,expr) was not yet calculated.");
    // Bootstrap looks for the rows silently and complains only about the columns.
    EXPECT_TRUE(Run(ID_BOOTSTRAP));
    EXPECT_EQ(boxes.Count(), 3u);
}

TEST_F(CommandsFixture, RowStripKeysWalkTheTreeAndMoveTheCurrentRow) {
    Open();
    KDendrView* strip = window->RowStrip();
    DendroNode* root = Rows().Root();
    Cursor(root);
    strip->setFocus();
    // With Control the arrows choose a child: Up the first, Down the second. Left goes to the
    // parent without Control.
    QTest::keyClick(strip, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(strip->cursor, root->first.get());
    QTest::keyClick(strip, Qt::Key_Left);
    EXPECT_EQ(strip->cursor, root);
    QTest::keyClick(strip, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(strip->cursor, root->second.get());
    // Without Control the keys move the current cell along the rows.
    QTest::mouseClick(window->MatrixPane(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8 + 16));
    // The click was at y = 8 + 16 = 24; in rows of 16 pixels that is row 1, counted from 0.
    ASSERT_EQ(window->Source().currentRow, 1);
    QTest::keyClick(strip, Qt::Key_Down);
    EXPECT_EQ(window->Source().currentRow, 2);
    QTest::keyClick(strip, Qt::Key_Up);
    EXPECT_EQ(window->Source().currentRow, 1);
}

TEST_F(CommandsFixture, InTheSimilarityViewTheColumnStripLeavesTheRowCursorAlone) {
    Open();
    ASSERT_TRUE(window->ShowView(3));
    DendroNode* inner = InnerChildOfRoot();
    Cursor(inner);
    KDendrView* strip = window->ColStrip();
    StripGeometry g = strip->Geometry();
    // In this view the column strip draws the row tree too. That is why a click on it could reach
    // the row cursor at all.
    ASSERT_EQ(g.root, Rows().Root());
    LayoutStripLevels(g);
    // The strip lies on its side, so the node's middleY gives the horizontal position and its x
    // the vertical one. Both a plain click and a Shift-click are tried, since one moves the cursor
    // and the other selects.
    for (Qt::KeyboardModifier m : {Qt::NoModifier, Qt::ShiftModifier})
        QTest::mouseClick(strip, Qt::LeftButton, m,
                          QPoint(int(Rows().Root()->middleY * g.Scale()), Rows().Root()->x));
    EXPECT_EQ(Rows().Selected(), inner);
    EXPECT_EQ(window->RowStrip()->cursor, inner);
    EXPECT_EQ(session->GetSelectionConst(true)->CountSelected(), 0u);
}

TEST_F(CommandsFixture, ACursorLeftOnAReplacedTreeIsNeverFollowed) {
    Open();
    Cursor(InnerChildOfRoot());
    // A script clusters again without the window hearing of it: the old nodes are gone.
    script::KProgram again = session->NewProgram();
    again.SetSource(
        "CalculateDendro('Complete set', LayerByName(\"expr\"), clustAlgoFunc_2, clustMetricFunc_0);");
    again.Run(ProgressLink());
    // Tree text and step count are taken after the script has run, so its own changes are not put
    // down to the commands below.
    const std::string tree = TreeText(Rows().Root());
    const std::size_t steps = session->UndoStack().size();
    // The strip still holds a pointer to a node that is gone, so a command has to notice this
    // without reading through it. The results of Run are not looked at; the checks below are that
    // nothing changed.
    for (int id : {ID_SWAP_BRANCHES, ID_ABRIDGE, ID_GO_LEFT, ID_BRANCH_TO_SELECTION, ID_BRANCH_TO_PROFILE})
        Run(id);
    EXPECT_EQ(TreeText(Rows().Root()), tree);
    EXPECT_EQ(session->UndoStack().size(), steps);
    EXPECT_EQ(session->GetSelectionConst(true)->CountSelected(), 0u);
    EXPECT_TRUE(window->rowProfiles.empty() && window->colProfiles.empty());
}

TEST_F(CommandsFixture, UndoOfATreeEditKeepsTheSimilarityMatrix) {
    Open();
    ASSERT_TRUE(window->HasSimilarityView());
    Cursor(Rows().Root());
    ASSERT_TRUE(Run(ID_SWAP_BRANCHES));
    session->Undo();
    // The matrix does not depend on the tree's shape: undo must not throw it away.
    EXPECT_TRUE(window->HasSimilarityView());
    EXPECT_TRUE(window->RowDendrogram()->Matrix().HasCells());
    EXPECT_TRUE(window->TreeUpToDate(true));
}
} // namespace

namespace {

TEST_F(CommandsFixture, ClipProposalsComeFromTheHistogramOnlyForWhatTheMatrixShows) {
    Open();
    RecordingHost host;
    // The window gets a pointer to a local object and lives longer than it does, so the host is
    // taken away again at the end.
    window->SetHost(&host);
    // Read while the values are shown. After the switch to the errors the same two calls are asked
    // again for the third row of the table.
    const float lower = window->HistogramLower(), upper = window->HistogramUpper();
    Run(ID_CLIP_VALUES);
    Run(ID_CLIP_ERRORS);
    ASSERT_TRUE(window->ShowView(1)); // the errors
    Run(ID_CLIP_ERRORS);
    Run(ID_CLIP_VALUES);
    ASSERT_EQ(host.clips.size(), 4u);
    // One row for each command, in the order they ran. The histogram's bounds go out when the
    // command matches what is shown; otherwise the pair is 1 and 0, with lower above upper.
    const struct {
        bool values;
        float lower, upper;
    } want[] = {{true, lower, upper},
                {false, 1.0f, 0.0f},
                {false, window->HistogramLower(), window->HistogramUpper()},
                {true, 1.0f, 0.0f}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.clips[i].values, want[i].values);
        // Exact equality is right for these floats, as the bounds are passed on and not calculated
        // again.
        EXPECT_EQ(host.clips[i].lower, want[i].lower);
        EXPECT_EQ(host.clips[i].upper, want[i].upper);
    }
    // Edit Entry names the session entry of the current display row.
    QTest::mouseClick(window->MatrixPane(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8 + 3 * 16));
    Run(ID_EDIT_ROW_ENTRY);
    ASSERT_EQ(host.edits.size(), 1u);
    EXPECT_TRUE(host.edits[0].first);
    // The click at y = 8 + 48 = 56 falls in row 3. The host must get the entry behind that row,
    // which differs from 3 wherever clustering has moved the rows.
    EXPECT_EQ(host.edits[0].second, int(window->Source().rowEntries[3]));
    // Branch to Statistics Report hands the branch's entries to the frame's report.
    Cursor(InnerChildOfRoot());
    Run(ID_BRANCH_TO_REPORT);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_TRUE(host.reports[0].first);
    std::vector<std::int32_t> leaves;
    InnerChildOfRoot()->GetLeaves(leaves);
    // The order counts as well: the entries come as the tree lists them.
    EXPECT_EQ(host.reports[0].second, leaves);
    window->SetHost(nullptr);
}

TEST_F(CommandsFixture, ProfileSwitchesAreSharedByEveryWindowAndShowTheirMarks) {
    Open();
    // The switches belong to the process and not to a window, so these checks count on earlier
    // tests having left them at their starting state.
    const ProfileSwitches before = SharedProfileSwitches();
    EXPECT_FALSE(before.errorBars);
    EXPECT_TRUE(before.grid);
    EXPECT_TRUE(before.highlightAxis);
    EXPECT_FALSE(before.numbers);
    // A second window on the same session, never shown. It is there only to be asked for its
    // marks.
    ProfileWindow other(*session, session->FindVariable("expr"), window->SubsetAccess());
    const struct {
        int id;
        // A pointer to member lets one loop read whichever switch belongs to the command.
        bool ProfileSwitches::*on;
    } cases[] = {{ID_SHOW_ERROR_BARS, &ProfileSwitches::errorBars},
                 {ID_SHOW_GRID, &ProfileSwitches::grid},
                 {ID_SHOW_HIGHLIGHT_AXIS, &ProfileSwitches::highlightAxis},
                 {ID_SHOW_AS_NUMBERS, &ProfileSwitches::numbers}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const bool was = SharedProfileSwitches().*c.on;
        const CommandUpdate u = window->Commands().Update(c.id);
        EXPECT_TRUE(u.enabled && u.checkable);
        EXPECT_EQ(u.checked, was);
        ASSERT_TRUE(Run(c.id));
        EXPECT_EQ(SharedProfileSwitches().*c.on, !was);
        // The other window shows the new mark with no refresh or message from here, since its
        // state is read from the shared switches.
        EXPECT_EQ(other.Commands().Update(c.id).checked, !was);
        // The second run puts the switch back, so nothing leaks into the next case or test.
        Run(c.id);
        EXPECT_EQ(SharedProfileSwitches().*c.on, was);
    }
    // Left and right are one radio pair of this window.
    EXPECT_TRUE(window->Commands().Update(ID_PROFILES_LEFT).checked);
    Run(ID_PROFILES_RIGHT);
    EXPECT_TRUE(window->ProfilesRight());
    EXPECT_TRUE(window->Commands().Update(ID_PROFILES_RIGHT).checked);
    EXPECT_FALSE(window->Commands().Update(ID_PROFILES_LEFT).checked);
    Run(ID_PROFILES_RIGHT);
    // Choosing the side already in use keeps it. A plain toggle would have gone back to the left
    // here.
    EXPECT_TRUE(window->ProfilesRight());
    Run(ID_PROFILES_LEFT);
    EXPECT_FALSE(window->ProfilesRight());
}

} // namespace

namespace {

// Both tabs have the same template id, so the group label decides: it starts with "Row" or with
// "Column". The result is null if no tab fits, which callers must check.
views::KDendrogramTab* TreeTab(views::KDendrFrame& w, bool rows) {
    // The tab has no meta-object of its own: found by its template id, then by type.
    for (QWidget* widget : w.findChildren<QWidget*>(QString::number(views::KDendrogramTab::kTemplateId)))
        if (auto* tab = dynamic_cast<views::KDendrogramTab*>(widget))
            if (tab->LabelText(views::KDendrogramTab::kGroupId).startsWith(rows ? "Row" : "Column")) return tab;
    return nullptr;
}

} // namespace

TEST_F(CommandsFixture, TheDendrogramTabsFollowTheBranchCursorOfTheirAxis) {
    Open();
    views::KDendrogramTab* rows = TreeTab(*window, true);
    views::KDendrogramTab* cols = TreeTab(*window, false);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(cols, nullptr);
    using T = views::KDendrogramTab;
    // The tree's labels are fitted to the narrow pane: the full text, or its start and "...".
    const auto fits = [](const QString& shown, const QString& full) {
        // The three dots are cut off and the rest must begin the full text: "Pears..." fits
        // "Pearson correlation". A bare "..." would fit anything, because every text starts with
        // the empty one.
        return shown == full || (shown.endsWith("...") && full.startsWith(shown.chopped(3)));
    };
    EXPECT_TRUE(fits(rows->LabelText(T::kLayerId), "Layer: expr")) << rows->LabelText(T::kLayerId).toStdString();
    EXPECT_TRUE(fits(rows->LabelText(T::kMethodId), "UPGMA"));
    EXPECT_TRUE(fits(rows->LabelText(T::kMeasureId), "Pearson correlation"))
        << rows->LabelText(T::kMeasureId).toStdString();
    // Rules out the bare "..." that fits would let through.
    EXPECT_GT(rows->LabelText(T::kMeasureId).size(), 3);
    // No node has been chosen yet, so the label ends after its space and the item is a dash.
    EXPECT_EQ(rows->LabelText(T::kSimilarityId), "Similarity: ");
    EXPECT_EQ(rows->LabelText(T::kItemId), "Item: -");

    // An inner node: its similarity and subcount, no item.
    DendroNode* inner = InnerChildOfRoot();
    Cursor(inner);
    EXPECT_EQ(rows->LabelText(T::kSimilarityId), QString::fromStdString(views::NodeSimilarityText(inner->distance)));
    EXPECT_EQ(rows->LabelText(T::kSubcountId), QString("Subcount: %1").arg(inner->LeafCount()));
    EXPECT_EQ(rows->LabelText(T::kItemId), "Item: -");
    // A leaf: the key of its entry, quote and all; the column tab is untouched.
    DendroNode* leaf = Rows().Root()->FindLeaf(1);
    ASSERT_NE(leaf, nullptr);
    Cursor(leaf);
    EXPECT_EQ(rows->LabelText(T::kItemId), "Item: g\"2");
    EXPECT_EQ(rows->LabelText(T::kSubcountId), "Subcount: 1");
    // Still as it was at the start: moving the row cursor must not reach the tab of the other
    // axis.
    EXPECT_EQ(cols->LabelText(T::kSimilarityId), "Similarity: ");

    // The column tab follows the column strip.
    Dendrogram* colTree = window->ColDendrogram();
    ASSERT_TRUE(colTree && colTree->HasTree());
    window->ColStrip()->SetCursor(colTree, colTree->Root(), 0);
    // All four arrays lie under the root of the column tree.
    EXPECT_EQ(cols->LabelText(T::kSubcountId), "Subcount: 4");
    EXPECT_EQ(cols->LabelText(T::kItemId), "Item: -");
}
