// The failure dialog: its labels in both modes and the result of each way out.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "platform/qt/control_id.h"
#include "script/ide/command_display.h"
#include "script/ide/failed_command_dlg.h"
#include "script/ide/tests/command_dialog_fixture.h"

using platform::qt::FindControl;

namespace testing_support {
namespace {

using FailedCommandDlgTest = CommandSessionTest;

// The second button's text follows canEdit, while whether Remove (1006) is enabled follows
// canRemove. The middle row sets the two flags apart, so a dialog that took one flag for the other
// would fail there.
TEST_F(FailedCommandDlgTest, LabelsFollowWhatTheCommandAllows) {
    struct Case {
        const char* name;
        bool canEdit, canRemove;
        const char* second;
    } cases[] = {{"no recalculation", false, false, "Do Nothing"},
                 {"assigns variables", true, false, "Edit failed command"},
                 {"assigns nothing", true, true, "Edit failed command"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailedCommandDlg dialog(first_, "The scale is broken.", c.canEdit, c.canRemove);
        EXPECT_EQ(dialog.objectName(), "710");
        EXPECT_EQ(dialog.windowTitle(), "Failure");
        EXPECT_EQ(FindControl<QPushButton>(&dialog, 2)->text(), c.second);
        EXPECT_EQ(FindControl<QPushButton>(&dialog, 1)->text(), "Undo last action");
        EXPECT_EQ(FindControl<QPushButton>(&dialog, 1006)->isEnabled(), c.canRemove);
        EXPECT_EQ(FindControl<QPlainTextEdit>(&dialog, 1007)->toPlainText(), "The scale is broken.");
        EXPECT_TRUE(FindControl<QPlainTextEdit>(&dialog, 1007)->isReadOnly());
        // The command box may add white space around the text, so it is trimmed; the rest must
        // equal ReportLine exactly.
        EXPECT_EQ(FindControl<QTextEdit>(&dialog, 1139)->toPlainText().trimmed().toStdString(),
                  command_display::ReportLine(first_));
    }
}

// Button 0 is no control here but stands for the Escape key. Its row expects kEdit, so dismissing
// the window must never count as an undo or a removal.
TEST_F(FailedCommandDlgTest, EachButtonEndsWithItsResult) {
    struct Case {
        int button;
        int result;
    } cases[] = {{1, FailedCommandDlg::kUndo}, {2, FailedCommandDlg::kEdit}, {1006, FailedCommandDlg::kRemove},
                 {0, FailedCommandDlg::kEdit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        FailedCommandDlg dialog(first_, "why", true, true);
        // Without show() the isVisible() check below would pass even if the button did nothing.
        dialog.show();
        if (c.button)
            QTest::mouseClick(FindControl<QPushButton>(&dialog, c.button), Qt::LeftButton);
        else
            QTest::keyClick(&dialog, Qt::Key_Escape); // the window closed
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
    }
}

// With no step of the failed command's own to undo, Undo is off and Return ends as the second button does.
TEST_F(FailedCommandDlgTest, WithoutAStepToUndoReturnEndsAsTheSecondButton) {
    // The second button reads "Do Nothing" or "Edit failed command" depending on canEdit, but the
    // result must be kEdit under both labels.
    for (const bool canEdit : {false, true}) {
        SCOPED_TRACE(canEdit);
        FailedCommandDlg dialog(first_, "why", canEdit, false);
        dialog.WithoutUndo();
        dialog.show();
        EXPECT_FALSE(FindControl<QPushButton>(&dialog, FailedCommandDlg::kUndoId)->isEnabled());
        // The key goes to the dialog itself and not to a button, so this tests which button the
        // dialog picks for Return once Undo is off.
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), FailedCommandDlg::kEdit);
    }
}

// Control 1139 is a QTextEdit, which can read HTML. Had the command been set as markup,
// toPlainText() would give "x" without its tags, so finding "<b>x</b>" proves it went in as text.
TEST_F(FailedCommandDlgTest, ACommandHoldingMarkupIsShownAsText) {
    script::KProgram p = S().NewProgram();
    p.SetSource("N = LayerByName(\"<b>x</b>\")");
    FailedCommandDlg dialog(p, "<b>reason</b>", true, false);
    const QString shown = FindControl<QTextEdit>(&dialog, 1139)->toPlainText();
    EXPECT_TRUE(shown.contains("<b>x</b>")) << shown.toStdString();
    EXPECT_EQ(FindControl<QPlainTextEdit>(&dialog, 1007)->toPlainText(), "<b>reason</b>");
}

} // namespace
} // namespace testing_support
