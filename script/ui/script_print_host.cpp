// Where script printing draws in the workbench: the printer, a clipboard picture and the preview.
#include "script/ui/script_print_host.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>

#include "dialogs/combo_fillers.h"
#include "foundation/dariviri.h"
#include "foundation/message_box.h"
#include "foundation/question.h"
#include "foundation/ui/picture_drawing.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/gui_thread.h"
#include "script/core/error.h"

namespace script {

namespace {


using platform::qt::DC;
using platform::qt::PictureRecorder;

// Hundredths of a millimetre per screen pixel: a screen of 96 pixels to the inch.
constexpr int kScreenDpi = 96;
constexpr double kScreenFactor = 2540.0 / kScreenDpi;

ColorRef Colour(PrintColour c) {
    return ColorRef(static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                    static_cast<std::uint8_t>(c.blue));
}

platform::qt::Rect Normalised(int l, int t, int r, int b) {
    return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// The printer's page keeps a thousandth of a centimetre to the logical unit; the clipboard's unit is the
// hundredth of a millimetre it is drawn in.
constexpr double kLogicalPerCm = 1000.0;
// The font a page starts with, before any text style: the interface's 13 pixels, the same size on every
// target. A page in centimetres takes it at 96 pixels to the inch; the screen's page units are pixels.
constexpr int kScreenDefaultFontHeight = -13;
constexpr int kCentimetreDefaultFontHeight = -static_cast<int>(13 * 2.54 / kScreenDpi * kLogicalPerCm + 0.5);

// What the three targets share: the drawing calls on a device context.
class DcPrintDevice : public ScriptPrintDevice {
public:
    explicit DcPrintDevice(int defaultFontHeight) : defaultFontHeight_(defaultFontHeight) {}
    void SelectPen(bool visible, int width, PrintColour colour) override {
        Dc().SelectPen(visible ? platform::qt::Pen::Solid(Colour(colour), width) : platform::qt::Pen::Null());
    }
    void SelectFont(const PrintFont* font) override {
        platform::qt::LogFont f;
        f.height = defaultFontHeight_;
        if (font) {
            f.face = font->face.empty() ? std::string("arial") : font->face;
            f.height = font->height;
            f.escapement = f.orientation = font->escapement;
            f.weight = font->weight > 0 ? font->weight : 400;
            f.italic = font->italic;
        }
        Dc().SelectFont(f);
    }
    void SetTextColour(PrintColour colour) override { Dc().SetTextColor(Colour(colour)); }
    void SetTransparentText(bool transparent) override {
        Dc().SetBkMode(transparent ? platform::qt::gdi::TRANSPARENT : platform::qt::gdi::OPAQUE);
    }
    void SetTextAlign(Align align) override {
        namespace gdi = platform::qt::gdi;
        Dc().SetTextAlign(align == kTopLeft           ? gdi::TA_TOP | gdi::TA_LEFT
                          : align == kBaselineLeft    ? gdi::TA_BASELINE | gdi::TA_LEFT
                                                      : gdi::TA_BASELINE | gdi::TA_RIGHT);
    }
    void MoveTo(int x, int y) override { Dc().MoveTo(x, y); }
    void LineTo(int x, int y) override { Dc().LineTo(x, y); }
    void FillRect(int left, int top, int right, int bottom, PrintColour colour) override {
        // A rectangle without its outline loses a pixel on its right and bottom, and with it the corner
        // the script gave; the brush fills the whole rectangle up to its right and bottom edges.
        Dc().FillRect(Normalised(left, top, right, bottom), platform::qt::Brush::Solid(Colour(colour)));
    }
    void Ellipse(int left, int top, int right, int bottom, const std::optional<PrintColour>& fill) override {
        const platform::qt::Brush brush = Dc().SelectBrush(fill ? platform::qt::Brush::Solid(Colour(*fill))
                                                                : platform::qt::Brush::Null());
        const platform::qt::Rect r = Normalised(left, top, right, bottom);
        Dc().Ellipse(r.left, r.top, r.right, r.bottom);
        Dc().SelectBrush(brush);
    }
    void Polygon(std::span<const PrintPoint> points, PrintColour fill) override {
        std::vector<platform::qt::Point> p;
        p.reserve(points.size());
        for (const PrintPoint& q : points)
            p.push_back({q.x, q.y});
        const platform::qt::Brush brush = Dc().SelectBrush(platform::qt::Brush::Solid(Colour(fill)));
        Dc().Polygon(p);
        Dc().SelectBrush(brush);
    }
    void Text(int x, int y, const std::string& text) override { Dc().TextOut(x, y, text); }
    PrintPoint TextExtent(const std::string& text) override {
        const platform::qt::Size s = Dc().GetTextExtent(text);
        return {s.cx, s.cy};
    }
    void Picture(int x, int y, int w, int h, quon::Dariviri& picture) override {
        if (!picture.BitmapReady()) picture.BuildBitmap();
        if (w < 0) {
            x += w;
            w = -w;
        }
        if (h < 0) {
            y += h;
            h = -h;
        }
        quon::DrawStretched(Dc(), picture, x, y, w, h);
    }
    bool NewPage() override { return false; }

protected:
    virtual DC& Dc() = 0;

private:
    int defaultFontHeight_;
};

// Logical units that make one unit of the page, on every target: `logical` of them cover `device` device
// pixels on each axis; a negative device extent turns y upwards.
void MapPageUnits(DC& dc, platform::qt::Size logical, platform::qt::Size device) {
    dc.SetMapMode(platform::qt::gdi::MM_ANISOTROPIC);
    dc.SetWindowExt(logical.cx, logical.cy);
    dc.SetViewportExt(device.cx, device.cy);
}

// Centimetres on the printer's page: 2540 logical units to the device's inch.
void MapCentimetres(DC& dc, const QPrinter& printer) {
    const int inch = static_cast<int>(2.54 * kLogicalPerCm);
    MapPageUnits(dc, {inch, inch}, {printer.logicalDpiX(), printer.logicalDpiY()});
}

// Page units drawn `scale` device pixels each; the extents are whole numbers, so the scale is kept in ten
// thousand parts.
void MapScaled(DC& dc, double scale) {
    constexpr int kParts = 10000;
    const int device = std::max(1, static_cast<int>(std::lround(scale * kParts)));
    MapPageUnits(dc, {kParts, kParts}, {device, device});
}

class PrinterDevice : public DcPrintDevice {
public:
    // `map` gives every page its units on the printer, from the top left of the printable area.
    PrinterDevice(std::unique_ptr<QPrinter> printer, std::unique_ptr<QPainter> painter, int defaultFontHeight,
                  std::function<void(DC&, const QPrinter&)> map)
        : DcPrintDevice(defaultFontHeight), printer_(std::move(printer)), painter_(std::move(painter)),
          dc_(std::make_unique<DC>(*painter_)), map_(std::move(map)) {
        dc_->SetPrinting(true);
        SelectFont(nullptr);
        map_(*dc_, *printer_);
    }
    double LogicalPerUnit() const override { return kLogicalPerCm; }
    ~PrinterDevice() override {
        dc_.reset();
        if (painter_->isActive()) painter_->end();
    }
    bool NewPage() override {
        // A new page starts the painter's state afresh on some devices; the page keeps its units.
        if (!printer_->newPage()) return false;
        map_(*dc_, *printer_);
        return true;
    }
    bool End(const std::function<void(int, int)>&) override {
        dc_.reset();
        return painter_->end();
    }

protected:
    DC& Dc() override {
        if (!dc_) throw KError("Print error: there is no current print job");
        return *dc_;
    }

private:
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<DC> dc_;
    std::function<void(DC&, const QPrinter&)> map_;
};

// A page played onto a device context the caller holds (the preview's window, a copy's picture).
class PlayDevice : public DcPrintDevice {
public:
    explicit PlayDevice(DC& dc) : DcPrintDevice(kScreenDefaultFontHeight), dc_(dc) { SelectFont(nullptr); }
    bool End(const std::function<void(int, int)>&) override { return true; }

protected:
    DC& Dc() override { return dc_; }

private:
    DC& dc_;
};

// The clipboard job: a picture recorded as it is drawn, put on the clipboard at its end.
class PictureDevice : public DcPrintDevice {
public:
    explicit PictureDevice(platform::qt::Size frame)
        : DcPrintDevice(kCentimetreDefaultFontHeight), recorder_(frame, "Metafile") {
        SelectFont(nullptr);
    }
    PictureRecorder& Recorder() { return recorder_; }
    bool End(const std::function<void(int, int)>&) override {
        recorder_.Finish();
        finished_ = true;
        bool ok = false;
        platform::qt::RunOnGuiThread([&] { ok = platform::qt::SetClipboardPicture(recorder_); });
        return ok;
    }

protected:
    DC& Dc() override {
        if (finished_) throw KError("Print error: there is no current print job");
        return recorder_.Dc();
    }

private:
    PictureRecorder recorder_;
    bool finished_ = false;
};

// The screen job: what the script draws is kept as its calls in page units, and played afresh onto the
// preview, the printer and a copy, so that each lays out the text at its own resolution and all draw the
// same page.
class ScreenDevice : public ScriptPrintDevice {
public:
    ScreenDevice(float width, float height, QtScriptPrintHost& host)
        : measureImage_(1, 1, QImage::Format_RGB32), host_(host) {
        page_.width = width;
        page_.height = height;
        // Text is measured in page units, as the preview shows it at zoom 1.
        measurePainter_.begin(&measureImage_);
        measureDc_ = std::make_unique<DC>(measurePainter_);
        measure_ = std::make_unique<PlayDevice>(*measureDc_);
    }
    ~ScreenDevice() override {
        measure_.reset();
        measureDc_.reset();
        measurePainter_.end();
    }
    void SelectPen(bool visible, int width, PrintColour colour) override {
        Add([=](ScriptPrintDevice& d) { d.SelectPen(visible, width, colour); });
    }
    void SelectFont(const PrintFont* font) override {
        measure_->SelectFont(font);
        std::optional<PrintFont> kept;
        if (font) kept = *font;
        Add([kept](ScriptPrintDevice& d) { d.SelectFont(kept ? &*kept : nullptr); });
    }
    void SetTextColour(PrintColour colour) override {
        Add([=](ScriptPrintDevice& d) { d.SetTextColour(colour); });
    }
    void SetTransparentText(bool transparent) override {
        Add([=](ScriptPrintDevice& d) { d.SetTransparentText(transparent); });
    }
    void SetTextAlign(Align align) override {
        Add([=](ScriptPrintDevice& d) { d.SetTextAlign(align); });
    }
    void MoveTo(int x, int y) override {
        Add([=](ScriptPrintDevice& d) { d.MoveTo(x, y); });
    }
    void LineTo(int x, int y) override {
        Add([=](ScriptPrintDevice& d) { d.LineTo(x, y); });
    }
    void FillRect(int left, int top, int right, int bottom, PrintColour colour) override {
        Add([=](ScriptPrintDevice& d) { d.FillRect(left, top, right, bottom, colour); });
    }
    void Ellipse(int left, int top, int right, int bottom, const std::optional<PrintColour>& fill) override {
        Add([=](ScriptPrintDevice& d) { d.Ellipse(left, top, right, bottom, fill); });
    }
    void Polygon(std::span<const PrintPoint> points, PrintColour fill) override {
        Add([kept = std::vector<PrintPoint>(points.begin(), points.end()), fill](ScriptPrintDevice& d) {
            d.Polygon(kept, fill);
        });
    }
    void Text(int x, int y, const std::string& text) override {
        Add([=](ScriptPrintDevice& d) { d.Text(x, y, text); });
    }
    PrintPoint TextExtent(const std::string& text) override {
        Check();
        return measure_->TextExtent(text);
    }
    void Picture(int x, int y, int w, int h, quon::Dariviri& picture) override {
        if (!picture.BitmapReady()) picture.BuildBitmap();
        Add([=, kept = std::make_shared<quon::Dariviri>(picture)](ScriptPrintDevice& d) {
            d.Picture(x, y, w, h, *kept);
        });
    }
    bool NewPage() override { return false; }
    bool End(const std::function<void(int, int)>& click) override {
        finished_ = true;
        std::exception_ptr failure;
        const bool ran = platform::qt::RunOnGuiThread([&] {
            try {
                Tvqlprintprevdialog preview(host_.Owner(), page_, click, &host_);
                if (host_.PreviewHook()) {
                    preview.show();
                    host_.PreviewHook()(&preview);
                } else {
                    preview.exec();
                }
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure) std::rethrow_exception(failure);
        return ran;
    }

private:
    void Check() const {
        if (finished_) throw KError("Print error: there is no current print job");
    }
    void Add(ScreenPage::Step step) {
        Check();
        page_.steps.push_back(std::move(step));
    }

    ScreenPage page_;
    QImage measureImage_;
    QPainter measurePainter_;
    std::unique_ptr<DC> measureDc_;
    std::unique_ptr<PlayDevice> measure_;
    bool finished_ = false;
    QtScriptPrintHost& host_;
};

QtPrinterChoice& ChoiceOf(const PrinterChoice& choice) {
    return const_cast<QtPrinterChoice&>(static_cast<const QtPrinterChoice&>(choice));
}

} // namespace

std::unique_ptr<QPrinter> QtPrinterChoice::MakePrinter() const {
    std::unique_ptr<QPrinter> printer;
    if (pdf) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(outputFile));
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printerName));
        if (info.isNull()) return nullptr;
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
    if (pageLayout) printer->setPageLayout(*pageLayout);
    printer->setDocName("Script print");
    return printer->isValid() ? std::move(printer) : nullptr;
}

bool ShowPrintSetup(QtPrinterChoice& choice, QWidget* owner) {
    std::unique_ptr<QPrinter> printer = choice.MakePrinter();
    if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setFromTo(1, 1);
    printer->setCopyCount(1);
    QPrintDialog dialog(printer.get(), owner);
    dialog.setObjectName("PrintDlg");
    dialog.setWindowTitle("Print Setup");
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice.pdf = printer->outputFormat() == QPrinter::PdfFormat;
    choice.printerName = choice.pdf ? std::string() : printer->printerName().toStdString();
    choice.outputFile = printer->outputFileName().toStdString();
    choice.pageLayout = printer->pageLayout();
    // The dialog's own file field starts at the home folder: a folder is no file to print to, so the
    // person is asked for one, as when the field is empty.
    std::error_code ec;
    if (choice.pdf && (choice.outputFile.empty() || choice.outputFile.back() == '/' ||
                       std::filesystem::is_directory(choice.outputFile, ec))) {
        platform::qt::FileDialogRequest request;
        request.save = true;
        request.title = "Print to File";
        request.filter = "PDF files (*.pdf)|*.pdf|";
        request.defaultExtension = "pdf";
        request.initialName = "Script print.pdf";
        const auto chosen = platform::qt::RunFileDialog(owner, request);
        if (!chosen || chosen->files.empty()) return false;
        choice.outputFile = chosen->files.front();
    }
    return true;
}

bool QtScriptPrintHost::Choose(QtPrinterChoice& choice, QWidget* owner) {
    bool ok = false;
    platform::qt::RunOnGuiThread([&] { ok = chooser_ ? chooser_(choice, owner) : ShowPrintSetup(choice, owner); });
    return ok;
}

bool QtScriptPrintHost::ChoosePrinter(std::unique_ptr<PrinterChoice>& choice) {
    QtPrinterChoice chosen;
    if (choice) chosen = static_cast<QtPrinterChoice&>(*choice);
    if (!Choose(chosen, owner_.data())) return false;
    choice = std::make_unique<QtPrinterChoice>(std::move(chosen));
    return true;
}

bool QtScriptPrintHost::PrintableSize(const PrinterChoice& choice, int& widthMm, int& heightMm) {
    const std::unique_ptr<QPrinter> printer = ChoiceOf(choice).MakePrinter();
    if (!printer) return false;
    widthMm = printer->widthMM();
    heightMm = printer->heightMM();
    return true;
}

std::unique_ptr<ScriptPrintDevice> QtScriptPrintHost::StartPrinter(const PrinterChoice& choice) {
    std::unique_ptr<QPrinter> printer = ChoiceOf(choice).MakePrinter();
    if (!printer) return nullptr;
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer.get())) return nullptr;
    return std::make_unique<PrinterDevice>(std::move(printer), std::move(painter),
                                           kCentimetreDefaultFontHeight, MapCentimetres);
}

