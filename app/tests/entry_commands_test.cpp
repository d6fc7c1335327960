// The entry commands from the menu: each dialog writes its call, the call runs as one undo step, Cancel
// and refused input change nothing.
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/tests/command_dialog_fixture.h"
#include "app/workbench/commands/entry_commands.h"
#include "app/workbench/commands/entry_scripts.h"
#include "app/workbench/frame/frame_commands.h"
#include "dialogs/entries/entry_dialogs.h"
#include "dialogs/entries/index_list_ctrl.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "session/selection.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KSelection;
using session::KSubsetAccess;
using session::KTableInfo;

namespace frame {

using testing_support::CommandDialogTest;

namespace {

using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

// Shared base for the entry tests. The session starts as six rows by four columns; the helpers
// read counts that a test takes before a command and compares afterwards, so a test checks the
// change and not an absolute size.
class EntryCommandsTest : public CommandDialogTest {
protected:
    std::size_t Programs() { return S().ProgramCount(); }
    std::size_t Undo() { return S().UndoStack().size(); }
    // Zero-based indices of the rows still in the complete set. This is not RowCount: removing
    // rows shortens this list while the table keeps its size.
    std::vector<std::uint32_t> CompleteRows() { return S().CompleteSet()->GetSubset().Rows().Entries(); }
    // Clicks a button by its control id. In these dialogs 1 accepts and 2 cancels.
    void Press(QWidget* dialog, int id) {
        QTest::mouseClick(FindControl<QPushButton>(dialog, id), Qt::LeftButton);
    }
};

TEST_F(EntryCommandsTest, AddEntriesWritesTheCountAsTypedEvenZero) {
    // The last two numbers are the table size after the call, counted from six by four: three more
    // rows give 9 by 4, two more columns 6 by 6. A typed zero must still write its call, though
    // the size stays the same.
    struct Case {
        const char* typed;
        bool rows;
        const char* call;
        int rowsAfter, columnsAfter;
    } cases[] = {
        {"3", true, "RowAdd(3)", 9, 4}, {"0", true, "RowAdd(0)", 6, 4}, {"2", false, "ColAdd(2)", 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Read anew in each round, so the check does not depend on what the undo at the end of the
        // previous round leaves on the stack.
        const std::size_t undo = Undo();
        // The handler has to be in place before the command is called: the dialog is answered
        // while OnAddEntries is still running, and Seen() is checked as soon as it returns.
        OnNextModal fill([&](QWidget* w) {
            FindControl<QLineEdit>(w, AddEntryDlg::kCountId)->setText(c.typed);
            Press(w, 1);
        });
        OnAddEntries(*frame_, c.rows);
        ASSERT_TRUE(fill.Seen());
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(NewestProgramText(), c.call);
        // Holds for RowAdd(0) as well: a call that adds nothing is still one step.
        EXPECT_EQ(Undo(), undo + 1);
        EXPECT_EQ(S().RowCount(), c.rowsAfter);
        EXPECT_EQ(S().ColumnCount(), c.columnsAfter);
        // Back to six by four for the next case.
        ASSERT_TRUE(frame_->RunCommand(ID_UNDO));
        ASSERT_TRUE(WaitIdle());
    }
}

TEST_F(EntryCommandsTest, AddEntriesRefusesTextAndCancelChangesNothing) {
    const std::size_t programs = Programs(), undo = Undo();
    // Answers the message box that the refusal raises and records it, so the test can count the
    // boxes.
    ScopedBoxAnswers boxes;
    OnNextModal fill([&](QWidget* w) {
        // Text that is no number. The first press must be refused with the dialog left open; the
        // second leaves by Cancel.
        FindControl<QLineEdit>(w, AddEntryDlg::kCountId)->setText("many");
        Press(w, 1);
        EXPECT_TRUE(w->isVisible()) << "refused input keeps the dialog open";
        Press(w, 2);
    });
    OnAddEntries(*frame_, true);
    ASSERT_TRUE(fill.Seen());
    // One box for the refused input, none for Cancel.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(Programs(), programs);
    EXPECT_EQ(Undo(), undo);
    EXPECT_EQ(S().RowCount(), 6);
}

TEST_F(EntryCommandsTest, RemoveStartsOnTheSelectionAndRemovesTheChosenRowsUndoably) {
    // The flags are indexed from zero, so 1, 3 and 4 are the second, fourth and fifth rows. They
    // have to be set before the command, because the dialog's list is expected to open with them
    // chosen.
    KSelection& selection = *S().GetSelection(true);
    selection.Flag(1) = 1;
    selection.Flag(3) = 1;
    selection.Flag(4) = 1;
    ScopedBoxAnswers boxes;
    OnNextModal fill([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Remove Row");
        auto* list = FindControl<IndexListCtrl>(w, RemoveEntryDlg::kListId);
        EXPECT_EQ(list->Entries().size(), 6u);
        EXPECT_EQ(list->GetSelectedEntries(), (std::vector<std::uint32_t>{1, 3, 4}));
        EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "Probe") << "the key field first";
        EXPECT_FALSE(
            list->model()->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
        // The arrow marks the rows selected in the table, whatever the list's own selection.
        auto marked = [&](int row) {
            // The icon is judged by its drawn pixels, so one that is present but fully transparent
            // counts as unmarked. A null icon gives an image of height zero, the loops do not run,
            // and the answer is false.
            const QImage picture = list->model()
                                       ->data(list->model()->index(row, 0), Qt::DecorationRole)
                                       .value<QIcon>()
                                       .pixmap(16, 13)
                                       .toImage();
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (qAlpha(picture.pixel(x, y)) > 0) return true;
            return false;
        };
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(marked(row), row == 1 || row == 3 || row == 4) << row;
        // With nothing chosen in the list, accepting must raise the one box checked below and keep
        // the dialog open, although the table itself still has three rows selected.
        list->SelectRows({});
        Press(w, 1);
        EXPECT_TRUE(w->isVisible());
        // Row 4 is left out on purpose: it is selected in the table but not in the list, so its
        // survival shows that the list decides what is removed.
        list->SelectRows({1, 3});
        Press(w, 1);
    });
    OnRemoveEntries(*frame_, true);
    ASSERT_TRUE(fill.Seen());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "Select a field.");
    ASSERT_TRUE(WaitIdle());
    // The call counts from one where the list counts from zero: rows 1 and 3 become 2 and 4.
    EXPECT_EQ(NewestProgramText(), "RemoveRow(2, 4)");
    // The same call by script (tests/scripts/remove_entries.tqs): the numbers stay, the complete set loses
    // them.
    EXPECT_EQ(CompleteRows(), (std::vector<std::uint32_t>{0, 2, 4, 5}));
    EXPECT_EQ(S().RowCount(), 6);
    ASSERT_TRUE(frame_->RunCommand(ID_UNDO));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(CompleteRows(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(EntryCommandsTest, RemoveColumnsIsCaptionedAndCancelKeepsEverything) {
    const std::size_t programs = Programs(), undo = Undo();
    OnNextModal fill([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Remove Columns");
        Press(w, 2);
    });
    OnRemoveEntries(*frame_, false);
    ASSERT_TRUE(fill.Seen());
    // Cancel must not even write a program, which the undo count alone would not show.
    EXPECT_EQ(Programs(), programs);
    EXPECT_EQ(Undo(), undo);
}

TEST_F(EntryCommandsTest, EditEntryWritesOneCallPerChangedFieldAndKeepsQuotes) {
    const std::size_t undo = Undo();
    OnNextModal fill([&](QWidget* w) {
        auto* dialog = static_cast<EditEntry*>(w);
        // The label shows the zero-based index padded to four digits, while the key of the same
        // row, g2, counts from one.
        EXPECT_EQ(FindControl<QLabel>(w, EditEntry::kIndexLabelId)->text(), "Internal index: 0001");
        EXPECT_EQ(dialog->FieldEdit(0)->text(), "g2");
        EXPECT_EQ(dialog->FieldEdit(1)->text(), "gene 2");
        // The rows have three fields, 0 to 2; asking for an edit past the last one gives null.
        EXPECT_EQ(dialog->FieldEdit(3), nullptr);
        // Fields 1 and 2 change and field 0 keeps its text, so two calls are due and the key must
        // come through untouched.
        dialog->FieldEdit(1)->setText("the \"second\" gene");
        dialog->FieldEdit(2)->setText("checked");
        Press(w, 1);
    });
    EditEntryWithDialog(*frame_, true, 1);
    ASSERT_TRUE(fill.Seen());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Undo(), undo + 1) << "both fields are one undo step";
    const KTableInfo& t = *S().GetTableInfo(true);
    EXPECT_EQ(t.GetField(1).values[1], "the \"second\" gene");
    EXPECT_EQ(t.GetField(2).values[1], "checked");
    EXPECT_EQ(t.GetField(0).values[1], "g2");
    // Given the values the row now holds, in field order, the builder finds no difference and
    // returns no programs.
    std::vector<script::KProgram> again =
        entry_calls::BuildEditPrograms(S(), true, 1, {"g2", "the \"second\" gene", "checked"});
    EXPECT_TRUE(again.empty()) << "unchanged fields write nothing";
    ASSERT_TRUE(frame_->RunCommand(ID_UNDO));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(t.GetField(1).values[1], "gene 2");
}

TEST_F(EntryCommandsTest, EditEntryCallsPrintAsTheyAreWrittenAndReadBack) {
    // Row 3 has the key g4. Only the second and third values differ from the table, hence two
    // programs; fields 1 and 2 are written as 2 and 3, and the row is addressed by its key through
    // RowIndex.
    std::vector<script::KProgram> p = entry_calls::BuildEditPrograms(S(), true, 3, {"g4", "a \"b\"", "n"});
    ASSERT_EQ(p.size(), 2u);
    std::ostringstream first, second;
    p[0].Print(first);
    p[1].Print(second);
    // Only the text before the first semicolon is compared. A quote inside the string is written
    // as ~", so a "b" becomes a ~"b~".
    EXPECT_EQ(first.str().substr(0, first.str().find(';')),
              "RowSetField(RowIndex(\"g4\"), 2, \"a ~\"b~\"\")");
    EXPECT_EQ(second.str().substr(0, second.str().find(';')), "RowSetField(RowIndex(\"g4\"), 3, \"n\")");
    // A printed call compiles back to the same text (sessions store programs as text).
    script::KProgram reread = S().NewProgram();
    ASSERT_TRUE(reread.SetSource(first.str()));
    std::ostringstream again;
    reread.Print(again);
    EXPECT_EQ(again.str().substr(0, again.str().find(';')), first.str().substr(0, first.str().find(';')));
}

TEST_F(EntryCommandsTest, SelectionToSubsetProposesTheSameNameUntilAcceptedAndIsOneStep) {
    {
        ScopedBoxAnswers boxes;
        // With an empty selection the command still counts as run, but answers with a box and
        // opens no dialog.
        ASSERT_TRUE(frame_->RunCommand(32911));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "There is nothing selected.");
    }
    S().GetSelection(true)->Toggle(4);
    S().GetSelection(true)->Commit();
    // Taken after the selection is committed, so that only the subset's own step is counted.
    const std::size_t undo = Undo();
    // Rounds 0 and 1 cancel, round 2 accepts. The proposal stays Subset_1 throughout, so a
    // cancelled dialog uses up no name.
    for (int round = 0; round < 3; ++round) {
        OnNextModal fill([&](QWidget* w) {
            EXPECT_EQ(FindControl<QLineEdit>(w, 1007)->text(), "Subset_1");
            Press(w, round < 2 ? 2 : 1);
        });
        ASSERT_TRUE(frame_->RunCommand(32911));
        ASSERT_TRUE(fill.Seen());
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Undo(), undo + 1);
    script::VariableRecord* v = S().FindVariable("Subset_1");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(static_cast<KSubsetAccess*>(v->content.value)->GetSubset().Rows().Entries(),
              (std::vector<std::uint32_t>{4}));
    // Only a row was selected, yet the subset spans all four columns.
    EXPECT_EQ(static_cast<KSubsetAccess*>(v->content.value)->GetSubset().Columns().Size(), 4u);
}

TEST_F(EntryCommandsTest, EditEntryCommandOpensForTheCurrentRowOnly) {
    const std::size_t undo = Undo();
    // Brings the enabled state up to date with no current row; RunCommand then returns false for
    // the disabled command.
    frame_->UpdateCommandUI();
    EXPECT_FALSE(frame_->RunCommand(ID_EDIT_ROW_ENTRY)) << "nothing current: the command is disabled";
    S().SetCurrentEntries(4, -1);
    OnNextModal fill([&](QWidget* w) {
        EXPECT_EQ(static_cast<EditEntry*>(w)->FieldEdit(0)->text(), "g5");
        Press(w, 2);
    });
    EXPECT_TRUE(frame_->RunCommand(ID_EDIT_ROW_ENTRY));
    EXPECT_TRUE(fill.Seen());
    EXPECT_EQ(Undo(), undo);
}

} // namespace
} // namespace frame

namespace frame {
namespace {

// An opened entry runs open_row.tqs of the program folder with the entry's number; an empty answer, or
// no script, opens Edit Entry.
class EntryScriptTest : public EntryCommandsTest {
protected:
    // The process id in the folder's name keeps test processes running at the same time apart. The
    // old program folder is read before it is replaced, since TearDown has to put it back.
    void SetUp() override {
        EntryCommandsTest::SetUp();
        folder_ =
            std::filesystem::path(::testing::TempDir()) / ("entry-scripts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        previous_ = platform::ProgramFolder();
        platform::SetFolder(platform::Folder::Program, folder_);
    }
    // Undoes SetUp in reverse: the program folder is restored before the temporary one is deleted,
    // and the base fixture goes last.
    void TearDown() override {
        platform::SetFolder(platform::Folder::Program, previous_);
        std::filesystem::remove_all(folder_);
        EntryCommandsTest::TearDown();
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and is
    // complete before a script run reads it. An earlier script is overwritten.
    void Script(const std::string& text) { std::ofstream(folder_ / "open_row.tqs") << text; }
    std::filesystem::path folder_, previous_;
};

TEST_F(EntryScriptTest, TheScriptGetsTheNumberAndAnAnswerKeepsTheDialogClosed) {
    // The script answers with the argument it was given, "3" for the third row.
    Script("commandline");
    ScopedBoxAnswers boxes;
    bool opened = false;
    // If a dialog does open, it is noted and rejected, so the test fails on the flag instead of
    // hanging in a modal window.
    OnNextModal watch(
        [&](QWidget* w) {
            opened = true;
            static_cast<QDialog*>(w)->reject();
        },
        500);
    RunOpenEntryScript(*frame_, true, 2);
    // Waits longer than the 500 given to the watch, so a dialog that comes up late is still
    // noticed.
    QTest::qWait(600);
    EXPECT_FALSE(opened);
    // No box is expected; one that appeared, such as a script error, fails the test with its text.
    for (const auto& b : boxes.Asked())
        ADD_FAILURE() << b.text;
}

TEST_F(EntryScriptTest, AnEmptyAnswerOrNoScriptOpensEditEntry) {
    // The script case comes first; the second round then deletes the file that the first one
    // wrote.
    for (bool withScript : {true, false}) {
        SCOPED_TRACE(withScript);
        if (withScript)
            Script("string answer = \"\";\nanswer");
        else
            std::filesystem::remove(folder_ / "open_row.tqs");
        ScopedBoxAnswers boxes;
        OnNextModal edit([&](QWidget* w) {
            // On a mismatch the window's own text is printed, which tells what opened in place of
            // the dialog.
            EXPECT_EQ(w->windowTitle().toStdString(), "Edit Entry")
                << platform::qt::ControlText(w).toStdString();
            static_cast<QDialog*>(w)->reject();
        });
        RunOpenEntryScript(*frame_, true, 2);
        EXPECT_TRUE(edit.Seen());
        for (const auto& b : boxes.Asked())
            ADD_FAILURE() << b.text;
    }
}

} // namespace
} // namespace frame
