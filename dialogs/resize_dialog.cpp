// Resizable dialogs, pages and sheets.
#include "dialogs/resize_dialog.h"

#include <algorithm>

#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include "platform/qt/control_id.h"

using platform::qt::FindControl;
using platform::qt::SetControlId;

// Works out where one control goes when the client area is w by h. With both sides of an axis
// anchored the control stretches, with only the far side it moves, and with neither it keeps its
// recorded place. For left 10, width 100 and rightMargin 290 (recorded at a client width of 400),
// a client width of 500 gives x = 110 when only Right is set, and width 200 when Left and Right
// are both set.
QRect AnchoredGeometry(const AnchorRecord& r, int w, int h) {
    // All four distances at zero is the state ResetAll leaves; the null rectangle tells
    // RelayoutAll to skip the control.
    if (r.left == 0 && r.top == 0 && r.rightMargin == 0 && r.bottomMargin == 0) return {};
    int x = r.left, width = r.width, y = r.top, height = r.height;
    if ((r.flags & anchor::Left) && (r.flags & anchor::Right)) {
        width = w - r.rightMargin - r.left;
    } else if (r.flags & anchor::Right) {
        x = w - r.rightMargin - width;
    }
    if ((r.flags & anchor::Top) && (r.flags & anchor::Bottom)) {
        height = h - r.bottomMargin - r.top;
    } else if (r.flags & anchor::Bottom) {
        y = h - r.bottomMargin - height;
    }
    // A window narrower than the two margins would give a negative size, so it stops at zero.
    return QRect(x, y, std::max(0, width), std::max(0, height));
}

bool IsOpaqueControl(const QWidget* control) {
    if (qobject_cast<const QGroupBox*>(control)) return false;
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        // A label showing a picture counts as opaque unless the picture is horizontally centred;
        // text labels do not count.
        if (!label->pixmap().isNull()) return !(label->alignment() & Qt::AlignHCenter);
        return false;
    }
    if (auto* frame = qobject_cast<const QFrame*>(control)) {
        const auto shape = frame->frameShape();
        if (shape == QFrame::HLine || shape == QFrame::VLine) return true;
    }
    return true;
}

// Creates the record on first use. A repeated call for the same id replaces the flags but keeps
// the geometry already recorded.
AnchorRecord& ResizeControls::GetAnchor(int id, int flags) {
    AnchorRecord& r = anchors_[static_cast<unsigned>(id)];
    r.id = id;
    r.flags = flags;
    return r;
}

// Takes the current layout as the reference for later resizes. Only ids already registered through
// GetAnchor are measured, so anchors must be registered first; a control that is not found keeps
// its old record.
void ResizeControls::RecordAll(const QWidget* owner) {
    const QRect client = owner->rect();
    for (auto& [key, r] : anchors_) {
        auto* child = FindControl<QWidget>(owner, r.id);
        if (!child) continue;
        // Mapping to the owner gives client coordinates even for a control nested in a group box.
        const QRect g(child->mapTo(owner, QPoint(0, 0)), child->size());
        r.left = g.left();
        r.top = g.top();
        r.width = g.width();
        r.height = g.height();
        // Uses left + width because QRect::right() is one less than that; AnchoredGeometry relies
        // on the same exclusive counting.
        r.rightMargin = client.width() - (g.left() + g.width());
        r.bottomMargin = client.height() - (g.top() + g.height());
        r.opaque = IsOpaqueControl(child);
    }
}

void ResizeControls::ResetAll() {
    for (auto& [key, r] : anchors_)
        r.left = r.top = r.rightMargin = r.bottomMargin = 0;
}

void ResizeControls::RelayoutAll(QWidget* owner, int width, int height) {
    for (const auto& [key, r] : anchors_) {
        const QRect g = AnchoredGeometry(r, width, height);
        if (g.isNull()) continue;
        auto* child = FindControl<QWidget>(owner, r.id);
        if (!child) continue;
        // The records hold client coordinates of the owner; a control inside a group box moves in its parent.
        QPoint origin(0, 0);
        if (child->parentWidget() && child->parentWidget() != owner)
            origin = child->parentWidget()->mapTo(owner, QPoint(0, 0));
        // Turns client coordinates into the parent's: with the group box at (20, 30), a target of
        // (50, 60) becomes (30, 30).
        child->setGeometry(g.translated(-origin));
    }
}

