// The frame's road from a command to a finished calculation: the start (one at a time), the progress
// element it shows, the completion that folds the command into one undo step, the routing of a failure to
// the person, the rollback of an interrupted run, and the edit snapshot of the script editor.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/workbench/frame/calculation_elements.h"
#include "script/core/program.h"
#include "script/core/type.h"

class CalcTimeDlg;
class QWidget;
namespace session {
class CalculationInterface;
class Session;
class ActionImpl;
} // namespace session

namespace script {
class VariableRecord;
}

namespace frame {

class CMainFrame;

class CalculationControl : public QObject, public CalcElementOwner {
    Q_OBJECT
public:
    explicit CalculationControl(CMainFrame& frame);
    ~CalculationControl() override;
    // Stops the running calculation and waits for its worker; the control stays usable (and idle).
    void EndWork();

    // Shows progress and starts the worker. While another calculation runs the new one is refused with a
    // message in the status bar (the running one keeps its dialog and its failure text); false then.
    bool StartCalculation(std::unique_ptr<session::CalculationInterface> calculation);
    // The same for a calculation whose undo step `step` was recorded just before: an interrupted run
    // takes the step back (and what the run wrote with it) and leaves no undo entry.
    bool StartRecordedCalculation(std::unique_ptr<session::CalculationInterface> calculation,
                                  std::shared_ptr<session::ActionImpl> step);
    // The same for work whose caller takes the result itself: `then` runs on the main thread once the
    // calculation is over, with true when it ran through and false when it failed (its reason shown first)
    // or was interrupted. With `progressParent` the progress window is modal over that window, so that a
    // modal dialog waiting for the result still offers Interrupt.
    bool StartCalculation(std::unique_ptr<session::CalculationInterface> calculation,
                          std::function<void(bool)> then, QWidget* progressParent = nullptr);
    // A program run in the background that the session does not take in (a profile's statistic, say).
    bool RunDetachedProgram(const script::KProgram& program, std::function<void(bool)> then,
                            QWidget* progressParent = nullptr);
    // Recalculates the programs and what depends on them, after the confirmation of the mode.
    void RecalcPrograms(std::vector<script::KProgram> programs);
    void RecalcProgram(const script::KProgram& program) { RecalcPrograms({program}); }
    // Command 32924: what is out of date.
    void RecalcOutOfDate();
    // Mode 0 goes on, mode 2 does not, mode 1 shows the calculation-time list when the estimate exceeds the
    // session's threshold: Cancel stops, OK blocks the unticked commands and goes on.
    bool ConfirmRecalculation(const std::vector<script::KProgram>& programs);
    // A test seam: how the calculation-time list is run (the default: modally).
    static std::function<int(CalcTimeDlg&)> SetCalcTimeDialogRunner(std::function<int(CalcTimeDlg&)> runner);

    // A new command: compiled from `source`, run in the background, taken into the session with one undo
    // step when it succeeds. False (with the reason shown) when it does not compile or cannot start.
    bool RunCommand(const std::string& source);
    // The same for a program built by the caller (Run Script's call of the script); false when it cannot
    // start. `keepUnassigning` keeps the command in the session also when it assigns no variable: a script
    // file's call stays a command of the session whatever the script does. `after` runs once the command
    // has ended, whatever its outcome.
    bool RunCommand(script::KProgram program, bool keepUnassigning = false, std::function<void()> after = {});
    // The whole program stack of a session just loaded (or a template just applied), in the background with
    // the calculation dialog; then the frame follows the session and `after` runs. With nothing to
    // recalculate both happen at once.
    void RecalcSession(std::function<void()> after = {});
    // "Add Command...": asks for the command's text (dialog 319) and runs it while the dialog waits; the
    // dialog closes once the command is taken in, and stays with the text after a failed or interrupted run.
    void OnAddCommand();
    // Command 32924: what is out of date, a calculation of no step of its own.
    void OnRecalcOutOfDate();

    // "Set Calculation Mode" (370) and "Static Calculations" (785).
    void OnSetCalculationMode();
    void OnStaticCalculations();

    void OnUndo();
    void OnRedo();
    // Undo or redo n + 1 steps; a negative n does none but still recalculates.
    void UndoSteps(int n);
    void RedoSteps(int n);

    void BeginEditSnapshot();
    void RollbackEditSnapshot();
    void EndEditSnapshot();

