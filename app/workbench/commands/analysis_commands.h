// The common road of the analysis commands: the missing-value question, the program that writes the
// analysis's call, one undo step, and the background run whose end announces the result part, so that its
// window opens or refreshes.
#pragma once

class DataAnaProgramMaker;

namespace frame {

class CMainFrame;

// The text of the question asked before data with missing values is analysed.
extern const char* const kMissingValuesQuestion;

// Runs the analysis the dialog's maker describes. False when nothing was started: no result (a choice
// without value), No to the missing-value question, a maker that wrote no call, or a calculation already
// running (then nothing is recorded either).
bool RunAnalysis(CMainFrame& frame, DataAnaProgramMaker& maker);

} // namespace frame
