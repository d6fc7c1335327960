// The side panes of the data-matrix window on a session made by script: profiles added, edited, sorted,
// deleted and dragged to the other side; the histogram range; the splitter; the layer tree and the
// information pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <cmath>
#include <memory>

#include "dialogs/curve_list_box.h"
#include "dialogs/drag_arrow.h"
#include "dialogs/entries/data_point_dlg.h"
#include "dialogs/entries/testing/profile_dialog_answers.h"
#include "foundation/progress_link.h"
#include "platform/profile.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"
#include "script/core/variable_info.h"
#include "script/core/variable_record.h"
#include "script/ide/list_ctrls.h"
#include "script/registration/builtin_registration.h"
#include "session/curve_list.h"
#include "session/default_colour_position.h"
#include "session/default_colours.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"
#include "platform/qt/testing/gui_testing.h"
#include "views/matrix/tests/matrix_test_support.h"
#include "views/matrix/col_top_pane.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/info_pane.h"
#include "views/matrix/pane_layout.h"
#include "views/matrix/right_top_view.h"
#include "views/matrix/side_panes.h"

using session::CurveItem;
using session::CurveList;
using session::GetDefaultColourDark;
using session::KTableInfo;
using session::Session;
using session::SetDefaultColourPosition;

namespace {

using testing_support::PixelAt;

using views::KDendrFrame;
using views::SplitTrack;

// ---- splitter layout ----

struct ColumnCase {
    const char* name;
    int width;
    int xPane3;
    int want0, want1, want2;
};

TEST(PaneLayout, ColumnsKeepTheSidesAndTheMatrixTakesTheRest) {
    // XPane1 185, the matrix's ideal 300, XPane3 with the scroll bar's width 15 as its minimum; bars 5.
    const ColumnCase cases[] = {
        {"widening enlarges only the matrix", 1000, 185, 185, 620, 185},
        {"narrower, the matrix gives way", 400, 185, 185, 20, 185},
        {"shortfall beyond the matrix", 360, 185, 185, 1, 164},
        {"tiny", 200, 185, 175, 1, 14},
        {"XPane3 below the bar's width hides the column", 800, 10, 185, 605, 0},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SplitTrack> cols{{185, 0, 0}, {300, 0, 0}, {c.xPane3, 15, 0}};
        views::LayoutSplitColumns(cols, c.width, 5);
        EXPECT_EQ(cols[0].current, c.want0);
        EXPECT_EQ(cols[1].current, c.want1);
        EXPECT_EQ(cols[2].current, c.want2);
        EXPECT_EQ(cols[0].current + cols[1].current + cols[2].current + 10 <= c.width, true);
    }
}

TEST(PaneLayout, ALowWindowGivesTheTopRowNothingAndBarsAreGrabbedBesideThem) {
    std::vector<SplitTrack> rows{{157, 0, 0}, {400, 19, 0}};
    views::LayoutSplitRows(rows, 500, 5);
    EXPECT_EQ(rows[0].current, 157);
    EXPECT_EQ(rows[1].current, 500 - 157 - 5);
    views::LayoutSplitRows(rows, 30, 5);
    EXPECT_EQ(rows[0].current, 6);
    EXPECT_EQ(rows[1].current, 19);
    // Row 1 cannot have its minimum: row 0 gets nothing.
    views::LayoutSplitRows(rows, 20, 5);
    EXPECT_EQ(rows[0].current, 0);
    EXPECT_EQ(rows[1].current, 20);

    std::vector<SplitTrack> cols{{185, 0, 185}, {300, 0, 300}, {185, 15, 185}};
    std::vector<SplitTrack> r{{157, 0, 157}, {400, 19, 400}};
    // The bar right of column 0 spans 185..189; its zone reaches 2 pixels beyond on both sides.
    EXPECT_EQ(views::SplitHitTest(cols, r, 5, 183, 300), 201);
    EXPECT_EQ(views::SplitHitTest(cols, r, 5, 191, 300), 201);
    EXPECT_EQ(views::SplitHitTest(cols, r, 5, 192, 300), 0);
    EXPECT_EQ(views::SplitHitTest(cols, r, 5, 182, 300), 0);
    EXPECT_EQ(views::SplitHitTest(cols, r, 5, 185 + 5 + 300 + 1, 300), 202);
    EXPECT_EQ(views::SplitHitTest(cols, r, 5, 50, 158), 101);
    EXPECT_EQ(views::SplitHitTest(cols, r, 5, 186, 158), 301);

    // Dragging the bar before the last column to the right narrows the last column.
    views::TrackSplitColumn(cols, 5, 1, 185 + 5 + 300 + 40);
    EXPECT_EQ(cols[2].ideal, 145);
    views::TrackSplitColumn(cols, 5, 0, 100);
    EXPECT_EQ(cols[0].ideal, 100);
    // Below the minimum the column disappears.
    views::TrackSplitColumn(cols, 5, 1, 185 + 5 + 300 + 180);
    EXPECT_EQ(cols[2].ideal, 0);
}

// ---- profile view rules ----

TEST(ProfileViews, ScaleNumberModeAndTips) {
    views::CurvePositions p;
    p.ComputeScale(2.0f, 2.0f, 100);
    // A zero range becomes 1 around the value: every point in the middle.
    EXPECT_EQ(p.Position(2.0f), 50);
    p.ComputeScale(0.0f, 10.0f, 110);
    EXPECT_FLOAT_EQ(p.offset, -0.5f);
    EXPECT_FLOAT_EQ(p.scale, 10.0f);
    EXPECT_EQ(p.Position(0.0f), 5);
    EXPECT_EQ(p.Span(0.5f), 5);

    EXPECT_TRUE(views::UseNumberMode(true, 16, 9));
    EXPECT_FALSE(views::UseNumberMode(true, 16, 10));
    EXPECT_FALSE(views::UseNumberMode(true, 4, 2));
    EXPECT_FALSE(views::UseNumberMode(false, 16, 2));
    EXPECT_TRUE(views::DrawMarkers(4, 200));
    EXPECT_FALSE(views::DrawMarkers(4, 201));
    EXPECT_FALSE(views::DrawMarkers(3, 1));

    EXPECT_EQ(views::CurveTipText(KElement(1.5f, 0.0f)), "1.5");
    EXPECT_EQ(views::CurveTipText(KElement(1.5f, 0.25f)), "(1.5,0.25)");
    // An absent pair shows its value 0 and its error -1 bracketed.
    const std::string absent = views::CurveTipText(KElement::Absent());
    EXPECT_EQ(absent.rfind("(0.000,-1", 0), 0u) << absent;
}

TEST(ProfileViews, HistogramZoomSteps) {
    const double want[] = {1, 2, 3, 5, 10, 20, 30, 50, 100};
    for (int p = 0; p < 9; ++p)
        EXPECT_EQ(views::HistogramZoom(p), want[p]) << p;
    EXPECT_EQ(views::HistogramZoom(25), 2000000.0);
}

// ---- the range model ----

views::HistogramRange RangeOver(std::vector<std::uint32_t> bins, std::int64_t cells) {
    views::HistogramRange r;
    r.shown.bins = std::move(bins);
    r.shown.bins.resize(500, 0);
    r.shown.cells = cells;
    r.shown.valid = true;
    r.shown.minimum = 0.0f;
    r.shown.maximum = 499.0f;
    r.paneWidth = 10 * 2 + 31 + 499;
    return r;
}

TEST(HistogramRange, ArrowsPushEachOtherAndDoubleClicksGoToTheTallestBin) {
    std::vector<std::uint32_t> bins(500, 1);
    bins[100] = 9;
    views::HistogramRange r = RangeOver(bins, 1000);
    r.Reset();
    EXPECT_EQ(r.modeBin, 100);
    EXPECT_EQ(r.lowerBin, 100);
    EXPECT_EQ(r.upperBin, 100);
    EXPECT_FLOAT_EQ(r.Lower(), 100.0f);
    // One pixel per bin: the min arrow's left edge at histLeft + 13 + b is bin b.
    r.DragMin(10 + 13 + 300);
    EXPECT_EQ(r.lowerBin, 300);
    EXPECT_EQ(r.upperBin, 301); // pushed along
    EXPECT_EQ(r.maxArrowX, r.minArrowX + 10);
    r.DragMax(10 + 23 + 50);
    EXPECT_EQ(r.upperBin, 50);
    EXPECT_EQ(r.lowerBin, 49); // pushed back
    EXPECT_FLOAT_EQ(r.Upper(), 50.0f);
    r.DoubleClickMax();
    EXPECT_EQ(r.upperBin, 100);
    r.DragMin(10 + 13 + 200);
    r.DoubleClickMin();
    EXPECT_EQ(r.lowerBin, 100);
    // The max arrow stayed where the min arrow pushed it: bins 100..201 hold 9 + 101 of 1000 cells.
    EXPECT_EQ(r.upperBin, 201);
    EXPECT_EQ(r.RangeText(), "Range [100.00,201.00]: 11.00%.");
    // Far beyond the right end: the last usable bin.
    r.DragMax(100000);
    EXPECT_EQ(r.upperBin, 499);
}

TEST(HistogramRange, EmptyAndAllAbsentLabels) {
    views::HistogramRange empty;
    EXPECT_EQ(empty.RangeText(), "Empty Subset.");
    EXPECT_EQ(empty.AbsentText(), "");
    views::HistogramRange absent = RangeOver({}, 20);
    absent.shown.absent = 20;
    EXPECT_EQ(absent.AbsentText(), "Percentage absent: 100.00 %.");
    EXPECT_EQ(absent.RangeText(), "Only absent values.");
}

// ---- the window ----

// Five genes over four arrays; gene 2 lacks array 3.
const char* kScript = R"(CreateSession(5, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
SetDataVal(l, 1, 1, -2); SetDataVal(l, 1, 2, -1); SetDataVal(l, 1, 3, 0); SetDataVal(l, 1, 4, 1);
SetDataVal(l, 2, 1, 4); SetDataVal(l, 2, 2, 1); SetDataVal(l, 2, 4, 3);
SetDataVal(l, 3, 1, 3); SetDataVal(l, 3, 2, 2); SetDataVal(l, 3, 3, 1); SetDataVal(l, 3, 4, -1);
SetDataVal(l, 4, 1, 0); SetDataVal(l, 4, 2, -1); SetDataVal(l, 4, 3, 2); SetDataVal(l, 4, 4, 0);
SetDataVal(l, 5, 1, 2); SetDataVal(l, 5, 2, 2); SetDataVal(l, 5, 3, 1); SetDataVal(l, 5, 4, -2);
)";

