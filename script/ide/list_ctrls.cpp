// The variable lists print values when they fill; the dependencies list keeps its shown columns in bit
// order, so a column switched off and on again comes back at its place.
#include "script/ide/list_ctrls.h"

#include <exception>
#include <sstream>

#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "foundation/arg_string.h"
#include "script/core/calculator.h"
#include "script/core/scope.h"
#include "script/core/variable_info.h"
#include "script/core/variable_record.h"
#include "script/ide/tree_items.h"
#include "session/session.h"
#include "session/ui/variable_kind_icons.h"

namespace {

// Both roles are kept on column 0, which holds the name and is not removed, so shifting cell texts
// between columns leaves a row's record and overlay in place.
enum : int { kRecordRole = Qt::UserRole + 1, kOverlayRole };

// The record travels as an integer in the item's data and is not owned by the row. An item without
// that data yields 0 and so a null pointer.
script::VariableRecord* RecordOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<script::VariableRecord*>(item->data(0, kRecordRole).value<quintptr>())
                : nullptr;
}

void SetRecord(QTreeWidgetItem* item, script::VariableRecord* variable) {
    item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(variable)));
}

// The value as its type prints it; empty without a value.
std::string PrintedValue(const script::VariableRecord& variable) {
    if (!variable.content.value || !variable.Type()) return {};
    std::ostringstream os;
    variable.Type()->PrintValue(os, variable.content.value);
    return os.str();
}

// Names that are empty or begin with an underscore stay out of both lists: "_tmp" is hidden,
// "tmp_" is shown.
bool Listed(const std::string& name) {
    return !name.empty() && name[0] != '_';
}

QString Title(int id) {
    return QString::fromStdString(LoadResString(static_cast<std::uint32_t>(id)));
}

} // namespace

// ------------------------------------------------------------------------------------------ VarListCtrl

VarListCtrl::VarListCtrl(QWidget* parent) : QTreeWidget(parent) {
    FillVariableKindIcons(images_);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // The scope is read when the double click happens, so the signal carries the one from the
    // latest SetVariables. A row without a record emits nothing.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (script::VariableRecord* v = VariableOf(item)) emit WatchRequested(v, scope_);
    });
}

// The column count comes first because only existing header sections can be resized.
void VarListCtrl::InitColumns() {
    setColumnCount(2);
    setHeaderLabels({Title(61258), Title(61295)});
    header()->resizeSection(0, 150);
    header()->resizeSection(1, 400);
    header()->setSectionsMovable(true);
    setAllColumnsShowFocus(true);
}

script::VariableRecord* VarListCtrl::VariableOf(const QTreeWidgetItem* item) {
    return RecordOf(item);
}

script::VariableRecord* VarListCtrl::SelectedVariable() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : VariableOf(selected.front());
}

// The selection is remembered by record, and that pointer is only compared, not dereferenced,
// after the rows are rebuilt. Refill restores a selection by name and takes the first match, which
// is wrong when an inner and an outer scope both have an "x" and the outer one was selected. Its
// choice is therefore cleared and the row with the same record is selected instead; if that record
// is no longer listed, nothing stays selected.
void VarListCtrl::SetVariables(script::Scope* scope) {
    script::VariableRecord* remembered = SelectedVariable();
    scope_ = scope;
    variables_.clear();
    for (const script::Scope* s = scope; s; s = s->Parent())
        for (script::VariableRecord* v : s->Variables())
            if (Listed(v->name)) variables_.push_back(v);
    Refill();
    clearSelection();
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (VariableOf(topLevelItem(i)) == remembered && remembered) {
            topLevelItem(i)->setSelected(true);
            setCurrentItem(topLevelItem(i));
            scrollToItem(topLevelItem(i));
            break;
        }
}

