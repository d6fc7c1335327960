// The information-field panes of the data-matrix window: what they paint, clicks and keys, their menus,
// their popups, which panes an update repaints, and the window state in the session file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <memory>
#include <sstream>

#include "foundation/progress_link.h"
#include "foundation/ui/scoped_font.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/folders.h"
#include "platform/qt/dc.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "script/registration/builtin_registration.h"
#include "session/curve_list.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"
#include "views/matrix/tests/matrix_test_support.h"
#include "views/matrix/col_text_pane.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/row_text_pane.h"

using session::CurveList;
using session::KSelection;
using session::Session;
using session::Updateable;

namespace {

using testing_support::PixelAt;

using views::KColTextTabWnd;
using views::KDendrFrame;
using views::KRowTextFieldsView;
using views::KRowTextTabWnd;

// Six genes with a probe field, over three arrays; genes 1 and 2 form group "up".
const char* kScript = R"(CreateSession(6, 3, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
RowAddField("Probe");
RowSetField(1, 1, "p1"); RowSetField(2, 1, "p2"); RowSetField(3, 1, "p3");
RowSetField(4, 1, "p4"); RowSetField(5, 1, "p5"); RowSetField(6, 1, "p6");
GroupAdd("up");
GroupSetIdx(1, "up"); GroupSetIdx(2, "up");
CreateLayer("expr");
layer *l = LayerByName("expr");
SetRow(l, 1, MakeVector(1, 0, 2, 0, 3, 0)); SetRow(l, 2, MakeVector(2, 0, 1, 0, 0, 0));
SetRow(l, 3, MakeVector(3, 0, 3, 0, 1, 0)); SetRow(l, 4, MakeVector(0, 0, 2, 0, 2, 0));
SetRow(l, 5, MakeVector(1, 0, 1, 0, 1, 0)); SetRow(l, 6, MakeVector(2, 0, 0, 0, 3, 0));
)";

struct FieldViews : testing::Test {
    std::unique_ptr<Session> session;
    std::unique_ptr<KDendrFrame> window;

    // Builds the session from kScript with the extra text appended, so that the text can use the
    // variable l. The window is made on the complete set and must be exposed before a test grabs
    // or clicks it.
    void Open(const std::string& more = "") {
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = session->NewProgram();
        program.SetSource(std::string(kScript) + more);
        program.Run(ProgressLink());
        window =
            std::make_unique<KDendrFrame>(*session, session->FindVariable("expr"), *session->CompleteSet());
        // Side panes of 185, three columns and six rows of 16 pixels, and 40 pixels to spare, so
        // no test has to scroll to reach a row.
        window->resize(185 + 16 * 3 + 185 + 40, 157 + 16 * 6 + 40);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    KRowTextTabWnd& Rows() { return *window->RowTextPane(); }
    // Looked up on each call, because the pane can change its views: after a flip it shows other
    // fields. A pointer kept across such a change may be stale.
    KRowTextFieldsView* RowView() { return Rows().FieldView(Rows().GetCurrentIndex()); }
    QImage RowImage() { return RowView()->grab().toImage(); }
};

TEST_F(FieldViews, RowsShowTheirFieldTextSelectionAndGroupsInTheMarkerStrip) {
    Open();
    ASSERT_EQ(Rows().ViewCount(), 1);
    // Entries count from 0 while the script counts from 1, so entry 3 is gene 4 with the text
    // "p4".
    EXPECT_EQ(RowView()->Text(3), "p4");
    session->GetSelection(true)->Toggle(0);
    // A grouping notice makes the strip wide enough for one group box beside the selection mark.
    session->BroadcastUpdate(&Updateable::GroupsChanged, true);
    EXPECT_EQ(window->Repr().GetRowBlock().tab, 30);
    // The y of 2 * 16 + 3 = 35 falls in row 2, which is gene 3. The x of -1 leaves the column
    // alone.
    window->SetCurrentCell(0, -1, 2 * 16 + 3, false);
    window->SelectionChanged(true);
    const QImage img = RowImage();
    const ColorRef window_ = platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW);
    const ColorRef high = platform::qt::GetSysColor(platform::qt::gdi::COLOR_HIGHLIGHT);
    // Gene 1: the arrow of a selected row at x = 4, y + 2; gene 2: its group box from x = 18.
    bool blue = false;
    // The arrow does not fill its box, so one pixel of its colour anywhere inside is enough.
    for (int x = 4; x < 15; ++x)
        for (int y = 2; y < 14; ++y)
            blue = blue || PixelAt(img, x, y) == ColorRef(92, 92, 255);
    EXPECT_TRUE(blue);
    EXPECT_NE(PixelAt(img, 20, 16 + 4), window_) << "the group box of gene 2";
    EXPECT_EQ(PixelAt(img, 20, 3 * 16 + 4), window_) << "gene 4 is in no group";
    // Gene 3 is current: its marker strip and its text are highlighted.
    EXPECT_EQ(PixelAt(img, 2, 2 * 16 + 8), high);
    // The last pixel line of row 2, to the right of the marker strip: the highlight must fill the
    // full height of the row's text part, not only the area behind the letters.
    EXPECT_EQ(PixelAt(img, Rows().Frame().Repr().GetRowBlock().tab + 30, 2 * 16 + 15), high);
    EXPECT_EQ(PixelAt(img, 2, 3 * 16 + 8), window_);
    // Below the last row the view is the window colour.
    EXPECT_EQ(PixelAt(img, 50, 6 * 16 + 5), window_);
    // Sets back the strip width that the grouping notice had widened to 30.
    window->Repr().GetRowBlock().tab = 20;
}

