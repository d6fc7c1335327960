// The partition window without the main frame: what it draws (read back from grabbed pictures), the mouse,
// the keys and the zoom, the tree edits with their undo, the names and references its cell commands
// write, the side bars' contents, and its stored state.
#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <sstream>

#include "analysis/clustering/partitioning/partition_programs.h"
#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/clustering/ui/part_view.h"
#include "analysis/clustering/ui/partition_bars.h"
#include "analysis/clustering/ui/partition_frame.h"
#include "analysis/clustering/ui/tests/cluster_ui_fixture.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "dialogs/tests/dialog_test_support.h"
#include "dialogs/entry_list_ctrl.h"
#include "foundation/byte_sink.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/qt/dc.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program_builder.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"
#include "session/groups.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using testing_support::ScopedBoxAnswers;

namespace partition_window_test {

// Prints a program and cuts newlines and semicolons off its end, leaving the bare call for
// comparison.
std::string Text(const script::KProgram& p) {
    std::ostringstream os;
    p.Print(os);
    std::string s = os.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == ';')) s.pop_back();
    return s;
}

// The position is in picture pixels. The tests pass viewport coordinates straight in, which holds
// as long as a grabbed picture has one pixel for each viewport unit.
QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

class PartitionWindowTest : public ::testing::Test {
protected:
    // The subset access is copied out of the session variable once, and the fixture hands this one
    // member to every window it opens.
    void SetUp() override {
        session_ = testing_support::MakeClusterSession();
        subset_ = *static_cast<KSubsetAccess*>(session_->FindVariable("Complete set")->Value());
    }
    // With split, the script runs before the window is made, so the window finds a divided tree;
    // without it, the window starts on a root that has no children. rows picks both the script
    // function and the window's direction.
    std::unique_ptr<PartitionFrame> Open(bool rows, bool split) {
        if (split)
            testing_support::RunClusterScript(*session_, std::string(rows ? "CalculatePart" : "CalculateTransPart") +
                                                             "('Complete set', 'expr', 3, 2, 0.8, 0.05);");
        auto w = std::make_unique<PartitionFrame>(rows, subset_, session_->FindVariable("expr"), *session_, &palettes_);
        w->resize(600, 500);
        w->show();
        // The layer is set again after show, and the events are processed, so that the caller gets
        // a window that is laid out and up to date.
        w->SetLayer(session_->FindVariable("expr"));
        QApplication::processEvents();
        return w;
    }
    // The grabbed view after a repaint.
    QImage Picture(PartitionFrame& w) {
        // The tests call this before they read a labelRect, even when they have no use for the
        // picture: the cell rectangles are then those of the latest drawing.
        w.View().viewport()->repaint();
        return w.View().viewport()->grab().toImage();
    }
    // The middle of the cell's labelRect in viewport coordinates, good for clicks and for reading
    // pixels. It is out of date once the view has scrolled, zoomed or been laid out anew, so draw
    // again first.
    QPoint CentreOf(const PartitioningGroup& cell) {
        return QPoint((cell.labelRect.left + cell.labelRect.right) / 2, (cell.labelRect.top + cell.labelRect.bottom) / 2);
    }
    // Members are destroyed in reverse order, so the session goes last, after the palettes and the
    // subset access. Windows are locals of the test bodies and are gone before any of them.
    std::unique_ptr<session::Session> session_;
    KSubsetAccess subset_ = KSubsetAccess::Empty();
    session::Graph palettes_;
};

// A window deleted as it stands, with its MDI child, is no longer the subset's window.
TEST_F(PartitionWindowTest, ADeletedWindowLeavesTheSubsetsWindows) {
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows);
        std::unique_ptr<PartitionFrame> w = Open(rows, false);
        // Views are filed under the partitioning type and the direction, so rows and columns are
        // tried separately with the same subset.
        subset_.AddAnalysisView(static_cast<std::uint32_t>(Partitioning::kTypeId), rows, w.get());
        // Plain deletion, with no close command first. The lookup below must then find null and
        // not the address of the deleted window.
        w.reset();
        EXPECT_EQ(subset_.FindAnalysisView(static_cast<std::uint32_t>(Partitioning::kTypeId), rows), nullptr);
    }
}

