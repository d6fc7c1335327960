// The profile list controls.
#include "dialogs/curve_list_box.h"

#include <algorithm>
#include <functional>
#include <iomanip>
#include <sstream>

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "foundation/color_ref.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "session/curve_list.h"

using session::CurveItem;
using session::CurveList;

namespace {
// Draws profiles as rows with a colour swatch and a text, in two list widgets and a drop-down.
// Each row keeps the address of its profile as item data; the shared delegate turns it back into
// the profile and asks a callback for the text while painting, so a changed profile shows at the
// next repaint. The widgets do not own the profiles, so a row has to go before its profile does.
// Width is handled apart from painting: adding or refilling measures the texts and uses the widest
// plus 20 pixels as the scrolling extent or the popup's minimum width.
constexpr int kItemRole = Qt::UserRole;

QColor ToQColor(ColorRef c) {
    return QColor(c.Red(), c.Green(), c.Blue());
}

// Null when the index carries no data, since an invalid variant converts to 0.
CurveItem* ItemOf(const QModelIndex& index) {
    return reinterpret_cast<CurveItem*>(index.data(kItemRole).value<quintptr>());
}

// Swatch at the left (its right edge at x = 15 of the control) and the text after it.
void PaintCurveRow(QPainter* p, const QStyleOptionViewItem& option, const CurveItem* item,
                   const QString& text, int textOffset) {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    p->fillRect(option.rect, selected ? pal.highlight() : pal.base());
    QColor colour;
    QString shown = text;
    // A disabled control paints its swatches in the disabled text colour and drops the texts.
    if (!(option.state & QStyle::State_Enabled)) {
        colour = pal.color(QPalette::Disabled, QPalette::Text);
        shown.clear();
    } else {
        colour = item ? ToQColor(ColorRef::FromValue(static_cast<std::uint32_t>(item->Colour())))
                      : QColor(Qt::black);
    }
    // For a row starting at x = 0 the swatch starts at 2 and is 15 - 2 = 13 wide, covering pixels
    // 2 to 14. The text offsets of 17 and 20 in use leave a gap after it.
    const QRect swatch(option.rect.left() + 2, option.rect.top() + 2, 15 - (option.rect.left() + 2),
                       option.rect.height() - 4);
    p->fillRect(swatch, colour);
    const ColorRef c(static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                     static_cast<std::uint8_t>(colour.blue()));
    // Light top and left edges with dark bottom and right ones make the swatch look raised.
    const QColor light = ToQColor(FadeColor(c, 0.5)), dark = ToQColor(ScaleColor(c, 0.5));
    p->setPen(light);
    p->drawLine(swatch.topLeft(), swatch.topRight());
    p->drawLine(swatch.topLeft(), swatch.bottomLeft());
    p->setPen(dark);
    p->drawLine(swatch.bottomLeft(), swatch.bottomRight());
    p->drawLine(swatch.topRight(), swatch.bottomRight());
    p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    const QRect textRect(option.rect.left() + textOffset, option.rect.top(), option.rect.width() - textOffset,
                         option.rect.height());
    p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    if ((option.state & QStyle::State_HasFocus) && selected) {
        QPen pen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine);
        p->setPen(pen);
        // A one-pixel pen draws a rectangle one pixel past its right and bottom edges, so the
        // frame is shrunk to stay inside the row.
        p->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
}
} // namespace

class CurveItemDelegate : public QStyledItemDelegate {
public:
    // A view does not take ownership of its delegate, so the parent given here is what deletes it.
    CurveItemDelegate(QObject* parent, std::function<QString(const CurveItem&)> text, int offset)
        : QStyledItemDelegate(parent), text_(std::move(text)), offset_(offset) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const CurveItem* item = ItemOf(index);
        QString text;
        try {
            if (item) text = text_(*item);
        } catch (const std::exception&) {
            // A profile without a value shows its swatch alone.
        }
        PaintCurveRow(p, option, item, text, offset_);
    }
    // A size hint stored on the item wins, which is how SetExtent widens the list. Without one the
    // height is the same font height plus 4 that SetExtent stores.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant hint = index.data(Qt::SizeHintRole);
        if (hint.isValid()) return hint.toSize();
        return QSize(option.rect.width(), option.fontMetrics.height() + 4);
    }

private:
    std::function<QString(const CurveItem&)> text_;
    int offset_;
};

// A program that is not defined is not printed and gives an empty string.
std::string CurveItemText(const CurveItem& item) {
    std::ostringstream os;
    os << std::fixed << std::setprecision(2);
    if (item.GetProgram().IsDefined()) item.GetProgram().PrintReport(os);
    return os.str();
}

std::string CurveItemSource(const CurveItem& item) {
    std::ostringstream os;
    if (item.GetProgram().IsDefined()) item.GetProgram().Print(os);
    return os.str();
}

