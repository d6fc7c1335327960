// The model reads the table when a cell is painted; nothing is copied but the list of entry indices.
#include "dialogs/entries/index_list_ctrl.h"

#include <algorithm>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QPixmap>

#include "platform/qt/image_list.h"
#include "session/selection.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::TableField;

// Shows chosen entries of a table as rows, with the key field in the first column, and translates
// between view rows and entry indices. SetEntries hands the table and the indices to the model,
// which resets itself, and only then selects and scrolls to the preselected entries. Painting goes
// from row to entry and from column to field, and GetSelectedEntries takes the row step back. The
// model borrows the table through a pointer, so the table must outlive its use here.
class IndexListCtrl::Model : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Works out the column order, key field first and the others in table order: with four fields
    // and key 2 the columns show fields 2, 0, 1, 3. A key index out of range adds no column of its
    // own, and the fields keep their order.
    void Set(const KTableInfo* table, std::vector<std::uint32_t> entries) {
        // The reset makes attached views drop their old indexes and selection, so rows must be
        // selected after this method, not before.
        beginResetModel();
        table_ = table;
        entries_ = std::move(entries);
        fields_.clear();
        if (table_) {
            const int key = table_->GetKeyFieldIndex();
            if (key >= 0 && key < table_->GetFieldCount()) fields_.push_back(key);
            for (int f = 0; f < table_->GetFieldCount(); ++f)
                if (f != key) fields_.push_back(f);
        }
        endResetModel();
    }
    // The table is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(entries_.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        // Without fields the internal name stands in, so that every entry can still be told apart.
        return parent.isValid() ? 0 : std::max<int>(1, static_cast<int>(fields_.size()));
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Before the first Set there is no table, and cells stay empty.
        if (!table_ || index.row() < 0 || index.row() >= static_cast<int>(entries_.size())) return {};
        if (role == Qt::BackgroundRole && index.column() == 0) return KeyColumnColour();
        if (role == Qt::DecorationRole && index.column() == 0) {
            // The arrow marks the entries that are selected in the table itself.
            const auto* selection = dynamic_cast<const session::KSelection*>(table_->GetSelection());
            if (selection && selection->IsSelected(entries_[static_cast<std::size_t>(index.row())]))
                return arrow_;
            // An empty picture keeps every row's text where the marked rows have it.
            return blank_;
        }
        if (role != Qt::DisplayRole) return {};
        const TableField& field = fields_.empty()
                                      ? table_->InternalField()
                                      : table_->GetField(fields_[static_cast<std::size_t>(index.column())]);
        const std::uint32_t e = entries_[static_cast<std::size_t>(index.row())];
        // A field may hold fewer values than the table has entries: entry 7 of a field with 5
        // values shows as empty text.
        return e < field.values.size() ? QString::fromStdString(field.values[e]) : QString();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        // The section is the logical one, so the key picture stays with its column when the user
        // drags the headers.
        if (o == Qt::Horizontal && role == Qt::DecorationRole && section == 0 && table_) return key_;
        if (o != Qt::Horizontal || role != Qt::DisplayRole || !table_) return {};
        if (fields_.empty()) return QString::fromStdString(table_->InternalField().title);
        return QString::fromStdString(table_->GetField(fields_[static_cast<std::size_t>(section)]).title);
    }
    const std::vector<std::uint32_t>& Entries() const { return entries_; }
    // The key column stands out: the window colour with each component times 0.92.
    static QColor KeyColumnColour() {
        // The palette is read on each call, so a changed colour scheme shows at the next paint.
        // Fractions are cut off: 255 becomes 234.
        const QColor window = QPalette().color(QPalette::Base);
        return QColor(static_cast<int>(window.red() * 0.92), static_cast<int>(window.green() * 0.92),
                      static_cast<int>(window.blue() * 0.92));
    }

private:
    QIcon key_ = platform::qt::ResourceIcon(298);
    QIcon arrow_ = platform::qt::ResourceIcon(470);
    // As large as the view's icon size, which keeps the texts aligned.
    QIcon blank_ = BlankIcon();
    static QIcon BlankIcon() {
        QPixmap empty(16, 13);
        empty.fill(Qt::transparent);
        return QIcon(empty);
    }
    const KTableInfo* table_ = nullptr;
    std::vector<std::uint32_t> entries_;
    // Maps a column to its field number; empty when the table has no fields.
    std::vector<int> fields_;
};

IndexListCtrl::IndexListCtrl(QWidget* parent) : QTableView(parent), model_(new Model(this)) {
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsMovable(true);
    setIconSize(QSize(16, 13));
    setShowGrid(false);
}

// The view is the model's parent, so Qt deletes the model along with it.
IndexListCtrl::~IndexListCtrl() = default;

// The preselection names entries, not rows, and those not listed are skipped: with 4, 9, 7 listed,
// preselecting 7 and 5 selects row 2 alone. The view scrolls to the first match in the order of
// the preselection, which need not be the topmost row.
void IndexListCtrl::SetEntries(const KTableInfo& table, std::vector<std::uint32_t> entries,
                               const std::vector<std::uint32_t>& preselected) {
    model_->Set(&table, std::move(entries));
    std::vector<int> rows;
    const auto& listed = model_->Entries();
    for (std::uint32_t e : preselected) {
        auto it = std::find(listed.begin(), listed.end(), e);
        if (it != listed.end()) rows.push_back(static_cast<int>(it - listed.begin()));
    }
    SelectRows(rows);
    if (!rows.empty()) scrollTo(model_->index(rows.front(), 0));
}

// Replaces the current selection; an empty list clears it, and rows out of range are ignored. The
// ranges span from the first to the last column because selectedRows, used by GetSelectedEntries,
// reports only rows selected in full.
void IndexListCtrl::SelectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    for (int r : rows)
        if (r >= 0 && r < model_->rowCount({}))
            selection.select(model_->index(r, 0), model_->index(r, model_->columnCount({}) - 1));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

std::vector<std::uint32_t> IndexListCtrl::GetSelectedEntries() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    // Qt returns the rows in no promised order, so they are sorted to give the entries in list
    // order: rows 2 and 0 of 4, 9, 7 give 4, 7.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<std::size_t>(rows.size()));
    for (const QModelIndex& i : rows)
        out.push_back(model_->Entries()[static_cast<std::size_t>(i.row())]);
    return out;
}

// The reference is to the model's own list, whose contents the next SetEntries replaces; copy it
// to keep the old entries.
const std::vector<std::uint32_t>& IndexListCtrl::Entries() const {
    return model_->Entries();
}