TEST_F(PartitionWindowTest, TheTitleNamesSubsetLayerAndTheTransposedDirection) {
    EXPECT_EQ(Open(true, false)->Title(), "Part Complete set: expr");
    auto columns = Open(false, false);
    EXPECT_EQ(columns->Title(), "Part Complete set: expr(Transposed)");
    // Without a layer the title loses the colon and the layer name but keeps the mark for the
    // direction.
    columns->SetLayer(nullptr);
    EXPECT_EQ(columns->Title(), "Part Complete set(Transposed)");
}

TEST_F(PartitionWindowTest, AnUnsplitPartitioningShowsTheRootCellSelectedWithItsValues) {
    auto w = Open(true, false);
    // Showing a window is enough to have a partitioning: nothing was calculated here, yet there is
    // a selected root holding all 36 genes and no children.
    Partitioning* part = w->Result();
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->HasRoot());
    EXPECT_EQ(part->GetRoot()->ChildCount(), 0);
    EXPECT_EQ(part->GetRoot()->MemberCount(), testing_support::kClusterRows);
    EXPECT_TRUE(part->GetRoot()->selected);
    const QImage image = Picture(*w);
    const PartitionRect& r = part->GetRoot()->labelRect;
    // Makes sure the cell has been laid out with some width before its pixels are read.
    ASSERT_LT(r.left, r.right);
    // The selected root's frame is red; inside it the members' values in the palette's colours.
    EXPECT_EQ(At(image, r.left, (r.top + r.bottom) / 2), QColor(255, 0, 0));
    // The centre only has to differ from the frame's red and from the other fixed colour. Which
    // palette colour shows there is left open, as it depends on the values.
    const QColor inside = At(image, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EXPECT_NE(inside, QColor(210, 180, 180));
    EXPECT_NE(inside, QColor(255, 0, 0));
}

