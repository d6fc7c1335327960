// The tree of the session's variables, grouped by the registry group and the kind of their value type.
#pragma once

#include <vector>

#include <QString>
#include <QTreeWidget>

#include "platform/qt/image_list.h"
#include "script/ide/tree_notify.h"

namespace script {
class VariableRecord;
}

// Group nodes carry 100 + the registry group, kind nodes the kind number (0 to 7), leaves the variable
// record. The tree holds references to the records, so its owner refills it before they go away.
class VariableTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit VariableTreeCtrl(TreeNotifyTarget* owner = nullptr, QWidget* parent = nullptr);

    // Not owned; may be null.
    void SetOwner(TreeNotifyTarget* owner) { owner_ = owner; }
    // Copies the list (unless it is the tree's own) and refills with `selected` selected.
    void SetVariables(const std::vector<script::VariableRecord*>& variables,
                      script::VariableRecord* selected = nullptr);
    const std::vector<script::VariableRecord*>& Variables() const { return variables_; }
    // Rebuilds the tree; with an empty list the tree keeps what it shows.
    void Refill(script::VariableRecord* selected = nullptr);
    // The kind node (under its group node) for a variable's value type, inserted in tree order when
    // missing.
    QTreeWidgetItem* TypeNode(const script::VariableRecord& variable);

    static bool IsVariableLeaf(const QTreeWidgetItem* item);
    // The item data of a group or kind node (100 + group, or the kind); -1 for a leaf or null.
    static int NodeDataOf(const QTreeWidgetItem* item);
    static script::VariableRecord* VariableOf(const QTreeWidgetItem* item);
    static int ImageOf(const QTreeWidgetItem* item);
    // The selected variable, or null.
    script::VariableRecord* SelectedVariable() const;
    // The leaf of a variable, or null.
    QTreeWidgetItem* FindVariable(const script::VariableRecord* variable) const;

    // The group node's text for a registry group; empty for a group without a name.
    static QString GroupName(int group);
    // The tip of a variable leaf: name, the comment when there is one, the printed value, one a line;
    // empty for other items or when the value cannot be printed.
    static QString TipText(const QTreeWidgetItem* item);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void OnCurrentItemChanged(QTreeWidgetItem* current);
    QTreeWidgetItem* LabelItemAt(const QPoint& viewportPos) const;
    QTreeWidgetItem* FindOrAddNode(QTreeWidgetItem* parent, int nodeData, const QString& text, int image);

    std::vector<script::VariableRecord*> variables_;
    TreeNotifyTarget* owner_;
    platform::qt::ImageList images_;
    bool refilling_ = false;
};
