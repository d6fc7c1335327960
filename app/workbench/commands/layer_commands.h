// The frame's Layer menu and the variable, layer and subset commands that change or remove what the
// session holds: each change is one script program and one undo step.
#pragma once

#include <functional>
#include <string>

class EditVarDlg;
class KLayerCalcDlg;
class QDialog;
class QWidget;
namespace script {
class VariableRecord;
}

namespace frame {

class CMainFrame;

enum LayerCommandId : int {
    ID_COLOR_VALUE_TABLE = 712,
    ID_EDIT_VARIABLE = 676,
    ID_EDIT_LAYER = 677,
    ID_IMPUTE = 646,
    ID_RANK = 647,
    ID_LOWESS = 825,
    ID_COMPOSE_LAYER = 32913,
    ID_NORMALIZE_ROWS = 32915,
    ID_NORMALIZE_COLUMNS = 32916,
    ID_DELETE_LAYER = 32922,
    ID_CLIP_VALUES = 32938,
    ID_CLIP_ERRORS = 32939,
    ID_SELECTION_TO_SUBSET = 32911,
    ID_DELETE_SUBSET = 32953,
    ID_DELETE_VARIABLE = 32965,
    // In no menu, toolbar or accelerator: reached by its id alone.
    ID_LOCK_VARIABLES = 32917,
    ID_EDIT_VARIABLE_COMMENT = 33478,
    ID_DISCARD_LAYER = 33500,
};

class LayerCommands {
public:
    explicit LayerCommands(CMainFrame& frame);

    // Runs the command when it is one of these; false for any other id.
    bool Handle(int id);

    // The shared runner of the layer dialogs: proposes "Layer_n", runs the dialog, and on OK adds its
    // program with one undo step and recalculates it. A program the session refuses is not kept: no undo
    // step, no recalculation, the new layer removed and the name given back.
    void RunLayerCommand(KLayerCalcDlg& dialog);
    // The clip dialogs with the bounds of a histogram range (1.0 and 0.0: none).
    void OpenClipValueDialog(float lower, float upper);
    void OpenClipErrorDialog(float lower, float upper);

    // Selection to Subset: a new subset of the selected rows and columns under the complete set or the
    // current subset, made by one MakeSubset program and undone as one step.
    void OnSelectionToSubset();
    void OnDiscardLayer();
    void OnDeleteLayer();
    void OnDeleteSubset();
    void OnColorValueTable();
    void OnEditVariable();
    void OnEditLayer();
    void OnEditVariableComment();
    void OnDeleteVariable();
    void OnLockVariables();
    // The frame's answer to a lock request: the variable locked or unlocked through the calculator, which
    // validates its writers again on unlocking.
    void LockVariable(script::VariableRecord& variable, bool lock);

    // Deletes the variable with everything that depends on it, after a confirmation when that is more than
    // one variable; one undo step; then what is out of date is recalculated. False when nothing was deleted.
    bool DeleteVariableWithDependents(const std::string& name);

    int LayerCounter() const { return layerCounter_; }
    int SubsetCounter() const { return subsetCounter_; }
    // A seam for tests: runs a modal dialog (the default calls exec()).
    using DialogRunner = std::function<int(QDialog&)>;
    static DialogRunner SetDialogRunner(DialogRunner runner);

private:
    int Run(QDialog& dialog);
    // Runs the variable editor; its changes are recalculated and recorded as one step, and the information
    // bar follows each of them.
    void RunVariableEditor(EditVarDlg& dialog);
    script::VariableRecord* CurrentLayer() const;
    CMainFrame& frame_;
    int layerCounter_ = 0;
    int subsetCounter_ = 0;
};

} // namespace frame