TEST_F(PartitionWindowTest, ClicksSelectCellsAndTabSwitchesTheMode) {
    auto w = Open(true, true);
    Partitioning* part = w->Result();
    ASSERT_GE(part->GetRoot()->ChildCount(), 2);
    // Draws once, so that the two cells have rectangles to click on.
    Picture(*w);
    PartitioningGroup* first = part->GetRoot()->GetChild(0);
    PartitioningGroup* second = part->GetRoot()->GetChild(1);
    QTest::mouseClick(w->View().viewport(), Qt::LeftButton, {}, CentreOf(*first));
    EXPECT_TRUE(first->selected);
    EXPECT_FALSE(part->GetRoot()->selected);
    EXPECT_EQ(w->SingleSelectedCell(false), first);
    // Drawn again before the second click, because the first one changed the selection and the
    // next position is read from the cell's rectangle.
    Picture(*w);
    QTest::mouseClick(w->View().viewport(), Qt::LeftButton, Qt::ControlModifier, CentreOf(*second));
    EXPECT_TRUE(first->selected && second->selected);
    // Two selected cells count as no single cell, so the answer is null and not the first of them.
    EXPECT_EQ(w->SingleSelectedCell(false), nullptr);
    // A click on empty space unselects everything; a Control-click there changes nothing.
    QTest::mouseClick(w->View().viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(2, 2));
    EXPECT_TRUE(first->selected && second->selected);
    // The point (2, 2) lies clear of the cells. The same point was just clicked with Control, so
    // the missing modifier alone makes the difference.
    QTest::mouseClick(w->View().viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(first->selected || second->selected);

    EXPECT_EQ(w->ViewMode(), 0);
    QTest::keyClick(&w->View(), Qt::Key_Tab);
    EXPECT_EQ(w->ViewMode(), 1);
    // The mode commands run from 33044, so mode 1 is 33045, and it alone of the two may carry the
    // check mark.
    EXPECT_TRUE(w->UpdateCommand(33045).checked);
    EXPECT_FALSE(w->UpdateCommand(33044).checked);
    QTest::keyClick(&w->View(), Qt::Key_Tab);
    QTest::keyClick(&w->View(), Qt::Key_Tab);
    // There are three modes: two more Tabs go from 1 through 2 and back round to 0.
    EXPECT_EQ(w->ViewMode(), 0);
}

TEST_F(PartitionWindowTest, ThePieShowsTheGroupsOfTheMembersAndTheUngroupedInGrey) {
    auto w = Open(true, true);
    Partitioning* part = w->Result();
    // 33045 is mode 1, the pies.
    w->SetViewMode(33045);
    const QImage image = Picture(*w);
    const session::Groups* groups = session_->GetCurrentGroupsConst(true);
    ASSERT_NE(groups, nullptr);
    int greyCells = 0, colouredCells = 0;
    for (const PartitioningGroup* cell : part->Groups()) {
        // The root is left out: it holds genes of all three families, so its pie has no single
        // colour to expect.
        if (!cell->parent) continue;
        // The families are clear: each child holds one of them.
        const int family = cell->members.front() % 3;
        // A cell that mixes families is passed over, since the pixel could fall into any of its
        // slices. Gene m belongs to family m % 3, as the fixture fills them.
        bool one = true;
        for (std::int32_t m : cell->members) one = one && m % 3 == family;
        if (!one) continue;
        // A point inside the disc, below its centre, clear of the label.
        const QPoint c = CentreOf(*cell);
        // The sample is a third of the half height below the centre. For a cell 60 pixels high,
        // half is 30 and the pixel read lies 10 below the middle.
        const int half = (cell->labelRect.bottom - cell->labelRect.top) / 2;
        const QColor seen = At(image, c.x(), c.y() + half / 3);
        // Family 2 was given no group by the fixture, so its disc must be the grey for ungrouped
        // members. Group C exists but has no genes, and its colour must not show up here.
        if (family == 2) {
            EXPECT_EQ(seen, QColor(70, 70, 70));
            ++greyCells;
        } else {
            // Relies on the order in which the fixture adds the groups: order[0] is A with family
            // 0, order[1] is B with family 1.
            const ColorRef g = ColorRef::FromValue(groups->order[static_cast<std::size_t>(family)]->colour);
            EXPECT_EQ(seen, QColor(g.Red(), g.Green(), g.Blue()));
            ++colouredCells;
        }
    }
    // Without these counts the test would also pass if every cell had been skipped as mixed.
    EXPECT_GE(greyCells, 1);
    EXPECT_GE(colouredCells, 2);
}

TEST_F(PartitionWindowTest, DrawingCopesWithAnyStoredModeAndALayoutWithoutExtent) {
    auto w = Open(true, false);
    {
        std::ostringstream out;
        // The frame element is closed when the inner block ends, so the text is complete by the
        // time it is read out.
        XmlWriter writer(out);
        {
            XmlWriteNode frame(writer, "Frame");
            w->WriteState(writer);
        }
        std::string text = out.str();
        const std::size_t at = text.find("View=\"0\"");
        ASSERT_NE(at, std::string::npos) << text;
        // The old attribute is 8 characters long, and so is the new one. Mode 7 lies outside the
        // modes 0 to 2.
        text.replace(at, 8, "View=\"7\"");
        std::istringstream in(text);
        XmlReader reader(in);
        // ReadState continues inside an element that is already open, so the test opens Frame
        // itself, just as it did for writing.
        XmlReadNode frame(reader, "Frame");
        w->ReadState(reader);
    }
    // The number from the file must not get through as the mode: the window shows mode 0, the one
    // it had before reading.
    EXPECT_EQ(w->ViewMode(), 0);
    QImage image(64, 64, QImage::Format_RGB32);
    platform::qt::DC dc(&image);
    // Draws into a small picture instead of the viewport. There is no result to compare; the step
    // holds if the drawing returns.
    w->View().DrawImage(dc, 64, 64);
}

TEST_F(PartitionWindowTest, SplitMergeAndDeleteAreUndoneInOneStepEach) {
    auto w = Open(true, false);
    Partitioning* part = w->Result();
    // Empties the undo stack, so that the sizes below count the edits of this test alone. The
    // partitioning fetched before it stays in use.
    session_->Clear();
    {
        testing_support::OnNextModal ok([](QWidget* d) {
            platform::qt::FindControl<QLineEdit>(d, 1007)->setText("3");
            QTest::mouseClick(platform::qt::FindControl<QPushButton>(d, 1), Qt::LeftButton);
        });
        // Command 587 opens the manual split dialog and returns after it is closed, so the
        // callback that enters 3 and presses OK has to be waiting already.
        ASSERT_TRUE(w->OnCommand(587));
    }
    ASSERT_EQ(part->GetRoot()->ChildCount(), 3);
    ASSERT_EQ(session_->UndoStack().size(), 1u);

    // Merge: the checks come first and change nothing.
    const struct {
        std::vector<int> chosen; // -1 the root, else a child
        const char* message;
    } refused[] = {{{0}, "You must select more than one cell."},
                   {{-1, 0}, "You cannot modify the root cell."}};
    // Each case sets the selection from nothing. One cell is too few to merge; the root together
    // with a child is enough cells but touches the root, which gives the other message.
    for (const auto& c : refused) {
        for (PartitioningGroup* g : part->Groups()) g->selected = false;
        for (int i : c.chosen) (i < 0 ? part->GetRoot() : part->GetRoot()->GetChild(i))->selected = true;
        ScopedBoxAnswers boxes;
        w->OnCommand(588);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, c.message);
        // Besides showing its message, a refused merge leaves the three children in place. That it
        // also adds no undo step is seen further down, where the stack holds 2: the split and the
        // one real merge.
        EXPECT_EQ(part->GetRoot()->ChildCount(), 3);
    }
    for (PartitioningGroup* g : part->Groups()) g->selected = false;
    part->GetRoot()->GetChild(0)->selected = true;
    // The first and the third child are merged, so the cells need not be neighbours. Three
    // children become two.
    part->GetRoot()->GetChild(2)->selected = true;
    w->OnCommand(588);
    EXPECT_EQ(part->GetRoot()->ChildCount(), 2);
    EXPECT_EQ(session_->UndoStack().size(), 2u);

    for (PartitioningGroup* g : part->Groups()) g->selected = false;
    part->GetRoot()->selected = true;
    // Command 589 on the selected root takes away its children; the root itself remains.
    w->OnCommand(589);
    EXPECT_EQ(part->GetRoot()->ChildCount(), 0);

    // The undos go back in reverse order: the deletion gives 2 children, the merge 3, the split 0.
    // The part pointer is used all the way through, so undo restores the tree inside the same
    // partitioning.
    session_->Undo();
    EXPECT_EQ(part->GetRoot()->ChildCount(), 2);
    session_->Undo();
    EXPECT_EQ(part->GetRoot()->ChildCount(), 3);
    session_->Undo();
    EXPECT_EQ(part->GetRoot()->ChildCount(), 0);
    // The window follows the restored tree at its next paint.
    Picture(*w);
    // The cell list now holds the root alone, in step with the tree that undo restored.
    EXPECT_EQ(part->Groups().size(), 1u);
}

