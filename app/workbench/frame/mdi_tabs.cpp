// The tab strip follows the MDI children only when asked (Refresh): the frame calls it on title updates and
// session changes, so no MDI message is hooked.
#include "app/workbench/frame/mdi_tabs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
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

namespace {

// The room at the strip's right end that the close box keeps: the scroll buttons stand left of it.
constexpr int kCloseBoxReserve = 24;
// Where the first tab starts.
constexpr int kLeftEdge = 2;
// Characters of a title a tab shows at least, and at most of its beginning, before its "...".
constexpr int kLeastTitleCharacters = 6;
constexpr int kLongestBeginning = 16;

// The beginning of a title, `n` characters and "..." where the title goes on.
QString Beginning(const QString& title, qsizetype n) {
    return n >= title.size() ? title : title.left(n) + QStringLiteral("...");
}

// What tells the windows apart: a data-matrix window's subset, the title up to its first ": " (names made
// one after the other share their first characters), else the whole title; six characters at least and
// sixteen at most.
qsizetype NamedPart(const QString& title) {
    const qsizetype colon = title.indexOf(QStringLiteral(": "));
    return std::clamp<qsizetype>(colon < 0 ? title.size() : colon, kLeastTitleCharacters, kLongestBeginning);
}

} // namespace

CMDITabs::CMDITabs(QWidget* parent) : QWidget(parent) {
    setObjectName("42");
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // The strip is as wide as the frame gives it: tabs beyond its end are reached by its scroll buttons.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    for (QToolButton** button : {&left_, &right_}) {
        *button = new QToolButton(this);
        const bool forward = button == &right_;
        (*button)->setObjectName(forward ? "ScrollRight" : "ScrollLeft");
        (*button)->setArrowType(forward ? Qt::RightArrow : Qt::LeftArrow);
        (*button)->setAutoRepeat(true);
        (*button)->setFocusPolicy(Qt::NoFocus);
        (*button)->hide();
        // A click brings the next page of tabs, the last tab of this one staying for its place.
        connect(*button, &QToolButton::clicked, this, [this, forward] {
            const int step = std::max(1, ShownTabs() - 1);
            ScrollTo(first_ + (forward ? step : -step));
        });
    }
    connect(this, &CMDITabs::currentChanged, this, [this](int index) {
        QMdiSubWindow* child = ChildAt(index);
        if (child && client_ && client_->activeSubWindow() != child)
            client_->setActiveSubWindow(child);
        else if (TabbedWindow* window = child ? nullptr : TabbedAt(index))
            window->ShowFront();
    });
}

CMDITabs::~CMDITabs() = default;

void CMDITabs::Install(QMdiArea* client, int flags) {
    client_ = client;
    minViews_ = (flags & 4) ? 2 : 1;
    top_ = (flags & 1) != 0;
    images_ = (flags & 2) != 0;
    update();
}

QSize CMDITabs::sizeHint() const {
    return QSize(kLeftEdge + tabWidth_ + kCloseBoxReserve, StripHeight());
}

QSize CMDITabs::minimumSizeHint() const {
    return QSize(0, StripHeight());
}

QObject* CMDITabs::WindowOfTab(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    // A window deleted before the next refresh, or taken from the strip, reads as none.
    return tabs_[static_cast<std::size_t>(index)].slot->window.data();
}

CMDITabs::Slot* CMDITabs::SlotOf(const QObject* window) const {
    if (!window) return nullptr;
    Slot* slot = byWindow_.value(window, nullptr);
    // A window gone and another made at its address is not the one the slot knew.
    return slot && slot->window.data() == window ? slot : nullptr;
}

void CMDITabs::Rekey(Slot& slot, QObject* window) {
    if (slot.key) {
        const auto it = byWindow_.find(slot.key);
        if (it != byWindow_.end() && it.value() == &slot) byWindow_.erase(it);
    }
    slot.window = window;
    slot.key = window;
    if (window) byWindow_.insert(window, &slot);
}

QMdiSubWindow* CMDITabs::ChildAt(int index) const {
    return qobject_cast<QMdiSubWindow*>(WindowOfTab(index));
}

TabbedWindow* CMDITabs::TabbedAt(int index) const {
    return dynamic_cast<TabbedWindow*>(WindowOfTab(index));
}

