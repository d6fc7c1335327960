#include "app/workbench/frame/calculation_control.h"

#include <QDialog>
#include <QEventLoop>
#include <QStatusBar>
#include <algorithm>
#include <sstream>
#include <utility>

#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "dialogs/layer/calc_time_dlg.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "platform/qt/dialogs.h"
#include "script/builtins/script_trust.h"
#include "script/core/error.h"
#include "script/core/variable_record.h"
#include "script/ide/calc_mode_dlgs.h"
#include "script/ide/easy_edit.h"
#include "script/ide/edit_command_dlg.h"
#include "script/ide/edit_var_dlg.h"
#include "script/ide/failed_command_dlg.h"
#include "session/calculation.h"
#include "session/calculation_interface.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/result_part.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::ActionList;
using session::CalcGuiElement;
using session::CalculationInterface;
using session::DeleteScriptAction;
using session::ImplicitAction;
using session::NewScriptAction;
using session::NewVarAction;
using session::Session;

namespace frame {

namespace {

// Owns a finished calculation until Qt deletes it.
class RetiredCalculation : public QObject {
public:
    RetiredCalculation(std::unique_ptr<CalculationInterface> calculation, QObject* parent)
        : QObject(parent), calculation_(std::move(calculation)) {}

private:
    std::unique_ptr<CalculationInterface> calculation_;
};

const char* const kBusyText =
    "A calculation is running. Wait for it to end, or interrupt it, before you start another one.";

std::vector<std::string> SortedNames(Session& s) {
    std::vector<script::VariableRecord*> all;
    s.ListVariables(all);
    std::vector<std::string> names;
    names.reserve(all.size());
    for (const script::VariableRecord* v : all)
        names.push_back(v->name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<script::KProgram> SortedPrograms(Session& s) {
    std::vector<script::KProgram> programs;
    s.GetAllPrograms(programs);
    std::sort(programs.begin(), programs.end(),
              [](const script::KProgram& a, const script::KProgram& b) { return a.Counter() < b.Counter(); });
    return programs;
}

template <class T, class Less> std::vector<T> Minus(const std::vector<T>& a, const std::vector<T>& b, Less less) {
    std::vector<T> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out), less);
    return out;
}

bool ByCounter(const script::KProgram& a, const script::KProgram& b) {
    return a.Counter() < b.Counter();
}

std::function<int(CalcTimeDlg&)>& CalcTimeSeam() {
    static std::function<int(CalcTimeDlg&)> seam;
    return seam;
}

int RunCalcTimeDialog(CalcTimeDlg& dialog) {
    return CalcTimeSeam() ? CalcTimeSeam()(dialog) : dialog.exec();
}

} // namespace

std::function<int(CalcTimeDlg&)> CalculationControl::SetCalcTimeDialogRunner(std::function<int(CalcTimeDlg&)> runner) {
    return std::exchange(CalcTimeSeam(), std::move(runner));
}

CalculationControl::CalculationControl(CMainFrame& frame)
    : QObject(&frame), frame_(frame), session_(frame.GetSession()) {}

CalculationControl::~CalculationControl() {
    EndWork();
    if (element_) DeleteElement(element_);
}

void CalculationControl::EndWork() {
    // The worker must not outlive the session it works on: stop it and wait.
    if (interface_) {
        interface_->SetGuiElement(nullptr);
        interface_.reset();
    }
}

bool CalculationControl::IsBusy() const {
    return (interface_ && interface_->IsWorking()) || session_.IsRunning();
}

KCalcDlg* CalculationControl::Dialog() const {
    return dynamic_cast<KCalcDlg*>(element_);
}

CalculBar* CalculationControl::StatusBarElement() const {
    return dynamic_cast<CalculBar*>(element_);
}

void CalculationControl::DeleteElement(CalcGuiElement* element) {
    if (auto* object = dynamic_cast<QObject*>(element)) object->deleteLater();
}

bool CalculationControl::StartRecordedCalculation(std::unique_ptr<CalculationInterface> calculation,
                                                  std::shared_ptr<session::ActionImpl> step) {
    if (!StartCalculation(std::move(calculation))) return false;
    runStep_ = std::move(step);
    return true;
}

bool CalculationControl::StartCalculation(std::unique_ptr<CalculationInterface> calculation) {
    return StartCalculation(std::move(calculation), {}, nullptr);
}

bool CalculationControl::StartCalculation(std::unique_ptr<CalculationInterface> calculation,
                                          std::function<void(bool)> then, QWidget* progressParent) {
    // One worker at a time: a second start would leave a dialog that never runs, and its completion would
    // lose the running one's failure text.
    if (IsBusy() || interface_) {
        frame_.statusBar()->showMessage(kBusyText, 8000);
        return false;
    }
    if (!calculation) return false;
    EndEditSnapshot();
    interrupted_ = false;
    runStep_.reset();
    lastFailure_.clear();
    const std::shared_ptr<session::ActionImpl> newest = NewestStep();
    runFollows_.reset();
    if (newest && !IsSettled(newest)) runFollows_ = newest;
    settled_ = newest;
    progressParent_ = progressParent;
    interface_ = std::move(calculation);
    auto* dialog = new KCalcDlg(interface_.get(), this, progressParent ? progressParent : &frame_);
    if (progressParent) dialog->setWindowModality(Qt::ApplicationModal);
    element_ = dialog;
    dialog->Open();
    if (!interface_->Start()) {
        interface_->SetGuiElement(nullptr);
        DeleteElement(element_);
        element_ = nullptr;
        interface_.reset();
        platform::qt::ShowBox(&frame_, "The calculation could not be started.", message_box::IconWarning);
        return false;
    }
    then_ = std::move(then);
    frame_.UpdateCommandUI();
    return true;
}

bool CalculationControl::RunDetachedProgram(const script::KProgram& program, std::function<void(bool)> then,
                                            QWidget* progressParent) {
    if (!program.IsDefined()) return false;
    auto calculation = std::make_unique<CalculationInterface>(&session_);
    calculation->AddCalculation(std::make_unique<thread::ProgramCalculation>(calculation.get(), program));
    return StartCalculation(std::move(calculation), std::move(then), progressParent);
}

std::vector<script::VariableRecord*> CalculationControl::AssignedBy(
    const std::vector<script::KProgram>& programs) const {
    std::vector<script::VariableRecord*> out;
    for (const script::KProgram& p : programs) {
        if (p.Info().IsScript) {
            // A script may write anything.
            out.clear();
            session_.ListVariables(out);
            return out;
        }
        for (script::VariableRecord* v : session_.VariablesWrittenBy(p))
            if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
    return out;
}

void CalculationControl::Take(Snapshot& snapshot, const std::vector<script::VariableRecord*>& variables) {
    snapshot = Snapshot{};
    snapshot.open = true;
    snapshot.names = SortedNames(session_);
    snapshot.programs = SortedPrograms(session_);
    for (const script::KProgram& p : snapshot.programs)
        snapshot.upToDate.emplace_back(p, p.Info().UpToDate);
    for (script::VariableRecord* v : variables) {
        if (!v || !v->content.value || !v->Type()) continue;
        script::OwnedObject copy(v->Type());
        v->Type()->CopySized(v->content.value, copy.Cell());
        const script::VariableInfo* info = session_.GetVarInfo(v);
        snapshot.values.push_back({v, std::move(copy), info ? info->serial : 0,
                                   info ? info->version.load(std::memory_order_acquire) : 0});
    }
}

void CalculationControl::Rollback(Snapshot& snapshot) {
    if (!snapshot.open) return;
    for (const std::string& name : Minus(SortedNames(session_), snapshot.names, std::less<>()))
        session_.HideVariable(name);
    const std::vector<script::KProgram> added = Minus(SortedPrograms(session_), snapshot.programs, ByCounter);
    if (!added.empty()) session_.RemovePrograms(added);
    for (Snapshot::Value& saved : snapshot.values) {
        script::VariableRecord* variable = saved.variable;
        if (!variable->content.value || variable->Type() != saved.copy.type) continue;
        saved.copy.type->CopySized(saved.copy.value, variable->content.Cell());
        // What was calculated from the value as it was is current again, as after an undo.
        if (script::VariableInfo* info = session_.GetVarInfo(variable); info && info->serial == saved.serial)
            info->version.store(saved.version, std::memory_order_release);
    }
    for (auto& [program, upToDate] : snapshot.upToDate)
        program.Info().UpToDate = upToDate;
    for (auto it = snapshot.parts.rbegin(); it != snapshot.parts.rend(); ++it)
        if (it->second->IsValid()) it->second->Perform();
    snapshot.parts.clear();
    session_.RebuildVariableIndex();
}

void CalculationControl::WatchResults(bool on) {
    if (!on) {
        session_.GetProgramResults().SetWatcher({});
        return;
    }
    session_.GetProgramResults().SetWatcher([this](session::KResultPart& part) {
        for (const auto& kept : run_.parts)
            if (kept.first == &part) return;
        run_.parts.emplace_back(&part, std::make_shared<session::ChangeCalcAction>(session_, part, script::KProgram()));
    });
}

void CalculationControl::BeginEditSnapshot() {
    if (edit_.open) {
        RollbackEditSnapshot();
        return;
    }
    std::vector<script::VariableRecord*> all;
    session_.ListVariables(all);
    Take(edit_, all);
}

void CalculationControl::RollbackEditSnapshot() {
    Rollback(edit_);
    frame_.RefreshSessionState();
}

void CalculationControl::EndEditSnapshot() {
    if (!edit_.open) return;
    Rollback(edit_);
    edit_ = Snapshot{};
}

bool CalculationControl::ConfirmRecalculation(const std::vector<script::KProgram>& programs) {
    switch (session_.GetRecalcMode()) {
    case 0: return true;
    case 1: {
        script::ProgramStack stack;
        for (const script::KProgram& p : programs)
            if (!p.Info().Blocked) stack.push_back(p);
        if (!session_.ExceedsTimeThreshold(stack)) return true;
        // The person may leave slow commands out: those join the fixed initialisation and do not run.
        std::vector<script::KProgram> unticked(stack.begin(), stack.end());
        CalcTimeDlg dialog(unticked, session_, &frame_);
        if (RunCalcTimeDialog(dialog) != QDialog::Accepted) return false;
        if (!unticked.empty()) session_.BlockPrograms(unticked);
        return true;
    }
    default: return false;
    }
}

void CalculationControl::RecalcPrograms(std::vector<script::KProgram> programs) {
    if (programs.empty() && session_.GetRecalcMode() == 2) return;
    if (IsBusy() || interface_) {
        frame_.statusBar()->showMessage(kBusyText, 8000);
        return;
    }
    script::ProgramStack stack;
    session_.MakeProgramStack(stack);
    if (ConfirmRecalculation(stack)) {
        programs = stack;
    } else {
        for (const script::KProgram& p : stack)
            p.Info().UpToDate = true;
    }
    if (programs.empty()) return;
    Take(run_, AssignedBy(programs));
    auto calculation = std::make_unique<CalculationInterface>(&session_);
    calculation->AddCalculation(
        std::make_unique<thread::ProgramStackCalculation>(calculation.get(), &session_, programs));
    StartCalculation(std::move(calculation));
}

void CalculationControl::RecalcOutOfDate() {
    std::vector<script::KProgram> programs;
    session_.CollectOutOfDate(programs);
    if (!programs.empty()) {
        RecalcPrograms(std::move(programs));
        return;
    }
    // Nothing to calculate: the results each subset keeps for every layer are brought up to date at once,
    // and the frame follows the session. A running calculation brings them itself when it ends.
    if (IsBusy() || interface_) return;
    session_.RecalculateHistograms(ProgressLink());
    frame_.RefreshSessionState();
}

bool CalculationControl::RunCommand(const std::string& source) {
    if (IsBusy() || interface_) {
        frame_.statusBar()->showMessage(kBusyText, 8000);
        return false;
    }
    script::KProgram program = session_.NewProgram();
    try {
        program.SetSource(source);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(&frame_, e.what(), message_box::IconWarning);
        return false;
    }
    return RunCommand(program);
}

void CalculationControl::RecalcSession(std::function<void()> after) {
    script::ProgramStack stack;
    session_.MakeProgramStack(stack);
    if (stack.empty() || IsBusy() || interface_) {
        frame_.RefreshSessionState();
        if (after) after();
        return;
    }
    // Nothing to go back to: an interrupted load leaves its programs out of date, as they were read.
    run_ = Snapshot{};
    afterRun_ = std::move(after);
    auto calculation = std::make_unique<CalculationInterface>(&session_);
    // Everything read is computed, whatever the session's mode asks.
    calculation->SaveSessionState();
    calculation->AddCalculation(
        std::make_unique<thread::ProgramStackCalculation>(calculation.get(), &session_, std::move(stack)));
    if (StartCalculation(std::move(calculation))) return;
    std::function<void()> follow = std::exchange(afterRun_, nullptr);
    frame_.RefreshSessionState();
    if (follow) follow();
}

bool CalculationControl::RunCommand(script::KProgram program, bool keepUnassigning, std::function<void()> after) {
    if (IsBusy() || interface_) {
        frame_.statusBar()->showMessage(kBusyText, 8000);
        return false;
    }
    // The person started it: what it does outside the session is theirs, and only what it does; the
    // programs that an opened file brought stay as trusted as they were.
    script::MarkProgramTrusted(session_, program.Counter());
    pending_ = true;
    pendingTaken_ = false;
    keepUnassigning_ = keepUnassigning;
    afterRun_ = std::move(after);
    pendingProgram_ = program;
    // Made before the run, so that in static mode it keeps the values the command overwrites.
    pendingAction_ = std::make_shared<NewScriptAction>(session_, std::vector<script::KProgram>{program});
    undoMark_ = session_.UndoStack().size();
    session_.NoteLayerContents();
    Take(run_, AssignedBy({program}));
    WatchResults(true);
    auto calculation = std::make_unique<CalculationInterface>(&session_);
    calculation->AddCalculation(std::make_unique<thread::ProgramCalculation>(calculation.get(), program));
    if (StartCalculation(std::move(calculation), {}, editor_)) return true;
    WatchResults(false);
    pending_ = false;
    pendingAction_.reset();
    afterRun_ = nullptr;
    run_ = Snapshot{};
    return false;
}

void CalculationControl::OnAddCommand() {
    // The builder compiles the text, the session checks it and the command runs before the dialog closes,
    // so that a text the command refuses, or whose run fails, is still there to mend; what the builder
    // checked is what runs and is added, as one undoable step.
    KEasyEditCompile builder(session_, nullptr, &frame_);
    builder.accepts = [this, &builder](const script::KProgram& candidate) {
        if (builder.expression.empty()) return true;
        if (IsBusy() || interface_) {
            platform::qt::ShowBox(&builder, kBusyText, message_box::Ok | message_box::IconWarning);
            return false;
        }
        // The session tells the reason of a refusal itself.
        return session_.ValidateProgram(candidate) && RunInEditor(candidate, &builder);
    };
    builder.exec();
}

bool CalculationControl::RunInEditor(const script::KProgram& program, QWidget* editor) {
    // Shared with the run's end, which may come after this wait was left (the program quitting).
    struct Wait {
        QEventLoop loop;
        bool ended = false;
    };
    auto wait = std::make_shared<Wait>();
    // Until the run has ended: its failure is told over the editor and goes back to it.
    editor_ = editor;
    const bool started = RunCommand(program, false, [this, wait] {
        editor_ = nullptr;
        wait->ended = true;
        wait->loop.quit();
    });
    if (!started) {
        editor_ = nullptr;
        return false;
    }
    if (!wait->ended) wait->loop.exec();
    return wait->ended && pendingTaken_;
}

void CalculationControl::OnRecalcOutOfDate() {
    SettleSteps();
    RecalcOutOfDate();
}

std::shared_ptr<session::ActionImpl> CalculationControl::NewestStep() const {
    return session_.UndoStack().empty() ? nullptr : session_.UndoStack().back();
}

bool CalculationControl::IsSettled(const std::shared_ptr<session::ActionImpl>& step) const {
    return !settled_.owner_before(step) && !step.owner_before(settled_);
}

std::shared_ptr<session::ActionImpl> CalculationControl::FailedStep() const {
    std::shared_ptr<session::ActionImpl> newest = NewestStep();
    // Recorded after the run started (an edit recorded behind the recalculation it started), or the step
    // the run started for.
    if (newest && (!IsSettled(newest) || newest == runFollows_.lock())) return newest;
    return nullptr;
}

void CalculationControl::OnStaticCalculations() {
    if (IsBusy()) return;
    if (platform::qt::ShowBox(&frame_, "Are you sure you want switch back to static calculations?",
                              message_box::YesNo | message_box::IconInformation) == message_box::IdYes)
        session_.BeginStaticPhase();
    frame_.RefreshSessionState();
}

void CalculationControl::OnSetCalculationMode() {
    if (IsBusy()) return;
    if (!session_.IsInitialisationPhase()) {
        ResetCalcFaze ask(&frame_);
        if (ask.exec() != QDialog::Accepted) return;
        if (ask.choice == ResetCalcFaze::kBackToStatic) {
            session_.BeginStaticPhase();
            frame_.RefreshSessionState();
            return;
        }
    }
    EndInitFazeDlg dlg(session_, &frame_);
    if (dlg.exec() != QDialog::Accepted) return;
    // A new starting point: the programs of this moment become the initialization part.
    if (!session_.IsInitialisationPhase()) session_.BeginStaticPhase();
    session_.EndInitialisationPhase();
    frame_.RefreshSessionState();
}

void CalculationControl::OnUndo() {
    if (IsBusy() || !session_.CanUndo()) return;
    session_.Undo();
    SettleSteps();
    frame_.RefreshSessionState();
    RecalcOutOfDate();
}

void CalculationControl::OnRedo() {
    if (IsBusy() || !session_.CanRedo()) return;
    session_.Redo();
    SettleSteps();
    frame_.RefreshSessionState();
    RecalcOutOfDate();
}

void CalculationControl::UndoSteps(int n) {
    if (IsBusy()) return;
    for (int i = 0; i <= n && session_.CanUndo(); ++i)
        session_.Undo();
    SettleSteps();
    frame_.RefreshSessionState();
    RecalcOutOfDate();
}

void CalculationControl::RedoSteps(int n) {
    if (IsBusy()) return;
    for (int i = 0; i <= n && session_.CanRedo(); ++i)
        session_.Redo();
    SettleSteps();
    frame_.RefreshSessionState();
    RecalcOutOfDate();
}

void CalculationControl::PostResult(platform::Message message) {
    if (auto target = frame_.Messages()) target->Post(std::move(message));
}

void CalculationControl::Interrupted(CalcGuiElement*) {
    interrupted_ = true;
}

void CalculationControl::HandOver(CalcGuiElement* from, bool toStatusBar) {
    if (from != element_ || !interface_ || !interface_->IsWorking()) return;
    CalcGuiElement* next = nullptr;
    if (toStatusBar) {
        auto* bar = new CalculBar(interface_.get(), this, frame_.statusBar(), frame_.Pane(1));
        element_ = next = bar;
        // Attached before the old window goes, so that later messages reach the bar.
        if (!bar->ShowInPane("Calculating", 100)) interface_->SetGuiElement(bar);
    } else {
        auto* dialog =
            new KCalcDlg(interface_.get(), this, progressParent_ ? progressParent_.data() : &frame_);
        if (progressParent_) dialog->setWindowModality(Qt::ApplicationModal);
        element_ = next = dialog;
        dialog->Open();
    }
    from->DestroyWindow();
    DeleteElement(from);
    (void)next;
}

void CalculationControl::CalculationOver(CalcGuiElement* element) {
    if (element != element_) return;
    auto* progress = dynamic_cast<ProgressElement*>(element);
    const std::string failure = progress ? progress->MessageText() : std::string();
    // The element and the interface are still on the call stack (this notice comes from Finish): both go
    // once the handler has returned.
    interface_->SetGuiElement(nullptr);
    // A bar in the status bar gives its pane back now, before the end of the run tells its outcome there.
    if (auto* bar = dynamic_cast<CalculBar*>(element)) bar->RestorePane();
    DeleteElement(element_);
    element_ = nullptr;
    // Qt's deferred deletion waits for the event loop this notice came from, so a question asked below (a
    // nested loop) cannot free the interface under its own Finish; the holder goes with this control if that
    // comes first.
    (new RetiredCalculation(std::move(interface_), this))->deleteLater();
    lastCompletion_ = OnCalculationDone(!failure.empty(), failure);
    frame_.UpdateCommandUI();
}

void CalculationControl::DiscardRecordedSinceStart() {
    while (session_.UndoStack().size() > undoMark_)
        session_.DiscardLast();
}

void CalculationControl::FinishRun() {
    run_ = Snapshot{};
    frame_.RefreshSessionState();
    if (std::function<void()> follow = std::exchange(afterRun_, nullptr)) follow();
}

int CalculationControl::OnCalculationDone(bool failed, const std::string& failure) {
    WatchResults(false);
    std::shared_ptr<session::ActionImpl> step = std::move(runStep_);
    if (then_) {
        const std::function<void(bool)> then = std::exchange(then_, {});
        session_.SetFailedProgram(-1);
        if (interrupted_) {
            Rollback(run_);
            FinishRun();
            frame_.statusBar()->showMessage("Calculation interrupted: the session is as it was before.", 8000);
        } else if (failed) {
            lastFailure_ = failure;
            FinishRun();
            platform::qt::ShowBox(&frame_, failure, message_box::Ok | message_box::IconWarning);
        } else {
            FinishRun();
        }
        then(!interrupted_ && !failed);
        return 0;
    }
    if (RunEndHandler handler = std::exchange(runEnd_, {}); handler && handler(interrupted_, failed, failure)) {
        if (failed) lastFailure_ = failure;
        pending_ = false;
        pendingAction_.reset();
        session_.SetFailedProgram(-1);
        FinishRun();
        return 0;
    }
    if (interrupted_) {
        // Cancel leaves the session, its undo list and its results as they were before the command.
        Rollback(run_);
        if (pending_) DiscardRecordedSinceStart();
        // A step recorded before the run (a tree's state before a bootstrap) puts back what the run
        // changed in place, partial marks included.
        if (step && !session_.UndoStack().empty() && session_.UndoStack().back() == step) session_.RevertLast();
        pending_ = false;
        pendingAction_.reset();
        session_.SetFailedProgram(-1);
        FinishRun();
        frame_.statusBar()->showMessage("Calculation interrupted: the session is as it was before.", 8000);
        return 0;
    }
    if (failed) {
        lastFailure_ = failure;
        return RouteFailure(failure);
    }
    return Complete();
}

int CalculationControl::RouteFailure(const std::string& failure) {
    const int failedId = session_.FailedProgram();
    std::optional<script::KProgram> program;
    if (failedId >= 0) program = session_.FindProgramById(failedId);
    // A new command is not in the session yet; a failure without a failed program is its own.
    const bool isPending = !program && pending_ && pendingProgram_.IsDefined();
    if (isPending) program = pendingProgram_;
    session_.SetFailedProgram(-1);
    if (!program) {
        FinishRun();
        return 0;
    }
    // A new command undoes itself; a stored one undoes the step its run calculated, and none when the run
    // was no step's (after an Undo, or a session just read).
    const bool undoable = isPending || FailedStep();
    auto undoLast = [this, isPending] {
        if (isPending) {
            Rollback(run_);
            DiscardRecordedSinceStart();
            pending_ = false;
            pendingAction_.reset();
            FinishRun();
        } else {
            run_ = Snapshot{};
            OnUndo();
        }
    };
    // Over the dialog the command was typed in, when it waits for the outcome.
    QWidget* over = progressParent_ ? progressParent_.data() : &frame_;
    if (session_.GetRecalcMode() == 2) {
        FailedCommandDlg dlg(*program, failure, false, false, over);
        if (!undoable) dlg.WithoutUndo();
        if (dlg.exec() == FailedCommandDlg::kUndo) {
            undoLast();
        } else if (isPending) {
            // "Do Nothing": a new command that failed is not taken in; what it wrote is put back.
            undoLast();
        } else {
            FinishRun();
        }
        return 0;
    }
    script::VariableList assigned;
    program->GetAssignedVariables(assigned);
    frame_.RefreshSessionState();
    FailedCommandDlg dlg(*program, failure, true, assigned.empty(), over);
    if (!undoable) dlg.WithoutUndo();
    switch (dlg.exec()) {
    case FailedCommandDlg::kUndo: undoLast(); return 0;
    case FailedCommandDlg::kRemove:
        if (isPending) {
            undoLast();
        } else {
            session_.RemoveProgram(*program);
            FinishRun();
            RecalcPrograms({});
        }
        return 0;
    default: break;
    }
    if (isPending && editor_) {
        // The dialog it was typed in is its editor: the command is not taken in, and its text waits there.
        undoLast();
        return 0;
    }
    if (isPending) {
        // A new command is not in the session yet, so no variable lists it: its own text is edited, and
        // the edited command runs afresh in place of the failed one.
        EditCommandDlg edit(*program, session_, &frame_);
        if (edit.exec() != QDialog::Accepted) return Complete();
        std::ostringstream text;
        program->Print(text);
        undoLast();
        RunCommand(text.str());
        return 0;
    }
    std::vector<script::VariableRecord*> variables;
    for (const script::VariableEntry& e : assigned)
        if (e.variable && session_.FindVariable(e.variable->name) == e.variable &&
            std::find(variables.begin(), variables.end(), e.variable) == variables.end())
            variables.push_back(e.variable);
    if (!variables.empty()) {
        EditVarDlg edit(session_, variables, variables.front(), &frame_);
        edit.commandsChanged = [this] { RefreshInformation(frame_); };
        if (edit.exec() != QDialog::Accepted) return Complete();
        // The edits are one undo step, as those of Edit Variable are.
        if (!edit.actions.empty()) session_.RecordAction(std::make_shared<session::EditVarAction>(edit.actions));
    } else {
        std::ostringstream old;
        program->Print(old);
        EditCommandDlg edit(*program, session_, &frame_);
        if (edit.exec() != QDialog::Accepted) return Complete();
        session_.InvalidateAfter(*program);
        // The new text is an undo step of its own, as an edit in the variable editor is.
        session_.RecordAction(std::make_shared<session::EditScriptAction>(session_, *program, old.str()));
    }
    FinishRun();
    RecalcProgram(*program);
    return 0;
}

int CalculationControl::Complete() {
    if (!pending_) {
        FinishRun();
        return 0;
    }
    pending_ = false;
    pendingTaken_ = true;
    script::KProgram program = pendingProgram_;
    script::VariableList assigned;
    program.GetAssignedVariables(assigned);
    const std::vector<std::string> names = SortedNames(session_);
    const std::vector<script::KProgram> programs = SortedPrograms(session_);
    const std::vector<script::KProgram> added = Minus(programs, run_.programs, ByCounter);
    const std::vector<script::KProgram> removed = Minus(run_.programs, programs, ByCounter);
    // A command that assigns nothing is not kept as a program, unless its caller asked for it; what it made
    // (a layer of CreateLayer, a program it stored) is still one step of its own, or undo would not reach
    // it and the session would not count as changed.
    const bool keepsProgram = !assigned.empty() || keepUnassigning_;
    if (!keepsProgram && names == run_.names && added.empty() && removed.empty() && run_.parts.empty()) {
        DiscardRecordedSinceStart();
        pendingAction_.reset();
        FinishRun();
        return 1;
    }
    ActionList actions;
    if (keepsProgram) actions.push_back(pendingAction_);
    // Entries the run recorded itself join the command's one step, oldest first.
    ActionList recorded;
    while (session_.UndoStack().size() > undoMark_) {
        recorded.insert(recorded.begin(), session_.UndoStack().back());
        session_.DiscardLast();
    }
    actions.insert(actions.end(), recorded.begin(), recorded.end());
    // What the command did to results in place (a tree it calculated or marked) is undone with it.
    for (auto& [part, before] : run_.parts)
        actions.push_back(before);
    if (names != run_.names) {
        std::vector<script::VariableRecord*> made;
        for (const std::string& name : Minus(names, run_.names, std::less<>()))
            if (script::VariableRecord* v = session_.FindVariable(name)) made.push_back(v);
        // In the order the command made them: a redo installs the layers and subsets again in this order,
        // which is the order the session keeps, saves and shows them in.
        std::sort(made.begin(), made.end(),
                  [](const script::VariableRecord* a, const script::VariableRecord* b) {
                      return a->serial < b->serial;
                  });
        for (script::VariableRecord* v : made)
            actions.push_back(std::make_shared<NewVarAction>(session_, *v));
    }
    if (!added.empty()) actions.push_back(std::make_shared<NewScriptAction>(session_, added));
    if (!removed.empty()) actions.push_back(std::make_shared<DeleteScriptAction>(session_, removed));
    if (keepsProgram) {
        session_.AddProgram(program);
        program.Info().UpToDate = true;
    }
    if (!actions.empty())
        session_.RecordAction(actions.size() == 1 ? actions.front()
                                                  : std::make_shared<ImplicitAction>(std::move(actions)));
    pendingAction_.reset();
    // Its run was no recalculation: the histograms of what it made and changed are counted now, as a
    // recalculation of it (a redo) counts them.
    session_.CommandRan(program);
    // A tree the command calculated is shown, whatever the window had shown before, as one the
    // dendrogram dialog calculates is.
    for (const auto& [key, before] : run_.parts) {
        const auto* change = dynamic_cast<const session::ChangeCalcAction*>(before.get());
        if (!change || !change->IsValid()) continue;
        session::KResultPart* part = nullptr;
        try {
            part = &change->Lookup();
        } catch (const std::exception&) {
            continue; // its subset or layer went with the command
        }
        if (part->TypeId() != session::kMainViewKind || !part->IsValid() || !part->Owner()) continue;
        if (session::Subset* subset = part->Owner()->GetSubset()) subset->GetAccess().TreeChanged(part, part->Rows());
    }
    FinishRun();
    if (keepsProgram && session_.GetRecalcMode() != 2) RecalcProgram(program);
    return keepsProgram ? 0 : 1;
}

} // namespace frame
