// Dialog texts with numbered placeholders.
#include "foundation/ui/dlg_item_text.h"

#include "platform/qt/control_id.h"

DlgItemText::DlgItemText(int id, QWidget* dialog) {
    Read(id, dialog);
}

void DlgItemText::Read(int id, QWidget* dialog) {
    window = dialog;
    controlId = id;
    QWidget* control = platform::qt::FindControl(dialog, id);
    text = control ? platform::qt::ControlText(control).toStdString() : std::string();
}

// The control is looked up by id again on each call, not kept from Read, so one gone since then is
// skipped; the DlgItemText itself must still be alive here.
void DlgItemArgString::Apply() const {
    if (QWidget* control = platform::qt::FindControl(item_->window, item_->controlId))
        platform::qt::SetControlText(control, QString::fromStdString(text));
}
