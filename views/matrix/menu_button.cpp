/*
 * A button that names the current view and opens a menu of all of them, and the window that puts
 * it in a strip along its bottom or right edge, sharing the strip with a scroll bar when the
 * content is too long. A menu choice goes through OnMenuCommand to the `choose_` callback; the
 * button's own caption and check mark change only through SelectItem, which the window calls once
 * a view is shown. Item positions must equal view indices, so views and items are added and
 * removed together. Scroll ranges have to be set before RecalcLayout, which reads them to decide
 * whether the strip's bar appears.
 */
#include "views/matrix/menu_button.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "platform/qt/mnemonics.h"

namespace views {

namespace {

// PreferredLength measures and paintEvent draws with this same font; if they differed, captions
// would be cut or leave a gap.
QFont ButtonFont() {
    QFont f("Arial");
    f.setPixelSize(11);
    return f;
}

} // namespace

// `owner` is kept as a plain pointer in the callback, so it must live as long as the button can be
// used.
KMenuButton::KMenuButton(float angle, KMultipleViewWnd* owner, QWidget* parent)
    : KMenuButton(
          angle,
          [owner](int index) {
              owner->ChooseView(static_cast<unsigned>(index));
              owner->setFocus();
          },
          parent) {}

KMenuButton::KMenuButton(float angle, std::function<void(int)> choose, QWidget* parent)
    : QAbstractButton(parent), angle_(angle), choose_(std::move(choose)), menu_(new QMenu(this)) {
    setObjectName(QString::number(KMenuBtnWnd::kButtonId));
    setFocusPolicy(Qt::TabFocus);
}

// The command is kFirstCommand plus the position. The slot reads it from the action at the moment
// of the click, so the renumbering in RemoveItem takes effect without connecting again.
bool KMenuButton::AppendItem(const std::string& text) {
    const int id = kFirstCommand + ItemCount();
    items_.push_back({text, id});
    // Items name layers and fields: shown as they are, "&" too.
    QAction* a = menu_->addAction(platform::qt::EscapeMnemonics(text));
    a->setCheckable(true);
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, a] { OnMenuCommand(a->data().toInt()); });
    return true;
}

bool KMenuButton::RemoveItem(int position) {
    if (position < 0 || position >= ItemCount()) return false;
    items_.erase(items_.begin() + position);
    // items_ and the menu's actions run in parallel; the menu still holds the removed entry here,
    // so `position` finds the right action.
    QAction* a = menu_->actions().at(position);
    menu_->removeAction(a);
    delete a;
    // Later items take the commands of their new positions.
    const QList<QAction*> actions = menu_->actions();
    for (int i = 0; i < ItemCount(); ++i) {
        items_[static_cast<std::size_t>(i)].command = kFirstCommand + i;
        actions.at(i)->setData(kFirstCommand + i);
    }
    // Keeps the selection on the same item: with item 2 current, removing item 1 makes it item 1.
    // Removing the current item leaves none selected, and its caption stays until the next
    // SelectItem unless the list is now empty.
    if (current_ == position)
        current_ = -1;
    else if (current_ > position)
        --current_;
    if (items_.empty()) setText(QString());
    return true;
}

bool KMenuButton::SetItemText(int position, const std::string& text) {
    if (position < 0 || position >= ItemCount()) return false;
    items_[static_cast<std::size_t>(position)].text = text;
    menu_->actions().at(position)->setText(platform::qt::EscapeMnemonics(text));
    // Selecting it again copies the new text into the caption.
    if (current_ == position) SelectItem(position);
    update();
    return true;
}

void KMenuButton::RemoveAllItems() {
    // From the end, so no remaining item changes its position on the way.
    while (!items_.empty())
        RemoveItem(ItemCount() - 1);
    current_ = -1;
    setText(QString());
}

int KMenuButton::ItemCommand(int index) const {
    return index >= 0 && index < ItemCount() ? items_[static_cast<std::size_t>(index)].command : 0;
}

// Only updates the display and never calls `choose_`, so the window can call it from ShowView
// without starting another choice. An index out of range changes nothing.
void KMenuButton::SelectItem(int index) {
    if (index < 0 || index >= ItemCount()) return;
    const QList<QAction*> actions = menu_->actions();
    // The actions are in no exclusive group, so the old check mark has to be taken off by hand.
    if (current_ >= 0 && current_ < actions.size()) actions.at(current_)->setChecked(false);
    current_ = index;
    setText(QString::fromStdString(items_[static_cast<std::size_t>(index)].text));
    // The button draws its text as it is; an "&" in a name must not make a key of it.
    setShortcut(QKeySequence());
    pressed_ = false;
    actions.at(index)->setChecked(true);
    update();
}

void KMenuButton::OnMenuCommand(int id) {
    const int index = id - kFirstCommand;
    if (index < 0 || index >= ItemCount() || !choose_) return;
    choose_(index);
}

