// The variable editor: the command list, editing through the command editor, deleting, and the refusals.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <algorithm>

#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/variable_info.h"
#include "script/ide/edit_command_dlg.h"
#include "script/ide/edit_var_dlg.h"
#include "script/ide/tests/command_dialog_fixture.h"
#include "script/ide/variable_tree_ctrl.h"
#include "session/session_actions.h"

using platform::qt::FindControl;

namespace testing_support {
namespace {

// Compared for equality with the text of the box, so it must match the editor's wording to the
// letter.
const char* const kInitRefusal = "You cannot change a command in the initialization-faze.";

class EditVarDlgTest : public CommandSessionTest {
protected:
    // Asks the session anew on each call, so a dialog also gets the variables created since the
    // last one.
    std::vector<script::VariableRecord*> All() {
        std::vector<script::VariableRecord*> list;
        S().ListVariables(list);
        return list;
    }
    script::VariableRecord* N() { return S().FindVariable("N"); }
    static QListWidget* Commands(EditVarDlg& d) { return FindControl<QListWidget>(&d, EditVarDlg::kCommandsId); }
    static void Click(EditVarDlg& d, int id) { QTest::mouseClick(FindControl<QPushButton>(&d, id), Qt::LeftButton); }
    static QStringList Lines(EditVarDlg& d) {
        QStringList lines;
        for (int i = 0; i < Commands(d)->count(); ++i)
            lines << Commands(d)->item(i)->text();
        return lines;
    }
    // Dynamic calculation from here on: the commands so far become the initialization phase.
    void Dynamic() {
        // Ends the phase first, so that commands added afterwards count as later ones and stay
        // editable. Tests that skip this call can edit and delete both commands of the fixture.
        S().EndInitialisationPhase();
        S().SetRecalcMode(0);
    }
};

TEST_F(EditVarDlgTest, ListsTheCommandsOfTheChosenVariableWithTheInitializationPrefix) {
    Dynamic();
    // Added after the phase ended, so it is the only one of the three commands without the prefix.
    script::KProgram third = Add("N = N * 3");
    EditVarDlg dialog(S(), All(), N());
    EXPECT_EQ(dialog.windowTitle(), "Edit Variable");
    const QStringList lines = Lines(dialog);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].toStdString(), "INITIALIZATION FAZE : " + Report(first_));
    EXPECT_EQ(lines[1].toStdString(), "INITIALIZATION FAZE : " + Report(second_));
    EXPECT_EQ(lines[2].toStdString(), Report(third));
    // Rows 0 and 1 belong to the initialization phase, so the selection starts at row 2.
    EXPECT_EQ(Commands(dialog)->currentRow(), 2) << "the first command after the initialization phase";
    EXPECT_TRUE(FindControl<QTextEdit>(&dialog, EditVarDlg::kDisplayId)->toPlainText().contains("N * 3"));
    EXPECT_GT(dialog.HorizontalExtent(), 10);
    // Choosing another variable in the tree lists its commands instead; M has none.
    dialog.Tree()->setCurrentItem(dialog.Tree()->FindVariable(S().FindVariable("M")));
    EXPECT_EQ(dialog.CurrentVariable(), S().FindVariable("M"));
    // M got its values from the setup script, which does not count as a command of M.
    EXPECT_TRUE(Lines(dialog).isEmpty());
}

TEST_F(EditVarDlgTest, WithOnlyInitializationCommandsNothingIsSelectedAndTheDisplayStays) {
    Dynamic();
    // With a null variable nothing is chosen at first, so the list starts empty and fills only
    // when the tree's current item changes.
    EditVarDlg dialog(S(), All(), nullptr);
    EXPECT_TRUE(Lines(dialog).isEmpty());
    dialog.Tree()->setCurrentItem(dialog.Tree()->FindVariable(N()));
    EXPECT_EQ(Lines(dialog).size(), 2);
    // Row -1 means no current row: both commands of N belong to the initialization phase, so there
    // is none to preselect.
    EXPECT_EQ(Commands(dialog)->currentRow(), -1);
    EXPECT_TRUE(FindControl<QTextEdit>(&dialog, EditVarDlg::kDisplayId)->toPlainText().isEmpty());
}

