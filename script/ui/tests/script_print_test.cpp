// Script printing on its three targets, offscreen: a PDF whose pages are counted, the clipboard picture
// whose pixels are read, and the "Screen Image" preview with zoom, pan and clicks into the script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <iterator>
#include <regex>

#include "dialogs/dialog_setting.h"
#include "foundation/testing/temp_dir.h"
#include "foundation/testing/tiff_bytes.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "platform/qt/font_map.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/builtins/family_registration.h"
#include "script/core/error.h"
#include "script/core/functor.h"
#include "script/core/tests/script_test_support.h"
#include "script/ui/script_print_host.h"
#include "views/print/tests/pdf_pages.h"

namespace script_print_test {

using platform::qt::FindControl;
using script::QtPrinterChoice;

// Gives each test its own settings file and print host, with a chooser that answers the print
// setup without a dialog: an empty `pdf` counts as a cancel, a set one as that output file. The
// destructor body runs before any member is destroyed, so the job goes while the host still
// exists, and the settings store is unhooked before `settings` dies.
struct PrintEnvironment : testing_support::ScriptEnvironment {
    PrintEnvironment() : settings(testing_support::TestTempDir() / "settings.ini") {
        DialogSetting::SetStore(&settings);
        script::RegisterNamedConstants(builtins);
        script::RegisterPrintFunctions(builtins);
        // The lambda reads `pdf` when the setup is asked for, not here, so a test can set or
        // change it after constructing the environment, up to the call that starts printing.
        host.Get().SetChooser([this](QtPrinterChoice& choice, QWidget*) {
            ++asked;
            if (!pdf) return false;
            choice.pdf = true;
            choice.outputFile = *pdf;
            return true;
        });
    }
    ~PrintEnvironment() {
        script::ScriptPrintJob::Destroy();
        DialogSetting::SetStore(nullptr);
    }
    platform::Profile settings;
    // Runs a script that is expected to throw and gives back the message. A script that succeeds
    // gives the text "no error", so a comparison with the expected message fails instead of
    // passing silently.
    std::string Error(const std::string& text) {
        try {
            Run(text);
        } catch (const std::exception& e) {
            std::string message = e.what();
            // Trailing newlines are cut so that the tests can compare the message by its text
            // alone.
            while (!message.empty() && message.back() == '\n')
                message.pop_back();
            return message;
        }
        return "no error";
    }
    script::ScopedScriptPrintHost host;
    std::optional<std::string> pdf;
    // Counts every question to the chooser, cancelled ones included. It stays at 0 in tests that
    // replace the chooser.
    int asked = 0;
};

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // The default-constructed second iterator marks the end of the stream. A file that cannot be
    // opened gives an empty string, which the check for the PDF header then catches.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int PageCount(const std::string& pdf) {
    // The last character class keeps the page tree node out of the count: "/Type /Page" followed
    // by a line break or a slash matches, "/Type /Pages" does not. It relies on the page
    // dictionaries standing uncompressed in the file.
    const std::regex page("/Type\\s*/Page[^s]");
    return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

TEST(ScriptPrint, APrinterJobWritesOnePdfPagePerStartedPage) {
    PrintEnvironment env;
    const std::string file = (testing_support::TestTempDir() / "report.pdf").string();
    env.pdf = file;
    // The first start of a page asks for the printer. The second one below continues the same job,
    // so `asked` is still 1 there and both pages land in one file.
    EXPECT_EQ(env.Run("PrnStartPage()"), "1");
    EXPECT_EQ(env.asked, 1);
    // The page size is the printable area in centimetres (A4 or Letter, whatever the default paper).
    const float width = std::stof(env.Run("PrnSizeX()"));
    // A4 is 21.0 cm wide and Letter 21.59 cm, so with margins taken off either paper falls between
    // these bounds. A width in millimetres or in device dots would be far outside them.
    EXPECT_GT(width, 18.0f);
    EXPECT_LT(width, 22.0f);
    EXPECT_EQ(env.Run("PrnLinestyle(0.03, 0, 0, 100); PrnMoveto(1, 1); PrnLineto(10, 10); "
                      "PrnTextstyle(\"Arial-Bold\", 0.8, 0, 0, 0, 0); PrnText(1, 3, \"First page\")"),
              "1");
    // A refused clipboard start must not disturb the running printer job. The next page is started
    // and filled in that same job.
    EXPECT_EQ(env.Error("PrnStartClipboard(10, 5)"), "Print error: already printing");
    EXPECT_EQ(env.Run("PrnStartPage()"), "1");
    EXPECT_EQ(env.asked, 1);
    EXPECT_EQ(env.Run("PrnFillRect(1, 1, 9, 9, 100, 0, 0); PrnEnd()"), "1");
    // The file is read only after PrnEnd has finished the job, since the document is not complete
    // before that.
    const std::string pdf = ReadFile(file);
    // A reverse search limited to position 0 tests whether the text starts with the header,
    // without scanning the rest of the file.
    ASSERT_EQ(pdf.rfind("%PDF", 0), 0u);
    EXPECT_EQ(PageCount(pdf), 2);
    // PrnEnd removes the job altogether, so the message is the one for no job at all, not the one
    // a cancelled setup leaves.
    EXPECT_EQ(env.Error("PrnLineto(1, 1)"), "Printing is not initialised");
}

// The box a colour covers on a page picture (near it in each channel); empty when the colour is absent.
QRect ColourBox(const QImage& page, QColor colour) {
    // The bounds start inside out, so the first matching pixel sets all four of them. `right`
    // stays at -1 when nothing matches, and that is what the return line tests.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // A tolerance of 40 per channel accepts 254 for 255 and slightly blended edge pixels.
            // The pure colours used here, and white, differ from each other by about 254 in at
            // least one channel, so they are never confused.
            if (std::abs(c.red() - colour.red()) > 40 || std::abs(c.green() - colour.green()) > 40 ||
                std::abs(c.blue() - colour.blue()) > 40)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    // A QRect made from two points includes both of them: a single pixel at (5, 5) gives a box of
    // width 1, with `right()` equal to `left()`.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The print setup answered as a person prints to a PDF: the dialog accepted, then the file named.
void AnswerPrintSetupWithFile(testing_support::Walk& walk, const std::string& file) {
    // The walk outlives this function and its steps run later, which is why the file name is
    // captured by value.
    walk.On("PrintDlg", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); })
        .Then(
            "the file to print to", [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
            [file](QWidget* w) { testing_support::AcceptFileDialog(w, QString::fromStdString(file)); });
    // This only arms the walk. The caller's next action opens the dialogs and does not return
    // until they are answered, so the answers have to be in place first.
    walk.Start();
}

// The printable area of the PDF printer on the sheet, in millimetres.
QRectF PrintableArea() {
    QtPrinterChoice choice;
    choice.outputFile = (testing_support::TestTempDir() / "probe.pdf").string();
    const std::unique_ptr<QPrinter> printer = choice.MakePrinter();
    // The paint rectangle lies inside the margins, so its top left corner is the offset from the
    // sheet's edge that a rendered page shows before the script's origin.
    return printer->pageLayout().paintRect(QPageLayout::Millimeter);
}

// At 254 dots per inch a millimetre is ten pixels.
constexpr int kPixelsPerMm = 10;

// Compares the box of one colour on a page rendered at 254 dpi with a rectangle in millimetres
// measured from `origin`. The tolerance of 3 pixels is 0.3 mm.
void ExpectBoxMm(const QImage& page, QColor colour, QRectF mm, QPointF origin) {
    SCOPED_TRACE(colour.name().toStdString());
    const QRect box = ColourBox(page, colour);
    // A fatal assertion leaves this helper only. The calling test goes on with its next colour.
    ASSERT_FALSE(box.isEmpty()) << "nothing drawn in the colour";
    EXPECT_NEAR(box.left(), (origin.x() + mm.left()) * kPixelsPerMm, 3);
    EXPECT_NEAR(box.top(), (origin.y() + mm.top()) * kPixelsPerMm, 3);
    // `right()` is the last covered pixel, while the expected edge is the first one past the box.
    // With the origin at 0, a square from 20 to 30 mm covers pixels 200 to 299, and 299 + 1 equals
    // 300.
    EXPECT_NEAR(box.right() + 1, (origin.x() + mm.right()) * kPixelsPerMm, 3);
    EXPECT_NEAR(box.bottom() + 1, (origin.y() + mm.bottom()) * kPixelsPerMm, 3);
}

// The page of a printer job is in the centimetres PrnSizeX gives, from the top left of the printable area,
// on every page, as a person prints it to a PDF file through the print setup.
TEST(ScriptPrint, APrinterPageIsDrawnInCentimetres) {
    PrintEnvironment env;
    // An empty chooser takes away the environment's canned answer, so the real print setup dialog
    // comes up and the walk has to answer it.
    env.host.Get().SetChooser({});
    const std::string file = (testing_support::TestTempDir() / "centimetres.pdf").string();
    // A file left by an earlier run could otherwise be taken for this run's result.
    std::filesystem::remove(file);
    testing_support::Walk walk;
    AnswerPrintSetupWithFile(walk, file);
    EXPECT_EQ(env.Run("PrnStartPage()"), "1");
    EXPECT_TRUE(walk.Done()) << walk.Waiting();
    // A line width of 0 hides the outlines, so each coloured box ends where its fill ends. The
    // four shapes and the text use separate colours so that each box can be found on its own.
    EXPECT_EQ(env.Run("PrnLinestyle(0, 0, 0, 0); PrnFillRect(2, 2, 3, 3, 0, 0, 100); "
                      "PrnFillRect(2, 5, 6, 15, 0, 100, 0); PrnCircle(16, 10, 2, 100, 0, 0); "
                      "PrnTextstyle(\"Arial\", 0.8, 0, 0, 0, 0); PrnText(2.0, 2.0, \"Centimetres\")"),
              "1");
    // Text extents come back in the page's unit: a word of 0.8 cm type is some centimetres wide.
    const float width = std::stof(env.Run("PrnTextSizeX(\"Centimetres\")"));
    EXPECT_GT(width, 2.0f);
    EXPECT_LT(width, 10.0f);
    // The second page repeats the first square in a colour the first page lacks. If the scale or
    // the origin were lost when a new page starts, it would land elsewhere.
    EXPECT_EQ(env.Run("PrnStartPage(); PrnFillRect(2, 2, 3, 3, 100, 0, 100); PrnEnd()"), "1");
    ASSERT_EQ(print_test::ReadPdfInfo(QString::fromStdString(file)).pages, 2);
    const QPointF origin = PrintableArea().topLeft();
    const QImage first = print_test::RenderPdfPage(QString::fromStdString(file), 1, 254);
    ASSERT_FALSE(first.isNull());
    // PrnFillRect takes two corners in centimetres, while QRectF takes a corner and a size in
    // millimetres: (2, 2) to (3, 3) becomes 20, 20 with size 10 by 10.
    ExpectBoxMm(first, QColor(0, 0, 254), QRectF(20, 20, 10, 10), origin);
    ExpectBoxMm(first, QColor(0, 254, 0), QRectF(20, 50, 40, 100), origin);
    // The circle has its centre at (16, 10) cm and a radius of 2 cm, so it spans 14 to 18 cm
    // across and 8 to 12 cm down.
    ExpectBoxMm(first, QColor(254, 0, 0), QRectF(140, 80, 40, 40), origin);
    const QImage second = print_test::RenderPdfPage(QString::fromStdString(file), 2, 254);
    ExpectBoxMm(second, QColor(254, 0, 254), QRectF(20, 20, 10, 10), origin);
}

TEST(ScriptPrint, ACancelledSetupLeavesTheJobIdle) {
    PrintEnvironment env;
    EXPECT_EQ(env.Error("PrnLineto(1, 1)"), "Printing is not initialised");
    EXPECT_EQ(env.Run("PrnStartPage()"), "0");
    // The cancelled start leaves a job without a printer behind, so the message differs from the
    // one before any start. PrnEnd clears that job, after which the first message returns.
    EXPECT_EQ(env.Error("PrnLineto(1, 1)"), "Print error: there is no current print job");
    // PrnSetup writes the size into these two variables, so they have to exist before the script
    // names them.
    env.Declare<float>("x", 0);
    env.Declare<float>("y", 0);
    EXPECT_EQ(env.Run("PrnSetup(x, y)"), "0");
    EXPECT_EQ(env.Run("PrnEnd()"), "1");
    EXPECT_EQ(env.Error("PrnSetup(x, y)"), "Printing is not initialised");
    // A chosen printer gives its printable size in whole centimetres.
    env.pdf = (testing_support::TestTempDir() / "unused.pdf").string();
    // The chooser now accepts, but PrnSetup still needs a job to belong to. A screen job serves
    // without writing any file.
    EXPECT_EQ(env.Run("PrnStartScreen(10, 10)"), "1");
    EXPECT_EQ(env.Run("PrnSetup(x, y)"), "1");
    // A value equal to its own floor has no fraction. The check below that the height exceeds the
    // width expects paper standing upright.
    EXPECT_EQ(env.Value<float>("x"), std::floor(env.Value<float>("x")));
    EXPECT_GT(env.Value<float>("y"), env.Value<float>("x"));
}

TEST(ScriptPrint, TheClipboardReceivesThePictureInHundredthsOfAMillimetre) {
    PrintEnvironment env;
    EXPECT_EQ(env.Run("PrnStartClipboard(10, 5)"), "1");
    // Both refusals leave the clipboard job as it was, so the drawing below still reaches the
    // clipboard.
    EXPECT_EQ(env.Error("PrnStartPage()"), "Print error: already printing to the clipboard");
    EXPECT_EQ(env.Error("PrnStartScreen(10, 10)"), "Print error: already printing");
    // The size is still reported in centimetres, although this target draws in hundredths of a
    // millimetre.
    EXPECT_EQ(env.Run("PrnSizeX()"), "10");
    // Down the page is negative y on this target: (0, 0) to (1000, -1000) is one centimetre across
    // and one down from the top left corner.
    EXPECT_EQ(
        env.Run(
            "PrnFillRect(0, 0, 1000, -1000, 100, 0, 0); PrnFillRect(2000, -2000, 3000, -3000, 0, 0, 100); "
            "PrnEnd()"),
        "1");
    // PrnEnd is what puts the picture on the clipboard, so it is read only now. The expected size
    // is 10 / 2.54 x 96 = 377.95 by 5 / 2.54 x 96 = 188.98 pixels.
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    // 10 by 5 centimetres on a 96 dpi screen, the red centimetre at the top left.
    EXPECT_NEAR(image.width(), 378, 1);
    EXPECT_NEAR(image.height(), 189, 1);
    // 100 percent is (int)(100 x 2.55), which the binary fraction makes 254.
    EXPECT_EQ(image.pixelColor(18, 18), QColor(254, 0, 0));
    // The red square ends at 37.8 pixels and the blue one starts at 75.6, so 60 lies in the gap
    // between them. Testing it on either axis shows that the red did not spread.
    EXPECT_EQ(image.pixelColor(60, 18), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(18, 60), QColor(Qt::white));
    // The centimetre square two centimetres in: 75.6 to 113.4 pixels on each axis.
    const QRect square = ColourBox(image, QColor(0, 0, 254));
    EXPECT_NEAR(square.left(), 75.6, 1.5);
    EXPECT_NEAR(square.top(), 75.6, 1.5);
    EXPECT_NEAR(square.right() + 1, 113.4, 1.5);
    EXPECT_NEAR(square.bottom() + 1, 113.4, 1.5);
}

// The preview page of a screen job, grabbed as the person sees it.
QImage PageImage(QDialog* preview) {
    // The cast is unchecked, so only a script preview may be passed. Grabbing the viewport leaves
    // out the frame and the scroll bars, so at zoom 1 and without scrolling a picture pixel is a
    // page unit.
    return static_cast<script::Tvqlprintprevdialog*>(preview)->Page()->viewport()->grab().toImage();
}

TEST(ScriptPrint, ThePreviewShowsThePageZoomsAndPassesClicksToTheScript) {
    PrintEnvironment env;
    std::vector<std::pair<int, int>> clicks;
    const script::KType* i = script::GetType<int>();
    // The script-side click handler just stores the two integers it is given, and they are
    // compared once the preview has closed.
    testing_support::AddTestFunction(env.builtins, "clicked", i, {i, i}, [&](script::KObject&, script::ArgumentList& a) {
        clicks.emplace_back(*static_cast<int*>(a[0].value), *static_cast<int*>(a[1].value));
    });
    script::Functor f;
    script::OwnedObject name(script::GetType<std::string>());
    *static_cast<std::string*>(name.value) = "clicked";
    // Both arguments are given as "__NOARG__integer" markers, which leaves them open: the functor
    // is bound to a name only, and the preview supplies x and y at each click.
    std::vector<script::OwnedObject> open;
    for (int k = 0; k < 2; ++k) {
        open.emplace_back(script::GetType<std::string>());
        *static_cast<std::string*>(open.back().value) = "__NOARG__integer";
    }
    f.Bind(env.builtins, name, open);
    *static_cast<script::Functor*>(env.Declare(script::GetType<script::Functor>(), "onclick")->Value()) = f;

    // The checks in the hook count for nothing if the preview never opens, so this flag is tested
    // after the script has run.
    bool seen = false;
    // The hook runs while PrnEnd is showing the preview, in the middle of the script call further
    // down. It ends by pressing the button that closes the dialog.
    env.host.Get().SetPreviewHook([&](QDialog* preview) {
        seen = true;
        auto* dialog = static_cast<script::Tvqlprintprevdialog*>(preview);
        EXPECT_EQ(preview->windowTitle(), "Screen Image");
        script::Tvqlprintprevdialogsub* page = dialog->Page();
        EXPECT_EQ(page->ScrollRange(), QSize(800, 600));
        const QImage shot = PageImage(preview);
        // A circle of RGB(0, 127, 127) around (100, 100) with its outline hidden; a hollow circle at (300,
        // 100).
        EXPECT_EQ(shot.pixelColor(100, 100), QColor(0, 127, 127));
        // The radius is 20, so 119 is just inside the right edge and shows that the fill reaches
        // out to it, not only to the centre.
        EXPECT_EQ(shot.pixelColor(100 + 19, 100), QColor(0, 127, 127));
        EXPECT_EQ(shot.pixelColor(300, 100), QColor(Qt::white));
        bool outlined = false;
        // The outline, 2 wide, should cross this row near x = 320. A few pixels are searched
        // because its exact column depends on how the circle is rasterised.
        for (int x = 318; x <= 322; ++x)
            outlined = outlined || shot.pixelColor(x, 100) != QColor(Qt::white);
        EXPECT_TRUE(outlined);

        QWidget* viewport = page->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, 50));
        // Button 101 zooms in by a quarter, so the 800 by 600 page becomes 1000 by 750. The click
        // after it hits the same viewport point but must reach the script as (80, 40).
        QTest::mouseClick(FindControl<QPushButton>(preview, 101), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(dialog->Zoom(), 1.25);
        EXPECT_EQ(page->ScrollRange(), QSize(1000, 750));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, 50));
        // A press that moves five pixels is still a click; twenty pixels pan the page instead.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, 200));
        // The move is built by hand so that it carries the left button as held, which is what
        // makes it a drag. Sending it directly delivers it before the release that follows.
        QMouseEvent move(QEvent::MouseMove, QPointF(195, 200), viewport->mapToGlobal(QPointF(195, 200)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(195, 200));
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, 200));
        QMouseEvent far(QEvent::MouseMove, QPointF(180, 200), viewport->mapToGlobal(QPointF(180, 200)), Qt::NoButton,
                        Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &far);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(180, 200));
        // The short move scrolled the page by 5; the long one by 20 more.
        EXPECT_EQ(page->ScrollPosition().x(), 25);
        // Two steps out from 1.25 give 1.0 and then 0.8, so zooming out divides by the same 1.25
        // and can go below the original size.
        QTest::mouseClick(FindControl<QPushButton>(preview, 102), Qt::LeftButton);
        QTest::mouseClick(FindControl<QPushButton>(preview, 102), Qt::LeftButton);
        EXPECT_NEAR(dialog->Zoom(), 0.8, 1e-9);
        QTest::mouseClick(FindControl<QPushButton>(preview, 1), Qt::LeftButton);
    });
    // A colour part of -1 counts as 0 when another part is given: (-1, 50, 50) is RGB(0, 127,
    // 127). With all three at -1 the circle is not filled at all. The line style is changed
    // between the two circles because it applies to what is drawn after it.
    EXPECT_EQ(env.Run("PrnStartScreen(800, 600); PrnSetClickFunc(onclick); PrnLinestyle(0, 0, 0, 0); "
                      "PrnCircle(100, 100, 20, -1, 50, 50); PrnLinestyle(2, 0, 0, 0); "
                      "PrnCircle(300, 100, 20, -1, -1, -1); PrnEnd()"),
              "1");
    EXPECT_TRUE(seen);
    // The script gets page units, the viewport position divided by the zoom: (100, 50) at zoom 1,
    // then 100 / 1.25 = 80 and 50 / 1.25 = 40, then the release point 195 / 1.25 = 156 and 200 /
    // 1.25 = 160. The drag of twenty pixels adds no entry.
    const std::vector<std::pair<int, int>> expected = {{100, 50}, {80, 40}, {156, 160}};
    EXPECT_EQ(clicks, expected);
}

