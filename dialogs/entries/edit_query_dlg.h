// "Edit Query" (dialog 800): the graphic query builder over one query, for the groups dialog's "Edit group
// query". After OK the model's first tree is the edited query.
#pragma once

#include "dialogs/resize_dialog.h"

class QueryBuilderModel;
namespace script {
class VariableRecord;
}
namespace session {
class Session;
}
namespace quon {
class SubsetQueryBuilderWnd;
}

class EditQueryDlg : public ResizeDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 800, kBuilderId = 30757 };
    // layer, subset: the view's current ones, which new leaves start from; rows: the axis they select.
    EditQueryDlg(QueryBuilderModel& model, bool rows, session::Session& session,
                 script::VariableRecord* layer, script::VariableRecord* subset, QWidget* parent = nullptr);
    std::string SettingName() const override { return "EditQueryDlg"; }
    quon::SubsetQueryBuilderWnd* Builder() const { return builder_; }

protected:
    void OnInitDialog() override;

private:
    quon::SubsetQueryBuilderWnd* builder_;
    QWidget* ok_;
};
