// The selection-from-query commands.
#include "app/workbench/query_commands.h"

#include <memory>

#include "app/workbench/application.h"
#include "app/workbench/main_frame.h"
#include "app/workbench/row_col_terms_ui.h"
#include "app/workbench/selection_commands.h"
#include "query/tquery.h"
#include "query/ui/query_dialog.h"
#include "session/matrix_repr.h"

namespace frame {

QueryDialog* KeptQueryDialog(CMainFrame& frame, bool rows) {
    for (QueryDialog* dialog : frame.findChildren<QueryDialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (dialog->isRow == rows) return dialog;
    return nullptr;
}

void DeleteQueryDialogs(CMainFrame& frame) {
    delete KeptQueryDialog(frame, false);
    delete KeptQueryDialog(frame, true);
}

bool HandleQueryCommand(CMainFrame& frame, int id) {
    if (id != 32954 && id != 805) return false;
    const bool rows = id == 32954;
    QueryDialog* dialog = KeptQueryDialog(frame, rows);
    if (!dialog) {
        const std::string caption = (rows ? RowWord(false) : ColumnWord(false)) + " Query";
        // Owned by the frame, so it goes with it at exit.
        dialog = new QueryDialog(rows, frame.GetSession(), &frame.Graphics(), QString::fromStdString(caption),
                                 &frame);
        dialog->SetApplier([&frame](std::unique_ptr<quon::Tquery> row, std::unique_ptr<quon::Tquery> column,
                                    int mode) { ApplyQueries(frame, row.get(), column.get(), mode); });
        dialog->storedQueryFolder = BaseApp::StartDir();
        ApplyRowColTerms(*dialog);
    }
    dialog->exec();
    return true;
}

} // namespace frame
