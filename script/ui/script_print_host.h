// Where script printing draws in the workbench: the printer (a PDF file when the person chooses one), a
// picture for the clipboard, and the "Screen Image" preview with zoom, pan, click, copy and print.
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <QPageLayout>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/resize_dialog.h"
#include "platform/qt/picture.h"
#include "script/runtime/print_functions.h"

class QPrinter;

namespace script {

// The printer a script's job prints on, as the print setup dialog left it.
class QtPrinterChoice : public PrinterChoice {
public:
    std::string printerName;
    bool pdf = true;
    // The PDF file; the person names it, a script never does.
    std::string outputFile;
    std::optional<QPageLayout> pageLayout;
    // A printer set up as chosen; null when it cannot be made.
    std::unique_ptr<QPrinter> MakePrinter() const;
};

// Asks the person for the printer; the tests put an answer of their own in its place.
using PrinterChooser = std::function<bool(QtPrinterChoice& choice, QWidget* owner)>;
bool ShowPrintSetup(QtPrinterChoice& choice, QWidget* owner);

class QtScriptPrintHost : public ScriptPrintHost {
public:
    explicit QtScriptPrintHost(QWidget* owner = nullptr) : owner_(owner) {}
    void SetChooser(PrinterChooser chooser) { chooser_ = std::move(chooser); }
    // Runs on the GUI thread with the preview once it is shown (tests drive it here).
    void SetPreviewHook(std::function<void(QDialog*)> hook) { previewHook_ = std::move(hook); }

    bool ChoosePrinter(std::unique_ptr<PrinterChoice>& choice) override;
    bool PrintableSize(const PrinterChoice& choice, int& widthMm, int& heightMm) override;
    std::unique_ptr<ScriptPrintDevice> StartPrinter(const PrinterChoice& choice) override;
    std::unique_ptr<ScriptPrintDevice> StartClipboard(float xsize, float ysize) override;
    std::unique_ptr<ScriptPrintDevice> StartScreen(float xsize, float ysize) override;

    bool Choose(QtPrinterChoice& choice, QWidget* owner);
    QWidget* Owner() const { return owner_.data(); }
    const std::function<void(QDialog*)>& PreviewHook() const { return previewHook_; }

private:
    QPointer<QWidget> owner_;
    PrinterChooser chooser_;
    std::function<void(QDialog*)> previewHook_;
};

class ScopedScriptPrintHost {
public:
    explicit ScopedScriptPrintHost(QWidget* owner = nullptr);
    ~ScopedScriptPrintHost();
    ScopedScriptPrintHost(const ScopedScriptPrintHost&) = delete;
    ScopedScriptPrintHost& operator=(const ScopedScriptPrintHost&) = delete;
    QtScriptPrintHost& Get() { return host_; }

private:
    QtScriptPrintHost host_;
    ScriptPrintHost* previous_;
};

class Tvqlprintprevdialog;

// The page of a screen job: its size in page units and the script's drawing calls in them, played afresh
// onto every device it is shown, printed or copied on. At zoom 1 the preview shows a unit as a pixel.
struct ScreenPage {
    using Step = std::function<void(ScriptPrintDevice&)>;
    // A side of a page the preview can still scroll through.
    static constexpr float kLargestSide = 1000000;
    float width = 0, height = 0;
    std::vector<Step> steps;
    // The page's size in whole units: the preview's page in pixels at zoom 1.
    platform::qt::Size PixelSize() const;
    // Plays the calls onto a device context whose logical units are the page's.
    void PlayInto(platform::qt::DC& dc) const;
};

// The page window: the picture at the zoom, scrolled in pixels of the zoomed page.
class Tvqlprintprevdialogsub : public QAbstractScrollArea {
    Q_OBJECT
public:
    Tvqlprintprevdialogsub(Tvqlprintprevdialog& dialog, QWidget* parent);
    void UpdateScrollRange();
    // The scroll ranges: the zoomed page's width and height in pixels.
    QSize ScrollRange() const { return range_; }
    QPoint ScrollPosition() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Tvqlprintprevdialog& dialog_;
    bool pressed_ = false;
    bool dragged_ = false;
    QPoint pressPoint_;
    QPoint pressScroll_;
    QSize range_;
};

// "Screen Image": the page a screen job drew. Its size and place are kept in "ScriptPrintDlg" when the
// person presses OK.
class Tvqlprintprevdialog : public ResizeDialog {
    Q_OBJECT
public:
    enum : int { kZoomIn = 101, kZoomOut = 102, kCopy = 111, kPrint = 112, kPage = 153 };
    Tvqlprintprevdialog(QWidget* parent, const ScreenPage& page, std::function<void(int, int)> click,
                        QtScriptPrintHost* host);

    double Zoom() const { return zoom_; }
    const ScreenPage& Content() const { return page_; }
    Tvqlprintprevdialogsub* Page() const { return pageWindow_; }
    void ZoomBy(double factor);
    void Click(int x, int y);
    void Copy();
    void Print();

    void accept() override;
    std::string SettingName() const override { return "ScriptPrintDlg"; }

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    const ScreenPage& page_;
    std::function<void(int, int)> click_;
    QtScriptPrintHost* host_;
    double zoom_ = 1.0;
    Tvqlprintprevdialogsub* pageWindow_;
};

} // namespace script
