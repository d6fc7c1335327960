// The classifiers and their files are the engine's; this is the road from the menu to them and back. The
// Classify command runs its group programs at once on the main thread, as the group display and the
// report must show the groups the classifier gave; what depends on the grouping follows in the background.
#include "app/workbench/commands/classification_commands.h"

#include <QDir>
#include <QMdiArea>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <optional>

#include "analysis/classification/classification_report.h"
#include "analysis/classification/classifier.h"
#include "analysis/classification/classify_calculation.h"
#include "analysis/classification/knn_classifier.h"
#include "analysis/classification/training_kinds.h"
#include "analysis/classification/ui/class_entries.h"
#include "analysis/classification/ui/classif_compl.h"
#include "analysis/classification/ui/classify_dlg.h"
#include "analysis/classification/ui/knn_dialog.h"
#include "analysis/classification/ui/neural_netw_dlg.h"
#include "analysis/classification/ui/svm_training_dlg.h"
#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/statistics/ui/stat_report_dialog.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/files/file_filters.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/plot_frame.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "script/core/error.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/system.h"
#include "resources/string_ids.h"
#include "script/core/program_builder.h"
#include "script/core/ref_table.h"
#include "script/core/variable_record.h"
#include "session/calc_gui_element.h"
#include "session/calculation_interface.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/table_info.h"
#include "views/matrix/dendr_frame.h"

using session::ActionList;
using session::CalculationInterface;
using session::CurveItem;
using session::Groups;
using session::ImplicitAction;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::NewScriptAction;
using session::Session;

