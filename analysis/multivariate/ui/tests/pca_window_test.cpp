// The PCA window without the main frame: its title and components, the 2-D scatters (positions, clicks,
// bands, lasso, zoom, tooltips), the command table, the coordinate export and its state as XML.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "analysis/multivariate/ui/pca_3d_wnd.h"
#include "analysis/multivariate/ui/pca_entry_wnd.h"
#include "analysis/multivariate/ui/tests/pca_window_test_support.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/folders.h"
#include "platform/process_temp_folder.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "session/layer.h"
#include "session/selection.h"
#include "session/table_info.h"

namespace pca_window_test {

using testing_support::PcaWindowTest;

// QTest delivers the event straight to the widget, so the position is in the widget's own pixels,
// the same ones Positions() uses. A press alone leaves the gesture open; each test ends it with
// Release.
void Press(QWidget& w, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mousePress(&w, Qt::LeftButton, modifiers, at);
}
// The modifiers are given again here and are independent of those of the press, which lets a test
// let go of Shift in the middle of a gesture.
void Release(QWidget& w, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseRelease(&w, Qt::LeftButton, modifiers, at);
}
// Built by hand because QTest::mouseMove takes no buttons argument, and a drag is recognised by
// the buttons held. The button of a move event itself is NoButton in Qt. The modifiers are fixed
// at none, so a Shift drag in these tests carries Shift at its press and perhaps its release, but
// not in between.
void Move(QWidget& w, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
}

TEST_F(PcaWindowTest, TitleAndComponentsFollowTheResult) {
    PCAFrame& f = Window();
    EXPECT_EQ(f.Title(), "PCA Complete set: expr");
    EXPECT_EQ(f.windowTitle().toStdString(), "PCA Complete set: expr");
    EXPECT_EQ(f.X(), 0);
    EXPECT_EQ(f.Y(), 1);
    EXPECT_EQ(f.Z(), 2);
    ASSERT_TRUE(f.HasValidResult());
    EXPECT_EQ(f.Result()->K, 4u);
    // The first window shows the genes' scores, the second the arrays' loadings.
    EXPECT_TRUE(f.FirstWindow()->ShowsEntries());
    EXPECT_FALSE(f.SecondWindow()->ShowsEntries());

    ASSERT_EQ(s.Run("CalculateTransPca('Complete set', LayerByName(\"expr\"), pcaQuantFunc_1, pcaMeanRowFunc_0, "
                    "pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_0); 0"),
              "0");
    // The frame is made after the second calculation and with rows false, so it picks up the
    // analysis of the arrays. It has no host and is never shown; the title must be right from
    // construction alone.
    PCAFrame transposed(false, s.Subset(), s.session.FindVariable("expr"), s.session, graphics);
    // The title of the arrays' analysis ends in "(Transposed)" right after the layer name.
    EXPECT_EQ(transposed.Title(), "PCA Complete set: expr(Transposed)");
}

// A window deleted as it stands, with its MDI child, is no longer the subset's window.
TEST_F(PcaWindowTest, ADeletedWindowLeavesTheSubsetsWindows) {
    // Both directions run because the analysis view is looked up by kind and direction, and each
    // must be cleared under its own key.
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows);
        auto* f = new PCAFrame(rows, s.Subset(), s.session.FindVariable("expr"), s.session, graphics);
        // The frame is entered twice, once as the analysis view for its direction and once in the
        // general list of views. Deleting it has to undo both entries, otherwise the subset would
        // keep a dangling pointer; the two checks below cover one list each.
        s.Subset().AddAnalysisView(PCAFrame::kViewKind, rows, f);
        s.Subset().AddView(f);
        delete f;
        EXPECT_EQ(s.Subset().FindAnalysisView(PCAFrame::kViewKind, rows), nullptr);
        int left = 0;
        // The subset has no other views in this test, so the count must be exactly 0 and no name
        // or type needs comparing.
        s.Subset().ForEachView([&left](session::Updateable&) { ++left; });
        EXPECT_EQ(left, 0);
    }
}

