// The arrange sheet's "By Pattern" page: it refuses without a pattern, writes the matching call of each
// distance kind with the editor's pattern, and arranges as the same call run by script orders.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/tests/command_dialog_fixture.h"
#include "app/workbench/frame/frame_commands.h"
#include "dialogs/entries/arrange_pattern_page.h"
#include "dialogs/entries/arrange_sheet.h"
#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/ref_table.h"
#include "session/selection.h"
#include "session/subset.h"
#include "views/plots/pattern_matching_dlg.h"

namespace frame {

using testing_support::CommandDialogTest;

namespace {

using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

// Drives the real arrange sheet and pattern dialog through the frame's commands, then compares the
// session's state with the same call run as a script. Modal windows are handled by a callback set
// up before the command that opens them; the checks on orders, selections and undo steps come
// after the command has returned.
class ArrangePatternTest : public CommandDialogTest {
protected:
    void SetUp() override {
        CommandDialogTest::SetUp();
        views::RegisterPatternEditors();
        // The expected calls name 'Complete set' and OrderText reads that subset's orders, so the
        // complete set has to be the current one.
        S().SetCurrentSubset(S().CompleteSet()->GetVariable());
    }
    // The order of a direction is kept with the program that made it; its printed form, without
    // the command end, is what the tests compare.
    std::string OrderText(bool rows) {
        const session::Subset& s = S().CompleteSet()->GetSubset();
        std::ostringstream os;
        (rows ? s.Rows() : s.Columns()).OrderProgram().Print(os);
        return script::KProgram::StripCommandEnd(os.str());
    }
    // Runs the source to its end as a new program of the session, so that the caller can read the
    // result value or print the program at once.
    script::KProgram Run(const std::string& source) {
        script::KProgram p = S().NewProgram();
        p.SetSource(source);
        p.Run(ProgressLink());
        return p;
    }
    // Opens the arrange sheet on its fourth page, lets `fill` act, presses OK (and Cancel if it stays).
    void Arrange(bool rows, const std::function<void(ArrangePage4*)>& fill) {
        // Must stand before RunCommand: the sheet is filled and closed from inside that call, and
        // Seen() is checked right after it without waiting.
        OnNextModal act([&](QWidget* w) {
            auto* sheet = static_cast<Arrangesheet*>(w);
            // Pages count from 0, so 3 is the fourth.
            sheet->SetActivePage(3);
            fill(static_cast<ArrangePage4*>(sheet->PageAt(3)));
            QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
            // A refused OK leaves the sheet open; without Cancel the command would not come back
            // to the test.
            if (w->isVisible()) QTest::mouseClick(FindControl<QPushButton>(w, 2), Qt::LeftButton);
        });
        ASSERT_TRUE(frame_->RunCommand(rows ? 32942 : 32943));
        ASSERT_TRUE(act.Seen());
    }
    // Edit... opens the page's editor; the pattern becomes the given program.
    void SetPattern(ArrangePage4* page, const std::string& source) {
        QTest::mouseClick(FindControl<QPushButton>(page, ArrangePage4::kEditId), Qt::LeftButton);
        // The click returns with the editor still open, so it is looked up among the page's
        // children and not caught by a second OnNextModal.
        auto* editor = page->findChild<views::PatternQueryEditDlg*>();
        ASSERT_NE(editor, nullptr);
        // The same source serves as both programs, which is why the weighted and significance
        // calls below show the pattern twice.
        ASSERT_TRUE(editor->TakePrograms(Run(source), Run(source)));
        editor->manual = false;
        editor->Refresh();
        FindControl<QPushButton>(editor, views::PatternMatchingDlg::kExitId)->click();
    }
};

TEST_F(ArrangePatternTest, WithoutAPatternTheSheetRefusesAndStaysOpen) {
    ScopedBoxAnswers boxes;
    // Taken before the sheet opens, to show that a refusal adds no undo step.
    const std::size_t undo = S().UndoStack().size();
    Arrange(true, [](ArrangePage4*) {});
    // An ASSERT, because the next line indexes the first box.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "No pattern defined!");
    EXPECT_EQ(S().UndoStack().size(), undo);
}

// In the expected calls the last two arguments are the average and rms boxes: average alone gives
// 1, 0 and rms alone gives 0, 1. The unweighted call carries the pattern once.
TEST_F(ArrangePatternTest, EachDistanceKindWritesItsCall) {
    const struct {
        bool rows;
        int radio;
        bool average, rms;
        const char* pattern;
        const char* call;
    } cases[] = {
        {true, ArrangePage4::kUnweightedId, false, false, "Row('l1', 3)",
         "RowMatchPatternUnweighted(Row('l1', 3), 'l1', 'Complete set', 0, 0)"},
        {true, ArrangePage4::kWeightedId, true, false, "Row('l1', 3)",
         "RowMatchPatternWeighted(Row('l1', 3), Row('l1', 3), 'l1', 'Complete set', 1, 0)"},
        {true, ArrangePage4::kSignificanceId, false, true, "Row('l1', 3)",
         "RowMatchPatternSignificance(Row('l1', 3), Row('l1', 3), 'l1', 'Complete set', 0, 1)"},
        {false, ArrangePage4::kUnweightedId, false, false, "Column('l1', 2)",
         "ColMatchPatternUnweighted(Column('l1', 2), 'l1', 'Complete set', 0, 0)"},
    };
    // The cases share one session, so each arranges what the one before left, and OrderText reads
    // the latest order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        Arrange(c.rows, [&](ArrangePage4* page) {
            SetPattern(page, c.pattern);
            FindControl<QRadioButton>(page, c.radio)->setChecked(true);
            FindControl<QCheckBox>(page, ArrangePage4::kAverageId)->setChecked(c.average);
            FindControl<QCheckBox>(page, ArrangePage4::kRmsId)->setChecked(c.rms);
        });
        // The expected text is also printed from a program, so both sides went through the same
        // formatting.
        std::ostringstream expected;
        Run(c.call).Print(expected);
        EXPECT_EQ(OrderText(c.rows), script::KProgram::StripCommandEnd(expected.str()));
        // The entries follow the values of the same call run by script.
        const script::KProgram direct = Run(c.call);
        // The cast is unchecked and relies on these calls giving a RefTable; the reference stays
        // usable only while `direct` lives.
        const auto& values = *static_cast<const RefTable*>(direct.GetResultValue()->value);
        const session::Subset& s = S().CompleteSet()->GetSubset();
        const std::vector<std::uint32_t>& order = (c.rows ? s.Rows() : s.Columns()).Entries();
        // Entries are sample numbers that index the table. Neighbours must not descend, and equal
        // distances may stand in either order.
        for (std::size_t i = 1; i < order.size(); ++i)
            EXPECT_LE(values.At(order[i - 1]).value, values.At(order[i]).value) << i;
    }
}

} // namespace
} // namespace frame

