// The print preview of a clustered session at the desktop: the preview menu and bars in place of the
// window's, an object moved by its handle, all pages printed to PDF and read back, a page copied, and the
// popup editors changing the heat map's tooltip.
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/commands/print_commands.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "platform/qt/gdi.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "script/ide/easy_edit.h"
#include "session/palette.h"
#include "session/session.h"
#include "views/matrix/dendr_frame.h"
#include "views/print/matrix_print_objects.h"
#include "views/print/popup_dlg.h"
#include "views/print/print_preview_wnd.h"
#include "views/print/print_source.h"
#include "views/print/printer_settings.h"
#include "views/print/tests/pdf_pages.h"
#include <QProcess>

using session::KSubsetAccess;
using session::Session;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

namespace print_preview_test {

using namespace frame;

// Thirty genes over six arrays, clustered both ways.
const char* kSetUp = R"(CreateSession(30, 6, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
integer i, j;
for i = 1 to 30 do for j = 1 to 6 do SetDataVal(l, i, j, sin(i * 0.7 + j * 1.3) * 3);
CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);
CalculateColDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);
)";

// Each test starts from the same state: a session built by a script, one matrix window open on it
// with both trees present, and the preview off. Tests then drive the frame through RunCommand, as
// a menu would, and read the results through the accessors below, which look the preview and
// layout up anew on each call.
class PrintPreviewTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is tested here
        // before frame_ is used.
        if (HasFatalFailure()) return;
        frame_->resize(1200, 900);
        frame_->SwitchToSessionMenu();
        Session& s = frame_->GetSession();
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = s.NewProgram();
        program.SetSource(kSetUp);
        // The program has to run before the view opens, since it creates the layer and both trees.
        // Script indices start at 1: gene 1, array 1 gets sin(0.7 + 1.3) * 3, about 2.73, and all
        // values lie between -3 and 3.
        program.Run(ProgressLink());
        // As a loaded session is: the frame's graphic parameters read the session's tables.
        frame_->Graphics().Attach(s.GetTableInfo(true), s.GetTableInfo(false));
        for (const KSubsetAccess& subset : s.Subsets())
            if (subset.GetName() == "Complete set") complete_ = subset;
        // Opening needs the subset found above and the attached tables. A fatal failure from here
        // on makes gtest skip the test body, so the tests use window_ without checking it.
        ASSERT_TRUE(OpenView(*frame_, Dendrogram::kTypeId, complete_, s.FindVariable("expr"), true));
        window_ = ActiveMatrixWindow(*frame_);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(window_->RowDendrogram() && window_->RowDendrogram()->HasTree());
        ASSERT_TRUE(window_->ColDendrogram() && window_->ColDendrogram()->HasTree());
    }
    // Kind 0 of the registry, a single instance shared by the whole process. The tests address its
    // bars by their position in Entries().
    KToolBarSet& Set() { return *ToolBarKindRegistry::Instance().Find(0)->set; }
    // One flag per entry in the order of Entries(), so index i is bar i and two snapshots can be
    // compared as whole vectors.
    std::vector<bool> Visible() {
        std::vector<bool> out;
        for (int i = 0; i < static_cast<int>(Set().Entries().size()); ++i)
            out.push_back(Set().IsBarVisible(i));
        return out;
    }
    // The texts keep the ampersand of their mnemonic, so the expected titles are written as
    // "&File".
    QStringList MenuTitles() {
        QStringList out;
        for (QAction* a : frame_->menuBar()->actions())
            out << a->text();
        return out;
    }
    // Needs a window that has its preview object. That object outlives leaving the preview, and
    // the first test still asks it for its visibility then.
    views::PrintPreviewWnd& Preview() { return *window_->Preview(); }
    views::PageLayout& Layout() { return Preview().Layout(); }
    // Create the answer before the command that opens the file dialog and keep it alive until that
    // command returns, because the command blocks in the dialog. The path is captured by value;
    // the caller checks Seen() to learn that the dialog came up at all.
    std::unique_ptr<OnNextModal> AnswerFileDialog(const QString& path) {
        return std::make_unique<OnNextModal>([path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            testing_support::AcceptFileDialog(dialog, path);
        });
    }

    KSubsetAccess complete_;
    // Set by SetUp to the frame's active matrix window; the fixture does not delete it.
    views::KDendrFrame* window_ = nullptr;
    // Boxes raised during a test are answered Yes, which is what keeps the layout when the preview
    // is reopened. The texts asked can be read back through Asked().
    ScopedBoxAnswers boxes_{{}, message_box::IdYes};
};