TEST_F(PcaWindowTest, OneComponentLeavesYAndZUnset) {
    // Two genes: one component.
    testing_support::ScriptSession two;
    two.MakeLayer({{2.0, 4.1, 1.3, 5.5}, {1.1, 3.3, 2.9, 4.0}});
    ASSERT_EQ(two.Run("CalculatePca('Complete set', LayerByName(\"expr\"), pcaQuantFunc_1, pcaMeanRowFunc_0, "
                      "pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_0); 0"),
              "0");
    // A graphics object of its own is needed, since the fixture's is attached to the tables of the
    // fixture's session and not to this one's.
    session::MatrixRepr twoGraphics;
    twoGraphics.Attach(two.session.GetTableInfo(true), two.session.GetTableInfo(false));
    PCAFrame f(true, two.Subset(), two.session.FindVariable("expr"), two.session, twoGraphics);
    ASSERT_TRUE(f.HasValidResult());
    const int k = static_cast<int>(f.Result()->K);
    // The expectation is derived from K: with K = 1 both lines give -1, the value for an axis
    // without a component. With K = 2 y would be 1 and z still -1.
    EXPECT_EQ(f.Y(), k >= 2 ? 1 : -1);
    EXPECT_EQ(f.Z(), k >= 3 ? 2 : -1);
    // A refresh must not put the default component 2 back on z when the result has too few
    // components.
    f.Refresh();
    EXPECT_EQ(f.Z(), -1);
}

TEST_F(PcaWindowTest, ItemsLandWhereTheirScoresAre) {
    PCAFrame& f = Window();
    PcaEntryWnd& w = *f.FirstWindow();
    // Positions are computed by the layout pass, so it has to run before Positions() is read; the
    // tests that click on items do the same.
    w.LayOutItems();
    ASSERT_EQ(w.Positions().size(), 6u);
    const Pca& p = *f.Result();
    const int W = w.width(), H = w.height();
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const double vx = p.entryScores[i][0].value, vy = p.entryScores[i][1].value;
        // The item and the centre are truncated separately, and W / 2 is an integer division.
        // Folding this into one expression can move an item by a pixel: with vx * ScaleX = 10.2, W
        // / 2 = 400 and CentreX * ScaleX = 0.9 the code gives 410 - 1 = 409, while truncating the
        // single sum 408.8 gives 408.
        const int x = static_cast<int>(std::trunc(vx * w.ScaleX() + W / 2)) -
                      static_cast<int>(std::trunc(w.CentreX() * w.ScaleX() + 0.5));
        // Pixel rows grow downwards while scores grow upwards, so the score is subtracted from the
        // middle and the centre is added, the reverse of the signs for x.
        const int y = static_cast<int>(std::trunc(H / 2 - vy * w.ScaleY())) +
                      static_cast<int>(std::trunc(w.CentreY() * w.ScaleY() + 0.5));
        EXPECT_EQ(w.Positions()[i].x, x);
        EXPECT_EQ(w.Positions()[i].y, y);
    }
    // Keeping the aspect ratio gives both axes one scale; the display range of x is padded by 15 %.
    EXPECT_DOUBLE_EQ(w.ScaleX(), w.ScaleY());
    const PcaComponent& c = p.components[0];
    EXPECT_DOUBLE_EQ(w.FullWidth(), c.EntryMax - c.EntryMin);
}

TEST_F(PcaWindowTest, CtrlClickTogglesAnEntryAndDoubleClickOpensIt) {
    PCAFrame& f = Window();
    PcaEntryWnd& w = *f.FirstWindow();
    w.LayOutItems();
    const platform::qt::Point p0 = w.Positions()[0];
    // The click is 2 pixels right of and 1 below the item, so the test also demands that a near
    // miss still hits it.
    Press(w, {p0.x + 2, p0.y + 1}, Qt::ControlModifier);
    Release(w, {p0.x + 2, p0.y + 1}, Qt::ControlModifier);
    ASSERT_EQ(host->toggles.size(), 1u);
    EXPECT_TRUE(host->toggles[0].rows);
    EXPECT_EQ(host->toggles[0].entries, std::vector<std::uint32_t>{0}) << "the first item toggles like any other";
    // The selection changes here because the recording host passes the toggle on to the session
    // that Window() gave it; the window itself only asks its host.
    EXPECT_TRUE(s.session.GetSelectionConst(true)->IsSelected(0));
    // Without Ctrl the double click asks for the entry to be opened. The pair recorded is the
    // direction and the entry index, here row 0.
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(p0.x, p0.y));
    ASSERT_EQ(host->opened.size(), 1u);
    EXPECT_EQ(host->opened[0], std::make_pair(true, 0u));
    // A click on the loadings' window toggles a column.
    PcaEntryWnd& second = *f.SecondWindow();
    second.LayOutItems();
    const platform::qt::Point c2 = second.Positions()[2];
    Press(second, {c2.x, c2.y}, Qt::ControlModifier);
    Release(second, {c2.x, c2.y}, Qt::ControlModifier);
    ASSERT_EQ(host->toggles.size(), 2u);
    // rows is false because the second window shows the arrays, so index 2 is a column and not the
    // third gene.
    EXPECT_FALSE(host->toggles[1].rows);
    EXPECT_EQ(host->toggles[1].entries, std::vector<std::uint32_t>{2});
}