TEST(ScriptPrint, APolygonIsDrawnOnceAndItsPointsAreThenGone) {
    PrintEnvironment env;
    env.host.Get().SetPreviewHook([](QDialog* preview) {
        const QImage shot = PageImage(preview);
        // The second draw asks for red. Had the four points been kept, it would have painted over
        // the blue, so blue at the centre shows that the first draw emptied the list.
        EXPECT_EQ(shot.pixelColor(50, 50), QColor(0, 0, 254));
        EXPECT_EQ(shot.pixelColor(150, 50), QColor(Qt::white));
        preview->accept();
    });
    EXPECT_EQ(env.Run("PrnStartScreen(300, 200); PrnLinestyle(0, 0, 0, 0); PrnPolygonPoint(0, 0); "
                      "PrnPolygonPoint(100, 0); PrnPolygonPoint(100, 100); PrnPolygonPoint(0, 100); "
                      "PrnPolygonDraw(0, 0, 100); PrnPolygonDraw(100, 0, 0); PrnEnd()"),
              "1");
}

TEST(ScriptPrint, TiffPicturesKeepTheirAspectFromTheBoxsFirstCorner) {
    const std::filesystem::path file = testing_support::TestTempDir() / "red.tif";
    const std::vector<std::uint8_t> bytes = testing_support::RgbTiff(1, 1, {255, 0, 0});
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the script opens the picture.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<long>(bytes.size()));
    PrintEnvironment env;
    env.host.Get().SetPreviewHook([](QDialog* preview) {
        const QImage shot = PageImage(preview);
        // A box four times as wide as high: the square picture fills its height only.
        EXPECT_EQ(shot.pixelColor(30, 30), QColor(255, 0, 0));
        // The box is 200 by 50 from (10, 10). The one-pixel square picture scales to 50 by 50,
        // covering x from 10 to 60, so 30 is red and 100 is still bare page.
        EXPECT_EQ(shot.pixelColor(100, 30), QColor(Qt::white));
        preview->accept();
    });
    EXPECT_EQ(env.Run("PrnStartScreen(300, 200); PrnTIFF(\"" + file.string() + "\", 10, 10, 210, 60)"), "1");
    // A picture that is not there raises an error but does not end the job: PrnEnd still opens the
    // preview, with the first picture on it.
    const std::string missing = env.Error("PrnTIFF(\"" + (file.parent_path() / "none.tif").string() + "\", 0, 0, 9, 9)");
    EXPECT_NE(missing, "no error");
    EXPECT_FALSE(missing.empty());
    EXPECT_EQ(env.Run("PrnEnd()"), "1");
}