TEST_F(PrintPreviewTest, PreviewShowsItsMenuAndBarsAndLeavingRestoresTheWindows) {
    // Bars and menu are recorded before the first toggle, because the end of the test compares
    // against them.
    const std::vector<bool> before = Visible();
    const QStringList menu = MenuTitles();
    ASSERT_TRUE(frame_->RunCommand(views::ID_PRINT_PREVIEW));
    ASSERT_TRUE(window_->InPrintPreview());
    EXPECT_TRUE(Preview().isVisible());
    EXPECT_EQ(MenuTitles(), (QStringList{"&File", "&View", "&Window"}));
    // The frame following its windows (a child maximised, a title changed) keeps the preview menu.
    if (QMdiSubWindow* child = frame::SubWindowOf(window_)) child->showMaximized();
    // Handling one event can post further ones, so the queue is emptied several times before the
    // menu is read again.
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
    EXPECT_EQ(MenuTitles(), (QStringList{"&File", "&View", "&Window"}));
    // The page overview waits on the right, the object lists on the left.
    EXPECT_EQ(frame_->dockWidgetArea(qobject_cast<QDockWidget*>(Set().Entries()[14].bar.data())), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame_->dockWidgetArea(qobject_cast<QDockWidget*>(Set().Entries()[15].bar.data())), Qt::LeftDockWidgetArea);
    const std::vector<bool> shown = Visible();
    // Exactly bar 4 and bars 14 to 16 may show: bar 13, for example, must be hidden and bar 15
    // visible.
    for (int i = 0; i < static_cast<int>(shown.size()); ++i)
        EXPECT_EQ(shown[static_cast<std::size_t>(i)], i == 4 || (i >= 14 && i <= 16)) << "bar " << i;
    auto* pages = qobject_cast<PrintPagesControlBar*>(Set().Entries()[14].bar.data());
    ASSERT_NE(pages, nullptr);
    // The title is compared with the live layout, so the test does not fix a page count. Two
    // columns and one row would read "Layout: 2 x 1 pages".
    EXPECT_EQ(pages->windowTitle(), QString("Layout: %1 x %2 pages").arg(Layout().PageColumns()).arg(Layout().PageRows()));
    auto* objects = qobject_cast<PrintXObjectsControlBar*>(Set().Entries()[15].bar.data());
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->windowTitle(), "Horizontal");
    EXPECT_GT(objects->List()->count(), 6);
    // The trees print: both dendrogram objects have their data.
    EXPECT_TRUE(Layout().VerticalList()[0]->enabled);
    EXPECT_TRUE(Layout().HorizontalList()[0]->enabled);
    // The print commands work in the preview; the window's own bars are not offered.
    frame_->UpdateCommandUI();
    for (QAction* a : frame_->ActionsOf(views::ID_NEXT_PAGE))
        EXPECT_TRUE(a->isEnabled());
    // Bar 1 belongs to the window and is refused while the preview is on; bar 15 is one of the
    // preview's own and may be toggled.
    EXPECT_FALSE(PrintPreviewAllowsToggle(*frame_, Set(), 1));
    EXPECT_TRUE(PrintPreviewAllowsToggle(*frame_, Set(), 15));

    // The same command switches the preview off again.
    ASSERT_TRUE(frame_->RunCommand(views::ID_PRINT_PREVIEW));
    EXPECT_FALSE(window_->InPrintPreview());
    EXPECT_FALSE(Preview().isVisible());
    EXPECT_EQ(MenuTitles(), menu);
    EXPECT_EQ(Visible(), before);
    // The actions are read only after another update, as their enabled state follows the preview
    // through it.
    frame_->UpdateCommandUI();
    for (QAction* a : frame_->ActionsOf(views::ID_NEXT_PAGE))
        EXPECT_FALSE(a->isEnabled());
}