TEST_F(PartitionWindowTest, CellCommandsNameTheCellFromTheRootAndPickFreshNames) {
    auto w = Open(false, true);
    Partitioning* part = w->Result();
    ASSERT_GE(part->GetRoot()->ChildCount(), 1);
    // The call is the given function around a reference to the cell. For the root of an arrays
    // window that reference is GetTransPartitionRoot with the subset and the layer.
    script::KProgram root = partition_programs::CellCall(*session_, *part, *part->GetRoot(), "GetPartitionQuery");
    EXPECT_EQ(Text(root), "GetPartitionQuery(GetTransPartitionRoot('Complete set', 'expr'))");
    auto rows = Open(true, true);
    Partitioning* rowPart = rows->Result();
    ASSERT_GE(rowPart->GetRoot()->ChildCount(), 2);
    PartitioningGroup* second = rowPart->GetRoot()->GetChild(1);
    // Cells below the root are named by their position under the parent, counted from 1 in the
    // script: GetChild(1) here becomes child 2 in the call.
    script::KProgram vector = partition_programs::CellCall(*session_, *rowPart, *second, "GetPartitionVector");
    EXPECT_EQ(Text(vector), "GetPartitionVector(GetPartitionChild(GetPartitionRoot('Complete set', 'expr'), 2))");
    // The reference reaches the same cell when it runs.
    ASSERT_TRUE(session_->RunProfileProgram(vector));

    EXPECT_EQ(partition_programs::NextPartSubsetName(*session_), "PartSubset_0");
    // Creating a variable of that name takes number 0, so the next free name is PartSubset_1. The
    // type of the variable plays no part.
    ASSERT_NE(session_->CreateVariable(script::GetType<int>(), "PartSubset_0"), nullptr);
    EXPECT_EQ(partition_programs::NextPartSubsetName(*session_), "PartSubset_1");
    session::Groups* groups = session_->GetCurrentGroups(true);
    // Two calls in a row must give different names although no group is created between them, so
    // the number moves on with the asking.
    const std::string a = partition_programs::NextPartGroupName(*groups);
    const std::string b = partition_programs::NextPartGroupName(*groups);
    EXPECT_EQ(a.rfind("PartGroup", 0), 0u);
    // Position 9 is just behind the word PartGroup. The rest is compared as a number, since as
    // text 10 would come before 9.
    EXPECT_LT(std::stoi(a.substr(9)), std::stoi(b.substr(9)));
}

