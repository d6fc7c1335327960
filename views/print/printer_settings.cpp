// The printer in use, print jobs and clipboard pictures over Qt's print support.
#include "views/print/printer_settings.h"

#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <algorithm>

#include "foundation/message_box.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/picture.h"

namespace views {

namespace gdi = platform::qt::gdi;

namespace {

// Holds the printer choice as a name or a stored mode, and builds a fresh QPrinter from it through
// MakePrinter whenever one is needed. MakeInfo measures such a printer and lets it go, Setup edits
// one in the dialog, and StartDoc hands one to a PrintDC, which keeps it until EndDoc. InitDefault
// or a confirmed Setup has to come first, since without a name MakePrinter gives null and InfoDC
// stays null. The pointer kept here is the program's shared access to the settings and owns
// nothing. ClipBoardDC needs no printer and takes at most a resolution from its information.
PrinterSettings*& ProgramSettings() {
    static PrinterSettings* settings = nullptr;
    return settings;
}

// The PDF printer draws at 600 dots per inch on A4 without margins of its own: the page layout keeps its
// margins inside the page.
void SetUpPdf(QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(600);
    // A4 is 210 mm wide, so with no margins the page is about 210 / 25.4 * 600 = 4960 pixels
    // across. A stored mode replaces this layout later in MakePrinter.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

void Tell(QWidget* owner, const char* text) {
    platform::qt::ShowBox(owner, text, message_box::Ok | message_box::IconWarning);
}

} // namespace

std::vector<std::string> PrinterSystem::PrinterNames() const {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        names.push_back(n.toStdString());
    return names;
}

std::string PrinterSystem::DefaultPrinterName() const {
    return QPrinterInfo::defaultPrinterName().toStdString();
}

// Answers from figures copied by MakeInfo, so no live QPrinter is needed. PrintDC has the same
// switch over its own printer.
int PrinterInfo::GetDeviceCaps(int index) const {
    switch (index) {
    case gdi::HORZRES: return horzRes;
    case gdi::VERTRES: return vertRes;
    case gdi::HORZSIZE: return horzSize;
    case gdi::VERTSIZE: return vertSize;
    case gdi::LOGPIXELSX: return dpiX;
    case gdi::LOGPIXELSY: return dpiY;
    default: return 0;
    }
}

PrinterSettings* ProgramPrinterSettings() {
    return ProgramSettings();
}

void SetProgramPrinterSettings(PrinterSettings* settings) {
    ProgramSettings() = settings;
}

PrintOutcome PrintSquarePage(const std::string& documentName,
                             const std::function<void(platform::qt::DC& dc, int side)>& draw) {
    PrinterSettings* printer = ProgramPrinterSettings();
    // Checked before the job is made, so that no file dialog appears when there is no printer.
    if (!printer || !printer->InfoDC()) return PrintOutcome::NoPrinter;
    PrintDC job(*printer, documentName);
    // StartDoc has already shown its message, or the person cancelled, so nothing more is said
    // here.
    if (!job.Started()) return PrintOutcome::NotPrinted;
    job.StartPage();
    // Set only now because the PDF file dialog runs inside the PrintDC constructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    draw(job.Dc(), job.PageSide());
    QApplication::restoreOverrideCursor();
    job.EndPage();
    // Ended here rather than left to the destructor, which would lose the result. The destructor's
    // own call then finds the job ended and does nothing.
    if (!job.EndDoc()) {
        Tell(printer->Owner(), kPrinterInitError);
        return PrintOutcome::NotPrinted;
    }
    return PrintOutcome::Printed;
}

PrinterSettings::PrinterSettings(std::unique_ptr<PrinterSystem> system)
    : system_(system ? std::move(system) : std::make_unique<PrinterSystem>()) {}

PrinterSettings::~PrinterSettings() {
    // Another settings object may have been registered since; its pointer must stay.
    if (ProgramSettings() == this) ProgramSettings() = nullptr;
}

void PrinterSettings::InitDefault() {
    defaultName_ = system_->DefaultPrinterName();
    if (defaultName_.empty()) {
        const std::vector<std::string> names = system_->PrinterNames();
        // With no default and the names A and B, A is taken. With no names at all the PDF name is
        // stored, which MakePrinter recognises by comparison.
        defaultName_ = names.empty() ? kPdfPrinterName : names.front();
    }
    MakeInfo();
}

std::string PrinterSettings::DeviceName() const {
    if (useDefault_ || !mode_) return defaultName_;
    return mode_->printerName;
}

// The caller owns the result, and each call builds a new printer. Null means that no name is set,
// that the system no longer knows the printer, or that Qt finds it invalid.
std::unique_ptr<QPrinter> PrinterSettings::MakePrinter() const {
    const std::string name = DeviceName();
    if (name.empty()) return nullptr;
    // The condition covers both operands of the "or": the default printer is told to be PDF by its
    // name, a stored mode by its flag.
    const bool pdf = useDefault_ || !mode_ ? name == kPdfPrinterName : mode_->pdf;
    std::unique_ptr<QPrinter> printer;
    if (pdf) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        SetUpPdf(*printer);
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
        if (info.isNull()) return nullptr;
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
    // Applied after SetUpPdf, so the layout confirmed in the dialog wins over the plain A4 page.
    if (!useDefault_ && mode_) {
        printer->setPageLayout(mode_->pageLayout);
        printer->setColorMode(mode_->colourMode);
        printer->setDuplex(mode_->duplex);
        printer->setCopyCount(std::max(1, mode_->copies));
        if (pdf) printer->setOutputFileName(QString::fromStdString(mode_->outputFile));
    } else if (pdf) {
        printer->setOutputFileName(QString::fromStdString(defaultPdfFile_));
    }
    // The explicit move is needed because a conditional expression does not move a local by
    // itself.
    return printer->isValid() ? std::move(printer) : nullptr;
}

void PrinterSettings::MakeInfo() {
    // Cleared first, so that each early return below leaves InfoDC null instead of describing the
    // previous printer.
    info_.reset();
    const std::unique_ptr<QPrinter> printer = MakePrinter();
    if (!printer) return;
    PrinterInfo info;
    info.deviceName = DeviceName();
    info.pdf = printer->outputFormat() == QPrinter::PdfFormat;
    info.horzRes = printer->width();
    info.vertRes = printer->height();
    info.horzSize = printer->widthMM();
    info.vertSize = printer->heightMM();
    info.dpiX = printer->logicalDpiX();
    info.dpiY = printer->logicalDpiY();
    // A device without a printable area counts as no printer. The resolution is not tested here,
    // which is why ClipBoardDC checks dpiX itself.
    if (info.horzRes <= 0 || info.vertRes <= 0 || info.horzSize <= 0 || info.vertSize <= 0) return;
    info_ = info;
}

// The dialog works on a temporary printer, and the settings change only after it is accepted.
// False comes back only when the accepted printer has no name.
bool PrinterSettings::Setup(QWidget* owner) {
    std::unique_ptr<QPrinter> printer = MakePrinter();
    if (!printer) {
        // The printer in use went away: the dialog starts on the PDF printer.
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        SetUpPdf(*printer);
    }
    // The dialog starts at one copy, whatever the stored mode holds.
    printer->setCopyCount(1);
    printer->setFromTo(1, 1);
    // A PDF printer without a file yet proposes one where the person was last, not in the program's folder.
    if (printer->outputFormat() == QPrinter::PdfFormat && printer->outputFileName().isEmpty())
        printer->setOutputFileName(QString::fromStdString((platform::qt::LastFolderUsed() / "print.pdf").string()));
    // The dialog writes into the printer it is given, so the printer is declared before it and
    // outlives it.
    QPrintDialog dialog(printer.get(), owner ? owner : owner_);
    dialog.setObjectName("PrintDlg");
    dialog.setWindowTitle("Print Setup");
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted) return true;
    DeviceMode mode;
    mode.pdf = printer->outputFormat() == QPrinter::PdfFormat;
    mode.printerName = mode.pdf ? std::string(kPdfPrinterName) : printer->printerName().toStdString();
    // Tested before mode_ is assigned, so the earlier choice survives.
    if (mode.printerName.empty()) return false;
    mode.outputFile = printer->outputFileName().toStdString();
    mode.pageLayout = printer->pageLayout();
    mode.colourMode = printer->colorMode();
    mode.duplex = printer->duplex();
    mode.copies = std::max(1, printer->copyCount());
    mode_ = std::move(mode);
    useDefault_ = false;
    // Has to follow both assignments, since MakePrinter reads mode_ and useDefault_ to find the
    // device.
    MakeInfo();
    return true;
}

// Everything is built in locals and handed to the context only at the end, so a failed or
// cancelled start leaves it empty.
bool PrinterSettings::StartDoc(PrintDC& dc, const std::string& documentName) {
    std::unique_ptr<QPrinter> printer = MakePrinter();
    if (!printer) {
        Tell(owner_, kPrinterInitError);
        return false;
    }
    printer->setDocName(QString::fromStdString(documentName));
    if (printer->outputFormat() == QPrinter::PdfFormat) {
        // Every PDF printout asks where it goes, so that no earlier file is replaced without being asked.
        platform::qt::FileDialogRequest request;
        request.save = true;
        request.title = "Print to File";
        request.filter = "PDF files (*.pdf)|*.pdf|";
        request.defaultExtension = "pdf";
        // With no earlier file, a document named Tree proposes Tree.pdf.
        request.initialName = printer->outputFileName().isEmpty() ? documentName + ".pdf"
                                                                  : printer->outputFileName().toStdString();
        const std::optional<platform::qt::FileDialogResult> chosen = platform::qt::RunFileDialog(owner_, request);
        if (!chosen || chosen->files.empty()) return false;
        // The name must be set before the painter begins, because that opens the output.
        printer->setOutputFileName(QString::fromStdString(chosen->files.front()));
        // The next printout and the printer setup propose the file chosen now.
        (!useDefault_ && mode_ ? mode_->outputFile : defaultPdfFile_) = chosen->files.front();
    }
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer.get())) {
        Tell(owner_, kPrinterInitError);
        return false;
    }
    // Moving the unique pointers leaves the objects where they are, so the painter still points at
    // its printer.
    dc.printer_ = std::move(printer);
    dc.painter_ = std::move(painter);
    dc.dc_ = std::make_unique<platform::qt::DC>(*dc.painter_);
    dc.dc_->SetPrinting(true);
    return true;
}

