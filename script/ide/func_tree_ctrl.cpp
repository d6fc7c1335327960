// The function trees fill themselves from the function tables, parents first, and keep each parent's
// children ordered by re-sorting them whenever a category node is added.
#include "script/ide/func_tree_ctrl.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

#include "platform/qt/control_id.h"
#include "script/core/function_table.h"
#include "script/core/type_registry.h"
#include "script/ide/tree_items.h"

namespace {

using tree_items::IsLeaf;

// Categories first, in id order; functions by name as unsigned bytes ("B" before "a"); a function
// without a name equals every other function.
bool TreeLess(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    const bool leafA = IsLeaf(a), leafB = IsLeaf(b);
    // When just one of the two is a function, a comes first exactly if b is that function.
    if (leafA != leafB) return leafB;
    if (!leafA) return FuncClassTreeCtrl::CategoryIdOf(a) < FuncClassTreeCtrl::CategoryIdOf(b);
    const script::KFunction* fa = FuncClassTreeCtrl::FunctionOf(a);
    const script::KFunction* fb = FuncClassTreeCtrl::FunctionOf(b);
    if (!fa || !fb || fa->GetName().empty() || fb->GetName().empty()) return false;
    // char_traits<char> compares as unsigned char.
    return fa->GetName().compare(fb->GetName()) < 0;
}

// The index is stored beside the icon because an icon cannot be turned back into its index, and
// CategoryNode later recognises categories by it.
void SetImage(QTreeWidgetItem* item, const platform::qt::ImageList& images, int image) {
    item->setData(0, tree_items::kImageRole, image);
    item->setIcon(0, images.Icon(image));
}

} // namespace

// ------------------------------------------------------------------------------------ FuncClassTreeCtrl

FuncClassTreeCtrl::FuncClassTreeCtrl(script::FunctionTable* scope, QWidget* parent)
    : QTreeWidget(parent), scope_(scope) {
    // The position in this list becomes the image index, so the order has to agree with the image
    // constants used in ImageForKind and AppendCategory.
    images_.Create(16, 16);
    for (int id : {377, 381, 380, 379, 382})
        images_.Add(platform::qt::ResourceIcon(id));
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(true);
}

bool FuncClassTreeCtrl::Qualifies(const std::string& name) {
    return tree_items::ShowsName(name);
}

// Kinds without a case of their own, such as 5, get the kOutsideImage picture.
int FuncClassTreeCtrl::ImageForKind(int kind) {
    switch (kind) {
    case 0:
        return kPlainImage;
    case 4:
        return kWindowImage;
    case 6:
        return kWindowOutsideImage;
    default:
        return kOutsideImage;
    }
}

// Collects the functions of a scope and all its ancestors, outermost table first: for C inside B
// inside A the order is A, B, C. Nothing is merged, so a name present in two tables is listed
// twice.
script::FunctionList FuncClassTreeCtrl::ListFunctions(const script::FunctionTable& scope,
                                                      const script::KType* filter) {
    std::vector<const script::FunctionTable*> chain;
    for (const script::FunctionTable* t = &scope; t; t = t->Parent())
        chain.push_back(t);
    script::FunctionList list;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (script::FunctionPtr& f : (*it)->Functions()) {
            // A null filter lets everything through. With a filter, a function without a return
            // type is left out.
            if (filter && !(f->ReturnType() && f->ReturnType()->IsSameType(filter))) continue;
            list.push_back(std::move(f));
        }
    return list;
}

bool FuncClassTreeCtrl::IsCategoryNode(const QTreeWidgetItem* item) {
    return item && !IsLeaf(item);
}

int FuncClassTreeCtrl::CategoryIdOf(const QTreeWidgetItem* item) {
    return tree_items::NodeData(item);
}

// TipText and the double click rely on a null result for a category or for no item at all.
script::KFunction* FuncClassTreeCtrl::FunctionOf(const QTreeWidgetItem* item) {
    return tree_items::LeafPointer<script::KFunction>(item);
}

int FuncClassTreeCtrl::ImageOf(const QTreeWidgetItem* item) {
    return tree_items::Image(item);
}

// Goes down one category level per name and gives null as soon as a level has no match. Functions
// of the same name are passed over, and an empty path also gives null rather than the root.
QTreeWidgetItem* FuncClassTreeCtrl::FindPath(const std::vector<std::string>& names) const {
    QTreeWidgetItem* node = Root();
    for (const std::string& name : names) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i)
            if (IsCategoryNode(node->child(i)) && node->child(i)->text(0) == QString::fromStdString(name))
                next = node->child(i);
        if (!next) return nullptr;
        node = next;
    }
    return node == Root() ? nullptr : node;
}