TEST_F(PartitionWindowTest, TheBarsShowThePathTheMembersAndTheShownProfile) {
    auto w = Open(true, true);
    Partitioning* part = w->Result();
    PartInfoList info;
    PartEntryList entries;
    // With every cell selected there is no single cell to describe, so both bars must be empty.
    for (PartitioningGroup* g : part->Groups()) g->selected = true;
    info.Fill(w.get());
    entries.SetFrame(w.get());
    EXPECT_EQ(info.topLevelItemCount(), 0);
    EXPECT_EQ(entries.List()->Model()->Entries().size(), 0u);

    for (PartitioningGroup* g : part->Groups()) g->selected = false;
    part->GetRoot()->selected = true;
    info.Fill(w.get());
    // The root's path is one line: level 0 and 36 members. The third column is empty, because the
    // root has no parent to compare its spread with.
    ASSERT_EQ(info.topLevelItemCount(), 1);
    EXPECT_EQ(info.topLevelItem(0)->text(0), "0");
    EXPECT_EQ(info.topLevelItem(0)->text(1), QString::number(testing_support::kClusterRows));
    EXPECT_TRUE(info.topLevelItem(0)->text(2).isEmpty());

    part->GetRoot()->selected = false;
    PartitioningGroup* child = part->GetRoot()->GetChild(0);
    child->selected = true;
    info.Fill(w.get());
    // The path runs from the root down to the chosen cell, so the child is the second line.
    ASSERT_EQ(info.topLevelItemCount(), 2);
    char ratio[32];
    // The third column is the cell's standard deviation divided by its parent's, with two
    // decimals: 0.5 under a parent of 2.0 would read 0.25.
    std::snprintf(ratio, sizeof ratio, "%.2f", static_cast<double>(child->stdDev) / part->GetRoot()->stdDev);
    EXPECT_EQ(info.topLevelItem(1)->text(2), ratio);
    // The bar still has its frame from SetFrame, but the selection was changed behind its back
    // through the flags, so it has to be filled again.
    entries.FillEntries();
    // The members must appear in the order the cell holds them, not just as the same set.
    EXPECT_EQ(entries.List()->Model()->Entries(), std::vector<int>(child->members.begin(), child->members.end()));

    // A cell profile as the window profile: the Profiles bar shows it only while "Show Profile" is on.
    script::KProgram p = partition_programs::CellCall(*session_, *part, *child, "GetPartitionVector");
    // The program is run before the curve is made from it, so that it has a result.
    ASSERT_TRUE(session_->RunProfileProgram(p));
    const session::CurveItem profile(p, PartitionFrame::kProfileColour, false);
    w->ShowProfile(&profile);
    PartCurveDlg curve;
    // The window has a profile by now but does not show it, and the bar must stay empty until
    // command 448 turns showing on.
    curve.Refresh(w.get());
    EXPECT_TRUE(curve.ProgramEdit()->toPlainText().isEmpty());
    w->OnCommand(448);
    curve.Refresh(w.get());
    EXPECT_NE(curve.ProgramEdit()->toPlainText().indexOf("GetPartitionVector"), -1);
    // The child is compared with its own vector, so its similarity must be 100, give or take
    // rounding.
    EXPECT_NEAR(child->similarity, 100.0f, 0.01f);
}

