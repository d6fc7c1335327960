// The undoable actions of a session: variables, names and current entries, arrangements, programs with
// their saved values, profiles in lists and views, selections and result parts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/core/program.h"
#include "session/action_manager.h"
#include "session/curve_list.h"
#include "session/selection.h"

namespace script {
class VariableRecord;
} // namespace script

namespace session {

class KResultPart;
class Session;
class Updateable;

// What the actions that work through the main frame need of it. The workbench's frame implements it;
// SessionActionFrame serves the engine on its own.
class ActionFrame {
public:
    virtual ~ActionFrame() = default;
    virtual Session& FrameSession() = 0;
    // Sets the current row and column. A standard exception is shown and nothing else happens; otherwise
    // the views hear of the selection change.
    virtual void SetCurrentEntries(int row, int column) = 0;
};

class SessionActionFrame : public ActionFrame {
public:
    explicit SessionActionFrame(Session& session) : session_(&session) {}
    Session& FrameSession() override { return *session_; }
    void SetCurrentEntries(int row, int column) override;

private:
    Session* session_;
};

// The hidden name's prefix ("__", the counter, "__") that the calculator puts before a name; 0 when the
// name has none.
std::size_t HiddenPrefixLength(std::string_view name);

// ---------------------------------------------------------------- bases

class MainAction : public ActionImpl {
public:
    explicit MainAction(ActionFrame& frame) : frame_(&frame) {}
    void Apply() override {}

protected:
    ActionFrame* frame_;
};

class DataAction : public ActionImpl {
public:
    explicit DataAction(Session& session) : session_(&session) {}
    void Apply() override {}

protected:
    Session* session_;
};

// The record holds the variable's current name, so a later rename is seen through it.
class VarAction : public DataAction {
public:
    VarAction(Session& session, script::VariableRecord& variable)
        : DataAction(session), variable_(&variable) {}
    script::VariableRecord& Variable() const { return *variable_; }

protected:
    script::VariableRecord* variable_;
};

// Programs that were added or removed. In recalculation mode 2 (where nothing recalculates) the values
// the programs assign, and the results of the programs that assign nothing, are saved so that a revert
// can put them back.
class ScriptAction : public DataAction {
public:
    ScriptAction(Session& session, std::vector<script::KProgram> programs);
    const std::vector<script::KProgram>& Programs() const { return programs_; }
    void Release() override;

protected:
    // Mode 2: the saved values and results back in their variables and programs.
    void RestoreValues();
    // Recalculating: those values back, where no later program writes them.
    void RestoreUnwritten();

