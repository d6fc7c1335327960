// Selection from Query (Ctrl+Q for rows, Shift+Ctrl+Q for columns): the frame keeps one query dialog per
// axis for the program run, so the last query is there the next time; loading another session drops them.
#pragma once

class QWidget;
class QueryDialog;
namespace quon {
class Tquery;
}

namespace frame {

class CMainFrame;

// Commands 32954 and 805: the kept dialog of the axis, made on first use, run modally; false for another id.
bool HandleQueryCommand(CMainFrame& frame, int id);
// The kept dialog of the axis, none before its first use.
QueryDialog* KeptQueryDialog(CMainFrame& frame, bool rows);
// The queries (either may be null) applied to the selections on the calculation worker, with progress and
// Interrupt over `waiting`, which waits for them; then the axes are adapted (one undo step). False when
// nothing was applied: no query, a calculation running, a failure or an interruption.
bool ApplyQueriesAndWait(CMainFrame& frame, const quon::Tquery* rowQuery, const quon::Tquery* columnQuery, int mode,
                         QWidget* waiting);
// Deletes both: they refer to the contents of the session they were made for. Their values that do not
// (texts, numbers, the last page) come back in the next session's dialogs unless `keepFields` is false.
void DeleteQueryDialogs(CMainFrame& frame, bool keepFields = true);

} // namespace frame