TEST_F(PartitionWindowTest, TheStateRoundTripsAndAStaleLayerLeavesTheWindowEmpty) {
    auto w = Open(true, true);
    // The mode and the shown profile are both moved away from what a new window starts with, so
    // that the restored values can only come from the text.
    w->SetViewMode(33046);
    w->OnCommand(448);
    std::ostringstream out;
    {
        XmlWriter writer(out);
        XmlWriteNode frame(writer, "Frame");
        w->WriteState(writer);
    }
    const std::string text = out.str();
    EXPECT_NE(text.find("<Layer Name=\"expr\""), std::string::npos) << text;
    EXPECT_NE(text.find("View=\"2\""), std::string::npos) << text;
    EXPECT_NE(text.find("Shown=\"1\""), std::string::npos) << text;

    // Built without a layer, so the layer has to be found through the name in the stored state.
    PartitionFrame restored(true, subset_, nullptr, *session_, &palettes_);
    {
        std::istringstream in(text);
        XmlReader reader(in);
        XmlReadNode frame(reader, "Frame");
        restored.ReadState(reader);
        EXPECT_TRUE(reader.Ok());
    }
    EXPECT_EQ(restored.LayerVariable(), session_->FindVariable("expr"));
    EXPECT_EQ(restored.ViewMode(), 2);
    EXPECT_TRUE(restored.ProfileShown());
    // The same object as in the first window: the restored one finds the session's partitioning
    // again and makes no copy of its own.
    EXPECT_EQ(restored.Result(), w->Result());

    std::string stale = text;
    // The piece replaced is 11 characters long, quotes included, and names a layer the session
    // does not have.
    stale.replace(stale.find("Name=\"expr\""), 11, "Name=\"gone\"");
    PartitionFrame empty(true, subset_, nullptr, *session_, &palettes_);
    std::istringstream in(stale);
    XmlReader reader(in);
    XmlReadNode frame(reader, "Frame");
    empty.ReadState(reader);
    // A layer name that leads nowhere leaves the window without layer and without result.
    EXPECT_EQ(empty.LayerVariable(), nullptr);
    EXPECT_EQ(empty.Result(), nullptr);
    // Revalidation moves it to the layer that has a partitioning; "other" has none of this direction.
    EXPECT_TRUE(empty.Revalidate());
    EXPECT_EQ(empty.LayerVariable(), session_->FindVariable("expr"));
    const auto choices = empty.LayerChoices();
    // The layer "other" exists in the session but is not offered, because it has no partitioning
    // for this direction.
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].first, "expr");
}