TEST_F(PrintPreviewTest, AnObjectMovedByItsHandleKeepsItsNewSizeWhenThePreviewComesBack) {
    ASSERT_TRUE(frame_->RunCommand(views::ID_PRINT_PREVIEW));
    // Pending layout events are handled first, so that the scale and positions read below are
    // those on the screen.
    QApplication::processEvents();
    views::PrintObjectImpl& matrix = *Layout().Matrix();
    const int right = matrix.rect.right;
    // Screen pixels per layout unit. The 1800 units expected for 30 pixels mean q is 1/60, which
    // is a preview scale of 0.5.
    const double q = Layout().PreviewScale() / 30.0;
    const views::Rect p = Preview().PrintableOnScreen();
    const views::Point origin = Layout().PageOrigin();
    // The edge's distance from the page origin, scaled to pixels and counted from the left of the
    // printable area. At q = 1/60 an edge 6000 units from the origin lies 100 pixels in. Rounding
    // to a whole pixel can shift the point by half a pixel, or 30 units, hence the tolerance
    // below.
    const QPoint at(p.left + views::RoundToInt((right - origin.x) * q), p.top + 200);
    // A Qt scroll area receives its mouse events through the viewport, so they are sent there.
    QWidget* viewport = Preview().viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // The press must have caught the handle at index 1, otherwise the drag would move something
    // else or nothing.
    ASSERT_EQ(Preview().HeldVertical().index, 1);
    QTest::mouseMove(viewport, at + QPoint(15, 0));
    // The button is released 15 pixels beyond the last move. The move alone would give 900 units,
    // so the expected 1800 also shows that the release position counts.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(30, 0));
    // 30 pixels are 1800 layout units; the press snapped onto the handle's rounded place.
    EXPECT_NEAR(matrix.rect.right, right + 1800, 30);
    // Copied as a number, and the matrix is looked up again after the toggles, so the comparison
    // does not depend on the reference taken before them.
    const int moved = matrix.rect.right;
    // Off and on again, keeping the layout (Yes): the matrix keeps its width.
    ASSERT_TRUE(frame_->RunCommand(views::ID_PRINT_PREVIEW));
    ASSERT_TRUE(frame_->RunCommand(views::ID_PRINT_PREVIEW));
    EXPECT_EQ(Layout().Matrix()->rect.right, moved);
    EXPECT_EQ(boxes_.Asked().back().text, views::kKeepLayoutQuestion);
}