std::unique_ptr<ScriptPrintDevice> QtScriptPrintHost::StartClipboard(float xsize, float ysize) {
    const int X = static_cast<int>(xsize * 1000), Y = static_cast<int>(ysize * 1000);
    if (X <= 0 || Y <= 0) return nullptr;
    const platform::qt::Size frame{std::max(1, static_cast<int>(X / kScreenFactor)),
                                   std::max(1, static_cast<int>(Y / kScreenFactor))};
    auto device = std::make_unique<PictureDevice>(frame);
    // Hundredths of a millimetre with y upwards: the page runs from 0 down to -ysize x 1000.
    MapPageUnits(device->Recorder().Dc(), {X, Y}, {frame.cx, -frame.cy});
    return device;
}

std::unique_ptr<ScriptPrintDevice> QtScriptPrintHost::StartScreen(float xsize, float ysize) {
    // A page below a screen pixel, or beyond what the preview can scroll through, is no page.
    if (!(xsize >= 1 && ysize >= 1) || xsize > ScreenPage::kLargestSide || ysize > ScreenPage::kLargestSide)
        return nullptr;
    return std::make_unique<ScreenDevice>(xsize, ysize, *this);
}

platform::qt::Size ScreenPage::PixelSize() const {
    return {static_cast<int>(width), static_cast<int>(height)};
}

