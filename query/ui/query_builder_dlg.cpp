// The builder sheet and its pages; the circular check compares the variables a query reads with the
// edited subset by identity.
#include "query/ui/query_builder_dlg.h"

#include <algorithm>

#include <QPushButton>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "query/query_builder_model.h"
#include "query/ui/query_builder_window.h"
#include "script/core/error.h"
#include "script/core/variable_record.h"

QueryBuildersPage::QueryBuildersPage(QueryBuilderModel& model, bool rows, session::Session& session,
                                     const QueryViewContext& view, const QString& caption,
                                     QueryBuilderDlg& sheet)
    : ResizePropPage(caption), sheet_(sheet) {
    platform::qt::SetControlId(this, kTemplateId);
    // 341 by 242 dialog units.
    setMinimumSize(520, 400);
    // The page is the builder's Qt parent and deletes it; builder_ is only a plain pointer to it.
    builder_ = new quon::SubsetQueryBuilderWnd(model, session, this);
    builder_->SetViewContext(view.layer, view.subset, rows);
    platform::qt::SetControlId(builder_, kBuilderId);
    builder_->setGeometry(0, 0, 510, 390);
}

void QueryBuildersPage::OnInitDialog() {
    // Leaves 10 pixels free at the right and bottom, so a page of 520 by 400 gives 510 by 390. The
    // lower bound of 1 keeps the size positive on a very small page.
    builder_->setGeometry(0, 0, std::max(1, width() - 10), std::max(1, height() - 10));
    builder_->show();
    GetAnchor(kBuilderId, anchor::Left | anchor::Right | anchor::Top | anchor::Bottom);
    RecordAll(this);
}

int QueryBuildersPage::OnApply() {
    // The page passes the question to the sheet, so confirming either page checks the row query
    // and the column query together.
    return sheet_.OnPageApplied();
}

QueryBuilderDlg::QueryBuilderDlg(QueryBuilderModel& rowModel, QueryBuilderModel& columnModel,
                                 script::VariableRecord* subset, session::Session& session,
                                 const QueryViewContext& view, const QString& title, QWidget* parent,
                                 int firstPage)
    : ResizePropSheet(title, parent, firstPage), subset_(subset), rowModel_(rowModel),
      columnModel_(columnModel) {
    // The sheet is still under construction when it passes itself on; the page's constructor only
    // keeps the reference and calls nothing on it.
    row_ = new QueryBuildersPage(rowModel, true, session, view, "Row", *this);
    column_ = new QueryBuildersPage(columnModel, false, session, view, "Column", *this);
    AddPage(row_);
    AddPage(column_);
    if (auto* apply = platform::qt::FindControl<QPushButton>(this, kApplyId)) apply->hide();
}

void QueryBuilderDlg::OnInitDialog() {
    // The base runs first, because the enlargement is added to the size it leaves: 500 by 450
    // becomes 600 by 550.
    ResizePropSheet::OnInitDialog();
    // 50 pixels larger on every side; where it stands is left to the placement over the owner.
    resize(size() + QSize(100, 100));
}

int QueryBuilderDlg::OnPageApplied() {
    // Without an edited subset no query can refer back to it, so all are accepted.
    if (!subset_) return 1;
    for (const QueryBuilderModel* model : {&rowModel_, &columnModel_}) {
        const std::unique_ptr<quon::Tquery> query = model->Result();
        // A model without a result has nothing to check, and the loop goes on to the other axis.
        if (!query) continue;
        script::VariableList used;
        query->CollectDependencies(used);
        // Comparing record pointers rather than names means that only the edited subset's own
        // record counts as a circular reference.
        if (std::any_of(used.begin(), used.end(), [this](const auto& e) { return e.variable == subset_; })) {
            platform::qt::ShowBox(this, KCircularRef(subset_->name).what(),
                                  message_box::Ok | message_box::IconWarning);
            // The first hit ends the check, so one warning appears even when both queries read the
            // subset.
            return 0;
        }
    }
    return 1;
}
