// The sheet arranges through the session, which records each arrange as its own undo step, so the frame
// only opens it and follows the session afterwards.
#include "app/workbench/commands/arrange_commands.h"

#include "app/workbench/frame/main_frame.h"
#include "dialogs/entries/arrange_sheet.h"
#include "foundation/row_column_words.h"
#include "session/session.h"
#include "session/subset.h"

using session::KSubsetAccess;
using session::Session;

namespace frame {

void OnArrange(CMainFrame& frame, bool rows) {
    Session& session = frame.GetSession();
    KSubsetAccess* subset = session.CurrentSubset();
    if (!subset || subset->IsEmpty()) subset = session.CompleteSet();
    if (!subset || subset->IsEmpty()) return;
    const script::VariableRecord* layer = session.CurrentLayerVariable();
    std::string caption = rows ? "Arrange _GENE_" : "Arrange _CHAR_";
    ApplyRowColTerms(caption);
    // The current entry of the other axis starts selected on the entry page.
    const int initial = rows ? session.CurrentColumn() : session.CurrentRow();
    Arrangesheet sheet(rows, initial, session, *subset, layer ? layer->name : std::string(),
                       QString::fromStdString(caption), &frame);
    sheet.exec();
    frame.RefreshSessionState();
}

bool HandleArrangeCommand(CMainFrame& frame, int id) {
    if (id != 32942 && id != 32943) return false;
    OnArrange(frame, id == 32942);
    return true;
}

} // namespace frame