// A negative index returns before At is reached. A value of 1.5 with error 0 gives "1.50"; with
// another error m.Print chooses the form, on a stream left at its defaults.
std::string CurveValueText(const CurveItem& item, int valueIndex) {
    if (valueIndex < 0) return {};
    const KElement m = item.GetValue().At(valueIndex);
    std::ostringstream os;
    if (m.error == 0.0f)
        os << std::fixed << std::setprecision(2) << m.value;
    else
        m.Print(os);
    return os.str();
}

CurveListBox::CurveListBox(QWidget* parent) : QListWidget(parent) {
    // Lets the view take the first item's size for all rows, which SetExtent relies on.
    setUniformItemSizes(true);
    setItemDelegate(new CurveItemDelegate(
        this, [this](const CurveItem& item) { return ShownText(item); }, 20));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QString CurveListBox::ShownText(const CurveItem& item) const {
    return QString::fromStdString(CurveItemText(item));
}

// QListWidget gives null for a row outside the list, -1 included, and so does this.
CurveItem* CurveListBox::ItemAt(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? reinterpret_cast<CurveItem*>(it->data(kItemRole).value<quintptr>()) : nullptr;
}

// The hint goes on an item, so callers add their rows first; on an empty list only extent_
// changes.
void CurveListBox::SetExtent(int widest) {
    extent_ = widest + 20;
    // The widest text sets how far the list scrolls sideways; with uniform sizes the first item speaks
    // for all, so no pass over the items is needed.
    if (count() > 0) item(0)->setSizeHint(QSize(extent_, fontMetrics().height() + 4));
}

void CurveListBox::AddItem(CurveItem* curve) {
    auto* it = new QListWidgetItem(this);
    it->setData(kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(curve)));
    // Only the new text is measured: the widest of the earlier ones is known already.
    const QFontMetrics fm(parentWidget() ? parentWidget()->font() : font());
    // extent_ includes the margin of 20, so it is taken off before comparing and SetExtent adds it
    // again: with an extent of 120 and a new text 130 wide, max(100, 130) leads to 150.
    SetExtent(std::max(extent_ - 20, fm.horizontalAdvance(ShownText(*curve))));
    viewport()->repaint();
}

// Measures from scratch, so the extent can shrink as well as grow. The selection is carried over
// by address: the old pointer is compared but not followed, so it may belong to a profile that is
// already gone.
void CurveListBox::SetList(CurveList& list) {
    // This stops repainting, not signals: replacing the rows can still send the list's own
    // selection signals.
    setUpdatesEnabled(false);
    CurveItem* selected = GetSelectedItem();
    clear();
    const QFontMetrics fm(font());
    int widest = 0, keep = -1;
    for (CurveItem& c : list.Items()) {
        auto* it = new QListWidgetItem(this);
        it->setData(kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(&c)));
        widest = std::max(widest, fm.horizontalAdvance(ShownText(c)));
        if (&c == selected) keep = count() - 1;
    }
    setCurrentRow(keep);
    if (keep < 0) clearSelection();
    SetExtent(widest);
    setUpdatesEnabled(true);
    viewport()->update();
}

void CurveListBox::RemoveItem(CurveItem* curve) {
    for (int i = 0; i < count(); ++i) {
        if (ItemAt(i) == curve) {
            // takeItem hands the item to the caller, so it must be deleted here. The profile
            // itself stays with its owner.
            delete takeItem(i);
            return;
        }
    }
}

CurveItem* CurveListBox::GetSelectedItem() const {
    const auto selected = selectedItems();
    return selected.isEmpty()
               ? nullptr
               : reinterpret_cast<CurveItem*>(selected.first()->data(kItemRole).value<quintptr>());
}

// A profile that is not found leaves nothing selected and no current row.
void CurveListBox::SelectItem(CurveItem* curve) {
    for (int i = 0; i < count(); ++i) {
        if (ItemAt(i) == curve) {
            setCurrentRow(i);
            return;
        }
    }
    clearSelection();
    setCurrentRow(-1);
}

// The tip shows the program text even in the value list, which overrides ShownText but not this
// method. True is returned with or without a tip, so the base class does not handle tooltip
// events.
bool CurveListBox::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The event position is relative to the whole widget, while indexAt wants viewport
        // coordinates.
        const QModelIndex index = indexAt(viewport()->mapFrom(this, help->pos()));
        CurveItem* c = index.isValid() ? ItemAt(index.row()) : nullptr;
        if (!c) {
            QToolTip::hideText();
            return true;
        }
        tooltip_ = CurveItemText(*c);
        QToolTip::showText(help->globalPos(), QString::fromStdString(tooltip_), this, visualRect(index));
        return true;
    }
    return QListWidget::event(event);
}

void CurveListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        // The signal only announces the key; the row stays until RemoveItem or SetList is called.
        // With no current row it carries null, so receivers must check.
        emit DeleteProfile(ItemAt(currentRow()));
        return;
    }
    QListWidget::keyPressEvent(event);
}

// The selected state is read before the base class sees the press, because the base would select
// the row itself. Selections made by the base do not emit SelChange.
void CurveListBox::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && item(index.row())->isSelected()) {
        // A second click on the selected profile deselects it.
        clearSelection();
        setCurrentRow(-1);
        emit SelChange();
        return;
    }
    QListWidget::mousePressEvent(event);
}