int CMDITabs::IndexOf(const QObject* window) const {
    const Slot* slot = SlotOf(window);
    if (!slot) return -1;
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].slot.get() == slot) return static_cast<int>(i);
    return -1;
}

void CMDITabs::AddTab(QObject* window, const QString& title, const QIcon& icon) {
    Tab tab{std::make_unique<Slot>(), platform::qt::EscapeMnemonics(title), images_ ? icon : QIcon()};
    Rekey(*tab.slot, window);
    tabs_.push_back(std::move(tab));
}

void CMDITabs::Append(QObject* window) {
    auto* child = qobject_cast<QMdiSubWindow*>(window);
    auto* tabbed = child ? nullptr : dynamic_cast<TabbedWindow*>(window);
    if ((!child && !tabbed) || SlotOf(window)) return;
    AddTab(window, child ? child->windowTitle() : tabbed->TabTitle(),
           child ? child->windowIcon() : tabbed->TabIcon());
    fitted_.count = -1;
}

TabbedWindow* CMDITabs::FirstTabbed() const {
    for (int i = 0; i < count(); ++i)
        if (TabbedWindow* window = ChildAt(i) ? nullptr : TabbedAt(i)) return window;
    return nullptr;
}

void CMDITabs::Replace(QObject* window, QMdiSubWindow* child) {
    Slot* slot = SlotOf(window);
    if (!slot || !child) return;
    // A tab the child got meanwhile goes at the next refresh: it takes the window's place.
    if (Slot* own = SlotOf(child)) Rekey(*own, nullptr);
    Rekey(*slot, child);
    fitted_.count = -1;
}

void CMDITabs::Remove(QObject* window) {
    Slot* slot = SlotOf(window);
    if (!slot) return;
    // Nothing asks the window for its title any more; many going at once cost one pass of the strip.
    Rekey(*slot, nullptr);
    fitted_.count = -1;
}

void CMDITabs::Clear() {
    tabs_ = std::vector<Tab>();
    byWindow_.clear();
    titles_ = QStringList();
    current_ = -1;
    first_ = 0;
    hover_ = -1;
    fitted_ = {};
    measured_.clear();
    LayOutButtons();
    update();
}

bool CMDITabs::ActivateNeighbour(bool forward) {
    const int n = count();
    if (n == 0) return false;
    int from = client_ ? IndexOf(client_->activeSubWindow()) : -1;
    if (from < 0) from = current_;
    for (int step = 1; step < n + (from < 0 ? 1 : 0); ++step) {
        const int i = ((from + (forward ? step : -step)) % n + n) % n;
        if (!WindowOfTab(i)) continue;
        if (i == current_) {
            // The tab is selected, its window not in front (another came meanwhile): it comes now.
            if (QMdiSubWindow* child = ChildAt(i))
                client_->setActiveSubWindow(child);
            else if (TabbedWindow* window = TabbedAt(i))
                window->ShowFront();
        } else {
            SetCurrent(i, true);
        }
        return true;
    }
    return false;
}

bool CMDITabs::WantsToShow() const {
    return enabled_ && count() >= minViews_ && count() > 0;
}

void CMDITabs::setCurrentIndex(int index) {
    SetCurrent(index, true);
}

void CMDITabs::SetCurrent(int index, bool notify) {
    if (index < -1 || index >= count() || index == current_) return;
    current_ = index;
    EnsureVisible(index);
    update();
    if (notify) emit currentChanged(index);
}

QString CMDITabs::tabText(int index) const {
    return index >= 0 && index < count() ? tabs_[static_cast<std::size_t>(index)].text : QString();
}

QIcon CMDITabs::tabIcon(int index) const {
    return index >= 0 && index < count() ? tabs_[static_cast<std::size_t>(index)].icon : QIcon();
}

int CMDITabs::TabsRight() const {
    int right = width() - kCloseBoxReserve;
    if (Scrolls()) right -= 2 * style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this);
    return std::max(right, kLeftEdge);
}

bool CMDITabs::Scrolls() const {
    return kLeftEdge + static_cast<long long>(count()) * tabWidth_ > width() - kCloseBoxReserve;
}

QRect CMDITabs::tabRect(int index) const {
    if (index < first_ || index >= count()) return {};
    const long long x = kLeftEdge + static_cast<long long>(index - first_) * tabWidth_;
    if (x >= TabsRight()) return {};
    return QRect(static_cast<int>(x), 0, tabWidth_, StripHeight() - 3);
}

