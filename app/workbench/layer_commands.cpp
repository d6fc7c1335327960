// A layer command is kept only when the session takes its program: a refused one leaves no layer, no undo
// step and no used-up name behind.
#include "app/workbench/layer_commands.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <sstream>

#include "app/workbench/calculation_control.h"
#include "app/workbench/main_frame.h"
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
using session::ComposedAction;
using session::EditScriptAction;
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

// One runner shared by all LayerCommands objects, created on first use. While it is empty, Run
// falls back to the dialog's own exec.
LayerCommands::DialogRunner& RunnerSeam() {
    static LayerCommands::DialogRunner runner;
    return runner;
}

// "Edit Variables": the actions the variable editor recorded, undone as one step.
class EditVarAction : public ComposedAction {
public:
    using ComposedAction::ComposedAction;
    void Describe(std::ostream& os) const override { os << "Edit Variables"; }
    // Wraps other children in the same action type, so the result keeps the description "Edit
    // Variables".
    ActionPtr MakeLike(ActionList children) const override {
        return std::make_shared<EditVarAction>(std::move(children));
    }
};

std::vector<std::string> AllVariableNames(Session& session) {
    std::vector<script::VariableRecord*> list;
    session.ListVariables(list);
    std::vector<std::string> names;
    for (const script::VariableRecord* v : list)
        names.push_back(v->name);
    return names;
}

// The caller still has to place the returned box in a layout. An empty okText keeps the standard
// label of the OK button.
QDialogButtonBox* OkCancel(QDialog& dialog, const QString& okText = {}) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    if (!okText.isEmpty()) buttons->button(QDialogButtonBox::Ok)->setText(okText);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

// An empty select leaves the list with no entry chosen, and so does a name that is not in the
// list, because findText then gives -1. Callers must be ready for index -1.
QComboBox* NameList(QDialog& dialog, const std::vector<std::string>& names, const std::string& select) {
    auto* list = new QComboBox(&dialog);
    SetControlId(list, 1069);
    for (const std::string& n : names)
        list->addItem(QString::fromStdString(n));
    list->setCurrentIndex(select.empty() ? -1 : list->findText(QString::fromStdString(select)));
    return list;
}

// EditVarDlg shows this text for editing and compares against it to see whether a command was
// changed, so both uses must print the program the same way.
std::string SourceOf(const script::KProgram& p) {
    std::ostringstream os;
    p.Print(os);
    return os.str();
}

} // namespace

// Hands back the runner that was in place, so a caller can restore it afterwards. Passing an empty
// one makes dialogs open normally again.
LayerCommands::DialogRunner LayerCommands::SetDialogRunner(DialogRunner runner) {
    return std::exchange(RunnerSeam(), std::move(runner));
}

LayerCommands::LayerCommands(CMainFrame& frame) : frame_(frame) {}

// Callers compare the result with QDialog::Accepted, so a runner has to answer with QDialog's
// result codes.
int LayerCommands::Run(QDialog& dialog) {
    if (RunnerSeam()) return RunnerSeam()(dialog);
    return dialog.exec();
}

// The session's own current layer comes first, then the one the graphics show. A candidate counts
// only if looking up its name gives the very same record, so one that was removed, or whose name
// now belongs to another record, is passed over. Null when neither holds.
script::VariableRecord* LayerCommands::CurrentLayer() const {
    Session& s = frame_.GetSession();
    if (script::VariableRecord* v = s.CurrentLayerVariable(); v && s.FindVariable(v->name) == v) return v;
    if (script::VariableRecord* v = frame_.Graphics().LayerRecord(); v && s.FindVariable(v->name) == v)
        return v;
    return nullptr;
}

// Session and graphics are set together because CurrentLayer consults both; with one left behind,
// the two would disagree about the layer. Null clears both.
void LayerCommands::MakeCurrentLayer(script::VariableRecord* layer) {
    frame_.GetSession().SetCurrentLayer(layer);
    frame_.Graphics().SetLayer(layer);
}