// A null parent means the root. The item goes to the end; putting it in order is left to the
// caller, through SortChildren.
QTreeWidgetItem* FuncClassTreeCtrl::AppendCategory(QTreeWidgetItem* parent,
                                                   const script::CategoryEntry& entry) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(entry.name));
    tree_items::MakeNode(item, entry.id);
    SetImage(item, images_, kCategoryImage);
    (parent ? parent : Root())->addChild(item);
    return item;
}

// The leaf holds the function's address, not a copy, so the function has to outlive the item. The
// children are not sorted here.
QTreeWidgetItem* FuncClassTreeCtrl::AppendFunction(QTreeWidgetItem* parent, script::KFunction& function) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(function.GetName()));
    tree_items::MakeLeaf(item, &function);
    SetImage(item, images_, ImageForKind(function.Kind()));
    (parent ? parent : Root())->addChild(item);
    return item;
}

void FuncClassTreeCtrl::SortChildren(QTreeWidgetItem* parent) {
    if (!parent) parent = Root();
    // takeChildren detaches the items without deleting them, so pointers to them stay valid across
    // the sort. Being stable, the sort leaves items that compare equal in their earlier order.
    QList<QTreeWidgetItem*> children = parent->takeChildren();
    std::stable_sort(children.begin(), children.end(), TreeLess);
    parent->addChildren(children);
}

// Finds or creates the category directly below the parent. Only the id is compared, not the name,
// and only among that parent's children: id 7 under two different parents gives two nodes.
QTreeWidgetItem* FuncClassTreeCtrl::CategoryNode(const script::CategoryEntry& entry,
                                                 QTreeWidgetItem* parent) {
    QTreeWidgetItem* p = parent ? parent : Root();
    for (int i = 0; i < p->childCount(); ++i) {
        QTreeWidgetItem* child = p->child(i);
        if (ImageOf(child) == kCategoryImage && CategoryIdOf(child) == entry.id) return child;
    }
    QTreeWidgetItem* node = AppendCategory(p, entry);
    SortChildren(p);
    return node;
}

// Starts a rebuild that EndRefill must finish, as the tree does not repaint in between. clear()
// deletes the items, so item pointers from before are dead. Setting filled_ keeps showEvent from
// filling the tree again.
void FuncClassTreeCtrl::BeginRefill() {
    setUpdatesEnabled(false);
    clear();
    filled_ = true;
}

void FuncClassTreeCtrl::EndRefill() {
    setUpdatesEnabled(true);
    viewport()->update();
}

// Fills the tree with categories alone; the functions only decide which categories appear. Without
// a scope nothing happens and filled_ stays as it was, so a later show tries again.
void FuncClassTreeCtrl::Refill() {
    if (!scope_) return;
    const script::FunctionList functions = ListFunctions(*scope_, nullptr);
    BeginRefill();
    for (const script::FunctionPtr& f : functions) {
        if (!Qualifies(f->GetName())) continue;
        QTreeWidgetItem* parent = Root();
        for (const script::CategoryEntry& c : f->GetCategories()) {
            // kCategoryNone ends the path, so a function that starts with it adds no node.
            if (c.id == script::kCategoryNone) break;
            parent = CategoryNode(c, parent);
        }
    }
    EndRefill();
}

void FuncClassTreeCtrl::showEvent(QShowEvent* event) {
    // Creation fills the tree once, unless its owner filled it already.
    if (!filled_) Refill();
    QTreeWidget::showEvent(event);
}

// ----------------------------------------------------------------------------------------- FuncTreeCtrl

FuncTreeCtrl::FuncTreeCtrl(script::FunctionTable* scope, const script::KType* filter,
                           TreeNotifyTarget* notify, QWidget* parent)
    : FuncClassTreeCtrl(scope, parent), filter_(filter), notify_(notify) {
    // The right button opens the filter menu; the context-menu request goes nowhere.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Lets the widget receive mouse moves while no button is held.
    setMouseTracking(true);
}

void FuncTreeCtrl::Create(QWidget* parent) {
    setParent(parent);
    platform::qt::SetControlId(this, kControlId);
    // Qt hides a widget when its parent is set, so it has to be shown again. Showing it is also
    // what triggers the first fill.
    show();
}

