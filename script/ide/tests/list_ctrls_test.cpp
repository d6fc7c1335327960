// The variable list keeps its selection by name and by record; the dependencies list shows its columns in
// bit order, fills every shown cell and marks locked and undeletable variables.
#include "script/core/variable_info.h"
#include "script/core/variable_record.h"
#include "script/ide/list_ctrls.h"
#include "script/ide/tests/ide_fixture.h"

using namespace testing_support;
namespace cols = dependency_columns;

namespace {

// Gives each test its own session with one more variable, "twice", assigned by the program writer.
// As n is 3, "twice" becomes 6, and it is the variable that has a writer, a run time and a version
// for the dependencies list to show.
struct ListTest : ::testing::Test {
    std::unique_ptr<session::Session> session = MakeIdeSession();
    script::KProgram writer;
    // The variable is created before the program that assigns it, and the program is added to the
    // session before it runs. A failed ASSERT here keeps the test body from running on a
    // half-built session.
    void SetUp() override {
        session->CreateVariable(script::GetType<int>(), "twice");
        writer = session->NewProgram();
        writer.SetSource("twice = n * 2;");
        ASSERT_TRUE(session->AddProgram(writer));
        ASSERT_TRUE(session->RunProgramNow(writer));
    }
    script::VariableRecord* Var(const char* name) { return session->FindVariable(name); }
    // Reads column 0 of the top-level rows in their shown order, so comparing the result checks
    // both the filtering and the order.
    std::vector<std::string> Names(const QTreeWidget& list) {
        std::vector<std::string> names;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            names.push_back(list.topLevelItem(i)->text(0).toStdString());
        return names;
    }
};

} // namespace

TEST_F(ListTest, VarListShowsValuesAndKeepsTheSelectionByName) {
    VarListCtrl list;
    list.InitColumns();
    EXPECT_EQ(list.headerItem()->text(0), "Name");
    EXPECT_EQ(list.headerItem()->text(1), "Value");
    list.SetVariables(&session->VariableScope());
    const std::vector<std::string> names = Names(list);
    // An empty list would let the loop below pass without checking a single name.
    ASSERT_FALSE(names.empty());
    for (const std::string& n : names)
        EXPECT_NE(n[0], '_') << n;
    QTreeWidgetItem* n = nullptr;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->text(0) == "n") n = list.topLevelItem(i);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->text(1), "3");
    EXPECT_EQ(VarListCtrl::TipText(n), "3");

    // From here on the test asks the list for its selected variable and leaves the item pointer n
    // alone, so it holds whether or not refilling replaces the row items.
    n->setSelected(true);
    list.Refill();
    EXPECT_EQ(list.SelectedVariable(), Var("n"));
    // SetVariables keeps it by record.
    list.SetVariables(&session->VariableScope());
    EXPECT_EQ(list.SelectedVariable(), Var("n"));
    // A selected variable that has gone leaves no row selected.
    session->HideVariable("n");
    list.SetVariables(&session->VariableScope());
    // Both checks are needed: no variable may be reported, and the selection must not slip to a
    // neighbouring row either.
    EXPECT_EQ(list.SelectedVariable(), nullptr);
    EXPECT_TRUE(list.selectedItems().isEmpty());
}

TEST_F(ListTest, DependenciesFillEveryShownCellInBitOrder) {
    DependenciesListCtrl list;
    // Five bits give six columns, because the name column is present without being asked for.
    list.SetColumns(cols::Level | cols::Time | cols::Type | cols::Script | cols::Evaluations);
    ASSERT_EQ(list.columnCount(), 6);
    const char* titles[] = {"Name", "Level", "Time (ms)", "Type", "Script", "Evaluations"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(list.headerItem()->text(c).toStdString(), titles[c]);

    // An internal variable first, then one without information, then one with a writer.
    script::VariableRecord internal(script::GetType<int>(), "_inner");
    // This record is made outside the session, which therefore holds no variable information for
    // it. Both local records are declared after the list and are only pointed to by the rows.
    script::VariableRecord loose(script::GetType<std::string>(), "loose");
    script::DependencyList rows;
    // The second argument is the level that the Level column shows: 1 for "loose" and 2 for
    // "twice". The internal row at level 0 is dropped, which makes "loose" row 0.
    rows.Append(&internal, 0);
    rows.Append(&loose, 1);
    rows.Append(Var("twice"), 2);
    list.SetVariables(rows, session.get());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"loose", "twice"}));

    QTreeWidgetItem* noInfo = list.topLevelItem(0);
    // Level comes from the row and type from the record, so both are filled. Time, script and
    // evaluations need variable information and stay empty.
    EXPECT_EQ(list.CellText(noInfo, 1), "1");
    EXPECT_EQ(list.CellText(noInfo, 2), "");
    EXPECT_EQ(list.CellText(noInfo, 3).toStdString(), loose.Type()->TypeName());
    EXPECT_EQ(list.CellText(noInfo, 4), "");
    EXPECT_EQ(list.CellText(noInfo, 5), "");

    QTreeWidgetItem* twice = list.topLevelItem(1);
    std::ostringstream source;
    writer.Print(source);
    std::string text = source.str();
    // The cell ends each program with "; " in place of its own ending. A print that ends in ";"
    // and a line break loses both here, and the expected text then gets "; " appended.
    while (!text.empty() && (text.back() == '\n' || text.back() == ';'))
        text.pop_back();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), ';');
    EXPECT_EQ(list.CellText(twice, 1), "2");
    // The run time differs from run to run, so the expected value is read from the session instead
    // of being written down.
    EXPECT_EQ(list.CellText(twice, 2).toStdString(),
              std::to_string(session->GetVarInfo(Var("twice"))->WritersExecutionTime()));
    EXPECT_EQ(list.CellText(twice, 4).toStdString(), text + "; ");
    EXPECT_EQ(list.CellText(twice, 5).toStdString(),
              std::to_string(session->GetVarInfo(Var("twice"))->version.load()));
    EXPECT_EQ(DependenciesListCtrl::VariableOf(twice), Var("twice"));
}

