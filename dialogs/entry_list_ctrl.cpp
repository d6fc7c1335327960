// The entry list control.
#include "dialogs/entry_list_ctrl.h"

#include <algorithm>

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "foundation/clipboard.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dc.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/table_info.h"
#include "session/ui/drawing_utilities.h"

using session::CurrentGroupsOf;
using session::Group;
using session::Groups;
using session::KTableInfo;
using session::SelectionOf;
using session::TableField;

namespace {
// Shows entries of a table as the rows of a one-column tree view. The model holds entry numbers
// and looks up the key text on demand; the delegate paints a row from that text, the table's
// selection flags and its current groups, using the widths that RecalcLayout worked out. The table
// has to be set before the entries, because filling the list also measures it. A row is a position
// in the list and an entry an index into the table, and the two must not be mixed. Plain clicks go
// to the view's own selection, while Control- and Shift-clicks are only reported by signal.
const std::vector<std::uint8_t>* SelectionFlagsOf(const KTableInfo* table) {
    if (!table) return nullptr;
    // An exception from the accessor becomes null, so a row is then painted without its marker
    // instead of the error leaving a paint event.
    try {
        return &SelectionOf(*table).SelectedFlags();
    } catch (const std::exception&) {
        return nullptr;
    }
}
// Null has the same meaning here as for the flags: the delegate draws no stripes and RecalcLayout
// reserves no room for them.
const Groups* GroupsOfTable(const KTableInfo* table) {
    if (!table) return nullptr;
    try {
        return &CurrentGroupsOf(*table);
    } catch (const std::exception&) {
        return nullptr;
    }
}

class EntryDelegate : public QStyledItemDelegate {
public:
    explicit EntryDelegate(EntryListCtrl* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const EntryListModel* model = list_->Model();
        // The row leads to the entry number, and it is this number that indexes the flags, the
        // groups and the key texts.
        const int entry = model->Entries()[static_cast<std::size_t>(index.row())];
        const bool selected = option.state & QStyle::State_Selected;
        QRect r = option.rect;
        p->fillRect(r, selected ? option.palette.highlight() : option.palette.base());
        const KTableInfo* table = model->Table();
        const auto* flags = SelectionFlagsOf(table);
        // An entry beyond the end of the flags counts as not selected.
        if (flags && entry >= 0 && static_cast<std::size_t>(entry) < flags->size() &&
            (*flags)[static_cast<std::size_t>(entry)]) {
            platform::qt::DC dc(*p);
            DrawArrowMarker(r.left() + 3, r.top() + 3, dc, selected);
        }
        // The left edge advances by the fixed widths whether or not anything was drawn, so the key
        // texts of all rows line up.
        r.setLeft(r.left() + list_->markerWidth);
        if (const Groups* groups = GroupsOfTable(table)) {
            int x = r.left();
            // Each group takes a stripe 6 pixels wide, so three groups fill 18 pixels;
            // RecalcLayout reserves the same 6 pixels for each level of overlap.
            for (const Group* g : groups->GroupsOf(static_cast<std::size_t>(entry))) {
                const ColorRef c = ColorRef::FromValue(g->colour);
                p->fillRect(QRect(x, r.top() + 1, 6, r.height() - 2), QColor(c.Red(), c.Green(), c.Blue()));
                x += 6;
            }
        }
        r.setLeft(r.left() + list_->groupWidth);
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, model->KeyText(entry));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(list_->ColumnWidth(), list_->rowHeight);
    }

private:
    EntryListCtrl* list_;
};
} // namespace

void EntryListModel::SetEntries(const std::vector<int>& entries) {
    // The reset makes attached views drop their indexes and selection, which refer to rows of the
    // old list.
    beginResetModel();
    entries_ = entries;
    endResetModel();
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has rows, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QString EntryListModel::KeyText(int entry) const {
    if (!table_ || entry < 0) return {};
    const auto& values = table_->GetKeyField().values;
    return static_cast<std::size_t>(entry) < values.size()
               ? QString::fromStdString(values[static_cast<std::size_t>(entry)])
               : QString();
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int entry = entries_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) return KeyText(entry);
    // The entry number is available to code that holds only a model index.
    if (role == Qt::UserRole) return entry;
    return {};
}

EntryListCtrl::EntryListCtrl(QWidget* parent) : QTreeView(parent), model_(new EntryListModel(this)) {
    platform::qt::SetControlId(this, kId);
    setModel(model_);
    setItemDelegate(new EntryDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::StyledPanel);
}

void EntryListCtrl::SetFieldTable(KTableInfo* table) {
    // Nothing is measured or repainted here; the widths fit the new table only after the next
    // SetEntries or RecalcLayout.
    model_->SetTable(table);
}

void EntryListCtrl::SetEntries(const std::vector<int>& entries) {
    // Painting is held back between the reset and the new layout, so no new row appears with the
    // old widths.
    setUpdatesEnabled(false);
    model_->SetEntries(entries);
    RecalcLayout(entries);
    setUpdatesEnabled(true);
}

