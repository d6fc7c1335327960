// The tab strip follows the MDI children only when asked (Refresh): the frame calls it on title updates and
// session changes, so no MDI message is hooked.
#include "app/workbench/frame/mdi_tabs.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "platform/qt/mnemonics.h"

namespace frame {

QString FitTextToWidth(const QFontMetrics& fm, const QString& text, int width) {
    if (fm.horizontalAdvance(text) <= width) return text;
    const QString dots = QStringLiteral("...");
    if (fm.horizontalAdvance(dots) > width) return QStringLiteral(".");
    int n = static_cast<int>(text.size());
    while (n > 0 && fm.horizontalAdvance(text.left(n) + dots) > width) --n;
    return text.left(n) + dots;
}

int TabWidth(int stripWidth, int tabs, int widestText) {
    if (tabs <= 0) return 26;
    return std::max(26, std::min(4 * widestText / 5 + 26, stripWidth / tabs - 2));
}

CMDITabs::CMDITabs(QWidget* parent) : QTabBar(parent) {
    setObjectName("42");
    setDrawBase(false);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(false);
    setDocumentMode(true);
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        QMdiSubWindow* child = ChildAt(index);
        if (child && client_ && client_->activeSubWindow() != child) client_->setActiveSubWindow(child);
    });
}

void CMDITabs::Install(QMdiArea* client, int flags) {
    client_ = client;
    minViews_ = (flags & 4) ? 2 : 1;
    top_ = (flags & 1) != 0;
    images_ = (flags & 2) != 0;
    setShape(top_ ? QTabBar::RoundedNorth : QTabBar::RoundedSouth);
    setIconSize(QSize(16, 16));
}

QMdiSubWindow* CMDITabs::ChildAt(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    // A tab keeps a guarded pointer: a child deleted before the next refresh reads as none.
    return tabData(index).value<QPointer<QMdiSubWindow>>().data();
}

bool CMDITabs::WantsToShow() const {
    return enabled_ && count() >= minViews_ && count() > 0;
}

void CMDITabs::Refresh() {
    if (!client_) return;
    setUpdatesEnabled(false);
    QList<QMdiSubWindow*> children = client_->subWindowList(QMdiArea::StackingOrder);
    // Qt lists the topmost last; the active child is the one with the focus, else the topmost.
    QMdiSubWindow* active = client_->activeSubWindow();
    if (!active && !children.isEmpty()) active = children.back();
    const QSignalBlocker block(this);
    for (int i = count() - 1; i >= 0; --i) {
        QMdiSubWindow* child = ChildAt(i);
        if (child && children.contains(child)) {
            if (images_) setTabIcon(i, child->windowIcon());
            if (child == active) setCurrentIndex(i);
            children.removeOne(child);
        } else {
            removeTab(i);
        }
    }
    std::reverse(children.begin(), children.end());
    for (QMdiSubWindow* child : children) {
        const int i = addTab(platform::qt::EscapeMnemonics(child->windowTitle()));
        setTabData(i, QVariant::fromValue(QPointer<QMdiSubWindow>(child)));
        if (images_) setTabIcon(i, child->windowIcon());
        if (child == active) setCurrentIndex(i);
    }
    titles_.clear();
    for (int i = 0; i < count(); ++i) titles_ << (ChildAt(i) ? ChildAt(i)->windowTitle() : QString());
    const bool showing = WantsToShow();
    if (showing != wasShowing_) {
        wasShowing_ = showing;
        emit layoutChanged();
    }
    if (count() > 0) {
        UpdateTexts();
        setUpdatesEnabled(true);
        update();
    }
}

void CMDITabs::UpdateTexts() {
    const int n = count();
    if (n == 0) return;
    const int w = width();
    // Widths are measured in the strip's own font, a quarter larger than the font the tabs are drawn
    // in; the 4/5 of the width rule gives that quarter back, so a shortened title fits its tab.
    QFont measure = font();
    if (measure.pixelSize() > 0) measure.setPixelSize(measure.pixelSize() * 5 / 4);
    else measure.setPointSizeF(measure.pointSizeF() * 1.25);
    const QFontMetrics fm(measure);
    int widest = 0;
    QStringList shown;
    for (int i = 0; i < n; ++i) {
        shown << FitTextToWidth(fm, titles_.value(i), w / n - 25);
        widest = std::max(widest, fm.horizontalAdvance(shown.back()));
    }
    tabWidth_ = TabWidth(w, n, widest);
    // The style draws an icon and margins inside the tab: the text gets what is left of it.
    const QFontMetrics drawn(font());
    const int room = tabWidth_ - (images_ ? iconSize().width() + 6 : 0) - 24;
    for (int i = 0; i < n; ++i) {
        // A title is shown as it is: an "&" in a name is no mnemonic mark.
        const QString text = platform::qt::EscapeMnemonics(FitTextToWidth(drawn, shown[i], room));
        if (tabText(i) != text) setTabText(i, text);
    }
    // The hint changed: let the bar lay its tabs out again.
    setIconSize(iconSize());
}

QSize CMDITabs::tabSizeHint(int) const {
    return QSize(tabWidth_, StripHeight() - 3);
}

QRect CMDITabs::CloseBoxRect() const {
    return QRect(width() - 21, 5, 14, 13);
}

void CMDITabs::paintEvent(QPaintEvent* event) {
    if (count() == 0) return;
    QTabBar::paintEvent(event);
    QPainter p(this);
    const QRect box = CloseBoxRect();
    p.fillRect(box, QColor(255, 40, 40));
    p.setPen(QPen(Qt::white, 1));
    const int w = width();
    for (int i = 0; i < 2; ++i) {
        p.drawLine(w - 18 - i, 7, w - 9 - i, 16);
        p.drawLine(w - 18 - i, 15, w - 9 - i, 6);
    }
}

void CMDITabs::mousePressEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    const int w = width();
    if (event->button() == Qt::LeftButton && pt.x() >= w - 20 && pt.x() < w - 7 && pt.y() >= 4 && pt.y() < 13 &&
        currentIndex() >= 0) {
        if (QMdiSubWindow* child = ChildAt(currentIndex())) child->close();
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void CMDITabs::contextMenuEvent(QContextMenuEvent* event) {
    const int index = tabAt(event->pos());
    if (index < 0) return;
    setCurrentIndex(index);
    QMdiSubWindow* child = ChildAt(index);
    if (!child) return;
    if (client_) client_->setActiveSubWindow(child);
    if (QMenu* menu = child->systemMenu()) menu->exec(event->globalPos());
}

void CMDITabs::resizeEvent(QResizeEvent* event) {
    QTabBar::resizeEvent(event);
    UpdateTexts();
}

bool CMDITabs::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tabAt(help->pos());
        if (index >= 0) QToolTip::showText(help->globalPos(), titles_.value(index), this, tabRect(index));
        else QToolTip::hideText();
        return true;
    }
    return QTabBar::event(event);
}

} // namespace frame
