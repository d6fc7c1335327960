// Printing from the PCA, SOM and partition windows takes the one printer road: the printer that File >
// Printer Setup chose, and where the system has none the PDF printer, as the data-matrix window's print does.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "app/tests/window_kinds_fixture.h"
#include "views/print/tests/pdf_pages.h"

namespace window_printing_test {

using namespace window_kinds;

class WindowPrintingTest : public WindowKindsTest {
protected:
    // File > Printer Setup...: the PDF printer with `file` as its file, confirmed.
    void SetUpPdfPrinter(const QString& file) {
        bool seen = false;
        OnNextModal setup([&](QWidget* d) {
            seen = qobject_cast<QPrintDialog*>(d) != nullptr;
            auto* printers = d->findChild<QComboBox*>("printers");
            ASSERT_NE(printers, nullptr);
            const int pdf = printers->findText("Print to File (PDF)");
            ASSERT_GE(pdf, 0);
            printers->setCurrentIndex(pdf);
            auto* name = d->findChild<QLineEdit*>("filename");
            ASSERT_NE(name, nullptr);
            name->setText(file);
            static_cast<QDialog*>(d)->accept();
        });
        ASSERT_TRUE(Choose({"File", "Printer Setup..."}));
        EXPECT_TRUE(seen);
    }
    // The window's print command through its menu: the printout's file dialog proposes `proposed` and is
    // answered with `file`. What came instead of the file dialog is recorded.
    void PrintThrough(const QStringList& path, const QString& proposed, const QString& file) {
        QString came, offered;
        OnNextModal answer([&](QWidget* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            auto* box = qobject_cast<QMessageBox*>(d);
            came = files ? "file dialog" : box ? box->text() : d->objectName();
            if (!files) {
                person_road::ClickBoxButton(d, message_box::IdOk);
                return;
            }
            if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit")) offered = edit->text();
            testing_support::AcceptFileDialog(d, file);
        });
        ASSERT_TRUE(Choose(path));
        EXPECT_EQ(came.toStdString(), "file dialog");
        EXPECT_TRUE(proposed.endsWith(offered)) << offered.toStdString();
    }
};

TEST_F(WindowPrintingTest, ThePcaSomAndPartitionWindowsPrintOnThePrinterOfThePrinterSetup) {
    QTemporaryDir dir;
    const QString setupFile = dir.filePath("chosen in the setup.pdf");
    OpenMatrix();
    SetUpPdfPrinter(setupFile);
    const struct {
        const char* name;
        std::function<void()> open;
        QStringList print;
    } windows[] = {
        {"pca", [this] { OpenPca(); }, {"File", "Print Image (Genes)"}},
        {"som", [this] { OpenSom(); }, {"File", "Print Image..."}},
        {"partition", [this] { OpenPartition(); }, {"View", "Print Image..."}},
    };
    // The first printout proposes the file of the setup, each later one the file the one before went to.
    QString proposed = "chosen in the setup.pdf";
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        w.open();
        const QString file = dir.filePath(QString("%1.pdf").arg(w.name));
        PrintThrough(w.print, proposed, file);
        proposed = QString("%1.pdf").arg(w.name);
        const print_test::PdfInfo info = print_test::ReadPdfInfo(file);
        EXPECT_EQ(info.pages, 1);
        // The window's picture is on the page.
        const QImage page = print_test::RenderPdfPage(file, 1, 30);
        ASSERT_FALSE(page.isNull());
        int inked = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) inked += qGray(page.pixel(x, y)) < 200;
        EXPECT_GT(inked, 20);
    }
}

} // namespace window_printing_test
