// Opening an entry of the row or column information table: the user's entry script ("open_row.tqs",
// "open_col.tqs") answers it when there is one; otherwise, or when it gives an empty text, the Edit Entry
// dialog does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "script/core/program.h"

namespace frame {

class CMainFrame;

// A stand-in for the Edit Entry dialog (tests install one): shows entry `entry` (from 0) of the axis and
// gives the programs that set its information fields; none when cancelled or nothing changed.
using EditEntryDialog =
    std::function<std::vector<script::KProgram>(CMainFrame&, bool rows, std::uint32_t entry)>;
void SetEditEntryDialog(EditEntryDialog dialog);

// The entry script of the axis: in the user's data folder, else in the program folder; empty when neither
// has one.
std::filesystem::path EntryScriptFile(bool rows);

// Runs the entry script on the interface thread with the entry's number counted from 1 as its argument, not
// as a command of the session. Gives the script's text; empty when the dialog was shown instead or the
// script failed (its error is shown). Raises KError "Accessing undefined reference!" when the script's
// result holds no value.
std::string RunOpenEntryScript(CMainFrame& frame, bool rows, std::uint32_t entry);

// The dialog (the installed one, else the Edit Entry dialog); the programs it gives become one undoable
// command and are calculated. False when it gave none or they were refused.
bool EditEntryWithDialog(CMainFrame& frame, bool rows, std::uint32_t entry);

} // namespace frame
