// The preview draws the page through the plot's own output drawing at the page's proportions, so what it
// shows is what Print Image sends to the printer, only smaller.
#include "views/plots/plot_print_preview.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dc.h"
#include "session/session.h"
#include "views/plots/plot_frame.h"
#include "views/print/printer_settings.h"

namespace views {

PlotPrintPreview::PlotPrintPreview(PlotFrame& plot, QWidget* parent, int longSide)
    : QDialog(parent), plot_(plot) {
    platform::qt::SetControlId(this, 673);
    setWindowTitle("Print Preview");
    const PrinterSettings* printer = ProgramPrinterSettings();
    hasPrinter_ = printer && printer->InfoDC();
    auto* layout = new QVBoxLayout(this);
    picture_ = new QLabel(this);
    platform::qt::SetControlId(picture_, kPageId);
    picture_->setFrameShape(QFrame::Box);
    picture_->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture_, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* print = buttons->addButton("Print...", QDialogButtonBox::AcceptRole);
    platform::qt::SetControlId(print, kPrintId);
    QPushButton* close = buttons->addButton("Close", QDialogButtonBox::RejectRole);
    platform::qt::SetControlId(close, kCloseId);
    close->setDefault(true);
    layout->addWidget(buttons);
    connect(print, &QPushButton::clicked, this, [this] {
        // The print job asks for its file or printer itself; the preview closes once it is sent.
        accept();
        plot_.PrintImage();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    if (hasPrinter_) DrawPage(longSide);
}

void PlotPrintPreview::DrawPage(int longSide) {
    const PrinterInfo* info = ProgramPrinterSettings()->InfoDC();
    const int pw = std::max(1, info->horzRes), ph = std::max(1, info->vertRes);
    const double scale = static_cast<double>(std::max(1, longSide)) / std::max(pw, ph);
    const int w = std::max(1, static_cast<int>(std::lround(pw * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(ph * scale)));
    platform::qt::ImageDC dc(w, h);
    // Print Image draws the plot in the square of the page's shorter side.
    const int side = std::min(w, h);
    plot_.DrawForOutput(dc, side, side);
    page_ = dc.Image().copy();
    picture_->setPixmap(QPixmap::fromImage(page_));
}

int PlotPrintPreview::Exec() {
    if (!hasPrinter_) {
        plot_.GetSession().ShowMessage(ArgMessageBox(kNoPrinterText, message_box::Ok));
        return QDialog::Rejected;
    }
    return exec();
}

} // namespace views
