// Set Key Field: which information field names the rows and the columns, as script commands.
#pragma once

namespace frame {

class CMainFrame;

// The choice per axis: -1 for the internal number, else the 0-based field. Each axis whose key changes
// gets a "RowSetKeyField"/"ColSetKeyField" command, run at once; the commands that ran are one undo step.
// Gives how many commands were added.
int SetKeyFields(CMainFrame& frame, int rowChoice, int columnChoice);

// The command: the "Set Keys" dialog, then SetKeyFields.
void OnSetKeyField(CMainFrame& frame);

} // namespace frame