TEST(ScriptPrint, CopyPutsThePageOfTheChosenSizeOnTheClipboardAndCancelLeavesItAlone) {
    PrintEnvironment env;
    // The text is a marker. A copy replaces it with a picture, so finding it again proves that
    // nothing was written.
    QGuiApplication::clipboard()->setText("kept");
    const auto copy = [](QDialog* preview, std::function<void(QWidget*)> answer) {
        // The answer has to be waiting before the click, because the click opens a modal dialog
        // and returns only when that has closed.
        testing_support::OnNextModal modal(std::move(answer));
        QTest::mouseClick(FindControl<QPushButton>(preview, 111), Qt::LeftButton);
        EXPECT_TRUE(modal.Seen());
    };
    env.host.Get().SetPreviewHook([&](QDialog* preview) {
        copy(preview, [](QWidget* ask) {
            // The size fields start with the page's own size, so accepting them unchanged below
            // gives a picture of 160 by 90.
            EXPECT_EQ(FindControl<QLineEdit>(ask, 1061)->text(), "160");
            EXPECT_EQ(FindControl<QLineEdit>(ask, 1062)->text(), "90");
            static_cast<QDialog*>(ask)->reject();
        });
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
        copy(preview, [](QWidget* ask) { static_cast<QDialog*>(ask)->accept(); });
        preview->accept();
    });
    // The rectangle covers both its corners, so 0 to 159 by 0 to 89 fills the whole page and the
    // pixel in the middle must be green.
    env.Run("PrnStartScreen(160, 90); PrnFillRect(0, 0, 159, 89, 0, 100, 0); PrnEnd()");
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(160, 90));
    EXPECT_EQ(image.pixelColor(80, 45), QColor(0, 254, 0));
}

