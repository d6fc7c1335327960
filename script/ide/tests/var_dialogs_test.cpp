// The comment editor and the deletion chooser.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/variable_record.h"
#include "script/ide/tests/command_dialog_fixture.h"
#include "script/ide/edit_var_dlg.h"
#include "script/ide/var_dialogs.h"
#include "script/ide/var_list_dialogs.h"
#include "script/ide/variable_tree_ctrl.h"

using platform::qt::FindControl;

namespace testing_support {
namespace {

// Works on the session of CommandSessionTest. The helpers choose through the dialog's own tree, so
// each dialog reacts to a selection change just as it would to the user's.
class VarDialogsTest : public CommandSessionTest {
protected:
    // The list holds pointers to the session's records rather than copies, which is why a comment
    // stored by a dialog can be read back through V().
    std::vector<script::VariableRecord*> All() {
        std::vector<script::VariableRecord*> list;
        S().ListVariables(list);
        return list;
    }
    script::VariableRecord* V(const char* name) { return S().FindVariable(name); }
    template <class D> static void Choose(D& dialog, script::VariableRecord* v) {
        dialog.Tree()->setCurrentItem(dialog.Tree()->FindVariable(v));
    }
    // The kind node above a variable's leaf.
    template <class D> static void ChooseNode(D& dialog, script::VariableRecord* v) {
        // The variable must have a leaf in the tree, since parent() is called on the result of
        // FindVariable without a check for null.
        dialog.Tree()->setCurrentItem(dialog.Tree()->FindVariable(v)->parent());
    }
};

// Text in the edit belongs to the variable that is current while it is typed. It is written back
// when the selection leaves that variable, or by accept() for the last one, so the order of
// choosing and typing below matters.
TEST_F(VarDialogsTest, CommentsAreStoredWhenTheSelectionMovesAndAtOk) {
    V("M")->comment = "old";
    EditVarCommentDlg dialog(S(), All(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Edit Variable Comment");
    auto* edit = FindControl<QPlainTextEdit>(&dialog, EditVarCommentDlg::kCommentId);
    // No variable was passed to the constructor, so nothing is current and M's "old" must not show
    // up yet.
    EXPECT_TRUE(edit->toPlainText().isEmpty());
    Choose(dialog, V("N"));
    edit->setPlainText("twice L");
    // One move does two things in order: "twice L" goes to N, the variable being left, and then
    // M's "old" is loaded. The reverse order would store "old" in N.
    Choose(dialog, V("M"));
    EXPECT_EQ(V("N")->comment, "twice L");
    EXPECT_EQ(edit->toPlainText(), "old");
    // A kind node empties the edit; what is typed there goes nowhere.
    ChooseNode(dialog, V("M"));
    EXPECT_TRUE(edit->toPlainText().isEmpty());
    // M was the last variable chosen before the node, so the check on M below shows that "lost" is
    // not written to it by mistake.
    edit->setPlainText("lost");
    Choose(dialog, V("L"));
    EXPECT_EQ(V("M")->comment, "old");
    EXPECT_TRUE(edit->toPlainText().isEmpty());
    edit->setPlainText("raw data");
    // The selection does not move after "raw data" is typed, so only accept() can store it in L.
    dialog.accept();
    EXPECT_EQ(V("L")->comment, "raw data");
}

// reject() drops only what was typed since the last move: "first" was stored when the selection
// left N, while "second" is still pending in M's edit and is lost.
TEST_F(VarDialogsTest, CancelKeepsTheCommentsStoredBefore) {
    // N is passed as the initial variable, so text set in the edit belongs to it without a call of
    // Choose.
    EditVarCommentDlg dialog(S(), All(), V("N"));
    auto* edit = FindControl<QPlainTextEdit>(&dialog, EditVarCommentDlg::kCommentId);
    edit->setPlainText("first");
    Choose(dialog, V("M"));
    edit->setPlainText("second");
    dialog.reject();
    EXPECT_EQ(V("N")->comment, "first");
    EXPECT_EQ(V("M")->comment, "");
}

TEST_F(VarDialogsTest, TheDeletionChooserShowsTheCommentAndTheCommands) {
    // A QTextEdit can read markup, so the angle brackets check that the comment reaches the
    // display as literal text and "<L>" is not swallowed as a tag.
    V("N")->comment = "twice <L>";
    ChooseDeleteVarDlg dialog(S(), All(), nullptr);
    EXPECT_EQ(FindControl<QPushButton>(&dialog, 1)->text(), "Remove Variable");
    Choose(dialog, V("N"));
    const QString shown = FindControl<QTextEdit>(&dialog, ChooseDeleteVarDlg::kDisplayId)->toPlainText();
    EXPECT_TRUE(shown.startsWith("Comment: twice <L>")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(Report(first_))));
    EXPECT_TRUE(shown.contains(QString::fromStdString(Report(second_))));
    // A kind node keeps what the display shows.
    ChooseNode(dialog, V("N"));
    EXPECT_EQ(FindControl<QTextEdit>(&dialog, ChooseDeleteVarDlg::kDisplayId)->toPlainText(), shown);
    // The display still describes N although no variable is current, so code that acts on the
    // choice has to ask CurrentVariable() and not go by the text shown.
    EXPECT_EQ(dialog.CurrentVariable(), nullptr);
}

// Covers the four ways the Remove button can go: nothing chosen, and the answers No, Cancel and
// Yes to the question.
TEST_F(VarDialogsTest, RemoveVariableAsksAndOnlyYesEndsTheDialog) {
    {
        // Nothing chosen: as if cancelled.
        ChooseDeleteVarDlg dialog(S(), All(), nullptr);
        dialog.show();
        // No answer is prepared here because no question may come up; the count of 0 below
        // confirms it.
        ScopedBoxAnswers boxes;
        QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(boxes.Count(), 0u);
    }
    for (int answer : {int(message_box::IdNo), int(message_box::IdCancel), int(message_box::IdYes)}) {
        SCOPED_TRACE(answer);
        ChooseDeleteVarDlg dialog(S(), All(), nullptr);
        dialog.show();
        Choose(dialog, V("N"));
        // Has to be in place before the click, which brings up the question and needs its one
        // answer at once.
        ScopedBoxAnswers boxes({answer});
        QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked().front().text, "Are you sure you want to delete the variable N?");
        EXPECT_EQ(boxes.Asked().front().style, message_box::YesNoCancel | message_box::IconQuestion);
        // No and Cancel both leave the dialog open for another choice; Yes alone closes it, with
        // Accepted.
        EXPECT_EQ(dialog.isVisible(), answer != message_box::IdYes);
        if (answer == message_box::IdYes) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
        // After Yes the variable still exists: the dialog only reports the choice, and the removal
        // is left to its caller.
        EXPECT_NE(S().FindVariable("N"), nullptr) << "the dialog deletes nothing itself";
    }
}

} // namespace
} // namespace testing_support

