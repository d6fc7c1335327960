// The program's printer, print jobs to PDF with their errors, and pictures for the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <fstream>

#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/gdi.h"
#include "platform/qt/testing/gui_testing.h"
#include "views/print/printer_settings.h"
#include "views/print/tests/pdf_pages.h"

using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;
using views::PrinterSettings;

namespace printer_settings_test {

// Stands in for the system's printer list, so the tests get the same result whatever printers the
// machine has. Both answers are fixed at construction.
class Printers : public views::PrinterSystem {
public:
    Printers(std::vector<std::string> names, std::string defaultName)
        : names_(std::move(names)), default_(std::move(defaultName)) {}
    std::vector<std::string> PrinterNames() const override { return names_; }
    std::string DefaultPrinterName() const override { return default_; }

private:
    std::vector<std::string> names_;
    std::string default_;
};

// Builds settings over the fake printer list and runs InitDefault() at once, so the default
// printer is already chosen on return. With no arguments the list is empty and the PDF printer is
// picked.
std::unique_ptr<PrinterSettings> Settings(std::vector<std::string> names = {}, std::string defaultName = {}) {
    auto s = std::make_unique<PrinterSettings>(std::make_unique<Printers>(std::move(names), std::move(defaultName)));
    s->InitDefault();
    return s;
}

// Answers the next file dialog with `path` (or cancels it when empty).
std::unique_ptr<OnNextModal> AnswerFileDialog(const QString& path) {
    return std::make_unique<OnNextModal>([path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        // An ASSERT inside a lambda returns from the lambda only; the test that opened the dialog
        // carries on.
        ASSERT_NE(dialog, nullptr);
        if (path.isEmpty()) {
            static_cast<QDialog*>(dialog)->reject();
            return;
        }
        testing_support::AcceptFileDialog(dialog, path);
    });
}

TEST(PrinterSettings, TheDefaultPrinterComesFromTheSystemAndPdfWhenThereIsNone) {
    // The system's default wins over list order: "lab" is second here and is still chosen. With an
    // empty default name, as in the next check, the first listed printer is taken.
    EXPECT_EQ(Settings({"a", "lab"}, "lab")->DeviceName(), "lab");
    EXPECT_EQ(Settings({"first", "second"}, "")->DeviceName(), "first");
    const auto pdf = Settings();
    EXPECT_EQ(pdf->DeviceName(), views::kPdfPrinterName);
    ASSERT_NE(pdf->InfoDC(), nullptr);
    // A4 at 600 dots per inch: the page layout reads millimetres and pixels.
    EXPECT_EQ(pdf->InfoDC()->GetDeviceCaps(platform::qt::gdi::HORZSIZE), 210);
    EXPECT_EQ(pdf->InfoDC()->GetDeviceCaps(platform::qt::gdi::VERTSIZE), 297);
    // 210 mm at 600 dpi is 4960.6 pixels; Qt rounds through points.
    EXPECT_NEAR(pdf->InfoDC()->GetDeviceCaps(platform::qt::gdi::HORZRES), 4960, 3);
    // Fewer pixels across than down means the page is portrait.
    EXPECT_LT(pdf->InfoDC()->GetDeviceCaps(platform::qt::gdi::HORZRES),
              pdf->InfoDC()->GetDeviceCaps(platform::qt::gdi::VERTRES));
    EXPECT_EQ(pdf->InfoDC()->dpiX, 600);
    // A printer the system does not know gives no information: the print commands say so.
    EXPECT_EQ(Settings({"lab"}, "lab")->InfoDC(), nullptr);
    // Before the frame looks for printers there is none.
    PrinterSettings none(std::make_unique<Printers>(std::vector<std::string>{}, ""));
    // This object is built without Settings(), so InitDefault() has not run. The PDF case above
    // has the same empty printer list and does get an InfoDC, so that call makes the difference.
    EXPECT_EQ(none.InfoDC(), nullptr);
}

TEST(PrinterSettings, CancellingTheSetupChangesNothingAndStillSucceeds) {
    const auto s = Settings();
    // The handler has to exist before Setup() is called, because Setup() does not return until its
    // dialog is closed.
    OnNextModal cancel([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // Setup() returns true for a cancelled dialog as well, so its result does not tell whether
    // anything changed. The stored mode does.
    EXPECT_TRUE(s->Setup(nullptr));
    EXPECT_TRUE(cancel.Seen());
    EXPECT_TRUE(s->UsesDefaultPrinter());
    EXPECT_FALSE(s->StoredMode().has_value());
}

TEST(PrinterSettings, AConfirmedSetupBecomesThePrinterFromThenOn) {
    const auto s = Settings();
    OnNextModal confirm([](QWidget* w) {
        EXPECT_EQ(w->objectName(), "PrintDlg");
        qobject_cast<QDialog*>(w)->accept();
    });
    EXPECT_TRUE(s->Setup(nullptr));
    ASSERT_TRUE(confirm.Seen());
    EXPECT_FALSE(s->UsesDefaultPrinter());
    ASSERT_TRUE(s->StoredMode().has_value());
    // Once a mode is stored, the device name is the one in that mode.
    EXPECT_EQ(s->DeviceName(), s->StoredMode()->printerName);
    EXPECT_NE(s->InfoDC(), nullptr);
}

// Each test gets a new folder and new settings on the PDF printer, so a file name proposed in one
// test cannot reach another through settings_.
class PrintJobs : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    std::unique_ptr<PrinterSettings> settings_ = Settings();
};

TEST_F(PrintJobs, ADocumentOnThePdfPrinterWritesItsPagesToTheChosenFile) {
    const QString path = dir_.filePath("two.pdf");
    {
        // The answer must be in place before the job is constructed: the constructor itself asks
        // for the file, and Started() reports how that went.
        const auto answer = AnswerFileDialog(path);
        views::PrintDC job(*settings_, "Comparison");
        ASSERT_TRUE(job.Started());
        EXPECT_EQ(job.PageSide(), job.GetDeviceCaps(platform::qt::gdi::HORZRES));
        for (int page = 0; page < 2; ++page) {
            ASSERT_TRUE(job.StartPage());
            job.Dc().FillSolidRect(views::Rect{100, 100, 600, 600}, ColorRef(200, 0, 0));
            job.EndPage();
        }
        // The block ends right after this, so the job is destroyed before the PDF is read back.
        EXPECT_TRUE(job.EndDoc());
    }
    const print_test::PdfInfo info = print_test::ReadPdfInfo(path);
    EXPECT_EQ(info.pages, 2);
    // A4 in points, at 72 to the inch: 210 / 25.4 * 72 = 595.3 and 297 / 25.4 * 72 = 841.9.
    EXPECT_NEAR(info.widthPoints, 595.3, 0.5);
    EXPECT_NEAR(info.heightPoints, 841.9, 0.5);
}

// The file a printout went to is proposed for the next printout and by the printer setup; before any, the
// setup proposes a file in the folder the person was in last.
TEST_F(PrintJobs, TheFileOfAPrintoutIsProposedAgainAndByTheSetup) {
    // Only the folder of this path matters. The session file is never created, and the setup below
    // proposes print.pdf beside it.
    platform::qt::RememberFolderOf(dir_.filePath("session.tvs").toStdString());
    {
        // Uses settings of its own, so that settings_ still has no stored mode when the printout
        // below starts.
        const auto s = Settings();
        OnNextModal confirm([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
        ASSERT_TRUE(s->Setup(nullptr));
        ASSERT_TRUE(s->StoredMode().has_value());
        EXPECT_EQ(s->StoredMode()->outputFile, dir_.filePath("print.pdf").toStdString());
    }
    const QString path = dir_.filePath("first.pdf");
    {
        const auto answer = AnswerFileDialog(path);
        views::PrintDC job(*settings_, "Comparison");
        ASSERT_TRUE(job.Started());
        job.StartPage();
        job.Dc().FillSolidRect(views::Rect{100, 100, 600, 600}, ColorRef(200, 0, 0));
        job.EndPage();
        EXPECT_TRUE(job.EndDoc());
    }
    QString folder, name;
    {
        OnNextModal look([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            // The temporary folder may be reached through a symbolic link, so both sides of the
            // later comparison are made canonical.
            folder = QDir(dialog->directory().absolutePath()).canonicalPath();
            // This is the object name of the name field in Qt's own file dialog; a native dialog
            // has no such child widget.
            name = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            static_cast<QDialog*>(dialog)->reject();
        });
        views::PrintDC job(*settings_, "Comparison");
        // The dialog was only looked at and rejected, so no job starts. The setup below must still
        // propose first.pdf, which shows that a cancelled printout does not replace the remembered
        // file.
        EXPECT_FALSE(job.Started());
    }
    EXPECT_EQ(folder, QDir(dir_.path()).canonicalPath());
    EXPECT_EQ(name, "first.pdf");
    OnNextModal confirm([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    ASSERT_TRUE(settings_->Setup(nullptr));
    ASSERT_TRUE(settings_->StoredMode().has_value());
    EXPECT_EQ(settings_->StoredMode()->outputFile, path.toStdString());
}

TEST_F(PrintJobs, ACancelledFileChoicePrintsNothingAndSaysNothing) {
    ScopedBoxAnswers boxes;
    const auto answer = AnswerFileDialog(QString());
    views::PrintDC job(*settings_, "Comparison");
    EXPECT_FALSE(job.Started());
    // A job that did not start refuses pages too, so a caller that goes on regardless gets false.
    EXPECT_FALSE(job.StartPage());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(PrintJobs, AFileThatCannotBeWrittenIsReportedAndNothingElseChanges) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // job tries its path.
    const QString kept = dir_.filePath("kept.pdf");
    { std::ofstream(kept.toStdString()) << "earlier"; }
    ScopedBoxAnswers boxes;
    // A file stands where the folder would be: not even the superuser can create the PDF there. (A path
    // in /proc would do too, but the file dialog remembers its last folder for every later dialog.)
    const auto answer = AnswerFileDialog(kept + "/comparison.pdf");
    views::PrintDC job(*settings_, "Comparison");
    EXPECT_FALSE(job.Started());
    // Must be an ASSERT, since the next lines index the first box.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, views::kPrinterInitError);
    EXPECT_EQ(boxes.Asked()[0].style, message_box::Ok | message_box::IconWarning);
    std::ifstream in(kept.toStdString());
    std::string text;
    in >> text;
    EXPECT_EQ(text, "earlier");
}

TEST(ClipBoardDC, TheClipboardKeepsWhatItHeldUntilAPictureIsComplete) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText("kept text");
    { views::ClipBoardDC empty("Comparison(set,layer)", {0, 0}); }
    // A picture of size 0 by 0 leaves the clipboard alone even when it is destroyed.
    EXPECT_EQ(clipboard->text(), "kept text");
    {
        views::ClipBoardDC picture("Comparison(set,layer)", {200, 100});
        ASSERT_TRUE(picture.Created());
        picture.Dc().FillSolidRect(views::Rect{0, 0, 100, 100}, ColorRef(0, 0, 255));
        // Drawing alone does not touch the clipboard; the picture replaces the text when the
        // object goes out of scope.
        EXPECT_EQ(clipboard->text(), "kept text");
    }
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("image/svg+xml"));
    const QByteArray svg = data->data("image/svg+xml");
    EXPECT_TRUE(svg.contains("<title>Comparison(set,layer)</title>"));
    EXPECT_TRUE(svg.contains("<desc>Tarvex</desc>"));
    const QImage image = qvariant_cast<QImage>(data->imageData());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(200, 100));
    // The rectangle fills the left half of the 200 by 100 picture, so (50, 50) lies inside it.
    // Pure blue would come out red if the colour channels were swapped.
    EXPECT_EQ(QColor(image.pixel(50, 50)), QColor(0, 0, 255));
}


} // namespace printer_settings_test