void ScreenPage::PlayInto(DC& dc) const {
    PlayDevice device(dc);
    for (const Step& step : steps)
        step(device);
}

ScopedScriptPrintHost::ScopedScriptPrintHost(QWidget* owner)
    : host_(owner), previous_(SetScriptPrintHost(&host_)) {}

ScopedScriptPrintHost::~ScopedScriptPrintHost() {
    SetScriptPrintHost(previous_);
}

Tvqlprintprevdialogsub::Tvqlprintprevdialogsub(Tvqlprintprevdialog& dialog, QWidget* parent)
    : QAbstractScrollArea(parent), dialog_(dialog) {
    viewport()->setObjectName("clrsub");
    viewport()->setCursor(Qt::OpenHandCursor);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

QPoint Tvqlprintprevdialogsub::ScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void Tvqlprintprevdialogsub::UpdateScrollRange() {
    const platform::qt::Size frame = dialog_.Content().PixelSize();
    // The zoom has no limit; the ranges stop where a scroll bar's numbers end.
    const auto range = [zoom = dialog_.Zoom()](int side) {
        return static_cast<int>(
            std::clamp(side * zoom, 0.0, static_cast<double>(std::numeric_limits<int>::max() / 2)));
    };
    range_ = QSize(range(frame.cx), range(frame.cy));
    const QSize client = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, range_.width() - client.width()));
    horizontalScrollBar()->setPageStep(std::max(1, client.width() - 1));
    verticalScrollBar()->setRange(0, std::max(0, range_.height() - client.height()));
    verticalScrollBar()->setPageStep(std::max(1, client.height() - 1));
}