void VarListCtrl::Refill() {
    setUpdatesEnabled(false);
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // The name is copied before clear() deletes the items, as the selected item cannot be asked
    // afterwards.
    const QString rememberedName = selected.isEmpty() ? QString() : selected.front()->text(0);
    const bool hadSelection = !selected.isEmpty();
    clear();
    QTreeWidgetItem* reselected = nullptr;
    for (script::VariableRecord* v : variables_) {
        if (!Listed(v->name)) continue;
        auto* item = new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdString(v->name));
        item->setIcon(0, images_.Icon(session::Session::VariableKind(v->Type())));
        SetRecord(item, v);
        std::string value;
        // A value that fails to print leaves its own cell blank and the remaining rows are still
        // filled. An exception leaving the loop would also skip the call that turns updates on
        // again.
        try {
            value = PrintedValue(*v);
        } catch (const std::exception&) {
            value.clear();
        }
        item->setText(1, QString::fromStdString(value));
        if (hadSelection && !reselected && item->text(0) == rememberedName) reselected = item;
    }
    if (reselected) {
        reselected->setSelected(true);
        setCurrentItem(reselected);
        scrollToItem(reselected);
    }
    setUpdatesEnabled(true);
    viewport()->update();
}

// The value is printed anew for the tip, so it can be more recent than the text in the Value cell,
// which dates from the last Refill.
QString VarListCtrl::TipText(const QTreeWidgetItem* item) {
    const script::VariableRecord* v = VariableOf(item);
    if (!v) return {};
    try {
        return QString::fromStdString(PrintedValue(*v));
    } catch (const std::exception&) {
        return {};
    }
}

bool VarListCtrl::viewportEvent(QEvent* event) {
    if (tree_items::AnswerTip(event, viewport(), [this](const QPoint& p) { return TipText(itemAt(p)); }))
        return true;
    return QTreeWidget::viewportEvent(event);
}

// --------------------------------------------------------------------------------- DependenciesListCtrl

const std::vector<DependenciesListCtrl::Column>& DependenciesListCtrl::Columns() {
    // An entry's index must equal its bit: ApplyHeaderLabels looks titles up by bit, and
    // SetColumns takes entry 0 as the name column and adds the others in this order.
    static const std::vector<Column> columns{{0, 61258, 120}, {1, 61260, 40},  {2, 61262, 70},
                                             {3, 61259, 90},  {4, 61261, 250}, {5, 61267, 50}};
    return columns;
}

DependenciesListCtrl::DependenciesListCtrl(QWidget* parent) : QTreeWidget(parent) {
    FillVariableKindIcons(images_);
    // Refill picks the overlay picture as 7 + overlay, so these two must follow the kind icons
    // directly and in this order: 333 becomes image 8, 335 image 9.
    images_.Add(platform::qt::ResourceIcon(333));
    images_.Add(platform::qt::ResourceIcon(335));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QWidget::customContextMenuRequested, this, &DependenciesListCtrl::ShowHeaderMenu);
    setColumnCount(1);
    ApplyHeaderLabels();
}

// The position is the number of set bits below the one asked for. With Name, Time and Type shown
// the mask is 1 + 4 + 8 = 13; bit 3 has bits 0 and 2 below it and gives position 2, while bit 1 is
// not set and gives -1.
int DependenciesListCtrl::ColumnOfBit(int bit) const {
    if (!(mask_ & (1 << bit))) return -1;
    int position = 0;
    for (int b = 0; b < bit; ++b)
        if (mask_ & (1 << b)) ++position;
    return position;
}

void DependenciesListCtrl::ApplyHeaderLabels() {
    QStringList labels;
    for (int bit : shown_)
        labels << Title(Columns()[static_cast<std::size_t>(bit)].id);
    // Until the first SetColumns no bit is recorded as shown, so the title of the name column
    // stands in for the single column the constructor makes.
    if (labels.isEmpty()) labels << Title(61258);
    setHeaderLabels(labels);
}

// The position may be at most the number of columns already shown. Cell texts are not moved to the
// right here, so rows that exist already need a Refill afterwards, as OnCommand does.
void DependenciesListCtrl::InsertColumn(int position, const Column& column) {
    shown_.insert(shown_.begin() + position, column.bit);
    setColumnCount(static_cast<int>(shown_.size()));
    ApplyHeaderLabels();
    header()->resizeSection(position, column.width);
}