int CMDITabs::tabAt(const QPoint& point) const {
    if (point.x() < kLeftEdge || point.x() >= TabsRight() || point.y() < 0 ||
        point.y() >= StripHeight() - 3 || tabWidth_ <= 0)
        return -1;
    const int index = first_ + (point.x() - kLeftEdge) / tabWidth_;
    return index < count() ? index : -1;
}

int CMDITabs::ShownTabs() const {
    return std::max(1, (TabsRight() - kLeftEdge) / std::max(1, tabWidth_));
}

void CMDITabs::ScrollTo(int first) {
    // As far as the last tab standing whole at the right end.
    const int shown = ShownTabs();
    const int last = std::max(0, count() - shown);
    first = std::clamp(first, 0, last);
    if (first != first_) {
        first_ = first;
        hover_ = -1;
        update();
    }
    left_->setEnabled(first_ > 0);
    right_->setEnabled(first_ < last);
}

void CMDITabs::EnsureVisible(int index) {
    if (index < 0 || index >= count()) return;
    const int shown = ShownTabs();
    if (index < first_)
        ScrollTo(index);
    else if (index >= first_ + shown)
        ScrollTo(index - shown + 1);
    else
        ScrollTo(first_);
}

void CMDITabs::LayOutButtons() {
    const bool scrolls = Scrolls();
    const int w = style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this);
    const int h = StripHeight() - 3;
    const int right = width() - kCloseBoxReserve;
    left_->setGeometry(right - 2 * w, 0, w, h);
    right_->setGeometry(right - w, 0, w, h);
    left_->setVisible(scrolls);
    right_->setVisible(scrolls);
    ScrollTo(first_);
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
    QList<QMdiSubWindow*> children = StackingOrder(*client_);
    // Qt lists the topmost last; the active child is the one with the focus, else the topmost.
    QMdiSubWindow* active = client_->activeSubWindow();
    if (!active && !children.isEmpty()) active = children.back();
    QSet<QMdiSubWindow*> untabbed(children.begin(), children.end());
    // A tab stays for a child in the area (once) and for a window not in the area yet; the others go, in
    // one pass however many they are.
    const QObject* selected = WindowOfTab(current_);
    std::vector<Tab> kept;
    kept.reserve(tabs_.size());
    for (Tab& tab : tabs_) {
        QObject* window = tab.slot->window.data();
        auto* child = qobject_cast<QMdiSubWindow*>(window);
        auto* tabbed = child ? nullptr : dynamic_cast<TabbedWindow*>(window);
        if (child ? untabbed.remove(child) : tabbed != nullptr) {
            const QIcon icon = !images_ ? QIcon() : child ? child->windowIcon() : tabbed->TabIcon();
            if (tab.icon.cacheKey() != icon.cacheKey()) tab.icon = icon;
            kept.push_back(std::move(tab));
        } else {
            Rekey(*tab.slot, nullptr);
            fitted_.count = -1;
        }
    }
    // A strip that held thousands of tabs keeps no room for them once most have gone.
    if (kept.capacity() > 2 * kept.size() + 16) kept.shrink_to_fit();
    tabs_ = std::move(kept);
    if (byWindow_.capacity() > 2 * byWindow_.size() + 64) byWindow_.squeeze();
    current_ = -1;
    // New children get their tabs at the end, topmost first.
    std::reverse(children.begin(), children.end());
    for (QMdiSubWindow* child : children)
        if (untabbed.contains(child)) {
            AddTab(child, child->windowTitle(), child->windowIcon());
            fitted_.count = -1;
        }
    const int activeTab = IndexOf(active);
    const int selectedTab = IndexOf(selected);
    current_ = activeTab >= 0 ? activeTab : selectedTab;
    // The strip stays where the person scrolled it, unless another window came to the front.
    const bool newFront = WindowOfTab(current_) != selected;
    titles_ = QStringList();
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
    UpdateTexts();
    LayOutButtons();
    if (newFront) EnsureVisible(current_);
    update();
}

