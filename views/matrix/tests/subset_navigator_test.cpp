// The subset navigator: the tree of subsets with its result images, the kind buttons, the tooltips and
// what picking an item asks of the main window.
#include "views/matrix/subset_navigator.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "script/registration/builtin_registration.h"
#include "session/layer_type.h"
#include "session/session.h"
#include "session/subset_type.h"

using session::KSubsetAccess;
using session::Session;

namespace {

using views::SubsetNavigateDlg;

// Answers the dialog's questions from plain fields and writes each request down as one line of
// text. A test can then compare order and arguments against a single vector, and clear calls
// between steps.
struct FakeOwner : views::SubsetNavigatorOwner {
    bool busy = false;
    int layers = 1;
    std::vector<std::string> calls;
    bool IsBusy() const override { return busy; }
    int LayerCount() const override { return layers; }
    void ActivateView(const KSubsetAccess& s, int kind, bool direction) override {
        // The kind stays a number and the direction becomes a word, so kind 3 with direction false
        // reads "activate Complete set 3 cols".
        calls.push_back("activate " + s.GetName() + " " + std::to_string(kind) +
                        (direction ? " rows" : " cols"));
    }
    void SetCurrentVariable(script::VariableRecord* v) override { calls.push_back("current " + v->name); }
    void SelectSubset(const KSubsetAccess& s) override { calls.push_back("select " + s.GetName()); }
    void ShowInInfoPane(script::VariableRecord* v) override { calls.push_back("info " + v->name); }
    // The calls other than the information pane's, which follows the focus.
    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the very start, so this drops
        // entries that begin with "info " and keeps a name that merely contains it.
        for (const std::string& c : calls)
            if (c.rfind("info ", 0) != 0) out.push_back(c);
        return out;
    }
    // The text tells only whether there was a previous item. The pointer is kept as well, so that
    // a test can check which variable it was; the session owns it.
    void SelectionCleared(script::VariableRecord* previous) override {
        calls.push_back(std::string("cleared ") + (previous ? "item" : "none"));
        clearedFrom = previous;
    }
    // Records the request without touching v.name, which lets a test see that the tree does not
    // take over the new text by itself.
    void EndLabelEdit(script::VariableRecord& v, const std::string& text) override {
        calls.push_back("rename " + v.name + " " + text);
    }
    script::VariableRecord* clearedFrom = nullptr;
};

// Covers kinds 0 to 4, matching the count of 5 handed to the dialog with it. Any other number
// gives an empty name instead of reading past the array.
std::string KindName(int kind) {
    static const char* const names[] = {"Main", "PCA", "SOM", "Partitioning", "Time Analysis"};
    return kind >= 0 && kind < 5 ? names[kind] : "";
}

// The order of the members matters: they are destroyed from the last to the first, so the dialog
// goes before the owner and the session it was refreshed with.
struct Navigator : testing::Test {
    std::unique_ptr<Session> session;
    FakeOwner owner;
    SubsetNavigateDlg dlg{views::NavigatorKinds{5, &KindName}};

    void Run(const std::string& text) {
        script::KProgram p = session->NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    }
    // The variable must exist and be installed before the script runs, because MakeSubset refers
    // to it by name. The parent must exist too, so "Inner" below "Left" can be added only after
    // "Left".
    void AddSubset(const std::string& name, const std::string& parent) {
        script::VariableRecord* v = session->CreateVariable(script::GetType<KSubsetAccess>(), name);
        session->InstallByType(*v);
        Run("MakeSubset('" + name + "', '" + parent + "', SetQuery(1, 2), SetQuery(1, 2));");
    }
    void SetUp() override {
        // The built-in functions have to be installed before the first Run, since the script below
        // consists of calls to them.
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        // Both layers get the same numbers, and a dendrogram is calculated on each, but only for
        // the complete set. Subsets added later therefore have no result, which gives the tests
        // one item of each sort.
        Run("CreateSession(4, 3, \"Gene\", \"Array\");\nMakeCompleteSet('Complete set', 'Tarvex Session');\n"
            "CreateLayer(\"expr\"); CreateLayer(\"other\");\n"
            "layer *l = LayerByName(\"expr\"); layer *m = LayerByName(\"other\");\n"
            "SetRow(l, 1, MakeVector(1, 0, 2, 0, 3, 0)); SetRow(l, 2, MakeVector(3, 0, 1, 0, 0, 0));\n"
            "SetRow(l, 3, MakeVector(0, 0, 2, 0, 5, 0)); SetRow(l, 4, MakeVector(2, 0, 2, 0, 1, 0));\n"
            "SetRow(m, 1, MakeVector(1, 0, 2, 0, 3, 0)); SetRow(m, 2, MakeVector(3, 0, 1, 0, 0, 0));\n"
            "SetRow(m, 3, MakeVector(0, 0, 2, 0, 5, 0)); SetRow(m, 4, MakeVector(2, 0, 2, 0, 1, 0));\n"
            "CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n"
            "CalculateDendro('Complete set', m, clustAlgoFunc_0, clustMetricFunc_0);\n");
        AddSubset("Left", "Complete set");
        // Scripts cannot name internal variables; the subset takes its internal name afterwards.
        AddSubset("hidden", "Complete set");
        session->FindVariable("hidden")->name = "__hidden";
        // Kind 0 is the starting point for all tests: tooltips speak of dendrograms, and picking
        // an item with a result asks for "activate ... 0 rows".
        dlg.SetKind(0);
        dlg.resize(200, 200);
    }
    const KSubsetAccess& Complete() { return *session->CompleteSet(); }
    // Looks at direct children only and in tree order, so "Inner" below "Left" does not appear
    // among the names of the top item.
    std::vector<std::string> Names(QTreeWidgetItem* item) {
        std::vector<std::string> out;
        for (int i = 0; i < item->childCount(); ++i)
            out.push_back(item->child(i)->text(0).toStdString());
        return out;
    }
};