CurveValueListBox::CurveValueListBox(QWidget* parent) : CurveListBox(parent) {
    textOffset_ = 17;
    // Replaces the base's delegate to move the text from 20 to 17. The old delegate remains a
    // child of the widget and is deleted with it.
    setItemDelegate(new CurveItemDelegate(
        this, [this](const CurveItem& item) { return ShownText(item); }, 17));
    setSelectionMode(QAbstractItemView::NoSelection);
}

// valueIndex is read at each painting, so a repaint is enough to show another position; the extent
// waits for the next SetList.
QString CurveValueListBox::ShownText(const CurveItem& item) const {
    return QString::fromStdString(CurveValueText(item, valueIndex));
}

void CurveValueListBox::SetList(CurveList& list) {
    setUpdatesEnabled(false);
    clear();
    const QFontMetrics fm(font());
    int widest = 0;
    for (CurveItem& c : list.Items()) {
        auto* it = new QListWidgetItem(this);
        it->setData(kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(&c)));
        // Stands as the measured text when At or Print throws, so one profile without a value does
        // not stop the fill.
        std::string text = "Absent";
        try {
            std::ostringstream os;
            // An index of -1 is measured as position 0, as At must not get a negative one.
            c.GetValue().At(std::max(valueIndex, 0)).Print(os);
            text = os.str();
        } catch (const std::exception&) {
        }
        widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(text)));
    }
    SetExtent(widest);
    setUpdatesEnabled(true);
    viewport()->update();
}

void CurveValueListBox::AddValueItem(CurveItem* curve) {
    auto* it = new QListWidgetItem(this);
    it->setData(kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(curve)));
    const QFontMetrics fm(parentWidget() ? parentWidget()->font() : font());
    // As in AddItem, the extent less 20 is the widest text so far. The new width is that of the
    // profile's source expression.
    SetExtent(std::max(HorizontalExtent() - 20,
                       fm.horizontalAdvance(QString::fromStdString(CurveItemSource(*curve)))));
    viewport()->repaint();
}

// Goes straight to QListWidget, past the CurveListBox handler, so Delete sends no DeleteProfile
// from this list.
void CurveValueListBox::keyPressEvent(QKeyEvent* event) {
    QListWidget::keyPressEvent(event);
}
// The values are for reading: the mouse selects nothing.
void CurveValueListBox::mousePressEvent(QMouseEvent*) {}

CurveComboBox::CurveComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new CurveItemDelegate(
        this, [](const CurveItem& item) { return QString::fromStdString(CurveItemText(item)); }, 17));
}

// An index outside the items, such as -1, gives null.
CurveItem* CurveComboBox::ItemAt(int row) const {
    return reinterpret_cast<CurveItem*>(itemData(row, kItemRole).value<quintptr>());
}

void CurveComboBox::SetList(CurveList& list) {
    CurveItem* selected = GetSelectedItem();
    // Listeners stay uninformed until the return, even when the selected profile has vanished and
    // the index falls to -1.
    const QSignalBlocker block(this);
    clear();
    const QFontMetrics fm(font());
    int widest = 0, keep = -1;
    for (CurveItem& c : list.Items()) {
        const QString text = QString::fromStdString(CurveItemText(c));
        addItem(text, QVariant::fromValue(reinterpret_cast<quintptr>(&c)));
        widest = std::max(widest, fm.horizontalAdvance(text));
        if (&c == selected) keep = count() - 1;
    }
    // Needed even when keep is -1, because the first item added to an empty combo becomes current.
    setCurrentIndex(keep);
    view()->setMinimumWidth(widest + 20);
}

CurveItem* CurveComboBox::GetSelectedItem() const {
    return currentIndex() < 0 ? nullptr : ItemAt(currentIndex());
}

// Unlike SetList this blocks no signals, so connected slots hear of the change.
void CurveComboBox::SelectItem(CurveItem* curve) {
    for (int i = 0; i < count(); ++i)
        if (ItemAt(i) == curve) return setCurrentIndex(i);
    setCurrentIndex(-1);
}

void CurveComboBox::AddItem(CurveItem* curve) {
    // The item text stays empty because the delegate draws the open list from the profile, not
    // from the text.
    addItem(QString(), QVariant::fromValue(reinterpret_cast<quintptr>(curve)));
    const QFontMetrics fm(parentWidget() ? parentWidget()->font() : font());
    widest_ = std::max(widest_, fm.horizontalAdvance(QString::fromStdString(CurveItemSource(*curve))));
    view()->setMinimumWidth(widest_ + 20);
    update();
}

// The remembered width goes with the items; otherwise the next AddItem would keep the popup as
// wide as the old texts.
void CurveComboBox::ResetContent() {
    clear();
    widest_ = 0;
}

void CurveComboBox::RemoveItem(CurveItem* curve) {
    for (int i = 0; i < count(); ++i)
        if (ItemAt(i) == curve) return removeItem(i);
}
