// The plot view as a person uses it: scroll bars over the zoom, clicks on entries and profiles, the zoom
// and selection bands, the cached picture, and the caption, copy and print commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "dialogs/entries/profile_dialogs.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/ref_table.h"
#include "session/default_colours.h"
#include "session/popup_text.h"
#include "session/table_info.h"
#include "views/plots/caption_dlg.h"
#include "views/plots/plot_view.h"
#include "views/plots/tests/plot_test_support.h"
#include "views/print/printer_settings.h"
#include "views/print/tests/pdf_pages.h"

using platform::qt::FindControl;
using session::CurveItem;

namespace views {
namespace {

// The main frame's side as a test sees it: toggles recorded, activity switchable.
struct RecordingHost : PlotFrameHost {
    // Answers both activity questions below, so one assignment covers or uncovers the plot window
    // for a test.
    bool active = true;
    // One inner list per ToggleEntries call, so the outer size counts the calls and an empty band
    // that still reported would show up. The bool argument is not kept.
    std::vector<std::vector<std::uint32_t>> toggled;
    void ActivateWindow() override {}
    bool IsActiveWindow() const override { return active; }
    void CloseWindow() override {}
    bool IsActivePlotFrame(const PlotFrame&) const override { return active; }
    void ToggleEntries(bool, const std::vector<std::uint32_t>& entries) override {
        toggled.push_back(entries);
    }
    void ClearSelections() override {}
    void WriteWindowState(XmlWriter&) override {}
    bool ReadWindowState(XmlReader&) override { return false; }
};

class PlotViewTest : public testing_support::PlotTest {
protected:
    // Brings the frame to a known size and paints it at once, so that the plot area, the scales
    // and the renderer are laid out before a test asks for pixels. The exposure check is an EXPECT
    // because ASSERT macros need a function that returns void.
    PlotView& Shown() {
        Frame().resize(640, 440);
        Frame().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
        Frame().View().repaint();
        return Frame().View();
    }
    // Widget pixel of a value at a 0-based entry: x comes from the renderer, y from the y scale.
    // Both reflect the latest layout, so call it after Shown(), and again when a repaint may have
    // moved things.
    QPoint At(std::uint32_t entry, float value) {
        const PlotSettings& s = Frame().Settings();
        return {Frame().CurrentRenderer()->PositionOfEntry(entry),
                static_cast<int>(s.yScale->ToPixel(value))};
    }
};

// Goes from zoom 1 to zoom 0.5 and back, checking that the bar and the x offset follow each other
// in both directions.
TEST_F(PlotViewTest, ScrollBarsShowTheVisiblePartOfTheRange) {
    AddRow(1, ColorRef(200, 0, 0));
    PlotView& view = Shown();
    EXPECT_FALSE(view.HorizontalBar()->isVisible()) << "zoom 1: nothing to scroll";
    EXPECT_FALSE(view.VerticalBar()->isVisible());
    Frame().SetZoom(0.5f, 0, 0.5f, 1);
    EXPECT_TRUE(view.HorizontalBar()->isVisible());
    // 100 / zoom units with a page of 100: the position is 100 of a range of 200.
    EXPECT_EQ(view.HorizontalBar()->maximum() + view.HorizontalBar()->pageStep(), 200);
    // Qt's maximum is the last start position, not the length of the range, which is why the page
    // was added above: 100 + 100 = 200. A value equal to the maximum means the view stands at the
    // far end.
    EXPECT_EQ(view.HorizontalBar()->value(), 100);
    // The offset is the position divided by the range of 200: 40 gives 0.2, and 100 gives 0.5, the
    // largest offset that leaves a visible part of 0.5 inside the range.
    view.HorizontalBar()->setValue(40);
    EXPECT_FLOAT_EQ(Frame().Settings().xOffset, 0.2f);
    view.HorizontalBar()->setValue(100);
    EXPECT_FLOAT_EQ(Frame().Settings().xOffset, 0.5f);
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(Frame().Settings().xZoom, 1.0f) << "a double click resets the zoom";
    EXPECT_FALSE(view.HorizontalBar()->isVisible());
}

// Selection takes two steps, entry first and profile second, so the same point is clicked several
// times and the meaning of each click depends on the state the one before it left.
TEST_F(PlotViewTest, ClicksChooseTheEntryThenTheProfileOnIt) {
    AddRow(1, ColorRef(200, 0, 0)); // 1 2 3 4
    AddRow(2, ColorRef(0, 0, 200)); // 4 3 2 1
    PlotView& view = Shown();
    // Entry 1 is the second array, where the first profile has 2 and the second has 3. A click at
    // height 2 can therefore mean just the first profile.
    const QPoint onFirst = At(1, 2);
    QTest::mouseClick(&view, Qt::LeftButton, {}, onFirst);
    EXPECT_EQ(Frame().Settings().currentEntry, 1);
    EXPECT_EQ(Frame().Settings().currentProfile, nullptr) << "the first click picks the entry only";
    view.repaint();
    // The point is computed anew after the repaint, so the click lands where the profile was last
    // drawn. The entry is already current now, which lets this click go on to the profile.
    QTest::mouseClick(&view, Qt::LeftButton, {}, At(1, 2));
    EXPECT_EQ(Frame().Settings().currentProfile, &Frame().Profiles().Items().front());
    view.repaint();
    QTest::mouseClick(&view, Qt::LeftButton, {}, At(1, 2));
    EXPECT_EQ(Frame().Settings().currentProfile, nullptr) << "on the current profile: none is current";
    view.repaint();
    // 2.5 lies midway between the two profiles at this array (2 and 3), away from both lines. The
    // entry stays current, as the last check shows.
    QTest::mouseClick(&view, Qt::LeftButton, {}, At(1, 2.5f));
    EXPECT_EQ(Frame().Settings().currentProfile, nullptr) << "where no profile is drawn nothing changes";
    EXPECT_EQ(Frame().Settings().currentEntry, 1);
}

// Starts a band a quarter into the plot area and drags it past the lower right corner, so the cut
// at the edge decides the zoom.
TEST_F(PlotViewTest, TheZoomBandStopsAtThePlotAreaAndZoomsIntoIt) {
    AddRow(1, ColorRef(200, 0, 0));
    PlotView& view = Shown();
    EXPECT_TRUE(Frame().OnCommand(33067)) << "the zoom button";
    ASSERT_TRUE(Frame().ZoomCursor());
    // A copy, not a reference: the start and end points must come from the area as it was before
    // the zoom.
    const platform::qt::Rect a = Frame().Settings().plotArea;
    const QPoint from(a.left + a.Width() / 4, a.top + a.Height() / 4);
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    // 80 pixels beyond the area on both axes. Cut at the edge, the band covers 1 - 0.25 = 0.75 of
    // each axis; uncut, the zoom would come out larger.
    QTest::mouseMove(&view, QPoint(a.right + 80, a.bottom + 80));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(a.right + 80, a.bottom + 80));
    const PlotSettings& s = Frame().Settings();
    // The tolerance of 0.01 takes up the whole-pixel rounding of the quarter points. The y offset
    // counts from the top of the area, so a start a quarter down gives 0.25 as well.
    EXPECT_NEAR(s.xOffset, 0.25f, 0.01f);
    EXPECT_NEAR(s.yOffset, 0.25f, 0.01f);
    EXPECT_NEAR(s.xZoom, 0.75f, 0.01f) << "the band ends at the plot area's edge";
    EXPECT_NEAR(s.yZoom, 0.75f, 0.01f);
    // A band without extent changes nothing.
    const float zoom = s.xZoom;
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(s.xZoom, zoom);
}

// Counts renderings while the window is inactive, then active. The counts are compared with a
// starting value, as the number of paints during showing is up to the window system.
TEST_F(PlotViewTest, AnInactivePlotWindowKeepsItsPicture) {
    auto host = std::make_unique<RecordingHost>();
    // The frame takes ownership of the host below, so this plain pointer is kept to switch the
    // activity later. It is valid as long as the frame holds that host.
    RecordingHost* h = host.get();
    h->active = false;
    Frame().SetHost(std::move(host));
    AddRow(1, ColorRef(200, 0, 0));
    PlotView& view = Shown();
    const int renders = view.RenderCount();
    // Makes the kept picture out of date. Without a change here, an unchanged count after the
    // repaint would prove nothing.
    AddRow(2, ColorRef(0, 0, 200));
    view.repaint();
    EXPECT_EQ(view.RenderCount(), renders) << "a covered plot window costs nothing";
    h->active = true;
    view.repaint();
    EXPECT_EQ(view.RenderCount(), renders + 1);
    view.repaint();
    EXPECT_EQ(view.RenderCount(), renders + 1) << "the kept picture is shown again";
}

TEST_F(PlotViewTest, TheCaptionDialogReplacesTheCaption) {
    AddRow(1, ColorRef(200, 0, 0));
    Shown();
    // Must be set up before the command: the dialog is modal, so OnCommand does not return until
    // something has filled in the field and pressed the button.
    testing_support::OnNextModal act([](QWidget* w) {
        FindControl<QLineEdit>(w, CaptionDlg::kEditId)->setText("Log ratio");
        QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    EXPECT_TRUE(Frame().OnCommand(33518));
    EXPECT_TRUE(act.Seen());
    EXPECT_EQ(Frame().Settings().yCaption, "Log ratio");
    // The command edits the y caption alone; the x caption must stay as it was.
    EXPECT_EQ(Frame().Settings().xCaption, "");
}

TEST_F(PlotViewTest, CopyingPutsAPictureOnTheClipboardWithoutHighlights) {
    CurveItem* profile = AddRow(1, ColorRef(200, 0, 0));
    Shown();
    // An entry and a profile are made current first, so that there are highlights to leave out of
    // the picture and to bring back afterwards.
    Frame().SetCurrentEntry(2);
    Frame().ToggleCurrentProfile(profile);
    // Stops the test on failure, since the clipboard could otherwise still hold data from an
    // earlier copy and the format check would look at that.
    ASSERT_TRUE(Frame().CopyImage(900, 600));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat("image/svg+xml"));
    EXPECT_EQ(Frame().Settings().currentEntry, 2) << "the highlight comes back on screen";
    EXPECT_EQ(Frame().Settings().currentProfile, profile);
}

TEST_F(PlotViewTest, PrintingWithoutAPrinterSaysSo) {
    // Takes the message box in place of the user; a real one would block the run. The earlier
    // target comes back when this goes out of scope.
    testing_support::RecordedQuestions boxes;
    AddRow(1, ColorRef(200, 0, 0));
    Frame().PrintImage();
    if (boxes.asked.empty()) GTEST_SKIP() << "this machine has a printer";
    EXPECT_EQ(boxes.asked[0], "No installed printers were found");
}

// A machine without printers: the program's printer is a PDF file.
class NoPrinters : public PrinterSystem {
public:
    // With no names and no default name to offer, InitDefault has no installed printer to choose.
    std::vector<std::string> PrinterNames() const override { return {}; }
    std::string DefaultPrinterName() const override { return {}; }
};

// Prints to a PDF in a temporary directory, then renders the page and looks for the profile's
// colour to find out where the plot was put.
TEST_F(PlotViewTest, PrintingGoesToTheProgramsPrinterAsOneSquarePage) {
    AddRow(1, ColorRef(200, 0, 0));
    Shown();
    PrinterSettings printer(std::make_unique<NoPrinters>());
    printer.InitDefault();
    // Registers a pointer to a local object, so it has to be reset to null before the test ends.
    SetProgramPrinterSettings(&printer);
    QTemporaryDir dir;
    const QString path = dir.filePath("plot.pdf");
    {
        // The dialog that appears must be the file dialog asking for the PDF's name. The ASSERT
        // inside leaves just the lambda, and Seen() below tells whether any dialog came up.
        testing_support::OnNextModal answer([path](QWidget* w) {
            ASSERT_NE(qobject_cast<QFileDialog*>(w), nullptr);
            testing_support::AcceptFileDialog(w, path);
        });
        Frame().PrintImage();
        EXPECT_TRUE(answer.Seen());
    }
    SetProgramPrinterSettings(nullptr);
    EXPECT_EQ(print_test::ReadPdfInfo(path).pages, 1);
    // The plot is a square of the printable width (below the top margin): the profile's red stays in it.
    const QImage page = print_test::RenderPdfPage(path, 1, 50);
    ASSERT_FALSE(page.isNull());
    bool red = false, belowSquare = false;
    // Sorts the reddish pixels by height: above 1.1 page widths they count as inside the square
    // plus its top margin, below that as outside. On a page 400 pixels wide the border is at y =
    // 440.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c(page.pixel(x, y));
            // The conditional picks which of the two flags gets set. The thresholds are loose so
            // that smoothed edges of the 200, 0, 0 line still count as red.
            if (c.red() > 150 && c.green() < 60 && c.blue() < 60) (y < page.width() * 11 / 10 ? red : belowSquare) = true;
        }
    EXPECT_TRUE(red);
    EXPECT_FALSE(belowSquare);
}

} // namespace
} // namespace views

