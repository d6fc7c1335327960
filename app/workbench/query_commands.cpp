// The selection-from-query commands.
#include "app/workbench/query_commands.h"

#include <QEventLoop>
#include <memory>
#include <optional>
#include <utility>

#include "app/workbench/application.h"
#include "app/workbench/calculation_control.h"
#include "app/workbench/main_frame.h"
#include "app/workbench/row_col_terms_ui.h"
#include "app/workbench/selection_commands.h"
#include "query/tquery.h"
#include "session/calculation_interface.h"
#include "session/query_calc.h"
#include "session/selection.h"
#include "session/session.h"
#include "query/ui/query_dialog.h"
#include "session/matrix_repr.h"

namespace frame {

using session::KSelection;
using session::Session;

// The frame's list of children is the only record of the kept dialogs, so no separate pointer can
// outlive a deleted one. isRow tells the two axes apart.
QueryDialog* KeptQueryDialog(CMainFrame& frame, bool rows) {
    for (QueryDialog* dialog : frame.findChildren<QueryDialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (dialog->isRow == rows) return dialog;
    return nullptr;
}

void DeleteQueryDialogs(CMainFrame& frame) {
    // An axis whose dialog was never made gives null, and deleting null does nothing.
    delete KeptQueryDialog(frame, false);
    delete KeptQueryDialog(frame, true);
}

// Returns true only after the calculation ran to its end and the selections were adapted. No
// usable query, a calculation that does not start and one that reports false each give false.
bool ApplyQueriesAndWait(CMainFrame& frame, const quon::Tquery* rowQuery, const quon::Tquery* columnQuery, int mode,
                         QWidget* waiting) {
    Session& session = frame.GetSession();
    auto calculation = std::make_unique<session::CalculationInterface>(&session);
    bool any = false;
    for (const auto& [query, rows] : {std::pair{rowQuery, true}, std::pair{columnQuery, false}})
        if (KSelection* selection = query ? session.GetSelection(rows) : nullptr) {
            // Each query is cloned, so the calculation does not depend on the caller's objects.
            // Both axes go into one calculation and are waited for together.
            calculation->AddCalculation(
                std::make_unique<thread::QueryCalc>(calculation.get(), *selection, query->CloneQuery(), mode));
            any = true;
        }
    if (!any) return false;
    // The dialog waits in its own loop while the progress window, modal over it, offers Interrupt.
    QEventLoop loop;
    // Empty until the callback has run. That separates a calculation that has not finished from
    // one that finished with false.
    std::optional<bool> outcome;
    if (!frame.Calculations().StartCalculation(
            std::move(calculation),
            [&](bool ran) {
                outcome = ran;
                loop.quit();
            },
            waiting))
        return false;
    // The callback may already have come during StartCalculation. A quit sent before exec has no
    // effect, so entering the loop then would wait for an end that is past.
    if (!outcome) loop.exec();
    if (!*outcome) return false;
    if (rowQuery && columnQuery)
        AdaptSelections(frame);
    else if (rowQuery)
        AdaptRowSelections(frame);
    else
        AdaptColSelections(frame);
    return true;
}

// Returns true for both ids even if the person cancels, because the result says whose command it
// was and not how it ended.
bool HandleQueryCommand(CMainFrame& frame, int id) {
    if (id != 32954 && id != 805) return false;
    const bool rows = id == 32954;
    QueryDialog* dialog = KeptQueryDialog(frame, rows);
    if (!dialog) {
        const std::string caption = (rows ? RowWord(false) : ColumnWord(false)) + " Query";
        // Owned by the frame, so it goes with it at exit.
        dialog = new QueryDialog(rows, frame.GetSession(), &frame.Graphics(), QString::fromStdString(caption),
                                 &frame);
        // The lambda keeps the dialog pointer and a reference to the frame. The dialog holds the
        // lambda and is itself a child of the frame, so neither is used after its end.
        dialog->SetApplier([&frame, dialog](std::unique_ptr<quon::Tquery> row, std::unique_ptr<quon::Tquery> column,
                                            int mode) { ApplyQueriesAndWait(frame, row.get(), column.get(), mode, dialog); });
        // Stored queries are the person's files: they live with the custom definitions, never beside the
        // program, whose folder an installed program cannot write.
        dialog->storedQueryFolder = BaseApp::GetStartupDir();
        ApplyRowColTerms(*dialog);
    }
    dialog->exec();
    return true;
}

} // namespace frame