TEST_F(EditVarDlgTest, EditWithOkChangesTheCommandAndCollectsOneAction) {
    EditVarDlg dialog(S(), All(), N());
    dialog.show();
    // Row 1 is second_, as the list keeps the order in which the commands were added.
    Commands(dialog)->setCurrentRow(1);
    // Set up before the click, because the click opens the command editor as a modal window and
    // returns only when that has closed. The callback plays the user inside it.
    OnNextModal edit([](QWidget* w) {
        ASSERT_EQ(w->objectName(), "675");
        FindControl<QPlainTextEdit>(w, EditCommandDlg::kRawId)->setPlainText("N = N + M * 2");
        QTest::mouseClick(FindControl<QPushButton>(w, EditCommandDlg::kOkId), Qt::LeftButton);
    });
    Click(dialog, EditVarDlg::kEditId);
    ASSERT_TRUE(edit.Seen());
    // The fixture's own handle shows the new text, since the dialog changes the command itself and
    // not a copy.
    EXPECT_EQ(Text(second_), "'N' = ('N' + ('M' * 2))");
    EXPECT_FALSE(second_.Info().UpToDate) << "what the command computes is out of date";
    EXPECT_TRUE(dialog.changed);
    ASSERT_EQ(dialog.actions.size(), 1u);
    // The cast is null for any other kind of action, so this checks that the edit was recorded as
    // an edit.
    EXPECT_NE(std::dynamic_pointer_cast<session::EditScriptAction>(dialog.actions.front()), nullptr);
    EXPECT_EQ(Lines(dialog)[1].toStdString(), Report(second_)) << "the list is filled again";
    EXPECT_EQ(Commands(dialog)->currentRow(), 1) << "the edited command stays the one shown";
    EXPECT_EQ(FindControl<QTextEdit>(&dialog, EditVarDlg::kDisplayId)->toPlainText().trimmed().toStdString(),
              Report(second_));
    // The action gives the command its old text back.
    dialog.actions.front()->Perform();
    // Performing the recorded action restores the text from before the edit, which lets the caller
    // use it for undo.
    EXPECT_EQ(Text(second_), "'N' = ('N' + 'M')");
}

// A command that finds its layer by name writes that layer only as far as its last run showed: its new text
// is listed with that layer until it has run, and then with the layer it found.
TEST_F(EditVarDlgTest, ACommandThatFindsItsLayerByNameIsListedWithItUntilItsNewTextRuns) {
    Dynamic();
    // The target is reached through a pointer looked up by name, so the text alone does not name N
    // as a variable that it assigns; only a run shows which layer is written.
    script::KProgram found = Add("layer *n = LayerByName(\"N\"); n = M + L");
    const auto recalculate = [this] {
        // The progress callbacks do nothing, as the test only needs the results once Recalc has
        // returned.
        struct Sync : script::RecalcProgress {
            void StepStarted(std::size_t) override {}
            void StepDone(std::size_t) override {}
            CalculationInterfaceBase* Context() override { return nullptr; }
        } sync;
        // Built anew on each call, so the second recalculation picks up the command whose text was
        // changed in between.
        script::ProgramStack stack;
        S().MakeProgramStack(stack);
        S().RunningFlag()->store(true);
        S().Recalc(sync, stack);
        S().RunningFlag()->store(false);
    };
    recalculate();
    // Tells whether the session currently lists the command among the writers of that layer. It is
    // asked before the edit, after the edit and after the next run.
    const auto writes = [this, &found](const char* layer) {
        const std::vector<script::KProgram>& w = S().GetVarInfo(S().FindVariable(layer))->writers;
        return std::find(w.begin(), w.end(), found) != w.end();
    };
    ASSERT_TRUE(writes("N"));
    // The lambda is called on the spot: the dialog is gone before the recalculation below, and
    // only the number of notifications is kept. It returns a value, so the checks in it are EXPECT
    // and not ASSERT.
    const int commandsChanged = [&] {
        EditVarDlg dialog(S(), All(), N());
        int told = 0;
        dialog.commandsChanged = [&told] { ++told; };
        dialog.show();
        // Rows 0 and 1 are initialization commands, which the editor refuses; row 2 is the command
        // that looks up its layer.
        Commands(dialog)->setCurrentRow(2);
        OnNextModal edit([](QWidget* w) {
            FindControl<QPlainTextEdit>(w, EditCommandDlg::kRawId)
                ->setPlainText("layer *n = LayerByName(\"L\"); n = M + 1");
            QTest::mouseClick(FindControl<QPushButton>(w, EditCommandDlg::kOkId), Qt::LeftButton);
        });
        Click(dialog, EditVarDlg::kEditId);
        EXPECT_TRUE(edit.Seen());
        // The new text writes L, but it has not run yet, so the command must still be one of the
        // three listed for N.
        EXPECT_EQ(Lines(dialog).size(), 3);
        EXPECT_EQ(Lines(dialog).value(2).toStdString(), Report(found));
        EXPECT_EQ(Commands(dialog)->currentRow(), 2);
        return told;
    }();
    // One accepted edit gives exactly one notification.
    EXPECT_EQ(commandsChanged, 1);
    EXPECT_TRUE(writes("N"));
    EXPECT_FALSE(found.Info().UpToDate) << "the new text has not run";
    recalculate();
    EXPECT_TRUE(found.Info().UpToDate);
    // The run found L in place of N, so the command has moved from the writers of N to those of L.
    EXPECT_FALSE(writes("N"));
    EXPECT_TRUE(writes("L"));
    // At counts from 0 while the setup script counts from 1, so this is the cell where M holds 10.
    // The new text computes 10 + 1 = 11 and replaces the 1 that L held there.
    EXPECT_FLOAT_EQ(
        static_cast<session::KLayerAccess*>(S().FindVariable("L")->Value())->GetData().At(0, 0).value, 11.0f);
}

