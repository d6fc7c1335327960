// The main frame's commands on entries: add, remove and edit rows and columns, and the entry scripts that
// answer an opened entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace script {
class KProgram;
}

namespace frame {

class CMainFrame;

enum EntryCommandId : int {
    ID_REMOVE_ROWS = 32957,
    ID_REMOVE_COLUMNS = 32958,
    ID_EDIT_ROW_ENTRY = 33471,
    ID_EDIT_COLUMN_ENTRY = 810,
};

// New programs as one command: each is added (validated) to the session, one undo step is recorded over
// them and they are recalculated. When one is refused, the ones added before it are taken out again, the
// reason is shown and nothing is recorded; false then.
bool AddNewPrograms(CMainFrame& frame, const std::vector<script::KProgram>& programs);

// "Add _GENE_..." / "Add _CHAR_...": the Add Entry dialog, then RowAdd or ColAdd.
void OnAddEntries(CMainFrame& frame, bool rows);
// "Remove _GENE_..." / "Remove _CHAR_...": the entries of the complete set to remove, the selected ones
// preselected, then RemoveRow or RemoveColumn.
void OnRemoveEntries(CMainFrame& frame, bool rows);
// The Edit Entry dialog for entry `entry` (from 0) of the axis: the programs of its changed fields, none
// when cancelled. Opening an entry (entry_scripts.h) shows it and adds what it gives as one command.
std::vector<script::KProgram> RunEditEntryDialog(CMainFrame& frame, bool rows, std::uint32_t entry);
// "Edit _GENE_ Entry..." / "Edit _CHAR_ Entry...": the dialog for the session's current row (column);
// nothing without one.
void OnEditCurrentEntry(CMainFrame& frame, bool rows);

// The commands above by id; false for another id.
bool HandleEntryCommand(CMainFrame& frame, int id);

} // namespace frame