void Tvqlprintprevdialogsub::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
    viewport()->update();
}

void Tvqlprintprevdialogsub::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    const QPoint scroll = ScrollPosition();
    p.translate(-scroll.x(), -scroll.y());
    p.scale(dialog_.Zoom(), dialog_.Zoom());
    // One page unit to the pixel at zoom 1, whatever the screen's resolution, as the clicks reckon.
    DC dc(p);
    dialog_.Content().PlayInto(dc);
}

void Tvqlprintprevdialogsub::mousePressEvent(QMouseEvent* event) {
    pressScroll_ = ScrollPosition();
    pressPoint_ = event->position().toPoint() + pressScroll_;
    pressed_ = true;
    dragged_ = false;
}

void Tvqlprintprevdialogsub::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    const QPoint target = pressPoint_ - event->position().toPoint();
    // A drag is told from a click by how far the mouse went since the press, wherever the page stood.
    if (std::abs(target.x() - pressScroll_.x()) > 10 || std::abs(target.y() - pressScroll_.y()) > 10)
        dragged_ = true;
    horizontalScrollBar()->setValue(target.x());
    verticalScrollBar()->setValue(target.y());
    viewport()->update();
}

void Tvqlprintprevdialogsub::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_) return;
    pressed_ = false;
    if (!dragged_) {
        const QPoint p = event->position().toPoint();
        dialog_.Click(static_cast<int>((p.x() + pressScroll_.x()) / dialog_.Zoom()),
                      static_cast<int>((p.y() + pressScroll_.y()) / dialog_.Zoom()));
    }
    dragged_ = false;
}

