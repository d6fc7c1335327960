/*
 * Shows an undo or redo stack as a pop-up list, the stack's last element on row 0, so that row n
 * stands for n + 1 steps counted from the top. Moving the row rewrites the count on the confirm
 * button; the button or a double-click keeps the row for Chosen() and ends the dialog with result
 * 1. No step is undone or redone here.
 */
#include "app/workbench/frame/undo_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "session/action_manager.h"

using session::ActionImpl;

namespace frame {

UndoDialog::UndoDialog(const std::deque<std::shared_ptr<ActionImpl>>& stack, bool undo, QWidget* parent,
                       QPoint at)
    // A popup: a click anywhere outside it closes it without a step, as a drop-down list does.
    : QDialog(parent, Qt::Popup), prefix_(undo ? "Undo " : "Redo ") {
    setObjectName("297");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(kListId));
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    confirm_ = new QPushButton(prefix_.trimmed(), this);
    confirm_->setObjectName(QString::number(kConfirmId));
    confirm_->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName("2");
    buttons->addWidget(confirm_, 2);
    buttons->addWidget(cancel, 1);
    layout->addLayout(buttons);
    resize(206, 172);
    move(at);
    // The next step to take comes first.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        list_->addItem(QString::fromStdString(*it ? (*it)->Label() : std::string()));
    if (list_->count() > 0) list_->setCurrentRow(0);
    // The row was set before the signal below is connected, so the count has to be written once by
    // hand.
    UpdateConfirm();
    connect(list_, &QListWidget::currentRowChanged, this, [this] { UpdateConfirm(); });
    connect(list_, &QListWidget::itemDoubleClicked, confirm_, &QPushButton::click);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        chosen_ = list_->currentRow();
        done(1);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Row 2 with the prefix "Undo " gives "Undo 3 item(s)"; the prefix brings its own space.
void UndoDialog::UpdateConfirm() {
    confirm_->setText(QString("%1%2 item(s)").arg(prefix_).arg(std::max(0, list_->currentRow()) + 1));
}

} // namespace frame
