// The caption dialog: one edit field between the prompt and the buttons.
#include "views/plots/caption_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/control_id.h"

namespace views {

// Asks for one line of text: the constructor shows the given caption in the edit field, and the
// public caption member takes the edited text only when the dialog is accepted, so after Cancel it
// still holds the text passed in.
CaptionDlg::CaptionDlg(const std::string& text, QWidget* parent) : QDialog(parent), caption(text) {
    setWindowTitle(tr("Caption"));
    platform::qt::SetControlId(this, kDialogId);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Set the caption. Leave empty for generated default."), this));
    edit_ = new QLineEdit(QString::fromStdString(text), this);
    platform::qt::SetControlId(edit_, kEditId);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    platform::qt::SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    platform::qt::SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(320, sizeHint().height());
}

void CaptionDlg::accept() {
    // Stored before the base call, which ends the dialog, so the caller finds the new text once
    // exec returns.
    caption = edit_->text().toStdString();
    QDialog::accept();
}

} // namespace views
