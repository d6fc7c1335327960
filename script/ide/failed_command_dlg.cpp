// The failure dialog only answers; the main frame does what the answer asks.
#include "script/ide/failed_command_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/qt/control_id.h"
#include "script/ide/command_display.h"

using platform::qt::SetControlId;

// Each button closes the dialog through done() with a Result value, which is what exec() returns:
// 1 for undo, 2 for edit, 100 for remove. These are not the control ids, as the remove button has
// id 1006.
FailedCommandDlg::FailedCommandDlg(script::KProgram program, std::string reason, bool canEdit, bool canRemove,
                                   QWidget* parent)
    : QDialog(parent), program_(std::move(program)) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Failure");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("The following command failed:", this));
    display_ = new QTextEdit(this);
    SetControlId(display_, kDisplayId);
    display_->setReadOnly(true);
    layout->addWidget(display_, 2);
    layout->addWidget(new QLabel("Reason:", this));
    reason_ = new QPlainTextEdit(QString::fromStdString(reason), this);
    SetControlId(reason_, kReasonId);
    reason_->setReadOnly(true);
    layout->addWidget(reason_, 1);
    auto* buttons = new QHBoxLayout;
    auto* undo = undo_ = new QPushButton("Undo last action", this);
    SetControlId(undo, kUndoId);
    undo->setDefault(true);
    // Only the label depends on canEdit. Both forms return kEdit, so the caller has to remember
    // which one it offered.
    auto* edit = edit_ = new QPushButton(canEdit ? "Edit failed command" : "Do Nothing", this);
    SetControlId(edit, kEditId);
    auto* remove = new QPushButton("Remove failed command", this);
    SetControlId(remove, kRemoveId);
    remove->setEnabled(canRemove);
    buttons->addWidget(undo);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
    connect(undo, &QPushButton::clicked, this, [this] { done(kUndo); });
    connect(edit, &QPushButton::clicked, this, [this] { done(kEdit); });
    connect(remove, &QPushButton::clicked, this, [this] { done(kRemove); });
    // The member is used here because the parameter was moved from in the initializer list.
    command_display::ShowReport(display_, program_);
    // Not resizable.
    setFixedSize(460, 320);
}

// Disabling the button is not enough: Return on a disabled default button does nothing in Qt, so
// the default moves to the second button as well.
void FailedCommandDlg::WithoutUndo() {
    undo_->setEnabled(false);
    undo_->setDefault(false);
    edit_->setDefault(true);
}