constexpr int kSides = 185 + 185 + 2 * KDendrFrame::kSplitterBar;

struct PanesFixture : testing::Test {
    std::unique_ptr<Session> session;
    std::unique_ptr<KDendrFrame> window;
    // Boxes are read and closed; the profile dialogs answered in turn as a person would.
    testing_support::ScopedBoxAnswers boxes;
    testing_support::ProfileDialogAnswers dialogs;
    std::vector<std::string>& answers = dialogs.answers;
    std::vector<std::string>& questions = dialogs.shown;

    void SetUp() override { views::SharedProfileSwitches() = {}; }
    void TearDown() override { window.reset(); }

    void Open(const std::string& more = "") {
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = session->NewProgram();
        program.SetSource(std::string(kScript) + more);
        program.Run(ProgressLink());
        window =
            std::make_unique<KDendrFrame>(*session, session->FindVariable("expr"), *session->CompleteSet());
        window->resize(kSides + 16 * 4 + 40, 157 + 16 * 5 + 60);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    CurveList& Rows() { return *window->ProfileList(true); }
};

TEST_F(PanesFixture, ProfilesAddedThroughTheCommandAreDrawnAndUndoneAsOneStep) {
    Open();
    // Two profiles at once, chosen on the sheet's entry page: arrays 1 and 2 as row profiles.
    SetDefaultColourPosition(3);
    answers = {"entries:1,2"};
    ASSERT_TRUE(window->IsProfileCommandEnabled(436));
    ASSERT_TRUE(window->OnProfileCommand(436));
    ASSERT_EQ(Rows().Size(), 2u);
    const CurveItem& first = Rows().Items().front();
    const CurveItem& second = Rows().Items().back();
    // The first takes the sheet's colour (the cycle's next), the next the first darkened default colour
    // from the list's size on that is not in use.
    EXPECT_EQ(static_cast<std::uint32_t>(first.Colour()), GetDefaultColourDark(3).Value());
    EXPECT_EQ(static_cast<std::uint32_t>(second.Colour()), GetDefaultColourDark(1).Value());
    EXPECT_EQ(window->Side().rowList->count(), 2);

    // The curve of the first profile passes through its value at each row's centre.
    views::KRowCurvesView* view = window->Side().rowCurves;
    ASSERT_TRUE(view->isVisible());
    QApplication::processEvents();
    const QImage img = view->grab().toImage();
    const views::CurvePaintInput in = window->CurveInput(true);
    EXPECT_FLOAT_EQ(in.min, -2.0f);
    EXPECT_FLOAT_EQ(in.max, 4.0f);
    views::CurvePositions pos;
    pos.ComputeScale(in.min, in.max, view->width());
    // Row 4 is left out: both profiles read 2 there and the second is drawn over the first.
    const float values[] = {-2, 4, 3, 0};
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r << " x " << pos.Position(values[r]));
        const int x = pos.Position(values[r]);
        EXPECT_EQ(PixelAt(img, x, r * 16 + 8), ColorRef::FromValue(static_cast<std::uint32_t>(first.Colour())));
    }

    // One undo step takes both away.
    session->Undo();
    EXPECT_EQ(Rows().Size(), 0u);
}