TEST_F(Navigator, TheTreeMirrorsTheSubsetsWithTheirResultImages) {
    dlg.Refresh(&Complete(), &owner, true);
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* top = dlg.Tree()->topLevelItem(0);
    EXPECT_EQ(top->text(0), "Complete set");
    EXPECT_EQ(Names(top), std::vector<std::string>{"Left"}) << "internal subsets are never listed";
    // The image number is read from the item's data under Qt::UserRole + 2. Only the complete set
    // had a dendrogram calculated, hence a result image here and none on "Left".
    EXPECT_EQ(top->data(0, Qt::UserRole + 2).toInt(), SubsetNavigateDlg::kImageResult);
    EXPECT_EQ(top->child(0)->data(0, Qt::UserRole + 2).toInt(), SubsetNavigateDlg::kImageNone);
    EXPECT_EQ(dlg.Tree()->currentItem(), top);
    // Subsets made since the last refresh are appended; the items already there keep their order.
    AddSubset("Right", "Complete set");
    AddSubset("Inner", "Left");
    // Both top and left are taken before the second refresh and used after it. The test thus
    // relies on Refresh adding to the existing items; a rebuilt tree would leave these pointers
    // dangling.
    QTreeWidgetItem* left = top->child(0);
    dlg.Refresh(&Complete(), &owner, true);
    EXPECT_EQ(Names(top), (std::vector<std::string>{"Left", "Right"}));
    EXPECT_EQ(top->child(0), left);
    EXPECT_EQ(Names(left), std::vector<std::string>{"Inner"});
    // A busy owner keeps the tree as it is; ClearTree empties it.
    owner.busy = true;
    // Clearing comes first so that a refresh which wrongly ran would show: the count would go back
    // to 1 instead of staying 0.
    dlg.ClearTree();
    dlg.Refresh(&Complete(), &owner, true);
    EXPECT_EQ(dlg.Tree()->topLevelItemCount(), 0);
}

TEST_F(Navigator, KindButtonsFollowTheResultsAndTheTooltipsListTheLayers) {
    // The session has two layers throughout; the button goes by the count the owner reports.
    owner.layers = 0;
    dlg.Refresh(&Complete(), &owner, true);
    EXPECT_FALSE(dlg.MatrixButton()->isEnabled()) << "no layers";
    owner.layers = 2;
    dlg.Refresh(&Complete(), &owner, true);
    EXPECT_TRUE(dlg.MatrixButton()->isEnabled());
    for (int k = 1; k < 5; ++k)
        for (bool rows : {true, false}) {
            QPushButton* b = dlg.KindButton(k, rows);
            ASSERT_NE(b, nullptr);
            // The object name is a number made of kind and direction: kind 2 gives 5004 for rows
            // and 5005 for columns, and the loop covers 5002 to 5009.
            EXPECT_EQ(b->objectName().toInt(), 5000 + 2 * k + (rows ? 0 : 1));
            EXPECT_FALSE(b->isEnabled()) << "no result of kind " << k;
            EXPECT_FALSE(b->toolTip().isEmpty());
        }
    EXPECT_EQ(dlg.KindButton(1, true)->toolTip(), "PCA of the rows");
    QTreeWidgetItem* top = dlg.Tree()->topLevelItem(0);
    // The comparison is exact down to the line ends: the first line closes with \r\n, while each
    // layer is led in by \n\r and two spaces. Both layers appear because both have a dendrogram.
    EXPECT_EQ(dlg.TipText(top),
              "Contains all Genes and Arrays\r\nDendrogram Present in:\n\r  expr\n\r  other");
    EXPECT_EQ(dlg.TipText(top->child(0)), "No Dendrogram Present");
    // No refresh follows, so the tip must read the comment from the variable at the time it is
    // asked for.
    session->FindVariable("Left")->comment = "Two genes";
    EXPECT_EQ(dlg.TipText(top->child(0)), "Two genes\r\nNo Dendrogram Present");
    dlg.SetKind(2);
    EXPECT_EQ(dlg.TipText(top->child(0)), "Two genes\r\nNo SOM Present");
    // 9 lies outside the five kinds. The comment and its line end remain, and the result line is
    // left out.
    dlg.SetKind(9);
    EXPECT_EQ(dlg.TipText(top->child(0)), "Two genes\r\n") << "an unregistered kind";
}

