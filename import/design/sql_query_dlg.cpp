// The condition dialog's start and OK over one SQL condition.
#include "import/design/sql_query_dlg.h"

#include "import/design/sql_query.h"

// Copies a condition into a choice, lets the editor change it and copies it back only on
// confirmation. The selected position and the compare code are the same number.
SqlQueryChoice SqlQueryDlg::Start() const {
    SqlQueryChoice choice;
    choice.columns = query_->columns;
    choice.column = query_->column;
    choice.operators = query_->Operators();
    const int count = static_cast<int>(choice.operators.size());
    choice.selected = query_->compare >= 0 && query_->compare < count ? query_->compare : -1;
    choice.value = query_->value;
    return choice;
}

void SqlQueryDlg::Ok(const SqlQueryChoice& choice) {
    query_->column = choice.column;
    query_->value = choice.value;
    // The bound comes from the condition, not from the choice's list: a value query has 7
    // operators, so position 7 becomes -1.
    const int count = static_cast<int>(query_->Operators().size());
    query_->compare = choice.selected >= 0 && choice.selected < count ? choice.selected : -1;
}

bool SqlQueryDlg::Run(SqlQueryEditor& editor) {
    SqlQueryChoice choice = Start();
    if (!editor.EditSqlQuery(choice)) return false;
    Ok(choice);
    return true;
}
