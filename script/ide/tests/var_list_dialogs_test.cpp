// The deletion warning and the lock dialog.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/qt/control_id.h"
#include "script/core/variable_info.h"
#include "script/ide/list_ctrls.h"
#include "script/ide/tests/command_dialog_fixture.h"
#include "script/ide/var_list_dialogs.h"

using platform::qt::FindControl;

namespace testing_support {
namespace {

class VarListDialogsTest : public CommandSessionTest {
protected:
    // Each name gets a level one deeper than the name before it: {"N", "M"} gives N level 0 and M
    // level 1. The lock dialog's rows follow the same order, so N is row 0 and M row 1.
    script::DependencyList Rows(std::initializer_list<const char*> names) {
        script::DependencyList list;
        int level = 0;
        for (const char* n : names)
            list.Append(S().FindVariable(n), level++);
        return list;
    }
    // Reads the flag from the session and not from the dialog, so a test can compare the real
    // state with the overlay shown.
    bool Locked(const char* name) { return S().GetVarInfo(S().FindVariable(name))->locked; }
};

TEST_F(VarListDialogsTest, TheDeletionWarningNamesTheVariableAndListsWhatGoes) {
    // A percent sign in the name stays as it is.
    DeleteVariables dialog("N%s%d", S(), Rows({"N", "M"}));
    EXPECT_EQ(dialog.windowTitle(), "Warning: Deleting Multiple Variables!");
    EXPECT_EQ(dialog.Text(), "The variable 'N%s%d' you are about to delete affects the following other variables. "
                             "These will be deleted too. Do you want to continue?");
    DependenciesListCtrl* list = dialog.List();
    QStringList headers;
    for (int c = 0; c < list->columnCount(); ++c)
        headers << list->headerItem()->text(c);
    EXPECT_EQ(headers, (QStringList{"Name", "Level", "Time (ms)", "Script"}));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Looked up by its text, so the check does not depend on where the list places M. Its level is
    // 1 because Rows appended it second.
    const QList<QTreeWidgetItem*> m = list->findItems("M", Qt::MatchExactly, 0);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(list->CellText(m.front(), 1 /* the level column */), "1");
    // Button 1 accepts and button 2 rejects. A click ends the dialog, so each button gets a new
    // one.
    for (int button : {1, 2}) {
        DeleteVariables d("N", S(), Rows({"N"}));
        d.show();
        QTest::mouseClick(FindControl<QPushButton>(&d, button), Qt::LeftButton);
        EXPECT_EQ(d.result(), button == 1 ? QDialog::Accepted : QDialog::Rejected);
    }
}

// The dialog changes no lock itself: a toggle passes the opposite of the current flag to
// lockRequest, then the row's overlay is set from the flag as it stands afterwards.
TEST_F(VarListDialogsTest, ToggleAsksTheFrameAndShowsTheLockOnceToggled) {
    // M starts out locked so that its first toggle is an unlock, whereas N's first toggle is a
    // lock. The qualified name calls Calculator's own version, without virtual dispatch.
    S().Calculator::SetVariableLocked(*S().FindVariable("M"), true);
    LockDialog dialog(Rows({"N", "M"}), S());
    std::vector<std::pair<std::string, bool>> requests;
    dialog.lockRequest = [&](script::VariableRecord& v, bool lock) {
        requests.emplace_back(v.name, lock);
        S().Calculator::SetVariableLocked(v, lock);
    };
    EXPECT_EQ(dialog.RowOverlay(1), LockDialog::kNoOverlay) << "no overlay before a toggle, locked or not";
    DependenciesListCtrl* list = dialog.List();
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    QStringList headers;
    for (int c = 0; c < list->columnCount(); ++c)
        headers << list->headerItem()->text(c);
    EXPECT_EQ(headers, (QStringList{"Name", "Type"}));
    dialog.show();
    // The toggle button works on the selected row, so the selection has to come before the click;
    // ToggleRow takes the row number instead.
    list->topLevelItem(0)->setSelected(true);
    QTest::mouseClick(FindControl<QPushButton>(&dialog, LockDialog::kToggleId), Qt::LeftButton);
    EXPECT_TRUE(Locked("N"));
    EXPECT_EQ(dialog.RowOverlay(0), LockDialog::kLockOverlay);
    dialog.ToggleRow(1);
    EXPECT_FALSE(Locked("M"));
    EXPECT_EQ(dialog.RowOverlay(1), LockDialog::kNoOverlay);
    dialog.ToggleRow(0);
    EXPECT_FALSE(Locked("N"));
    EXPECT_EQ(dialog.RowOverlay(0), LockDialog::kNoOverlay);
    // N appears twice with opposite values, which shows that the flag is read anew at each toggle.
    EXPECT_EQ(requests, (std::vector<std::pair<std::string, bool>>{{"N", true}, {"M", false}, {"N", false}}));
    // A frame that refuses leaves the flag, and the row shows what the flag says.
    dialog.lockRequest = [](script::VariableRecord&, bool) {};
    dialog.ToggleRow(0);
    EXPECT_FALSE(Locked("N"));
    EXPECT_EQ(dialog.RowOverlay(0), LockDialog::kNoOverlay);
}

} // namespace
} // namespace testing_support
