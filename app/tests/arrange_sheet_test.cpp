// The arrange sheet from the View menu: each page writes its call, OK arranges the current subset once,
// the arrange is one undo step, and refused input keeps the sheet open.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "app/tests/command_dialog_fixture.h"
#include "app/workbench/commands/arrange_commands.h"
#include "app/workbench/frame/frame_commands.h"
#include "dialogs/entries/arrange_sheet.h"
#include "dialogs/entries/index_list_ctrl.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "session/subset.h"

using session::SubsetIndexSet;

namespace frame {

using testing_support::CommandDialogTest;

namespace {

using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

// The tests open the sheet with the frame's own command and read the outcome back from the
// session: the row order of the complete set, the program that made it, and the depth of the undo
// stack.
class ArrangeSheetTest : public CommandDialogTest {
protected:
    void SetUp() override {
        CommandDialogTest::SetUp();
        // Field 3 gets notes that fall from "f" to "a", so an ascending arrange by that field puts
        // the last row first and gives 5, 4, 3, 2, 1, 0. The reversed order cannot be mistaken for
        // the starting one.
        const char* notes[] = {"f", "e", "d", "c", "b", "a"};
        for (int r = 0; r < 6; ++r)
            Store("RowSetField(" + std::to_string(r + 1) + ", 3, \"" + notes[r] + "\")");
        // OK arranges the current subset, while Rows() reads the complete set. Making them the
        // same one lets the tests see what the sheet did.
        S().SetCurrentSubset(S().CompleteSet()->GetVariable());
    }
    // Looked up anew on each call, so a test reads the order as it stands after an arrange or an
    // undo.
    const SubsetIndexSet& Rows() { return S().CompleteSet()->GetSubset().Rows(); }
    // Prints the order program and keeps what stands before the first semicolon. Without a
    // semicolon, find gives npos and the whole text is returned.
    std::string OrderText() {
        std::ostringstream os;
        Rows().OrderProgram().Print(os);
        std::string t = os.str();
        return t.substr(0, t.find(';'));
    }
    // Opens Arrange Row..., lets `fill` set the page, presses OK.
    void Arrange(int page, const std::function<void(QWidget*)>& fill) {
        // The handler has to be armed before the command runs, because RunCommand does not return
        // while the modal sheet is open.
        OnNextModal act([&](QWidget* w) {
            auto* sheet = static_cast<Arrangesheet*>(w);
            sheet->SetActivePage(page);
            fill(sheet->PageAt(page));
            QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
            // A sheet still visible after OK has refused its input. Button 2 then closes it, or
            // RunCommand would wait for ever.
            if (w->isVisible()) QTest::mouseClick(FindControl<QPushButton>(w, 2), Qt::LeftButton);
        });
        // A failed ASSERT here leaves only Arrange. The calling test goes on, with its own checks
        // to fail.
        ASSERT_TRUE(frame_->RunCommand(32942));
        ASSERT_TRUE(act.Seen());
    }
};

TEST_F(ArrangeSheetTest, ByFieldStartsOnTheKeyAndArrangesUndoably) {
    const std::size_t undo = S().UndoStack().size();
    Arrange(0, [](QWidget* page) {
        auto* fields = FindControl<QComboBox>(page, ArrangePage1::kFieldId);
        EXPECT_EQ(fields->currentText(), "Probe") << "the key field";
        EXPECT_EQ(fields->itemText(0), "Internal Field");
        // Item 0 is the internal field, so item 3 is field 3, the one with the notes. The call
        // written below carries the same number.
        fields->setCurrentIndex(3);
    });
    EXPECT_EQ(OrderText(), "RowFieldToVector(3)");
    EXPECT_EQ(Rows().Entries(), (std::vector<std::uint32_t>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
    ASSERT_TRUE(frame_->RunCommand(ID_UNDO));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Rows().Entries(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ArrangeSheetTest, ByEntriesWritesOneColumnOrOneAverage) {
    // The list's rows count from 0 and the first data column is "a1", so row 1 gives "a2". Rows 3,
    // 1, 2 come out as "a2", "a3", "a4": the call follows the list's order, not the order of
    // selection.
    struct Case {
        std::vector<int> rows;
        const char* call;
    } cases[] = {{{1}, "Column('l1', ColIndex(\"a2\"))"},
                 {{3, 1, 2}, "AverageCol('l1', ColIndex(\"a2\"), ColIndex(\"a3\"), ColIndex(\"a4\"))"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Arrange(1, [&](QWidget* page) {
            FindControl<QComboBox>(page, ArrangePage2::kLayerId)->setCurrentText("l1");
            FindControl<IndexListCtrl>(page, ArrangePage2::kListId)->SelectRows(c.rows);
        });
        EXPECT_EQ(OrderText(), c.call);
    }
}

TEST_F(ArrangeSheetTest, MissingInputIsRefusedAndKeepsTheSheetOpen) {
    ScopedBoxAnswers boxes;
    const std::size_t undo = S().UndoStack().size();
    Arrange(1,
            [](QWidget* page) { FindControl<IndexListCtrl>(page, ArrangePage2::kListId)->SelectRows({}); });
    // "1 +" breaks off after the operator, so it fails to compile. The "17" after it is a complete
    // expression, and is refused with a message that quotes it.
    Arrange(2, [](QWidget* page) {
        FindControl<QPlainTextEdit>(page, ArrangePage3::kTextId)->setPlainText("1 +");
    });
    Arrange(2, [](QWidget* page) {
        FindControl<QPlainTextEdit>(page, ArrangePage3::kTextId)->setPlainText("17");
    });
    const auto asked = boxes.Asked();
    // One box for each of the three refusals. This is an ASSERT because the lines below index the
    // list up to 2.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].text, "Select a field.");
    EXPECT_FALSE(asked[1].text.empty()) << "the compiler's message";
    EXPECT_NE(asked[2].text.find("17"), std::string::npos)
        << "string 173 names the program: " << asked[2].text;
    EXPECT_EQ(S().UndoStack().size(), undo) << "nothing arranged";
    EXPECT_EQ(Rows().Entries(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ArrangeSheetTest, ApplyTwiceArrangesTwiceAndCancelKeepsWhatWasApplied) {
    const std::size_t undo = S().UndoStack().size();
    // Arrange() would press OK, so this test handles the sheet itself: Apply twice, then button 2
    // to leave without another arrange.
    OnNextModal act([&](QWidget* w) {
        auto* sheet = static_cast<Arrangesheet*>(w);
        FindControl<QComboBox>(sheet->PageAt(0), ArrangePage1::kFieldId)->setCurrentIndex(3);
        auto* apply = FindControl<QPushButton>(w, ResizePropSheet::kApplyId);
        QTest::mouseClick(apply, Qt::LeftButton);
        QTest::mouseClick(apply, Qt::LeftButton);
        QTest::mouseClick(FindControl<QPushButton>(w, 2), Qt::LeftButton);
    });
    ASSERT_TRUE(frame_->RunCommand(32942));
    ASSERT_TRUE(act.Seen());
    // The second Apply finds the rows already in order and still adds its own undo step. It sorts
    // by the same field again and does not flip the order back.
    EXPECT_EQ(S().UndoStack().size(), undo + 2);
    EXPECT_EQ(Rows().Entries(), (std::vector<std::uint32_t>{5, 4, 3, 2, 1, 0}));
}

TEST_F(ArrangeSheetTest, ByFunctionTakesTheTypedProgram) {
    Arrange(2, [](QWidget* page) {
        FindControl<QPlainTextEdit>(page, ArrangePage3::kTextId)->setPlainText("RowFieldToVector(3)");
    });
    EXPECT_EQ(Rows().Entries(), (std::vector<std::uint32_t>{5, 4, 3, 2, 1, 0}));
}

// By Function's Statistics Builder: the wizard's statistic fills the page, and OK arranges the rows by it.
TEST_F(ArrangeSheetTest, TheStatisticsBuilderRoadArrangesByTheWizardsStatistic) {
    // The rows are reversed first, because the means give 0 to 5, which is also the order the
    // fixture starts with. Without this the last check would pass even if nothing was arranged.
    Arrange(2, [](QWidget* page) {
        FindControl<QPlainTextEdit>(page, ArrangePage3::kTextId)->setPlainText("RowFieldToVector(3)");
    });
    ASSERT_EQ(Rows().Entries(), (std::vector<std::uint32_t>{5, 4, 3, 2, 1, 0}));
    const std::size_t steps = S().UndoStack().size();
    bool finished = false;
    Arrange(2, [&](QWidget* page) {
        // The wizard opens on top of the sheet, from inside the outer handler, so it needs a
        // handler of its own, armed before the builder button is clicked.
        OnNextModal wizard([&](QWidget* w) {
            auto* sheet = qobject_cast<StatWizardSheet*>(w);
            ASSERT_NE(sheet, nullptr);
            sheet->next();
            EXPECT_TRUE(testing_support::ChooseStatistic(*sheet, "Mean"));
            sheet->next();
            QTest::mouseClick(FindControl<QPushButton>(w, StatWizardSheet::kFinishId), Qt::LeftButton);
            // Noted before the fallback below: a wizard that did not accept Finish is rejected so
            // that the click that opened it can return, and the test then fails on this flag.
            finished = !w->isVisible();
            if (w->isVisible()) qobject_cast<QDialog*>(w)->reject();
        });
        QTest::mouseClick(FindControl<QPushButton>(page, ArrangePage3::kStatisticsBuilderId), Qt::LeftButton);
        EXPECT_TRUE(wizard.Seen());
        EXPECT_EQ(FindControl<QPlainTextEdit>(page, ArrangePage3::kTextId)->toPlainText().toStdString(),
                  "RowMean('l1','Complete set')");
    });
    EXPECT_TRUE(finished);
    // Row r holds 10 r + c: the means rise with the rows.
    EXPECT_EQ(Rows().Entries(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    // The page held the call without a space after the comma, and here it has one: the text is
    // printed from the program, not copied from what was typed.
    EXPECT_EQ(OrderText(), "RowMean('l1', 'Complete set')");
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
}

} // namespace
} // namespace frame
