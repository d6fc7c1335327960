// The tab strip follows the MDI children only when asked (Refresh): the frame calls it on title updates and
// session changes, so no MDI message is hooked.
#include "app/workbench/frame/mdi_tabs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QSet>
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
    // The strip is as wide as the frame gives it, and tabs beyond its end are cut off: a bar asks for the
    // width of all its tabs, which would widen the frame with every window opened.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        QMdiSubWindow* child = ChildAt(index);
        if (child && client_ && client_->activeSubWindow() != child) client_->setActiveSubWindow(child);
        else if (TabbedWindow* window = child ? nullptr : TabbedAt(index))
            window->ShowFront();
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

namespace {

QObject* WindowOfTab(const QTabBar& bar, int index) {
    if (index < 0 || index >= bar.count()) return nullptr;
    // A tab keeps a guarded pointer: a window deleted before the next refresh reads as none.
    return bar.tabData(index).value<QPointer<QObject>>().data();
}

} // namespace

QMdiSubWindow* CMDITabs::ChildAt(int index) const {
    return qobject_cast<QMdiSubWindow*>(WindowOfTab(*this, index));
}

TabbedWindow* CMDITabs::TabbedAt(int index) const {
    return dynamic_cast<TabbedWindow*>(WindowOfTab(*this, index));
}

void CMDITabs::Append(QObject* window) {
    auto* child = qobject_cast<QMdiSubWindow*>(window);
    auto* tabbed = child ? nullptr : dynamic_cast<TabbedWindow*>(window);
    if (!child && !tabbed) return;
    // A shown bar lays out all its tabs at each one added: hidden, it does so once, when it shows again.
    if (isVisible()) hide();
    const QSignalBlocker block(this);
    const int i = addTab(platform::qt::EscapeMnemonics(child ? child->windowTitle() : tabbed->TabTitle()));
    setTabData(i, QVariant::fromValue(QPointer<QObject>(window)));
    if (images_) setTabIcon(i, child ? child->windowIcon() : tabbed->TabIcon());
    fitted_.count = -1;
}

TabbedWindow* CMDITabs::FirstTabbed() const {
    for (int i = 0; i < count(); ++i)
        if (TabbedWindow* window = ChildAt(i) ? nullptr : TabbedAt(i)) return window;
    return nullptr;
}

void CMDITabs::Replace(QObject* window, QMdiSubWindow* child) {
    const QSignalBlocker block(this);
    // A tab the child got meanwhile goes: it takes the window's place.
    for (int i = count() - 1; i >= 0; --i)
        if (WindowOfTab(*this, i) == child) removeTab(i);
    for (int i = 0; i < count(); ++i)
        if (WindowOfTab(*this, i) == window) {
            setTabData(i, QVariant::fromValue(QPointer<QObject>(child)));
            fitted_.count = -1;
            return;
        }
}

void CMDITabs::Remove(QObject* window) {
    const QSignalBlocker block(this);
    for (int i = count() - 1; i >= 0; --i)
        if (WindowOfTab(*this, i) == window) {
            removeTab(i);
            fitted_.count = -1;
        }
}

bool CMDITabs::WantsToShow() const {
    return enabled_ && count() >= minViews_ && count() > 0;
}

QList<QMdiSubWindow*> StackingOrder(const QMdiArea& client) {
    // The area's children in their z-order, bottom first: the area's own list of that order looks every
    // child up among all the others. A child closed a moment ago stays among the viewport's children until
    // it is deleted, but is no longer the area's.
    const QList<QMdiSubWindow*> listed = client.subWindowList();
    const QSet<QMdiSubWindow*> own(listed.begin(), listed.end());
    QList<QMdiSubWindow*> children;
    for (QObject* o : client.viewport()->children())
        if (auto* child = qobject_cast<QMdiSubWindow*>(o); child && own.contains(child)) children << child;
    return children;
}

void CMDITabs::Refresh() {
    if (!client_) return;
    setUpdatesEnabled(false);
    QList<QMdiSubWindow*> children = StackingOrder(*client_);
    // Qt lists the topmost last; the active child is the one with the focus, else the topmost.
    QMdiSubWindow* active = client_->activeSubWindow();
    if (!active && !children.isEmpty()) active = children.back();
    QSet<QMdiSubWindow*> untabbed(children.begin(), children.end());
    const QSignalBlocker block(this);
    // The bar lays its tabs out at every tab added, removed or given its first icon; a hidden bar once, when
    // it shows again. Many windows opened or closed at once would cost as many layouts of all the tabs.
    int removed = 0;
    QSet<QMdiSubWindow*> tabbed;
    for (int i = 0; i < count(); ++i)
        if (QMdiSubWindow* child = ChildAt(i); child && untabbed.contains(child))
            tabbed.insert(child);
        else if (!TabbedAt(i))
            ++removed;
    const int added = static_cast<int>(children.size() - tabbed.size());
    // A tab made or taken away: its neighbours' texts are fitted again.
    if (added + removed > 0) fitted_.count = -1;
    const bool relayout = added + removed > 1 && isVisible();
    if (relayout) {
        // A tab taken away under the mouse looks for the tab now under it, laying out all the others: the
        // mouse leaves the strip until the tabs are in.
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
        QApplication::sendEvent(this, &leave);
        hide();
    }
    for (int i = count() - 1; i >= 0; --i) {
        QMdiSubWindow* child = ChildAt(i);
        if (child && untabbed.remove(child)) {
            if (images_ && tabIcon(i).cacheKey() != child->windowIcon().cacheKey())
                setTabIcon(i, child->windowIcon());
            if (child == active) setCurrentIndex(i);
        } else if (TabbedWindow* window = child ? nullptr : TabbedAt(i)) {
            // A window not in the area yet keeps its tab.
            if (images_ && tabIcon(i).cacheKey() != window->TabIcon().cacheKey())
                setTabIcon(i, window->TabIcon());
        } else {
            removeTab(i);
        }
    }
    std::reverse(children.begin(), children.end());
    for (QMdiSubWindow* child : children) {
        if (!untabbed.contains(child)) continue;
        const int i = addTab(platform::qt::EscapeMnemonics(child->windowTitle()));
        setTabData(i, QVariant::fromValue(QPointer<QObject>(child)));
        if (images_) setTabIcon(i, child->windowIcon());
        if (child == active) setCurrentIndex(i);
    }
    if (relayout) show();
    titles_.clear();
    titles_.reserve(count());
    for (int i = 0; i < count(); ++i) {
        const QMdiSubWindow* child = ChildAt(i);
        const TabbedWindow* window = child ? nullptr : TabbedAt(i);
        titles_ << (child ? child->windowTitle() : window ? window->TabTitle() : QString());
    }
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
    // The texts follow the titles, the strip's width and its font: unchanged, the tabs stay as they are,
    // and a strip of thousands of tabs is not measured again at every activation.
    if (n == fitted_.count && w == fitted_.width && font() == fitted_.font && titles_ == fitted_.titles)
        return;
    ++layouts_;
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
    fitted_ = {n, w, font(), titles_};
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