TEST_F(PcaWindowTest, AShiftBandSelectsOnlyWithShiftHeldAtRelease) {
    PCAFrame& f = Window();
    PcaEntryWnd& w = *f.FirstWindow();
    w.LayOutItems();
    // A band over the whole plot area.
    const QPoint from(18, 18), to(w.width() - 2, w.height() - 2);
    Press(w, from, Qt::ShiftModifier);
    Move(w, to);
    // The press and the drag are the same as in the second round; only the modifier at release
    // differs, so it alone decides whether the band selects.
    Release(w, to, Qt::NoModifier);
    EXPECT_TRUE(host->toggles.empty()) << "Shift let go before the release selects nothing";
    Press(w, from, Qt::ShiftModifier);
    Move(w, to);
    Release(w, to, Qt::ShiftModifier);
    // One band gives one request holding all its entries, not a request per entry; a host that
    // redraws on each toggle therefore does so once.
    ASSERT_EQ(host->toggles.size(), 1u);
    EXPECT_EQ(host->toggles[0].entries.size(), 6u);
}

TEST_F(PcaWindowTest, ZoomModeBandZoomsAndDoubleClickRestores) {
    PCAFrame& f = Window();
    PcaEntryWnd& w = *f.FirstWindow();
    ASSERT_TRUE(f.OnCommand(33035));
    EXPECT_TRUE(f.ZoomMode());
    // The width is kept from before the zoom, both to see that the band narrows the view and as
    // the value the double click must bring back.
    const double full = w.VisibleWidth();
    Press(w, {100, 100});
    Move(w, {200, 180});
    Release(w, {200, 180});
    EXPECT_LT(w.VisibleWidth(), full);
    // The band runs from x = 100 to x = 200, so the visible range is the data that 100 pixels
    // cover at the scale read after the release. The tolerance is relative to the full width,
    // which keeps the check independent of the size of the scores.
    EXPECT_NEAR(w.VisibleWidth(), 100 / w.ScaleX(), 1e-6 * full);
    // isVisibleTo asks whether the bar would show if the scatter did, so the check does not depend
    // on the window system having mapped the frame.
    EXPECT_TRUE(w.HorizontalBar()->isVisibleTo(&w));
    // The same drag must not be taken for a selection band as well.
    EXPECT_TRUE(host->toggles.empty());
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    EXPECT_DOUBLE_EQ(w.VisibleWidth(), full);
    EXPECT_TRUE(host->opened.empty()) << "a double click in zoom mode opens nothing";
    // The lasso ends zoom mode.
    ASSERT_TRUE(f.OnCommand(33116));
    EXPECT_TRUE(f.LassoMode());
    EXPECT_FALSE(f.ZoomMode());
}