void EntryListCtrl::RecalcLayout(const std::vector<int>& entries) {
    markerWidth = 17;
    const Groups* groups = GroupsOfTable(model_->Table());
    // An overlap of 3 gives 22 pixels, and a table without groups still gets a gap of 4.
    groupWidth = 6 * static_cast<int>(groups ? groups->GetMaxOverlap() : 0) + 4;
    const QFontMetrics fm(font());
    int keyWidth = 0;
    // With no entries or no table the key width stays 0 and the stored width is not touched.
    if (!entries.empty() && model_->Table()) {
        // The key field keeps its measured width until one of its values changes; measured here once when
        // it is not known, so a fill never measures every text again.
        auto& field = const_cast<TableField&>(model_->Table()->GetKeyField());
        if (field.state <= 0) {
            int widest = 0;
            // The width covers the whole field and not just the entries listed, so it stays valid
            // when the list shows another subset.
            for (const std::string& v : field.values)
                widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(v)));
            field.state = widest;
        }
        keyWidth = field.state;
    }
    nameWidth = keyWidth + fm.horizontalAdvance("0");
    valueWidth = fm.horizontalAdvance("-88.8  ");
    // One and a half times the text height in whole pixels: a height of 15 gives 45 / 2 = 22.
    rowHeight = 3 * fm.boundingRect("fg").height() / 2;
    columnWidth_ = std::max(viewport()->width(), markerWidth + groupWidth + valueWidth + nameWidth);
    // The stretched column may not become narrower than its contents. If these need 187 pixels and
    // the viewport has 150, the view scrolls sideways.
    header()->setMinimumSectionSize(markerWidth + groupWidth + valueWidth + nameWidth);
    // Uniform rows: the view asks the delegate once, not once per entry.
    doItemsLayout();
}

void EntryListCtrl::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // Only the column width depends on the viewport; the other widths remain those of the last
    // RecalcLayout.
    columnWidth_ = std::max(viewport()->width(), markerWidth + groupWidth + valueWidth + nameWidth);
}

int EntryListCtrl::GetSelectedRow() const {
    const auto rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    int first = rows.first().row();
    // The selection model promises no row order, so the topmost row is searched for.
    for (const auto& r : rows)
        first = std::min(first, r.row());
    return first;
}

int EntryListCtrl::GetSelectedEntry() const {
    const int row = GetSelectedRow();
    return row < 0 ? -1 : model_->Entries()[static_cast<std::size_t>(row)];
}

void EntryListCtrl::SelectEntry(int entry) {
    const auto& entries = model_->Entries();
    const auto it = std::find(entries.begin(), entries.end(), entry);
    // An entry that is not in the list leaves the selection as it is.
    if (it == entries.end()) return;
    const QModelIndex index = model_->index(static_cast<int>(it - entries.begin()));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

void EntryListCtrl::mousePressEvent(QMouseEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    // These clicks do not reach the base class, so the selected row stays and can serve as the
    // fixed end of the next Shift-click.
    if (event->button() == Qt::LeftButton && (mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid()) return;
        const auto& entries = model_->Entries();
        std::vector<int> report;
        const int clicked = index.row();
        const int selected = GetSelectedRow();
        // With row 7 selected, a Shift-click on row 4 reports rows 4 to 7. With Control held as
        // well, or with nothing selected, only the clicked row is reported.
        if ((mods & Qt::ShiftModifier) && !(mods & Qt::ControlModifier) && selected >= 0) {
            for (int r = std::min(selected, clicked); r <= std::max(selected, clicked); ++r)
                report.push_back(entries[static_cast<std::size_t>(r)]);
        } else {
            report.push_back(entries[static_cast<std::size_t>(clicked)]);
        }
        emit EntriesClicked(report);
        return;
    }
    QTreeView::mousePressEvent(event);
}

void EntryListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton)
        emit EntryDoubleClicked(model_->Entries()[static_cast<std::size_t>(index.row())]);
    QTreeView::mouseDoubleClickEvent(event);
}

void EntryListCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier)) {
        const int entry = GetSelectedEntry();
        // Without a selected entry the key stops here and the clipboard keeps its contents; after
        // a copy the event still goes on to the base class.
        if (entry < 0) return;
        if (ClipboardTarget* clipboard = Clipboard())
            clipboard->SetText(model_->KeyText(entry).toStdString());
    }
    QTreeView::keyPressEvent(event);
}

bool EntryListCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The event belongs to the viewport, so its position is already in the coordinates that
        // indexAt expects.
        const QModelIndex index = indexAt(help->pos());
        if (!index.isValid() || !model_->Table()) {
            QToolTip::hideText();
            return true;
        }
        // The row's rectangle is passed along with the text, so the tip disappears when the mouse
        // leaves the row.
        const int entry = model_->Entries()[static_cast<std::size_t>(index.row())];
        // The entry's popup text is the information popup's; without it the key text stands in.
        QToolTip::showText(help->globalPos(), model_->KeyText(entry), viewport(), visualRect(index));
        return true;
    }
    return QTreeView::viewportEvent(event);
}