namespace views {
namespace {

// Passes a default ColorRef, which leaves the choice of colour to the frame, with the first dark
// colour already in use.
TEST_F(PlotViewTest, AScriptProfileTakesTheNextFreeColourAndJoinsTheSession) {
    AddRow(1, session::GetDefaultColourDark(0));
    Frame().AddScriptProfile("Row(LayerByName(\"expr\"), 4)", ColorRef(), *session);
    ASSERT_EQ(Frame().Profiles().Size(), 2u);
    const CurveItem& added = Frame().Profiles().Items().back();
    // One profile: the search starts at colour 1, which no profile has.
    EXPECT_EQ(ColorRef::FromValue(static_cast<std::uint32_t>(added.Colour())),
              session::GetDefaultColourDark(1));
    // The program must be known to the session under its id. Row 4 is 1 throughout, so the value
    // check below shows that the command has also been run.
    EXPECT_TRUE(session->FindProgramById(added.GetProgram().Counter()));
    EXPECT_FLOAT_EQ(added.GetValue().At(3).value, 1.0f);
}

TEST_F(PlotViewTest, TheColourDialogGivesTheProfileTheDarkVariantOfTheChosenColour) {
    CurveItem* profile = AddRow(1, ColorRef(200, 0, 0));
    Shown();
    testing_support::OnNextModal act([](QWidget* w) {
        // The row number in the list is the index of the colour: row 5 must end up as dark colour
        // 5, not as the shade shown in the list.
        FindControl<QListWidget>(w, CurveColourDlg::kListId)->setCurrentRow(5);
        QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
    });
    Frame().ChangeProfileColour(*profile);
    EXPECT_TRUE(act.Seen());
    EXPECT_EQ(ColorRef::FromValue(static_cast<std::uint32_t>(profile->Colour())),
              session::GetDefaultColourDark(5));
}

} // namespace
} // namespace views

