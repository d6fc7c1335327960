// The program's one current printer, the drawing context of a print job on it and the drawing context of a
// picture for the clipboard. Printers are the system's (CUPS through Qt's print support); when there is
// none, a PDF file is the printer. Every print and copy command of the program goes through these three.
#pragma once

#include <QPageLayout>
#include <QPrinter>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/dc.h"

class QWidget;

namespace platform::qt {
class PictureRecorder;
}

namespace views {

// The printer name the PDF printer goes by.
inline constexpr const char* kPdfPrinterName = "Print to File (PDF)";
inline constexpr const char* kPrinterInitError = "An error occured while initializing printer.";
inline constexpr const char* kNoPrinterText = "No installed printers were found";

// The printers of the system; tests give a list of their own.
class PrinterSystem {
public:
    virtual ~PrinterSystem() = default;
    virtual std::vector<std::string> PrinterNames() const;
    // The default printer's name, empty when there is none.
    virtual std::string DefaultPrinterName() const;
};

// What the printer dialog settled: the printer and how it prints. The PDF printer keeps its file.
struct DeviceMode {
    std::string printerName;
    bool pdf = false;
    std::string outputFile;
    QPageLayout pageLayout;
    QPrinter::ColorMode colourMode = QPrinter::Color;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    int copies = 1;
};

// The printer as the page layout asks it: its resolution and the printable area in pixels and millimetres.
struct PrinterInfo {
    std::string deviceName;
    bool pdf = false;
    int horzRes = 0;
    int vertRes = 0;
    int horzSize = 0;
    int vertSize = 0;
    int dpiX = 0;
    int dpiY = 0;
    // gdi::HORZRES, VERTRES, HORZSIZE, VERTSIZE, LOGPIXELSX, LOGPIXELSY; 0 for any other.
    int GetDeviceCaps(int index) const;
};

class PrintDC;

class PrinterSettings {
public:
    // The system's printers unless a list is given.
    explicit PrinterSettings(std::unique_ptr<PrinterSystem> system = nullptr);
    ~PrinterSettings();
    PrinterSettings(const PrinterSettings&) = delete;
    PrinterSettings& operator=(const PrinterSettings&) = delete;

    // The system's default printer, else its first one, else the PDF printer. Called once by the frame.
    void InitDefault();
    // The printer's information; null while there is no printer.
    const PrinterInfo* InfoDC() const { return info_ ? &*info_ : nullptr; }
    // The printer setup dialog. True once the dialog closed, confirmed or cancelled; a confirmed dialog
    // makes its choice the printer from then on.
    bool Setup(QWidget* owner);
    // The printer in use: the default's name while the default is used, else the dialog's choice.
    std::string DeviceName() const;
    bool UsesDefaultPrinter() const { return useDefault_; }
    const std::optional<DeviceMode>& StoredMode() const { return mode_; }

    // A printer set up for the device in use (the stored mode once the dialog was confirmed).
    std::unique_ptr<QPrinter> MakePrinter() const;
    // Starts a document on the printer for `dc`; the PDF printer asks for its file, proposing the last one,
    // and keeps the answer for the next document and the setup. False with
    // "An error occured while initializing printer." shown when the document cannot start; false without
    // a message when the person cancels the file choice.
    bool StartDoc(PrintDC& dc, const std::string& documentName);

    // The dialog's owner and the parent of the boxes and the file dialog.
    void SetOwner(QWidget* owner) { owner_ = owner; }
    QWidget* Owner() const { return owner_; }

private:
    void MakeInfo();
    std::unique_ptr<PrinterSystem> system_;
    std::string defaultName_;
    bool useDefault_ = true;
    std::optional<DeviceMode> mode_;
    // The file the default PDF printer last printed to.
    std::string defaultPdfFile_;
    std::optional<PrinterInfo> info_;
    QWidget* owner_ = nullptr;
};

// The settings the main frame owns, for the views that print; null before the frame exists.
PrinterSettings* ProgramPrinterSettings();
void SetProgramPrinterSettings(PrinterSettings* settings);

enum class PrintOutcome { Printed, NoPrinter, NotPrinted };
// How a window prints its picture: one page on the program's printer as File > Printer Setup left it (the
// PDF printer where the system has none), the picture drawn into the square of the page's shorter side.
// NoPrinter, with nothing printed, when the program has no printer: the window says kNoPrinterText its way.
// NotPrinted when the document did not start (told) or its file was not chosen.
PrintOutcome PrintSquarePage(const std::string& documentName,
                             const std::function<void(platform::qt::DC& dc, int side)>& draw);

// One print job: a document started on the printer in use, its pages drawn between StartPage and
// EndPage, ended when the context goes.
class PrintDC {
public:
    PrintDC(PrinterSettings& settings, const std::string& documentName);
    ~PrintDC();
    PrintDC(const PrintDC&) = delete;
    PrintDC& operator=(const PrintDC&) = delete;

    bool Started() const { return started_; }
    // The drawing context of the job; valid while started.
    platform::qt::DC& Dc() { return *dc_; }
    // The shorter side of the printable page in printer pixels.
    int PageSide() const { return pageSide_; }
    int GetDeviceCaps(int index) const;
    // The first page is open once the document starts; every further StartPage opens a new one.
    bool StartPage();
    bool EndPage();
    // Ends the document now; false when the printer could not finish it.
    bool EndDoc();

private:
    friend class PrinterSettings;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<platform::qt::DC> dc_;
    bool started_ = false;
    int pages_ = 0;
    int pageSide_ = 0;
};

// A picture for the clipboard, drawn in the units of the reference printer (or of the screen). The
// clipboard keeps what it held until the picture is complete: only then is it replaced, as an SVG with a
// PNG beside it.
class ClipBoardDC {
public:
    ClipBoardDC(const std::string& title, platform::qt::Size frame, const PrinterInfo* reference = nullptr);
    ~ClipBoardDC();
    ClipBoardDC(const ClipBoardDC&) = delete;
    ClipBoardDC& operator=(const ClipBoardDC&) = delete;

    bool Created() const { return created_; }
    platform::qt::DC& Dc();
    // The finished picture's parts: an SVG of the reference's physical size and a screen-sized image.
    const platform::qt::PictureRecorder* Picture() const { return picture_.get(); }

private:
    std::unique_ptr<platform::qt::PictureRecorder> picture_;
    bool created_ = false;
    int dpi_ = 96;
};

} // namespace views
