// The check combo box.
#include "dialogs/check_combo_box.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace {
// Shows a combo box whose items can be ticked and paints the ticked items' texts, joined, in place
// of the current item's. The ticks live in the item model; the joined text is cached and rebuilt
// on demand after an insertion or a tick has marked it stale. Mouse and space key both end in
// Toggle, which alone emits SelChange. The separator is shared by all boxes.
std::string g_separator = ",";
}

void CCheckComboBox::SetListSeparator(const std::string& separator) {
    g_separator = separator.substr(0, 9);
}
std::string CCheckComboBox::ListSeparator() {
    return g_separator;
}

CCheckComboBox::CCheckComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    // The plain item delegate draws the check boxes of the list.
    setItemDelegate(new QStyledItemDelegate(this));
    // Mouse events of the list arrive at its viewport, key events at the view itself, so both are
    // watched.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // New items start unticked and checkable.
                auto* m = qobject_cast<QStandardItemModel*>(model());
                for (int i = first; m && i <= last; ++i) {
                    if (auto* item = m->item(i)) {
                        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                        // A check state the item already brings is kept.
                        if (!item->data(Qt::CheckStateRole).isValid())
                            item->setData(Qt::Unchecked, Qt::CheckStateRole);
                    }
                }
                textValid_ = false;
            });
}

// Returns the index, or -1 when it is out of range. No signal is sent, so a caller can set ticks
// without setting off SelChange handlers.
int CCheckComboBox::SetCheck(int index, bool ticked) {
    if (index < 0 || index >= count()) return -1;
    setItemData(index, ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    textValid_ = false;
    update();
    return index;
}

// An index out of range counts as unticked, and so does an item without a check state, whose
// missing value converts to 0.
bool CCheckComboBox::GetCheck(int index) const {
    return index >= 0 && index < count() && itemData(index, Qt::CheckStateRole).toInt() != Qt::Unchecked;
}

QString CCheckComboBox::DisplayText() const {
    if (!textValid_) {
        QString sep = QString::fromStdString(g_separator);
        if (sep.isEmpty()) sep = ";";
        // Trailing blanks are dropped before one space is added, so "," and ",  " both give ", ".
        while (!sep.isEmpty() && sep.back().isSpace())
            sep.chop(1);
        sep += ' ';
        QStringList ticked;
        for (int i = 0; i < count(); ++i)
            if (GetCheck(i)) ticked << itemText(i);
        text_ = ticked.join(sep);
        textValid_ = true;
    }
    return text_;
}

// Width in pixels of the clickable check area, used for the closed box and the list rows alike: a
// font 15 high with no leading gives 21.
int CCheckComboBox::CheckWidth() const {
    const QFontMetrics fm(font());
    return fm.height() + fm.leading() + 6;
}

void CCheckComboBox::Toggle(int index) {
    // The space key passes row -1 when the list has no current item.
    if (index < 0 || index >= count()) return;
    SetCheck(index, !GetCheck(index));
    emit SelChange();
}

void CCheckComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = fontMetrics().elidedText(
        DisplayText(), Qt::ElideRight,
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width());
    // The style option was filled from the current item, whose icon would not fit a text standing
    // for several.
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void CCheckComboBox::mousePressEvent(QMouseEvent* event) {
    // A click in the check area of the closed box ticks the selected item without opening the list.
    if (event->button() == Qt::LeftButton && currentIndex() >= 0 && event->position().x() < CheckWidth()) {
        Toggle(currentIndex());
        return;
    }
    QComboBox::mousePressEvent(event);
}

bool CCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            Toggle(view()->currentIndex().row());
            // Eating the key keeps the view from handling the space as well, which could undo the
            // tick.
            return true;
        }
    }
    if (watched == view()->viewport() &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        if (!index.isValid() || mouse->button() != Qt::LeftButton) return false;
        // The list stays open while items are ticked; the press does the toggling, the release is eaten
        // so that the popup does not close on it.
        const int x = mouse->position().toPoint().x() - view()->visualRect(index).left();
        // Right of the check area the click takes its usual course as a choice of the item.
        if (x >= CheckWidth()) return false;
        if (event->type() == QEvent::MouseButtonPress) {
            view()->setCurrentIndex(index);
            Toggle(index.row());
        }
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}
