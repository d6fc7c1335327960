/*
 * Keeps a list of child widgets with at most one current, and passes sizes and scroll positions on
 * to the hidden ones too, so that switching is little more than a hide and a show. AdjustRect
 * gives the area for the views, and the tabbed form overrides it to leave room for its bar. A
 * click on a tab reaches ShowView through the bar's signal, while ShowView moves the bar with
 * signals blocked, so the two don't call each other in turn. Views, stored labels and tabs must
 * stay in the same order, because one index serves all three.
 */
#include "views/matrix/view_stack.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QTabBar>
#include <algorithm>

namespace views {

namespace {

int TextWidth(const QFontMetrics& m, const std::string& s) {
    return m.horizontalAdvance(QString::fromStdString(s));
}

// Tabs of one width when fixed; the width the tab window computes from its labels.
class KTabCtrl : public QTabBar {
public:
    explicit KTabCtrl(QWidget* parent) : QTabBar(parent) {}
    // 0 leaves each tab its natural width; KTabWnd sets another value on resizing.
    int fixedWidth = 0;

protected:
    QSize tabSizeHint(int index) const override {
        QSize s = QTabBar::tabSizeHint(index);
        if (fixedWidth > 0) s.setWidth(fixedWidth);
        return s;
    }
};

} // namespace

// Shortened text reports the full `width`, not its measured width; the tab window takes the
// largest result as the text width its tabs need.
int FitTextToWidth(std::string& text, int width, const QFontMetrics& metrics) {
    const int whole = TextWidth(metrics, text);
    if (whole <= width) return whole;
    const int avail = width - TextWidth(metrics, "...");
    if (avail <= 0) {
        text.assign(1, '.');
        return 0;
    }
    if (!text.empty() && TextWidth(metrics, text.substr(0, 1)) < avail) {
        std::size_t i = 1;
        // Stops at the first prefix that is not narrower than the room, then keeps one character
        // less. With room for 20 and prefixes 8, 16 and 24 wide, i stops at 3 and two characters
        // stay.
        while (i < text.size() && TextWidth(metrics, text.substr(0, i)) < avail)
            ++i;
        text = text.substr(0, i - 1) + "...";
        return width;
    }
    // Not even the first character fits before "...": the first character and as many dots as fit.
    const std::string first = text.substr(0, 1);
    int rest = width - TextWidth(metrics, first);
    // Even the first character is wider than the whole width, so nothing is shown.
    if (rest < 0) {
        text.clear();
        return width;
    }
    text = first;
    // At least 1, or a font with a dot of no width would keep the loop below from ending.
    const int dot = std::max(1, TextWidth(metrics, "."));
    while (rest > 0) {
        rest -= dot;
        text += '.';
    }
    // The loop goes on until the room is used up, so its last dot is taken off again. With 10
    // pixels left and dots of 4, three are added and two stay.
    text.pop_back();
    return width;
}

KMultipleViewWnd::KMultipleViewWnd(QWidget* parent) : QWidget(parent) {
    setObjectName("KMultipleViewWnd");
}

bool KMultipleViewWnd::AddView(QWidget* view) {
    if (!view) return false;
    if (view->parentWidget() != this) view->setParent(this);
    // A child hidden explicitly stays hidden when its parent is shown later; without this, showing
    // the stack would show the added views as well.
    view->hide();
    views_.push_back(view);
    view->setGeometry(AdjustRect(rect()));
    return true;
}

QWidget* KMultipleViewWnd::GetView(int index) const {
    return index >= 0 && index < ViewCount() ? views_[static_cast<std::size_t>(index)] : nullptr;
}

int KMultipleViewWnd::DisplayWidth() const {
    return AdjustRect(rect()).width();
}

bool KMultipleViewWnd::ShowView(unsigned index) {
    // A negative index converted to unsigned becomes very large and is refused here too.
    if (views_.empty() || index >= views_.size()) return false;
    if (QWidget* v = CurrentView(); v && v != views_[index]) v->hide();
    current_ = static_cast<int>(index);
    views_[index]->show();
    views_[index]->raise();
    return true;
}

bool KMultipleViewWnd::ChooseView(unsigned index) {
    // Stays false if `choosing` returns without running the callback.
    bool shown = false;
    const auto show = [&] { shown = ShowView(index); };
    if (choosing)
        choosing(show);
    else
        show();
    return shown;
}

bool KMultipleViewWnd::ShowNextView() {
    if (views_.empty()) return false;
    // With nothing current, -1 + 1 gives 0, so the first call shows the first view.
    const int next = current_ + 1 >= ViewCount() ? 0 : current_ + 1;
    return ShowView(static_cast<unsigned>(next));
}

bool KMultipleViewWnd::RemoveView(int index, bool destroy) {
    if (views_.empty() || index < 0 || index >= ViewCount()) return false;
    QWidget* view = views_[static_cast<std::size_t>(index)];
    if (views_.size() == 1) {
        current_ = -1;
    } else {
        // ShowView is virtual, so in the tabbed form the bar follows these switches as well.
        ShowView(0);
        // Removing view 0 itself leaves the next one current, which is view 0 after the removal.
        if (index == 0) ShowView(1);
    }
    views_.erase(views_.begin() + index);
    // When view 0 is removed, view 1 was made current just before and now moves down to index 0.
    if (current_ > index) --current_;
    if (destroy)
        delete view;
    else
        view->hide();
    if (views_.empty())
        update();
    else
        UpdateLayout();
    return true;
}

void KMultipleViewWnd::RemoveAllViews() {
    // Reset before the deletions, so CurrentView returns null while the list still holds deleted
    // pointers.
    current_ = -1;
    for (QWidget* v : views_)
        delete v;
    views_.clear();
    update();
}

void KMultipleViewWnd::UpdateLayout() {
    if (QWidget* v = CurrentView()) v->update();
}

void KMultipleViewWnd::SetScrollY(int pos) {
    scrollY_ = pos;
    for (QWidget* v : views_)
        if (auto* s = dynamic_cast<KScrolledView*>(v)) s->SetScrollY(pos);
    if (QWidget* v = CurrentView()) v->raise();
}

void KMultipleViewWnd::SetScrollX(int pos) {
    scrollX_ = pos;
    for (QWidget* v : views_)
        if (auto* s = dynamic_cast<KScrolledView*>(v)) s->SetScrollX(pos);
    if (QWidget* v = CurrentView()) v->raise();
}

void KMultipleViewWnd::PlaceViews() {
    const QRect area = AdjustRect(rect());
    for (QWidget* v : views_)
        v->setGeometry(area);
}

void KMultipleViewWnd::resizeEvent(QResizeEvent*) {
    PlaceViews();
}

void KMultipleViewWnd::paintEvent(QPaintEvent* event) {
    // A current view covers its area itself; the background is painted only when there is none.
    if (CurrentView()) return;
    QPainter p(this);
    p.fillRect(event->rect(), palette().color(QPalette::Base));
}

KTabWnd::KTabWnd(bool fixedWidthTabs, QWidget* parent)
    : KMultipleViewWnd(parent), fixedWidth_(fixedWidthTabs), tabs_(new KTabCtrl(this)) {
    setObjectName("KTabWnd");
    tabs_->setObjectName(QString::number(kTabCtrlId));
    tabs_->setDrawBase(true);
    tabs_->setExpanding(false);
    // The labels are shortened by FitTextToWidth, so the bar must not elide them as well.
    tabs_->setElideMode(Qt::ElideNone);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && i != current_) ShowView(static_cast<unsigned>(i));
    });
}