    std::vector<script::KProgram> programs_;
    // Value copies with their types and the versions they had, by variable name.
    struct SavedValue {
        std::string name;
        script::OwnedObject copy;
        int version = 0;
        std::uint64_t serial = 0;
    };
    std::vector<SavedValue> savedValues_;
    // Recalculating: what the programs write that no starting value gives back, as it was before them.
    // Taking them out, their earlier writers would run again on what the programs left.
    std::vector<SavedValue> unwrittenValues_;
    std::vector<std::pair<script::KProgram, script::OwnedObject>> savedResults_;
    std::vector<std::string> assignedNames_;
    std::vector<script::KProgram> valuePrograms_;
};

// Identifies one result part by its pairing's variables, its direction and its kind, without holding it.
class ResultPartKeeper {
public:
    ResultPartKeeper(script::VariableRecord& layer, script::VariableRecord& subset, bool rows, int typeId)
        : layer_(&layer), subset_(&subset), rows_(rows), typeId_(typeId) {}
    // The part in the pairing of the subset and the layer; "Accessing undefined reference!" when either
    // is gone or the pairing makes no such part.
    KResultPart& Lookup() const;

protected:
    script::VariableRecord* layer_;
    script::VariableRecord* subset_;
    bool rows_;
    int typeId_;
};

// ---------------------------------------------------------------- composed actions

#define TARVEX_COMPOSED_ACTION(Name, Text)                                                                   \
    class Name : public ComposedAction {                                                                     \
    public:                                                                                                  \
        using ComposedAction::ComposedAction;                                                                \
        void Describe(std::ostream& os) const override;                                                      \
        ActionPtr MakeLike(ActionList children) const override {                                             \
            return std::make_shared<Name>(std::move(children));                                              \
        }                                                                                                    \
    };

TARVEX_COMPOSED_ACTION(AddScriptAction, "Add Script(s)")
TARVEX_COMPOSED_ACTION(EditVarAction, "Edit Variables")
TARVEX_COMPOSED_ACTION(UndoSelectAction, "Replace Selection(s)")
#undef TARVEX_COMPOSED_ACTION

// Removes the old programs, then adds the new ones; undoing removes the new and brings back the old.
class ReplaceScriptAction : public ComposedAction {
public:
    using ComposedAction::ComposedAction;
    ReplaceScriptAction(Session& session, std::vector<script::KProgram> newPrograms,
                        std::vector<script::KProgram> oldPrograms);
    void Describe(std::ostream& os) const override;
    ActionPtr MakeLike(ActionList children) const override;
};

// Removed programs and variables: a DeleteScriptAction over the programs (when there are any), then one
// DeleteVarAction per variable.
class RemoveVarAction : public ComposedAction {
public:
    using ComposedAction::ComposedAction;
    RemoveVarAction(Session& session, std::vector<script::KProgram> programs,
                    const std::vector<script::VariableRecord*>& variables);
    // `first` comes before the others.
    RemoveVarAction(ActionPtr first, Session& session, std::vector<script::KProgram> programs,
                    const std::vector<script::VariableRecord*>& variables);
    void Describe(std::ostream& os) const override;
    ActionPtr MakeLike(ActionList children) const override;
};

// New variables with their programs; labelled by its first child.
class UnRemoveVarAction : public ComposedAction {
public:
    using ComposedAction::ComposedAction;
    UnRemoveVarAction(Session& session, script::VariableRecord& variable, const script::KProgram& program);
    UnRemoveVarAction(Session& session, const std::vector<script::VariableRecord*>& variables,
                      std::vector<script::KProgram> programs);
    void Describe(std::ostream& os) const override;
    ActionPtr MakeLike(ActionList children) const override;
};

// ---------------------------------------------------------------- variables

// A session never locks, so the action only alternates its flag.
class LockVarAction : public VarAction {
public:
    LockVarAction(Session& session, script::VariableRecord& variable, bool locked)
        : VarAction(session, variable), locked_(locked) {}
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;

private:
    bool locked_;
};

// A variable was created: undoing gives it up (hides it).
class NewVarAction : public VarAction {
public:
    // `made`: the step made the variable (rather than giving back one that a step had removed), so that
    // its redo makes it anew.
    NewVarAction(Session& session, script::VariableRecord& variable, bool made = true)
        : VarAction(session, variable), made_(made) {}
    void Apply() override;
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;

private:
    bool made_;
};

// A variable was removed and is hidden: undoing gives it back its name. When the name is taken
// meanwhile, the person is asked for another one ("Duplicate name"); a cancelled question raises
// ActionCancelled and leaves the variable hidden.
class DeleteVarAction : public VarAction {
public:
    // `made`: the variable is given back as the step that made it made it, with a new value that its
    // programs fill again; otherwise (a removal undone) it keeps the value it had.
    DeleteVarAction(Session& session, script::VariableRecord& variable, bool made = false)
        : VarAction(session, variable), made_(made) {}
    void Apply() override;
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;

private:
    bool made_;
};

class ChangeVarNameAction : public MainAction {
public:
    ChangeVarNameAction(ActionFrame& frame, script::VariableRecord& variable, std::string newName,
                        std::string oldName)
        : MainAction(frame), variable_(&variable), newName_(std::move(newName)),
          oldName_(std::move(oldName)) {}
    void Apply() override;
    // Back to the old name; KDuplicateName when another variable took it meanwhile.
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;

private:
    script::VariableRecord* variable_;
    std::string newName_;
    std::string oldName_;
};

// The current row and column before a change.
class SetKeyAction : public MainAction {
public:
    SetKeyAction(ActionFrame& frame, int row, int column) : MainAction(frame), row_(row), column_(column) {}
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;

private:
    int row_;
    int column_;
};

// The order program one axis of a subset had before it was arranged anew.
class ArrangeAction : public DataAction {
public:
    ArrangeAction(Session& session, script::VariableRecord& subset, bool rows, bool implicit);
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;

private:
    script::VariableRecord* subset_;
    script::KProgram order_;
    bool rows_;
    bool implicit_;
};

// ---------------------------------------------------------------- programs

class NewScriptAction : public ScriptAction {
public:
    using ScriptAction::ScriptAction;
    void Apply() override;
    ActionPtr Perform() override;
    // Takes the programs out again; in mode 2 the saved values come back.
    virtual void Revert();
    void Describe(std::ostream& os) const override;
};

class DeleteScriptAction : public ScriptAction {
public:
    using ScriptAction::ScriptAction;
    ActionPtr Perform() override;
    // Puts the programs back: in mode 2 with their saved values, otherwise out of date.
    virtual void Revert();
    void Describe(std::ostream& os) const override;
};

class AddCurveProgramAction : public NewScriptAction {
public:
    using NewScriptAction::NewScriptAction;
    void Describe(std::ostream& os) const override;
};

class DeleteCurveProgramAction : public DeleteScriptAction {
public:
    using DeleteScriptAction::DeleteScriptAction;
    void Describe(std::ostream& os) const override;
};

// A program's source was edited: undoing gives it the old text (compile errors are ignored).
class EditScriptAction : public DataAction {
public:
    EditScriptAction(Session& session, script::KProgram program, std::string oldSource);
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;
    void Release() override;

private:
    script::KProgram program_;
    std::string oldSource_;
    script::OwnedObject savedResult_;
};

// ---------------------------------------------------------------- profiles

// A profile was added to a list: undoing removes it. Not valid once the item left the list otherwise.
class AddCurveAction : public ActionImpl {
public:
    AddCurveAction(CurveItem& item, CurveList& list) : item_(&item), list_(&list) {}
    void Apply() override {}
    bool IsValid() const override;
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;

private:
    CurveItem* item_;
    CurveList* list_;
};

class DeleteCurveAction : public ActionImpl {
public:
    DeleteCurveAction(const CurveItem& item, CurveList& list, bool stored)
        : item_(item), list_(&list), stored_(stored) {}
    void Apply() override {}
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;

private:
    CurveItem item_;
    CurveList* list_;
    bool stored_;
};

// A profile shown by a view of a subset; valid while the view is one of the subset's views.
class AddViewCurveAction : public ActionImpl {
public:
    AddViewCurveAction(const CurveItem& item, bool rows, Updateable* view, script::VariableRecord* subset)
        : item_(item), rows_(rows), view_(view), subset_(subset) {}
    void Apply() override {}
    bool IsValid() const override;
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;

protected:
    virtual Updateable* View() const;