TEST_F(PanesFixture, ClickSelectsTheNearestProfileAndTheMenuDeletesAndUndoBringsItBack) {
    Open();
    answers = {"entries:1,3"};
    ASSERT_TRUE(window->OnProfileCommand(436));
    views::KRowCurvesView* view = window->Side().rowCurves;
    QApplication::processEvents();
    const views::CurvePaintInput in = window->CurveInput(true);
    views::CurvePositions pos;
    pos.ComputeScale(in.min, in.max, view->width());
    // Row 0: array 1 reads -2, array 3 reads 0; a click near 0 picks the second profile.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(pos.Position(0.0f) + 3, 8));
    ASSERT_NE(window->GetSelectedProfile(), nullptr);
    EXPECT_EQ(window->GetSelectedProfile(), &Rows().Items().back());
    EXPECT_EQ(window->Source().currentRow, 0);
    // 15 pixels or more from every point: nothing new is chosen.
    CurveItem* before = window->GetSelectedProfile();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() - 1, 8));
    EXPECT_EQ(window->GetSelectedProfile(), before);

    const std::string text = [&] {
        std::ostringstream os;
        before->GetProgram().Print(os);
        return os.str();
    }();
    ASSERT_TRUE(window->OnProfileCommand(10013));
    EXPECT_EQ(Rows().Size(), 1u);
    EXPECT_EQ(window->GetSelectedProfile(), nullptr);
    EXPECT_FALSE(window->IsProfileCommandEnabled(10013));
    session->Undo();
    ASSERT_EQ(Rows().Size(), 2u);
    std::ostringstream back;
    Rows().Items().back().GetProgram().Print(back);
    EXPECT_EQ(back.str(), text);
}

TEST_F(PanesFixture, EditSortAndStoreTheSelectedProfile) {
    Open();
    answers = {"Column(LayerByName(\"expr\"), 1)"};
    ASSERT_TRUE(window->OnProfileCommand(436));
    window->SelectProfile(&Rows().Items().front(), true);
    ASSERT_TRUE(window->GetSelectedProfile());

    // Edit: the prompt shows the program; the new text is run and undo gives the old one back.
    answers = {"Column(LayerByName(\"expr\"), 2)"};
    ASSERT_TRUE(window->OnProfileCommand(10026));
    EXPECT_NE(questions.back().find("Column"), std::string::npos);
    EXPECT_FLOAT_EQ(Rows().Items().front().GetValue().At(0).value, -1.0f);
    auto text = [&] {
        std::ostringstream os;
        Rows().Items().front().GetProgram().Print(os);
        return os.str();
    };
    EXPECT_NE(text().find(", 2)"), std::string::npos);
    session->Undo();
    EXPECT_NE(text().find(", 1)"), std::string::npos) << text();
    session->Redo();
    EXPECT_NE(text().find(", 2)"), std::string::npos) << text();
    // A text that does not compile changes nothing.
    // The editor says why and stays open; the person then cancels it.
    answers = {"Column((", ""};
    EXPECT_FALSE(window->OnProfileCommand(10026));
    EXPECT_FLOAT_EQ(Rows().Items().front().GetValue().At(0).value, -1.0f);

    // Sort: the rows follow the profile's values (array 2: -1, 1, 2, -1, 2).
    window->SelectProfile(&Rows().Items().front(), true);
    ASSERT_TRUE(window->OnProfileCommand(557));
    const auto& order = session->CompleteSet()->GetSubset().Rows().Entries();
    ASSERT_EQ(order.size(), 5u);
    const RefTable& v = Rows().Items().front().GetValue();
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LE(v.At(order[i - 1]).value, v.At(order[i]).value) << i;

    // Store: once into the pool under the proposed name; a second time is refused.
    answers = {"Profile_0"};
    window->SelectProfile(&Rows().Items().front(), true);
    ASSERT_TRUE(window->OnProfileCommand(10027));
    EXPECT_EQ(questions.back(), "Profile_0");
    EXPECT_NE(session->FindVariable("Profile_0"), nullptr);
    EXPECT_FALSE(window->OnProfileCommand(10027));
}

// A new text the session cannot run gives the profile its text before back, though both declare the same
// variable.
TEST_F(PanesFixture, AnEditedProfileThatFailsToRunKeepsItsOldText) {
    Open();
    answers = {"Column(LayerByName(\"expr\"), 1)"};
    ASSERT_TRUE(window->OnProfileCommand(436));
    window->SelectProfile(&Rows().Items().front(), true);
    answers = {"integer c = 2; Column(LayerByName(\"expr\"), c)"};
    ASSERT_TRUE(window->OnProfileCommand(10026));
    auto text = [&] {
        std::ostringstream os;
        Rows().Items().front().GetProgram().Print(os);
        return os.str();
    };
    const std::string before = text();
    EXPECT_EQ(before, "integer c=2;\nColumn(LayerByName(\"expr\"), 'c');\n");
    window->SelectProfile(&Rows().Items().front(), true);
    answers = {"integer c = 99; Column(LayerByName(\"expr\"), c)"};
    EXPECT_FALSE(window->OnProfileCommand(10026));
    EXPECT_EQ(text(), before);
    EXPECT_FLOAT_EQ(Rows().Items().front().GetValue().At(0).value, -1.0f);
}