namespace views {
namespace {

TEST_F(PlotViewTest, AShiftDragTogglesTheEntriesInTheBandAndAShiftClickOnlyClicks) {
    auto host = std::make_unique<RecordingHost>();
    RecordingHost* h = host.get();
    Frame().SetHost(std::move(host));
    AddRow(1, ColorRef(200, 0, 0));
    PlotView& view = Shown();
    const platform::qt::Rect a = Frame().Settings().plotArea;
    const int y = (a.top + a.bottom) / 2;
    const QPoint from(Frame().CurrentRenderer()->PositionOfEntry(1), y);
    // The 20 pixels in y give the band a height as well as a width; a press and release at one
    // point is the other case, tested below.
    const QPoint to(Frame().CurrentRenderer()->PositionOfEntry(2), y + 20);
    QTest::mousePress(&view, Qt::LeftButton, Qt::ShiftModifier, from);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ShiftModifier, to);
    ASSERT_EQ(h->toggled.size(), 1u);
    // Entries are 0-based and both ends of the band belong to it: dragging from entry 1 to entry 2
    // toggles 1 and 2.
    EXPECT_EQ(h->toggled[0], (std::vector<std::uint32_t>{1, 2}));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, to);
    EXPECT_EQ(h->toggled.size(), 1u) << "a band without extent selects nothing";
    EXPECT_EQ(Frame().Settings().currentEntry, 2) << "but the click itself picks the entry";
}

} // namespace
} // namespace views

