// The layer bar: the docking bar of the data-matrix windows whose tree lists the session's layers. A name
// edited in the tree is handed to the frame and never written into the tree by the edit itself: the tree
// shows a new name only once the session took it.
#pragma once

#include <QTreeWidget>
#include <string>

#include "app/workbench/frame/control_bars.h"

namespace session {
class Session;
} // namespace session

namespace script {
class VariableRecord;
}

namespace frame {

// Tree items carry their variable as item data.
script::VariableRecord* ItemVariable(const QTreeWidgetItem* item);

// Bar "Layer Window": tree 61219.
class LayerBar : public XmlStreamControlBar {
    Q_OBJECT
public:
    static constexpr int kTreeId = 61219;
    explicit LayerBar(QWidget* parent = nullptr);
    QTreeWidget* Tree() const { return tree_; }
    // The item of the layer, or null when the tree does not list it yet.
    QTreeWidgetItem* ItemOf(const script::VariableRecord* layer) const;
    // Adds the layer at `row` among the items (at the end when it is beyond them) with the picture of its
    // lock state; gives its item.
    QTreeWidgetItem* AddItem(script::VariableRecord& layer, bool locked = false, int row = -1);
    // Every item's picture shows whether its layer is locked now: a lock may change at any time.
    void RefreshLockStates(const session::Session& session);
    // The lock state an item's picture shows.
    static bool ShowsLocked(const QTreeWidgetItem* item);
    // Takes out the items whose layers the session no longer has.
    void RemoveGone(const session::Session& session);
    // Selects the layer's item without telling the frame.
    void SelectQuietly(const script::VariableRecord* layer);

signals:
    void selectionChanged(script::VariableRecord* layer);
    void labelEdited(script::VariableRecord* layer, const QString& text);

private:
    QTreeWidget* tree_;
    bool quiet_ = false;
};

} // namespace frame