TEST_F(PrintPreviewTest, AllPagesGoToPdfWithTheObjectsWhereTheLayoutPutsThem) {
    ASSERT_TRUE(frame_->RunCommand(views::ID_PRINT_PREVIEW));
    // A wider matrix makes more than one page.
    for (int k = 0; k < 4; ++k)
        Preview().OnCommand(views::ID_PREVIEW_ZOOM_IN);
    // Counted after zooming, because the wider matrix changes the division into pages.
    const int pageCount = static_cast<int>(Layout().Pages().size());
    ASSERT_GT(pageCount, 1);
    // The directory and the PDF in it are deleted when this object goes out of scope, so all
    // reading happens inside the test.
    QTemporaryDir dir;
    const QString path = dir.filePath("comparison.pdf");
    {
        const auto answer = AnswerFileDialog(path);
        ASSERT_TRUE(frame_->RunCommand(views::ID_PRINT_ALL_PAGES));
        EXPECT_TRUE(answer->Seen());
    }
    const print_test::PdfInfo info = print_test::ReadPdfInfo(path);
    EXPECT_EQ(info.pages, pageCount);
    // A4 in points: 210 mm / 25.4 * 72 is 595.3, and 297 mm gives 841.9.
    EXPECT_NEAR(info.widthPoints, 595.3, 0.5);
    EXPECT_NEAR(info.heightPoints, 841.9, 0.5);

    // Page 1 at 100 dpi: a hundredth of a millimetre is 100 / 2540 pixels from the paper's corner.
    const QImage page = print_test::RenderPdfPage(path, 1, 100);
    ASSERT_FALSE(page.isNull());
    // Page numbers in the PDF start at 1 and Pages() at 0, so this is the rectangle of the page
    // rendered above.
    const views::Rect first = Layout().Pages()[0];
    views::PrintSource& view = window_->PrintView();
    const views::Rect cells = Layout().Matrix()->rect;
    const double pitch = Layout().RowPitch(), colPitch = Layout().ColumnPitch();
    // Maps a layout position to a pixel of the rendered page: the page's own corner is taken off,
    // then header and margin are added, since the cells start behind both. A point 2540 units from
    // the paper's edge, one inch, lands on pixel 100.
    auto pixel = [&](double x, double y) {
        const double k = 100.0 / 2540;
        return QPoint(views::RoundToInt((Layout().Margin(views::PageLayout::kLeft) + Layout().LeftHeaderWidth() + x - first.left) * k),
                      views::RoundToInt((Layout().Margin(views::PageLayout::kTop) + Layout().TopHeaderHeight() + y - first.top) * k));
    };
    // Cells beyond page 1 are skipped, so the count makes sure that at least four of the six were
    // really compared.
    int checked = 0;
    for (int row : {0, 3, 7})
        for (int column : {0, 2}) {
            // The half step aims at the middle of the cell, away from its borders: column 2 is
            // probed 2.5 column widths from the matrix's left edge.
            const double cx = cells.left + (column + 0.5) * colPitch, cy = cells.top + (row + 0.5) * pitch;
            if (cx > first.right || cy > first.bottom) continue;
            const KElement e = view.Cell(row, column);
            ASSERT_GE(e.error, 0.0f);
            // The expected colour comes from the view's own palette and layer range, so the test
            // ties the print to the screen view and not to fixed colours. Each channel may differ
            // by 3 after rendering.
            const ColorRef c = view.Palette(true).ColourAt(
                static_cast<float>(views::NormalisedValue(e.value, view.LayerMin(), view.LayerMax())));
            const QColor got(page.pixel(pixel(cx, cy)));
            EXPECT_NEAR(got.red(), c.Red(), 3) << row << "," << column;
            EXPECT_NEAR(got.green(), c.Green(), 3) << row << "," << column;
            EXPECT_NEAR(got.blue(), c.Blue(), 3) << row << "," << column;
            ++checked;
        }
    EXPECT_GE(checked, 4);
    // Left of the matrix lies the row tree in the left header: its pen draws somewhere in that band.
    const int treeLeft = pixel(cells.left, 0).x() - views::RoundToInt(Layout().LeftHeaderWidth() * 100.0 / 2540);
    const int treeRight = pixel(cells.left, 0).x();
    // The scan runs along the upper edge of row 3, three row heights below the top of the matrix.
    const int y = pixel(0, cells.top + 3 * pitch).y();
    bool ink = false;
    // One line of pixels across the left header is enough: white paper has lightness 255, and a
    // single pixel below 100 counts as the tree's pen.
    for (int x = treeLeft; x < treeRight; ++x)
        ink = ink || QColor(page.pixel(x, y)).lightness() < 100;
    EXPECT_TRUE(ink);
}