TEST_F(FieldViews, ClicksAndKeysMoveTheCurrentRowAndSelect) {
    Open();
    KRowTextFieldsView* view = RowView();
    // An x of 60 is to the right of the marker strip, over the text; y = 24 is row 1.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(60, 16 + 8));
    EXPECT_EQ(window->Source().currentRow, 1);
    // A Ctrl click does two things: it makes row 3 current and toggles its selection.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, QPoint(60, 3 * 16 + 8));
    EXPECT_EQ(window->Source().currentRow, 3);
    EXPECT_TRUE(session->GetSelectionConst(true)->IsSelected(3));
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(window->Source().currentRow, 2);
    // Ctrl+Down goes to the next selected row; Ctrl+Up from the first row keeps it current.
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(window->Source().currentRow, 3);
    // Rows 0 and 3 are now selected. From row 0 there is no selected row above, so Ctrl+Up has
    // nowhere to go and must not wrap round to row 3.
    session->GetSelection(true)->Toggle(0);
    window->SetCurrentCell(0, -1, 8, false);
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(window->Source().currentRow, 0);
    // A double click in the marker strip selects every row, a second one clears them.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    // Rows 0 and 3 were selected beforehand, and all six are selected now, so the double click
    // does not toggle row by row. Only when all are selected does the next one clear them.
    EXPECT_EQ(session->GetSelectionConst(true)->CountSelected(), 6u);
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
    EXPECT_EQ(session->GetSelectionConst(true)->CountSelected(), 0u);
}

TEST_F(FieldViews, TheTextEdgeDragsForEveryViewAndStopsAtTwenty) {
    Open();
    KRowTextFieldsView* view = RowView();
    const int tab = window->Repr().GetRowBlock().tab;
    // The press has to hit the edge itself, at x = tab, to start dragging it; elsewhere it would
    // act on a row.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(tab, 20));
    QTest::mouseMove(view, QPoint(3, 20));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(3, 20));
    // The pointer went to 3, but the edge stops at 20. The next drag therefore has to start at x =
    // 20.
    EXPECT_EQ(window->Repr().GetRowBlock().tab, 20);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // Built by hand so that the move clearly carries the held left button, which marks it as part
    // of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 20), view->mapToGlobal(QPointF(70, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(70, 20));
    EXPECT_EQ(window->Repr().GetRowBlock().tab, 70);
    // The press did not move the current row.
    EXPECT_EQ(window->Source().currentRow, -1);
    window->Repr().GetRowBlock().tab = tab;
}