TEST_F(PanesFixture, StoreProfileProposesANameNotInUseAfterADeletionOrALoadedOne) {
    Open();
    for (const char* source : {"Column(LayerByName(\"expr\"), 1)", "Column(LayerByName(\"expr\"), 2)",
                               "Column(LayerByName(\"expr\"), 3)"}) {
        script::KProgram p = session->NewProgram();
        p.SetSource(source);
        ASSERT_TRUE(session->RunProfileProgram(p));
        window->AddProfile(CurveItem(p, static_cast<std::int32_t>(GetDefaultColourDark(1).Value()), false),
                           true);
    }
    // Stores the profile under `name` (an empty name cancels) and gives the name the dialog proposed; -1 is
    // the last profile.
    const auto store = [&](int i, const std::string& name) {
        answers = {name};
        window->SelectProfile(i < 0 ? &Rows().Items().back() : &*std::next(Rows().Items().begin(), i), true);
        const std::size_t before = questions.size();
        window->OnProfileCommand(10027);
        return questions.size() > before ? questions.back() : std::string("no dialog");
    };
    EXPECT_EQ(store(0, "Profile_0"), "Profile_0");
    EXPECT_EQ(store(1, "Profile_1"), "Profile_1");
    // The first stored profile goes: its name is free again, but the counter only grows.
    session::ActionList actions;
    std::vector<std::string> names{"Profile_0"};
    session->DeleteVariables(names, actions);
    ASSERT_EQ(session->FindVariable("Profile_0"), nullptr);
    // A name the session holds already, as a loaded session may, is passed over.
    ASSERT_NE(session->CreateVariable(script::GetType<RefTable>(), "Profile_3"), nullptr);
    const std::string next = store(-1, "");
    EXPECT_EQ(next, "Profile_2");
    EXPECT_EQ(session->FindVariable(next), nullptr) << "a proposal that OK would refuse";
    EXPECT_EQ(store(-1, ""), "Profile_4");
    EXPECT_EQ(store(-1, "Profile_5"), "Profile_5");
    EXPECT_NE(session->FindVariable("Profile_5"), nullptr);
}

TEST_F(PanesFixture, PlotSelectionMakesOneProfilePerSelectedEntryOverTheOtherAxis) {
    Open();
    // Nothing selected: no profile.
    answers = {"rows"};
    EXPECT_FALSE(window->OnProfileCommand(205));
    // Cancelled: none either.
    session->GetSelection(true)->Toggle(1);
    session->GetSelection(true)->Toggle(3);
    answers = {""};
    EXPECT_FALSE(window->OnProfileCommand(205));
    answers = {"rows"};
    ASSERT_TRUE(window->OnProfileCommand(205));
    // Genes become column profiles.
    EXPECT_EQ(window->ProfileList(false)->Size(), 2u);
    answers = {"rows"};
    ASSERT_TRUE(window->OnProfileCommand(206));
    // The session tells the window of the selection change.
    window->AxisNotice(0, true);
    EXPECT_EQ(window->ProfileList(false)->Size(), 3u);
    // The average of genes 2 and 4 over array 1: (4 + 0) / 2.
    EXPECT_FLOAT_EQ(window->ProfileList(false)->Items().back().GetValue().At(0).value, 2.0f);
    EXPECT_TRUE(window->Side().colCurves->isVisible());
    // The selection view counts the selected rows shown.
    EXPECT_EQ(window->SelectedShownCount(true), 2);
}

TEST_F(PanesFixture, DraggingTheRowProfilesMovesTheirTabAndViewToTheOtherSide) {
    Open();
    answers = {"Column(LayerByName(\"expr\"), 1)"};
    ASSERT_TRUE(window->OnProfileCommand(436));
    views::SidePanes& side = window->Side();
    views::KRowCurvesView* view = side.rowCurves;
    ASSERT_EQ(view->parentWidget(), side.rowAxis);
    ASSERT_EQ(side.topLeft->ProfilesTab(), side.rowList);
    // Dropped on its own client area: nothing happens.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(view->Dragging());
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    EXPECT_FALSE(window->ProfilesRight());

    // Dropped on the right-hand lower pane: the tab and the view move, the same objects.
    const QPoint target = view->mapFromGlobal(side.rightLower->mapToGlobal(QPoint(20, 20)));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_TRUE(window->ProfilesRight());
    EXPECT_EQ(view->parentWidget(), side.rightLower);
    EXPECT_EQ(side.rightLower->CurvesView(), view);
    EXPECT_EQ(side.rightTop->ProfilesTab(), side.rowList);
    EXPECT_EQ(side.topLeft->ProfilesTab(), nullptr);
    EXPECT_EQ(side.rowList->count(), 1);
    // The column profiles tab is still found after the row tab came in before it.
    side.rightTop->ShowColumnProfilesTab();
    EXPECT_EQ(side.rightTop->CurrentView(), side.colList);

    // Back to the left, and moving to the side they are on only shows the view there.
    window->MoveRowProfiles(false);
    EXPECT_FALSE(window->ProfilesRight());
    EXPECT_EQ(view->parentWidget(), side.rowAxis);
    window->MoveRowProfiles(false);
    EXPECT_EQ(side.rowAxis->CurrentView(), view);
}

