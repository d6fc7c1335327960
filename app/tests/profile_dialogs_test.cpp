// The vector sheet and the profile dialogs: the programs a sheet lets through, the stored-profile editor
// (its delete removes the pool entry itself) and the small dialogs' results.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/tests/command_dialog_fixture.h"
#include "app/workbench/commands/profile_commands.h"
#include "app/workbench/frame/frame_commands.h"
#include "dialogs/curve_list_box.h"
#include "dialogs/entries/index_list_ctrl.h"
#include "dialogs/entries/profile_dialogs.h"
#include "dialogs/entries/vector_sheet.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/ide/edit_command_dlg.h"
#include "session/default_colours.h"
#include "session/layer.h"

using session::CurveItem;
using session::CurveList;
using session::DefaultColourCount;

namespace frame {

using testing_support::CommandDialogTest;

namespace {

using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

// Gives the printed program up to its first semicolon, or all of it if there is none. A program
// that begins with a declaration would be cut to that declaration, so such programs are compared
// by their full print instead.
std::string Text(const script::KProgram& p) {
    std::ostringstream os;
    p.Print(os);
    std::string t = os.str();
    return t.substr(0, t.find(';'));
}

// Gives the tests a sheet run from opening to closing and a way to fill the profile pool. Dialogs
// are answered by OnNextModal handlers, each created before the call that opens its dialog,
// because that call blocks until the dialog closes.
class ProfileDialogsTest : public CommandDialogTest {
protected:
    void Press(QWidget* w, int id) { QTest::mouseClick(FindControl<QPushButton>(w, id), Qt::LeftButton); }
    // A gene profile sheet (one value per column) run with `fill`, then OK.
    std::vector<script::KProgram> RunSheet(int page, const std::function<void(ArrangePage*)>& fill) {
        VectorSheet sheet(false, -1, S(), nullptr, "l1", "Define Profile");
        // The handler runs inside exec() below, when the sheet is already on the screen.
        OnNextModal act([&](QWidget*) {
            sheet.SetActivePage(page);
            fill(sheet.PageAt(page));
            Press(&sheet, 1);
            // A refused sheet stays open after OK. It is then cancelled, as exec() would otherwise
            // not return; callers see the refusal as an empty list of programs.
            if (sheet.isVisible()) Press(&sheet, 2);
        });
        sheet.exec();
        EXPECT_TRUE(act.Seen());
        return sheet.programs;
    }
    // The program has to run before a curve is made of it and installed under the name. The checks
    // are not fatal, since a gtest ASSERT cannot be used in a function that returns a value;
    // callers test the pointer.
    CurveItem* StoreProfile(const std::string& name, const std::string& source) {
        script::KProgram p = S().NewProgram();
        EXPECT_TRUE(p.SetSource(source));
        EXPECT_TRUE(S().RunProfileProgram(p));
        CurveItem curve(p, 0x0000FF, false);
        return S().InstallCurve(name, curve, true);
    }
};

TEST_F(ProfileDialogsTest, EntriesGiveOneProgramEachOrOneAverage) {
    const auto individual = RunSheet(0, [](ArrangePage* page) {
        // Rows are picked out of order on purpose. The programs come back in list order: row 0
        // gives g1 first and row 4 gives g5 last.
        FindControl<IndexListCtrl>(page, ArrangePage2::kListId)->SelectRows({4, 0, 2});
    });
    ASSERT_EQ(individual.size(), 3u);
    EXPECT_EQ(Text(individual[0]), "Row('l1', RowIndex(\"g1\"))");
    EXPECT_EQ(Text(individual[2]), "Row('l1', RowIndex(\"g5\"))");
    // The same three rows, but averaged, make a single program that names them all.
    const auto averaged = RunSheet(0, [](ArrangePage* page) {
        FindControl<QRadioButton>(page, ArrangePage2::kAveragedId)->setChecked(true);
        FindControl<IndexListCtrl>(page, ArrangePage2::kListId)->SelectRows({0, 2, 4});
    });
    ASSERT_EQ(averaged.size(), 1u);
    EXPECT_EQ(Text(averaged[0]), "AverageRow('l1', RowIndex(\"g1\"), RowIndex(\"g3\"), RowIndex(\"g5\"))");
}

TEST_F(ProfileDialogsTest, OnlyVectorProgramsThatAssignNothingPass) {
    // Collects the refusals of both bad texts, so that their order and number can be checked
    // together.
    ScopedBoxAnswers boxes;
    const auto assigns = RunSheet(1, [](ArrangePage* page) {
        FindControl<QPlainTextEdit>(page, ArrangePage3::kTextId)->setPlainText("RowAdd(1)");
    });
    EXPECT_TRUE(assigns.empty());
    // The number 17 assigns nothing but is no vector, so it fails for its type and not for a side
    // effect.
    const auto number = RunSheet(1, [](ArrangePage* page) {
        FindControl<QPlainTextEdit>(page, ArrangePage3::kTextId)->setPlainText("17");
    });
    EXPECT_TRUE(number.empty());
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Asked()[0].text.rfind("A profile cannot affect any variables.", 0), 0u)
        << boxes.Asked()[0].text;
    EXPECT_EQ(boxes.Asked()[1].text.rfind("Wrong return type in expression 17", 0), 0u)
        << boxes.Asked()[1].text;
    // Six rows means that RowAdd was judged from its program and not executed.
    EXPECT_EQ(S().RowCount(), 6) << "nothing ran";
    const auto good = RunSheet(1, [](ArrangePage* page) {
        FindControl<QPlainTextEdit>(page, ArrangePage3::kTextId)->setPlainText("Row(LayerByName(\"l1\"), 2)");
    });
    ASSERT_EQ(good.size(), 1u);
}

TEST_F(ProfileDialogsTest, EveryOpenedSheetTakesTheNextColour) {
    VectorSheet a(false, -1, S(), nullptr, "l1", "Define Profile");
    VectorSheet b(false, -1, S(), nullptr, "l1", "Define Profile");
    // Opening a sheet is enough to move the colour on, without running it. The remainder wraps the
    // last colour round to the first: with 10 colours, 9 would be followed by 0.
    EXPECT_EQ((a.Panel()->colourIndex + 1) % DefaultColourCount(), b.Panel()->colourIndex);
}

TEST_F(ProfileDialogsTest, DeletingAStoredProfileDeletesItsOwnVariableAndRefills) {
    ASSERT_NE(StoreProfile("P1", "Row(LayerByName(\"l1\"), 2)"), nullptr);
    ASSERT_NE(StoreProfile("P2", "Row(LayerByName(\"l1\"), 3)"), nullptr);
    ASSERT_EQ(S().NamedCurves(true).Size(), 2u);
    // Taken after both profiles are stored, so that only the steps of the deletion are counted.
    const std::size_t undo = S().UndoStack().size();
    OnNextModal act([&](QWidget* w) {
        auto* d = static_cast<EditCurveDlg*>(w);
        EXPECT_FALSE(FindControl<QPushButton>(w, EditCurveDlg::kAddId)->isVisible())
            << "no Add new for the pool";
        ASSERT_EQ(d->List()->count(), 2);
        d->List()->setCurrentRow(0);
        // Called directly instead of through a button; the list is expected to be refilled by the
        // time it returns.
        d->OnDeleteProfile();
        EXPECT_EQ(d->List()->count(), 1) << "the list shows the pool as it is";
        Press(w, 1);
    });
    ASSERT_TRUE(frame_->RunCommand(474));
    ASSERT_TRUE(act.Seen());
    EXPECT_EQ(S().NamedCurves(true).Size(), 1u);
    EXPECT_EQ(S().FindVariable("P1"), nullptr);
    EXPECT_NE(S().FindVariable("l1"), nullptr) << "the layer the profile reads stays";
    // Removing the pool entry and its variable must be one undo step, so that a single undo brings
    // the profile back.
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
    ASSERT_TRUE(frame_->RunCommand(ID_UNDO));
    // The variable is looked for only once the session is idle after the undo.
    ASSERT_TRUE(WaitIdle());
    EXPECT_NE(S().FindVariable("P1"), nullptr);
}

// Edit... opens the command editor on the profile's program; a text that makes no profile is refused
// there and the editor stays open for correction. Undone, the profile has its program as it was.
TEST_F(ProfileDialogsTest, EditingAStoredProfileGoesThroughTheCommandEditor) {
    CurveItem* stored = StoreProfile("P1", "Row(LayerByName(\"l1\"), 2)");
    ASSERT_NE(stored, nullptr);
    // This copy follows the stored profile: after the edit, and again after the undo, the test
    // reads the changed text through it.
    const script::KProgram program = stored->GetProgram();
    const auto printed = [&program] {
        std::ostringstream text;
        program.Print(text);
        return text.str();
    };
    const std::string typed = printed();
    const std::size_t undo = S().UndoStack().size();
    ScopedBoxAnswers boxes;
    // Declared outside the handler that fills it, so that Seen() can still be asked after both
    // dialogs have closed.
    std::unique_ptr<OnNextModal> editor;
    bool refusedKeptOpen = false;
    OnNextModal act([&](QWidget* w) {
        auto* d = static_cast<EditCurveDlg*>(w);
        d->List()->setCurrentRow(0);
        // Armed before Edit is pressed, because the editor opens inside that press.
        editor = std::make_unique<OnNextModal>([&](QWidget* e) {
            ASSERT_EQ(e->objectName(), "675");
            auto* raw = FindControl<QPlainTextEdit>(e, 1014);
            EXPECT_EQ(raw->toPlainText().toStdString(), Text(program));
            // An assignment makes no profile, so the first OK must be refused.
            raw->setPlainText("l1 = l1");
            Press(e, 1);
            // Read directly after the first OK; the second, with a valid text, closes the editor.
            refusedKeptOpen = e->isVisible();
            raw->setPlainText("Row(LayerByName(\"l1\"), 3)");
            Press(e, 1);
        });
        Press(w, EditCurveDlg::kEditId);
        Press(w, 1);
    });
    ASSERT_TRUE(frame_->RunCommand(474));
    ASSERT_TRUE(act.Seen());
    ASSERT_TRUE(editor && editor->Seen());
    EXPECT_TRUE(refusedKeptOpen);
    ASSERT_EQ(boxes.Count(), 1u) << "the refusal is told once";
    EXPECT_EQ(Text(program), "Row(LayerByName(\"l1\"), 3)");
    // Two tries in the editor, but only the accepted one leaves an undo step.
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
    ASSERT_TRUE(frame_->RunCommand(ID_UNDO));
    // The full print is compared, not just the first statement, so the undo has to restore the
    // program exactly.
    EXPECT_EQ(printed(), typed);
}

// A new text the session cannot run gives the profile its text before back, though both declare the same
// variable.
TEST_F(ProfileDialogsTest, AnEditedProfileThatFailsToRunKeepsItsOldText) {
    CurveItem* stored = StoreProfile("P1", "Row(LayerByName(\"l1\"), 2)");
    ASSERT_NE(stored, nullptr);
    const script::KProgram program = stored->GetProgram();
    const auto printed = [&program] {
        std::ostringstream text;
        program.Print(text);
        return text.str();
    };
    ScopedBoxAnswers boxes;
    // One answer per edit, kept until the end so that the second can be asked whether it was used.
    std::vector<std::unique_ptr<OnNextModal>> editors;
    std::string before;
    OnNextModal act([&](QWidget* w) {
        static_cast<EditCurveDlg*>(w)->List()->setCurrentRow(0);
        // The session has six rows, so row 3 runs and row 99 cannot. Both texts declare r, which
        // makes the second edit replace a declaration of the same name.
        for (const char* text :
             {"integer r = 3; Row(LayerByName(\"l1\"), r)", "integer r = 99; Row(LayerByName(\"l1\"), r)"}) {
            // Overwritten in each round: after the loop it holds the text left by the successful
            // first edit, which the failed second one must give back.
            before = printed();
            editors.push_back(std::make_unique<OnNextModal>([text](QWidget* e) {
                FindControl<QPlainTextEdit>(e, EditCommandDlg::kRawId)->setPlainText(text);
                QTest::mouseClick(FindControl<QPushButton>(e, EditCommandDlg::kOkId), Qt::LeftButton);
            }));
            Press(w, EditCurveDlg::kEditId);
        }
        Press(w, 1);
    });
    ASSERT_TRUE(frame_->RunCommand(474));
    ASSERT_TRUE(act.Seen());
    ASSERT_EQ(editors.size(), 2u);
    ASSERT_TRUE(editors[1]->Seen());
    // This is the program's own printed form, not the typed text: the spaces in the declaration
    // are gone and r is quoted as a variable.
    EXPECT_EQ(before, "integer r=3;\nRow(LayerByName(\"l1\"), 'r');\n");
    // Only the run with row 99 raises a box; the edit to row 3 passes without one.
    ASSERT_EQ(boxes.Count(), 1u) << "the failed run is told";
    EXPECT_EQ(printed(), before);
}

TEST_F(ProfileDialogsTest, SmallDialogsHandBackWhatWasChosen) {
    CurveItem profile;
    StoreCurveDlg store("Profile_1", profile);
    OnNextModal name([&](QWidget* w) {
        FindControl<QLineEdit>(w, StoreCurveDlg::kCommentId)->setText("checked");
        Press(w, 1);
    });
    store.exec();
    // The comment is joined to the name with a bar.
    EXPECT_EQ(store.name, "Profile_1|checked");
    // A name that shows nothing (blanks, a no-break or zero-width space) is no name, as an empty one: nothing
    // is stored under it.
    for (const QString& nothing : {QString(" \t "), QString::fromUtf8("\u00A0\u200B\uFEFF")}) {
        StoreCurveDlg blank("Profile_2", profile);
        OnNextModal blanks([&](QWidget* w) {
            // These texts have characters in them, so a plain test for an empty string would let
            // them through; the dialog must hand back an empty name.
            FindControl<QLineEdit>(w, StoreCurveDlg::kNameId)->setText(nothing);
            Press(w, 1);
        });
        blank.exec();
        EXPECT_EQ(blank.name, "");
    }

    // The dialog starts on the row of the given colour index and returns the row chosen at OK.
    CurveColourDlg colour(3);
    OnNextModal pick([&](QWidget* w) {
        EXPECT_EQ(colour.List()->currentRow(), 3);
        colour.List()->setCurrentRow(5);
        Press(w, 1);
    });
    colour.exec();
    EXPECT_EQ(colour.colourIndex, 5);

    // With nothing in the pool, OK is still accepted and the result is simply empty.
    CurveList empty;
    ShowBothPoolCurves show(empty, nullptr);
    OnNextModal insert([&](QWidget* w) { Press(w, 1); });
    EXPECT_EQ(show.exec(), QDialog::Accepted);
    EXPECT_TRUE(show.result.Empty());

    RowColDlg orientation("Averaged Selection To Profile");
    OnNextModal choose([&](QWidget* w) {
        FindControl<QRadioButton>(w, RowColDlg::kColumnId)->setChecked(true);
        Press(w, 1);
    });
    orientation.exec();
    // Choosing columns gives 1.
    EXPECT_EQ(orientation.choice, 1);
    EXPECT_EQ(orientation.windowTitle(), "Averaged Selection To Profile");
}

} // namespace
} // namespace frame