Tvqlprintprevdialog::Tvqlprintprevdialog(QWidget* parent, const ScreenPage& page, std::function<void(int, int)> click,
                                         QtScriptPrintHost* host)
    : ResizeDialog(parent), page_(page), click_(std::move(click)), host_(host) {
    setObjectName("673");
    setWindowTitle("Screen Image");
    constexpr int kWidth = 675, kHeight = 548;
    resize(kWidth, kHeight);
    const auto button = [this](const char* text, int id, int x) {
        auto* b = new QPushButton(text, this);
        platform::qt::SetControlId(b, id);
        b->setAutoDefault(false);
        b->setGeometry(x, 12, 80, 26);
        return b;
    };
    connect(button("Zoom in", kZoomIn, 15), &QPushButton::clicked, this, [this] { ZoomBy(1.25); });
    connect(button("Zoom out", kZoomOut, 100), &QPushButton::clicked, this, [this] { ZoomBy(0.8); });
    connect(button("Copy", kCopy, 200), &QPushButton::clicked, this, &Tvqlprintprevdialog::Copy);
    connect(button("Print...", kPrint, 285), &QPushButton::clicked, this, &Tvqlprintprevdialog::Print);
    auto* ok = button("OK", 1, kWidth - 180);
    auto* cancel = button("Cancel", 2, kWidth - 95);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &Tvqlprintprevdialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    pageWindow_ = new Tvqlprintprevdialogsub(*this, this);
    platform::qt::SetControlId(pageWindow_, kPage);
    pageWindow_->setGeometry(15, 50, kWidth - 30, kHeight - 65);
    for (int id : {int(kZoomIn), int(kZoomOut), int(kCopy), int(kPrint)})
        GetAnchor(id, anchor::Left | anchor::Top);
    GetAnchor(1, anchor::Right | anchor::Top);
    GetAnchor(2, anchor::Right | anchor::Top);
    GetAnchor(kPage, anchor::Left | anchor::Right | anchor::Top | anchor::Bottom);
    placementSaving = true;
    pageWindow_->UpdateScrollRange();
}