// The 24 pixels are what paintEvent takes from the text's room: a margin of 4 at each end and 16
// for the arrow. A caption 60 wide asks for 84.
int KMenuButton::PreferredLength() const {
    return QFontMetrics(ButtonFont()).horizontalAdvance(text()) + 24;
}

void KMenuButton::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) return;
    // A press while the button is still down only raises it again, without opening the menu.
    pressed_ = !pressed_;
    update();
    if (!pressed_) return;
    // Horizontal: right-aligned at the right edge, opening upwards; upright: to the left of the button.
    const QSize m = menu_->sizeHint();
    const QPoint at = Upright() ? mapToGlobal(QPoint(0, 0)) - QPoint(m.width(), 0)
                                : mapToGlobal(QPoint(width(), 0)) - QPoint(m.width(), m.height());
    // Returns only when the menu has closed, so the button is drawn sunken for as long as the menu
    // is open.
    menu_->exec(at);
    pressed_ = false;
    update();
}

void KMenuButton::mouseReleaseEvent(QMouseEvent*) {
    if (pressed_) {
        pressed_ = false;
        update();
    }
}

void KMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect item = rect();
    p.fillRect(item, palette().color(QPalette::Button));
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.rect = item;
    opt.state |= pressed_ ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);
    // Shifts text and arrow by a pixel while pressed, so they move with the sunken frame.
    const int d = pressed_ ? 1 : 0;
    p.setFont(ButtonFont());
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(ButtonFont());
    std::string text = this->text().toStdString();
    if (!Upright()) {
        QRect r = item.adjusted(4, 0, -4, 0).translated(d, d - 1);
        r.setRight(r.right() - 16);
        FitTextToWidth(text, r.width(), metrics);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(text));
        // The arrow takes the 16 pixels kept free of text; a button no wider than that goes
        // without it.
        if (item.width() > 16) {
            // An arrow pointing up: the menu opens upwards.
            const int x = item.right() + 1 - 10 + d, y = (item.top() + item.bottom() + 1) / 2 - 2 + d;
            p.drawPoint(x, y);
            // Lines of 3, 5 and 7 pixels below the tip make the triangle.
            for (int k = 1; k <= 3; ++k)
                p.drawLine(x - k, y + k, x + k, y + k);
        }
    } else {
        QRect r = item.adjusted(2, 4, -2, -4).translated(d - 1, -d);
        r.setTop(r.top() + 16);
        FitTextToWidth(text, r.height(), metrics);
        // Reads upwards from the bottom of the text rectangle.
        p.save();
        p.setClipRect(r);
        // After moving to the bottom left corner and turning by -90 degrees, x runs up the button
        // and y to the right, which is why the text rectangle below swaps height and width. The
        // clip was set before the turn, in the button's own coordinates.
        p.translate(r.left(), r.bottom());
        p.rotate(-90);
        p.drawText(QRect(0, 0, r.height(), r.width()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdString(text));
        p.restore();
        if (item.height() > 16) {
            // An arrow pointing left: the menu opens to the left.
            const int x = (item.left() + item.right() + 1) / 2 + d, y = item.top() + 6 + d;
            p.drawPoint(x, y);
            for (int k = 1; k <= 3; ++k)
                p.drawLine(x + k, y - k, x + k, y + k);
        }
    }
}

// Pure geometry: `s` is the strip's thickness and `v` the other bar's. In a 300 by 200 area with s
// = 20 and a preferred length of 84, a needed strip bar gets the left 216 pixels and the button
// the right 84.
MenuStripLayout LayoutMenuStrip(bool upright, QRect c, int s, int v, bool hasOtherBar, bool stripBarNeeded,
                                int preferredLength) {
    MenuStripLayout out;
    // `r` and `b` lie one past the last pixel, unlike QRect::right() and bottom(), so the
    // differences below are true sizes.
    const int l = c.left(), t = c.top(), r = c.left() + c.width(), b = c.top() + c.height();
    if (!upright) {
        if (hasOtherBar) out.otherBar = QRect(r - v, t, v, std::max(0, b - s - t));
        const QRect strip(l, b - s, r - l, s);
        if (!stripBarNeeded) {
            out.button = strip;
        } else {
            // At most two thirds of the strip go to the button, so a long caption cannot push the
            // bar out: of 300 pixels it gets 200 at most.
            const int n = std::min(preferredLength, 2 * (r - l) / 3);
            out.button = QRect(r - n, b - s, n, s);
            out.stripBar = QRect(l, b - s, r - n - l, s);
        }
    } else {
        if (hasOtherBar) out.otherBar = QRect(l, b - v, std::max(0, r - s - l), v);
        const QRect strip(r - s, t, s, b - t);
        if (!stripBarNeeded) {
            out.button = strip;
        } else {
            // The same split turned upright, with the button at the top and the bar below it.
            const int n = std::min(preferredLength, 2 * (b - t) / 3);
            out.button = QRect(r - s, t, s, n);
            out.stripBar = QRect(r - s, t + n, s, b - t - n);
        }
    }
    return out;
}