// Limits a rectangle during a border drag by moving only the dragged edges, so the opposite edges
// stay fixed. A limit of -1 means there is none. The minimum is applied after the maximum and
// therefore wins if the two conflict.
QRect MinMaxResize::ClampSizing(int edge, QRect r) const {
    const bool leftEdge =
        edge == sizing_edge::Left || edge == sizing_edge::TopLeft || edge == sizing_edge::BottomLeft;
    const bool rightEdge =
        edge == sizing_edge::Right || edge == sizing_edge::TopRight || edge == sizing_edge::BottomRight;
    const bool topEdge =
        edge == sizing_edge::Top || edge == sizing_edge::TopLeft || edge == sizing_edge::TopRight;
    const bool bottomEdge =
        edge == sizing_edge::Bottom || edge == sizing_edge::BottomLeft || edge == sizing_edge::BottomRight;
    // Edges as exclusive coordinates, so that width = right - left as the window manager counts.
    int left = r.left(), right = r.left() + r.width(), top = r.top(), bottom = r.top() + r.height();
    if (leftEdge) {
        if (maxWidth != -1) left = std::max(left, right - maxWidth);
        // With right at 500, minWidth 100 and left dragged to 450, left is put back to 400.
        if (minWidth != -1) left = std::min(left, right - minWidth);
    }
    if (rightEdge) {
        if (maxWidth != -1) right = std::min(right, left + maxWidth);
        if (minWidth != -1) right = std::max(right, left + minWidth);
    }
    if (topEdge) {
        if (maxHeight != -1) top = std::max(top, bottom - maxHeight);
        if (minHeight != -1) top = std::min(top, bottom - minHeight);
    }
    if (bottomEdge) {
        if (maxHeight != -1) bottom = std::min(bottom, top + maxHeight);
        if (minHeight != -1) bottom = std::max(bottom, top + minHeight);
    }
    return QRect(left, top, right - left, bottom - top);
}

// Makes the present size the smallest one allowed, so the layout must be finished before the call.
void MinMaxResize::RecordMinSize(QWidget* owner) {
    minWidth = owner->width();
    minHeight = owner->height();
    // The window manager holds the border drag to this, as the clamp above would.
    owner->setMinimumSize(minWidth, minHeight);
}

// Shrinks the rectangle to the screen first, then shifts it inside. On a screen 1920 wide starting
// at 0, a rectangle at x 1800 with width 400 moves to x 1520. An empty screen rectangle means no
// limit is known, and the input comes back unchanged.
QRect ClampToScreen(const QRect& wanted, const QRect& screen) {
    if (screen.isEmpty()) return wanted;
    QRect r = wanted;
    r.setWidth(std::min(r.width(), screen.width()));
    r.setHeight(std::min(r.height(), screen.height()));
    if (r.right() > screen.right()) r.moveRight(screen.right());
    if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
    // Left and top are checked last, so the top-left corner has priority.
    if (r.left() < screen.left()) r.moveLeft(screen.left());
    if (r.top() < screen.top()) r.moveTop(screen.top());
    return r;
}

namespace {
QSizeGrip* MakeGrip(QWidget* owner) {
    auto* grip = new QSizeGrip(owner);
    const int w = owner->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    grip->resize(w, w);
    // Qt does not show a child that is added to an already visible parent, so the grip needs its
    // own call.
    grip->show();
    return grip;
}
void PlaceGripOf(QSizeGrip* grip, QWidget* owner) {
    // Resize events can arrive before the grip has been created.
    if (!grip) return;
    grip->move(owner->width() - grip->width(), owner->height() - grip->height());
    // Keeps the grip beneath sibling controls that overlap the corner.
    grip->lower();
    grip->setEnabled(!owner->isMaximized());
}
} // namespace

ResizeDialog::ResizeDialog(QWidget* parent) : QDialog(parent) {
    // Turns off QDialog's built-in grip, since OnInitDialog adds its own.
    setSizeGripEnabled(false);
}

// Runs once, from the first show. Anchors have to be registered by then, because RecordAll fixes
// the reference geometry here.
void ResizeDialog::OnInitDialog() {
    grip_ = MakeGrip(this);
    PlaceGrip();
    RecordAll(this);
    if (!QGuiApplication::windowIcon().isNull()) setWindowIcon(QGuiApplication::windowIcon());
}

void ResizeDialog::PlaceGrip() {
    PlaceGripOf(grip_, this);
}

void ResizeDialog::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        // Without an explicit size the dialog takes its natural one. This has to come before
        // OnInitDialog, which records margins against the current size.
        if (size().isEmpty() || !testAttribute(Qt::WA_Resized)) adjustSize();
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void ResizeDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceGrip();
    RelayoutAll(this, width(), height());
}

void ResizeDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Maximising or restoring changes whether the grip is enabled.
    if (event->type() == QEvent::WindowStateChange) PlaceGrip();
}

// Stores the client size but the position of the frame, relative to the parent's client area if
// there is a parent: a frame at (340, 260) over a parent at (300, 200) is saved as (40, 60).
// RestorePlacement reverses the same mapping.
void ResizeDialog::SavePlacement() {
    if (!placementSaving) return;
    QRect g = frameGeometry();
    if (parentWidget()) g.moveTopLeft(parentWidget()->mapFromGlobal(g.topLeft()));
    WriteValue("XSize", width());
    WriteValue("YSize", height());
    WriteValue("XPos", static_cast<long>(g.left()));
    WriteValue("YPos", static_cast<long>(g.top()));
}

void ResizeDialog::RestorePlacement() {
    if (!placementSaving) return;
    int w = -1, h = -1;
    long x = -1, y = -1;
    ReadValue("XSize", w);
    ReadValue("YSize", h);
    ReadValue("XPos", x);
    ReadValue("YPos", y);
    // With x at zero or below, neither position nor size is applied.
    if (x <= 0) return;
    QPoint pos(static_cast<int>(x), static_cast<int>(y));
    if (parentWidget()) pos = parentWidget()->mapToGlobal(pos);
    // A missing or non-positive size falls back to the current one, each dimension separately.
    QSize size(w > 0 ? w : width(), h > 0 ? h : height());
    size = size.expandedTo(minimumSize());
    // A placement stored on a larger or another screen must not put the dialog out of reach.
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen) screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // The window frame counts too: the title bar must stay within reach.
    const QSize frame = frameGeometry().size() - this->size();
    const QRect r = ClampToScreen(QRect(pos, size + frame), screen ? screen->availableGeometry() : QRect());
    // The clamp worked on the whole frame, while resize() takes the client size, so the frame is
    // subtracted again; move() positions the frame itself.
    resize(r.size() - frame);
    move(r.topLeft());
}

ResizePropPage::ResizePropPage(QString caption, QWidget* parent)
    : QWidget(parent), caption_(std::move(caption)) {}

// A page is initialised when it first becomes visible, so a tab that was never opened has not run
// OnInitDialog.
void ResizePropPage::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QWidget::showEvent(event);
}

void ResizePropPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RelayoutAll(this, width(), height());
    update();
}

// Builds either a wizard or an ordinary sheet on the same tab widget. The buttons of the other
// mode are not created, so code using them must check wizard_ first.
ResizePropSheet::ResizePropSheet(const QString& caption, QWidget* parent, int firstPage, bool wizard)
    : QDialog(parent), firstPage_(firstPage), wizard_(wizard) {
    setWindowTitle(caption);
    tabs_ = new QTabWidget(this);
    SetControlId(tabs_, kTabId);
    auto button = [this](const QString& text, int id) {
        auto* b = new QPushButton(text, this);
        SetControlId(b, id);
        return b;
    };
    if (wizard_) {
        back_ = button(tr("< &Back"), kBackId);
        next_ = button(tr("&Next >"), kNextId);
        finish_ = button(tr("&Finish"), kFinishId);
        cancel_ = button(tr("Cancel"), 2);
        tabs_->tabBar()->hide();
        // On the first page this asks for index -1, which SetActivePage ignores.
        connect(back_, &QPushButton::clicked, this, [this] { SetActivePage(ActiveIndex() - 1); });
        connect(next_, &QPushButton::clicked, this, [this] {
            if (ActiveIndex() + 1 < PageCount()) SetActivePage(ActiveIndex() + 1);
        });
        connect(finish_, &QPushButton::clicked, this, &ResizePropSheet::accept);
        next_->setDefault(true);
    } else {
        ok_ = button(tr("OK"), 1);
        cancel_ = button(tr("Cancel"), 2);
        apply_ = button(tr("&Apply"), kApplyId);
        ok_->setDefault(true);
        connect(ok_, &QPushButton::clicked, this, &ResizePropSheet::accept);
        connect(apply_, &QPushButton::clicked, this, [this] {
            const int i = ActiveIndex();
            // Apply concerns the active page alone and reports its result even when that is 0;
            // ApplyAll covers all pages.
            if (auto* page = Page(i)) emit PageApplied(i, page->OnApply());
        });
        GetAnchor(1, anchor::Right | anchor::Bottom);
        GetAnchor(2, anchor::Right | anchor::Bottom);
        GetAnchor(kApplyId, anchor::Right | anchor::Bottom);
        GetAnchor(kTabId, 15);
    }
    connect(cancel_, &QPushButton::clicked, this, &ResizePropSheet::reject);
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { UpdateWizardButtons(); });
}