namespace testing_support {
namespace {

// Every resizable dialog of the variable commands opens with a size grip at its smallest size and keeps
// no placement.
TEST_F(VarDialogsTest, TheResizableDialogsCannotBeMadeSmallerThanTheyOpen) {
    script::DependencyList rows;
    rows.Append(V("N"), 0);
    std::vector<std::unique_ptr<ResizeDialog>> dialogs;
    dialogs.push_back(std::make_unique<EditVarDlg>(S(), All(), V("N")));
    dialogs.push_back(std::make_unique<EditVarCommentDlg>(S(), All(), nullptr));
    dialogs.push_back(std::make_unique<ChooseDeleteVarDlg>(S(), All(), nullptr));
    dialogs.push_back(std::make_unique<DeleteVariables>("N", S(), rows));
    dialogs.push_back(std::make_unique<LockDialog>(rows, S()));
    // Matched to the dialogs by index, so the order must be that of the push_back calls above. A
    // setting name can differ from the class name, as "EditVarComment" does for EditVarCommentDlg.
    const char* names[] = {"EditVarDlg", "EditVarComment", "ChooseDeleteVar", "DeleteVariables", "LockDialog"};
    for (std::size_t i = 0; i < dialogs.size(); ++i) {
        ResizeDialog& d = *dialogs[i];
        SCOPED_TRACE(d.objectName().toStdString());
        d.show();
        EXPECT_EQ(d.minimumSize(), d.size());
        EXPECT_NE(d.Grip(), nullptr);
        EXPECT_FALSE(d.placementSaving);
        EXPECT_EQ(d.SettingName(), names[i]);
    }
}

} // namespace
} // namespace testing_support