TEST(LassoPolygon, NearPointsAreRefusedAndTheInsideIsEvenOdd) {
    LassoPolygon lasso;
    EXPECT_TRUE(lasso.AddPoint(10, 10));
    // The measure is the sum of both offsets, not the straight distance: (13, 12) is 3 + 2 = 5
    // away and refused, (13, 13) is 3 + 3 = 6 away and accepted, although its straight distance is
    // only about 4.2. The refused point is not stored, so the next one is still measured from (10,
    // 10).
    EXPECT_FALSE(lasso.AddPoint(13, 12)) << "within 5 of the last point";
    EXPECT_TRUE(lasso.AddPoint(13, 13));
    lasso.Reset();
    // The last corner is not joined to the first by hand; Contains has to treat the outline as
    // closed.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}) lasso.AddPoint(x, y);
    EXPECT_TRUE(lasso.Contains(50, 50));
    EXPECT_FALSE(lasso.Contains(150, 50));
    EXPECT_FALSE(lasso.Contains(50, 101));
    // A bow tie: its crossing halves are inside, the notches are not.
    LassoPolygon bow;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {100, 100}, {100, 0}, {0, 100}}) bow.AddPoint(x, y);
    // A line to the right from (10, 50) meets both diagonals at x = 50 and the right edge at x =
    // 100, three crossings, so the point is inside.
    EXPECT_TRUE(bow.Contains(10, 50));
    // From (50, 20) the line meets one diagonal at x = 80 and the right edge at x = 100, two
    // crossings, so the point is outside although it lies between the corners.
    EXPECT_FALSE(bow.Contains(50, 20));
    // Fewer than three points enclose nothing.
    LassoPolygon two;
    two.AddPoint(0, 0);
    two.AddPoint(50, 50);
    // The point tested lies on the segment itself, so even a lasso that has shrunk to a line must
    // not claim it.
    EXPECT_FALSE(two.Contains(25, 25));
}

TEST_F(PcaWindowTest, TheLassoTogglesTheItemsItEncloses) {
    PCAFrame& f = Window();
    PcaEntryWnd& w = *f.FirstWindow();
    f.OnCommand(33116);
    w.LayOutItems();
    const platform::qt::Point p = w.Positions()[3];
    // The outline is a square of 40 pixels around item 3. Its corners are far enough apart for
    // AddPoint to accept them, and no modifier is held: in lasso mode a plain drag selects.
    Press(w, {p.x - 20, p.y - 20});
    for (QPoint q : {QPoint(p.x + 20, p.y - 20), QPoint(p.x + 20, p.y + 20), QPoint(p.x - 20, p.y + 20)}) Move(w, q);
    // The release is at the last corner already visited, so it adds no new corner and the closing
    // side runs back to the press.
    Release(w, {p.x - 20, p.y + 20});
    ASSERT_EQ(host->toggles.size(), 1u);
    const std::vector<std::uint32_t>& chosen = host->toggles[0].entries;
    // Only item 3 is required. Other items may fall into the same square, depending on how the
    // scores land, so the test does not fix the number chosen.
    EXPECT_NE(std::find(chosen.begin(), chosen.end(), 3u), chosen.end());
}

TEST_F(PcaWindowTest, TooltipsShowThePopupAndMarkCoincidentItems) {
    PCAFrame& f = Window();
    PcaEntryWnd& w = *f.FirstWindow();
    w.LayOutItems();
    const platform::qt::Point p = w.Positions()[1];
    // No template, no tooltip.
    s.session.GetTableInfo(true)->SetPopupTemplate("");
    // The position is exactly on an item, so the empty text comes from the empty template and not
    // from a missed hit.
    EXPECT_EQ(w.TooltipAt(p.x, p.y), "");
    s.session.GetTableInfo(true)->SetPopupTemplate("Gene");
    const std::string text = w.TooltipAt(p.x, p.y);
    EXPECT_FALSE(text.empty());
    // The line of dots stands for further items at the same place; a single item must not carry
    // it.
    EXPECT_EQ(text.find("\r\n..."), std::string::npos);
    // Zoom mode shows none.
    f.OnCommand(33035);
    EXPECT_EQ(w.TooltipAt(p.x, p.y), "");
}

TEST_F(PcaWindowTest, ComponentCommandsFollowTheSelectedComponent) {
    PCAFrame& f = Window();
    EXPECT_FALSE(f.UpdateCommand(251).enabled) << "no component chosen";
    f.SetSelectedComponent(0);
    // The command counts as handled even when it is refused: OnCommand returns true and y keeps
    // component 1, because component 0 is already on x.
    ASSERT_TRUE(f.OnCommand(252));
    EXPECT_EQ(f.Y(), 1) << "the x component cannot become y";
    f.SetSelectedComponent(3);
    ASSERT_TRUE(f.OnCommand(252));
    EXPECT_EQ(f.Y(), 3);
    // The other way round is accepted: component 3 is on y at this moment and x still takes it.
    // The test does not say what y becomes.
    ASSERT_TRUE(f.OnCommand(251));
    EXPECT_EQ(f.X(), 3);
    // The z axis can be chosen in 2-D as well: the 3-D view then shows it.
    f.SetSelectedComponent(2);
    ASSERT_TRUE(f.UpdateCommand(253).enabled);
    ASSERT_TRUE(f.OnCommand(253));
    EXPECT_EQ(f.Z(), 2);
}