TEST_F(PanesFixture, MovingTheRangeArrowsChangesTheClipProposal) {
    Open();
    views::KRightTopView* hist = window->Side().rightTop->Histogram();
    window->Side().rightTop->ShowView(0);
    QApplication::processEvents();
    views::HistogramRange& r = hist->Range();
    ASSERT_TRUE(r.shown.valid);
    EXPECT_FLOAT_EQ(r.shown.minimum, -2.0f);
    EXPECT_FLOAT_EQ(r.shown.maximum, 4.0f);
    EXPECT_EQ(hist->AbsentLabel(), "Percentage absent: 5.00 %.");
    const float lower = window->HistogramLower();
    // Drag the max arrow 30 pixels right and the min arrow 10 pixels left, with the mouse.
    KDragArrow* maxArrow = hist->MaxArrow();
    KDragArrow* minArrow = hist->MinArrow();
    const int maxBefore = r.upperBin;
    QTest::mousePress(maxArrow, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(maxArrow, QPoint(35, 5));
    QTest::mouseRelease(maxArrow, Qt::LeftButton, Qt::NoModifier, QPoint(35, 5));
    EXPECT_GT(r.upperBin, maxBefore);
    EXPECT_GT(window->HistogramUpper(), lower);
    EXPECT_FLOAT_EQ(window->HistogramUpper(), r.Value(r.upperBin));
    QTest::mousePress(minArrow, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(minArrow, QPoint(-200, 5));
    QTest::mouseRelease(minArrow, Qt::LeftButton, Qt::NoModifier, QPoint(-200, 5));
    EXPECT_EQ(r.lowerBin, 0);
    EXPECT_FLOAT_EQ(window->HistogramLower(), -2.0f);
    EXPECT_EQ(hist->RangeLabel().left(13), "Range [-2.00,");
    // The zoom spin only changes the drawing.
    hist->Zoom()->setValue(25);
    EXPECT_FLOAT_EQ(window->HistogramLower(), -2.0f);
}

TEST_F(PanesFixture, BarsAreDraggedAndTheSizesKept) {
    Open();
    window->resize(kSides + 300, 500);
    QApplication::processEvents();
    const int matrixX = window->MatrixPane()->x();
    ASSERT_EQ(matrixX, 185 + KDendrFrame::kSplitterBar);
    // Pressed 2 pixels inside the row-axis pane, next to the bar, and dragged 40 pixels right.
    QWidget* left = window->Side().rowAxis;
    const QPoint press(left->width() - 1, 50), to(left->width() + 39, 50);
    QTest::mousePress(left, Qt::LeftButton, Qt::NoModifier, press);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), left->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(left, &move);
    QTest::mouseRelease(left, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(window->RowStripWidth(), 225);
    EXPECT_EQ(window->MatrixPane()->x(), 225 + KDendrFrame::kSplitterBar);
    // The right column kept its width; the matrix gave up the 40 pixels.
    EXPECT_EQ(window->Side().rightTop->width(), 185);
    // The bar before the right column, grabbed in the gap itself and dragged 30 pixels left, widens it.
    const int gapX = window->Side().rightTop->x() - 3;
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(gapX, 300));
    QTest::mouseMove(window.get(), QPoint(gapX - 30, 300));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(gapX - 30, 300));
    EXPECT_EQ(window->Side().rightTop->width(), 215);
    // The bar below the top row, dragged 20 pixels down.
    const int gapY = window->MatrixPane()->y() - 3;
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, gapY));
    QTest::mouseMove(window.get(), QPoint(300, gapY + 20));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, gapY + 20));
    EXPECT_EQ(window->ColStripHeight(), 177);
    window->SavePaneSizes();
    EXPECT_EQ(platform::AppProfile().GetProfileInt("Windows", "XPane1", 0), 225);
    EXPECT_EQ(platform::AppProfile().GetProfileInt("Windows", "XPane3", 0), 215);
    EXPECT_EQ(platform::AppProfile().GetProfileInt("Windows", "YPane1", 0), 177);
    window->SetPaneSizes(185, 157);
    window->Side().xPane3 = 185;
    window->SavePaneSizes();
}

TEST_F(PanesFixture, ProfileCommandsWaitWhileACalculationRuns) {
    Open();
    answers = {"Column(LayerByName(\"expr\"), 1)"};
    ASSERT_TRUE(window->OnProfileCommand(436));
    window->SelectProfile(&Rows().Items().front(), true);
    session->CalculationRunningFlag() = true;
    for (int id : {436, 739, 205, 206, 736, 10026, 438, 10013, 737, 557, 10029, 33072, 10027, 33071}) {
        EXPECT_FALSE(window->IsProfileCommandEnabled(id)) << id;
        EXPECT_FALSE(window->OnProfileCommand(id)) << id;
    }
    EXPECT_EQ(Rows().Size(), 1u);
    session->CalculationRunningFlag() = false;
    EXPECT_TRUE(window->IsProfileCommandEnabled(10013));
    EXPECT_FALSE(window->IsProfileCommandEnabled(99999));
}

TEST_F(PanesFixture, SelectionAndOrderTexts) {
    Open();
    views::KSelectionView* sel = window->Side().topLeft->Selection();
    session->GetSelection(true)->Toggle(0);
    window->Side().SelectionTouched();
    sel->Fill();
    EXPECT_EQ(sel->RowLabel()->text(), "Selection Rows: 1 selected");
    EXPECT_EQ(sel->ColLabel()->text(), "Selection Columns: 0 selected");
    EXPECT_EQ(sel->RowText()->toPlainText(), "");
    views::SortView* order = window->Side().topLeft->Order();
    order->Fill();
    EXPECT_EQ(order->RowText()->toPlainText(), "File order");
    EXPECT_EQ(order->RowLabel()->text(), "Row Order");
    // Too small a pane hides both texts and keeps the labels.
    sel->resize(25, 200);
    EXPECT_TRUE(sel->RowText()->isHidden());
    EXPECT_FALSE(sel->RowLabel()->isHidden());
    sel->resize(200, 200);
    EXPECT_FALSE(sel->RowText()->isHidden());
}

// The similarity view shows the genes across as well: both counts are of the genes.
TEST_F(PanesFixture, TheSelectionTabOfTheSimilarityViewCountsTheGenesOnBothAxes) {
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n");
    session->GetSelection(true)->Toggle(0);
    session->GetSelection(true)->Toggle(2);
    session->GetSelection(false)->Toggle(1);
    window->Side().SelectionTouched();
    views::KSelectionView* sel = window->Side().topLeft->Selection();
    sel->Fill();
    EXPECT_EQ(sel->ColLabel()->text().toStdString(), "Selection Columns: 1 selected");
    ASSERT_TRUE(window->ShowView(3));
    sel->Fill();
    EXPECT_EQ(sel->RowLabel()->text().toStdString(), "Selection Rows: 2 selected");
    EXPECT_EQ(sel->ColLabel()->text().toStdString(), "Selection Columns: 2 selected");
    window->ShowView(0);
}