TEST_F(Navigator, PickingAnItemOrAButtonAsksTheMainWindow) {
    dlg.Refresh(&Complete(), &owner, true);
    QTreeWidgetItem* top = dlg.Tree()->topLevelItem(0);
    // The top item is already current after the refresh, so picking it at once would change
    // nothing; going to "Left" first makes both picks real. "Left" has no result and is only
    // selected, while the complete set has one and is activated.
    dlg.Tree()->setCurrentItem(top->child(0));
    dlg.Tree()->setCurrentItem(top);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"select Left", "activate Complete set 0 rows",
                                                     "current Complete set"}));
    owner.calls.clear();
    // The matrix button asks for a plain selection even though this subset has a dendrogram.
    dlg.MatrixButton()->click();
    EXPECT_EQ(owner.calls, std::vector<std::string>{"select Complete set"});
    owner.calls.clear();
    // Nothing of kind 3 was calculated, so the button is disabled, and click() does nothing on a
    // disabled button. Enabling it by hand allows the request itself to be tested.
    dlg.KindButton(3, false)->setEnabled(true);
    dlg.KindButton(3, false)->click();
    EXPECT_EQ(owner.calls, std::vector<std::string>{"activate Complete set 3 cols"});
    owner.busy = true;
    owner.calls.clear();
    // The tree's current item still changes here; what the busy state holds back is the request to
    // the owner.
    dlg.Tree()->setCurrentItem(top->child(0));
    EXPECT_TRUE(owner.calls.empty());
}

} // namespace

namespace {

TEST_F(Navigator, TheTreeIsTheFramesSubsetTreeAndHandsOnItsEditsAndAClearedSelection) {
    EXPECT_EQ(dlg.Tree()->objectName(), "61217");
    dlg.Refresh(&Complete(), &owner, true);
    QTreeWidgetItem* top = dlg.Tree()->topLevelItem(0);
    QTreeWidgetItem* left = top->child(0);
    EXPECT_TRUE(left->flags() & Qt::ItemIsEditable);
    // The item editor needs a visible tree to open in and to receive keys. Showing the dialog also
    // brings in information pane calls, which is why this test compares Requests() instead of
    // calls.
    dlg.show();
    // Opens the editor on "Left", replaces its text and ends with Return or Escape. The first wait
    // lets the editor appear; the second lets the closed one be deleted, so that findChild does
    // not pick it up in the next edit.
    const auto edit = [&](const QString& text, bool commit) {
        dlg.Tree()->editItem(left);
        QTest::qWait(10);
        auto* editor = dlg.Tree()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, commit ? Qt::Key_Return : Qt::Key_Escape);
        QTest::qWait(10);
    };
    edit("Wide", false);
    EXPECT_TRUE(owner.Requests().empty()) << "Escape hands on nothing";
    edit("Wide", true);
    EXPECT_EQ(owner.Requests(), std::vector<std::string>{"rename Left Wide"});
    EXPECT_EQ(left->text(0), "Left") << "the tree shows a new name only after the owner's refresh";
    owner.busy = true;
    owner.calls.clear();
    edit("Wider", true);
    EXPECT_TRUE(owner.Requests().empty()) << "ignored while the owner is busy";
    owner.busy = false;

    // Emptying the tree is no pick; losing the selection otherwise tells the owner the item it had.
    dlg.Tree()->setCurrentItem(left);
    // Drops the request made by picking "Left", so that whatever is recorded next comes from
    // ClearTree alone.
    owner.calls.clear();
    dlg.ClearTree();
    EXPECT_TRUE(owner.Requests().empty());
    dlg.Refresh(&Complete(), &owner, true);
    // ClearTree removed the old items, so left is no longer valid and the child is fetched anew
    // from the refilled tree.
    dlg.Tree()->setCurrentItem(dlg.Tree()->topLevelItem(0)->child(0));
    owner.calls.clear();
    dlg.Tree()->setCurrentItem(nullptr);
    EXPECT_EQ(owner.Requests(), std::vector<std::string>{"cleared item"});
    EXPECT_EQ(owner.clearedFrom, session->FindVariable("Left"));
}

} // namespace