TEST_F(PartitionWindowTest, TheStatisticsWizardsCallOfEachArrayBecomesTheWindowProfile) {
    testing_support::ScopedProfile settings;
    auto w = Open(true, true);
    ScopedBoxAnswers boxes;
    // Set up before command 846, which opens the wizard and comes back only when it is closed. The
    // whole walk through its pages therefore takes place in this callback.
    testing_support::OnNextModal drive([](QWidget* dialog) {
        auto* wizard = qobject_cast<StatWizardSheet*>(dialog);
        if (!wizard) return;
        // Cells of genes are compared with a value per array: a statistic of each array, and no other choice.
        EXPECT_TRUE(
            platform::qt::FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kColumnsId)->isChecked());
        EXPECT_FALSE(
            platform::qt::FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kRowsId)->isEnabled());
        wizard->next();
        EXPECT_TRUE(testing_support::ChooseStatistic(*wizard, "Mean"));
        wizard->next();
        QTest::mouseClick(testing_support::WizardButton(*wizard, StatWizardSheet::kFinishId), Qt::LeftButton);
        // If Finish did not close the wizard, it is rejected here, so that the test fails on its
        // checks instead of waiting for ever inside the command.
        if (wizard->isVisible()) wizard->reject();
    });
    // Opening the window ran a script, so the stack is measured here and only the growth is
    // checked at the end.
    const std::size_t steps = session_->UndoStack().size();
    w->OnCommand(846);
    // The checks inside the callback mean nothing if it never ran, so this comes before everything
    // else.
    ASSERT_TRUE(drive.Seen());
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_NE(w->WindowProfile(), nullptr);
    EXPECT_EQ(Text(w->WindowProfile()->GetProgram()), "ColMean('expr', 'Complete set')");
    // The same statistic is calculated by a program of the test's own and serves as the expected
    // profile.
    script::KProgram direct = session_->NewProgram();
    ASSERT_TRUE(direct.SetSource("ColMean('expr','Complete set')"));
    ASSERT_TRUE(session_->RunProfileProgram(direct));
    const auto& expected = *static_cast<const RefTable*>(direct.GetResultValue()->value);
    const RefTable& shown = w->WindowProfile()->GetValue();
    // Stops on different lengths, which keeps the loop below within both tables.
    ASSERT_EQ(shown.Count(), expected.Count());
    for (std::size_t i = 0; i < shown.Count(); ++i) EXPECT_EQ(shown.At(i).value, expected.At(i).value) << i;
    EXPECT_EQ(session_->UndoStack().size(), steps + 1) << "one undo step";
}

TEST_F(PartitionWindowTest, ZoomingKeepsTheOneSelectedCellInTheMiddle) {
    auto w = Open(true, true);
    Partitioning* part = w->Result();
    Picture(*w);
    for (PartitioningGroup* g : part->Groups()) g->selected = false;
    // The last child is taken, so that centring has some way to move the view. The selection is
    // made by the flags alone.
    PartitioningGroup* cell = part->GetRoot()->GetChild(part->GetRoot()->ChildCount() - 1);
    cell->selected = true;
    // Four zoom steps, so that an error in each step could add up and show.
    for (int i = 0; i < 4; ++i) w->OnCommand(33048);
    Picture(*w);
    const QPoint c = CentreOf(*cell);
    const QSize client = w->View().viewport()->size();
    // Both directions may be off by up to 3 pixels, which leaves room for whole-number rounding of
    // scroll positions and cell edges.
    EXPECT_NEAR(c.x(), client.width() / 2, 3);
    EXPECT_NEAR(c.y(), client.height() / 2, 3);
    // Shows that the drawing really outgrew the window: had it still fitted, there would be no
    // range to scroll and the zoom would not have been put to the test.
    EXPECT_GT(w->View().horizontalScrollBar()->maximum(), 0);
}

} // namespace partition_window_test