// The width of a field's texts in the entry font, measured as the pane draws them.
int TextWidth(const std::string& text) {
    // Measuring needs a DC but draws nothing, so an image of one pixel will do.
    QImage scratch(1, 1, QImage::Format_RGB32);
    platform::qt::DC dc(&scratch);
    ScopedFont font;
    font.CreateArial(12, 0.0f);
    font.SelectInto(dc);
    const int width = dc.GetTextExtent(text).cx;
    // The font is declared after the DC and so is destroyed before it; it has to be taken out of
    // the DC while both exist.
    font.Deselect();
    return width;
}

// Every window of a table shows the same field widths: a field is measured when its texts are new, and
// again once one of them changed.
TEST_F(FieldViews, AFieldIsMeasuredAgainOnlyWhenItsTextsChanged) {
    Open();
    // Opens a second window on the same session for the length of the call, to see which width a
    // new window gets for the field.
    const auto windowWidth = [this] {
        const KDendrFrame other(*session, session->FindVariable("expr"), *session->CompleteSet());
        return other.RowTextPane()->FieldWidth(0);
    };
    const int width = Rows().FieldWidth(0);
    // The heading counts as well as the texts, and the wider of the two decides. "p1" stands for
    // all six texts, which takes digits to be equally wide.
    EXPECT_EQ(width, std::max(TextWidth("Probe"), TextWidth("p1")));
    // The counter is static and shared by all windows and tests, so only its change from here on
    // means anything.
    const long measured = KRowTextTabWnd::FieldsMeasured();
    EXPECT_EQ(windowWidth(), width);
    EXPECT_EQ(KRowTextTabWnd::FieldsMeasured(), measured);

    const std::string longer = "AFFX-HUMGAPDH/M33197_5_at";
    // Changes the third gene's text through a script, without telling any window, so the stored
    // width itself has to notice that it is out of date.
    const auto set = [this](const std::string& text) {
        script::KProgram program = session->NewProgram();
        program.SetSource("RowSetField(3, 1, \"" + text + "\");");
        program.Run(ProgressLink());
    };
    set(longer);
    EXPECT_EQ(windowWidth(), TextWidth(longer));
    // One more measurement and not several: the new text makes the field measured once.
    EXPECT_EQ(KRowTextTabWnd::FieldsMeasured(), measured + 1);
    set("p3");
    // The width also shrinks again, so it is not just the largest width seen so far.
    EXPECT_EQ(windowWidth(), width);
}

TEST_F(FieldViews, FieldMenusKeepClearOfTheArrangeAndProfileCommands) {
    // 103 fields: with items numbered from 1, fields 102 and 103 would run the two commands.
    std::string more;
    // Together with "Probe" this makes 103 fields, just enough for a numbering from 1 to run into
    // commands 102 and 103.
    for (int i = 0; i < 102; ++i)
        more += "RowAddField(\"f" + std::to_string(i) + "\");\n";
    Open(more);
    Rows().RebuildViews();
    ASSERT_EQ(Rows().ViewCount(), 103);
    std::vector<std::pair<bool, bool>> entryCalls;
    // The two hooks record what the pane asks for. The lambdas hold references to the vectors,
    // which must stay alive as long as menu commands are run.
    Rows().entryCommand = [&](bool rows, bool profile) { entryCalls.emplace_back(rows, profile); };
    std::vector<int> sent;
    Rows().sendCommand = [&](int id) { sent.push_back(id); };

    // An x of 100 is over the text and gives the field menu; the x of 5 further down is over the
    // marker strip and gives another one.
    std::unique_ptr<QMenu> menu(Rows().BuildContextMenu(QPoint(100, 5)));
    std::vector<int> ids;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) ids.push_back(a->data().toInt());
    // One item for each of the 103 fields, followed by the arrange and the profile command.
    ASSERT_EQ(ids.size(), 105u);
    EXPECT_EQ(menu->actions().at(0)->text(), "Probe");
    EXPECT_TRUE(menu->actions().at(0)->isChecked());
    EXPECT_EQ(ids[104], views::kEntryToProfileCommand);
    EXPECT_EQ(ids[103], views::kArrangeByEntryCommand);
    for (int i = 0; i < 103; ++i)
        EXPECT_NE(ids[i], 102) << i;
    // ids[101] belongs to the field with index 101. Under a numbering from 1 it would be 102, and
    // the click would arrange the matrix instead of showing the field.
    Rows().RunMenuCommand(ids[101]);
    EXPECT_EQ(Rows().GetCurrentIndex(), 101);
    EXPECT_TRUE(entryCalls.empty());
    Rows().RunMenuCommand(102);
    Rows().RunMenuCommand(103);
    // Both calls come from the rows pane, so the first flag is true each time; the second tells
    // arranging (false) from making a profile (true).
    EXPECT_EQ(entryCalls, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}}));
    EXPECT_EQ(Rows().GetCurrentIndex(), 101);

    // Over the marker strip: the selection and group commands of the rows, sent to the main window.
    std::unique_ptr<QMenu> strip(Rows().BuildContextMenu(QPoint(5, 5)));
    std::vector<int> stripIds;
    for (QAction* a : strip->actions())
        if (!a->isSeparator()) stripIds.push_back(a->data().toInt());
    // The order of the commands is compared too, not only which ones are there.
    EXPECT_EQ(stripIds, (std::vector<int>{33040, 32961, 32954, 727, 32907}));
    Rows().RunMenuCommand(727);
    EXPECT_EQ(sent, std::vector<int>{727});
}