bool KTabWnd::AddTab(QWidget* view, const std::string& label) {
    if (!view) return false;
    // Keeps the full text, so that a wider pane can show more of a label that was shortened
    // before.
    labels_.push_back(label);
    AddView(view);
    // Adding the first tab makes the bar select it and signal the change, which would show the
    // view at once.
    const QSignalBlocker block(tabs_);
    tabs_->addTab(QString::fromStdString(label));
    // The bar picks tab 0 by itself; the window decides what is shown.
    if (current_ < 0) tabs_->setCurrentIndex(-1);
    return true;
}

bool KTabWnd::RemoveTab(int index, bool destroy) {
    if (index < 0 || index >= tabs_->count()) return false;
    // The view goes before its tab, because the switches inside RemoveView still use the old tab
    // indexes.
    if (!RemoveView(index, destroy)) return false;
    const QSignalBlocker block(tabs_);
    tabs_->removeTab(index);
    labels_.erase(labels_.begin() + index);
    tabs_->setCurrentIndex(current_);
    // The handler doesn't read its event, so null will do; the call gives the remaining tabs their
    // larger share of the width.
    resizeEvent(nullptr);
    return true;
}

bool KTabWnd::ShowView(unsigned index) {
    if (!KMultipleViewWnd::ShowView(index)) return false;
    const QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(static_cast<int>(index));
    return tabs_->currentIndex() == static_cast<int>(index);
}

QRect KTabWnd::AdjustRect(QRect r) const {
    if (!tabsVisible_) return r;
    // Uses the size hint, not the bar's present height, so the result holds before the bar has
    // been placed.
    return r.adjusted(0, tabs_->sizeHint().height(), 0, 0);
}

QString KTabWnd::TabText(int index) const {
    return tabs_->tabText(index);
}

int KTabWnd::TabWidth(int index) const {
    return tabs_->tabRect(index).width();
}

void KTabWnd::resizeEvent(QResizeEvent*) {
    const int cx = width(), cy = height();
    if (CurrentView() && cy < kMinTabHeight) {
        tabsVisible_ = false;
        tabs_->hide();
        CurrentView()->setGeometry(0, 0, cx, cy);
        return;
    }
    tabsVisible_ = true;
    tabs_->show();
    auto* ctrl = static_cast<KTabCtrl*>(tabs_);
    const int n = ViewCount();
    if (fixedWidth_ && n > 0) {
        // Every label shortened to its share of the width; the tabs as wide as the widest label allows.
        const QFontMetrics metrics(tabs_->font());
        int largest = 0;
        for (int i = 0; i < n && i < static_cast<int>(labels_.size()); ++i) {
            std::string text = labels_[static_cast<std::size_t>(i)];
            largest = std::max(largest, FitTextToWidth(text, cx / n - 25, metrics));
            tabs_->setTabText(i, QString::fromStdString(text));
        }
        // 26 is one more than the 25 held back from the text. Three tabs in 300 pixels with a
        // widest text of 60 become 86 wide; with 75 the sum is 101, and the limit of 99 applies.
        ctrl->fixedWidth = std::max(1, std::min(cx / n - 1, largest + 26));
    } else if (!fixedWidth_) {
        // The tab font shrinks only in a pane less than 15 lines of the window font tall.
        QFont f = font();
        const int px = QFontInfo(f).pixelSize();
        if (cy / 15 < px) f.setPixelSize(cy / 15);
        tabs_->setFont(f);
    }
    // Comes after the font and the fixed width are set, since the hint depends on them; PlaceViews
    // then uses the same hint for the top of the views.
    tabs_->setGeometry(0, 0, cx, tabs_->sizeHint().height());
    tabs_->updateGeometry();
    PlaceViews();
}

} // namespace views
