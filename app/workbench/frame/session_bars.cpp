/*
 * Keeps a one-column tree in step with the session's layers and reports what the user does in it.
 * An item carries the address of its variable, and that address, not the name, ties the item to a
 * layer for lookup, removal and signals. Code that moves the current item or adds and removes
 * items raises quiet_ first, so that the frame hears only of selections the user made. Lock
 * pictures are refreshed on their own and remember the state they show.
 */
#include "app/workbench/frame/session_bars.h"

#include <QIcon>
#include <QVBoxLayout>
#include <algorithm>

#include "script/core/variable_info.h"
#include "script/core/variable_record.h"
#include "session/session.h"
#include "views/matrix/label_edit_delegate.h"

using session::Session;

namespace frame {
namespace {

QTreeWidget* MakeTree(QWidget* parent, int id) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QString::number(id));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    // F2, or a click on the item already selected, edits its name, as in the subset tree.
    tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    return tree;
}

// The item keeps the address of the record, neither a copy nor ownership, so it must leave the
// tree once the record is gone; RemoveGone does that. The address is stored as void* and
// ItemVariable reads it back as void*, so both sides must change together.
QTreeWidgetItem* MakeItem(script::VariableRecord& variable) {
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(variable.name)});
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&variable)));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

// The item's data role that keeps the lock state its picture shows.
constexpr int kLockedRole = Qt::UserRole + 1;

// An unchanged state returns early, which spares loading the icon at each refresh. The isValid
// test matters for a new item: its missing role would read as false, and an unlocked layer would
// be left with no picture.
void SetLockPicture(QTreeWidgetItem* item, bool locked) {
    if (item->data(0, kLockedRole).isValid() && item->data(0, kLockedRole).toBool() == locked) return;
    item->setData(0, kLockedRole, locked);
    item->setIcon(0, QIcon(locked ? ":/icons/260_layer-locked.svg" : ":/icons/260_layer.svg"));
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const script::VariableRecord* variable) {
    if (!variable) return nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (ItemVariable(*it) == variable) return *it;
    return nullptr;
}

} // namespace

script::VariableRecord* ItemVariable(const QTreeWidgetItem* item) {
    return item ? static_cast<script::VariableRecord*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

LayerBar::LayerBar(QWidget* parent) : XmlStreamControlBar("Layer Window", parent) {
    setObjectName("Layer Window");
    tree_ = MakeTree(this, kTreeId);
    // The delegate hands the typed text on with the layer; the item's own text changes later, when
    // RemoveGone copies the names from the variables.
    tree_->setItemDelegate(new views::LabelEditDelegate(
        [this](const QModelIndex& index, const QString& text) {
            if (script::VariableRecord* layer = ItemVariable(tree_->itemFromIndex(index)))
                emit labelEdited(layer, text);
        },
        tree_));
    setWidget(tree_);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        // The current item becomes null when the tree empties or the selection is cleared; that is
        // not reported as a selection.
        if (quiet_ || !now) return;
        // A child item stands for its parent's layer.
        while (now->parent())
            now = now->parent();
        emit selectionChanged(ItemVariable(now));
    });
}

QTreeWidgetItem* LayerBar::ItemOf(const script::VariableRecord* layer) const {
    return FindItem(tree_, layer);
}

QTreeWidgetItem* LayerBar::AddItem(script::VariableRecord& layer, bool locked, int row) {
    QTreeWidgetItem* item = MakeItem(layer);
    SetLockPicture(item, locked);
    quiet_ = true;
    // With three items, row 1 inserts before the second, while row 3 and the default -1 both
    // append.
    if (row >= 0 && row < tree_->topLevelItemCount())
        tree_->insertTopLevelItem(row, item);
    else
        tree_->addTopLevelItem(item);
    quiet_ = false;
    return item;
}

void LayerBar::RemoveGone(const Session& session) {
    quiet_ = true;
    // Walking from the last item down keeps the indexes still to be visited valid while items are
    // taken out.
    for (int i = tree_->topLevelItemCount() - 1; i >= 0; --i) {
        // The address is only compared here, not followed, since the record behind a stale item
        // may no longer exist. The names are read in the second loop, when just the items of
        // present layers remain.
        const script::VariableRecord* v = ItemVariable(tree_->topLevelItem(i));
        const bool present = std::any_of(session.Layers().begin(), session.Layers().end(),
                                         [v](const auto& layer) { return layer->data.GetVariable() == v; });
        // takeTopLevelItem gives up the tree's ownership, so the item has to be deleted here.
        if (!present) delete tree_->takeTopLevelItem(i);
    }
    // Names may have changed by undo or by a script.
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        if (const script::VariableRecord* v = ItemVariable(tree_->topLevelItem(i)))
            tree_->topLevelItem(i)->setText(0, QString::fromStdString(v->name));
    quiet_ = false;
}

void LayerBar::RefreshLockStates(const Session& session) {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree_->topLevelItem(i);
        // A layer for which the session has no info is shown as unlocked.
        const script::VariableInfo* info = session.GetVarInfo(ItemVariable(item));
        SetLockPicture(item, info && info->locked);
    }
}

bool LayerBar::ShowsLocked(const QTreeWidgetItem* item) {
    return item && item->data(0, kLockedRole).toBool();
}

void LayerBar::SelectQuietly(const script::VariableRecord* layer) {
    quiet_ = true;
    if (QTreeWidgetItem* item = ItemOf(layer)) {
        tree_->setCurrentItem(item);
        tree_->scrollToItem(item);
    } else {
        // A null layer, or one not listed yet, clears the current item, so the tree does not go on
        // pointing at the previous layer.
        tree_->setCurrentItem(nullptr);
    }
    quiet_ = false;
}

} // namespace frame
