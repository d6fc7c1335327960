// The update interface of the windows that show a subset: how the session, the subsets and the undo
// actions reach the views. The workbench implements it; the engine only calls it.
#pragma once

class CurveItem;
class KResultPart;

namespace script {
class VariableRecord;
}

class Updateable {
public:
    virtual ~Updateable() = default;
    // Something changed on an axis (rows or columns) of the shown subset.
    virtual void AxisNotice(int axis, bool flag) = 0;
    // A copy of the profile for the axis; gives the view's own item.
    virtual CurveItem* AddProfile(const CurveItem& profile, bool rows) = 0;
    virtual void RemoveProfile(const CurveItem& profile, bool rows) = 0;
    virtual void Activate() = 0;
    virtual void ProfilesChanged() = 0;
    // A result part changed; the second form serves the main data view's columns.
    virtual void ResultChanged(const KResultPart* part) = 0;
    virtual void MainColumnResultChanged(const KResultPart* part) = 0;
    // Closes the window; it unregisters itself from the subset.
    virtual void Close() = 0;
    // False once the window is no longer valid and is to be closed.
    virtual bool IsValid() const = 0;

    // The frame's broadcasts; a window with nothing to do for one leaves it alone. `rows` is the data axis.
    virtual void ValuesChanged(bool rows) { (void)rows; }
    virtual void SelectionChanged(bool rows) { (void)rows; }
    virtual void EntriesChanged(bool rows) { (void)rows; }
    // Show the given layer's result (none: the window keeps its layer and refreshes).
    virtual void SubsetChanged(script::VariableRecord* layer) { (void)layer; }
    virtual void MatrixFlipped() {}
};
