// Dialog 889 "Query" over one SQL condition: what it shows, and what OK takes back. The workbench draws it.
#pragma once

#include <string>
#include <vector>

class SqlQuery;

// What the dialog shows and, after OK, what the user left in it.
struct SqlQueryChoice {
    // Combo 1069 (editable): the offered columns and the column text.
    std::vector<std::string> columns;
    std::string column;
    // Combo 1070: the operators of the kind; selected is -1 when none is.
    std::vector<std::string> operators;
    int selected = -1;
    // Edit 1007.
    std::string value;
};

// The builder of dialog 890 offers the condition dialog through this interface beside its BuilderContext.
class SqlQueryEditor {
public:
    virtual ~SqlQueryEditor() = default;
    // Shows the dialog preset with the choice; true on OK with the user's choice left in it.
    virtual bool EditSqlQuery(SqlQueryChoice& choice) = 0;
};

class SqlQueryDlg {
public:
    explicit SqlQueryDlg(SqlQuery& query) : query_(&query) {}

    // The dialog's start: a stored code the kind does not offer selects no operator.
    SqlQueryChoice Start() const;
    // OK: a typed column name is taken as it stands; no selected operator stores -1.
    void Ok(const SqlQueryChoice& choice);
    // Start, the editor, and Ok when confirmed; the answer is whether it was.
    bool Run(SqlQueryEditor& editor);

private:
    SqlQuery* query_;
};
