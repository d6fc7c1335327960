// The strips' context menus, their double click, Shift and Control clicks and keys, and the end of an
// interactive selection change in the matrix pane, which the main frame records as one step.
#pragma once

#include <functional>

class QMenu;
class QPoint;
class QWidget;

namespace views {

class KDendrFrame;

// Hooks the input of the window's strips and matrix pane; the window calls it once its panes exist.
void InstallMatrixInput(KDendrFrame& window);
// Hooks the input of a tree view added later (a further layer's tree).
void InstallStripInput(KDendrFrame& window, QWidget& strip, bool columns);

// The context menu of the row strip (or the column strip) as a right click shows it, its items enabled by
// the commands' rules; each item's object name is its command id.
QMenu* BuildStripMenu(KDendrFrame& window, bool columnStrip, QWidget* parent);

// Runs a command of a strip's menu: the window's own at once, the others through the main frame.
void RunStripCommand(KDendrFrame& window, int id);

// How a built menu is shown (at a global point); tests and the rendering put their own in its place.
using StripMenuRunner = std::function<void(QMenu& menu, const QPoint& globalPos)>;
StripMenuRunner SetStripMenuRunner(StripMenuRunner runner);

} // namespace views