// Unlike the base class, this adds the functions as leaves. Categories are made only on the way to
// a function that passed the filter and the name test, so no empty ones appear.
void FuncTreeCtrl::Refill() {
    if (!Scope()) return;
    const script::FunctionList functions = ListFunctions(*Scope(), filter_);
    BeginRefill();
    // Keyed by (parent category id or -1 at the root, category id): two paths that reach one category under
    // parents of one id share the node.
    std::map<std::pair<int, int>, QTreeWidgetItem*> nodes;
    for (const script::FunctionPtr& f : functions) {
        if (!Qualifies(f->GetName())) continue;
        QTreeWidgetItem* parent = Root();
        int parentId = -1;
        bool placed = false;
        for (const script::CategoryEntry& c : f->GetCategories()) {
            if (c.id == script::kCategoryNone) break;
            // A path of categories 3, 5 uses the keys (-1, 3) and (3, 5). A later path 3, 8 finds
            // (-1, 3) again and adds only (3, 8). Sorting moves the items without replacing them,
            // so the stored pointers stay good.
            const std::pair<int, int> key(parentId, c.id);
            auto it = nodes.find(key);
            if (it == nodes.end()) {
                QTreeWidgetItem* node = AppendCategory(parent, c);
                SortChildren(parent);
                it = nodes.emplace(key, node).first;
            }
            parent = it->second;
            parentId = c.id;
            placed = true;
        }
        // A function with no category before kCategoryNone is left out instead of being put at the
        // root.
        if (placed) AppendFunction(parent, *f);
    }
    EndRefill();
}

// "All" has to stay first, since RunFilterMenu draws its separator after index 0. Its null type is
// what switches the filter off.
std::vector<FuncTreeCtrl::FilterChoice> FuncTreeCtrl::FilterChoices() {
    std::vector<FilterChoice> choices{{QStringLiteral("All"), nullptr}};
    script::TypeRegistry& registry = script::TypeRegistry::Root();
    for (const std::string& name : registry.Names()) {
        // The test for an empty name also guards text[0] below. Names are shown with one capital:
        // "STRING" becomes "String".
        if (name.empty() || name[0] == '_') continue;
        const script::TypeRegistry::Entry* entry = registry.FindByName(name);
        if (!entry || !entry->type) continue;
        QString text = QString::fromStdString(name).toLower();
        text[0] = text[0].toUpper();
        choices.push_back({text, entry->type});
    }
    return choices;
}

// Rebuilds the tree even when the type is the one already set.
void FuncTreeCtrl::ApplyFilterChoice(const script::KType* type) {
    filter_ = type;
    Refill();
}

QString FuncTreeCtrl::TipText(const QTreeWidgetItem* item) {
    const script::KFunction* f = FunctionOf(item);
    if (!f) return {};
    return QString::fromStdString(f->GetSignature() + "\n" + f->GetHelp());
}

// Each action carries its index into choices, from which the type is looked up. A menu closed
// without a choice gives null, the same value as "All".
const script::KType* FuncTreeCtrl::RunFilterMenu(const QPoint& globalPos) {
    QMenu menu(this);
    const std::vector<FilterChoice> choices = FilterChoices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        QAction* a = menu.addAction(choices[i].text);
        a->setData(QVariant::fromValue(static_cast<qulonglong>(i)));
        a->setCheckable(true);
        a->setChecked(choices[i].type == filter_);
        if (i == 0) menu.addSeparator();
    }
    const QAction* chosen = menu.exec(globalPos);
    if (!chosen) return nullptr;
    return choices[static_cast<std::size_t>(chosen->data().toULongLong())].type;
}

// The menu runs and the tree is rebuilt before the base class sees the press, so the base class
// works on the new items.
void FuncTreeCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        ApplyFilterChoice(RunFilterMenu(event->globalPosition().toPoint()));
    FuncClassTreeCtrl::mousePressEvent(event);
}

// itemAt also finds an item from the indentation to its left, where the expand arrow is. The
// rectangle test excludes that area, so neither tips nor inserts start there.
QTreeWidgetItem* FuncTreeCtrl::LabelItemAt(const QPoint& viewportPos) const {
    QTreeWidgetItem* item = itemAt(viewportPos);
    if (!item || !visualItemRect(item).contains(viewportPos)) return nullptr;
    return item;
}

// The base class goes first, so a double click still expands a category. Only a function's bare
// name is sent on, and without a notify target nothing is.
void FuncTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    FuncClassTreeCtrl::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const script::KFunction* f = FunctionOf(LabelItemAt(event->position().toPoint()));
    if (f && notify_) notify_->OnInsertText(f->GetName());
}

bool FuncTreeCtrl::viewportEvent(QEvent* event) {
    // Points arrive in viewport coordinates, as LabelItemAt expects. An event that AnswerTip does
    // not take goes on to the base class, which needs it for painting and mouse handling.
    if (tree_items::AnswerTip(
            event, viewport(), [this](const QPoint& p) { return TipText(LabelItemAt(p)); }, 15000))
        return true;
    return FuncClassTreeCtrl::viewportEvent(event);
}
