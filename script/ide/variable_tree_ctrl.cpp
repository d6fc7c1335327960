// The variable tree inserts every node and leaf at its place in tree order, which is what appending and
// re-sorting the parent's children gives, without sorting the whole level each time.
#include "script/ide/variable_tree_ctrl.h"

#include <exception>
#include <sstream>

#include <QMouseEvent>

#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "script/ide/tree_items.h"
#include "session/session.h"
#include "session/ui/variable_kind_icons.h"

namespace {

using tree_items::IsLeaf;

// Nodes first in item-data order, then leaves by name as unsigned bytes.
bool TreeLess(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    const bool leafA = IsLeaf(a), leafB = IsLeaf(b);
    // Exactly one of the two is a leaf here, and a comes first when b is that leaf.
    if (leafA != leafB) return leafB;
    // Kind numbers lie below 100 and group data starts there, so a kind node that sits at the root
    // sorts before the group nodes.
    if (!leafA) return VariableTreeCtrl::NodeDataOf(a) < VariableTreeCtrl::NodeDataOf(b);
    return VariableTreeCtrl::VariableOf(a)->name.compare(VariableTreeCtrl::VariableOf(b)->name) < 0;
}

// Inserts after every child that does not sort after the item: appending then a stable sort.
void InsertInOrder(QTreeWidgetItem* parent, QTreeWidgetItem* item) {
    // Binary search for the end of the equal run; the children must already be in order, and the
    // item's role data must be set. Inserting c among a, c, c, e: lo 0 and hi 4 give mid 2, not
    // less, so lo is 3; mid 3 is e, so hi is 3 and c goes in at 3.
    int lo = 0, hi = parent->childCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (TreeLess(item, parent->child(mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    parent->insertChild(lo, item);
}

// ShowsName lets names starting with "_" through, so the second test is needed to keep internal
// names out.
bool NameQualifies(const std::string& name) {
    return tree_items::ShowsName(name) && !script::IsInternalName(name);
}

// -1 stands for a missing type as well as one the registry does not know; TypeNode then leaves out
// the group level.
int RegistryGroupOf(const script::KType* type) {
    if (!type) return -1;
    const script::TypeRegistry::Entry* entry = script::TypeRegistry::Root().EntryOf(type);
    return entry ? entry->registrationClass : -1;
}

} // namespace

VariableTreeCtrl::VariableTreeCtrl(TreeNotifyTarget* owner, QWidget* parent)
    : QTreeWidget(parent), owner_(owner) {
    // The images must be loaded before the first refill, because nodes and leaves take their icons
    // from this list by index.
    FillVariableKindIcons(images_);
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    // The signal also comes when code changes the current item, for instance from clear() or
    // setCurrentItem(). That is why the handler checks refilling_.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentItemChanged(current); });
}

bool VariableTreeCtrl::IsVariableLeaf(const QTreeWidgetItem* item) {
    return IsLeaf(item);
}

int VariableTreeCtrl::NodeDataOf(const QTreeWidgetItem* item) {
    return tree_items::NodeData(item);
}

// Null for a node, which is how the callers here tell variables from groups. The stored address is
// cast back unchecked, so leaves must be made from a VariableRecord.
script::VariableRecord* VariableTreeCtrl::VariableOf(const QTreeWidgetItem* item) {
    return tree_items::LeafPointer<script::VariableRecord>(item);
}

int VariableTreeCtrl::ImageOf(const QTreeWidgetItem* item) {
    return tree_items::Image(item);
}

// A group without a name still gets its node, only with an empty text.
QString VariableTreeCtrl::GroupName(int group) {
    switch (group) {
    case 0:
        return QStringLiteral("Tarvex");
    case 1:
        return QStringLiteral("Simple");
    case 3:
        return QStringLiteral("Programming");
    default:
        return {};
    }
}

script::VariableRecord* VariableTreeCtrl::SelectedVariable() const {
    return VariableOf(currentItem());
}

QTreeWidgetItem* VariableTreeCtrl::FindVariable(const script::VariableRecord* variable) const {
    // The iterator takes a non-const tree; the walk changes nothing.
    for (QTreeWidgetItemIterator it(const_cast<VariableTreeCtrl*>(this)); *it; ++it)
        if (VariableOf(*it) == variable) return *it;
    return nullptr;
}

void VariableTreeCtrl::SetVariables(const std::vector<script::VariableRecord*>& variables,
                                    script::VariableRecord* selected) {
    if (&variables != &variables_) variables_ = variables;
    Refill(selected);
}

// Nodes match by their data alone; text and image count only when the node is first made. Group
// and kind nodes can both sit at the root without being confused, as their numbers do not overlap.
QTreeWidgetItem* VariableTreeCtrl::FindOrAddNode(QTreeWidgetItem* parent, int nodeData, const QString& text,
                                                 int image) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        if (!IsLeaf(child) && NodeDataOf(child) == nodeData) return child;
    }
    auto* node = new QTreeWidgetItem;
    node->setText(0, text);
    // The data has to be set before InsertInOrder, which compares by it.
    tree_items::MakeNode(node, nodeData);
    node->setData(0, tree_items::kImageRole, image);
    node->setIcon(0, images_.Icon(image));
    InsertInOrder(parent, node);
    return node;
}

// A type in group 1 of kind 3 ends up under node 101 in node 3; a type without a group has node 3
// right at the root. Group and kind numbers also serve as image indexes.
QTreeWidgetItem* VariableTreeCtrl::TypeNode(const script::VariableRecord& variable) {
    const script::KType* type = variable.Type();
    const int group = RegistryGroupOf(type);
    QTreeWidgetItem* parent = invisibleRootItem();
    if (group >= 0) parent = FindOrAddNode(parent, 100 + group, GroupName(group), group);
    // One node per kind under a group, named after the type of the first variable that made it.
    const int kind = session::Session::VariableKind(type);
    return FindOrAddNode(parent, kind, QString::fromUtf8(type ? type->TypeName() : ""), kind);
}

void VariableTreeCtrl::Refill(script::VariableRecord* selected) {
    if (variables_.empty()) return;
    // Set before clear(), which can already change the current item, and reset only after the
    // selection below, so the owner hears of neither.
    refilling_ = true;
    setUpdatesEnabled(false);
    clear();
    QTreeWidgetItem* selectedLeaf = nullptr;
    for (script::VariableRecord* v : variables_) {
        if (!v || !NameQualifies(v->name)) continue;
        const script::KType* type = v->Type();
        // Types whose name starts with "_" stay hidden along with their variables. The test comes
        // before TypeNode, so no empty kind node is made for them.
        if (type && type->TypeName()[0] == '_') continue;
        QTreeWidgetItem* kindNode = TypeNode(*v);
        if (v == selected) kindNode->setExpanded(true);
        auto* leaf = new QTreeWidgetItem;
        leaf->setText(0, QString::fromStdString(v->name));
        tree_items::MakeLeaf(leaf, v);
        const int image = ImageOf(kindNode);
        leaf->setData(0, tree_items::kImageRole, image);
        leaf->setIcon(0, images_.Icon(image));
        InsertInOrder(kindNode, leaf);
        if (v == selected) selectedLeaf = leaf;
    }
    // Selecting waits until all leaves are in, since later insertions could move the leaf out of
    // view again.
    if (selectedLeaf) {
        setCurrentItem(selectedLeaf);
        scrollToItem(selectedLeaf);
    }
    setUpdatesEnabled(true);
    viewport()->update();
    refilling_ = false;
}

void VariableTreeCtrl::OnCurrentItemChanged(QTreeWidgetItem* current) {
    // A refill selects as it builds; the owner hears only of the person's choices.
    if (refilling_ || !owner_) return;
    owner_->OnVariableSelected(VariableOf(current));
}

// itemAt also answers for the indentation beside an item; the rectangle test limits hits to the
// item itself.
QTreeWidgetItem* VariableTreeCtrl::LabelItemAt(const QPoint& viewportPos) const {
    QTreeWidgetItem* item = itemAt(viewportPos);
    if (!item || !visualItemRect(item).contains(viewportPos)) return nullptr;
    return item;
}

void VariableTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const script::VariableRecord* v = VariableOf(LabelItemAt(event->position().toPoint()));
    // The name goes out in single quotes, so a variable alpha inserts 'alpha'. The string is a
    // temporary that ends with the call, as the notice's contract allows.
    if (v && owner_) owner_->OnInsertText("'" + v->name + "'");
}

QString VariableTreeCtrl::TipText(const QTreeWidgetItem* item) {
    const script::VariableRecord* v = VariableOf(item);
    if (!v) return {};
    try {
        std::ostringstream text;
        text << v->name << "\n";
        if (!v->comment.empty()) text << v->comment << "\n";
        // A variable without a value or a type gets a tip of just its name and comment. If
        // printing throws, the text gathered so far is dropped too.
        if (v->content.value && v->Type()) v->Type()->PrintValue(text, v->content.value);
        return QString::fromStdString(text.str());
    } catch (const std::exception&) {
        return {};
    }
}

bool VariableTreeCtrl::viewportEvent(QEvent* event) {
    // Tool-tip events arrive at the viewport, so they are caught here; what AnswerTip declines
    // goes on to the base class.
    if (tree_items::AnswerTip(event, viewport(), [this](const QPoint& p) { return TipText(LabelItemAt(p)); }))
        return true;
    return QTreeWidget::viewportEvent(event);
}
