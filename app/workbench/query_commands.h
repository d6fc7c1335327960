// Selection from Query (Ctrl+Q for rows, Shift+Ctrl+Q for columns): the frame keeps one query dialog per
// axis for the program run, so the last query is there the next time; loading another session drops them.
#pragma once

class QueryDialog;

namespace frame {

class CMainFrame;

// Commands 32954 and 805: the kept dialog of the axis, made on first use, run modally; false for another id.
bool HandleQueryCommand(CMainFrame& frame, int id);
// The kept dialog of the axis, none before its first use.
QueryDialog* KeptQueryDialog(CMainFrame& frame, bool rows);
// Deletes both: they refer to the contents of the session they were made for.
void DeleteQueryDialogs(CMainFrame& frame);

} // namespace frame