// True means the id belongs here, even if the user cancels or the command refuses to run. False
// leaves the id to the caller.
bool LayerCommands::Handle(int id) {
    Session& s = frame_.GetSession();
    switch (id) {
    case ID_COMPOSE_LAYER: {
        KNewLayerDlg dialog(s, &frame_);
        // With 0, RunLayerCommand does not preset the current layer as target, and it treats the
        // result as a new layer unless the dialog changes the value.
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

// The common path of the calculation dialogs: propose a layer name, run the dialog, hand its
// program to the session, record one undo step, then recalculate. The dialog's fields are both
// input, set before it runs, and output, read after it closes.
void LayerCommands::RunLayerCommand(KLayerCalcDlg& dialog) {
    Session& s = frame_.GetSession();
    script::VariableRecord* current = CurrentLayer();
    // Needs a usable current layer and at least one row and one column; otherwise the dialog is
    // not opened at all.
    if (!current || s.RowCount() <= 0 || s.ColumnCount() <= 0) {
        platform::qt::ShowBox(&frame_, LoadResString(191), message_box::Ok);
        return;
    }
    // The dialog reads and writes the current layer unless told otherwise.
    if (!dialog.sourceLayer) dialog.sourceLayer = current;
    if (dialog.useCurrent && !dialog.targetLayer) dialog.targetLayer = current;
    std::string candidate;
    do {
        // Names already in use are skipped. With the counter at 2 and Layer_3 taken, the proposal
        // is Layer_4 and the counter ends at 4; cancelling sets it back to 3, so Layer_4 is
        // proposed again next time.
        candidate = "Layer_" + std::to_string(++layerCounter_);
    } while (s.FindVariable(candidate));
    dialog.targetName = candidate;
    if (Run(dialog) != QDialog::Accepted) {
        --layerCounter_;
        return;
    }
    // Read after the dialog has closed, since its final state decides between a new layer and an
    // existing target.
    const bool newLayer = dialog.useCurrent == 0;
    // A result that goes into an existing layer uses no proposal, whatever the name edit shows then.
    if (!newLayer) --layerCounter_;
    script::KProgram program = dialog.program;
    // Stays null when the result goes into an existing layer. The branches below rely on that:
    // only a layer declared by this command may be deleted on refusal or recorded as new.
    script::VariableRecord* layer = newLayer ? dialog.targetLayer : nullptr;
    if (program.IsDefined() && !s.AddProgram(program)) {
        // Nothing of the refused command stays: the layer it declared goes, its name is free again.
        if (layer) {
            std::vector<std::string> names{layer->name};
            // These delete actions are dropped, not recorded, so the refused command cannot be
            // reached through undo.
            ActionList discarded;
            s.DeleteVariables(names, discarded);
            // The number is given back only if the layer was declared under the proposed name.
            if (dialog.targetName == candidate) --layerCounter_;
        }
        platform::qt::ShowBox(&frame_, "The command could not be added to the session.",
                              message_box::IconWarning);
        frame_.RefreshSessionState();
        return;
    }
    if (layer) {
        // The action is given both the variable and its program, so the new layer and the command
        // that fills it form one undo step.
        s.RecordAction(std::make_shared<UnRemoveVarAction>(s, *layer, program));
        MakeCurrentLayer(layer);
    } else if (program.IsDefined() && dialog.lockFlag && !dialog.lockList.empty()) {
        // The locks and the command are one step.
        ActionList steps;
        // Names that no longer resolve to a variable are skipped. The locks come before the script
        // action in the list.
        for (const std::string& name : dialog.lockList)
            if (script::VariableRecord* v = s.FindVariable(name))
                steps.push_back(std::make_shared<LockVarAction>(s, *v, true));
        steps.push_back(std::make_shared<NewScriptAction>(s, std::vector<script::KProgram>{program}));
        s.RecordAction(std::make_shared<ImplicitAction>(std::move(steps)));
    } else if (program.IsDefined()) {
        s.RecordAction(std::make_shared<NewScriptAction>(s, std::vector<script::KProgram>{program}));
    }
    // Without a program there is nothing to calculate, but the frame still has to show the changed
    // session state.
    if (program.IsDefined())
        frame_.Calculations().RecalcProgram(program);
    else
        frame_.RefreshSessionState();
}

// The dialog supplies the subset variable; this method then builds a MakeSubset program from the
// subset, its parent, a row query and a column query. The variable is installed first, so each
// later failure has to remove it again.
void LayerCommands::OnSelectionToSubset() {
    Session& s = frame_.GetSession();
    KSelection* rows = s.GetSelection(true);
    KSelection* columns = s.GetSelection(false);
    // A selection on one axis is enough. With only rows selected, the column side becomes
    // TrivialQuery.
    const bool anyRow = rows && rows->HasSelected();
    const bool anyColumn = columns && columns->HasSelected();
    if (!anyRow && !anyColumn) {
        platform::qt::ShowBox(&frame_, "There is nothing selected.",
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    KSubsetDialog dialog(s, &frame_);
    dialog.name = "Subset_" + std::to_string(++subsetCounter_);
    if (Run(dialog) != QDialog::Accepted || !dialog.subsetVariable) {
        // The number is also given back when the dialog was accepted but produced no variable.
        --subsetCounter_;
        return;
    }
    script::VariableRecord* subset = dialog.subsetVariable;
    script::VariableRecord* parent = nullptr;
    // Choice 0 takes the session's current subset, or else the one the graphics show. If neither
    // exists, or for another choice, the complete set is the parent, provided it is not empty.
    if (dialog.parentChoice == 0)
        parent = s.CurrentSubsetVariable() ? s.CurrentSubsetVariable() : frame_.Graphics().SubsetRecord();
    if (!parent && s.CompleteSet() && !s.CompleteSet()->IsEmpty()) parent = s.CompleteSet()->GetVariable();
    s.InstallSubset(*subset);
    script::KProgram program = s.NewProgram();
    try {
        // Thrown inside the try block so that a missing parent goes through the same cleanup as a
        // program that cannot be built.
        if (!parent) throw KError("There's no subset selected!");
        script::ProgramBuilder builder(program);
        builder.PushFunction("MakeSubset");
        builder.PushVariable(subset->name);
        builder.PushVariable(parent->name);
        // Rows before columns: the order of the pushes is the order of the function's arguments,
        // so swapping them would apply each query to the wrong axis.
        for (KSelection* selection : {rows, columns}) {
            // The hand-made selection as the query it stands for, or every entry.
            KSelection committed;
            if (selection && selection->HasSelected()) {
                // Commit is called on a copy, not on the selection object the session handed out.
                committed = *selection;
                committed.Commit();
            }
            if (committed.Query())
                builder.PushNode(script::Expression::Make<script::QueryExpression>(committed.Query()));
            else
                builder.PushFunction("TrivialQuery");
        }
        // A failed build and a refused program both become an exception, so the handler below is
        // the one place that undoes the installation.
        if (!builder.Finish() || !s.AddProgram(program)) throw KError("The new subset could not be made.");
    } catch (const std::exception& e) {
        // A subset without its program is no subset: it goes again.
        std::vector<std::string> names{subset->name};
        ActionList discarded;
        s.DeleteVariables(names, discarded);
        --subsetCounter_;
        platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning);
        return;
    }
    s.RecordAction(std::make_shared<UnRemoveVarAction>(s, *subset, program));
    frame_.Calculations().RecalcProgram(program);
}

// Unlike OnDeleteLayer, this adds a DiscardLayer program to the session instead of deleting the
// variable. The current layer, if there is one, is offered as the dialog's initial choice.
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
        // A build that reports false ends the command without a message; one that throws is shown
        // to the user. In both cases nothing has been added to the session yet.
        if (!builder.Finish()) return;
    } catch (const std::exception& e) {
        platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning);
        return;
    }
    if (!s.AddProgram(program)) {
        platform::qt::ShowBox(&frame_, "The command could not be added to the session.",
                              message_box::IconWarning);
        return;
    }
    s.RecordAction(std::make_shared<NewScriptAction>(s, std::vector<script::KProgram>{program}));
    frame_.Calculations().RecalcProgram(program);
}

void LayerCommands::OnDeleteLayer() {
    if (script::VariableRecord* current = CurrentLayer()) DeleteVariableWithDependents(current->name);
}

void LayerCommands::OnDeleteSubset() {
    Session& s = frame_.GetSession();
    script::VariableRecord* current = s.CurrentSubsetVariable();
    if (!current) current = frame_.Graphics().SubsetRecord();
    // Same identity check as in CurrentLayer: a record the session no longer knows under its name
    // is treated as no selection.
    if (!current || s.FindVariable(current->name) != current) {
        platform::qt::ShowBox(&frame_, "There's no subset selected!",
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    const KSubsetAccess* complete = s.CompleteSet();
    // The complete set is the fallback parent for new subsets and the fallback current subset
    // after a deletion, so it must stay.
    if (complete && !complete->IsEmpty() && complete->GetVariable() == current) {
        platform::qt::ShowBox(&frame_, "You cannot remove the complete set.",
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    DeleteVariableWithDependents(current->name);
}

// Deletes the variable after warning about its dependents, then picks new current objects and
// recalculates. Returns false, with no action recorded, for an unknown name, a declined warning, a
// deletion that throws, or one that leaves no chosen name.
bool LayerCommands::DeleteVariableWithDependents(const std::string& name) {
    Session& s = frame_.GetSession();
    script::VariableRecord* variable = s.FindVariable(name);
    if (!variable) return false;
    // The list starts with the variable itself, so names holds at least its own name, and more
    // than one name means real dependents.
    script::DependencyList list{variable};
    s.CollectDependents(list, *variable, true, true);
    std::vector<std::string> names;
    // The same variable may occur in several entries, and an entry may have none. Entries for X, Y
    // and Y give the names X and Y, and the warning then lists just Y.
    for (const script::DependencyEntry& e : list)
        if (e.variable && std::find(names.begin(), names.end(), e.variable->name) == names.end())
            names.push_back(e.variable->name);
    if (names.size() > 1) {
        std::string text = "Deleting \"" + name + "\" also deletes the variables that depend on it:\n";
        for (const std::string& n : names)
            if (n != name) text += "  " + n + "\n";
        text += "Delete them all?";
        if (platform::qt::ShowBox(&frame_, text, message_box::OkCancel | message_box::IconWarning,
                                  "Warning: Deleting Multiple Variables!") != message_box::IdOk)
            return false;
    }
    // Must be settled before the deletion. The name may be a reference into the record being
    // deleted, as when OnDeleteLayer passes current->name, so it is not read after
    // DeleteVariables.
    const bool wasCurrentLayer = s.CurrentLayerVariable() && s.CurrentLayerVariable()->name == name;
    const bool wasCurrentSubset = s.CurrentSubsetVariable() && s.CurrentSubsetVariable()->name == name;
    ActionList actions;
    // Only the requested name is passed in; the dependents gathered above serve the warning.
    // DeleteVariables may change this list, and an empty one afterwards is taken to mean that
    // nothing was deleted.
    std::vector<std::string> chosen{name};
    try {
        s.DeleteVariables(chosen, actions);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning);
        return false;
    }
    if (chosen.empty()) return false;
    // A single action is recorded as it is; otherwise they are wrapped so that one undo brings
    // everything back.
    s.RecordAction(actions.size() == 1 ? actions.front()
                                       : std::make_shared<ImplicitAction>(std::move(actions)));
    // The old pointer is only compared here, not dereferenced, because its record has just been
    // deleted.
    if (wasCurrentLayer || frame_.Graphics().LayerRecord() == variable) {
        // The newest layer left becomes current.
        script::VariableRecord* newest = nullptr;
        std::uint32_t number = 0;
        // The highest layerNumber wins, and on a tie the later entry. Numbers 4, 7 and 5 pick 7.
        // Entries whose variable the session no longer finds are skipped; if none is left, newest
        // stays null and the current layer is cleared.
        for (const auto& impl : s.Layers())
            if (impl && impl->data.GetVariable() && impl->layerNumber >= number &&
                s.FindVariable(impl->data.GetVariable()->name) == impl->data.GetVariable()) {
                number = impl->layerNumber;
                newest = const_cast<script::VariableRecord*>(impl->data.GetVariable());
            }
        MakeCurrentLayer(newest);
    }
    if (wasCurrentSubset || frame_.Graphics().SubsetRecord() == variable) {
        script::VariableRecord* complete =
            s.CompleteSet() && !s.CompleteSet()->IsEmpty() ? s.CompleteSet()->GetVariable() : nullptr;
        // The complete set takes over as current subset, or none if it is missing or empty.
        // Session and graphics are updated together, as with the layer.
        s.SetCurrentSubset(complete);
        frame_.Graphics().SetSubset(complete);
    }
    frame_.RefreshSessionState();
    frame_.Calculations().RecalcOutOfDate();
    return true;
}

void LayerCommands::OnColorValueTable() {
    const KLayerAccess& layer = frame_.Graphics().Layer();
    script::VariableRecord* record = frame_.Graphics().LayerRecord();
    if (layer.IsEmpty() || !record) return;
    ColorTable dialog(layer, &frame_);
    if (Run(dialog) != QDialog::Accepted) return;
    Session& s = frame_.GetSession();
    // Tells the views of each non-empty subset that their profiles changed. It is needed twice, so
    // it is kept as a local function.
    const auto redraw = [&s] {
        for (const KSubsetAccess& subset : s.Subsets())
            if (!subset.IsEmpty()) subset.ForEachView([](Updateable& view) { view.ProfilesChanged(); });
    };
    // The colour borders are worked out again on next use, even for an unchanged layer and subset.
    for (const KSubsetAccess& subset : s.Subsets()) {
        if (subset.IsEmpty()) continue;
        try {
            // A histogram that cannot be obtained for one subset is skipped, so the remaining
            // subsets still get theirs forced.
            if (Histogram* h = GetLayerHistogram(layer, subset)) h->SetForced(true);
        } catch (const std::exception&) {
        }
    }
    // Shows the new colours before the settings dialog may open on top; the second call below
    // picks up what that dialog changed.
    redraw();
    if (dialog.otherSettingsRequested) {
        SettingsTreeDlg settings(s, frame_.Graphics(), &frame_);
        settings.initialNode = 7;
        Run(settings);
    }
    redraw();
}

// ------------------------------------------------------------------------------------------ variables

namespace {

// Dialog 674: the programs that write a variable, each editable; a change that compiles is kept with its
// undo action.
class EditVarDlg : public QDialog {
public:
    EditVarDlg(Session& session, const std::vector<std::string>& names, const std::string& select,
               QWidget* parent)
        : QDialog(parent), session_(session) {
        SetControlId(this, 674);
        setWindowTitle(tr("Edit Variable"));
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        variables_ = NameList(*this, names, select);
        form->addRow(tr("Variable"), variables_);
        layout->addLayout(form);
        commands_ = new QListWidget(this);
        SetControlId(commands_, 1034);
        layout->addWidget(new QLabel(tr("Commands"), this));
        layout->addWidget(commands_);
        source_ = new QPlainTextEdit(this);
        SetControlId(source_, 1014);
        layout->addWidget(source_);
        auto* apply = new QPushButton(tr("Apply"), this);
        SetControlId(apply, 1006);
        layout->addWidget(apply);
        layout->addWidget(OkCancel(*this));
        // Connected after NameList has already chosen its entry, so that choice raises no signal
        // here. This is why FillCommands is called explicitly further down.
        connect(variables_, &QComboBox::currentIndexChanged, this, [this] { FillCommands(); });
        // Row numbers index programs_ directly. Row -1, which an empty list reports, clears the
        // source text instead.
        connect(commands_, &QListWidget::currentRowChanged, this, [this](int row) {
            source_->setPlainText(
                row >= 0 && row < static_cast<int>(programs_.size())
                    ? QString::fromStdString(SourceOf(programs_[static_cast<std::size_t>(row)]))
                    : QString());
        });
        connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
        FillCommands();
        resize(520, 420);
    }
    bool changed = false;
    ActionList actions;

    // OK first applies the edit still in the source box. If it does not compile, the dialog stays
    // open with the text intact.
    void accept() override {
        if (!Apply()) return;
        QDialog::accept();
    }

private:
    // Rebuilds list and programs_ together so that row i stands for programs_[i]. An unknown
    // variable, or one without info, leaves both empty.
    void FillCommands() {
        commands_->clear();
        programs_.clear();
        script::VariableRecord* v = session_.FindVariable(variables_->currentText().toStdString());
        if (v)
            if (const script::VariableInfo* info = session_.GetVarInfo(v)) programs_ = info->writers;
        // The list shows each program on one line, with its white space collapsed; the source box
        // gets the unaltered text.
        for (const script::KProgram& p : programs_)
            commands_->addItem(QString::fromStdString(SourceOf(p)).simplified());
        // Comes last because the row change makes the handler read programs_, which must be filled
        // by then.
        commands_->setCurrentRow(programs_.empty() ? -1 : 0);
    }
    // The edited text of the chosen command compiled into it; false (with the reason shown) when it
    // does not compile.
    bool Apply() {
        const int row = commands_->currentRow();
        // No chosen command counts as success, since otherwise OK could not close the dialog for a
        // variable without programs.
        if (row < 0 || row >= static_cast<int>(programs_.size())) return true;
        script::KProgram program = programs_[static_cast<std::size_t>(row)];
        // Taken before SetSource replaces the text: the undo action needs the old source.
        const std::string old = SourceOf(program);
        const std::string text = source_->toPlainText().toStdString();
        // Unchanged text is not compiled again and records no action, so pressing Apply and then
        // OK does not add the same edit twice.
        if (text == old) return true;
        try {
            program.SetSource(text);
        } catch (const std::exception& e) {
            platform::qt::ShowBox(this, e.what(), message_box::IconWarning);
            return false;
        }
        // The new text may write other variables than the old one, so the index has to be rebuilt
        // before FillCommands asks it for the writers.
        session_.RebuildVariableIndex();
        program.Info().UpToDate = false;
        // This marks the work as outstanding without calculating. The recalculation follows once,
        // after the dialog has closed, however many commands were edited.
        session_.InvalidatePrograms({program});
        actions.push_back(std::make_shared<EditScriptAction>(session_, program, old));
        changed = true;
        // Selects the first row again, and the edited command disappears from the list if it no
        // longer writes the chosen variable.
        FillCommands();
        return true;
    }
    Session& session_;
    QComboBox* variables_;
    QListWidget* commands_;
    QPlainTextEdit* source_;
    std::vector<script::KProgram> programs_;
};

} // namespace

void LayerCommands::OnEditVariable() {
    Session& s = frame_.GetSession();
    if (s.GetRecalcMode() == 2) {
        platform::qt::ShowBox(
            &frame_, "Edit of variables is only allowed in Recalculation mode.\nSee File>Settings to change.",
            message_box::Ok | message_box::IconWarning);
        return;
    }
    // No variable is preselected, so the command list stays empty until the user picks one.
    EditVarDlg dialog(s, AllVariableNames(s), {}, nullptr);
    if (Run(dialog) != QDialog::Accepted || !dialog.changed) return;
    // No program is named here; Apply has already marked the edited ones out of date and
    // invalidated them.
    frame_.Calculations().RecalcPrograms({});
    // All edits made while the dialog was open become one undo step, whichever variables they
    // belonged to.
    s.RecordAction(std::make_shared<EditVarAction>(dialog.actions));
}

// Works like OnEditVariable, but offers just the variables that hold layers and starts with the
// current layer's commands.
void LayerCommands::OnEditLayer() {
    Session& s = frame_.GetSession();
    if (s.GetRecalcMode() == 2) {
        platform::qt::ShowBox(
            &frame_,
            "Edit of variables is only possible in Recalculation Mode.\nSee File>Settings to change.",
            message_box::Ok | message_box::IconWarning);
        return;
    }
    std::vector<std::string> names;
    for (const auto& impl : s.Layers())
        if (impl && impl->data.GetVariable()) names.push_back(impl->data.GetVariable()->name);
    script::VariableRecord* current = CurrentLayer();
    EditVarDlg dialog(s, names, current ? current->name : std::string(), nullptr);
    if (Run(dialog) != QDialog::Accepted || !dialog.changed) return;
    frame_.Calculations().RecalcPrograms({});
    if (!dialog.actions.empty()) s.RecordAction(std::make_shared<EditVarAction>(dialog.actions));
}

// Writes the comment straight into the variable's record when the dialog is accepted. No program
// is involved, so nothing is recalculated.
void LayerCommands::OnEditVariableComment() {
    Session& s = frame_.GetSession();
    QDialog dialog(&frame_);
    SetControlId(&dialog, 855);
    dialog.setWindowTitle(QObject::tr("Edit Variable Comment"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    QComboBox* names = NameList(dialog, AllVariableNames(s), {});
    form->addRow(QObject::tr("Variable"), names);
    layout->addLayout(form);
    auto* comment = new QPlainTextEdit(&dialog);
    SetControlId(comment, 1061);
    layout->addWidget(comment);
    layout->addWidget(OkCancel(dialog));
    // Captures locals by reference, which holds because the dialog is destroyed before this
    // function returns. Choosing another variable replaces the text in the box, including edits
    // not yet accepted.
    QObject::connect(names, &QComboBox::currentIndexChanged, &dialog, [&] {
        const script::VariableRecord* v = s.FindVariable(names->currentText().toStdString());
        comment->setPlainText(v ? QString::fromStdString(v->comment) : QString());
    });
    if (Run(dialog) != QDialog::Accepted) return;
    // The name is looked up again after the dialog; if it matches no variable, nothing is written.
    if (script::VariableRecord* v = s.FindVariable(names->currentText().toStdString()))
        v->comment = comment->toPlainText().toStdString();
}

void LayerCommands::OnDeleteVariable() {
    Session& s = frame_.GetSession();
    QDialog dialog(&frame_);
    SetControlId(&dialog, 856);
    dialog.setWindowTitle(QObject::tr("Delete Variable"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QObject::tr("Variable"), &dialog));
    QComboBox* names = NameList(dialog, AllVariableNames(s), {});
    layout->addWidget(names);
    layout->addWidget(OkCancel(dialog, QObject::tr("Remove Variable")));
    // The list starts without a choice, so accepting it untouched deletes nothing. The warning
    // about dependents comes later, from DeleteVariableWithDependents.
    if (Run(dialog) != QDialog::Accepted || names->currentIndex() < 0) return;
    DeleteVariableWithDependents(names->currentText().toStdString());
}

} // namespace frame