PrintDC::PrintDC(PrinterSettings& settings, const std::string& documentName) {
    // StartDoc fills the private members of this object as a friend; the page side can be read
    // only after that.
    started_ = settings.StartDoc(*this, documentName);
    if (started_)
        pageSide_ = std::min(GetDeviceCaps(gdi::HORZRES), GetDeviceCaps(gdi::VERTRES));
}

PrintDC::~PrintDC() {
    EndDoc();
}

int PrintDC::GetDeviceCaps(int index) const {
    // Covers a job that never started and one already ended, as EndDoc releases the printer.
    if (!printer_) return 0;
    switch (index) {
    case gdi::HORZRES: return printer_->width();
    case gdi::VERTRES: return printer_->height();
    case gdi::HORZSIZE: return printer_->widthMM();
    case gdi::VERTSIZE: return printer_->heightMM();
    case gdi::LOGPIXELSX: return printer_->logicalDpiX();
    case gdi::LOGPIXELSY: return printer_->logicalDpiY();
    default: return 0;
    }
}

bool PrintDC::StartPage() {
    if (!started_) return false;
    // The document opens on its first page; each later page is a new sheet.
    if (pages_++ == 0) return true;
    return printer_->newPage();
}

bool PrintDC::EndPage() {
    // Nothing is closed here: the sheet ends with the next StartPage or with EndDoc.
    return started_;
}

