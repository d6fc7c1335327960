// The PCA windows' menu, toolbar set and child frame: menu 133 with its "View" popup for 2-D (561) or 3-D
// (563), the fourteen bars of toolbar kind 1 with their default arrangement, the layer box, the docking
// bars that show the active PCA window (components, histogram, profiles, subsets), and the frame that
// routes the PCA commands of the menu, the bars and the keys to its window.
#pragma once

#include <string>
#include <vector>

#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/frame_commands.h"

class ComponentDlg;
class PCAFrame;
class PcaHistogram;
class QMainWindow;
class QWidget;

namespace frame {

class CMainFrame;
class KToolBarSet;

inline constexpr int kPcaToolBarKind = 1;
inline constexpr int kPcaMenuId = 133;
inline constexpr int kPcaBarCount = 14;

// Menu 133 with the 2-D "View" popup.
const MenuDef& PcaMenu();
// The "View" popup: 563 for 3-D, 561 for 2-D.
const MenuItemDef& PcaViewPopup(bool in3D);

QWidget* CreatePcaBar(QMainWindow& frame, int index);
// What the 3-D View popups of the PCA windows and the 3-D plot share: the point styles, and the zoom and
// object size items with the opacity of `opacityOf` ("" for the objects themselves).
std::vector<MenuItemDef> ThreeDStyleItems();
std::vector<MenuItemDef> ThreeDSizeItems(const std::string& opacityOf);
// The pictures of the "3D Toolbar", which the PCA windows and the 3-D plot share.
void GiveThreeDPictures(CMainFrame& main);
// Defines the set and gives it its default arrangement; the "3D Toolbar" shows only for a 3-D window.
void ResetPcaToolbars(KToolBarSet& set, bool in3D);
void AddPcaKeys(KToolBarSet& set);

// The shared bars' contents, while the set has made them.
ComponentDlg* PcaComponents();
PcaHistogram* PcaHistogramBar();
// The shared bars show the frame (null: none).
void RefreshPcaBars(CMainFrame& main, PCAFrame* frame);

class PcaToolbarFrame : public ResultChildFrame<PCAFrame> {
public:
    explicit PcaToolbarFrame(PCAFrame* pca);

    void ResetToolBars() override;
    void Activated() override;
    // The "View" popup of the window's mode and the 3-D bar.
    void SwitchViewMenu(bool in3D);
    // The layer box lists the layers whose pairing with the window's subset holds a result.
    void FillLayerBox();

protected:
    void RefreshBars() override;
    void closeEvent(QCloseEvent* event) override;
};

// The PCA window in an MDI child, or null.
PCAFrame* PcaInSubWindow(const QWidget* sub);

} // namespace frame