namespace frame {

namespace {

// Shown by ChooseTraining both when the axis has no groups and when its groups have no members.
const char* const kNoTrainingGroups = "No groups defined for training!";
const char* const kClassificationComplete = "Classification complete.";
const char* const kNoClassifier = "No classifier present, please load one first.";

void Tell(CMainFrame& frame, const std::string& text, std::uint32_t icon) {
    platform::qt::ShowBox(&frame, text, message_box::Ok | icon);
}

// Training needs a group with at least one member.
bool HasTrainingGroups(const Groups* groups) {
    // Groups can exist without members, so the count alone is not enough: with two groups defined
    // and every entry's list in membership empty, the answer is still false.
    if (!groups || groups->GetCount() == 0) return false;
    return std::any_of(groups->membership.begin(), groups->membership.end(),
                       [](const std::vector<session::Group*>& of) { return !of.empty(); });
}

// Finds the subset by the identity of its variable, not by name. Empty handles are skipped before
// their variable is asked for, and null means that no subset of the session belongs to the
// variable.
const KSubsetAccess* SubsetOfVariable(Session& session, const script::VariableRecord* variable) {
    for (const KSubsetAccess& s : session.Subsets())
        if (!s.IsEmpty() && s.GetVariable() == variable) return &s;
    return nullptr;
}

// The cast is unchecked, so the variable must be one that holds a layer. A null variable, one
// without a value and an empty handle all give null.
LayerData* LayerOfVariable(script::VariableRecord* variable) {
    auto* access = variable ? static_cast<KLayerAccess*>(variable->Value()) : nullptr;
    return access && !access->IsEmpty() ? &access->GetData() : nullptr;
}

// What the three training commands share once their dialog said OK.
struct TrainingChoice {
    // True when the rows are classified; the features are then the columns. False swaps the two
    // axes.
    bool row = true;
    Groups* groups = nullptr;
    const KTableInfo* features = nullptr;
    // Kept beside the layer's data because the training reads the data, while the profile programs
    // made afterwards refer to the layer by its variable's name.
    script::VariableRecord* layerVariable = nullptr;
    const KSubsetAccess* subset = nullptr;
    LayerData* layer = nullptr;
    // Counted in the chosen subset, not in the whole table; it is the upper limit for
    // ApplyComponents.
    std::size_t featureCount = 0;
};

// The groups of the entries' axis and the data; none (after saying why) when there is nothing to train on.
std::optional<TrainingChoice> ChooseTraining(CMainFrame& frame, const ClassifierDataDlg& dialog) {
    // Reads what the person chose in the dialog, which may differ from the current layer and
    // subset the dialog started from. Groups and features come from opposite axes: orientation 0
    // takes the row groups and the column table, any other value the column groups and the row
    // table.
    Session& session = frame.GetSession();
    TrainingChoice t;
    t.row = dialog.orientation == 0;
    t.groups = session.GetCurrentGroups(t.row);
    t.features = session.GetTableInfo(!t.row);
    t.layerVariable = dialog.layer;
    t.subset = SubsetOfVariable(session, dialog.subset);
    t.layer = LayerOfVariable(dialog.layer);
    // These three are checked before the groups and end the command without a message; the missing
    // training groups are the case that is told to the person.
    if (!t.subset || !t.layer || !t.features) return std::nullopt;
    if (!HasTrainingGroups(t.groups)) {
        Tell(frame, kNoTrainingGroups, message_box::IconWarning);
        return std::nullopt;
    }
    const session::Subset& s = t.subset->GetSubset();
    // A subset of 30 rows and 8 columns has 8 features when rows are classified and 30 when
    // columns are.
    t.featureCount = t.row ? s.Columns().Size() : s.Rows().Size();
    return t;
}

// A reduction only below the number of features; 0 or less means none.
void ApplyComponents(Classifier& classifier, int components, std::size_t featureCount) {
    // The sign is tested first because a negative number cast to size_t becomes huge and would
    // fail the comparison. With 8 features, -1, 0 and 5 are passed on, while 8 and 12 leave the
    // classifier's own setting as it is.
    if (components < 0 || static_cast<std::size_t>(components) < featureCount) classifier.SetDimensions(components);
}

// The current layer and subset the commands start from; none when the frame has either not.
bool CurrentData(Session& session, script::VariableRecord*& layer, script::VariableRecord*& subset) {
    // Both results are assigned even when the answer is false. OnClassify relies on this: it
    // ignores the answer and hands the pointers, null or not, to its dialog.
    layer = session.CurrentLayerVariable();
    subset = session.CurrentSubsetVariable();
    return layer && subset;
}

// Unlike the neural and vector machine commands, this one trains before it returns and goes
// straight to CompleteClassification, without the worker and its message.
void OnKnnClassifier(CMainFrame& frame) {
    Session& session = frame.GetSession();
    script::VariableRecord *layer, *subset;
    if (!CurrentData(session, layer, subset)) return;
    KnnDialog dialog(session, subset, layer, &frame);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::optional<TrainingChoice> t = ChooseTraining(frame, dialog);
    if (!t) return;
    // A kind that is not registered gives no factory, hence a null classifier and a null cast
    // below, so a missing kind and one of the wrong type end in the same error.
    const ClassifierKindRegistry::Factory factory = ClassifierKindRegistry::Instance().FactoryOf(KnnClassifier::kKindId);
    std::unique_ptr<Classifier> classifier = factory ? factory(t->row) : nullptr;
    // Ownership stays with the unique_ptr; this pointer serves to reach the members of the
    // concrete class and is not used after the training.
    auto* knn = dynamic_cast<KnnClassifier*>(classifier.get());
    if (!knn) throw KError("The k-nearest-neighbour classifier is not available.");
    knn->neighbours = static_cast<std::uint32_t>(dialog.neighbours);
    ApplyComponents(*knn, dialog.components, t->featureCount);
    {
        // The block ends the wait cursor before CompleteClassification opens its message and
        // dialog.
        platform::qt::WaitCursor wait;
        // On the main thread: a progress link without a calculation never asks to stop.
        knn->Train(*t->groups, *t->layer, t->subset->GetSubset(), *t->features, ProgressLink());
    }
    CompleteClassification(frame, std::move(classifier), t->layerVariable, *t->subset);
}

// The training on the worker; its end posts 10031 unless it was interrupted.
void StartTraining(CMainFrame& frame, std::unique_ptr<Classifier> classifier, const TrainingChoice& t) {
    // Takes over the classifier; the finished one comes back in the message that
    // OnClassifierTrained handles, so nothing after this call may count on a trained classifier.
    Session& session = frame.GetSession();
    auto calculation = std::make_unique<CalculationInterface>(&session);
    // The calculation gets a plain pointer to the interface that owns it. The pointer stays valid
    // when the unique_ptr is moved below, since the move changes the owner and not the object's
    // address.
    calculation->AddCalculation(std::make_unique<thread::ClassifyCalculation>(
        calculation.get(), std::move(classifier), *t.groups, *t.layer, t.subset->GetSubset(), *t.features));
    frame.Calculations().StartCalculation(std::move(calculation));
}

// Checks the data, asks, checks the training choice and then starts the worker. An unavailable
// classifier is reported by throwing, which HandleClassificationCommand turns into a warning box.
void OnNeuralClassifier(CMainFrame& frame) {
    Session& session = frame.GetSession();
    script::VariableRecord *layer, *subset;
    if (!CurrentData(session, layer, subset)) return;
    NeuralNetwDlg dialog(session, subset, layer, &frame);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::optional<TrainingChoice> t = ChooseTraining(frame, dialog);
    if (!t) return;
    const NeuralMaker maker = GetNeuralMaker();
    if (!maker) throw KError("The neural-network classifier is not available.");
    NeuralTrainingSettings settings;
    settings.cycles = dialog.cycles;
    settings.hiddenLayers = dialog.hidden;
    settings.rate = dialog.learningRate;
    settings.momentum = dialog.momentum;
    std::unique_ptr<Classifier> classifier = maker(t->row, settings);
    if (!classifier) throw KError("The neural-network classifier is not available.");
    // Must come before StartTraining, which moves the classifier away and starts the training with
    // the dimensions it has by then.
    ApplyComponents(*classifier, dialog.componentCount, t->featureCount);
    StartTraining(frame, std::move(classifier), *t);
}

// Follows the same order as the neural command, with a kernel choice and lower limits on two of
// the settings.
void OnSvmClassifier(CMainFrame& frame) {
    Session& session = frame.GetSession();
    script::VariableRecord *layer, *subset;
    if (!CurrentData(session, layer, subset)) return;
    SvmTrainingDlg dialog(session, subset, layer, &frame);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::optional<TrainingChoice> t = ChooseTraining(frame, dialog);
    if (!t) return;
    const SvmMaker maker = GetSvmMaker();
    if (!maker) throw KError("The support vector machines are not available.");
    SvmTrainingSettings settings;
    settings.tolerance = dialog.tolerance;
    settings.penalty = dialog.penalty;
    settings.diagonalCorrection = dialog.diagonalCorrection;
    // The degree is at least 1: 0 and -2 both become 1, and 3 stays 3.
    settings.power = std::max(dialog.degree, 1);
    // Keeps sigma positive: 0 becomes 0.01 and 0.5 stays. The limit applies whether or not sigma
    // is to be calculated.
    settings.sigma = std::max(dialog.sigma, 0.01f);
    settings.autoSigma = dialog.calculateSigma;
    // The dialog's kernel number goes to the maker unchanged, so the order of the dialog's choices
    // and the maker's numbering must agree.
    std::unique_ptr<Classifier> classifier = maker(static_cast<unsigned>(dialog.kernel), t->row, settings);
    if (!classifier) throw KError("The support vector machines are not available.");
    ApplyComponents(*classifier, dialog.components, t->featureCount);
    StartTraining(frame, std::move(classifier), *t);
}

// ---- Group profiles

// One "MatchToClassifier" profile per classifier group, in the main view (the axis's other profiles
// removed) or in one plot window; each step goes into `actions`. The programs that ran, in group order.
struct MadeProfile {
    // The group's name is copied beside its program because groups without a profile are left out,
    // so a position in the list does not tell the group.
    std::string group;
    script::KProgram program;
};

// Destination 1 is the main view and any other value a plot window; callers do not call with 0,
// which stands for no profiles. linePlot matters for the plot window alone. The result can be
// shorter than the classifier's group list, and it can be empty.
std::vector<MadeProfile> MakeGroupProfiles(CMainFrame& frame, const Classifier& classifier,
                                           script::VariableRecord* layer, const KSubsetAccess& subset,
                                           int destination, bool linePlot, ActionList& actions) {
    Session& session = frame.GetSession();
    std::vector<MadeProfile> made;
    const bool rows = classifier.row;
    script::VariableRecord* subsetVariable = subset.GetVariable();
    // The programs refer to layer and subset by their variables' names, so without both there is
    // nothing to write.
    if (!layer || !subsetVariable) return made;

    views::KDendrFrame* matrix = nullptr;
    if (destination == 1) {
        KSubsetAccess handle = subset;
        // If no matrix window comes back, the loop below still runs the programs but adds no
        // profile, and the result stays empty.
        matrix = dynamic_cast<views::KDendrFrame*>(OpenView(frame, Dendrogram::kTypeId, handle, layer, true));
        if (matrix) {
            // A copy, because RemoveProfile changes the list that the loop would otherwise be
            // walking through.
            std::vector<CurveItem> shown;
            if (session::CurveList* list = matrix->ProfileList(rows))
                shown.assign(list->Items().begin(), list->Items().end());
            for (CurveItem& item : shown) {
                // The undo actions for the program and the curve are made while the curve is still
                // in the view; the removal itself comes last.
                session.DeleteCurveProgram(item, actions);
                actions.push_back(std::make_shared<session::DeleteAnaViewCurveAction>(
                    item, rows, matrix, subsetVariable, static_cast<std::uint32_t>(session::kMainViewKind)));
                matrix->RemoveProfile(item, rows);
            }
        }
    }
    // Opened by the first group whose program succeeds and then shared by the later ones. When
    // every program fails, no empty plot window appears.
    PlotFrame* plot = nullptr;
    for (std::size_t g = 0; g < classifier.GetGroupCount(); ++g) {
        const session::Group& group = classifier.GetGroup(g);
        script::KProgram program = session.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction("MatchToClassifier");
        // The program names the classifier by its file and the group by its name, not by the
        // object or the index g. That is why CompleteClassification saves the classifier before it
        // asks for profiles.
        builder.PushString(classifier.fileName);
        builder.PushVariable(subsetVariable->name);
        builder.PushVariable(layer->name);
        builder.PushFunction("ClassifierGetGroupNr");
        builder.PushString(group.name);
        // A group whose program fails gets no profile.
        if (!builder.Finish() || !session.RunProgramNow(program)) continue;
        const CurveItem item(program, static_cast<std::int32_t>(DarkenedGroupColour(group.colour)), false);
        if (destination == 1) {
            if (!matrix) continue;
            // The actions below refer to the item the view stored, not to the local one, which
            // ends with this pass of the loop.
            CurveItem* stored = matrix->AddProfile(item, rows);
            if (!stored) continue;
            actions.push_back(std::make_shared<session::AddAnaViewCurveAction>(
                *stored, rows, matrix, subsetVariable, static_cast<std::uint32_t>(session::kMainViewKind)));
            // The reverse of the removal above: here the curve's action goes in before the
            // program's, there the program's before the curve's.
            session.AddCurveProgram(*stored, actions);
        } else {
            // A profile over the rows is drawn in the plot whose x entries are the rows.
            if (!plot) {
                plot = OpenPlotView(frame, subset, !rows);
                // The plot is opened at the first successful group, so the list returned here is
                // still empty.
                if (!plot) return made;
                if (linePlot) plot->SetPlotType(1);
            }
            // The plot adds its own undo steps to the list, so none are made here as they are for
            // the matrix.
            plot->AddProfile(item, actions);
        }
        // Reached after all the ways out of the pass, so the report lists just the groups that
        // really have a profile.
        made.push_back({group.name, program});
    }
    if (matrix) {
        // Done once after the loop rather than after each added or removed profile.
        matrix->RefreshProfileList(true);
        matrix->RefreshProfileList(false);
    }
    return made;
}

// ---- Completion

std::optional<std::string> AskClassifierFile(CMainFrame& frame, bool save) {
    // Serves both loading and saving. Cancelling and an empty choice both give none, which callers
    // take as a quiet end of that step.
    platform::qt::FileDialogRequest request;
    request.save = save;
    request.title = save ? "Save Classifier" : "Load Classification";
    request.filter = filters::List({filters::kClassification});
    request.defaultExtension = "CLS";
    request.confirmOverwrite = true;
    // The working folder, as elsewhere on the desktop; the toolkit's remembered folder is shared by every
    // program of the user and may be one whose files cannot be looked into without blocking.
    request.initialName = QDir::currentPath().toStdString() + "/";
    const std::optional<platform::qt::FileDialogResult> chosen = platform::qt::RunFileDialog(&frame, request);
    if (!chosen || chosen->files.empty()) return std::nullopt;
    return chosen->files.front();
}

// The rows' grouping holds the classifier even when it classifies columns, because OnClassify
// looks for it there. Without a current row grouping nothing is stored.
void MakeCurrent(Session& session, std::shared_ptr<Classifier> classifier) {
    // The session's one classifier lives with the current grouping of the rows.
    if (Groups* holder = session.GetCurrentGroups(true)) holder->SetClassifier(std::move(classifier));
}

// The payload of 10031, kept until the calculation that sent it is over.
void OnClassifierTrained(CMainFrame& frame, std::shared_ptr<thread::ClassifierTrained> record) {
    CalculationControl& calculations = frame.Calculations();
    // The record arrives while the worker is still ending; the completion changes programs and views, so
    // it waits until the session is free.
    if (calculations.IsBusy() || calculations.ProgressElementNow()) {
        // The frame can be closed during the wait. The timer's lambda holds the record as a shared
        // pointer, which keeps the classifier alive from one try to the next, and tries again
        // every 20 ms until the session is free.
        QPointer<CMainFrame> owner(&frame);
        QTimer::singleShot(20, &frame, [owner, record] {
            if (owner) OnClassifierTrained(*owner, record);
        });
        return;
    }
    // Null when the training gave no classifier or when it has already been handed on, since the
    // completion below moves it out of the record.
    if (!record->classifier) return;
    Session& session = frame.GetSession();
    // The pointers are only compared until they are found among the session's subsets and layers.
    const KSubsetAccess* subset = nullptr;
    for (const KSubsetAccess& s : session.Subsets())
        if (!s.IsEmpty() && &s.GetSubset() == record->subset) subset = &s;
    // Leads from the layer's data, which the training worked on, back to its variable, which the
    // completion needs.
    script::VariableRecord* layer = nullptr;
    for (const auto& impl : session.Layers())
        if (impl && &impl->data == record->layerData) layer = impl->data.GetVariable();
    if (!subset || !layer) {
        frame.statusBar()->showMessage(
            QObject::tr("The trained classifier was dropped: its subset or layer is gone."), 8000);
        return;
    }
    // Takes the classifier out of the record, so the same record cannot complete twice.
    CompleteClassification(frame, std::move(record->classifier), layer, *subset);
}

// ---- Load and Classify

void OnClassify(CMainFrame& frame);

// A successful load goes straight on to the Classify dialog. Until MakeCurrent, each way out
// leaves the session's present classifier in place.
void OnLoadClassification(CMainFrame& frame) {
    Session& session = frame.GetSession();
    const std::optional<std::string> file = AskClassifierFile(frame, false);
    if (!file) return;
    // A file that does not open, is no classifier file or is damaged says so and changes nothing.
    if (!std::ifstream(*file, std::ios::binary)) {
        Tell(frame, "The classifier file \"" + *file + "\" could not be opened.", message_box::IconWarning);
        return;
    }
    std::string error;
    std::unique_ptr<Classifier> classifier = LoadClassifier(*file, &error);
    if (!classifier) {
        Tell(frame, "The classifier file \"" + *file + "\" could not be read. " + error,
             message_box::IconWarning);
        return;
    }
    // The keys in the file name features, which lie on the other axis: a classifier of rows is
    // matched against the columns.
    const KTableInfo* features = session.GetTableInfo(!classifier->row);
    if (!features) return;
    // The constructor already compares the keys, so the dialog need not be shown to know what is
    // missing. Of 100 keys, none missing goes on without a question, 12 missing shows the dialog,
    // and all 100 missing is refused.
    ClassEntries entries(*classifier, *features, &frame);
    if (!entries.missingKeys.empty()) {
        if (entries.missingKeys.size() == classifier->keys.size()) {
            Tell(frame, LoadResString(kStrClassifierKeysUnmatched), message_box::IconWarning);
            return;
        }
        if (entries.exec() != QDialog::Accepted) return;
    }
    MakeCurrent(session, std::move(classifier));
    OnClassify(frame);
}

// Repaints of the frame wait until the command is done.
class RepaintLock {
public:
    // The destructor also runs when an exception leaves the block, so the frame cannot stay frozen
    // after an error. Locks must not be nested on one window: the inner one would switch the
    // repaints on while the outer one still holds.
    explicit RepaintLock(QWidget& window) : window_(window) { window_.setUpdatesEnabled(false); }
    ~RepaintLock() { Release(); }
    void Release() {
        if (locked_) window_.setUpdatesEnabled(true);
        locked_ = false;
    }

private:
    QWidget& window_;
    // Makes Release harmless when called twice, as when the destructor follows an explicit call.
    bool locked_ = true;
};

void OnClassify(CMainFrame& frame) {
    Session& session = frame.GetSession();
    Groups* holder = session.GetCurrentGroups(true);
    // A shared pointer of its own keeps the classifier alive to the end of the command, even if
    // the grouping is given another one meanwhile; the report holds a plain pointer to it.
    const std::shared_ptr<Classifier> classifier = holder ? holder->GetClassifier() : nullptr;
    if (!classifier) {
        Tell(frame, kNoClassifier, message_box::IconWarning);
        return;
    }
    script::VariableRecord *currentLayer, *currentSubset;
    CurrentData(session, currentLayer, currentSubset);
    ClassifyDlg dialog(classifier.get(), session, currentSubset, currentLayer, &frame);
    if (dialog.exec() != QDialog::Accepted) return;
    const KSubsetAccess* subset = SubsetOfVariable(session, dialog.subset);
    script::VariableRecord* layer = dialog.layer;
    if (!subset || !layer) return;
    const bool rows = classifier->row;
    // The grouping on the classifier's own axis, which for a classifier of columns is not the
    // holder above.
    Groups* groups = session.GetCurrentGroups(rows);

    ActionList actions;
    bool changed = false;
    // Declared outside the block because the report at the end points to the result values of
    // these programs.
    std::vector<MadeProfile> made;
    {
        // The lock and the wait cursor end with the block, before the windows are told of the
        // change and the report opens.
        RepaintLock lock(frame);
        platform::qt::WaitCursor wait;
        // Without a current grouping on that axis the assignment is skipped, and the report gets
        // no groups either.
        if (dialog.groups == 1 && groups) {
            script::KProgram clear = session.NewProgram();
            script::ProgramBuilder clearing(clear);
            clearing.PushFunctionTaking(rows ? "GroupRemoveAll" : "ColGroupRemoveAll", 0);
            script::KProgram match = session.NewProgram();
            script::ProgramBuilder matching(match);
            matching.PushFunction("MatchGroupsToClassifier");
            matching.PushVariable(groups->Name());
            matching.PushString(classifier->fileName);
            matching.PushVariable(subset->GetName());
            matching.PushVariable(layer->name);
            // The program gets the score worked out from the dialog's percentage, while the report
            // below gets the percentage itself.
            matching.PushFloat(ThresholdScore(dialog.threshold));
            // Both programs are finished before either is added, so a failure here leaves the
            // session without a half of the pair.
            if (!clearing.Finish() || !matching.Finish())
                throw KError("The classification of the groups could not be written.");
            // Both stay in the session: a later recalculation of the grouping must clear it again before
            // the classifier's groups are assigned. Undo takes both out and the grouping is as it was.
            auto step = std::make_shared<NewScriptAction>(session, std::vector<script::KProgram>{clear, match});
            if (!session.AddProgram(clear)) throw KError("The classification of the groups could not be added.");
            if (!session.AddProgram(match)) {
                // The clearing program alone would empty the grouping at each recalculation, so it
                // goes out again when its partner is refused.
                session.RemoveProgram(clear);
                throw KError("The classification of the groups could not be added.");
            }
            actions.push_back(step);
            // The order matters: run the other way round, the clearing would remove the groups
            // just assigned.
            session.RunProgram(clear);
            session.RunProgram(match);
            changed = true;
        }
        if (dialog.profiles != 0)
            made = MakeGroupProfiles(frame, *classifier, layer, *subset, dialog.profiles, true, actions);
        // The new groups and the profiles become one undo step; with nothing done, no step is
        // recorded.
        if (!actions.empty()) session.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
    }
    if (changed) {
        RowGroupsChanged(frame);
        ColumnGroupsChanged(frame);
    }
    frame.RefreshSessionState();
    frame.Calculations().RecalcPrograms({});

    // With neither groups nor profiles chosen there is nothing to report.
    if (dialog.groups == 0 && dialog.profiles == 0) return;
    ClassificationReportInput report;
    report.classifier = classifier.get();
    report.layerName = layer->name;
    report.subsetName = subset->GetName();
    report.thresholdPercentage = dialog.threshold;
    const session::Subset& s = subset->GetSubset();
    // The entries and the table lie on the classified axis, unlike in the training, where the
    // table is that of the features.
    report.entries = rows ? s.Rows().Entries() : s.Columns().Entries();
    report.table = session.GetTableInfo(rows);
    report.groups = dialog.groups == 1 ? groups : nullptr;
    for (const MadeProfile& p : made) {
        // A program can end without a value; its group is then still listed, with a null table.
        // The cast relies on the profile call giving a RefTable.
        const script::KObject* value = p.program.GetResultValue();
        report.profiles.push_back(
            {p.group, value && value->value ? static_cast<const RefTable*>(value->value) : nullptr});
    }
    Tstatreportdialog shown(&frame, ClassificationReport(report));
    shown.exec();
}

} // namespace

// Takes the classifier over, and it is lost when the dialog is cancelled, so the session's earlier
// one stays current. The nearest-neighbour command calls this directly, the trainings on the
// worker through OnClassifierTrained.
void CompleteClassification(CMainFrame& frame, std::unique_ptr<Classifier> classifier,
                            script::VariableRecord* layer, const KSubsetAccess& subset) {
    if (!classifier) return;
    Session& session = frame.GetSession();
    Tell(frame, kClassificationComplete, message_box::IconInformation);
    ClassifCompl dialog(*classifier, &frame);
    if (dialog.exec() != QDialog::Accepted) return;

    // Shared from here on, as the grouping keeps it while this function still saves it and makes
    // profiles from it.
    std::shared_ptr<Classifier> current = std::move(classifier);
    MakeCurrent(session, current);
    if (dialog.save) {
        if (const std::optional<std::string> file = AskClassifierFile(frame, true)) {
            std::string reason;
            platform::qt::WaitCursor wait;
            // The file name changes after a successful save alone. A failed or cancelled save does
            // not undo the choice of the classifier, and the profiles are still made.
            if (SaveClassifier(*current, *file, &reason))
                current->fileName = *file;
            else
                Tell(frame, "The classifier could not be saved as \"" + *file + "\". " + reason,
                     message_box::IconWarning);
        }
    }
    ActionList actions;
    {
        platform::qt::WaitCursor wait;
        if (dialog.profiles != 0) MakeGroupProfiles(frame, *current, layer, subset, dialog.profiles, false, actions);
    }
    // An empty list is not recorded, as it would leave an undo step that changes nothing.
    if (!actions.empty()) session.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
    frame.RefreshSessionState();
}

void InstallClassificationHandlers(CMainFrame& frame) {
    CMainFrame* f = &frame;
    frame.SetMessageHandler(calc_message::kClassifierReady, [f](platform::Message& m) {
        // The payload is taken from the message once its type is confirmed; one of another type
        // stays with the message. It becomes a shared pointer because OnClassifierTrained may have
        // to keep it after the message is gone.
        auto* trained = dynamic_cast<thread::ClassifierTrained*>(m.payload.get());
        if (!trained) return;
        m.payload.release();
        OnClassifierTrained(*f, std::shared_ptr<thread::ClassifierTrained>(trained));
    });
}

// True means that the id belongs here, not that the command succeeded: a cancelled dialog and a
// reported error also give true, so the caller does not offer the id elsewhere.
bool HandleClassificationCommand(CMainFrame& frame, int id) {
    try {
        switch (id) {
        case ID_KNN_CLASSIFIER: OnKnnClassifier(frame); return true;
        case ID_NEURAL_CLASSIFIER: OnNeuralClassifier(frame); return true;
        case ID_SVM_CLASSIFIER: OnSvmClassifier(frame); return true;
        case ID_LOAD_CLASSIFICATION: OnLoadClassification(frame); return true;
        case ID_CLASSIFY: OnClassify(frame); return true;
        default: return false;
        }
    } catch (const std::exception& e) {
        Tell(frame, e.what(), message_box::IconWarning);
        return true;
    }
}

} // namespace frame