    bool IsBusy() const;
    session::CalcGuiElement* ProgressElementNow() const { return element_; }
    KCalcDlg* Dialog() const;
    CalculBar* StatusBarElement() const;
    // The failure text of the last run that failed (kept until the next start).
    const std::string& LastFailure() const { return lastFailure_; }

    // CalcElementOwner
    void CalculationOver(session::CalcGuiElement* element) override;
    void PostResult(platform::Message message) override;
    void HandOver(session::CalcGuiElement* from, bool toStatusBar) override;
    void Interrupted(session::CalcGuiElement* element) override;

    // Called once, when the calculation started next ends (interrupted, failed with the text, or done):
    // true when the handler has dealt with the outcome, so that no failure routing or rollback follows.
    using RunEndHandler = std::function<bool(bool interrupted, bool failed, const std::string& failure)>;
    void SetRunEndHandler(RunEndHandler handler) { runEnd_ = std::move(handler); }

    // Tests and the completion handler: the value returned by the last completion (1 when a new command
    // assigned no variable).
    int LastCompletion() const { return lastCompletion_; }

private:
    struct Snapshot {
        std::vector<std::string> names;
        std::vector<script::KProgram> programs;
        struct Value {
            script::VariableRecord* variable;
            script::OwnedObject copy;
            // The state the value was in (its record and version): putting the value back puts it back.
            std::uint64_t serial;
            int version;
        };
        std::vector<Value> values;
        std::vector<std::pair<script::KProgram, bool>> upToDate;
        // The results the command worked on in place (a tree's marks), as they were before it.
        std::vector<std::pair<const void*, std::shared_ptr<session::ActionImpl>>> parts;
        bool open = false;
    };
    void Take(Snapshot& snapshot, const std::vector<script::VariableRecord*>& variables);
    void Rollback(Snapshot& snapshot);
    void WatchResults(bool on);
    std::vector<script::VariableRecord*> AssignedBy(const std::vector<script::KProgram>& programs) const;

    // The command runs with its progress over `editor`, the open dialog it was typed in, which gets it back
    // to mend when it fails; true once it is taken in.
    bool RunInEditor(const script::KProgram& program, QWidget* editor);
    // The newest undo step, or null.
    std::shared_ptr<session::ActionImpl> NewestStep() const;
    // Undo and Redo move through the steps: what runs after them is no step's own.
    void SettleSteps() { settled_ = NewestStep(); }
    // Whether `step` is the one that was newest when the running calculation started.
    bool IsSettled(const std::shared_ptr<session::ActionImpl>& step) const;
    // The step a failure of a stored command may undo: the one its run calculates, else null.
    std::shared_ptr<session::ActionImpl> FailedStep() const;

    int OnCalculationDone(bool failed, const std::string& failure);
    int Complete();
    int RouteFailure(const std::string& failure);
    void FinishRun();
    void DiscardRecordedSinceStart();
    void DeleteElement(session::CalcGuiElement* element);

    CMainFrame& frame_;
    session::Session& session_;
    std::unique_ptr<session::CalculationInterface> interface_;
    session::CalcGuiElement* element_ = nullptr;
    bool interrupted_ = false;
    std::string lastFailure_;
    int lastCompletion_ = 0;

    // The caller's completion of a calculation started with one.
    std::function<void(bool)> then_;
    // The pending new command.
    bool pending_ = false;
    script::KProgram pendingProgram_;
    std::shared_ptr<session::ActionImpl> pendingAction_;
    bool keepUnassigning_ = false;
    std::size_t undoMark_ = 0;
    std::shared_ptr<session::ActionImpl> runStep_; // recorded before the running calculation started
    Snapshot run_;  // what an interrupted run goes back to
    std::function<void()> afterRun_; // the follow-up of RecalcSession or of a command
    Snapshot edit_; // the script editor's snapshot
    RunEndHandler runEnd_;
    // The window a running calculation shows its progress over, when not the frame.
    QPointer<QWidget> progressParent_;
    // The dialog a pending command was typed in, open while it runs.
    QPointer<QWidget> editor_;
    bool pendingTaken_ = false;
    // The newest step when the running calculation started (compared by its owner, never followed, so that
    // a step made later where a freed one was is still a new one), and the step it calculates the
    // consequences of, recorded since the one before started: the failure dialog's Undo undoes that step
    // and no other.
    std::weak_ptr<session::ActionImpl> settled_;
    std::weak_ptr<session::ActionImpl> runFollows_;
};

} // namespace frame
