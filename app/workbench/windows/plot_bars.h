// The plot windows' menu, toolbar set and child frame: menu 459 with its "View" popup for 2-D or 3-D
// plots, the fourteen bars of the plot kind with their default arrangement, and the frame that routes the
// plot commands of the menu and the bars to the active plot window.
#pragma once

#include <QPointer>

#include <string>
#include <vector>

#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/toolbar_frame.h"

class QAction;
class QMainWindow;
class QMenuBar;
class QWidget;

namespace views {
class PlotFrame;
}

namespace frame {

class KToolBarSet;

inline constexpr int kPlotToolBarKind = 4;
inline constexpr int kPlotMenuId = 459;
inline constexpr int kPlotBarCount = 14;
// The plot menu's "View" popup and the popup it goes in front of.
inline constexpr const char* kPlotViewPopup = "&View";
inline constexpr const char* kPlotSubsetPopup = "&Subset";

// Menu 459: the session menu's popups the plot keeps, "Statistics", and the 2-D "View" popup at place 2.
const MenuDef& PlotMenu();
// The "View" popup: menu 578 for 3-D plots, 579 for the others.
const MenuItemDef& PlotViewPopup(bool in3D);

// Bar `index` (0 to 13) of the plot set on the frame; null for any other index.
QWidget* CreatePlotBar(QMainWindow& frame, int index);
// Defines the plot set anew and gives it its default arrangement; the "3D Toolbar" shows only for a 3-D plot.
void ResetPlotToolbars(KToolBarSet& set, bool in3D);
// Key chords of the plot kind (the 3-D view's keys and the main view's Ctrl+M).
void AddPlotKeys(KToolBarSet& set);

// The plot window's frame: the plot is its central widget, the plot set its bars.
class PlotToolbarFrame : public KToolBarFrameMessClass {
public:
    explicit PlotToolbarFrame(views::PlotFrame* plot);
    views::PlotFrame& Plot() const;

    bool OnFrameCommand(int id) override;
    bool UpdateFrameCommand(int id, QAction& action) override;
    void ResetToolBars() override;
    // The plot bars show it, its subset becomes the current one and it renders again.
    void Activated() override;
    // Puts the View popup of the plot's mode into the plot menu and shows the 3-D bar only with a 3-D plot.
    void SwitchViewMenu();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<views::PlotFrame> plot_;
};

// The plot in an MDI child, or null.
views::PlotFrame* PlotInSubWindow(const QWidget* sub);

} // namespace frame
