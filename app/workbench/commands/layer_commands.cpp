// A layer command is kept only when the session takes its program: a refused one leaves no layer, no undo
// step and no used-up name behind.
#include "app/workbench/commands/layer_commands.h"

#include <QDialog>
#include <algorithm>

#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "dialogs/layer/clip_dlgs.h"
#include "dialogs/layer/rank_lowess_dlgs.h"
#include "dialogs/layer/session_object_dlgs.h"
#include "dialogs/layer/standard_dlgs.h"
#include "dialogs/settings_tree_dlg.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/dependency_list.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "script/core/type_registry.h"
#include "script/core/variable_info.h"
#include "script/core/variable_record.h"
#include "script/ide/edit_var_dlg.h"
#include "script/ide/var_dialogs.h"
#include "script/ide/var_list_dialogs.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/selection_type.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/updateable.h"

using session::ActionList;
using session::ActionPtr;
using session::EditVarAction;
using session::GetLayerHistogram;
using session::Histogram;
using session::ImplicitAction;
using session::KLayerAccess;
using session::KSelection;
using session::KSubsetAccess;
using session::LockVarAction;
using session::NewScriptAction;
using session::Session;
using session::UnRemoveVarAction;
using session::Updateable;

using platform::qt::SetControlId;

namespace frame {

namespace {

// Carries out the frame's layer, subset and variable commands. Handle leads from a command id to a
// dialog or an On method; the layer dialogs end in RunLayerCommand, deletions in
// DeleteVariableWithDependents and variable edits in RunVariableEditor. A command that adds a
// program goes from dialog to AddProgram, then to the undo step, then to the recalculation, in
// that order. layerCounter_ and subsetCounter_ number the proposed names and step back when the
// dialog is cancelled. Dialogs open through Run, which hands them to the runner stored here if one
// is set.
LayerCommands::DialogRunner& RunnerSeam() {
    static LayerCommands::DialogRunner runner;
    return runner;
}

} // namespace

// Gives back the runner that was set before, so a caller can restore it afterwards. An empty
// runner makes Run open the dialogs itself again.
LayerCommands::DialogRunner LayerCommands::SetDialogRunner(DialogRunner runner) {
    return std::exchange(RunnerSeam(), std::move(runner));
}

LayerCommands::LayerCommands(CMainFrame& frame) : frame_(frame) {}

// The runner's result stands in for that of exec, so it must be QDialog::Accepted for a command to
// go on. Message boxes do not pass through here.
int LayerCommands::Run(QDialog& dialog) {
    if (RunnerSeam()) return RunnerSeam()(dialog);
    return dialog.exec();
}

script::VariableRecord* LayerCommands::CurrentLayer() const {
    // The frame keeps the session's current layer and its own equal; a layer that went counts as none.
    Session& s = frame_.GetSession();
    // The session's layer is tried before the frame's. Comparing the pointers, and not just the
    // names, rules out a record whose name now belongs to another variable.
    for (script::VariableRecord* v : {s.CurrentLayerVariable(), frame_.Graphics().LayerRecord()})
        if (v && !script::IsInternalName(v->name) && s.FindVariable(v->name) == v) return v;
    return nullptr;
}

// True means that the id belongs to this class, not that something was changed: a cancelled dialog
// gives true as well.
bool LayerCommands::Handle(int id) {
    Session& s = frame_.GetSession();
    switch (id) {
    case ID_COMPOSE_LAYER: {
        KNewLayerDlg dialog(s, &frame_);
        // 0 asks for a new layer; RunLayerCommand fills in the current layer as the target only
        // for another value.
        dialog.useCurrent = 0;
        RunLayerCommand(dialog);
        return true;
    }
    case ID_NORMALIZE_ROWS: {
        StandardRowDlg dialog(s, &frame_);
        RunLayerCommand(dialog);
        return true;
    }
    case ID_NORMALIZE_COLUMNS: {
        StandardColDlg dialog(s, &frame_);
        RunLayerCommand(dialog);
        return true;
    }
    case ID_LOWESS: {
        LowessDlg dialog(s, &frame_);
        RunLayerCommand(dialog);
        return true;
    }
    case ID_IMPUTE: {
        ImputeMissingDlg dialog(s, &frame_);
        RunLayerCommand(dialog);
        return true;
    }
    case ID_RANK: {
        RankDlg dialog(s, &frame_);
        RunLayerCommand(dialog);
        return true;
    }
    case ID_CLIP_VALUES:
        OpenClipValueDialog(1.0f, 0.0f);
        return true;
    case ID_CLIP_ERRORS:
        OpenClipErrorDialog(1.0f, 0.0f);
        return true;
    case ID_SELECTION_TO_SUBSET:
        OnSelectionToSubset();
        return true;
    case ID_DISCARD_LAYER:
        OnDiscardLayer();
        return true;
    case ID_DELETE_LAYER:
        OnDeleteLayer();
        return true;
    case ID_DELETE_SUBSET:
        OnDeleteSubset();
        return true;
    case ID_COLOR_VALUE_TABLE:
        OnColorValueTable();
        return true;
    case ID_EDIT_VARIABLE:
        OnEditVariable();
        return true;
    case ID_EDIT_LAYER:
        OnEditLayer();
        return true;
    case ID_EDIT_VARIABLE_COMMENT:
        OnEditVariableComment();
        return true;
    case ID_DELETE_VARIABLE:
        OnDeleteVariable();
        return true;
    case ID_LOCK_VARIABLES:
        OnLockVariables();
        return true;
    default:
        return false;
    }
}

void LayerCommands::OpenClipValueDialog(float lower, float upper) {
    KClipValueDlg dialog(frame_.GetSession(), lower, upper, &frame_);
    RunLayerCommand(dialog);
}

void LayerCommands::OpenClipErrorDialog(float lower, float upper) {
    ClipErrorDlg dialog(frame_.GetSession(), lower, upper, &frame_);
    RunLayerCommand(dialog);
}

// Shared end of the layer dialogs: fills in the source, the target and a free name, runs the
// dialog, adds its program and records one undo step. It needs a current layer and at least one
// row and one column.
void LayerCommands::RunLayerCommand(KLayerCalcDlg& dialog) {
    Session& s = frame_.GetSession();
    script::VariableRecord* current = CurrentLayer();
    if (!current || s.RowCount() <= 0 || s.ColumnCount() <= 0) {
        platform::qt::ShowBox(&frame_, LoadResString(191), message_box::Ok);
        return;
    }
    // The dialog reads and writes the current layer unless told otherwise.
    if (!dialog.sourceLayer) dialog.sourceLayer = current;
    // A target that the caller has already set is kept.
    if (dialog.useCurrent && !dialog.targetLayer) dialog.targetLayer = current;
    std::string candidate;
    do {
        // Names already in use are skipped. With the counter at 4 and Layer_5 taken, Layer_6 is
        // proposed and the counter stands at 6; a cancel sets it to 5, so Layer_6 is proposed
        // again next time.
        candidate = "Layer_" + std::to_string(++layerCounter_);
    } while (s.FindVariable(candidate));
    dialog.targetName = candidate;
    if (Run(dialog) != QDialog::Accepted) {
        --layerCounter_;
        return;
    }
    // Read after the dialog has closed, since the choice between a new and an existing layer can
    // be changed in it.
    const bool newLayer = dialog.useCurrent == 0;
    // A result that goes into an existing layer uses no proposal, whatever the name edit shows then.
    if (!newLayer) --layerCounter_;
    script::KProgram program = dialog.program;
    // Null stands for a result in an existing layer. The refusal path below relies on it, so that
    // it never deletes a layer that was there before the command.
    script::VariableRecord* layer = newLayer ? dialog.targetLayer : nullptr;
    if (program.IsDefined() && !s.AddProgram(program)) {
        // Nothing of the refused command stays: the layer it declared goes, its name is free again.
        if (layer) {
            std::vector<std::string> names{layer->name};
            ActionList discarded;
            // The actions of this deletion are dropped on purpose: the layer never became part of
            // an undo step, so its removal must not become one either.
            s.DeleteVariables(names, discarded);
            // The number is given back only if the layer carried the proposed name. For an
            // existing layer the counter has already stepped back, and this branch is not reached.
            if (dialog.targetName == candidate) --layerCounter_;
        }
        platform::qt::ShowBox(&frame_, "The command could not be added to the session.",
                              message_box::IconWarning);
        frame_.RefreshSessionState();
        return;
    }
    if (layer) {
        // The new layer becomes current once it is calculated, when the frame follows the session: the
        // windows, the Layer Window and the commands then all take it at once.
        s.RecordAction(std::make_shared<UnRemoveVarAction>(s, *layer, program));
    } else if (program.IsDefined() && dialog.lockFlag && !dialog.lockList.empty()) {
        // The locks and the command are one step.
        ActionList steps;
        // Names that the session no longer finds are passed over. The lock steps stand before the
        // script step in the list.
        for (const std::string& name : dialog.lockList)
            if (script::VariableRecord* v = s.FindVariable(name))
                steps.push_back(std::make_shared<LockVarAction>(s, *v, true));
        steps.push_back(std::make_shared<NewScriptAction>(s, std::vector<script::KProgram>{program}));
        s.RecordAction(std::make_shared<ImplicitAction>(std::move(steps)));
    } else if (program.IsDefined()) {
        s.RecordAction(std::make_shared<NewScriptAction>(s, std::vector<script::KProgram>{program}));
    }
    // Without a defined program there is nothing to calculate, and the frame is only brought up to
    // date.
    if (program.IsDefined())
        frame_.Calculations().RecalcProgram(program);
    else
        frame_.RefreshSessionState();
}

// Makes a subset from the selected rows and columns within a parent subset. One axis with a
// selection is enough; the other then takes every entry.
void LayerCommands::OnSelectionToSubset() {
    Session& s = frame_.GetSession();
    KSelection* rows = s.GetSelection(true);
    KSelection* columns = s.GetSelection(false);
    const bool anyRow = rows && rows->HasSelected();
    const bool anyColumn = columns && columns->HasSelected();
    if (!anyRow && !anyColumn) {
        platform::qt::ShowBox(&frame_, "There is nothing selected.",
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    KSubsetDialog dialog(s, &frame_);
    dialog.name = "Subset_" + std::to_string(++subsetCounter_);
    // An accepted dialog that made no subset variable is treated like a cancel, and the number
    // goes back.
    if (Run(dialog) != QDialog::Accepted || !dialog.subsetVariable) {
        --subsetCounter_;
        return;
    }
    script::VariableRecord* subset = dialog.subsetVariable;
    script::VariableRecord* parent = nullptr;
    // Choice 0 takes the session's current subset, or the frame's if the session has none. Another
    // choice, or no current subset at all, falls through to the complete set.
    if (dialog.parentChoice == 0)
        parent = s.CurrentSubsetVariable() ? s.CurrentSubsetVariable() : frame_.Graphics().SubsetRecord();
    if (!parent && s.CompleteSet() && !s.CompleteSet()->IsEmpty()) parent = s.CompleteSet()->GetVariable();
    // The subset is in the session before its program exists, so each failure from here on has to
    // go through the handler below, which deletes it again.
    s.InstallSubset(*subset);
    script::KProgram program = s.NewProgram();
    try {
        // Thrown rather than returned, so that a missing parent gets the same clean-up as a
        // program that could not be built.
        if (!parent) throw KError("There's no subset selected!");
        script::ProgramBuilder builder(program);
        builder.PushFunction("MakeSubset");
        builder.PushVariable(subset->name);
        builder.PushVariable(parent->name);
        // The order fixes the arguments: rows first, then columns. With three rows and no column
        // selected, the call gets the subset, the parent, the row query and TrivialQuery.
        for (KSelection* selection : {rows, columns}) {
            // The hand-made selection as the query it stands for, or every entry.
            KSelection committed;
            if (selection && selection->HasSelected()) {
                committed = *selection;
                // Commit is called on the local object, not on the session's own selection.
                committed.Commit();
            }
            if (committed.Query())
                builder.PushNode(script::Expression::Make<script::QueryExpression>(committed.Query()));
            else
                builder.PushFunction("TrivialQuery");
        }
        if (!builder.Finish() || !s.AddProgram(program)) throw KError("The new subset could not be made.");
    } catch (const std::exception& e) {
        // A subset without its program is no subset: it goes again.
        std::vector<std::string> names{subset->name};
        // These actions are not recorded, so the failed subset leaves nothing to undo.
        ActionList discarded;
        s.DeleteVariables(names, discarded);
        --subsetCounter_;
        platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning);
        return;
    }
    // One action takes both the subset and its program, so they are undone together.
    s.RecordAction(std::make_shared<UnRemoveVarAction>(s, *subset, program));
    frame_.Calculations().RecalcProgram(program);
}

// Adds a DiscardLayer command to the session's programs, whereas OnDeleteLayer removes the
// variable itself together with its dependents. Without a current layer the dialog still opens,
// with an empty name.
void LayerCommands::OnDiscardLayer() {
    Session& s = frame_.GetSession();
    script::VariableRecord* current = CurrentLayer();
    DiscardDlg dialog(current ? current->name : std::string(), s, &frame_);
    if (Run(dialog) != QDialog::Accepted || dialog.layer.empty()) return;
    script::KProgram program = s.NewProgram();
    try {
        script::ProgramBuilder builder(program);
        builder.PushFunction("DiscardLayer");
        builder.PushVariable(dialog.layer);
        if (!builder.Finish()) return;
    } catch (const std::exception& e) {
        platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning);
        return;
    }
    // The undo step follows only after the session has taken the program; a refusal ends here with
    // nothing recorded.
    if (!s.AddProgram(program)) {
        platform::qt::ShowBox(&frame_, "The command could not be added to the session.",
                              message_box::IconWarning);
        return;
    }
    s.RecordAction(std::make_shared<NewScriptAction>(s, std::vector<script::KProgram>{program}));
    frame_.Calculations().RecalcProgram(program);
}

// Without a current layer nothing happens and no message is shown.
void LayerCommands::OnDeleteLayer() {
    if (script::VariableRecord* current = CurrentLayer()) DeleteVariableWithDependents(current->name);
}

void LayerCommands::OnDeleteSubset() {
    Session& s = frame_.GetSession();
    script::VariableRecord* current = s.CurrentSubsetVariable();
    if (!current) current = frame_.Graphics().SubsetRecord();
    // The record must still be the one the session knows under its name; otherwise it counts as no
    // subset.
    if (!current || s.FindVariable(current->name) != current) {
        platform::qt::ShowBox(&frame_, "There's no subset selected!",
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    const KSubsetAccess* complete = s.CompleteSet();
    // The complete set must stay, because new subsets and the deletion of the current subset both
    // fall back on it.
    if (complete && !complete->IsEmpty() && complete->GetVariable() == current) {
        platform::qt::ShowBox(&frame_, "You cannot remove the complete set.",
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    DeleteVariableWithDependents(current->name);
}

// Deletes a variable and what depends on it as one undo step, asking first if other variables go
// along. False means that nothing was deleted: the name is unknown, the person declined, or the
// session refused or failed.
bool LayerCommands::DeleteVariableWithDependents(const std::string& name) {
    Session& s = frame_.GetSession();
    script::VariableRecord* variable = s.FindVariable(name);
    if (!variable) return false;
    // The list starts with the variable itself, so its own name is always among those gathered
    // below.
    script::DependencyList list{variable};
    s.CollectDependents(list, *variable, true, true);
    std::vector<std::string> names;
    for (const script::DependencyEntry& e : list)
        if (e.variable && std::find(names.begin(), names.end(), e.variable->name) == names.end())
            names.push_back(e.variable->name);
    // A layer on which two variables depend gives three names and brings up the question; one
    // without dependents gives a single name and is deleted at once. Entries without a variable do
    // not count, nor does a repeated name.
    if (names.size() > 1) {
        // The variables that go along, each with its level, before anything is deleted.
        DeleteVariables ask(name, s, list, &frame_);
        if (Run(ask) != QDialog::Accepted) return false;
    }
    // Worked out before the deletion, because name can refer to the string inside the very record
    // that goes. After the deletion neither name nor the record is read; variable only serves for
    // a pointer comparison.
    const bool wasCurrentSubset = s.CurrentSubsetVariable() && s.CurrentSubsetVariable()->name == name;
    ActionList actions;
    std::vector<std::string> chosen{name};
    try {
        s.DeleteVariables(chosen, actions);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning);
        return false;
    }
    // DeleteVariables works on the list it is given; when nothing is left in it, no variable was
    // deleted and no step is recorded.
    if (chosen.empty()) return false;
    // A single action is recorded as it is; several are wrapped so that one undo takes them all
    // back.
    s.RecordAction(actions.size() == 1 ? actions.front()
                                       : std::make_shared<ImplicitAction>(std::move(actions)));
    // A current layer that went is replaced by the newest one left when the frame follows the session, and
    // every window shows that one.
    if (wasCurrentSubset || frame_.Graphics().SubsetRecord() == variable) {
        script::VariableRecord* complete =
            s.CompleteSet() && !s.CompleteSet()->IsEmpty() ? s.CompleteSet()->GetVariable() : nullptr;
        // Session and frame get the same subset, so that neither keeps pointing to the deleted
        // one. Without a usable complete set both are set to null.
        s.SetCurrentSubset(complete);
        frame_.Graphics().SetSubset(complete);
    }
    frame_.RefreshSessionState();
    frame_.Calculations().RecalcOutOfDate();
    return true;
}

// Works on the frame's layer and does nothing without one. Once the dialog is accepted, the
// histograms are marked before the views are told to redraw, so that the redraw meets the new
// borders.
void LayerCommands::OnColorValueTable() {
    const KLayerAccess& layer = frame_.Graphics().Layer();
    script::VariableRecord* record = frame_.Graphics().LayerRecord();
    if (layer.IsEmpty() || !record) return;
    ColorTable dialog(layer, &frame_);
    if (Run(dialog) != QDialog::Accepted) return;
    Session& s = frame_.GetSession();
    const auto redraw = [&s] {
        for (const KSubsetAccess& subset : s.Subsets())
            if (!subset.IsEmpty()) subset.ForEachView([](Updateable& view) { view.ProfilesChanged(); });
    };
    // The colour borders are worked out again on next use, even for an unchanged layer and subset.
    for (const KSubsetAccess& subset : s.Subsets()) {
        if (subset.IsEmpty()) continue;
        try {
            // A histogram may be missing or fail for one subset; that one is passed over and the
            // others are still marked.
            if (Histogram* h = GetLayerHistogram(layer, subset)) h->SetForced(true);
        } catch (const std::exception&) {
        }
    }
    redraw();
    if (dialog.otherSettingsRequested) {
        SettingsTreeDlg settings(s, frame_.Graphics(), &frame_);
        settings.initialNode = 7;
        // The result is not looked at: the redraw below follows however the settings were closed.
        Run(settings);
    }
    redraw();
}

// ------------------------------------------------------------------------------------------ variables

void LayerCommands::OnEditVariable() {
    Session& s = frame_.GetSession();
    // Mode 2 is the static mode that Reimport requires, so editing variables and reimporting
    // exclude each other.
    if (s.GetRecalcMode() == 2) {
        platform::qt::ShowBox(
            &frame_, "Edit of variables is only allowed in Recalculation mode.\nSee File>Settings to change.",
            message_box::Ok | message_box::IconWarning);
        return;
    }
    std::vector<script::VariableRecord*> variables;
    s.ListVariables(variables);
    EditVarDlg dialog(s, variables, nullptr, nullptr);
    RunVariableEditor(dialog);
}

// Common end of OnEditVariable and OnEditLayer. An accepted dialog without changes is treated like
// a cancel: no recalculation and no undo step.
void LayerCommands::RunVariableEditor(EditVarDlg& dialog) {
    // Lets the information follow command changes while the editor is still open, not just after
    // it has closed.
    dialog.commandsChanged = [this] { RefreshInformation(frame_); };
    if (Run(dialog) != QDialog::Accepted || !dialog.changed) return;
    frame_.Calculations().RecalcPrograms({});
    // A change need not bring actions with it; an empty list makes no undo step.
    if (!dialog.actions.empty())
        frame_.GetSession().RecordAction(std::make_shared<EditVarAction>(dialog.actions));
    // The commands as they now read, whether a calculation follows or not.
    RefreshInformation(frame_);
}

void LayerCommands::OnEditLayer() {
    Session& s = frame_.GetSession();
    if (s.GetRecalcMode() == 2) {
        platform::qt::ShowBox(
            &frame_,
            "Edit of variables is only possible in Recalculation Mode.\nSee File>Settings to change.",
            message_box::Ok | message_box::IconWarning);
        return;
    }
    std::vector<script::VariableRecord*> layers;
    // Entries without a variable are left out, and the cast is needed because the editor takes
    // records it may change.
    for (const auto& impl : s.Layers())
        if (impl && impl->data.GetVariable())
            layers.push_back(const_cast<script::VariableRecord*>(impl->data.GetVariable()));
    // The current layer is handed over here, where OnEditVariable passes null; CurrentLayer may
    // give null too.
    EditVarDlg dialog(s, layers, CurrentLayer(), nullptr);
    RunVariableEditor(dialog);
}

void LayerCommands::OnEditVariableComment() {
    Session& s = frame_.GetSession();
    std::vector<script::VariableRecord*> variables;
    s.ListVariables(variables);
    EditVarCommentDlg dialog(s, variables, nullptr, &frame_);
    // The result is not used, and no undo step or recalculation follows from here.
    Run(dialog);
}

void LayerCommands::OnDeleteVariable() {
    Session& s = frame_.GetSession();
    std::vector<script::VariableRecord*> variables;
    s.ListVariables(variables);
    ChooseDeleteVarDlg dialog(s, variables, nullptr, &frame_);
    // Accepting without a chosen variable deletes nothing. The question about dependents comes
    // later, in DeleteVariableWithDependents.
    if (Run(dialog) != QDialog::Accepted || !dialog.CurrentVariable()) return;
    DeleteVariableWithDependents(dialog.CurrentVariable()->name);
}

void LayerCommands::LockVariable(script::VariableRecord& variable, bool lock) {
    Session& s = frame_.GetSession();
    // A request is dropped without a message while the session is running, or when the record is
    // no longer the one known under its name.
    if (s.IsRunning() || s.FindVariable(variable.name) != &variable) return;
    try {
        // The qualified name calls the Calculator version directly, even if Session has its own.
        // No undo step is recorded here.
        s.script::Calculator::SetVariableLocked(variable, lock);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning);
    }
}

void LayerCommands::OnLockVariables() {
    Session& s = frame_.GetSession();
    std::vector<script::VariableRecord*> variables;
    s.ListVariables(variables);
    // The dialog takes a dependency list, so the plain variables are put into one, each with the
    // same value 0.
    script::DependencyList list;
    for (script::VariableRecord* v : variables)
        list.Append(v, 0);
    LockDialog dialog(list, s, &frame_);
    // Locks are set when the dialog asks for them, not when it closes. The result of Run is
    // therefore ignored, and a cancel takes nothing back here.
    dialog.lockRequest = [this](script::VariableRecord& v, bool lock) { LockVariable(v, lock); };
    Run(dialog);
    // The info pane and the layer marks show the new locks.
    frame_.RefreshSessionState();
}

} // namespace frame