TEST_F(EditVarDlgTest, EditCancelledCollectsNothing) {
    EditVarDlg dialog(S(), All(), N());
    dialog.show();
    Commands(dialog)->setCurrentRow(0);
    OnNextModal edit([](QWidget* w) {
        FindControl<QPlainTextEdit>(w, EditCommandDlg::kRawId)->setPlainText("N = M");
        QTest::mouseClick(FindControl<QPushButton>(w, EditCommandDlg::kCancelId), Qt::LeftButton);
    });
    Click(dialog, EditVarDlg::kEditId);
    ASSERT_TRUE(edit.Seen());
    EXPECT_EQ(Text(first_), "'N' = ('L' * 2)");
    // The text typed into the command editor is dropped with it, so there is no action and the
    // change flag stays false. The result of closing the window depends on that flag.
    EXPECT_FALSE(dialog.changed);
    EXPECT_TRUE(dialog.actions.empty());
    // Without a change, closing the window is a cancel.
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(EditVarDlgTest, InitializationCommandsCannotBeEditedOrDeleted) {
    Dynamic();
    // A third command keeps the refusal to delete the last command out of play, so the box must
    // come from the initialization rule.
    Add("N = N * 3");
    EditVarDlg dialog(S(), All(), N());
    dialog.show();
    for (int button : {int(EditVarDlg::kEditId), int(EditVarDlg::kDeleteId)}) {
        SCOPED_TRACE(button);
        ScopedBoxAnswers boxes;
        // Chosen explicitly, because the dialog opens with the first command after the
        // initialization phase selected.
        Commands(dialog)->setCurrentRow(0);
        Click(dialog, button);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked().front().text, kInitRefusal);
        // The two commands of the fixture and the one added above are all still there.
        EXPECT_EQ(S().GetVarInfo(N())->writers.size(), 3u);
        EXPECT_EQ(Text(first_), "'N' = ('L' * 2)");
        EXPECT_TRUE(dialog.actions.empty());
    }
}

TEST_F(EditVarDlgTest, DeleteRemovesTheSelectedCommandButNeverTheLast) {
    EditVarDlg dialog(S(), All(), N());
    dialog.show();
    // The session may hold programs besides the two commands, so the test compares with this count
    // and not with a fixed number.
    const std::size_t programs = S().ProgramCount();
    Commands(dialog)->setCurrentRow(1);
    Click(dialog, EditVarDlg::kDeleteId);
    EXPECT_EQ(S().ProgramCount(), programs - 1);
    ASSERT_EQ(Lines(dialog).size(), 1);
    EXPECT_EQ(Lines(dialog)[0].toStdString(), Report(first_));
    ASSERT_EQ(dialog.actions.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<session::DeleteScriptAction>(dialog.actions.front()), nullptr);
    EXPECT_TRUE(dialog.changed);
    {
        // One command left: refused even with no line selected.
        ScopedBoxAnswers boxes;
        Commands(dialog)->clearSelection();
        // Clearing the selection does not reset the current row, so both are cleared to leave the
        // dialog without any chosen command.
        Commands(dialog)->setCurrentRow(-1);
        Click(dialog, EditVarDlg::kDeleteId);
        ASSERT_EQ(boxes.Count(), 1u);
        // The box speaks of the last command although no row is chosen, so that rule is applied
        // before the selection matters.
        EXPECT_EQ(boxes.Asked().front().text,
                  "You cannot delete the last command of in a variable, delete that variable instead.");
        EXPECT_EQ(S().ProgramCount(), programs - 1);
    }
    // The action puts the command back.
    dialog.actions.front()->Perform();
    EXPECT_EQ(S().ProgramCount(), programs);
    // Closing the window after a change ends as Exit does, so the caller records the change.
    dialog.reject();
    // The same reject() gives Rejected after a cancelled edit. Here a command was deleted, and
    // performing the action from outside does not take the change flag back.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
} // namespace testing_support
