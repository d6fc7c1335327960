// The trees of script functions: the category tree, and the category tree with the functions as leaves.
#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QTreeWidget>

#include "platform/qt/image_list.h"
#include "script/core/function.h"
#include "script/ide/tree_notify.h"

namespace script {
class FunctionTable;
class KType;
} // namespace script

// The categories of the functions of a scope as nested nodes. Category nodes carry the category's id,
// function leaves the function; the tree holds references into the function tables, so its owner refills
// it before those functions go away.
class FuncClassTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // Pictures of the image list: 0 category, then the function kinds (see FuncTreeCtrl).
    enum : int {
        kCategoryImage = 0,
        kPlainImage = 1,
        kWindowImage = 2,
        kOutsideImage = 3,
        kWindowOutsideImage = 4
    };

    explicit FuncClassTreeCtrl(script::FunctionTable* scope, QWidget* parent = nullptr);

    // Not owned; null shows nothing. The owner may set it before the tree is first filled.
    void SetScope(script::FunctionTable* scope) { scope_ = scope; }
    script::FunctionTable* Scope() const { return scope_; }

    // Rebuilds the category tree; without a scope the tree keeps what it shows.
    virtual void Refill();
    // The child of `parent` (null: the root) that stands for the category, inserted in tree order when
    // missing.
    QTreeWidgetItem* CategoryNode(const script::CategoryEntry& entry, QTreeWidgetItem* parent);

    static bool IsCategoryNode(const QTreeWidgetItem* item);
    // The category id of a category node; -1 for a function leaf or null.
    static int CategoryIdOf(const QTreeWidgetItem* item);
    // The function of a leaf; null for a category node.
    static script::KFunction* FunctionOf(const QTreeWidgetItem* item);
    // The image index the item shows.
    static int ImageOf(const QTreeWidgetItem* item);
    // The node of a category path from the root (category names), or null.
    QTreeWidgetItem* FindPath(const std::vector<std::string>& names) const;

    const platform::qt::ImageList& Images() const { return images_; }

    // Whether a function of that name is shown: operators are not.
    static bool Qualifies(const std::string& name);
    // The functions of the scope's parents first (outermost first), then its own, each in table order; with
    // a type only those whose declared result is that same type.
    static script::FunctionList ListFunctions(const script::FunctionTable& scope,
                                              const script::KType* filter);
    // The image of a function leaf by the function's kind flags.
    static int ImageForKind(int kind);

protected:
    void showEvent(QShowEvent* event) override;
    // A new item at the end of parent's children (null: the root).
    QTreeWidgetItem* AppendCategory(QTreeWidgetItem* parent, const script::CategoryEntry& entry);
    QTreeWidgetItem* AppendFunction(QTreeWidgetItem* parent, script::KFunction& function);
    // Stable sort of parent's children in tree order: categories by id before functions by name.
    void SortChildren(QTreeWidgetItem* parent);
    QTreeWidgetItem* Root() const { return invisibleRootItem(); }
    void BeginRefill();
    void EndRefill();

private:
    script::FunctionTable* scope_;
    platform::qt::ImageList images_;
    bool filled_ = false;
};

// The function tree: category nodes with the functions as leaves, optionally only the functions of one
// result type. A double click on a function tells the notify window its name; a right click offers the
// result types as a filter.
class FuncTreeCtrl : public FuncClassTreeCtrl {
    Q_OBJECT
public:
    enum : int { kControlId = 999 };

    struct FilterChoice {
        QString text;
        const script::KType* type = nullptr; // null: "All"
    };

    FuncTreeCtrl(script::FunctionTable* scope, const script::KType* filter, TreeNotifyTarget* notify,
                 QWidget* parent = nullptr);

    // Makes the tree a visible child of `parent` under id 999 (the script editor's function bar).
    void Create(QWidget* parent);
    void Refill() override;

    void SetNotifyWindow(TreeNotifyTarget* notify) { notify_ = notify; }
    const script::KType* Filter() const { return filter_; }
    // The filter for the next refill.
    void SetFilter(const script::KType* type) { filter_ = type; }
    // The choices of the filter menu: "All", then the registered types in the registry's name order.
    static std::vector<FilterChoice> FilterChoices();
    // The chosen type (null: "All" or a dismissed menu) becomes the filter, then the tree refills.
    void ApplyFilterChoice(const script::KType* type);
    // The tip of a function leaf: signature, a line break and the help text; empty for other items.
    static QString TipText(const QTreeWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Shows the filter menu at a screen point and gives the chosen type (null for "All" or none).
    const script::KType* RunFilterMenu(const QPoint& globalPos);
    // The item whose label is under the point, or null.
    QTreeWidgetItem* LabelItemAt(const QPoint& viewportPos) const;

    const script::KType* filter_;
    TreeNotifyTarget* notify_;
};