TEST_F(PcaWindowTest, UpdateRulesOfTheViewCommands) {
    PCAFrame& f = Window();
    const struct {
        int id;
        bool checkable, checked;
    } flags[] = {{262, true, true}, {33041, true, false}, {212, true, false}, {528, true, true},
                 {559, true, false}, {560, true, false}};
    for (const auto& c : flags) {
        SCOPED_TRACE(c.id);
        const PCAFrame::CommandState state = f.UpdateCommand(c.id);
        EXPECT_TRUE(state.ruled);
        EXPECT_TRUE(state.enabled);
        EXPECT_EQ(state.checkable, c.checkable);
        EXPECT_EQ(state.checked, c.checked);
        ASSERT_TRUE(f.OnCommand(c.id));
        // Every command in the table is a toggle, so after one call the check mark must be the
        // opposite of the starting one while the command stays available.
        EXPECT_EQ(f.UpdateCommand(c.id).checked, !c.checked);
    }
    // Now in 3-D (560 toggled it): the 2-D pictures and tools wait, the 3-D ones are offered.
    ASSERT_TRUE(f.In3D());
    // The frame has to tell its host about the switch, since the menu belongs to the main frame;
    // the host notes the last value it was given.
    EXPECT_EQ(host->lastMenu3D, true);
    for (int id : {104, 110, 33035, 33116}) EXPECT_FALSE(f.UpdateCommand(id).enabled) << id;
    for (int id : {33100, 33101, 483, 569, 576, 33096}) EXPECT_TRUE(f.UpdateCommand(id).enabled) << id;
    // 33097 is the symbol in force when 3-D opens, and it has no object size. Choosing 33099 moves
    // the check mark and thereby enables 33094.
    EXPECT_TRUE(f.UpdateCommand(33097).checked);
    EXPECT_FALSE(f.UpdateCommand(33094).enabled) << "object size only for diamonds and spheres";
    ASSERT_TRUE(f.OnCommand(33099));
    EXPECT_TRUE(f.UpdateCommand(33099).checked);
    EXPECT_TRUE(f.UpdateCommand(33094).enabled);
    // Busy: what writes programs waits.
    host->busy = true;
    for (int id : {205, 206, 846, 33031, 33032}) EXPECT_FALSE(f.UpdateCommand(id).enabled) << id;
    EXPECT_TRUE(f.UpdateCommand(33071).enabled);
    // Unknown commands are the main frame's.
    EXPECT_FALSE(f.UpdateCommand(32903).ruled);
    EXPECT_FALSE(f.OnCommand(32903));
}