TEST_F(FieldViews, RowAndColumnPopupsFollowTheirTablesTemplates) {
    Open();
    popup::EntryPopup* popup = Rows().Popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->EntryText(2), "Key: 0002");
    session->GetTableInfo(true)->SetPopupTemplate("<:E0:Field Entry:> in <:K:Groups:>");
    // The popup is fetched again after each change of template. Entry 1 is gene 2, whose field is
    // "p2" and whose group is "up".
    EXPECT_EQ(Rows().Popup()->EntryText(1), "p2 in up");
    // A template that does not parse, and an empty one, give no popup.
    session->GetTableInfo(true)->SetPopupTemplate("<:Z:>");
    // Popup() can return null, so its result has to be checked before it is used.
    EXPECT_EQ(Rows().Popup(), nullptr);
    session->GetTableInfo(true)->SetPopupTemplate("");
    EXPECT_EQ(Rows().Popup(), nullptr);
    // The row template is empty at this point, yet the columns still have a popup: each table has
    // a template of its own.
    ASSERT_NE(window->ColTextPane()->Popup(), nullptr);
    EXPECT_EQ(window->ColTextPane()->Popup()->EntryText(1), "Key: 0001");
}

TEST_F(FieldViews, ASelectionBroadcastRepaintsThePanesOfItsAxisOnly) {
    Open();
    // Paints still pending from showing the window are done first; otherwise they would be counted
    // as the broadcast's.
    QApplication::processEvents();
    KRowTextFieldsView* rows = RowView();
    views::KColTextFieldView* cols = window->ColTextPane()->FieldView(0);
    ASSERT_NE(cols, nullptr);
    const int rowPaints = rows->paintCount, colPaints = cols->paintCount;
    session->BroadcastUpdate(&Updateable::SelectionChanged, true);
    QApplication::processEvents();
    // At least one more paint, as the platform may add some. The other axis is held to exactly
    // none.
    EXPECT_GT(rows->paintCount, rowPaints);
    EXPECT_EQ(cols->paintCount, colPaints);
    // A fresh count for the second half, so that the paints of the first broadcast do not enter
    // into it.
    const int rowPaints2 = rows->paintCount;
    session->BroadcastUpdate(&Updateable::SelectionChanged, false);
    QApplication::processEvents();
    EXPECT_GT(cols->paintCount, colPaints);
    EXPECT_EQ(rows->paintCount, rowPaints2);
}