TEST_F(PanesFixture, TheDataTabFollowsTheCurrentCell) {
    Open();
    QWidget* tab = window->Side().rightTop->findChild<QWidget*>("324");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab, window->Side().rightTop->DataTab());
    auto* value = tab->findChild<QLineEdit*>("1007");
    auto* error = tab->findChild<QLineEdit*>("1061");
    auto* row = tab->findChild<QPlainTextEdit*>("1065");
    auto* column = tab->findChild<QPlainTextEdit*>("1008");
    ASSERT_TRUE(value && error && row && column);
    EXPECT_EQ(value->text(), "") << "no current cell";
    EXPECT_EQ(row->toPlainText(), "");
    // Two fields for the genes, one for the arrays.
    KTableInfo* genes = session->GetTableInfo(true);
    KTableInfo* arrays = session->GetTableInfo(false);
    const int id = genes->AddField("ID") - 1, name = genes->AddField("Name") - 1;
    for (std::size_t g = 0; g < 5; ++g) {
        genes->SetValue(id, g, "g" + std::to_string(g + 1));
        genes->SetValue(name, g, "gene " + std::to_string(g + 1));
    }
    const int title = arrays->AddField("Title") - 1;
    for (std::size_t a = 0; a < 4; ++a)
        arrays->SetValue(title, a, "a" + std::to_string(a + 1));
    // Gene 2 over array 1 holds 4.
    QTest::mouseClick(window->MatrixPane(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8 + 16));
    EXPECT_EQ(window->Source().currentRow, 1);
    EXPECT_EQ(window->Source().currentCol, 0);
    EXPECT_EQ(value->text(), "4.00");
    EXPECT_EQ(error->text(), "0.00");
    const auto lines = [](const KTableInfo* table, std::uint32_t entry) {
        QString out;
        for (int f = 0; f < table->GetFieldCount(); ++f)
            out += QString::fromStdString(table->GetField(f).values.at(entry)) + "\r\n";
        return out;
    };
    ASSERT_EQ(lines(genes, 1).remove('\r'), "g2\ngene 2\n");
    EXPECT_EQ(row->toPlainText().remove('\r'), lines(genes, 1).remove('\r'));
    EXPECT_EQ(column->toPlainText().remove('\r'), lines(arrays, 0).remove('\r'));
    // Gene 2 lacks array 3.
    QTest::mouseClick(window->MatrixPane(), Qt::LeftButton, Qt::NoModifier, QPoint(8 + 2 * 16, 8 + 16));
    EXPECT_EQ(value->text(), "-");
    EXPECT_EQ(error->text(), "");
    EXPECT_EQ(column->toPlainText().remove('\r'), lines(arrays, 2).remove('\r'));
    // Moved by the window, not the mouse: gene 5 over array 4 holds -2.
    window->SetCurrentPosition(true, 4);
    window->SetCurrentPosition(false, 3);
    EXPECT_EQ(value->text(), "-2.00");
    EXPECT_EQ(row->toPlainText().remove('\r'), lines(genes, 4).remove('\r'));
    window->SetCurrentPosition(true, -1);
    EXPECT_EQ(value->text(), "");
    EXPECT_EQ(row->toPlainText(), "");
    EXPECT_EQ(column->toPlainText(), "");
}

// ---- layer tree and information pane ----

TEST_F(PanesFixture, InfoPaneShowsScriptAndDependenciesAndLocksThroughTheCalculator) {
    Open();
    for (const char* name : {"a", "b"})
        session->CreateVariable(script::GetType<int>(), name);
    for (const char* text : {"a = 1", "b = a + 1"}) {
        script::KProgram p = session->NewProgram();
        p.SetSource(text);
        ASSERT_TRUE(session->AddProgram(p));
    }
    auto pane = std::make_unique<views::KInfoPane>(*session, nullptr);
    pane->navigate = [&](const std::string& name) { pane->SetVariable(name); };
    pane->SetVariable("b");
    EXPECT_NE(pane->RichEdit()->toPlainText().toStdString().find("'a' + 1"), std::string::npos)
        << pane->RichEdit()->toPlainText().toStdString();
    pane->ShowView(1);
    ASSERT_EQ(pane->List()->topLevelItemCount(), 1);
    EXPECT_EQ(pane->List()->topLevelItem(0)->text(0), "a");
    // The dependency columns: Name, Level and the writers' time.
    ASSERT_EQ(pane->List()->columnCount(), 3);
    EXPECT_EQ(pane->List()->headerItem()->text(1), "Level");
    EXPECT_EQ(pane->List()->headerItem()->text(2), "Time (ms)");
    EXPECT_EQ(pane->List()->topLevelItem(0)->text(1), "1");

    script::VariableRecord* a = session->FindVariable("a");
    std::unique_ptr<QMenu> menu(pane->MakeListMenu(0));
    QAction* locked = menu->findChild<QAction*>("10006");
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(locked->isEnabled());
    EXPECT_FALSE(locked->isChecked());
    locked->trigger();
    EXPECT_TRUE(session->GetVarInfo(a)->locked);
    menu.reset(pane->MakeListMenu(0));
    EXPECT_TRUE(menu->findChild<QAction*>("10006")->isChecked());
    EXPECT_TRUE(pane->ToggleLocked(0));
    EXPECT_FALSE(session->GetVarInfo(a)->locked);
    // While a calculation runs nothing is locked.
    session->CalculationRunningFlag() = true;
    EXPECT_FALSE(pane->ToggleLocked(0));
    session->CalculationRunningFlag() = false;

    // "Affects" of a lists b.
    pane->SetVariable("a");
    pane->ShowView(2);
    ASSERT_EQ(pane->List()->topLevelItemCount(), 1);
    EXPECT_EQ(pane->List()->topLevelItem(0)->text(0), "b");
    // Nothing shown: empty text and list.
    pane->SetVariable("");
    EXPECT_TRUE(pane->RichEdit()->toPlainText().isEmpty());
    EXPECT_EQ(pane->List()->topLevelItemCount(), 0);
}

TEST(RichEditStream, LongTextGrowsTheBufferAndArrivesWholeAtTheSync) {
    QTextEdit edit;
    views::KRichEditStreamBuf buffer(&edit);
    std::ostream os(&buffer);
    EXPECT_EQ(buffer.Capacity(), 500u);
    const std::string line(1200, 'x');
    os << line;
    EXPECT_GE(buffer.Capacity(), 1200u);
    EXPECT_EQ(buffer.Capacity() % 500u, 0u);
    os.flush();
    EXPECT_EQ(edit.toPlainText().toStdString(), line);
    os << "next";
    os.flush();
    EXPECT_EQ(edit.toPlainText().toStdString(), "next");
}

TEST_F(PanesFixture, NewProfilesTakeUnusedDarkColoursAndFromFiftyOnTheCycle) {
    Open();
    // A profile in colour 2 of the cycle: the next one starts at the list size (1) and skips 2.
    script::KProgram p = session->NewProgram();
    p.SetSource("Column(LayerByName(\"expr\"), 1)");
    ASSERT_TRUE(session->RunProfileProgram(p));
    window->AddProfile(CurveItem(p, static_cast<std::int32_t>(GetDefaultColourDark(2).Value()), false), true);
    window->AddProfile(CurveItem(p, static_cast<std::int32_t>(GetDefaultColourDark(1).Value()), false), true);
    EXPECT_EQ(static_cast<std::uint32_t>(window->NextProfileColour(true)), GetDefaultColourDark(3).Value());
    EXPECT_EQ(static_cast<std::uint32_t>(window->NextProfileColour(false)), GetDefaultColourDark(0).Value());
    while (Rows().Size() < 50)
        window->AddProfile(CurveItem(p, static_cast<std::int32_t>(GetDefaultColourDark(7).Value()), false),
                           true);
    // With 50 the next colour of the cycle is taken, used or not.
    SetDefaultColourPosition(7);
    EXPECT_EQ(static_cast<std::uint32_t>(window->NextProfileColour(true)), GetDefaultColourDark(7).Value());
}