namespace frame {
namespace {

TEST_F(ArrangePatternTest, PatternMatchingSelectsTheMatchesAsOneUndoStep) {
    // l1 is 10 r + c (arrays from 0): a band of +-0.5 around row 3 holds row 3 only.
    S().SetCurrentLayer(S().FindVariable("l1"));
    const std::size_t undo = S().UndoStack().size();
    ScopedBoxAnswers boxes;
    OnNextModal act([&](QWidget* w) {
        // The type is checked here because another window may come up; it is reported and closed
        // so that the command can end.
        auto* dlg = dynamic_cast<views::PatternMatchingDlg*>(w);
        if (!dlg) {
            ADD_FAILURE() << "another window: " << w->objectName().toStdString();
            w->close();
            return;
        }
        // The numbers alternate value and half-width, one pair for each of the four columns. Row 3
        // is 30 to 33; row 2, at 20 to 23, misses every band by far more than 0.5.
        const script::KProgram upper = Run("MakeVector(30, 0.5, 31, 0.5, 32, 0.5, 33, 0.5)");
        EXPECT_TRUE(dlg->TakePrograms(upper, upper));
        dlg->manual = false;
        dlg->Refresh();
        QTest::mouseClick(FindControl<QPushButton>(w, views::PatternMatchingDlg::kSelectMatchesId),
                          Qt::LeftButton);
        EXPECT_TRUE(w->isVisible()) << "the dialog stays open";
        QTest::mouseClick(FindControl<QPushButton>(w, views::PatternMatchingDlg::kExitId), Qt::LeftButton);
    });
    ASSERT_TRUE(frame_->RunCommand(439));
    ASSERT_TRUE(act.Seen());
    // The selection and the undo stack are read only once the frame is idle.
    ASSERT_TRUE(WaitIdle());
    for (const auto& b : boxes.Asked())
        ADD_FAILURE() << b.text;
    const session::KSelection* rows = S().GetSelectionConst(true);
    // Indexes count from 0, so the third row is r == 2.
    for (std::size_t r = 0; r < 6; ++r)
        EXPECT_EQ(rows->IsSelected(r), r == 2) << r;
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
}

// With the matrix flipped the columns run down it: Pattern Matching ranks and selects columns.
TEST_F(ArrangePatternTest, PatternMatchingFollowsTheMatrixOrientation) {
    S().SetCurrentLayer(S().FindVariable("l1"));
    // Flipped before the dialog opens, since its direction is what the test reads from the button.
    ASSERT_TRUE(frame_->RunCommand(ID_FLIP_MATRIX));
    ScopedBoxAnswers boxes;
    // Filled while the dialog exists and checked after it has closed.
    std::string rank;
    OnNextModal act([&](QWidget* w) {
        auto* dlg = dynamic_cast<views::PatternMatchingDlg*>(w);
        if (!dlg) {
            ADD_FAILURE() << "another window: " << w->objectName().toStdString();
            w->close();
            return;
        }
        rank = FindControl<QPushButton>(w, views::PatternMatchingDlg::kRankId)->text().toStdString();
        // Array 3 over the six genes, each within 0.5.
        const script::KProgram upper =
            Run("MakeVector(12, 0.5, 22, 0.5, 32, 0.5, 42, 0.5, 52, 0.5, 62, 0.5)");
        EXPECT_TRUE(dlg->TakePrograms(upper, upper));
        dlg->manual = false;
        dlg->Refresh();
        QTest::mouseClick(FindControl<QPushButton>(w, views::PatternMatchingDlg::kSelectMatchesId),
                          Qt::LeftButton);
        QTest::mouseClick(FindControl<QPushButton>(w, views::PatternMatchingDlg::kExitId), Qt::LeftButton);
    });
    ASSERT_TRUE(frame_->RunCommand(439));
    ASSERT_TRUE(act.Seen());
    ASSERT_TRUE(WaitIdle());
    // Turns the matrix back before the checks; the selection is asked for by direction, with false
    // for columns, and not by how the matrix lies.
    frame_->RunCommand(ID_FLIP_MATRIX);
    for (const auto& b : boxes.Asked())
        ADD_FAILURE() << b.text;
    EXPECT_EQ(rank, "Rank columns");
    const session::KSelection* columns = S().GetSelectionConst(false);
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_EQ(columns->IsSelected(c), c == 2) << c;
}

} // namespace
} // namespace frame