TEST_F(FieldViews, ColumnViewsSelectByClickAndShowTheColumnTable) {
    Open();
    KColTextTabWnd& cols = *window->ColTextPane();
    ASSERT_EQ(cols.ViewCount(), 2) << "the internal names and the times of the arrays";
    views::KColTextFieldView* view = cols.FieldView(0);
    // The x of 24 lies in the second column, index 1. The field view shares its 16-pixel columns
    // with the matrix.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, QPoint(16 + 8, 5));
    EXPECT_EQ(window->Source().currentCol, 1);
    EXPECT_TRUE(session->GetSelectionConst(false)->IsSelected(1));
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(window->Source().currentCol, 2);
    std::unique_ptr<QMenu> menu(cols.BuildContextMenu(QPoint(5, 5)));
    EXPECT_EQ(menu->actions().back()->text(), "Column to profile");
}

std::string Written(const KDendrFrame& w) {
    std::ostringstream os;
    {
        // The inner scope ends the node and then the writer before the text is taken, so the
        // closing tag is in it.
        XmlWriter writer(os);
        XmlWriteNode frame(writer, "Frame");
        w.WriteState(writer);
    }
    return os.str();
}

TEST_F(FieldViews, TheWindowStateIsWrittenAndReadBack) {
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n");
    window->Refresh();
    window->ShowView(1);
    const std::string text = Written(*window);
    // DataView is written as 0 although view 1 is the one shown at this moment.
    EXPECT_NE(text.find("<Options Curves=\"0\" ColDendrograms=\"1\" Symmetric=\"0\" DataView=\"0\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Row Shown=\"1\" Layer=\"expr\""), std::string::npos) << text;
    // There is no column tree, and its layer is written as a pair of apostrophes, escaped as XML
    // entities, not as an empty attribute.
    EXPECT_NE(text.find("<Column Shown=\"0\" Layer=\"&apos;&apos;\""), std::string::npos) << text;

    // A second window on the same session reads the text, so what it reports cannot be left over
    // from the window that wrote it.
    KDendrFrame back(*session, session->FindVariable("expr"), *session->CompleteSet());
    std::istringstream in(text);
    XmlReader reader(in);
    {
        XmlReadNode frame(reader, "Frame");
        back.ReadState(reader);
    }
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_EQ(back.ShownView(), 0) << "the values view, whatever was stored";
    EXPECT_FALSE(back.ProfilesRight());
    // The file holds only the layer's name; reading looks it up among the session's variables and
    // keeps the variable found.
    EXPECT_EQ(back.StoredRowDendrogramLayer(), session->FindVariable("expr"));
    EXPECT_EQ(back.StoredColumnDendrogramLayer(), nullptr);
    EXPECT_EQ(Written(back).find("Symmetric=\"0\"") != std::string::npos, true);

    // A layer the session does not have is ignored; missing attributes change nothing.
    std::istringstream other("<Frame><Options Curves=\"1\"/><Row Layer=\"gone\"/><Column/></Frame>");
    XmlReader r2(other);
    {
        XmlReadNode frame(r2, "Frame");
        back.ReadState(r2);
    }
    // Only Curves was given in the second text, and it alone takes effect. The row layer "gone"
    // does not clear the layer read before.
    EXPECT_TRUE(back.ProfilesRight());
    EXPECT_EQ(back.StoredRowDendrogramLayer(), session->FindVariable("expr"));
}

} // namespace