TEST_F(PanesFixture, TooltipShowsTheCurrentProfilesPairAndNumberModeFadesTheBands) {
    Open();
    answers = {"entries:1,2"};
    ASSERT_TRUE(window->OnProfileCommand(436));
    views::KRowCurvesView* view = window->Side().rowCurves;
    QRect tool;
    // No current profile: no tool.
    EXPECT_EQ(view->ToolHitTest(QPoint(10, 8), &tool), -1);
    window->SelectProfile(&Rows().Items().front(), true);
    EXPECT_EQ(view->ToolHitTest(QPoint(10, 16 + 8), &tool), 1);
    EXPECT_EQ(tool.height(), 16);
    EXPECT_EQ(tool.width(), 20);
    // The layer's values have error 0: the value alone.
    EXPECT_EQ(view->ToolText(1), "4.0");
    // Below the last row: none.
    EXPECT_EQ(view->ToolHitTest(QPoint(10, 16 * 5 + 3), &tool), -1);

    // Two profiles as numbers: each band in its colour faded by 0.55, the numbers in black.
    views::SharedProfileSwitches().numbers = true;
    view->update();
    QApplication::processEvents();
    const QImage img = view->grab().toImage();
    const int w = view->width();
    const ColorRef first =
        FadeColor(ColorRef::FromValue(static_cast<std::uint32_t>(Rows().Items().front().Colour())), 0.55);
    const ColorRef second =
        FadeColor(ColorRef::FromValue(static_cast<std::uint32_t>(Rows().Items().back().Colour())), 0.55);
    EXPECT_EQ(PixelAt(img, 1, 16 * 5 + 5), first);
    EXPECT_EQ(PixelAt(img, w / 2 + 1, 16 * 5 + 5), second);
    // The numbers are black on the band. Smoothed text of some faces leaves no pixel fully black, but every
    // face covers a few pixels at least half, which leaves them at most half as bright as the band.
    const int bandBrightness = first.Red() + first.Green() + first.Blue();
    int dark = 0;
    for (int x = 0; x < w / 2; ++x)
        for (int y = 0; y < 16; ++y) {
            const ColorRef c = PixelAt(img, x, y);
            dark += 2 * (c.Red() + c.Green() + c.Blue()) <= bandBrightness;
        }
    EXPECT_GT(dark, 3);
    // Number mode chooses by the band under the click.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(w - 2, 8));
    EXPECT_EQ(window->GetSelectedProfile(), &Rows().Items().back());
}

TEST(ProfileViews, GroupAverageOfTheMembersPresentValues) {
    script::InstallBuiltinFunctions();
    Session session;
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram p = session.NewProgram();
    // A vector: (1, 0.3), (3, 0.4), absent, (5, 0).
    p.SetSource("CreateSession(4, 1, \"G\", \"A\"); MakeCompleteSet('Complete set', 'Tarvex Session');"
                "CreateLayer(\"x\"); layer *l = LayerByName(\"x\");"
                "SetDataVal(l, 1, 1, 1); SetDataVal(l, 2, 1, 3); SetDataVal(l, 4, 1, 5);");
    p.Run(ProgressLink());
    script::KProgram v = session.NewProgram();
    v.SetSource("Column(LayerByName(\"x\"), 1)");
    ASSERT_TRUE(session.RunProfileProgram(v));
    CurveItem item(v, 0, false);
    const std::uint32_t two[] = {0, 1};
    const KElement a = views::GroupAverage(item, two);
    EXPECT_FLOAT_EQ(a.value, 2.0f);
    // Errors 0 throughout: sqrt(1 + 9) / 2.
    EXPECT_FLOAT_EQ(a.error, std::sqrt(10.0f) / 2.0f);
    const std::uint32_t none[] = {2};
    EXPECT_LT(views::GroupAverage(item, none).error, 0.0f);
}

} // namespace

namespace {

TEST_F(PanesFixture, TreesAreNotReadWhileACalculationRuns) {
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n");
    ASSERT_NE(window->RowDendrogram(), nullptr);
    session->CalculationRunningFlag() = true;
    EXPECT_EQ(window->RowDendrogram(), nullptr);
    EXPECT_FALSE(window->TreeUpToDate(true));
    window->Refresh();
    // The strip paints its background only; nothing reads the tree.
    const QImage strip = window->RowStrip()->grab().toImage();
    EXPECT_FALSE(strip.isNull());
    session->CalculationRunningFlag() = false;
    window->Refresh();
    ASSERT_NE(window->RowDendrogram(), nullptr);
    EXPECT_TRUE(window->TreeUpToDate(true));
}

TEST_F(PanesFixture, TheHistogramFollowsTheErrorView) {
    Open();
    views::HistogramRange& r = window->Side().rightTop->Histogram()->Range();
    EXPECT_FLOAT_EQ(r.shown.minimum, -2.0f);
    ASSERT_TRUE(window->ShowView(1));
    // Errors start at 0.
    EXPECT_FLOAT_EQ(r.shown.minimum, 0.0f);
    ASSERT_TRUE(window->ShowView(0));
    EXPECT_FLOAT_EQ(r.shown.minimum, -2.0f);
}

} // namespace

namespace {

TEST_F(PanesFixture, ColumnProfilesAreChosenByTheVerticalDistanceOfTheirPoints) {
    Open();
    // Genes 1 and 3 as column profiles: over array 1 they read -2 and 3.
    session->GetSelection(true)->Toggle(0);
    session->GetSelection(true)->Toggle(2);
    answers = {"rows"};
    ASSERT_TRUE(window->OnProfileCommand(205));
    CurveList& cols = *window->ProfileList(false);
    ASSERT_EQ(cols.Size(), 2u);
    window->Side().columnTop->ShowProfiles();
    QApplication::processEvents();
    views::KColCurvesView* view = window->Side().colCurves;
    ASSERT_TRUE(view->isVisible());
    const views::CurvePaintInput in = window->CurveInput(false);
    views::CurvePositions pos;
    pos.ComputeScale(in.min, in.max, view->height());
    const int y = view->height() - pos.Position(3.0f);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(8, y + 2));
    EXPECT_EQ(window->GetSelectedProfile(), &cols.Items().back());
    EXPECT_FALSE(window->SelectedProfileOnRowAxis());
    EXPECT_TRUE(window->IsSelectedProfileColumnList());
    EXPECT_EQ(window->Source().currentCol, 0);
    // The current column's highlight line crosses the point; the marker beside it carries the colour.
    const QImage img = view->grab().toImage();
    EXPECT_EQ(PixelAt(img, 8, y), ColorRef(0, 0, 0));
    EXPECT_EQ(PixelAt(img, 7, y), ColorRef::FromValue(static_cast<std::uint32_t>(cols.Items().back().Colour())));
    // Deleting it takes it from the column list only.
    ASSERT_TRUE(window->OnProfileCommand(438));
    EXPECT_EQ(cols.Size(), 1u);
}

} // namespace