bool PrintDC::EndDoc() {
    if (!started_) return true;
    // Cleared first, so a repeated call returns true without touching the released painter.
    started_ = false;
    // Released from the outside in: the context draws through the painter, and the painter on the
    // printer. Dc() must not be used afterwards.
    dc_.reset();
    const bool ok = painter_->end();
    painter_.reset();
    printer_.reset();
    return ok;
}

ClipBoardDC::ClipBoardDC(const std::string& title, platform::qt::Size frame, const PrinterInfo* reference) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty frame makes no picture, so callers must check Created() before Dc(), which
    // dereferences it.
    if (frame.cx > 0 && frame.cy > 0) {
        picture_ = std::make_unique<platform::qt::PictureRecorder>(frame, title);
        picture_->SetCreator("Tarvex");
        if (reference && reference->dpiX > 0) dpi_ = reference->dpiX;
        picture_->SetResolution(dpi_);
        created_ = true;
    }
    QApplication::restoreOverrideCursor();
}

platform::qt::DC& ClipBoardDC::Dc() {
    return picture_->Dc();
}

ClipBoardDC::~ClipBoardDC() {
    // Destroying the object is what fills the clipboard; without a picture the clipboard is left
    // alone.
    if (!created_) return;
    picture_->Finish();
    // The image beside the SVG has the screen's resolution: a page at printer resolution would make an
    // image of a hundred megabytes.
    const platform::qt::Size size = picture_->FrameSize();
    // A frame 4960 wide at 600 dots per inch gives 4960 * 96 / 600 = 793 pixels. A width of 5
    // would divide down to 0, so the size is held at 1 or more.
    const platform::qt::Size screen{std::max(1, size.cx * 96 / dpi_), std::max(1, size.cy * 96 / dpi_)};
    platform::qt::SetClipboardPicture(picture_->ToSvg(), picture_->ToImage(screen));
}

} // namespace views
