// Selection from Query: the frame's kept dialog of each axis, what it applies, and Load dropping them.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/tests/command_dialog_fixture.h"
#include "app/workbench/commands/query_commands.h"
#include "foundation/testing/temp_dir.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "query/ui/query_builder_dlg.h"
#include "query/ui/query_builder_window.h"
#include "query/ui/query_dialog.h"
#include "query/ui/query_pages.h"
#include "session/matrix_repr.h"
#include "session/selection.h"

namespace frame {

namespace {

using platform::qt::FindControl;
using testing_support::CommandDialogTest;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

// Drives the frame's two query commands, 32954 for rows and 805 for columns, through their real
// dialogs and checks the selection, the undo stack and the dialogs the frame holds on to. Run
// hooks the next modal widget before it issues the command, because the command does not return
// until the dialog is closed; the hook fills the pages, presses a button and records the dialog.
// ValueRange is the shared way to enter a range by value. The last test has to pass through a
// chain of dialogs and uses a Walk instead, started before the command for the same reason.
class QueryCommandsTest : public CommandDialogTest {
protected:
    // Runs the command; while its dialog is up, `act` fills it and presses OK (or Cancel).
    QueryDialog* Run(int id, const std::function<void(QueryDialog&)>& act, bool ok = true) {
        // Written by the hook while RunCommand is still on the stack, so capturing it by reference
        // is sound. A null result means that no QueryDialog came up.
        QueryDialog* seen = nullptr;
        OnNextModal modal([&](QWidget* w) {
            seen = qobject_cast<QueryDialog*>(w);
            if (!seen) return;
            act(*seen);
            // Control 1 is OK and 2 is Cancel. Without this click the dialog would stay open and
            // RunCommand would not return.
            QTest::mouseClick(FindControl<QPushButton>(w, ok ? 1 : 2), Qt::LeftButton);
        });
        EXPECT_TRUE(frame_->RunCommand(id));
        EXPECT_TRUE(modal.Seen());
        // The dialog is closed by now but still exists, since the frame keeps it for the next use.
        // The pointer dangles once the frame's dialogs are deleted.
        return seen;
    }
    static void ValueRange(QueryDialog& d, const char* min, const char* max) {
        // Leaves the value page in front as a side effect; a test that wants another page current
        // has to switch back after this call.
        d.Tabs()->setCurrentIndex(QueryDialog::kValuePage);
        QWidget* page = d.Tabs()->widget(QueryDialog::kValuePage);
        FindControl<QLineEdit>(page, QueryPage1::kMinId)->setText(min);
        FindControl<QLineEdit>(page, QueryPage1::kMaxId)->setText(max);
    }
};

TEST_F(QueryCommandsTest, CtrlQKeepsItsDialogAndSelectsTheRowsAsOneStep) {
    S().SetCurrentLayer(S().FindVariable("l1"));
    frame_->Graphics().SetLayer(S().FindVariable("l1"));
    frame_->Graphics().SetSubset(S().FindVariable("Complete set"));
    const std::size_t undo = S().UndoStack().size();
    QueryDialog* first = Run(32954, [](QueryDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Gene Query");
        EXPECT_TRUE(d.isRow);
        // Rows 2 and 3 hold 20..23 and 30..33.
        ValueRange(d, "19.5", "33.5");
    });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(KeptQueryDialog(*frame_, true), first);
    // Refers to the session's own selection, so the check after the second query reads the
    // narrowed flags through it without fetching them again.
    const session::KSelection& rows = *S().GetSelection(true);
    // Gene r holds 10r to 10r+3 over its four arrays. Only 20..23 and 30..33 lie wholly between
    // 19.5 and 33.5, which sets the flags at indexes 1 and 2.
    EXPECT_EQ(rows.SelectedFlags(), (std::vector<std::uint8_t>{0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(NewestProgramText().rfind("RowSetSel(", 0), 0u) << NewestProgramText();

    // The same dialog again, with what it held; AND narrows the selection.
    QueryDialog* second = Run(32954, [](QueryDialog& d) {
        QWidget* page = d.Tabs()->widget(QueryDialog::kValuePage);
        EXPECT_EQ(d.Tabs()->currentIndex(), QueryDialog::kValuePage);
        EXPECT_EQ(FindControl<QLineEdit>(page, QueryPage1::kMismatchId)->text(), "0");
        // By itself this range takes rows 3, 4 and 5; row 6 drops out because its 61 to 63 exceed
        // 60. Joined by AND with rows 2 and 3 from the first query, only row 3 remains, the flag
        // at index 2.
        ValueRange(d, "29.5", "60");
        // Going through the Qt property checks the button without naming its widget class here.
        FindControl<QWidget>(&d, QueryDialog::kAndId)->setProperty("checked", true);
    });
    EXPECT_EQ(second, first);
    EXPECT_EQ(rows.SelectedFlags(), (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(S().GetSelection(false)->CountSelected(), 0u);
}

TEST_F(QueryCommandsTest, ShiftCtrlQSelectsColumnsAndCancelLeavesTheSelection) {
    frame_->Graphics().SetLayer(S().FindVariable("l1"));
    frame_->Graphics().SetSubset(S().FindVariable("Complete set"));
    QueryDialog* columns = Run(805, [](QueryDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Array Query");
        EXPECT_FALSE(d.isRow);
        // Arrays 3 and 4 hold r0+2 and r0+3 for every gene.
        ValueRange(d, "11.5", "63.5");
        QWidget* page = d.Tabs()->widget(QueryDialog::kValuePage);
        // With no mismatch allowed, one value out of range rejects an array: array 1 fails on its
        // 10 and array 2 on its 11, both below 11.5. Arrays 3 and 4 run from 12 to 62 and from 13
        // to 63 and pass.
        FindControl<QLineEdit>(page, QueryPage1::kMismatchId)->setText("0");
    });
    ASSERT_NE(columns, nullptr);
    EXPECT_NE(columns, KeptQueryDialog(*frame_, true));
    EXPECT_EQ(S().GetSelection(false)->SelectedFlags(), (std::vector<std::uint8_t>{0, 0, 1, 1}));
    // Counted after the first query, so that only a step added by the cancelled one could change
    // it.
    const std::size_t undo = S().UndoStack().size();
    // The range 0 to 100 covers every value of the layer and would select all four columns, so
    // unchanged flags show that Cancel applied nothing.
    Run(
        805, [](QueryDialog& d) { ValueRange(d, "0", "100"); }, false);
    EXPECT_EQ(S().GetSelection(false)->SelectedFlags(), (std::vector<std::uint8_t>{0, 0, 1, 1}));
    EXPECT_EQ(S().UndoStack().size(), undo);
}

TEST_F(QueryCommandsTest, LoadingASessionDropsTheKeptDialogs) {
    // A cancelled command still leaves its dialog with the frame, so two cancelled runs are enough
    // to fill both slots.
    Run(
        32954, [](QueryDialog&) {}, false);
    Run(
        805, [](QueryDialog&) {}, false);
    ASSERT_NE(KeptQueryDialog(*frame_, true), nullptr);
    ASSERT_NE(KeptQueryDialog(*frame_, false), nullptr);
    const auto file = std::filesystem::path(::testing::TempDir()) / "query-commands-load.tvs";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the load opens it.
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Tarvex></Tarvex>\n";
    {
        ScopedBoxAnswers boxes;
        frame_->LoadSessionFile(file);
    }
    std::filesystem::remove(file);
    EXPECT_EQ(KeptQueryDialog(*frame_, true), nullptr);
    EXPECT_EQ(KeptQueryDialog(*frame_, false), nullptr);
}

TEST_F(QueryCommandsTest, TheNextSessionsDialogOpensWithTheLastValues) {
    // The last query of the rows searched a text on a field.
    Run(32954, [](QueryDialog& d) {
        d.Tabs()->setCurrentIndex(QueryDialog::kFieldPage);
        QWidget* page = d.Tabs()->widget(QueryDialog::kFieldPage);
        FindControl<QLineEdit>(page, QueryPage3::kTextId)->setText("AFFX-");
        FindControl<QCheckBox>(page, QueryPage3::kCaseId)->setChecked(true);
        ValueRange(d, "1", "2");
        FindControl<QLineEdit>(d.Tabs()->widget(QueryDialog::kValuePage), QueryPage1::kMismatchId)->setText("3");
        // ValueRange has just brought the value page to the front. The field page must be current
        // when OK is pressed, since the new dialog is expected to open on it.
        d.Tabs()->setCurrentIndex(QueryDialog::kFieldPage);
    });
    // What an import or a load does before the session goes.
    DeleteQueryDialogs(*frame_);
    // With the old dialog gone, whatever the next one shows must come from values stored outside
    // it.
    ASSERT_EQ(KeptQueryDialog(*frame_, true), nullptr);
    // Cancelled, as it is opened only to be read. The result is not compared with the earlier
    // dialog, because a new object may get the address of a deleted one.
    QueryDialog* again = Run(
        32954,
        [](QueryDialog& d) {
            EXPECT_EQ(d.Tabs()->currentIndex(), QueryDialog::kFieldPage);
            QWidget* page = d.Tabs()->widget(QueryDialog::kFieldPage);
            EXPECT_EQ(FindControl<QLineEdit>(page, QueryPage3::kTextId)->text(), "AFFX-");
            EXPECT_TRUE(FindControl<QCheckBox>(page, QueryPage3::kCaseId)->isChecked());
            EXPECT_EQ(FindControl<QLineEdit>(d.Tabs()->widget(QueryDialog::kValuePage), QueryPage1::kMismatchId)
                          ->text(),
                      "3");
        },
        false);
    EXPECT_NE(again, nullptr);
    // The columns' dialog has values of its own.
    Run(
        805,
        [](QueryDialog& d) {
            EXPECT_EQ(FindControl<QLineEdit>(d.Tabs()->widget(QueryDialog::kFieldPage), QueryPage3::kTextId)->text(),
                      "");
        },
        false);
}

// Visual Query > Save as: the stored query goes to the data folder that the custom definitions use, and
// nothing is written into the program's own folder (nor into the working folder, which may be that one).
TEST_F(QueryCommandsTest, AStoredQueryGoesToTheDataFolderNeverToTheProgramFolder) {
    const std::filesystem::path program = testing_support::TestTempDir() / "installed";
    std::filesystem::create_directories(program);
    platform::SetFolder(platform::Folder::Program, program);
    const std::filesystem::path working = std::filesystem::current_path();
    // Program and working folder are now the same empty directory, so one emptiness check at the
    // end covers a write to either.
    std::filesystem::current_path(program);
    const std::filesystem::path stored = platform::StartupFolder() / "brightOrNotAffx.QRY";
    // A file left by an earlier run would make the final existence check pass without anything
    // having been stored.
    std::filesystem::remove(stored);
    S().SetCurrentLayer(S().FindVariable("l1"));
    frame_->Graphics().SetLayer(S().FindVariable("l1"));
    frame_->Graphics().SetSubset(S().FindVariable("Complete set"));
    // A selection by value first, so that the builder shows a query to store.
    Run(32954, [](QueryDialog& d) { ValueRange(d, "19.5", "33.5"); });

    testing_support::Walk walk;
    // Each step pairs a test for the expected window with the action to take on it; the text names
    // the step in the failure message. The order follows the nesting: the builder opens from the
    // query dialog and the name box from the builder, then each is closed from the inside out.
    walk.Then(
            "the query dialog", [](QWidget* w) { return qobject_cast<QueryDialog*>(w) != nullptr; },
            [](QWidget* w) {
                QTest::mouseClick(FindControl<QPushButton>(w, QueryDialog::kVisualEditId), Qt::LeftButton);
            })
        .Then(
            "the visual query", [](QWidget* w) { return qobject_cast<QueryBuilderDlg*>(w) != nullptr; },
            [](QWidget* w) {
                // Several buttons may carry this id, so the one in view is clicked and the search
                // ends there.
                for (auto* b :
                     w->findChildren<QAbstractButton*>(QString::number(quon::Tquerybuilderwin::kSaveAsId)))
                    if (b->isVisible()) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        return;
                    }
                ADD_FAILURE() << "no Save as... button in view";
            })
        .On("24506",
            [](QWidget* w) {
                // Selecting the old text first lets the typed name replace it instead of being
                // added to it.
                auto* name = FindControl<QLineEdit>(w, quon::Tquerybuildersavedialog::kNameId);
                name->selectAll();
                QTest::keyClicks(name, "brightOrNotAffx");
                QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
            })
        .Then(
            "the visual query again", [](QWidget* w) { return qobject_cast<QueryBuilderDlg*>(w) != nullptr; },
            [](QWidget* w) { static_cast<QDialog*>(w)->reject(); })
        .Then(
            "the query dialog again", [](QWidget* w) { return qobject_cast<QueryDialog*>(w) != nullptr; },
            [](QWidget* w) { QTest::mouseClick(FindControl<QPushButton>(w, 2), Qt::LeftButton); });
    // Has to start before RunCommand, which blocks in the modal dialogs that the steps work on.
    walk.Start();
    EXPECT_TRUE(frame_->RunCommand(32954));
    // Gives the remaining steps up to 500 turns of 20 ms, about 10 seconds, with events processed
    // in each.
    for (int i = 0; i < 500 && !walk.Done(); ++i)
        QTest::qWait(20);
    // Both folders are settings of the whole process; they are put back before the checks so that
    // later tests do not inherit them.
    std::filesystem::current_path(working);
    platform::SetFolder(platform::Folder::Program, {});
    EXPECT_TRUE(walk.Done()) << walk.Waiting();
    EXPECT_TRUE(std::filesystem::exists(stored)) << stored;
    EXPECT_TRUE(std::filesystem::is_empty(program)) << "something was written beside the program";
    std::filesystem::remove(stored);
}

} // namespace

} // namespace frame