TEST_F(PcaWindowTest, TheCoordinateExportWritesKeysAndMeasurements) {
    PCAFrame& f = Window();
    // The export is of the selected component, not of the one on an axis, so it has to be set
    // before the text is asked for.
    f.SetSelectedComponent(1);
    const std::string text = f.CoordinateText(true);
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    // Six genes give six lines: there is no heading line.
    ASSERT_EQ(all.size(), 6u);
    const std::string key0 = s.session.GetTableInfoConst(true)->InternalField().values.at(0);
    // Only the first key is padded to 15.
    EXPECT_EQ(all[0].substr(0, 15), std::string(15 - key0.size(), ' ') + key0);
    const std::string key1 = s.session.GetTableInfoConst(true)->InternalField().values.at(1);
    EXPECT_EQ(all[1].substr(0, key1.size() + 1), key1 + "\t");
    std::ostringstream expected;
    // The expected number is printed by the value's own Print, so the comparison is of the exact
    // text and does not depend on a number format repeated here.
    f.Result()->entryScores[1][1].Print(expected);
    EXPECT_EQ(all[1].substr(key1.size() + 1), expected.str());
    // The arrays of a gene analysis are exported with their loadings.
    const std::string columns = f.CoordinateText(false);
    EXPECT_EQ(std::count(columns.begin(), columns.end(), '\n'), 4);
    // What a run that was killed left in the temporary folder goes with the next export.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::filesystem::path left =
        platform::TempFolder() / ("tarvex-orbo-" + std::to_string(ended) + "-Zz9Yy8") / "pca-coordinates-1";
    std::filesystem::create_directories(left);
    std::ofstream(left / "RESULT.TXT") << "old";
    // The file goes into a folder of its own in the program's temporary folder, never over a RESULT.TXT of
    // the current folder; a second export keeps the first one's file for the viewer started on it.
    std::string error;
    const std::string path = f.ExportCoordinates(true, &error);
    ASSERT_FALSE(path.empty()) << error;
    // The whole folder of the ended process must be gone, not just the file in it, hence the check
    // on the parent.
    EXPECT_FALSE(std::filesystem::exists(left.parent_path()));
    const std::filesystem::path own = platform::ProcessTempFolder();
    // Going up twice from the file skips the folder made for this one export and arrives at the
    // folder of the process.
    EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), own);
    EXPECT_EQ(std::filesystem::path(path).filename(), "RESULT.TXT");
    // Opened in binary mode so that the file is compared with CoordinateText byte for byte, line
    // ends included.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), text);
    const std::string second = f.ExportCoordinates(false, &error);
    ASSERT_FALSE(second.empty()) << error;
    EXPECT_EQ(std::filesystem::path(second).parent_path().parent_path(), own);
    // Both files have the same name, so only separate folders keep the second export from
    // overwriting the first.
    EXPECT_NE(std::filesystem::path(second).parent_path(), std::filesystem::path(path).parent_path());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(PcaWindowTest, TheTransposedRowsExportTheirLoadings) {
    ASSERT_EQ(s.Run("CalculateTransPca('Complete set', LayerByName(\"expr\"), pcaQuantFunc_1, pcaMeanRowFunc_0, "
                    "pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_0); 0"),
              "0");
    PCAFrame f(false, s.Subset(), s.session.FindVariable("expr"), s.session, graphics);
    f.SetSelectedComponent(0);
    const std::string rows = f.CoordinateText(true);
    // Rows are still asked for with true, although the frame's analysis is of the arrays: the flag
    // names the table, not the role the genes play in the result.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 6);
    std::ostringstream first;
    f.Result()->charLoadings[0][0].Print(first);
    // The tab before and the line end after the number make the match cover a whole field; without
    // them a longer number containing the same digits would pass.
    EXPECT_NE(rows.find("\t" + first.str() + "\n"), std::string::npos);
}

// The inner scope is essential: node and then writer are destroyed at its end, so the element is
// complete before os.str() reads the text.
std::string Written(const PCAFrame& f) {
    std::ostringstream os;
    {
        XmlWriter writer(os);
        XmlWriteNode node(writer, "Frame");
        f.WriteState(writer);
    }
    return os.str();
}

TEST_F(PcaWindowTest, TheStateComesBackFromItsXml) {
    PCAFrame& f = Window();
    f.OnCommand(262);   // no aspect
    f.OnCommand(33041); // row labels
    f.OnCommand(559);   // error bars
    f.SetSelectedComponent(3);
    f.OnCommand(252);
    // 3-D is entered before the angles and the symbol are set, so the stored state has to carry
    // settings of both views.
    f.OnCommand(560);   // 3-D
    f.ThreeDWindow()->SetAngles(123.5, -12.25);
    f.ThreeDWindow()->ApplyView();
    f.OnCommand(33098); // diamonds
    const std::string xml = Written(f);
    for (const char* element : {"<Layer Name=\"expr\"", "<Window", "<Options", "<Curves", "<ThreeDimensional"})
        EXPECT_NE(xml.find(element), std::string::npos) << element;
    // The order of the elements is part of the format here: the layer comes before the window's
    // state, and that before the options.
    EXPECT_LT(xml.find("<Layer"), xml.find("<Window"));
    EXPECT_LT(xml.find("<Window"), xml.find("<Options"));
    EXPECT_LT(xml.find("<Curves"), xml.find("<ThreeDimensional"));

    // Built without a layer variable, so the layer can only come from the name in the XML.
    PCAFrame back(true, s.Subset(), nullptr, s.session, graphics);
    auto recording = std::make_unique<testing_support::RecordingPcaHost>();
    auto* h = recording.get();
    // The host has to be in place before ReadState, which leaves the window element to it and
    // tells it about the switch to 3-D. SetHost takes ownership, so h is kept to look at the host
    // afterwards.
    back.SetHost(std::move(recording));
    std::istringstream is(xml);
    XmlReader reader(is);
    XmlReadNode node(reader, "Frame");
    // The recording host writes Focus as true, so a true result proves that the flag went out and
    // came back through it.
    EXPECT_TRUE(back.ReadState(reader)) << "the window's focus flag";
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(back.LayerName(), "expr");
    EXPECT_FALSE(back.PreserveAspect());
    EXPECT_TRUE(back.ShowRowLabels());
    EXPECT_TRUE(back.ShowErrors());
    EXPECT_EQ(back.Y(), 3);
    EXPECT_TRUE(back.In3D()) << "a stored 3-D window opens in 3-D";
    EXPECT_TRUE(h->lastMenu3D);
    EXPECT_DOUBLE_EQ(back.ThreeDWindow()->Azimuth(), 123.5);
    EXPECT_DOUBLE_EQ(back.ThreeDWindow()->Elevation(), -12.25);
    EXPECT_EQ(back.ThreeDWindow()->SymbolMode(), 3);
}

