// The tree panes of the data-matrix window: one tree view per layer with a calculated tree, the view
// shown choosing the tree that orders its axis, and the column pane's profile view kept across rebuilds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <memory>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "foundation/progress_link.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/folders.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"
#include "session/subset_layer.h"
#include "views/matrix/tests/matrix_test_support.h"
#include "views/matrix/col_top_pane.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/matrix/menu_button.h"
#include "views/matrix/side_panes.h"

using session::ActionList;
using session::FindSubsetLayer;
using session::Session;
using session::SubsetLayer;

namespace {

using views::KDendrFrame;

// Two layers whose trees order the six genes and the four arrays differently; a third has no tree.
const char* kScript = R"(CreateSession(6, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
SetRow(l, 1, MakeVector(1, 0, 2, 0, 3, 0, 9, 0)); SetRow(l, 2, MakeVector(1.1, 0, 2, 0, 3.2, 0, 9, 0));
SetRow(l, 3, MakeVector(8, 0, 1, 0, 1, 0, 0, 0)); SetRow(l, 4, MakeVector(8, 0, 1.2, 0, 1, 0, 0.1, 0));
SetRow(l, 5, MakeVector(4, 0, 7, 0, 2, 0, 5, 0)); SetRow(l, 6, MakeVector(4.1, 0, 7, 0, 2, 0, 5.2, 0));
CreateLayer("other");
layer *m = LayerByName("other");
SetRow(m, 1, MakeVector(1, 0, 9, 0, 3, 0, 2, 0)); SetRow(m, 2, MakeVector(7, 0, 1, 0, 8, 0, 0, 0));
SetRow(m, 3, MakeVector(1.1, 0, 9, 0, 3, 0, 2.1, 0)); SetRow(m, 4, MakeVector(4, 0, 4, 0, 0, 0, 6, 0));
SetRow(m, 5, MakeVector(7.2, 0, 1, 0, 8.1, 0, 0, 0)); SetRow(m, 6, MakeVector(4, 0, 4.3, 0, 0, 0, 6, 0));
CreateLayer("plain");
CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);
CalculateColDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);
CalculateDendro('Complete set', m, clustAlgoFunc_0, clustMetricFunc_0);
CalculateColDendro('Complete set', m, clustAlgoFunc_0, clustMetricFunc_0);
)";

// Each test calls Open first; until then both pointers are null. The window is declared last so
// that it is destroyed before the session it works on.
struct TreePanes : testing::Test {
    std::unique_ptr<Session> session;
    std::unique_ptr<KDendrFrame> window;

    // The script runs before the window is made, so the trees already exist when the panes are
    // filled. The closing checks on "other" make sure of that: six leaves over the rows and four
    // over the columns, the sizes given to CreateSession.
    void Open(const char* shown = "expr") {
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = session->NewProgram();
        program.SetSource(kScript);
        program.Run(ProgressLink());
        window =
            std::make_unique<KDendrFrame>(*session, session->FindVariable(shown), *session->CompleteSet());
        window->resize(600, 400);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_EQ(Leaves("other", true).size(), 6u);
        ASSERT_EQ(Leaves("other", false).size(), 4u);
    }
    script::VariableRecord* Var(const char* name) { return session->FindVariable(name); }
    // The leaf order of a layer's tree over the rows (true) or the columns.
    std::vector<std::uint32_t> Leaves(const char* layer, bool rows) {
        // Each missing step, be it the subset layer, the result or a calculated tree, ends in an
        // empty list, so "plain" gives no leaves. The signed leaf numbers are converted at the end
        // to compare directly with Shown.
        SubsetLayer* sl = FindSubsetLayer(session->CompleteSet()->GetSubset(), Var(layer));
        auto* tree = sl ? dynamic_cast<Dendrogram*>(sl->FindResult(Dendrogram::kTypeId, rows)) : nullptr;
        std::vector<std::int32_t> leaves;
        if (tree && tree->HasTree()) tree->Root()->GetLeaves(leaves);
        return {leaves.begin(), leaves.end()};
    }
    // The order the window currently uses on an axis of the screen. Leaves counts axes as the
    // session does, so after a flip Shown(false) is compared with Leaves(..., true).
    std::vector<std::uint32_t> Shown(bool rows) {
        const auto& e = rows ? window->Source().rowEntries : window->Source().colEntries;
        return {e.begin(), e.end()};
    }
};

