// The two dialogs of "Set Calculation Mode".
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "platform/qt/control_id.h"
#include "script/ide/calc_mode_dlgs.h"
#include "script/ide/tests/command_dialog_fixture.h"
#include "script/ide/variable_tree_ctrl.h"

using platform::qt::FindControl;

namespace testing_support {
namespace {

using CalcModeDlgsTest = CommandSessionTest;

// Copies the rows' text from top to bottom, so an index in the result is the row number. The
// control is looked up by id and not checked for null, so the dialog passed in must contain a list
// with EndInitFazeDlg's command id.
QStringList Lines(QWidget* dialog) {
    auto* list = FindControl<QListWidget>(dialog, EndInitFazeDlg::kCommandsId);
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

TEST_F(CalcModeDlgsTest, DynamicCalculationListsTheVariablesAndEveryCommand) {
    // Built while the initialization phase is still open, so its rows serve as the unprefixed
    // baseline for the second dialog below.
    EndInitFazeDlg before(S());
    EXPECT_EQ(before.windowTitle(), "Dynamic Calculation");
    std::vector<script::VariableRecord*> all;
    S().ListVariables(all);
    EXPECT_EQ(before.Tree()->Variables().size(), all.size());
    EXPECT_EQ(before.Tree()->SelectedVariable(), nullptr);
    // Every program in number order: the session's own first, the two commands last.
    const QStringList plain = Lines(&before);
    ASSERT_EQ(plain.size(), static_cast<qsizetype>(S().ProgramCount()));
    // Guards the index plain.size() - 2, which would be negative for a list of fewer than two
    // rows.
    ASSERT_GE(plain.size(), 2);
    EXPECT_EQ(plain[plain.size() - 2].toStdString(), Report(first_));
    EXPECT_EQ(plain.back().toStdString(), Report(second_));
    EXPECT_GT(before.HorizontalExtent(), 10);
    // After the starting point was set, every command made before carries the prefix.
    S().EndInitialisationPhase();
    // Added after the phase ended, so it must be the one extra row and the only one without the
    // prefix.
    script::KProgram later = Add("N = N * 3");
    EndInitFazeDlg after(S());
    const QStringList lines = Lines(&after);
    ASSERT_EQ(lines.size(), plain.size() + 1);
    for (qsizetype i = 0; i < plain.size(); ++i)
        EXPECT_EQ(lines[i], "INITIALIZATION FAZE : " + plain[i]);
    EXPECT_EQ(lines.back().toStdString(), Report(later));
}

TEST_F(CalcModeDlgsTest, ASessionWithoutCommandsShowsAnEmptyList) {
    session::Session empty;
    // Uses a session of its own because the fixture's SetUp has already added two commands to the
    // other one.
    EndInitFazeDlg dialog(empty);
    EXPECT_TRUE(Lines(&dialog).isEmpty());
    // 10 is the extent with no rows, which is why the filled list above is checked to be greater
    // than 10.
    EXPECT_EQ(dialog.HorizontalExtent(), 10);
}

TEST_F(CalcModeDlgsTest, SetCalculationModeOffersAResetFirst) {
    struct Case {
        const char* name;
        int radio;  // 0: leave as it opens
        int button; // 1 OK, 2 Cancel
        int result;
        int choice;
    } cases[] = {{"unchanged", 0, 1, QDialog::Accepted, ResetCalcFaze::kResetStart},
                 {"back to static", ResetCalcFaze::kStaticId, 1, QDialog::Accepted, ResetCalcFaze::kBackToStatic},
                 {"cancelled", ResetCalcFaze::kStaticId, 2, QDialog::Rejected, ResetCalcFaze::kResetStart}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCalcFaze dialog;
        dialog.show();
        EXPECT_TRUE(FindControl<QRadioButton>(&dialog, ResetCalcFaze::kResetId)->isChecked());
        // A radio value of 0 skips the click, so that case tests the button that is checked when
        // the dialog opens.
        if (c.radio) QTest::mouseClick(FindControl<QRadioButton>(&dialog, c.radio), Qt::LeftButton);
        QTest::mouseClick(FindControl<QPushButton>(&dialog, c.button), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), c.result);
        // In the cancelled case the static button is clicked first, yet choice still holds
        // kResetStart: a selection reaches choice only through OK.
        EXPECT_EQ(dialog.choice, c.choice);
    }
}

} // namespace
} // namespace testing_support