// A copy of more than 20000 pixels a side (or of none) is refused with a warning before anything is drawn,
// and the clipboard keeps what it held; 20000 itself is copied.
TEST(ScriptPrint, CopyRefusesPicturesOutsideOneTo20000PixelsASide) {
    // The sizes are strings because they are typed into the dialog's fields as they stand.
    struct Case {
        const char* width;
        const char* height;
        bool copied;
    };
    // Each side is tried alone just past the upper limit and at zero, so a check that looked at
    // one side only would show up. The accepted case is 2 pixels high to keep a picture of the
    // greatest width small.
    const Case cases[] = {{"20001", "90", false}, {"160", "20001", false}, {"0", "90", false},
                          {"160", "0", false},    {"20000", "2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        PrintEnvironment env;
        QGuiApplication::clipboard()->setText("kept");
        // Collects the message boxes raised while it lives, so a refusal can be counted and its
        // text read without anyone closing the box.
        testing_support::ScopedBoxAnswers boxes;
        env.host.Get().SetPreviewHook([&](QDialog* preview) {
            testing_support::OnNextModal modal([&](QWidget* ask) {
                FindControl<QLineEdit>(ask, 1061)->setText(c.width);
                FindControl<QLineEdit>(ask, 1062)->setText(c.height);
                static_cast<QDialog*>(ask)->accept();
            });
            QTest::mouseClick(FindControl<QPushButton>(preview, 111), Qt::LeftButton);
            EXPECT_TRUE(modal.Seen());
            preview->accept();
        });
        env.Run("PrnStartScreen(160, 90); PrnFillRect(0, 0, 159, 89, 0, 100, 0); PrnEnd()");
        if (c.copied) {
            EXPECT_EQ(boxes.Count(), 0u);
            EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(20000, 2));
            continue;
        }
        // This is fatal because the next line indexes the first box, which does not exist if no
        // warning came up.
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "The picture must have 1 to 20000 pixels on each side.");
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
        EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    }
}