TEST_F(TreePanes, EachPaneHoldsOneViewPerLayerWithATreeOnItsAxis) {
    Open();
    // Both panes must pass the same checks, so each case carries its own set of trees and menu
    // button. The set is held by reference, hence it is the pane's own.
    struct Case {
        const char* name;
        const views::TreeViewSet& trees;
        views::KMenuButton* button;
    };
    const Case cases[] = {
        {"rows", window->Side().rowAxis->Trees(), window->Side().rowAxis->Button()},
        {"columns", window->Side().columnTop->Trees(), window->Side().columnTop->Button()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "plain" has no tree.
        ASSERT_EQ(c.trees.Count(), 2);
        EXPECT_EQ(c.trees.Layer(0), "expr");
        EXPECT_EQ(c.trees.Layer(1), "other");
        std::vector<QString> titles;
        // The titles are searched rather than compared as a whole list, so other entries in the
        // menu do not disturb the test.
        for (QAction* a : c.button->Menu()->actions())
            titles.push_back(a->text());
        EXPECT_NE(std::find(titles.begin(), titles.end(), "Dendrogram expr"), titles.end());
        EXPECT_NE(std::find(titles.begin(), titles.end(), "Dendrogram other"), titles.end());
    }
    // The window's own strips stay the first views; the others are views of their own.
    EXPECT_EQ(window->Side().rowAxis->Trees().View(0), window->RowStrip());
    EXPECT_EQ(window->Side().columnTop->Trees().View(0), window->ColStrip());
    // The window was opened on "expr", so that layer's tree is the one shown at the start and
    // orders the rows.
    EXPECT_EQ(window->TreeLayer(true), Var("expr"));
    EXPECT_EQ(Shown(true), Leaves("expr", true));
}

TEST_F(TreePanes, ShowingAnotherLayersTreeOrdersItsAxisByThatTree) {
    Open();
    // With equal orders the comparisons below would hold even if showing another tree changed
    // nothing.
    ASSERT_NE(Leaves("expr", true), Leaves("other", true)) << "the fixture needs two different trees";
    ASSERT_NE(Leaves("expr", false), Leaves("other", false));
    struct Case {
        const char* name;
        bool rowAxis;
    };
    // Both axes are tried in the same window. Each pass ends by showing "expr" again, because the
    // next pass expects that tree on the axis it does not touch.
    for (const Case c : {Case{"rows", true}, Case{"columns", false}}) {
        SCOPED_TRACE(c.name);
        // The two panes are of different classes, so the lambda picks the one for the axis and
        // passes on whether the layer had a view to show.
        auto show = [&](const char* layer) {
            return c.rowAxis ? window->Side().rowAxis->ShowDendrogram(layer)
                             : window->Side().columnTop->ShowDendrogram(layer);
        };
        ASSERT_TRUE(show("other"));
        EXPECT_EQ(window->TreeLayer(c.rowAxis), Var("other"));
        EXPECT_EQ(Shown(c.rowAxis), Leaves("other", c.rowAxis));
        // The strip the commands act on is the shown view, and it paints the other tree.
        QWidget* strip = c.rowAxis ? static_cast<QWidget*>(window->RowStrip()) : window->ColStrip();
        // The strip is asked for after the switch because it changes with the shown view: it was
        // view 0 while "expr" was shown and is now the view of "other".
        EXPECT_EQ(strip, c.rowAxis ? window->Side().rowAxis->CurrentView()
                                   : window->Side().columnTop->CurrentView());
        // The other axis keeps its own tree.
        EXPECT_EQ(window->TreeLayer(!c.rowAxis), Var("expr"));
        ASSERT_TRUE(show("expr"));
        EXPECT_EQ(Shown(c.rowAxis), Leaves("expr", c.rowAxis));
        EXPECT_FALSE(show("plain")) << "a layer without a tree has no view";
    }
}

TEST_F(TreePanes, ALayerWithoutATreeKeepsTheTreeShownAndALayerWithOneShowsItsOwn) {
    Open();
    // A tree other than the opening one is chosen first, so that keeping it can be told apart from
    // falling back to "expr".
    window->Side().rowAxis->ShowDendrogram("other");
    window->SetLayer(Var("plain"));
    window->Refresh();
    EXPECT_EQ(window->TreeLayer(true), Var("other"));
    EXPECT_EQ(Shown(true), Leaves("other", true));
    // Here the layer has a tree of its own, and that tree replaces the earlier choice of "other".
    window->SetLayer(Var("expr"));
    window->Refresh();
    EXPECT_EQ(window->TreeLayer(true), Var("expr"));
    EXPECT_EQ(Shown(true), Leaves("expr", true));
}

TEST_F(TreePanes, TheTreeShownIsStoredWithTheWindowAndShownAgain) {
    Open();
    window->Side().columnTop->ShowDendrogram("other");
    window->Side().rowAxis->ShowDendrogram("other");
    std::ostringstream out;
    {
        // The inner scope ends the node and then the writer before the text is read from the
        // stream.
        XmlWriter writer(out);
        XmlWriteNode node(writer, "Frame");
        window->WriteState(writer);
    }
    // The searched text stops after the layer name, so further attributes may follow. The layer is
    // stored by name, which is how it is found again on reading.
    EXPECT_NE(out.str().find("<Row Shown=\"1\" Layer=\"other\""), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("<Column Shown=\"1\" Layer=\"other\""), std::string::npos) << out.str();
    // The second window opens on "expr", so finding "other" on its axes can only come from the
    // stored state.
    KDendrFrame back(*session, Var("expr"), *session->CompleteSet());
    std::istringstream in(out.str());
    XmlReader reader(in);
    {
        // The node is closed before the reader is asked for errors, so that the check covers the
        // whole element.
        XmlReadNode frame(reader, "Frame");
        back.ReadState(reader);
    }
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_EQ(back.TreeLayer(true), Var("other"));
    EXPECT_EQ(back.TreeLayer(false), Var("other"));
    // The second window is neither shown nor refreshed, so reading the state must itself have put
    // the rows in order.
    const auto& rows = back.Source().rowEntries;
    EXPECT_EQ(std::vector<std::uint32_t>(rows.begin(), rows.end()), Leaves("other", true));
}

TEST_F(TreePanes, TheColumnPaneKeepsItsProfileViewWhenItsViewsAreCleared) {
    Open();
    views::KColTopTabWnd& pane = *window->Side().columnTop;
    pane.ShowProfiles();
    // The index is remembered because the profile view shares one numbering with the tree views
    // and moves when one of them is removed.
    const int index = pane.ProfilesIndex();
    ASSERT_GE(index, 0);
    EXPECT_EQ(pane.CurrentView(), pane.Profiles());
    // With the profile view in front there is no current tree view, so callers have to expect null
    // here.
    EXPECT_EQ(pane.GetCurrentDendrogramView(), nullptr);
    // Removing the tree view before it moves the profile view's index down.
    ASSERT_TRUE(pane.RemoveDendrogramView(1));
    // View 1 is the tree of "other". A profile view at index 2 would now be at 1, which is why the
    // index is asked for again each time instead of being reused.
    EXPECT_EQ(pane.ProfilesIndex(), index - 1);
    EXPECT_EQ(pane.GetView(pane.ProfilesIndex()), pane.Profiles());
    EXPECT_FALSE(pane.RemoveDendrogramView(pane.ProfilesIndex())) << "the profile view is no tree view";
    // A refresh gives the removed layer its view back.
    window->Refresh();
    // The count had dropped to 1 for this pane, although the layer still has its tree. Refresh
    // goes by the trees that exist and adds the view again.
    EXPECT_EQ(pane.Trees().Count(), 2);
    pane.ShowProfiles();
    EXPECT_EQ(pane.CurrentView(), pane.Profiles());
}

TEST_F(TreePanes, ATreeEditWorksOnTheTreeShownAndUndoesThere) {
    Open();
    window->Side().rowAxis->ShowDendrogram("other");
    // This gives the tree of the view shown, so it is the one of "other" although the window's
    // layer is still "expr".
    Dendrogram* tree = window->RowDendrogram();
    ASSERT_NE(tree, nullptr);
    SubsetLayer* other = FindSubsetLayer(session->CompleteSet()->GetSubset(), Var("other"));
    ASSERT_EQ(tree, other->FindResult(Dendrogram::kTypeId, true)) << "the strip shows the other layer's tree";
    // Both orders are copied before the edit. The one for "expr" serves as a control, showing that
    // the command changed only one tree.
    const std::vector<std::uint32_t> before = Leaves("other", true), exprBefore = Leaves("expr", true);
    // The command takes no node and works from the strip's cursor, which must therefore be set
    // first. At the root the two branches together hold all leaves, so swapping them is certain to
    // change the order.
    window->RowStrip()->SetCursor(tree, tree->Root(), 0);
    ASSERT_TRUE(window->Commands().Execute(views::ID_SWAP_BRANCHES));
    EXPECT_NE(Leaves("other", true), before);
    EXPECT_EQ(Leaves("expr", true), exprBefore) << "the shown layer's own tree is left alone";
    EXPECT_EQ(Shown(true), Leaves("other", true)) << "the rows follow the edited tree";
    std::ostringstream order;
    // The subset also keeps a program for its row order. Its printed text must name "other", so
    // that the order refers to the tree that was edited.
    session->CompleteSet()->GetSubset().Rows().OrderProgram().Print(order);
    EXPECT_NE(order.str().find("other"), std::string::npos) << order.str();
    // The undo is asked of the session and not of the window, and it must bring back the exact
    // leaf order copied before the swap.
    session->Undo();
    EXPECT_EQ(Leaves("other", true), before);
}

TEST_F(TreePanes, ATreeThatGoesTakesItsViewAlongAndTheAxisFallsBack) {
    Open();
    // The tree about to go is shown first; otherwise the axis would have nothing to fall back
    // from.
    window->Side().rowAxis->ShowDendrogram("other");
    ASSERT_EQ(window->TreeLayer(true), Var("other"));
    std::vector<std::string> names{"other"};
    ActionList actions;
    session->DeleteVariables(names, actions);
    window->Refresh();
    // Lets queued events run before the views are counted and the current one is looked up.
    QApplication::processEvents();
    EXPECT_EQ(window->Side().rowAxis->Trees().Count(), 1);
    EXPECT_EQ(window->Side().rowAxis->Trees().Layer(0), "expr");
    EXPECT_EQ(window->TreeLayer(true), Var("expr"));
    EXPECT_EQ(Shown(true), Leaves("expr", true));
    // The strip must have moved to the remaining view together with the pane, or commands would go
    // on working with a view that is gone.
    EXPECT_EQ(window->Side().rowAxis->CurrentView(), window->RowStrip());
}

TEST_F(TreePanes, TheSimilarityViewsColumnPaneShowsTheRowTreeAndKeepsTheColumnChoice) {
    Open();
    // The two axes get different layers on purpose: "expr" appearing in the column pane below can
    // then only stem from the row tree.
    window->Side().columnTop->ShowDendrogram("other");
    window->Side().rowAxis->ShowDendrogram("expr");
    ASSERT_TRUE(window->ShowView(3));
    const views::TreeViewSet& trees = window->Side().columnTop->Trees();
    ASSERT_EQ(trees.Count(), 1) << "one view, of the row tree";
    EXPECT_EQ(trees.Layer(0), "expr");
    // Both calls return the same object, so the column pane shows the row tree itself and not a
    // copy.
    EXPECT_EQ(window->ColDendrogram(), window->RowDendrogram());
    // Showing the current view again while the pane borrows the row tree must not count as a
    // choice for the columns. If it did, the return to view 0 would find "expr" there instead of
    // "other".
    window->Side().columnTop->ShowView(static_cast<unsigned>(window->Side().columnTop->GetCurrentIndex()));
    ASSERT_TRUE(window->ShowView(0));
    EXPECT_EQ(window->TreeLayer(false), Var("other"));
    EXPECT_EQ(Shown(false), Leaves("other", false));
}

TEST_F(TreePanes, AFlipTakesEachChosenTreeAlongWithItsAxis) {
    Open();
    // Only the rows are switched, so the axes start with different layers and the test can follow
    // each choice through the flip.
    window->Side().rowAxis->ShowDendrogram("other");
    window->MatrixFlipped();
    // The session's rows now run across: the other layer's row tree orders the columns of the screen.
    EXPECT_EQ(window->TreeLayer(false), Var("other"));
    // Six entries now run across the screen, the session's rows in the order of "other", while the
    // four columns run down in the order of "expr".
    EXPECT_EQ(Shown(false), Leaves("other", true));
    EXPECT_EQ(window->TreeLayer(true), Var("expr"));
    EXPECT_EQ(Shown(true), Leaves("expr", false));
    EXPECT_EQ(window->Side().columnTop->Trees().Count(), 2);
    // A second flip must restore the starting state, with the choice of "other" back on the rows.
    window->MatrixFlipped();
    EXPECT_EQ(window->TreeLayer(true), Var("other"));
    EXPECT_EQ(Shown(true), Leaves("other", true));
}

} // namespace