namespace {

TEST(BranchBand, CountsAndDrawingFollowTheBandsHeight) {
    const std::vector<std::uint32_t> entries{5, 6, 7, 8};
    KSelection sel;
    // The selection must be sized before an entry is toggled; 10 covers the entries 5 to 8.
    sel.Resize(10);
    sel.Toggle(6);
    // Counts from position 1 over 3 entries, which are 6, 7 and 8; entry 6 is the only one
    // selected. Positions in the list and entry numbers must not be confused. Without a grouping
    // the group count is 0.
    const views::BranchCounts c = views::CountBranch(entries, 1, 3, &sel, nullptr);
    EXPECT_EQ(c.members, 3);
    EXPECT_EQ(c.selected, 1);
    EXPECT_EQ(c.inGroups, 0);

    const ColorRef window = platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW);
    const ColorRef text = platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOWTEXT);
    auto paint = [&](int height, const views::BranchCounts& counts) {
        QImage img(200, height + 4, QImage::Format_RGB32);
        // Grey differs from the window colour, so any part of the band that was left unpainted
        // would show up.
        img.fill(Qt::gray);
        platform::qt::DC dc(&img);
        views::DrawBranchBand(dc, counts, 2, 2 + height, 200);
        return img;
    };
    // A band of 10 pixels has room for its two lines only.
    const QImage thin = paint(10, c);
    // The band runs from y = 2 up to, but not including, 12, so its two lines lie at 2 and 11. The
    // eight rows between them must be plain background.
    EXPECT_EQ(PixelAt(thin, 50, 2), text);
    EXPECT_EQ(PixelAt(thin, 50, 11), text);
    for (int y = 3; y < 11; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(PixelAt(thin, x, y), window) << x << "," << y;
    // A taller band shows the selected share as a bar at x = 1 and texts in the selection colour.
    const QImage tall = paint(60, c);
    EXPECT_EQ(PixelAt(tall, 1, 4), ColorRef(92, 92, 255));
    // One of three members is selected, so the bar takes 57 / 3 = 19 pixels from y = 3. The point
    // checked, 2 + 1 + 19 + 2 = 24, lies just beyond its end.
    EXPECT_EQ(PixelAt(tall, 1, 2 + 1 + 57 / 3 + 2), window) << "the bar covers a third of the inside";
    bool selectedText = false;
    // Starts at x = 6 to keep clear of the bar, which has the same colour as the text looked for.
    for (int y = 3; y < 60 && !selectedText; ++y)
        for (int x = 6; x < 90 && !selectedText; ++x)
            selectedText = PixelAt(tall, x, y) == ColorRef(92, 92, 255);
    EXPECT_TRUE(selectedText);
}

TEST_F(FieldViews, CollapsedBranchesAreBandsWithTheirCounts) {
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n"
         "RowDendrogramCollapse('Complete set', l, 0, 2, 1 == 1);\n");
    window->Refresh();
    const views::MatrixPaintSource& s = window->Source();
    ASSERT_FALSE(s.strips.empty());
    const views::CollapsedStrip& strip = s.strips[0];
    const views::BranchCounts& c = Rows().Counts(0);
    EXPECT_EQ(c.members, strip.leafCount);
    // The selection count is kept until the selection changes.
    session->GetSelection(true)->Toggle(s.rowEntries[strip.firstEntry]);
    // Still 0 right after the toggle: the pane returns its kept count, and code that changes the
    // selection must send the notice before it reads the counts.
    EXPECT_EQ(Rows().Counts(0).selected, 0);
    window->SelectionChanged(true);
    EXPECT_EQ(Rows().Counts(0).selected, 1);
    const QImage img = RowImage();
    const int top = views::RowPosition(s, strip.firstEntry);
    // The band's upper line is drawn exactly where the matrix puts the strip's first entry, so the
    // pane and the matrix line up.
    EXPECT_EQ(PixelAt(img, 100, top), platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOWTEXT));
}

} // namespace

