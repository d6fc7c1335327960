// The query builder sheet: a "Row" and a "Column" page, each a builder window over its own model. Edit
// Subset opens it on the two queries of a subset and refuses queries that read the subset itself; the
// query dialog opens it as "Visual Query".
#pragma once

#include <QString>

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

// The current layer and subset of the view the builder starts new leaves from.
struct QueryViewContext {
    script::VariableRecord* layer = nullptr;
    script::VariableRecord* subset = nullptr;
};

class QueryBuilderDlg;

class QueryBuildersPage : public ResizePropPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 312, kBuilderId = 30757 };
    QueryBuildersPage(QueryBuilderModel& model, bool rows, session::Session& session,
                      const QueryViewContext& view, const QString& caption, QueryBuilderDlg& sheet);
    quon::SubsetQueryBuilderWnd* Builder() const { return builder_; }
    // The sheet's check decides.
    int OnApply() override;

protected:
    void OnInitDialog() override;

private:
    QueryBuilderDlg& sheet_;
    quon::SubsetQueryBuilderWnd* builder_;
};

class QueryBuilderDlg : public ResizePropSheet {
    Q_OBJECT
public:
    // subset: the variable of the subset being edited, none for a sheet that edits no subset.
    QueryBuilderDlg(QueryBuilderModel& rowModel, QueryBuilderModel& columnModel,
                    script::VariableRecord* subset, session::Session& session, const QueryViewContext& view,
                    const QString& title, QWidget* parent = nullptr, int firstPage = 0);

    QueryBuildersPage* RowPage() const { return row_; }
    QueryBuildersPage* ColumnPage() const { return column_; }

    // A page was confirmed: 1 accepts, 0 refuses a query that reads the edited subset (with the warning
    // of a circular reference).
    int OnPageApplied();

protected:
    void OnInitDialog() override;

private:
    QueryBuildersPage* row_;
    QueryBuildersPage* column_;
    script::VariableRecord* subset_;
    QueryBuilderModel& rowModel_;
    QueryBuilderModel& columnModel_;
};
