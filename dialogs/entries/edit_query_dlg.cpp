// The builder fills the dialog above its buttons and grows with it.
#include "dialogs/entries/edit_query_dlg.h"

#include <algorithm>

#include <QPushButton>

#include "platform/qt/control_id.h"
#include "query/ui/query_builder_window.h"

using platform::qt::SetControlId;

// The builder edits the caller's model, so the model has to live as long as the dialog.
EditQueryDlg::EditQueryDlg(QueryBuilderModel& model, bool rows, session::Session& session,
                           script::VariableRecord* layer, script::VariableRecord* subset, QWidget* parent)
    : ResizeDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Edit Query");
    resize(720, 500);
    builder_ = new quon::SubsetQueryBuilderWnd(model, session, this);
    builder_->SetViewContext(layer, subset, rows);
    SetControlId(builder_, kBuilderId);
    auto* ok = new QPushButton("OK", this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    SetControlId(cancel, 2);
    // These places fit the 720 by 500 size set above: OK starts at 540, 468. The anchors below
    // find the buttons by their ids 1 and 2.
    ok->setGeometry(720 - 180, 500 - 32, 80, 24);
    cancel->setGeometry(720 - 90, 500 - 32, 80, 24);
    ok_ = ok;
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    GetAnchor(1, anchor::Right | anchor::Bottom);
    GetAnchor(2, anchor::Right | anchor::Bottom);
}

void EditQueryDlg::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    // The builder's height comes from the OK button, so the button must be placed first: with its
    // top at 468 the builder is 458 high. The floor of 1 keeps the size positive in a tiny dialog.
    builder_->setGeometry(10, 0, std::max(1, width() - 10), std::max(1, ok_->geometry().top() - 10));
    builder_->show();
    GetAnchor(kBuilderId, anchor::Left | anchor::Right | anchor::Top | anchor::Bottom);
    RecordAll(this);
    RecordMinSize(this);
}
