// The selection-from-query commands.
#include "app/workbench/commands/query_commands.h"

#include <QEventLoop>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <utility>

#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/commands/row_col_terms_ui.h"
#include "app/workbench/commands/selection_commands.h"
#include "query/tquery.h"
#include "session/calculation_interface.h"
#include "session/query_calc.h"
#include "session/selection.h"
#include "session/session.h"
#include "query/ui/query_dialog.h"
#include "query/ui/query_pages.h"
#include "session/matrix_repr.h"

namespace frame {

using session::KSelection;
using session::Session;

QueryDialog* KeptQueryDialog(CMainFrame& frame, bool rows) {
    for (QueryDialog* dialog : frame.findChildren<QueryDialog*>(QString(), Qt::FindDirectChildrenOnly))
        if (dialog->isRow == rows) return dialog;
    return nullptr;
}

namespace {

// What a query dialog holds apart from the session's variables: it outlives the dialog, which has to go with
// the session it points into, so the next session's dialog opens with the person's last values.
struct KeptQueryFields {
    int lastPage = 0;
    float valueMin = 0, valueMax = 0, errorMin = 0, errorMax = 0;
    std::uint32_t valueMismatches = 0, errorMismatches = 0, patternMismatches = 0;
    std::string text;
    int fieldIndex = 0, caseSensitive = 0, useRegex = 0;
    std::string expression;
    float percentage = 10.0f;
    int fitted = 1;
};

// Per frame and axis (true: rows).
std::map<std::pair<const CMainFrame*, bool>, KeptQueryFields>& KeptFields() {
    static std::map<std::pair<const CMainFrame*, bool>, KeptQueryFields> kept;
    return kept;
}

// Each kept field beside the dialog's own: keeping and restoring walk the one list, each way.
template <class Transfer>
void EachField(const QueryDialog& d, KeptQueryFields& k, Transfer transfer) {
    transfer(d.ValuePage().min, k.valueMin);
    transfer(d.ValuePage().max, k.valueMax);
    transfer(d.ValuePage().mismatches, k.valueMismatches);
    transfer(d.ErrorPage().min, k.errorMin);
    transfer(d.ErrorPage().max, k.errorMax);
    transfer(d.ErrorPage().mismatches, k.errorMismatches);
    transfer(d.FieldPage().text, k.text);
    transfer(d.FieldPage().fieldIndex, k.fieldIndex);
    transfer(d.FieldPage().caseSensitive, k.caseSensitive);
    transfer(d.FieldPage().useRegex, k.useRegex);
    transfer(d.StatisticsPage().expression, k.expression);
    transfer(d.PatternPage().mismatches, k.patternMismatches);
    transfer(d.FoldChangePage().percentage, k.percentage);
    transfer(d.FoldChangePage().fitted, k.fitted);
}

void KeepFields(const CMainFrame& frame, const QueryDialog& d) {
    KeptQueryFields& k = KeptFields()[{&frame, d.isRow}];
    k.lastPage = d.lastPage;
    EachField(d, k, [](const auto& field, auto& kept) { kept = field; });
}

void RestoreFields(const CMainFrame& frame, QueryDialog& d) {
    const auto it = KeptFields().find({&frame, d.isRow});
    if (it == KeptFields().end()) return;
    KeptQueryFields& k = it->second;
    d.lastPage = k.lastPage;
    EachField(d, k, [](auto& field, const auto& kept) { field = kept; });
    (d.isRow ? d.FieldPage().rowFieldIndex : d.FieldPage().columnFieldIndex) = k.fieldIndex;
}

} // namespace

void DeleteQueryDialogs(CMainFrame& frame, bool keepFields) {
    for (bool rows : {false, true})
        if (QueryDialog* dialog = KeptQueryDialog(frame, rows)) {
            if (keepFields) KeepFields(frame, *dialog);
            delete dialog;
        }
    if (!keepFields)
        for (bool rows : {false, true}) KeptFields().erase({&frame, rows});
}

bool ApplyQueriesAndWait(CMainFrame& frame, const quon::Tquery* rowQuery, const quon::Tquery* columnQuery, int mode,
                         QWidget* waiting) {
    Session& session = frame.GetSession();
    auto calculation = std::make_unique<session::CalculationInterface>(&session);
    bool any = false;
    for (const auto& [query, rows] : {std::pair{rowQuery, true}, std::pair{columnQuery, false}})
        if (KSelection* selection = query ? session.GetSelection(rows) : nullptr) {
            calculation->AddCalculation(
                std::make_unique<thread::QueryCalc>(calculation.get(), *selection, query->CloneQuery(), mode));
            any = true;
        }
    if (!any) return false;
    // The dialog waits in its own loop while the progress window, modal over it, offers Interrupt.
    QEventLoop loop;
    std::optional<bool> outcome;
    if (!frame.Calculations().StartCalculation(
            std::move(calculation),
            [&](bool ran) {
                outcome = ran;
                loop.quit();
            },
            waiting))
        return false;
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

bool HandleQueryCommand(CMainFrame& frame, int id) {
    if (id != 32954 && id != 805) return false;
    const bool rows = id == 32954;
    QueryDialog* dialog = KeptQueryDialog(frame, rows);
    if (!dialog) {
        const std::string caption = (rows ? RowWord(false) : ColumnWord(false)) + " Query";
        // Owned by the frame, so it goes with it at exit.
        dialog = new QueryDialog(rows, frame.GetSession(), &frame.Graphics(), QString::fromStdString(caption),
                                 &frame);
        dialog->SetApplier([&frame, dialog](std::unique_ptr<quon::Tquery> row, std::unique_ptr<quon::Tquery> column,
                                            int mode) { ApplyQueriesAndWait(frame, row.get(), column.get(), mode, dialog); });
        // Stored queries are the person's files: they live with the custom definitions, never beside the
        // program, whose folder an installed program cannot write.
        dialog->storedQueryFolder = BaseApp::GetStartupDir();
        ApplyRowColTerms(*dialog);
        RestoreFields(frame, *dialog);
    }
    dialog->exec();
    return true;
}

} // namespace frame