// The text a PDF holds, as poppler's pdftotext reads it.
QString PdfText(const QString& path) {
    QProcess p;
    // The "-" sends the text to standard output. If the tool cannot be started the result is an
    // empty string, and the caller's searches for titles then fail.
    p.start("pdftotext", {"-raw", path, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(PrintPreviewTest, ThePrintedHeatMapShowsTheArrayTitlesWhole) {
    // Array titles as an archive names its samples.
    Session& s = frame_->GetSession();
    script::KProgram titles = s.NewProgram();
    // Adds one column field and fills it for all six arrays; array 1 becomes GSM1234561.
    ASSERT_TRUE(titles.SetSource("ColAddField(\"Sample\"); integer j; for j = 1 to 6 do "
                                 "ColSetField(j, 1, \"GSM12\" + str(34560 + j));"));
    ASSERT_TRUE(s.RunProgram(titles));
    // The view is refreshed after the script, before the preview is built from the window.
    window_->Refresh();
    // File > Print Preview, then Print All Pages to a PDF file.
    ASSERT_TRUE(frame_->RunCommand(views::ID_PRINT_PREVIEW));
    QTemporaryDir dir;
    const QString path = dir.filePath("titles.pdf");
    {
        const auto answer = AnswerFileDialog(path);
        ASSERT_TRUE(frame_->RunCommand(views::ID_PRINT_ALL_PAGES));
        EXPECT_TRUE(answer->Seen());
    }
    const QString text = PdfText(path);
    for (int j = 1; j <= 6; ++j)
        EXPECT_TRUE(text.contains(QString("GSM12%1").arg(34560 + j))) << j << ": " << text.toStdString();
    // A title cut to fit would end in dots, so the shortened form must not appear anywhere either.
    EXPECT_FALSE(text.contains("GSM12..")) << text.toStdString();
}

TEST_F(PrintPreviewTest, CopyPagePutsTheTitledPageOnTheClipboard) {
    ASSERT_TRUE(frame_->RunCommand(views::ID_PRINT_PREVIEW));
    ASSERT_TRUE(frame_->RunCommand(views::ID_COPY_PAGE));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("image/svg+xml"));
    // The title is made of the subset's name and the layer's name, as set up in the fixture.
    EXPECT_TRUE(data->data("image/svg+xml").contains("<title>Comparison(Complete set,expr)</title>"));
}

TEST_F(PrintPreviewTest, TheValuePopupPageChangesTheTooltipTheHeatMapShows) {
    // The same id is used before and after the change, so both texts describe the same cell and
    // only the template differs.
    const int id = window_->ToolHitTest(1, 1);
    ASSERT_GE(id, 0);
    const QString before = window_->ToolText(id);
    EXPECT_TRUE(before.startsWith("expr : (")) << before.toStdString();
    SettingsTreeDlg settings(frame_->GetSession(), frame_->Graphics(), frame_);
    // The start page has to be chosen before show(); the cast below then proves that it is the
    // value popup's page.
    settings.initialNode = 3;
    settings.show();
    auto* page = dynamic_cast<views::ValuePopupDlg*>(settings.CurrentPage());
    ASSERT_NE(page, nullptr);
    // Emptied first, so that the template ends up with nothing but the block added below.
    page->TextBlocks()->DeleteAll();
    // "Value" is the building block of code G.
    for (std::size_t i = 0; i < page->BuildingBlocks()->Count(); ++i)
        if (page->BuildingBlocks()->At(i).Caption() == "Value") page->BuildingBlocks()->setCurrentRow(static_cast<int>(i));
    QTest::mouseClick(qobject_cast<QPushButton*>(platform::qt::FindControl(page, views::PopupDlg::kAddId)), Qt::LeftButton);
    // Button 1 of the settings dialog, not of the page, hands the change over to the frame's
    // graphic parameters, which are read next.
    QTest::mouseClick(qobject_cast<QPushButton*>(platform::qt::FindControl(&settings, 1)), Qt::LeftButton);
    EXPECT_EQ(frame_->Graphics().ValuePopup().Template(), "<:G:Value:>");
    const QString after = window_->ToolText(id);
    const double value = after.toDouble();
    // A text that is no number would convert to 0 and come back as "0.00", so equality shows that
    // the tooltip is just the value with two decimals.
    EXPECT_EQ(after, QString::number(value, 'f', 2));
    EXPECT_TRUE(before.contains(after));
}

// The pixels of the tree's pen in the strip, read from a picture of the whole frame.
int TreeInk(QWidget& frame, QWidget& strip) {
    // The strip is cut out of a picture of the frame, so what counts is what the frame really
    // shows at that place.
    const QImage shot = frame.grab().toImage().copy(QRect(strip.mapTo(&frame, QPoint(0, 0)), strip.size()));
    const ColorRef pen = platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOWTEXT);
    // qRgb sets the alpha to 255, and the loop forces the same on each pixel, so only the colour
    // decides. The match is exact: blended edge pixels are not counted.
    const QRgb ink = qRgb(pen.Red(), pen.Green(), pen.Blue());
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            n += (shot.pixel(x, y) | 0xff000000u) == ink;
    return n;
}

// A script's print preview is open while the script waits for it, so the session counts as running and
// the data-matrix window behind it reads no tree; drawn meanwhile (the frame resized behind the preview),
// the window shows its trees as they were, not blank strips, and they stay when the script has ended.
TEST_F(PrintPreviewTest, TheWindowBehindAScriptsPrintPreviewIsDrawnWholeWhileItIsOpen) {
    frame_->show();
    QApplication::processEvents();
    QWidget& rows = *window_->RowStrip();
    QWidget& columns = *window_->ColStrip();
    // A baseline before the script starts: both trees must be visible now for the later counts to
    // mean anything.
    ASSERT_GT(TreeInk(*frame_, rows), 20);
    ASSERT_GT(TreeInk(*frame_, columns), 20);
    bool runningWhileOpen = false;
    // The values are taken inside the dialog's handler and checked after it. Starting at -1, they
    // fail the checks if the handler never runs.
    int rowInk = -1, columnInk = -1;
    std::unique_ptr<OnNextModal> preview;
    OnNextModal type([&](QWidget* builder) {
        QTest::keyClicks(platform::qt::FindControl<QPlainTextEdit>(builder, KEasyEdit::kExpressionId),
                         "PrnStartScreen(800, 600); PrnCircle(100, 100, 20, -1, 50, 50); PrnEnd()");
        // Armed before the builder is confirmed, since that starts the script whose preview this
        // handler answers.
        preview = std::make_unique<OnNextModal>(
            [&](QWidget* shown) {
                runningWhileOpen = frame_->GetSession().IsRunning();
                // Resizing makes the window behind the preview draw again while the script is
                // still waiting.
                frame_->resize(frame_->width() - 40, frame_->height() - 30);
                for (int i = 0; i < 3; ++i)
                    QApplication::processEvents();
                rowInk = TreeInk(*frame_, rows);
                columnInk = TreeInk(*frame_, columns);
                // Closing the preview lets the script go on, so the ink has to be counted before
                // this click.
                QTest::mouseClick(platform::qt::FindControl<QPushButton>(shown, 1), Qt::LeftButton);
            },
            30000);
        QTest::mouseClick(platform::qt::FindControl<QPushButton>(builder, 1), Qt::LeftButton);
    });
    ASSERT_TRUE(frame_->RunCommand(frame::ID_ADD_COMMAND));
    // The pointer stays null until the builder's handler has run, hence the test of it before
    // Seen().
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview && preview->Seen(); }, 30000));
    // The last two counts are only meaningful once the script has ended and the session is idle.
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_TRUE(runningWhileOpen);
    EXPECT_GT(rowInk, 20) << "the genes' tree is drawn behind the preview";
    EXPECT_GT(columnInk, 20) << "the arrays' tree is drawn behind the preview";
    EXPECT_GT(TreeInk(*frame_, rows), 20);
    EXPECT_GT(TreeInk(*frame_, columns), 20);
}

} // namespace print_preview_test