void CMDITabs::MakeOption(QStyleOptionTab& option, int index) const {
    option.initFrom(this);
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.shape = top_ ? QTabBar::RoundedNorth : QTabBar::RoundedSouth;
    option.documentMode = true;
    option.iconSize = iconSize();
    option.row = 0;
    const int n = count();
    if (index < 0 || index >= n) {
        option.rect = QRect(0, 0, tabWidth_, StripHeight() - 3);
        return;
    }
    const Tab& tab = tabs_[static_cast<std::size_t>(index)];
    option.rect = tabRect(index);
    option.text = tab.text;
    option.icon = tab.icon;
    option.position = n == 1           ? QStyleOptionTab::OnlyOneTab
                      : index == 0     ? QStyleOptionTab::Beginning
                      : index == n - 1 ? QStyleOptionTab::End
                                       : QStyleOptionTab::Middle;
    option.selectedPosition = current_ == index - 1   ? QStyleOptionTab::PreviousIsSelected
                              : current_ == index + 1 ? QStyleOptionTab::NextIsSelected
                                                      : QStyleOptionTab::NotAdjacent;
    if (index == current_) option.state |= QStyle::State_Selected;
    if (index == hover_) option.state |= QStyle::State_MouseOver;
}

int CMDITabs::TextRoom(int tabWidth) const {
    QStyleOptionTab option;
    MakeOption(option, -1);
    option.rect = QRect(0, 0, tabWidth, StripHeight() - 3);
    // Every tab has room for its icon, whether its window brings one or not.
    if (images_) {
        QPixmap blank(iconSize());
        blank.fill(Qt::transparent);
        option.icon = QIcon(blank);
    }
    return style()->subElementRect(QStyle::SE_TabBarTabText, &option, this).width();
}

QRect CMDITabs::TextRect(int index) const {
    if (index < 0 || index >= count()) return {};
    QStyleOptionTab option;
    MakeOption(option, index);
    if (option.rect.isEmpty()) option.rect = QRect(0, 0, tabWidth_, StripHeight() - 3);
    return style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
}

int CMDITabs::LeastTabWidth() const {
    return leastWidth_;
}

void CMDITabs::UpdateTexts() {
    const int n = count();
    if (n == 0) {
        // The windows have gone: what was measured and fitted for them goes too, instead of holding
        // thousands of titles until the next tabs come.
        measured_.clear();
        fitted_ = {};
        return;
    }
    const int w = width();
    // The texts follow the titles, the strip's width and its font: unchanged, the tabs stay as they are,
    // and a strip of thousands of tabs is not measured again at every activation.
    if (n == fitted_.count && w == fitted_.width && font() == fitted_.font && titles_ == fitted_.titles)
        return;
    ++layouts_;
    const QFontMetrics drawn(font());
    if (font() != measuredFont_ || measured_.size() > 2 * n + 64) {
        measured_.clear();
        measuredFont_ = font();
    }
    // The least width shows the name of every window, up to sixteen characters, with the icon and the
    // margins the style draws around the text: the tabs of two names that differ late read apart, and a
    // long name widens the tabs by no more than sixteen characters.
    int leastText = 0;
    for (const QString& title : titles_) {
        Measured& m = measured_[title];
        if (m.named < 0) m.named = drawn.horizontalAdvance(Beginning(title, NamedPart(title)));
        leastText = std::max(leastText, m.named);
    }
    int least = leastText;
    for (int k = 0; k < 3 && TextRoom(least) < leastText; ++k)
        least += leastText - TextRoom(least);
    const int chrome = least - leastText;
    leastWidth_ = least;
    // Past the tabs' share of the strip, a tab keeps the least width that shows the beginning of its
    // title, and the strip scrolls.
    const bool crowded = w / n < least + 2;
    // Widths are measured in the strip's own font, a quarter larger than the font the tabs are drawn
    // in; the 4/5 of the width rule gives that quarter back, so a shortened title fits its tab.
    QFont measure = font();
    if (measure.pixelSize() > 0) measure.setPixelSize(measure.pixelSize() * 5 / 4);
    else measure.setPointSizeF(measure.pointSizeF() * 1.25);
    const QFontMetrics fm(measure);
    int widest = 0, needed = 0;
    QStringList shown;
    for (int i = 0; i < n; ++i) {
        const QString& title = titles_[i];
        Measured& m = measured_[title];
        if (m.full < 0) m.full = drawn.horizontalAdvance(title);
        needed = std::max(needed, m.full);
        if (crowded) continue;
        shown << FitTextToWidth(fm, title, w / n - 25);
        widest = std::max(widest, fm.horizontalAdvance(shown.back()));
    }
    // A tab is never narrower than the beginning of a title needs, unless every title needs less.
    const int floor = std::min(least, needed + chrome);
    tabWidth_ = crowded ? std::max(26, floor) : std::max(TabWidth(w, n, widest), floor);
    // The style draws an icon and margins inside the tab: the text gets what is left of it.
    const int room = TextRoom(tabWidth_);
    for (int i = 0; i < n; ++i) {
        QString text;
        if (crowded) {
            Measured& m = measured_[titles_[i]];
            if (m.room != room) {
                m.shown = FitTextToWidth(drawn, titles_[i], room);
                m.room = room;
            }
            text = m.shown;
        } else {
            text = FitTextToWidth(drawn, shown[i], room);
        }
        // A title is shown as it is: an "&" in a name is no mnemonic mark.
        tabs_[static_cast<std::size_t>(i)].text = platform::qt::EscapeMnemonics(text);
    }
    fitted_ = {n, w, font(), titles_};
}