void ResizePropSheet::AddPage(ResizePropPage* page) {
    tabs_->addTab(page, page->Caption());
    // Adding a later page leaves the current index alone, so currentChanged does not fire, yet
    // Next may now have to be enabled.
    UpdateWizardButtons();
}
int ResizePropSheet::ActiveIndex() const {
    return tabs_->currentIndex();
}
void ResizePropSheet::SetActivePage(int index) {
    if (index >= 0 && index < PageCount()) tabs_->setCurrentIndex(index);
}
ResizePropPage* ResizePropSheet::Page(int index) const {
    // Gives null for an index out of range or a tab that is not a ResizePropPage.
    return qobject_cast<ResizePropPage*>(tabs_->widget(index));
}
int ResizePropSheet::PageCount() const {
    return tabs_->count();
}

void ResizePropSheet::UpdateWizardButtons() {
    if (!wizard_) return;
    back_->setEnabled(ActiveIndex() > 0);
    next_->setEnabled(ActiveIndex() + 1 < PageCount());
}

// Applies the pages in order and stops at the first result of 0, bringing that page to the front.
// If the second of three pages refuses, the first stays applied and the third is not asked. Pages
// that were never shown are asked too.
bool ResizePropSheet::ApplyAll() {
    for (int i = 0; i < PageCount(); ++i) {
        const int result = Page(i) ? Page(i)->OnApply() : 1;
        emit PageApplied(i, result);
        if (result == 0) {
            SetActivePage(i);
            return false;
        }
    }
    return true;
}

// The sheet stays open when a page refuses.
void ResizePropSheet::accept() {
    if (ApplyAll()) QDialog::accept();
}

// Lays out the sheet around its largest page, then records that layout as reference and minimum
// size. Pages must be added before the first show to count in the measurement.
void ResizePropSheet::OnInitDialog() {
    const int margin = 7, gap = 6;
    QSize page(0, 0);
    for (int i = 0; i < PageCount(); ++i)
        page = page.expandedTo(tabs_->widget(i)->sizeHint()).expandedTo(tabs_->widget(i)->minimumSize());
    tabs_->resize(tabs_->sizeHint().expandedTo(page + QSize(8, tabs_->tabBar()->sizeHint().height() + 8)));
    tabs_->move(margin, margin);
    QList<QPushButton*> row;
    if (wizard_)
        row = {back_, next_, finish_, cancel_};
    else
        row = {ok_, cancel_, apply_};
    int bw = 0, bh = 0;
    for (auto* b : row) {
        bw = std::max(bw, b->sizeHint().width());
        bh = std::max(bh, b->sizeHint().height());
    }
    // The last button has no gap after it: three buttons 80 wide take 3 * 86 - 6 = 252.
    const int rowWidth = static_cast<int>(row.size()) * (bw + gap) - gap;
    const int width = std::max(tabs_->width(), rowWidth) + 2 * margin;
    // Widens the tabs when the button row is the wider of the two.
    tabs_->resize(width - 2 * margin, tabs_->height());
    const int y = margin + tabs_->height() + gap;
    int x = width - margin - rowWidth;
    for (auto* b : row) {
        b->setGeometry(x, y, bw, bh);
        x += bw + gap;
    }
    resize(width, y + bh + margin);
    if (wizard_) {
        // Back, Next and Cancel follow the bottom-right corner; the wizard's tabs stay as they are.
        GetAnchor(kBackId, 10);
        GetAnchor(2, 10);
        GetAnchor(kNextId, 10);
        GetAnchor(kFinishId, 10);
    } else {
        GetAnchor(1, 10);
        GetAnchor(2, 10);
        GetAnchor(kApplyId, 10);
        GetAnchor(kTabId, 15);
    }
    grip_ = MakeGrip(this);
    // Set only after the resize above, so that resizeEvent does not relayout from geometry that
    // has not been recorded yet.
    initialised_ = true;
    PlaceGripOf(grip_, this);
    RecordAll(this);
    RecordMinSize(this);
    SetActivePage(firstPage_);
}

void ResizePropSheet::showEvent(QShowEvent* event) {
    if (!initialised_) OnInitDialog();
    QDialog::showEvent(event);
}

void ResizePropSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Until OnInitDialog has run there is no grip and no recorded layout to work from.
    if (!initialised_) return;
    PlaceGripOf(grip_, this);
    RelayoutAll(this, width(), height());
}
