// What the data-matrix window needs of the main frame for its commands: the busy flag, the road of a
// command program to the calculator, the selection programs, and the frame's analyses on a dendrogram.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session/action_manager.h"

namespace session {
class CurveItem;
class MatrixRepr;
} // namespace session
class DendroNode;
namespace session {
class KSubsetAccess;
} // namespace session

namespace script {
class KProgram;
class VariableRecord;
} // namespace script

namespace views {

// How a command shows in menus and toolbars.
struct CommandUpdate {
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

// The workbench's main frame implements it; without one (a window on its own) the commands that need
// the frame do nothing.
class KDendrFrameHost {
public:
    virtual ~KDendrFrameHost() = default;
    // Closes the window that shows `view` as its close box does (without a frame: the view itself).
    virtual void CloseWindow(QWidget& view) { view.close(); }
    // A calculation or a script is running on the session.
    virtual bool IsBusy() const = 0;
    // A built program taken in as a new command: compiled from its printed text, run by the calculator
    // and recorded as one undo step. False with the reason shown when it cannot start.
    virtual bool RunCommandProgram(const script::KProgram& program) = 0;
    // Interactive selection changes become the selection programs (one undo step per change).
    virtual void RefreshQuerySelections() = 0;
    // The frame's state follows a change the window made directly (menus, panes, out-of-date programs).
    virtual void SessionChanged() = 0;
    // A command of the main frame (a context-menu item the window does not handle); the frame routes it
    // to the active window first.
    virtual void RunFrameCommand(int id) = 0;
    virtual CommandUpdate FrameCommandUpdate(int id) const = 0;

    // A new subset of the branch's leaves (rows: of the row tree), named "BranchSubset_<n>".
    virtual void BranchToSubset(bool rows, const DendroNode& branch, session::KSubsetAccess& parent,
                                script::VariableRecord* layer) = 0;
    virtual void ClipDendrogram(script::VariableRecord* layer, session::KSubsetAccess& subset) = 0;
    virtual void BootstrapAnalysis(bool rows, script::VariableRecord* layer,
                                   session::KSubsetAccess& subset) = 0;
    virtual void EuclideanAnalysis(bool rows, script::VariableRecord* layer,
                                   session::KSubsetAccess& subset) = 0;
    // The entry editor for a row (column) of the session, by its index from 0.
    virtual void EditEntry(bool rows, int entry) = 0;
    // The clip dialog of the values (or the errors) with the proposed bounds (1.0 and 0.0: none).
    virtual void ClipLayer(bool values, float lower, float upper) = 0;
    // The selection statistics report of the entries (session indices) within the subset's rows (columns)
    // over the current groups of that table.
    virtual void StatisticsReport(bool rows, session::KSubsetAccess& subset,
                                  const std::vector<std::int32_t>& entries) = 0;
    // The owner of context menus and message boxes.
    virtual QWidget* MainWindow() = 0;
    // The frame's graphic parameters, whose value popup the matrix shows over its cells; null without one.
    virtual session::MatrixRepr* SharedGraphics() { return nullptr; }

    // The profile into a plot window of the subset for its rows (or columns), the window's undo steps
    // into `actions`; false when no plot window could be opened.
    virtual bool AddProfileToPlotView(session::KSubsetAccess& subset, const session::CurveItem& profile,
                                      bool rows, session::ActionList& actions) {
        (void)subset, (void)profile, (void)rows, (void)actions;
        return false;
    }
    // The profile program run in the background with progress and Interrupt; `done` gets true on the main
    // thread when it ran through, false when it failed (the reason shown) or was interrupted. False when
    // it could not start. Without a frame the program runs at once.
    virtual bool RunProfileProgram(const script::KProgram& program, std::function<void(bool)> done) = 0;
    // A query typed after the profile's expression selects the entries of its axis; true when it did.
    virtual bool ProfileToQuery(const session::CurveItem& profile, bool rows) {
        (void)profile, (void)rows;
        return false;
    }
};

} // namespace views