// The black box of the text ink inside `area` of a page picture.
QRect InkBox(const QImage& page, QRect area) {
    // As in ColourBox the bounds start inside out, here at the edges of `area`, which has to lie
    // within the page. The grey test below has a threshold of 100, so light, blended edge pixels
    // of the letters do not count as ink.
    int left = area.right() + 1, top = area.bottom() + 1, right = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(page.pixel(x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A screen job's page is xsize by ysize units, one unit a pixel at zoom 1: a page of 640 by 480 shows a
// square from (10, 10) to (100, 100) where it was drawn and text of 40 units at the height of a 40-pixel
// font, measured with the font that draws it. Print... from the Screen Image, as a person prints to a PDF,
// puts the page on the one sheet in its proportions, across about 94 percent of the printable width.
TEST(ScriptPrint, AScreenPageIsInPageUnitsOnTheScreenAndOnTheSheet) {
    const std::string file = (testing_support::TestTempDir() / "screen-page.pdf").string();
    std::filesystem::remove(file);
    PrintEnvironment env;
    env.host.Get().SetChooser({});
    QSize range;
    QImage shot;
    testing_support::Walk walk;
    // The preview appears twice in the walk: its Print button opens the setup and the file dialog
    // on top of it, and once the page is printed the same preview is waiting again to be closed.
    walk.On("673",
            [&](QWidget* preview) {
                // Range and picture are only stored here and compared after the script has ended,
                // when the fonts to measure them against are at hand.
                range = static_cast<script::Tvqlprintprevdialog*>(preview)->Page()->ScrollRange();
                shot = PageImage(static_cast<QDialog*>(preview));
                QTest::mouseClick(FindControl<QPushButton>(preview, 112), Qt::LeftButton);
            })
        .On("PrintDlg", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); })
        .Then(
            "the file to print to", [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
            [&](QWidget* w) { testing_support::AcceptFileDialog(w, QString::fromStdString(file)); })
        .On("673", [](QWidget* preview) {
            QTest::mouseClick(FindControl<QPushButton>(preview, 1), Qt::LeftButton);
        });
    walk.Start();
    // Colour parts are percentages cut off at 100, so the 254 given for blue yields the same
    // channel value as 100 does.
    EXPECT_EQ(env.Run("PrnStartScreen(640, 480); PrnFillRect(10, 10, 100, 100, 0, 0, 254); "
                      "PrnFillRect(500, 380, 539, 419, 0, 100, 0); PrnTextstyle(\"Arial\", 40, 0, 0, 0, 0); "
                      "PrnText(200, 300, \"HH\")"),
              "1");
    // Text is measured in page units, in the font that draws it.
    const QImage device(1, 1, QImage::Format_RGB32);
    // The one-pixel image is never drawn on. It only gives the font a device to be measured for,
    // so that the expected sizes come from an image and not from the screen.
    const QFont font = platform::qt::ToQFont({.face = "Arial", .height = 40}, &device);
    const QFontMetrics metrics(font, &device);
    EXPECT_FLOAT_EQ(std::stof(env.Run("PrnTextSizeY(\"HH\")")),
                    static_cast<float>(metrics.ascent() + metrics.descent()));
    // The preview opens only here, so the whole walk runs inside this call. The text measurement
    // above had to come before it, while the job was still open.
    EXPECT_EQ(env.Run("PrnEnd()"), "1");
    EXPECT_TRUE(walk.Done()) << walk.Waiting();
    // The picture stays null if the walk never reached the preview, and the pixel checks below
    // would then have nothing to read.
    ASSERT_FALSE(shot.isNull());

    EXPECT_EQ(range, QSize(640, 480));
    // Both corners the script gave are covered: 90 pixels from the one to the other.
    EXPECT_EQ(ColourBox(shot, QColor(0, 0, 254)), QRect(QPoint(10, 10), QPoint(100, 100)));
    EXPECT_EQ(ColourBox(shot, QColor(0, 254, 0)), QRect(QPoint(500, 380), QPoint(539, 419)));
    const QRect capital = metrics.tightBoundingRect("H");
    // The search area spans x 150 to 449 and y 200 to 349, which keeps both squares out. The blue
    // one would matter, since its grey value is below the ink threshold.
    const QRect ink = InkBox(shot, QRect(150, 200, 300, 150));
    // The baseline at y 300, the capitals as high as the font draws them.
    EXPECT_NEAR(ink.bottom() + 1, 300, 1);
    EXPECT_NEAR(ink.height(), capital.height(), 1);
    // The pen starts at x = 200, and `capital.left()` adds the small gap the font leaves before
    // the stem of the H.
    EXPECT_NEAR(ink.left(), 200 + capital.left(), 1);

    ASSERT_EQ(print_test::ReadPdfInfo(QString::fromStdString(file)).pages, 1);
    const QRectF printable = PrintableArea();
    // The first factor, 2540 / 96 / 28, is about 0.945, the share of the printable width that the
    // page takes up; dividing by 640 gives one unit. With 200 mm printable that is 189 mm for the
    // page and about 0.295 mm a unit.
    const double mmPerUnit = printable.width() * (2540.0 / 96.0 / 28.0) / 640.0;
    const QImage page = print_test::RenderPdfPage(QString::fromStdString(file), 1, 254);
    ASSERT_FALSE(page.isNull());
    // The squares stay square, where their units put them across and down the sheet.
    const QRect square = ColourBox(page, QColor(0, 0, 254));
    EXPECT_NEAR(static_cast<double>(square.width()) / square.height(), 1.0, 0.02);
    // The square is 91 units wide, not 90, because the units at both ends, 10 and 100, are
    // covered.
    ExpectBoxMm(page, QColor(0, 0, 254),
                QRectF(10 * mmPerUnit, 10 * mmPerUnit, 91 * mmPerUnit, 91 * mmPerUnit), printable.topLeft());
    ExpectBoxMm(page, QColor(0, 254, 0),
                QRectF(500 * mmPerUnit, 380 * mmPerUnit, 40 * mmPerUnit, 40 * mmPerUnit),
                printable.topLeft());
    const std::vector<print_test::PdfWord> words = print_test::ReadPdfWords(QString::fromStdString(file), 1);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words.front().text, "HH");
    // The word boxes of a PDF are in points, 72 to the inch, so they are brought to millimetres
    // before being compared with the sheet.
    const double mmPerPoint = 25.4 / 72;
    EXPECT_NEAR(words.front().box.left() * mmPerPoint, printable.left() + 200 * mmPerUnit, 1);
    // The font's 40 units on the sheet.
    EXPECT_NEAR(words.front().box.height() * mmPerPoint / (40 * mmPerUnit), 1.0, 0.3);
}

// Print... puts the page on one sheet in its own proportions: a page wider than the paper, or a square one,
// across the printable width; a page relatively taller than the paper along its height. A cancelled setup
// prints nothing.
TEST(ScriptPrint, PrintFromThePreviewPutsThePageOnOneSheet) {
    struct Case {
        const char* name;
        int width, height;
        bool acrossTheWidth;
    };
    // Measured once from a separate printer, since the three cases print on the same paper.
    const QRectF printable = PrintableArea();
    for (const Case& c :
         {Case{"landscape", 300, 200, true}, Case{"square", 200, 200, true}, Case{"tall", 100, 400, false}}) {
        SCOPED_TRACE(c.name);
        PrintEnvironment env;
        env.host.Get().SetChooser({});
        const std::string file = (testing_support::TestTempDir() / (std::string(c.name) + ".pdf")).string();
        std::filesystem::remove(file);
        bool cancelled = false, printed = false;
        env.host.Get().SetPreviewHook([&](QDialog* preview) {
            {
                // The inner block ends this walk before the next one starts, so the two never wait
                // for the same setup dialog at once.
                testing_support::Walk cancel;
                cancel.On("PrintDlg", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
                cancel.Start();
                QTest::mouseClick(FindControl<QPushButton>(preview, 112), Qt::LeftButton);
                cancelled = cancel.Done();
            }
            // Checked between the two attempts, because the second one writes this very file.
            EXPECT_FALSE(std::filesystem::exists(file));
            testing_support::Walk walk;
            AnswerPrintSetupWithFile(walk, file);
            QTest::mouseClick(FindControl<QPushButton>(preview, 112), Qt::LeftButton);
            printed = walk.Done();
            preview->accept();
        });
        // Corners 20 and 29 are both covered, so the square is 10 units wide, matching the size
        // expected below.
        env.Run("PrnStartScreen(" + std::to_string(c.width) + ", " + std::to_string(c.height) +
                "); PrnLinestyle(0, 0, 0, 0); PrnFillRect(20, 20, 29, 29, 0, 0, 100); PrnEnd()");
        EXPECT_TRUE(cancelled);
        ASSERT_TRUE(printed);
        ASSERT_EQ(print_test::ReadPdfInfo(QString::fromStdString(file)).pages, 1);
        // The fitting side covers (hundredths of a millimetre per screen pixel) / 28 of the paper's.
        const double share = 2540.0 / 96.0 / 28.0;
        // One scale serves both axes, taken from the side that reaches the paper's limit first.
        // With a printable area of 200 by 280 mm, the landscape page gets 200 x 0.945 / 300 = 0.63
        // mm a unit and the tall one 280 x 0.945 / 400 = 0.66.
        const double unit =
            c.acrossTheWidth ? printable.width() * share / c.width : printable.height() * share / c.height;
        const QImage page = print_test::RenderPdfPage(QString::fromStdString(file), 1, 254);
        ASSERT_FALSE(page.isNull());
        ExpectBoxMm(page, QColor(0, 0, 254), QRectF(20 * unit, 20 * unit, 10 * unit, 10 * unit),
                    printable.topLeft());
    }
}

// A page of 21 by 29.7 units is 21 by 29 pixels at first; each Zoom in draws it a quarter larger.
TEST(ScriptPrint, ASmallPageZoomsVisibly) {
    PrintEnvironment env;
    QRect before, after;
    QSize first, range;
    env.host.Get().SetPreviewHook([&](QDialog* preview) {
        first = static_cast<script::Tvqlprintprevdialog*>(preview)->Page()->ScrollRange();
        before = ColourBox(PageImage(preview), QColor(0, 0, 254));
        // Six steps of 1.25 multiply to about 3.81, so the page grows from 21 to about 80 pixels
        // across.
        for (int i = 0; i < 6; ++i)
            QTest::mouseClick(FindControl<QPushButton>(preview, 101), Qt::LeftButton);
        after = ColourBox(PageImage(preview), QColor(0, 0, 254));
        range = static_cast<script::Tvqlprintprevdialog*>(preview)->Page()->ScrollRange();
        preview->accept();
    });
    env.Run(
        "PrnStartScreen(21, 29.7); PrnLinestyle(0, 0, 0, 0); PrnFillRect(2, 2, 3, 3, 0, 0, 100); PrnEnd()");
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(after.isEmpty());
    // The height of 29.7 is cut to 29, not rounded up to 30.
    EXPECT_EQ(first, QSize(21, 29));
    const double zoom = std::pow(1.25, 6);
    // The first picture has whole pixels only, and any rounding in it is multiplied by 3.81 here,
    // hence the tolerance of 2.
    EXPECT_NEAR(after.left(), before.left() * zoom, 2);
    EXPECT_NEAR(after.width(), before.width() * zoom, 2);
    EXPECT_NEAR(range.width(), 21 * zoom, 1);
}

TEST(ScriptPrint, ThePreviewReopensWhereOkLeftIt) {
    PrintEnvironment env;
    QSize first, second;
    env.host.Get().SetPreviewHook([&](QDialog* preview) {
        preview->resize(720, 580);
        first = preview->size();
        // Button 1 is the one that keeps the size, so the resize has to come before it.
        QTest::mouseClick(FindControl<QPushButton>(preview, 1), Qt::LeftButton);
    });
    env.Run("PrnStartScreen(100, 100); PrnEnd()");
    env.host.Get().SetPreviewHook([&](QDialog* preview) {
        second = preview->size();
        // The page window grows with the dialog.
        EXPECT_EQ(static_cast<script::Tvqlprintprevdialog*>(preview)->Page()->width(), 720 - 30);
        // This size must be forgotten: the dialog is left with button 2, and the third preview is
        // expected at the first size again.
        preview->resize(400, 300);
        QTest::mouseClick(FindControl<QPushButton>(preview, 2), Qt::LeftButton);
    });
    env.Run("PrnStartScreen(100, 100); PrnEnd()");
    // A second preview that never opened would fail here too, since `second` would still be the
    // invalid default size.
    EXPECT_EQ(second, first);
    // Cancel keeps nothing.
    env.host.Get().SetPreviewHook([&](QDialog* preview) {
        EXPECT_EQ(preview->size(), first);
        preview->reject();
    });
    env.Run("PrnStartScreen(100, 100); PrnEnd()");
}

TEST(ScriptPrint, FontNamesScaleDivisionsAndColours) {
    struct FontCase {
        const char* name;
        const char* face;
        int weight;
        bool italic;
    };
    // The style words after the face name count in any case and in combination. A name without
    // Bold gives weight 0, not a normal weight of 400.
    for (const FontCase& c : {FontCase{"Arial-Bold-Italic", "Arial", 700, true}, FontCase{"Arial-italic", "Arial", 0, true},
                              FontCase{"Courier", "Courier", 0, false}, FontCase{"Times-BOLD", "Times", 700, false}}) {
        const script::PrintFont f = script::ParseFontName(c.name, 12.4f, 45.55f);
        EXPECT_EQ(f.face, c.face) << c.name;
        EXPECT_EQ(f.weight, c.weight) << c.name;
        EXPECT_EQ(f.italic, c.italic) << c.name;
        // The size is brought to a whole number, 12.4 to 12. The angle goes from degrees to tenths
        // of a degree with the rest cut off: 45.55 becomes 455.
        EXPECT_EQ(f.height, 12);
        EXPECT_EQ(f.escapement, 455);
    }
    EXPECT_EQ(script::PercentColour(-1, 50, 50), (script::PrintColour{0, 127, 127}));
    EXPECT_EQ(script::PercentColour(100, 150, 0.5f), (script::PrintColour{254, 254, 1}));

    const std::string division = script::ScaleDivision(0, 1);
    // Entries are separated by tabs: the first has to open the text with the lower end of the
    // scale, and the upper end has to follow a tab.
    EXPECT_EQ(division.rfind("0.0000;0", 0), 0u) << division;
    EXPECT_NE(division.find("\t1.0000;1"), std::string::npos) << division;
    // A range without extent has no divisions and gives an empty text. The script function does
    // the same for a reversed range, where the empty string prints as two quotes.
    EXPECT_EQ(script::ScaleDivision(1, 1), "");
    PrintEnvironment env;
    EXPECT_EQ(env.Run("PrnScaleDiv(2, 1)"), "\"\"");
}

TEST(ScriptPrint, WithoutTheWorkbenchTheStartsGiveZero) {
    PrintEnvironment env;
    // Setting the host returns the one before it, here the environment's own, which is put back at
    // the end so that the environment is torn down with its host in place.
    script::ScriptPrintHost* host = script::SetScriptPrintHost(nullptr);
    EXPECT_EQ(env.Run("PrnStartPage()"), "0");
    EXPECT_EQ(env.Run("PrnStartScreen(10, 10)"), "0");
    // The failed starts still leave a job for PrnEnd to remove. It reports 0 here, where ending a
    // job after a cancelled setup gives 1, and a second PrnEnd finds nothing and raises the error.
    EXPECT_EQ(env.Run("PrnEnd()"), "0");
    EXPECT_EQ(env.Error("PrnEnd()"), "Printing is not initialised");
    script::SetScriptPrintHost(host);
}

} // namespace script_print_test