KMenuBtnWnd::KMenuBtnWnd(bool upright, bool hasHorzBar, bool hasVertBar, QWidget* parent)
    : KMultipleViewWnd(parent), upright_(upright) {
    const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    strip_ = sbw + 4;
    barSize_ = sbw;
    if (hasHorzBar) {
        hbar_ = new QScrollBar(Qt::Horizontal, this);
        hbar_->setObjectName(QString::number(kHorzBarId));
        connect(hbar_, &QScrollBar::valueChanged, this, [this](int pos) { SetScrollX(pos); });
    }
    if (hasVertBar) {
        vbar_ = new QScrollBar(Qt::Vertical, this);
        vbar_->setObjectName(QString::number(kVertBarId));
        connect(vbar_, &QScrollBar::valueChanged, this, [this](int pos) { SetScrollY(pos); });
    }
    button_ = new KMenuButton(upright ? 90.0f : 0.0f, this, this);
    // Hidden until ShowView succeeds for the first time, as there is no view to name before that.
    button_->hide();
}

bool KMenuBtnWnd::AddView(QWidget* view, const std::string& title) {
    // A refused view adds no item, which keeps item positions equal to view indices.
    if (!KMultipleViewWnd::AddView(view)) return false;
    button_->AppendItem(title);
    UpdateLayout();
    return true;
}

bool KMenuBtnWnd::ShowView(unsigned index) {
    if (!KMultipleViewWnd::ShowView(index)) return false;
    button_->show();
    button_->SelectItem(current_);
    // The new caption may have another preferred length, which moves the border between button and
    // bar.
    RecalcLayout();
    return true;
}

bool KMenuBtnWnd::RemoveView(int index, bool destroy) {
    if (!KMultipleViewWnd::RemoveView(index, destroy)) return false;
    button_->RemoveItem(index);
    if (views_.empty())
        button_->hide();
    else
        button_->SelectItem(current_);
    return true;
}

void KMenuBtnWnd::RemoveAllViews() {
    KMultipleViewWnd::RemoveAllViews();
    button_->RemoveAllItems();
    button_->hide();
}

void KMenuBtnWnd::UpdateLayout() {
    PlaceViews();
    UpdateBars();
    KMultipleViewWnd::UpdateLayout();
    RecalcLayout();
}

// The room left for the views, matching LayoutMenuStrip: with a strip of 20 and a vertical bar of
// 16, a 300 by 200 window leaves 284 by 180. The other bar's room is taken off whenever that bar
// exists, even with nothing to scroll.
QRect KMenuBtnWnd::AdjustRect(QRect r) const {
    if (!upright_) return r.adjusted(0, 0, vbar_ ? -barSize_ : 0, -strip_);
    return r.adjusted(0, 0, -strip_, hbar_ ? -barSize_ : 0);
}

void KMenuBtnWnd::SetContentSize(int width, int height) {
    contentW_ = std::max(0, width);
    contentH_ = std::max(0, height);
    UpdateBars();
    RecalcLayout();
}

void KMenuBtnWnd::UpdateBars() {
    const QRect area = AdjustRect(rect());
    // A narrowed pane whose position lies beyond the new end scrolls back to the end.
    if (hbar_) {
        // Content 500 wide in an area of 284 scrolls to 216 at most; content that fits gives an
        // empty range, by which RecalcLayout hides the strip's bar.
        const int end = std::max(0, contentW_ - area.width());
        hbar_->setRange(0, end);
        hbar_->setPageStep(std::max(1, area.width()));
        if (ScrollX() > end) SetScrollX(end);
    }
    if (vbar_) {
        const int end = std::max(0, contentH_ - area.height());
        vbar_->setRange(0, end);
        vbar_->setPageStep(std::max(1, area.height()));
        if (ScrollY() > end) SetScrollY(end);
    }
}

void KMenuBtnWnd::RecalcLayout() {
    // The strip's bar is the one running along the strip: vertical when upright, horizontal
    // otherwise. Only this one is hidden when not needed.
    QScrollBar* stripBar = upright_ ? vbar_ : hbar_;
    QScrollBar* otherBar = upright_ ? hbar_ : vbar_;
    const bool needed = stripBar && stripBar->maximum() > stripBar->minimum();
    const MenuStripLayout l = LayoutMenuStrip(upright_, rect(), strip_, barSize_, otherBar != nullptr, needed,
                                              button_->PreferredLength());
    if (otherBar) otherBar->setGeometry(l.otherBar);
    if (stripBar) {
        stripBar->setVisible(needed);
        if (needed) {
            stripBar->setGeometry(l.stripBar);
            stripBar->raise();
        }
    }
    button_->setGeometry(l.button);
}

void KMenuBtnWnd::resizeEvent(QResizeEvent* event) {
    KMultipleViewWnd::resizeEvent(event);
    // The new size changes the ranges first, and the layout then follows from them.
    UpdateBars();
    RecalcLayout();
}

} // namespace views