TEST_F(PcaWindowTest, AStoredLayerWithoutValueIsRefusedAndAnUnknownOneShowsNone) {
    PCAFrame f(true, s.Subset(), nullptr, s.session, graphics);
    {
        // A variable whose value is gone, as after a failed assignment.
        script::VariableRecord* empty = s.session.CreateVariable(script::GetType<session::KLayerAccess>(), "empty");
        ASSERT_NE(empty, nullptr);
        // The value is put aside and restored after the check, so the record is whole again when
        // the session is torn down. EXPECT_THROW catches whatever is thrown, so the restoring line
        // is reached even if the type is wrong.
        void* kept = empty->content.value;
        empty->content.value = nullptr;
        std::istringstream is("<Frame><Layer Name=\"empty\"/></Frame>");
        XmlReader reader(is);
        XmlReadNode node(reader, "Frame");
        EXPECT_THROW(f.ReadState(reader), KError);
        empty->content.value = kept;
    }
    {
        std::istringstream is("<Frame><Layer Name=\"nowhere\"/><Options X=\"0\" Y=\"57\" Z=\"-9\"/></Frame>");
        XmlReader reader(is);
        XmlReadNode node(reader, "Frame");
        // The same frame is used after the refused read, so this also shows that it can still take
        // another state. No Window element and no host are needed for it.
        f.ReadState(reader);
        EXPECT_EQ(f.LayerVariable(), nullptr);
        EXPECT_FALSE(f.HasValidResult());
        // With no layer there is no result, so 57 is beyond the components and -9 below them; both
        // end as -1.
        EXPECT_EQ(f.Y(), -1) << "a component the result does not have is none";
        EXPECT_EQ(f.Z(), -1);
    }
}

TEST_F(PcaWindowTest, SelectionChangesReachTheThreeDScene) {
    PCAFrame& f = Window();
    f.OnCommand(560);
    Pca3DWnd& w = *f.ThreeDWindow();
    ASSERT_EQ(w.Scene().Size(), 6);
    EXPECT_FALSE(w.Scene().IsMarked(2));
    // The selection is changed directly in the session, past the window, so the scene learns of it
    // through SelectionChanged; this is the path the main frame uses.
    s.session.GetSelection(true)->Toggle(2);
    f.SelectionChanged(true);
    EXPECT_TRUE(w.Scene().IsMarked(2));
    // Points sit at the scores on x, y and z.
    const Pca& p = *f.Result();
    EXPECT_FLOAT_EQ(static_cast<float>(w.Scene().Point(4).position.y), p.entryScores[4][1].value);
    EXPECT_FLOAT_EQ(static_cast<float>(w.Scene().Point(4).position.z), p.entryScores[4][2].value);
    // With z at none, every point lies in the plane z = 0.
    f.SetComponents(0, 1, -1);
    // The components are set directly and not by a command, so the test rebuilds the scene itself
    // before reading the points.
    w.Rebuild();
    for (int i = 0; i < w.Scene().Size(); ++i) EXPECT_EQ(w.Scene().Point(i).position.z, 0);
}