namespace {

TEST_F(FieldViews, AFlipExchangesTheAxesTheirTablesAndTheirTabs) {
    Open();
    // Makes row 2 and column 1 current, so that the -1 expected after the flip shows a real reset
    // and not just the state of a new window.
    window->SetCurrentCell(0, 16 + 2, 2 * 16 + 2, false);
    session->BroadcastUpdate(&Updateable::MatrixFlipped);
    const views::MatrixPaintSource& s = window->Source();
    ASSERT_EQ(s.rowEntries.size(), 3u) << "the arrays run down the screen";
    ASSERT_EQ(s.colEntries.size(), 6u);
    EXPECT_EQ(s.currentRow, -1);
    EXPECT_EQ(s.currentCol, -1);
    // Cell (array 2, gene 3) shows the layer's pair of gene 3 and array 2.
    EXPECT_EQ(views::CellValue(s, 1, 2).value, 3.0f);
    // The row pane belongs to the screen's rows, not to the genes: after the flip it shows the two
    // fields of the array table, and the column pane shows the genes' single field.
    EXPECT_EQ(Rows().ViewCount(), 2) << "the array table's internal names and times";
    EXPECT_EQ(window->ColTextPane()->ViewCount(), 1);
    EXPECT_EQ(window->ColTextPane()->FieldView(0)->Text(3), "p4");
    // A Ctrl-click on a row of the flipped window selects an array.
    QTest::mouseClick(RowView(), Qt::LeftButton, Qt::ControlModifier, QPoint(60, 16 + 8));
    // The flag of GetSelectionConst names the table, not the screen axis: false stays the arrays
    // even while they run down the screen.
    EXPECT_TRUE(session->GetSelectionConst(false)->IsSelected(1));
    EXPECT_FALSE(session->GetSelectionConst(true)->IsSelected(1));
    // A second flip must undo the first one, so the six genes are rows again.
    session->BroadcastUpdate(&Updateable::MatrixFlipped);
    EXPECT_EQ(window->Source().rowEntries.size(), 6u);
    EXPECT_EQ(Rows().ViewCount(), 1);
}

} // namespace

namespace {

TEST_F(FieldViews, TheRowMenuArrangesTheColumnsOrMakesAProfileOfTheCurrentRow) {
    Open();
    window->SetCurrentCell(0, -1, 16 + 3, false);
    Rows().RunMenuCommand(views::kArrangeByEntryCommand);
    // Gene 2 holds 2, 1, 0 over the arrays: the arrays follow its values.
    const views::MatrixPaintSource& s = window->Source();
    ASSERT_EQ(s.colEntries.size(), 3u);
    // The values of gene 2 are 2, 1 and 0, and the columns are put in rising order: array 3 with 0
    // first, then array 2, then array 1, which gives the entries 2, 1, 0.
    EXPECT_EQ(std::vector<std::uint32_t>(s.colEntries.begin(), s.colEntries.end()),
              (std::vector<std::uint32_t>{2, 1, 0}));
    Rows().RunMenuCommand(views::kEntryToProfileCommand);
    const CurveList& profiles = session->CompleteSet()->GetCurves(false);
    ASSERT_EQ(profiles.Size(), 1u);
    std::ostringstream text;
    profiles.Items().front().GetProgram().Print(text);
    // The profile refers to the gene by its key "0001", the internal name, which counts from 0 and
    // so stands for gene 2, the current row.
    EXPECT_EQ(text.str(), "Row('expr', RowIndex(\"0001\"))");
    EXPECT_NE(profiles.Items().front().Colour(), 0);
}

} // namespace

namespace {

TEST_F(FieldViews, TheSimilarityViewLabelsItsColumnsWithTheRows) {
    Open("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n");
    window->Refresh();
    if (!window->ShowView(3)) GTEST_SKIP() << "the tree keeps no similarity matrix";
    KColTextTabWnd& cols = *window->ColTextPane();
    ASSERT_EQ(cols.ViewCount(), 1) << "the gene table's probe field";
    const views::MatrixPaintSource& s = window->Source();
    // The columns are in the tree's order, so the entry is taken from rowEntries. The field texts
    // count from 1, hence + 1: entry 0 reads "p1".
    EXPECT_EQ(cols.FieldView(0)->Text(s.rowEntries[0]), "p" + std::to_string(s.rowEntries[0] + 1));
    // A Ctrl-click on a column of the similarity view selects a gene.
    QTest::mouseClick(cols.FieldView(0), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(window->Similarity().w + 2, 5));
    // The click is 2 pixels into the second column, whatever the cell width is. Columns follow the
    // order of the rows here, so it stands for the gene in rowEntries[1].
    EXPECT_TRUE(session->GetSelectionConst(true)->IsSelected(s.rowEntries[1]));
    // Leaving the similarity view has to give the column pane its own table back.
    window->ShowView(0);
    EXPECT_EQ(cols.ViewCount(), 2) << "back to the array table";
}

} // namespace