void Tvqlprintprevdialog::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    pageWindow_->UpdateScrollRange();
    RestorePlacement();
}

void Tvqlprintprevdialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    const QRect r = pageWindow_->geometry().adjusted(0, 0, -1, -1);
    const QPalette& pal = palette();
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(r.left() - 1, r.top() - 1, r.right() + 1, r.top() - 1);
    p.drawLine(r.left() - 1, r.top() - 1, r.left() - 1, r.bottom() + 1);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.left() - 2, r.top() - 2, r.right() + 2, r.top() - 2);
    p.drawLine(r.left() - 2, r.top() - 2, r.left() - 2, r.bottom() + 2);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.left() - 2, r.bottom() + 2, r.right() + 2, r.bottom() + 2);
    p.drawLine(r.right() + 2, r.top() - 2, r.right() + 2, r.bottom() + 2);
}

void Tvqlprintprevdialog::ZoomBy(double factor) {
    zoom_ *= factor;
    pageWindow_->viewport()->update();
    pageWindow_->UpdateScrollRange();
}

void Tvqlprintprevdialog::Click(int x, int y) {
    if (!click_) return;
    try {
        click_(x, y);
    } catch (const std::exception& e) {
        // The script's error is told, and the page stays usable.
        Questions().Ask(e.what(), message_box::Ok);
    }
}