void DependenciesListCtrl::RemoveColumn(int position) {
    // The cells right of the column move one place to the left, as the list deletes a column.
    const int count = static_cast<int>(shown_.size());
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        for (int c = position; c + 1 < count; ++c)
            item->setText(c, item->text(c + 1));
    }
    // Setting the smaller column count drops the last section, not the one removed, so the widths
    // are read first and put back one place to the left. Removing position 1 from widths 120, 40,
    // 70 leaves 120, 70; without this the second column would keep 40.
    std::vector<int> widths;
    for (int c = 0; c < count; ++c)
        if (c != position) widths.push_back(header()->sectionSize(c));
    shown_.erase(shown_.begin() + position);
    setColumnCount(static_cast<int>(shown_.size()));
    ApplyHeaderLabels();
    for (std::size_t c = 0; c < widths.size(); ++c)
        header()->resizeSection(static_cast<int>(c), widths[c]);
}

// Name is forced into the mask, and the overlay bits stay in it without making a column. A mask of
// 0x2008 becomes 0x2009: Name and Type are shown and the lock overlay is on.
void DependenciesListCtrl::SetColumns(int mask) {
    mask_ = mask | dependency_columns::Name;
    shown_.clear();
    setColumnCount(1);
    InsertColumn(0, Columns()[0]);
    for (const Column& c : Columns())
        if (c.bit > 0 && (mask_ & (1 << c.bit))) InsertColumn(static_cast<int>(shown_.size()), c);
}

void DependenciesListCtrl::SetVariables(const script::DependencyList& rows, script::Calculator* calculator) {
    calculator_ = calculator;
    if (&rows != &rows_) rows_ = rows;
    Refill();
}

script::VariableRecord* DependenciesListCtrl::VariableOf(const QTreeWidgetItem* item) {
    return RecordOf(item);
}

int DependenciesListCtrl::OverlayOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kOverlayRole).toInt() : 0;
}

QString DependenciesListCtrl::CellText(const QTreeWidgetItem* item, int bit) const {
    const int column = ColumnOfBit(bit);
    return item && column >= 0 ? item->text(column) : QString();
}

void DependenciesListCtrl::Refill() {
    setUpdatesEnabled(false);
    clear();
    for (const script::DependencyEntry& entry : rows_) {
        script::VariableRecord* v = entry.variable;
        if (!v || !Listed(v->name)) continue;
        // Without a calculator or without information on the variable, the row still gets name,
        // level and type; time, script and evaluations stay blank and no overlay is set.
        const script::VariableInfo* info = calculator_ ? calculator_->GetVarInfo(v) : nullptr;
        auto* item = new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdString(v->name));
        SetRecord(item, v);
        // The overlay is a sum of 1 for locked and 2 for undeletable, each counted only while its
        // mask bit is on. It is stored even when it is 3, so OverlayOf can tell "both" from "none"
        // although the icon looks the same.
        int overlay = 0;
        if ((mask_ & dependency_columns::LockIcon) && info && info->locked) overlay += 1;
        if ((mask_ & dependency_columns::UndeletableIcon) && info && info->undeletable) overlay += 2;
        item->setData(0, kOverlayRole, overlay);
        const int kind = session::Session::VariableKind(v->Type());
        if (overlay == 1 || overlay == 2) {
            // Overlay 1 is image 8 (the lock), overlay 2 image 9 (undeletable); both together show none.
            QPixmap picture = images_.Icon(kind).pixmap(16, 16);
            QPainter painter(&picture);
            images_.Icon(7 + overlay).paint(&painter, 0, 0, 16, 16);
            // Painting has to end before the pixmap is handed to the icon, because a pixmap must
            // not be copied while a painter is active on it.
            painter.end();
            item->setIcon(0, QIcon(picture));
        } else {
            item->setIcon(0, images_.Icon(kind));
        }
        // Hidden columns give -1 and are skipped, and column 0 is left to the name set above. As
        // hidden texts are not kept anywhere, switching a column on needs a Refill.
        auto set = [&](int bit, const std::string& text) {
            const int column = ColumnOfBit(bit);
            if (column > 0) item->setText(column, QString::fromStdString(text));
        };
        set(1, std::to_string(static_cast<unsigned>(entry.depth)));
        if (info) set(2, std::to_string(info->WritersExecutionTime()));
        set(3, v->Type() ? v->Type()->TypeName() : "");
        // The writers' sources are joined in one cell: "a = 1;" and "b = 2;" become "a = 1; b = 2;
        // ", with the separator after the last one too.
        if (info) {
            std::ostringstream scripts;
            for (const script::KProgram& p : info->writers) {
                std::ostringstream source;
                p.Print(source);
                std::string text = source.str();
                // The printed source closes with its own semicolon; the separator stands in for it.
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ';' ||
                                         text.back() == ' '))
                    text.pop_back();
                scripts << text << "; ";
            }
            set(4, scripts.str());
            set(5, std::to_string(info->version.load()));
        }
    }
    setUpdatesEnabled(true);
    viewport()->update();
}