namespace {

TEST_F(PanesFixture, ACollapsedBranchIsOnePointAtItsStripsCentreFromTheMembersMean) {
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n"
         "RowDendrogramCollapse('Complete set', l, 0, 2, 1 == 1);\n");
    const views::MatrixPaintSource& s = window->Source();
    ASSERT_FALSE(s.strips.empty());
    answers = {"Column(LayerByName(\"expr\"), 1)"};
    ASSERT_TRUE(window->OnProfileCommand(436));
    const CurveItem& profile = Rows().Items().front();
    const views::CollapsedStrip& strip = s.strips.front();
    std::vector<std::uint32_t> members(s.rowEntries.begin() + strip.firstEntry,
                                       s.rowEntries.begin() + strip.firstEntry + strip.leafCount);
    const KElement mean = views::GroupAverage(profile, members);
    ASSERT_GE(mean.error, 0.0f);
    // The strip is one slot of the walk, between the rows around it.
    const std::vector<views::CurveSlot> places = views::VisibleRowSlots(s, 0, views::RowExtent(s));
    const auto at =
        std::find_if(places.begin(), places.end(), [](const views::CurveSlot& c) { return c.entry < 0; });
    ASSERT_NE(at, places.end());
    EXPECT_EQ(at->top, views::RowPosition(s, strip.firstEntry));
    // One slot per strip and one per row outside every strip.
    std::size_t outside = s.rowEntries.size();
    for (const views::CollapsedStrip& c : s.strips)
        outside -= static_cast<std::size_t>(c.leafCount);
    EXPECT_EQ(places.size(), s.strips.size() + outside);
    // The point is drawn in the profile's colour at the strip's centre.
    views::KRowCurvesView* view = window->Side().rowCurves;
    QApplication::processEvents();
    const views::CurvePaintInput in = window->CurveInput(true);
    views::CurvePositions pos;
    pos.ComputeScale(in.min, in.max, view->width());
    const QImage img = view->grab().toImage();
    // Beside the point: the averaged point's vertical tick is in the colour (the line may pass elsewhere).
    EXPECT_EQ(PixelAt(img, pos.Position(mean.value), at->top + at->height / 2 + 1),
              ColorRef::FromValue(static_cast<std::uint32_t>(profile.Colour())));
}

} // namespace

namespace {

TEST_F(PanesFixture, StoredProfilesAreShownAgainFromThePool) {
    Open();
    // Nothing stored yet: the pools are empty and nothing is chosen.
    answers = {""};
    EXPECT_FALSE(window->OnProfileCommand(33071));
    answers = {"Column(LayerByName(\"expr\"), 2)", "Pool_A"};
    ASSERT_TRUE(window->OnProfileCommand(436));
    window->SelectProfile(&Rows().Items().front(), true);
    ASSERT_TRUE(window->OnProfileCommand(10027));
    ASSERT_TRUE(window->OnProfileCommand(10013));
    ASSERT_EQ(Rows().Size(), 0u);
    // The row profiles' pool is the first one the dialog offers; its one profile is chosen.
    answers = {"first:0"};
    ASSERT_TRUE(window->OnProfileCommand(33071));
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back().find('|'), std::string::npos) << questions.back();
    EXPECT_FALSE(questions.back().empty());
    ASSERT_EQ(Rows().Size(), 1u);
    EXPECT_TRUE(Rows().Items().front().IsStored());
    EXPECT_FLOAT_EQ(Rows().Items().front().GetValue().At(1).value, 1.0f);
    session->Undo();
    EXPECT_EQ(Rows().Size(), 0u);
}

} // namespace

namespace {

TEST_F(PanesFixture, InTheSimilarityViewTheColumnViewDrawsTheRowProfilesAlongTheRows) {
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n");
    answers = {"Column(LayerByName(\"expr\"), 1)"};
    ASSERT_TRUE(window->OnProfileCommand(436));
    EXPECT_TRUE(window->CurveInput(false).profiles.empty());
    ASSERT_TRUE(window->ShowView(3));
    const views::CurvePaintInput in = window->CurveInput(false);
    ASSERT_EQ(in.profiles.size(), 1u);
    EXPECT_EQ(in.profiles.front(), &Rows().Items().front());
    EXPECT_EQ(in.source->colEntries.size(), 5u);
    EXPECT_EQ(in.source->w, window->Similarity().w);
    EXPECT_FLOAT_EQ(in.min, window->CurveInput(true).min);
    // A click on the column view selects the row profile.
    window->Side().columnTop->ShowProfiles();
    QApplication::processEvents();
    views::KColCurvesView* view = window->Side().colCurves;
    views::CurvePositions pos;
    pos.ComputeScale(in.min, in.max, view->height());
    // Column 1 of the similarity view is gene 2 of the tree's order.
    const float v = Rows().Items().front().GetValue().At(in.source->colEntries[1]).value;
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      QPoint(in.source->w + in.source->w / 2, view->height() - pos.Position(v)));
    EXPECT_EQ(window->GetSelectedProfile(), &Rows().Items().front());
    EXPECT_TRUE(window->SelectedProfileOnRowAxis());
    window->ShowView(0);
}

} // namespace

namespace {

TEST_F(PanesFixture, ARefreshLeavesTheRowAxisPaneOnTheViewTheUserChose) {
    Open();
    answers = {"Column(LayerByName(\"expr\"), 1)"};
    ASSERT_TRUE(window->OnProfileCommand(436));
    views::KLeftTabWnd* pane = window->Side().rowAxis;
    EXPECT_EQ(pane->CurrentView(), window->Side().rowCurves);
    // The user picks the dendrogram; a session notice does not bring the profiles back.
    pane->ShowView(static_cast<unsigned>(pane->DendrogramIndex()));
    window->AxisNotice(0, true);
    EXPECT_EQ(pane->CurrentView(), window->RowStrip());
}

} // namespace