QRect CMDITabs::CloseBoxRect() const {
    return QRect(width() - 21, 5, 14, 13);
}

void CMDITabs::paintEvent(QPaintEvent*) {
    if (count() == 0) return;
    QPainter p(this);
    {
        p.save();
        p.setClipRect(QRect(0, 0, TabsRight(), height()));
        // The selected tab last: it stands over its neighbours.
        const auto draw = [&](int i) {
            QStyleOptionTab option;
            MakeOption(option, i);
            if (option.rect.isEmpty()) return;
            style()->drawControl(QStyle::CE_TabBarTab, &option, &p, this);
        };
        for (int i = first_; i < count() && !tabRect(i).isEmpty(); ++i)
            if (i != current_) draw(i);
        if (!tabRect(current_).isEmpty()) draw(current_);
        p.restore();
    }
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
    if (event->button() == Qt::LeftButton && pt.x() >= w - 20 && pt.x() < w - 7 && pt.y() >= 4 &&
        pt.y() < 13 && current_ >= 0) {
        if (QMdiSubWindow* child = ChildAt(current_)) child->close();
        event->accept();
        return;
    }
    const int index = tabAt(pt);
    if (event->button() == Qt::LeftButton && index >= 0) {
        SetCurrent(index, true);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CMDITabs::mouseMoveEvent(QMouseEvent* event) {
    const int index = tabAt(event->position().toPoint());
    if (index != hover_) {
        hover_ = index;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void CMDITabs::leaveEvent(QEvent* event) {
    if (hover_ >= 0) {
        hover_ = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

void CMDITabs::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (Scrolls() && delta != 0) {
        ScrollTo(first_ + (delta > 0 ? -1 : 1));
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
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
    QWidget::resizeEvent(event);
    UpdateTexts();
    LayOutButtons();
    EnsureVisible(current_);
}

bool CMDITabs::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = tabAt(help->pos());
        if (index >= 0) QToolTip::showText(help->globalPos(), titles_.value(index), this, tabRect(index));
        else QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

namespace {

// Takes Ctrl+Tab and Ctrl+Shift+Tab before the MDI area does, which would visit only the windows built.
class TabCycling : public QObject {
public:
    TabCycling(QWidget& window, CMDITabs& tabs) : QObject(&tabs), window_(window), tabs_(tabs) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers m = key->modifiers() & ~Qt::KeypadModifier;
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!tab || !(m & Qt::ControlModifier) || (m & (Qt::AltModifier | Qt::MetaModifier))) return false;
        // The frame's own keys: a dialog or a menu open over it keeps its Ctrl+Tab.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != &window_ || QApplication::activePopupWidget() ||
            (QApplication::activeModalWidget() && QApplication::activeModalWidget() != &window_))
            return false;
        if (tabs_.count() == 0) return false;
        key->accept();
        if (event->type() == QEvent::KeyPress)
            tabs_.ActivateNeighbour(!(key->key() == Qt::Key_Backtab || (m & Qt::ShiftModifier)));
        return true;
    }

private:
    QWidget& window_;
    CMDITabs& tabs_;
};

} // namespace

void InstallTabCycling(QWidget& window, CMDITabs& tabs) {
    qApp->installEventFilter(new TabCycling(window, tabs));
}

} // namespace frame