// Overlay commands change only the mask and the icons, so a Refill is enough. Column commands also
// change the header; a command that matches no column does nothing.
void DependenciesListCtrl::OnCommand(int command) {
    if (command == kUndeletableIconCommand || command == kLockIconCommand) {
        mask_ ^= command == kUndeletableIconCommand ? dependency_columns::UndeletableIcon
                                                    : dependency_columns::LockIcon;
        Refill();
        return;
    }
    const auto& columns = Columns();
    for (const Column& c : columns) {
        // The name column is always shown.
        if (c.id != command || c.bit == 0) continue;
        const int bit = 1 << c.bit;
        // The position is counted here because ColumnOfBit gives -1 for a column that is still
        // hidden. With Name and Type shown (mask 9), switching on Level finds one lower bit set
        // and inserts at 1, which pushes Type to 2.
        int position = 0;
        for (int b = 0; b < c.bit; ++b)
            if (mask_ & (1 << b)) ++position;
        if (mask_ & bit) {
            // No Refill is needed when a column goes, as RemoveColumn shifts the texts that
            // remain.
            mask_ &= ~bit;
            RemoveColumn(position);
        } else {
            mask_ |= bit;
            InsertColumn(position, c);
            Refill();
        }
        return;
    }
}

// The name column appears checked but disabled, matching OnCommand, which ignores its id. Command
// 0 is reserved for the separator.
std::vector<DependenciesListCtrl::MenuItem> DependenciesListCtrl::HeaderMenuItems() const {
    std::vector<MenuItem> items;
    for (const Column& c : Columns())
        items.push_back({c.id, Title(c.id), (mask_ & (1 << c.bit)) != 0, c.bit != 0});
    items.push_back({0, QString(), false, false});
    items.push_back({kUndeletableIconCommand, Title(kUndeletableIconCommand),
                     (mask_ & dependency_columns::UndeletableIcon) != 0, true});
    items.push_back(
        {kLockIconCommand, Title(kLockIconCommand), (mask_ & dependency_columns::LockIcon) != 0, true});
    return items;
}

void DependenciesListCtrl::ShowHeaderMenu(const QPoint& pos) {
    QMenu menu(this);
    for (const MenuItem& item : HeaderMenuItems()) {
        if (item.command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(item.text);
        a->setCheckable(true);
        a->setChecked(item.checked);
        a->setEnabled(item.enabled);
        a->setData(item.command);
    }
    // A dismissed menu returns null and changes nothing. The position arrives in header
    // coordinates, so the header does the mapping to the screen.
    if (const QAction* chosen = menu.exec(header()->mapToGlobal(pos))) OnCommand(chosen->data().toInt());
}