namespace views {
namespace {

TEST_F(PlotViewTest, TheTooltipNamesTheEntryUnderTheMouse) {
    // The template below names an entry block, so the blocks have to be installed before the
    // tooltip text is built.
    popup::InstallEntryBlocks();
    // The arrays lie along x in this frame, so the template goes to the array table (false), not
    // to the gene table.
    session->GetTableInfo(false)->SetPopupTemplate("Array <:J:Internal Entry:>");
    AddRow(1, ColorRef(200, 0, 0));
    PlotView& view = Shown();
    const QPoint at(Frame().CurrentRenderer()->PositionOfEntry(2), Frame().Settings().plotArea.top + 20);
    // The event is sent directly, which spares the test the hover delay. The text shows the
    // 0-based entry padded to four digits: 2 becomes 0002.
    QHelpEvent help(QEvent::ToolTip, at, view.mapToGlobal(at));
    QApplication::sendEvent(&view, &help);
    EXPECT_EQ(QToolTip::text().toStdString(), "Array 0002");
    QToolTip::hideText();
    Frame().SetZoomCursor(true);
    QHelpEvent again(QEvent::ToolTip, at, view.mapToGlobal(at));
    QApplication::sendEvent(&view, &again);
    // A new QEvent starts out accepted, so false means that the event was refused on its way.
    EXPECT_FALSE(again.isAccepted()) << "no tooltips while zooming";
}

} // namespace
} // namespace views

namespace views {
namespace {

TEST(CopyText, PutsTheTextOnTheClipboardEvenWhenEmpty) {
    EXPECT_TRUE(CopyTextToClipboard("Gene\t1.5"));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Gene\t1.5");
    // Runs after the first copy on purpose: the empty text has to replace what is there, not leave
    // the old line on the clipboard.
    EXPECT_TRUE(CopyTextToClipboard(""));
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

} // namespace
} // namespace views
