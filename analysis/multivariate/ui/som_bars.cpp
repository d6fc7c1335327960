// The overview repaints from the view's own state on every paint, so it never lags behind a zoom, a
// scroll or a new current cell.
#include "analysis/multivariate/ui/som_bars.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <sstream>

#include "analysis/multivariate/self_org_map.h"
#include "analysis/multivariate/ui/som_frame.h"
#include "foundation/color_ref.h"
#include "platform/qt/control_id.h"
#include "platform/qt/gdi.h"
#include "script/core/program.h"

namespace {

// Draws the two bars that accompany a map window: the whole map in miniature, and the colour and
// program text of the window profile. Both hold a guarded pointer to the frame that turns null
// when the frame is destroyed, so its users test it first. The miniature takes the map's read lock
// and asks the view for its state at each paint, and sends clicks and keys back to that view. In
// the profile bar the swatch reads the colour when painted, but the text is a copy taken in
// SetOwner, which must be called again after the profile changes.
QColor SomSysColour(int index) {
    const ColorRef c = platform::qt::GetSysColor(index);
    return QColor(c.Red(), c.Green(), c.Blue());
}

} // namespace

SomCellOverview::SomCellOverview(QWidget* parent) : QWidget(parent) {
    platform::qt::SetControlId(this, kButtonId);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(60, 40);
}

void SomCellOverview::SetFrame(SOMFrame* frame) {
    frame_ = frame;
    update();
}

void SomCellOverview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    SelfOrgMap* som = frame_ ? frame_->View().Som() : nullptr;
    // Declared outside the test so that the lock, once taken, is held until the painting ends and
    // the map cannot change between the checks and the drawing.
    std::unique_lock<std::recursive_mutex> lock;
    if (som) lock = som->ReadLock();
    // The tests for zero dimensions also protect the divisions by X and Y below.
    if (!som || !som->IsValid() || som->XDim == 0 || som->YDim == 0) {
        p.fillRect(r, SomSysColour(platform::qt::gdi::COLOR_BTNFACE));
        return;
    }
    const SOMView& view = frame_->View();
    const int L = r.left(), T = r.top(), W = r.width(), H = r.height();
    const int X = static_cast<int>(som->XDim), Y = static_cast<int>(som->YDim);
    p.fillRect(r, Qt::black);
    if (!view.Background().isNull()) p.drawImage(r, view.Background());
    // One white pixel marks the centre of each cell: with W = 200 and X = 5 the columns lie at 20,
    // 60, 100, 140 and 180.
    for (int i = 0; i < X; ++i)
        for (int j = 0; j < Y; ++j)
            p.fillRect(QRect(L + static_cast<int>((i + 0.5) * W / X), T + static_cast<int>((j + 0.5) * H / Y), 1, 1),
                       Qt::white);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(130, 130, 0), 1));
    // Multiplying before dividing keeps the edges in line with the cells. With W = 200, X = 6,
    // FirstX 2 and VisibleX 3, the frame runs from 66 to 166.
    const int vl = L + W * view.FirstX() / X, vt = T + H * view.FirstY() / Y;
    const int vr = L + W * (view.FirstX() + view.VisibleX()) / X, vb = T + H * (view.FirstY() + view.VisibleY()) / Y;
    // A one-pixel outline covers one pixel more than the rectangle's width, hence the - 1; the 0
    // catches cells too small to have an inside.
    p.drawRect(QRect(vl, vt, std::max(0, vr - vl - 1), std::max(0, vb - vt - 1)));
    // Drawn after the visible area so that the brighter frame of the current cell stays on top
    // where the two meet.
    p.setPen(QPen(QColor(200, 200, 0), 1));
    const int cl = L + W * view.CurrentX() / X, ct = T + H * view.CurrentY() / Y;
    const int cr = L + (view.CurrentX() + 1) * W / X, cb = T + (view.CurrentY() + 1) * H / Y;
    p.drawRect(QRect(cl, ct, std::max(0, cr - cl - 1), std::max(0, cb - ct - 1)));
}

void SomCellOverview::mousePressEvent(QMouseEvent* event) {
    SelfOrgMap* som = frame_ ? frame_->View().Som() : nullptr;
    if (!som || width() <= 0 || height() <= 0) return;
    int X = 0, Y = 0;
    {
        // The lock covers only the reading of the size; it is released before the view is asked to
        // move.
        const auto lock = som->ReadLock();
        if (!som->IsValid()) return;
        X = static_cast<int>(som->XDim);
        Y = static_cast<int>(som->YDim);
    }
    SOMView& view = frame_->View();
    const QPoint at = event->position().toPoint();
    // The first pixel column or row gives cell 0, the last the last cell.
    const int x = std::clamp((at.x() - 1) * X / width(), 0, X - 1);
    // With a height of 140 and 4 rows, a click at 139 gives 138 * 4 / 140 = 3, the last row. A
    // click at 0 gives 0, as the division cuts towards zero.
    const int y = std::clamp((at.y() - 1) * Y / height(), 0, Y - 1);
    // MoveCurrent takes steps, not a target: from column 4 to column 1 it is given -3.
    view.MoveCurrent(x - view.CurrentX(), y - view.CurrentY());
    update();
}

void SomCellOverview::keyPressEvent(QKeyEvent* event) {
    // A click gives this bar the keyboard focus, so keys are passed on to the view, which handles
    // them as its own.
    if (frame_) QCoreApplication::sendEvent(&frame_->View(), event);
}

class SOMCurveDlg::Swatch : public QWidget {
public:
    // The owner is also the parent widget, which deletes the swatch, so the reference stays valid
    // for the swatch's life.
    explicit Swatch(SOMCurveDlg& owner) : QWidget(&owner), owner_(owner) {
        platform::qt::SetControlId(this, kSwatchId);
        setFixedWidth(18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        SOMFrame* frame = owner_.frame_;
        // A profile that is switched off counts as none, and the swatch then shows the button
        // face.
        const session::CurveItem* profile = frame && frame->ShowsProfile() ? frame->WindowProfile() : nullptr;
        if (profile) {
            const ColorRef c = ColorRef::FromValue(static_cast<std::uint32_t>(profile->Colour()));
            p.fillRect(rect(), QColor(c.Red(), c.Green(), c.Blue()));
        } else {
            p.fillRect(rect(), SomSysColour(platform::qt::gdi::COLOR_BTNFACE));
        }
        p.setPen(SomSysColour(platform::qt::gdi::COLOR_3DDKSHADOW));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    SOMCurveDlg& owner_;
};

SOMCurveDlg::SOMCurveDlg(QWidget* parent) : QWidget(parent) {
    platform::qt::SetControlId(this, kTemplateId);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    swatch_ = new Swatch(*this);
    text_ = new QTextEdit(this);
    platform::qt::SetControlId(text_, kTextId);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    layout->addWidget(swatch_);
    layout->addWidget(text_, 1);
}

void SOMCurveDlg::SetOwner(SOMFrame* frame) {
    frame_ = frame;
    std::string listing;
    if (frame && frame->ShowsProfile())
        if (const session::CurveItem* profile = frame->WindowProfile()) {
            std::ostringstream os;
            profile->GetProgram().PrintReport(os);
            listing = os.str();
        }
    // Set even when the listing is empty, so that the text of an earlier window or profile does
    // not stay behind.
    text_->setPlainText(QString::fromStdString(listing));
    swatch_->update();
}

QString SOMCurveDlg::Text() const {
    return text_->toPlainText();
}
