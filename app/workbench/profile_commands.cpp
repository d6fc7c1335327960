// The pools are the session's named profiles of the rows and of the columns.
#include "app/workbench/profile_commands.h"

#include <memory>

#include "app/workbench/main_frame.h"
#include "dialogs/entries/profile_dialogs.h"
#include "session/session.h"

namespace frame {

void OnEditStoredProfiles(CMainFrame& frame) {
    Session& session = frame.GetSession();
    EditCurveDlg dialog(session, &session.NamedCurves(true), &session.NamedCurves(false), &frame, false);
    dialog.exec();
    if (!dialog.actions.empty()) session.RecordAction(std::make_shared<ImplicitAction>(dialog.actions));
    frame.RefreshSessionState();
}

bool HandleProfileCommand(CMainFrame& frame, int id) {
    if (id != 474) return false;
    OnEditStoredProfiles(frame);
    return true;
}

} // namespace frame
