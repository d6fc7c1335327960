// The tree items' name editor that hands the typed text on after the edit has ended.
#include "views/matrix/label_edit_delegate.h"

#include <QLineEdit>
#include <QPersistentModelIndex>

namespace views {

LabelEditDelegate::LabelEditDelegate(Ended ended, QObject* parent)
    : QStyledItemDelegate(parent), ended_(std::move(ended)) {}

void LabelEditDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || !ended_) return;
    const QPersistentModelIndex item(index);
    const QString text = line->text();
    // A modal box while the editor is still open would take its focus, and the lost focus ends the edit
    // again; from the event loop the editor has gone.
    QMetaObject::invokeMethod(
        const_cast<LabelEditDelegate*>(this),
        [this, item, text] {
            if (item.isValid()) ended_(item, text);
        },
        Qt::QueuedConnection);
}

} // namespace views
