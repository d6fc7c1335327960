// The context menu the row and column information-field panes share, and how its commands are carried out.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace views {

// Field menus number their items from here, away from the arrange (102) and profile (103) commands and
// every other command of the window, however many fields a table has.
inline constexpr int kFirstFieldMenuCommand = 0x9000;
inline constexpr int kArrangeByEntryCommand = 102;
inline constexpr int kEntryToProfileCommand = 103;

// Over the marker strip: the selection and group commands of the session's rows (true) or columns. Over the
// texts: one checkable item per field (`shown` checked), then the arrange and profile commands.
QMenu* BuildFieldPaneMenu(QWidget* parent, bool rows, bool overMarkers, const std::vector<QString>& fieldTitles,
                          int shown);

struct FieldPaneCommands {
    std::function<void(unsigned view)> showField;
    std::function<void(bool asProfile)> entryCommand;
    std::function<void(int command)> sendCommand;
};
// A chosen item: a field shows its view, the entry commands go to the pane's entry handler and the rest to
// the frame; 0 (nothing chosen) does nothing.
void RunFieldPaneCommand(int command, int fieldCount, const FieldPaneCommands& handlers);

} // namespace views