TEST_F(PcaWindowTest, TheThreeDCameraWrapsClampsAndStopsZooming) {
    PCAFrame& f = Window();
    f.OnCommand(560);
    Pca3DWnd& w = *f.ThreeDWindow();
    w.SetAngles(2, 88);
    w.ApplyView();
    w.HandleKey(Qt::Key_Left);
    // 2 - 4 = -2, and a full turn added gives 358. The elevation below does not wrap: from 88 it
    // stops at 90.
    EXPECT_DOUBLE_EQ(w.Azimuth(), 358) << "2 - 4 continues from 360";
    w.HandleKey(Qt::Key_Up);
    EXPECT_DOUBLE_EQ(w.Elevation(), 90);
    w.SetAngles(725, -300);
    w.ApplyView();
    // 725 less two full turns is 5, while -300 is cut to the lower limit of -90.
    EXPECT_DOUBLE_EQ(w.Azimuth(), 5);
    EXPECT_DOUBLE_EQ(w.Elevation(), -90);
    // The bar counts downwards from the top, 90 minus the elevation: 90 - (-90) = 180.
    EXPECT_EQ(w.VerticalBar()->value(), 180);
    w.SetZoomValue(9.5);
    w.ZoomIn();
    // The limit is tested before the step and not after it: 9.5 is below 10, so it grows by a
    // tenth to 10.45. The next call finds 10 passed and leaves the value alone.
    EXPECT_DOUBLE_EQ(w.Zoom(), 10.45);
    w.ZoomIn();
    EXPECT_DOUBLE_EQ(w.Zoom(), 10.45) << "no further once 10 is reached";
    w.ZoomOut();
    EXPECT_DOUBLE_EQ(w.Zoom(), 10.45 / 1.1);
    // The camera distance is 3 divided by the zoom, here 3 / 9.5 or about 0.316, so a larger zoom
    // brings the camera nearer.
    EXPECT_DOUBLE_EQ(w.Renderer().Distance(), 3 / (10.45 / 1.1));
    // Without error bars Home and End change nothing.
    const float opacity = w.Scene().Opacity();
    w.HandleKey(Qt::Key_Home);
    w.HandleKey(Qt::Key_End);
    EXPECT_FLOAT_EQ(w.Scene().Opacity(), opacity);
}

TEST_F(PcaWindowTest, ThreeDPicksTogglesAndOpensEntries) {
    PCAFrame& f = Window();
    f.OnCommand(560);
    Pca3DWnd& w = *f.ThreeDWindow();
    w.Rebuild();
    const auto [x, y] = w.Scene().ScreenPosition(w.Renderer(), 0);
    // A negative x would mean that point 0 has no place on the screen, and the clicks below would
    // then test nothing.
    ASSERT_GE(x, 0);
    Press(w, {x, y}, Qt::ControlModifier);
    Release(w, {x, y}, Qt::ControlModifier);
    ASSERT_EQ(host->toggles.size(), 1u);
    EXPECT_EQ(host->toggles[0].entries, std::vector<std::uint32_t>{0});
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    ASSERT_EQ(host->opened.size(), 1u);
    EXPECT_EQ(host->opened[0].second, 0u);
    // A Shift band over the whole scene toggles every entry; released without Shift, none.
    Press(w, {1, 1}, Qt::ShiftModifier);
    Move(w, {w.SceneWidth() - 1, w.SceneHeight() - 1});
    Release(w, {w.SceneWidth() - 1, w.SceneHeight() - 1}, Qt::NoModifier);
    // The one request counted here is the Ctrl click from above; the band released without Shift
    // has added none.
    EXPECT_EQ(host->toggles.size(), 1u);
    Press(w, {1, 1}, Qt::ShiftModifier);
    Move(w, {w.SceneWidth() - 1, w.SceneHeight() - 1});
    Release(w, {w.SceneWidth() - 1, w.SceneHeight() - 1}, Qt::ShiftModifier);
    ASSERT_EQ(host->toggles.size(), 2u);
    EXPECT_EQ(host->toggles[1].entries.size(), 6u);
    // A drag on empty space turns the scene.
    const double azimuth = w.Azimuth();
    // The press near the corner must miss every point, and no modifier is held, so the drag is
    // neither a pick nor a band.
    Press(w, {2, 2});
    Move(w, {22, 2});
    Release(w, {22, 2});
    // Dragging across the full width is one full turn. Moving 20 pixels to the right lowers the
    // azimuth by 20 * 360 / width, for example 9 degrees at a width of 800. The comparison does
    // not wrap, so the starting azimuth has to be larger than the step.
    EXPECT_NEAR(w.Azimuth(), azimuth - 20 * 360.0 / w.SceneWidth(), 1e-9);
}

} // namespace pca_window_test
