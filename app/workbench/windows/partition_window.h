// The partition windows in the main frame: the view kind "Partitioning" with its window factory, menu
// 585, the fourteen bars of its toolbar set with their default arrangement and the layer chooser, and the
// child frame that routes the menu's and the bars' commands to the active partition window.
#pragma once

#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/frame_commands.h"

class PartitionFrame;
class PartCurveDlg;
class PartEntryList;
class PartInfoList;
class QComboBox;
class QMainWindow;
class QWidget;

namespace session {
class KSubsetAccess;
}
namespace script {
class VariableRecord;
}

namespace frame {

class CMainFrame;
class KToolBarSet;

inline constexpr int kPartitionToolBarKind = 3;
inline constexpr int kLayerChooserId = 33043;

// Menu 585: the session menu's popups with the partition window's "View", "Partition" and "Profiles".
const MenuDef& PartitionMenu();

// Bar `index` (0 to 13) of the partition set on the frame; null for any other index.
QWidget* CreatePartitionToolBar(QMainWindow& frame, int index);
// Defines the set anew with its default arrangement, then fills the chooser for the active window.
void ResetPartitionToolbars(KToolBarSet& set);

// The shared docking bars' contents and the chooser, null before the set made them.
PartInfoList* PartitionInfoList();
PartCurveDlg* PartitionCurveDlg();
PartEntryList* PartitionEntryList();
QComboBox* PartitionLayerChooser();

class PartitionToolbarFrame : public ResultChildFrame<PartitionFrame> {
public:
    explicit PartitionToolbarFrame(PartitionFrame* partition);
    PartitionFrame& Partition() const;

    void ResetToolBars() override;
    void Activated() override;

protected:
    void RefreshBars() override;
    void closeEvent(QCloseEvent* event) override;
};

// The window of a subset's partitioning of a layer in a direction, made and registered with the subset,
// in the frame's MDI area. Null for a subset without variable.
PartitionFrame* CreatePartitionWindow(CMainFrame& frame, const session::KSubsetAccess& subset,
                                      script::VariableRecord* layer, bool rows);
// The partition window in an MDI child, or null.
PartitionFrame* PartitionInSubWindow(const QWidget* sub);
// The bars and the chooser show the window.
void RefreshPartitionBars(CMainFrame& frame, PartitionFrame& window);

// Registers the view kind's window factories and menu 585.
void RegisterPartitionWindows();

} // namespace frame
