// The self-organizing map windows in the main frame: menu 429, the thirteen bars of toolbar kind 2 with
// their default arrangement, the shared docking bars ("Cell", "Profiles", "Components", "Subsets"), the
// frame's side of a SOM window, the factories that make one for a result and for a stored layout, and
// Analysis > Self-Organizing Map... (428).
#pragma once

#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/frame_commands.h"
#include "session/subset.h"

class QMainWindow;
class SOMFrame;

namespace script {
class VariableRecord;
}

namespace frame {

class CMainFrame;
class KToolBarSet;

inline constexpr int kSomToolBarKind = 2;

const MenuDef& SomMenu();
QWidget* CreateSomBar(QMainWindow& frame, int index);
void ResetSomToolbars(KToolBarSet& set);
// The shared bars show the frame (null: none).
void RefreshSomBars(SOMFrame* frame);

class SomToolbarFrame : public ResultChildFrame<SOMFrame> {
public:
    explicit SomToolbarFrame(SOMFrame* som);

    bool OnFrameCommand(int id) override;
    bool UpdateFrameCommand(int id, QAction& action) override;
    void ResetToolBars() override;
    void Activated() override;
    // The layer box lists the layers whose pairing with the window's subset holds a map.
    void FillLayerBox();

protected:
    void RefreshBars() override;
    void closeEvent(QCloseEvent* event) override;
};

// The SOM window in an MDI child, or null.
SOMFrame* SomInSubWindow(const QWidget* sub);

void RegisterSomWindows();
SOMFrame* OpenSomWindow(CMainFrame& frame, const session::KSubsetAccess& subset, script::VariableRecord* layer,
                        bool rows);
// 428: the map dialog on the current subset and layer, then the analysis road. False when nothing was
// started.
bool RunSomCommand(CMainFrame& frame);
bool HandleSomCommand(CMainFrame& frame, int id);

} // namespace frame
