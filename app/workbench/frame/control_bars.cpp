// The caption of the docking windows, painted by the program rather than the window manager so that docked
// and floating bars read alike on every desktop.
#include "app/workbench/frame/control_bars.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace frame {

// The title bar widget: an 11-pixel strip grown by a pixel on each side, with the close button last.
class CaptionBar : public QWidget {
public:
    // The button gets no position here; resizeEvent places it. Title, font and floating state stay
    // with the bar and are read again at each paint.
    explicit CaptionBar(XmlStreamControlBar* bar) : QWidget(bar), bar_(bar) {
        close_ = new QToolButton(this);
        close_->setAutoRaise(true);
        close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        close_->setIconSize(QSize(9, 9));
        close_->setFixedSize(13, 13);
        close_->setObjectName("close");
        connect(close_, &QToolButton::clicked, bar, &QDockWidget::close);
    }
    QSize sizeHint() const override { return QSize(40, 15); }
    QSize minimumSizeHint() const override { return QSize(20, 15); }

protected:
    // One pixel in from the right and the top: at a width of 200 the button goes to x = 200 - 13 -
    // 1 = 186.
    void resizeEvent(QResizeEvent*) override { close_->move(width() - close_->width() - 1, 1); }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        bar_->setFloating(!bar_->isFloating());
        // Without this the double click would travel on to the dock widget, whose own handling of
        // it could toggle the state a second time.
        e->accept();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect strip = rect();
        const QPalette& pal = palette();
        const bool floating = bar_->isFloating();
        if (floating) {
            const QColor active = pal.color(QPalette::Active, QPalette::Highlight);
            const QColor gradient = active.lighter(160);
            const int w = strip.width();
            for (int k = 0; k < 64; ++k) {
                // Both edges come from the same formula, so neighbouring slices meet without a gap
                // and the last one ends at w. With w = 200, slice 0 runs from 0 to 3 and slice 1
                // from 3 to 6; below 64 pixels some slices come out empty.
                const int x0 = strip.left() + w * k / 64, x1 = strip.left() + w * (k + 1) / 64;
                if (x1 <= x0) continue; // slices of zero size
                p.fillRect(QRect(x0, strip.top(), x1 - x0, strip.height()),
                           XmlStreamControlBar::GradientSlice(active, gradient, k));
            }
        } else {
            p.fillRect(strip, pal.color(QPalette::Button));
        }
        QFont font(bar_->FontName());
        font.setPointSizeF(8.5);
        p.setFont(font);
        p.setPen(floating ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::ButtonText));
        // Three pixels in from the left and 13 + 2 = 15 short on the right, so a long title is cut
        // before it reaches the close button.
        const QRect text = strip.adjusted(3, 0, -close_->width() - 2, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, bar_->windowTitle());
    }

private:
    XmlStreamControlBar* bar_;
    QToolButton* close_;
};

XmlStreamControlBar::XmlStreamControlBar(const QString& title, QWidget* parent)
    : QDockWidget(title, parent), fontName_(CaptionFontName()) {
    setTitleBarWidget(new CaptionBar(this));
    // The background and the text colour both depend on the floating state, so a change of it
    // needs a repaint.
    connect(this, &QDockWidget::topLevelChanged, this, [this] {
        if (titleBarWidget()) titleBarWidget()->update();
    });
}

QString XmlStreamControlBar::CaptionFontName() {
    return QFontDatabase::families().contains("Tahoma") ? QStringLiteral("Tahoma") : QStringLiteral("Arial");
}

// Slice 0 is the first colour itself; the paint loop stops at k = 63, so the second is approached
// but not reached. For a channel going from 0 to 128, slice 32 gives 64 and slice 63 gives 126.
QColor XmlStreamControlBar::GradientSlice(const QColor& a, const QColor& g, int k) {
    auto mix = [k](int x, int y) { return (x * (64 - k) + y * k) / 64; };
    return QColor(mix(a.red(), g.red()), mix(a.green(), g.green()), mix(a.blue(), g.blue()));
}

void XmlStreamControlBar::WriteSizes(XmlWriter& w) const {
    w.WriteAttribute("Style", static_cast<int>(style_));
    w.WriteAttribute("Hx", horz_.width());
    w.WriteAttribute("Vx", vert_.width());
    w.WriteAttribute("Fx", floating_.width());
    w.WriteAttribute("Hy", horz_.height());
    w.WriteAttribute("Vy", vert_.height());
    w.WriteAttribute("Fy", floating_.height());
}

void XmlStreamControlBar::ReadSizes(XmlReader& r) {
    // The present sizes are the starting values, so a size that ReadAttribute does not set stays
    // as it was, apart from the clamp below.
    int hx = horz_.width(), vx = vert_.width(), fx = floating_.width();
    int hy = horz_.height(), vy = vert_.height(), fy = floating_.height();
    r.ReadAttribute("Style", style_);
    r.ReadAttribute("Hx", hx);
    r.ReadAttribute("Vx", vx);
    r.ReadAttribute("Fx", fx);
    r.ReadAttribute("Hy", hy);
    r.ReadAttribute("Vy", vy);
    r.ReadAttribute("Fy", fy);
    // Sizes from a damaged file must not make a bar vanish or swallow the screen.
    auto clamp = [](int v) { return std::clamp(v, 16, 4000); };
    // A stored 5 becomes 16 and a stored 9000 becomes 4000, for widths and heights alike.
    horz_ = QSize(clamp(hx), clamp(hy));
    vert_ = QSize(clamp(vx), clamp(vy));
    floating_ = QSize(clamp(fx), clamp(fy));
    resize(isFloating() ? floating_ : vert_);
}

} // namespace frame
