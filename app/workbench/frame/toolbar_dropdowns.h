// The drop-down arrows of the Undo, Redo and group buttons: the undo list, and the group menus whose
// choice becomes one script command.
#pragma once

#include <QPoint>
#include <functional>
#include <string>
#include <vector>

class QMenu;
class QAction;
class QToolBar;

namespace script {
class VariableRecord;
}

namespace frame {

class CMainFrame;

// The buttons with an arrow.
bool HasDropDown(int id);
// Gives the buttons of the bar that have a drop-down their arrow.
void InstallDropDowns(CMainFrame& frame, QToolBar& bar);

// The arrow of button `id` was clicked; `at` is the button's left-bottom corner on the screen.
void OnToolbarDropDown(CMainFrame& frame, int id, QPoint at);

// How a popup menu is shown and answered: by default exec at the point. Tests put a chooser of their own.
using PopupChooser = std::function<QAction*(QMenu& menu, QPoint at)>;
void SetPopupChooser(PopupChooser chooser);

// Items of the "From Selection" menu: 1..n the groups of the axis's current grouping, n + 20 "None".
struct GroupMenuItem {
    int id;
    std::string text;
};
std::vector<GroupMenuItem> GroupMenuItems(CMainFrame& frame, bool rows);
// The command of a choice in that menu, added, recorded and recalculated; false when refused.
bool AssignSelectionToGroup(CMainFrame& frame, bool rows, int id);
// The groupings of the axis, in the session's order.
std::vector<script::VariableRecord*> Groupings(CMainFrame& frame, bool rows);
// Makes the grouping current at once; the program is not kept and no undo step is recorded.
bool MakeGroupingCurrent(CMainFrame& frame, bool rows, script::VariableRecord& grouping);

} // namespace frame
