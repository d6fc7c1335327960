// The editor of a tree item's name that never writes the typed text into the item: the text goes to the
// tree's owner, which renames the variable, and the tree then shows the session's name.
#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace views {

// Ends an edit by handing the typed text on once the view has closed the editor, so that what the
// receiver does (a box that refuses the name among it) cannot end the same edit a second time. Escape
// hands on nothing.
class LabelEditDelegate : public QStyledItemDelegate {
public:
    using Ended = std::function<void(const QModelIndex& index, const QString& text)>;
    LabelEditDelegate(Ended ended, QObject* parent);
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    Ended ended_;
};

} // namespace views
