// The update interface of the windows that show a subset: how the session, the subsets and the undo
// actions reach the views. The workbench implements it; the engine only calls it.
#pragma once

#include <string>

namespace script {
class VariableRecord;
}

namespace session {

class CurveItem;
class KResultPart;

class Updateable {
public:
    virtual ~Updateable() = default;
    // Something changed on an axis (rows or columns) of the shown subset.
    virtual void AxisNotice(int axis, bool flag) = 0;
    // The order of the subset's rows (true) or columns changed; `byDendrogram` when the new order is a
    // dendrogram's leaf order (or no order of its own), so that a window showing that tree keeps it.
    virtual void ArrangementChanged(bool rows, bool byDendrogram) { AxisNotice(rows ? 0 : 1, byDendrogram); }
    // A copy of the profile for the axis; gives the view's own item.
    virtual CurveItem* AddProfile(const CurveItem& profile, bool rows) = 0;
    virtual void RemoveProfile(const CurveItem& profile, bool rows) = 0;
    virtual void Activate() = 0;
    virtual void ProfilesChanged() = 0;
    // A result part changed; the second form serves the main data view's columns.
    virtual void ResultChanged(const KResultPart* part) = 0;
    virtual void MainColumnResultChanged(const KResultPart* part) = 0;
    // The selection of the session's rows (true) or columns changed; the views that show it repaint.
    virtual void SelectionChanged(bool rows) { (void)rows; }
    // The current grouping of the session's rows (true) or columns changed.
    virtual void GroupsChanged(bool rows) { (void)rows; }
    // The matrix representation's axes were exchanged ("Flip Data Matrix").
    virtual void MatrixFlipped() {}
    // Closes the window; it unregisters itself from the subset.
    virtual void Close() = 0;
    // False once the window is no longer valid and is to be closed.
    virtual bool IsValid() const = 0;

    // The frame's broadcasts; a window with nothing to do for one leaves it alone. `rows` is the data axis.
    // SelectionChanged and MatrixFlipped above serve these broadcasts too.
    virtual void ValuesChanged(bool rows) { (void)rows; }
    virtual void EntriesChanged(bool rows) { (void)rows; }
    // Show the given layer's result (none: the window keeps its layer and refreshes).
    virtual void SubsetChanged(script::VariableRecord* layer) { (void)layer; }
    // A variable was renamed (the record holds its new name): a window that shows the name shows the new one.
    virtual void VariableRenamed(const script::VariableRecord& variable, const std::string& oldName) {
        (void)variable;
        (void)oldName;
    }
};

} // namespace session