TEST_F(ListTest, ColumnSwitchedOffAndOnComesBackAtItsPlace) {
    DependenciesListCtrl list;
    list.SetColumns(cols::Level | cols::Script);
    script::DependencyList rows;
    rows.Append(Var("twice"), 0);
    list.SetVariables(rows, session.get());
    // Entry 1 of Columns() is Level, and its id doubles as the command that switches the column on
    // and off.
    const int level = DependenciesListCtrl::Columns()[1].id;
    list.OnCommand(level);
    ASSERT_EQ(list.columnCount(), 2);
    EXPECT_EQ(list.headerItem()->text(1), "Script");
    // The script cell moved along with its column.
    EXPECT_FALSE(list.topLevelItem(0)->text(1).isEmpty());
    // CellText still takes 1 to mean Level, which is off and so gives an empty text, while text(1)
    // on the item above is the second shown column, now Script.
    EXPECT_EQ(list.CellText(list.topLevelItem(0), 1), "");
    list.OnCommand(level);
    ASSERT_EQ(list.columnCount(), 3);
    EXPECT_EQ(list.headerItem()->text(1), "Level");
    EXPECT_EQ(list.headerItem()->text(2), "Script");
    // The level is back without another SetVariables call, so the list must fill the returning
    // column from what it kept.
    EXPECT_EQ(list.topLevelItem(0)->text(1), "0");
    // The name column stays, and an unknown command changes nothing.
    list.OnCommand(DependenciesListCtrl::Columns()[0].id);
    list.OnCommand(61263);
    EXPECT_EQ(list.columnCount(), 3);
    // The mask holds the Name bit although SetColumns was not given it.
    EXPECT_EQ(list.Mask(), cols::Name | cols::Level | cols::Script);
}

// Locked alone gives overlay 1, undeletable alone 2, and both together 3.
TEST_F(ListTest, OverlaysMarkLockedAndUndeletableButNotBoth) {
    DependenciesListCtrl list;
    list.SetColumns(cols::LockIcon | cols::UndeletableIcon);
    script::VariableInfo* info = session->GetVarInfo(Var("twice"));
    ASSERT_NE(info, nullptr);
    script::DependencyList rows;
    rows.Append(Var("twice"), 0);
    struct Case {
        bool locked, undeletable;
        int overlay;
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 3}};
    for (const Case& c : cases) {
        // The flags are set directly in the session's own information, so the list is filled again
        // before each check.
        info->locked = c.locked;
        info->undeletable = c.undeletable;
        list.SetVariables(rows, session.get());
        EXPECT_EQ(DependenciesListCtrl::OverlayOf(list.topLevelItem(0)), c.overlay)
            << c.locked << c.undeletable;
    }
    // Switching the lock icon off leaves only the undeletable mark.
    list.OnCommand(DependenciesListCtrl::kLockIconCommand);
    // The last case left both flags set, so the overlay goes from 3 to 2 with only the display
    // changed; the variable is still locked.
    EXPECT_EQ(DependenciesListCtrl::OverlayOf(list.topLevelItem(0)), 2);
    info->locked = false;
    info->undeletable = false;

    const auto items = list.HeaderMenuItems();
    // Nine entries are six columns, one entry with command 0 between the groups, and the two icon
    // switches. Name is checked but disabled, since it cannot be switched off.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[0].text, "Name");
    EXPECT_FALSE(items[0].enabled);
    EXPECT_TRUE(items[0].checked);
    EXPECT_FALSE(items[1].checked);
    EXPECT_EQ(items[6].command, 0);
    EXPECT_EQ(items[7].text, "Undeletable Icon");
    EXPECT_TRUE(items[7].checked);
    EXPECT_EQ(items[8].text, "Lock icon");
    EXPECT_FALSE(items[8].checked);
}
