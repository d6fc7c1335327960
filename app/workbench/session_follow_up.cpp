// The frame brought in line with the session after a change (a command, an undo, a finished calculation).
#include <QLabel>
#include <exception>
#include <sstream>

#include "app/workbench/main_frame.h"
#include "app/workbench/matrix_bars.h"
#include "foundation/debug_stream.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/updateable.h"

namespace frame {

void CMainFrame::RefreshSessionState() {
    try {
        Session& s = *session_;
        std::ostringstream line;
        KSubsetAccess* current = s.CurrentSubsetVariable() ? s.CurrentSubset() : nullptr;
        if (current && s.CurrentSubsetVariable()) {
            const Subset& subset = current->GetSubsetUnchecked();
            line << "Current subset: " << s.CurrentSubsetVariable()->name << ": " << subset.Rows().Size() << " x "
                 << subset.Columns().Size();
        } else {
            line << "Empty Session";
        }
        SetPaneText(2, line.str());
        RefreshSubsetNavigator(*this);
    } catch (const std::exception& e) {
        // A refresh that fails ends here; the frame stays usable.
        DebugStream() << "Refresh of the frame: " << e.what() << '\n';
    }
    UpdateCommandUI();
}

// The block layouts are shared by every data window; the windows lay out again when they next paint.
void CMainFrame::Zoom(bool verticalAxis, bool in) {
    AxisBlockLayout& layout = graphics_->GetBlock(verticalAxis);
    if (in)
        layout.ZoomIn();
    else
        layout.ZoomOut();
    UpdateCommandUI();
}

void CMainFrame::FlipMatrix() {
    graphics_->Transpose();
    // Every data window exchanges its own axes with the frame's.
    GetSession().BroadcastUpdate(&Updateable::MatrixFlipped);
    // Pane 4 shows the flip icon exactly while the matrix is flipped.
    UpdateCommandUI();
}

} // namespace frame