    CurveItem item_;
    bool rows_;
    Updateable* view_;
    script::VariableRecord* subset_;
};

class DeleteViewCurveAction : public AddViewCurveAction {
public:
    using AddViewCurveAction::AddViewCurveAction;
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;
};

// The same for an analysis view of the subset, found by its view kind.
class AddAnaViewCurveAction : public AddViewCurveAction {
public:
    AddAnaViewCurveAction(const CurveItem& item, bool rows, Updateable* view, script::VariableRecord* subset,
                          std::uint32_t typeId)
        : AddViewCurveAction(item, rows, view, subset), typeId_(typeId) {}
    bool IsValid() const override;
    ActionPtr Perform() override;

protected:
    Updateable* View() const override;
    std::uint32_t typeId_;
};

// Without its analysis view, the profile goes into the subset's profile list.
class DeleteAnaViewCurveAction : public AddAnaViewCurveAction {
public:
    using AddAnaViewCurveAction::AddAnaViewCurveAction;
    bool IsValid() const override;
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;
};

// ---------------------------------------------------------------- selections

// Made after a selection changed: keeps its previous state (taken by KSelection::Backup) and commits it.
class BackupSelectAction : public ActionImpl {
public:
    explicit BackupSelectAction(KSelection& selection);
    void Apply() override {}
    ActionPtr Perform() override;
    void Release() override;
    void Describe(std::ostream& os) const override;

private:
    KSelection* selection_;
    KSelection saved_;
};

// ---------------------------------------------------------------- result parts

// The main data view's kind, whose columns have a notice of their own.
inline constexpr int kMainViewKind = 0;

// A result part edited in place (dendrogram and partitioning edits).
class ChangeCalcAction : public DataAction, public ResultPartKeeper {
public:
    ChangeCalcAction(Session& session, KResultPart& part, script::KProgram program);
    ~ChangeCalcAction() override;
    ActionPtr Perform() override;
    void Describe(std::ostream& os) const override;
    void Release() override;
    // The saved copy back into the part (or the part cleared); tells the analysis view and sets the
    // program's up-to-date flag to the outcome.
    virtual bool RestorePart();

protected:
    std::unique_ptr<KResultPart> saved_;
    script::KProgram program_;
    std::string typeName_;
};

class UnChangeCalcAction : public ChangeCalcAction {
public:
    using ChangeCalcAction::ChangeCalcAction;
    ActionPtr Perform() override;
};

// A result part calculated anew by an analysis command; keeps the part's last-program stamp.
class DoCalcAction : public ChangeCalcAction {
public:
    DoCalcAction(Session& session, KResultPart& part, script::KProgram program, int stamp)
        : ChangeCalcAction(session, part, std::move(program)), stamp_(stamp) {}
    ActionPtr Perform() override;

protected:
    int stamp_;
};

class UndoCalcAction : public DoCalcAction {
public:
    using DoCalcAction::DoCalcAction;
    ActionPtr Perform() override;
};

} // namespace session