void Tvqlprintprevdialog::Copy() {
    const platform::qt::Size frame = page_.PixelSize();
    ResolutionDlg size(this);
    if (auto* w = platform::qt::FindControl<QLineEdit>(&size, ResolutionDlg::kWidthId)) w->setText(QString::number(frame.cx));
    if (auto* h = platform::qt::FindControl<QLineEdit>(&size, ResolutionDlg::kHeightId))
        h->setText(QString::number(frame.cy));
    // The clipboard keeps what it holds until the new picture is complete.
    if (size.exec() != QDialog::Accepted) return;
    constexpr unsigned kLargestSide = 20000;
    if (size.width == 0 || size.height == 0 || size.width > kLargestSide || size.height > kLargestSide) {
        platform::qt::ShowBox(this, "The picture must have 1 to 20000 pixels on each side.",
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    PictureRecorder copy({w, h}, "Metafile");
    // The page stretched to the chosen size.
    MapPageUnits(copy.Dc(), {frame.cx, frame.cy}, {w, h});
    page_.PlayInto(copy.Dc());
    copy.Finish();
    platform::qt::SetClipboardPicture(copy);
    QApplication::restoreOverrideCursor();
}

namespace {

// Printer pixels to a page unit when the page is put on the sheet.
double SheetScale(const ScreenPage& page, const QPrinter& printer) {
    const QRectF paper = printer.pageLayout().paintRect(QPageLayout::Millimeter);
    const double share = kScreenFactor / 28.0;
    const double ratio = static_cast<double>(page.height) / page.width;
    if (ratio < paper.height() / std::max(1.0, paper.width())) return printer.width() * share / page.width;
    return printer.height() * share / page.height;
}

} // namespace

void Tvqlprintprevdialog::Print() {
    if (!host_) return;
    QtPrinterChoice choice;
    if (!host_->Choose(choice, this)) return;
    std::unique_ptr<QPrinter> printer = choice.MakePrinter();
    if (!printer) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The page on one sheet in its own proportions, from the top left of the printable area: across the
    // paper's width when it is relatively wider than the paper, else along its height, over the share of
    // it that a screen pixel's hundredths of a millimetre over 28 give (about 94 percent).
    const double scale = SheetScale(page_, *printer);
    auto painter = std::make_unique<QPainter>();
    if (painter->begin(printer.get())) {
        PrinterDevice device(std::move(printer), std::move(painter), kScreenDefaultFontHeight,
                             [scale](DC& dc, const QPrinter&) { MapScaled(dc, scale); });
        for (const ScreenPage::Step& step : page_.steps)
            step(device);
        device.End({});
    }
    QApplication::restoreOverrideCursor();
}

void Tvqlprintprevdialog::accept() {
    SavePlacement();
    QDialog::accept();
}

} // namespace script
