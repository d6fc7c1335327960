// The actions on programs: added and removed programs with the values they saved, and edited sources.
#include <algorithm>
#include <exception>
#include <limits>
#include <ostream>
#include <sstream>

#include "foundation/progress_link.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/session_type.h"

namespace session {

namespace {

std::uint32_t AddSize(std::uint32_t size, std::size_t bytes) {
    const std::uint64_t total = std::uint64_t{size} + bytes;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
}

// A copy of the value by its type's own copy that reports the size; a session value copies nothing, so
// it is not kept.
bool SaveCopy(const script::KObject& value, script::OwnedObject& copy, std::uint32_t& size) {
    if (!value.value || !value.type || value.type->IsSameType(script::GetType<Session>())) return false;
    copy = script::OwnedObject(value.type);
    if (!copy.value) return false;
    size = AddSize(size, value.type->CopySized(value.value, copy.Cell()));
    return true;
}

std::string SourceOf(const script::KProgram& program) {
    std::ostringstream os;
    program.Print(os);
    return os.str();
}

} // namespace

ScriptAction::ScriptAction(Session& session, std::vector<script::KProgram> programs)
    : DataAction(session), programs_(std::move(programs)) {
    if (programs_.empty()) return;
    if (session.GetRecalcMode() != 2) {
        for (const script::KProgram& p : programs_) {
            if (p.Info().IsScript) continue;
            for (script::VariableRecord* v : session.VariablesWrittenBy(p)) {
                const script::VariableInfo* info = session.GetVarInfo(v);
                script::OwnedObject copy;
                if (!info || session.FindInitialValue(v) ||
                    std::any_of(unwrittenValues_.begin(), unwrittenValues_.end(),
                                [v](const SavedValue& s) { return s.name == v->name; }) ||
                    !SaveCopy(v->content, copy, size))
                    continue;
                unwrittenValues_.push_back({v->name, std::move(copy), info->version.load(), info->serial});
            }
        }
        return;
    }
    bool wholeSession = false;
    for (const script::KProgram& p : programs_) {
        if (p.Info().IsScript) {
            wholeSession = true;
            break;
        }
        script::VariableList assigned;
        p.GetAssignedVariables(assigned);
        const bool any = std::any_of(assigned.begin(), assigned.end(),
                                     [](const script::VariableEntry& e) { return e.variable != nullptr; });
        // What it writes through its own references is kept too, or an undo would leave it written.
        for (const script::VariableRecord* v : session.VariablesWrittenBy(p))
            assignedNames_.push_back(v->name);
        if (!any) valuePrograms_.push_back(p);
    }
    if (wholeSession) {
        assignedNames_.clear();
        std::vector<script::VariableRecord*> all;
        session.ListVariables(nullptr, all);
        for (const script::VariableRecord* v : all)
            assignedNames_.push_back(v->name);
    }
    std::sort(assignedNames_.begin(), assignedNames_.end());
    assignedNames_.erase(std::unique(assignedNames_.begin(), assignedNames_.end()), assignedNames_.end());
    for (const std::string& name : assignedNames_) {
        const script::VariableRecord* v = session.FindVariable(name);
        script::OwnedObject copy;
        if (!v || !SaveCopy(v->content, copy, size)) continue;
        const script::VariableInfo* info = session.GetVarInfo(v);
        savedValues_.push_back(
            {name, std::move(copy), info ? info->version.load() : 0, info ? info->serial : 0});
    }
    for (const script::KProgram& p : valuePrograms_) {
        if (!p.GetExpression().IsComplete() || !p.ResultType()) continue;
        const script::KObject* result = p.GetResultValue();
        script::OwnedObject copy;
        if (result && SaveCopy(*result, copy, size)) savedResults_.emplace_back(p, std::move(copy));
    }
}

void ScriptAction::Release() {
    savedValues_.clear();
    unwrittenValues_.clear();
    savedResults_.clear();
    size = 0;
}

void ScriptAction::RestoreValues() {
    bool any = false;
    for (SavedValue& saved : savedValues_) {
        script::VariableRecord* v = session_->FindVariable(saved.name);
        // The name may stand for another variable by now.
        if (!v || !v->content.value || !v->Type() || !v->Type()->IsSameType(saved.copy.type)) continue;
        saved.copy.type->CopySized(saved.copy.value, v->content.Cell());
        if (script::VariableInfo* info = session_->GetVarInfo(v)) {
            info->SetWritersUpToDate(true);
            // The value is the one it was then, and so is its version: what was calculated from it then is
            // current again. Another variable of the name holds a state of its own.
            if (saved.serial == info->serial)
                info->version.store(saved.version, std::memory_order_release);
            else
                info->RaiseVersion();
        }
        any = true;
    }
    for (auto& [program, saved] : savedResults_) {
        script::KObject* result = program.GetResultValue();
        if (result && result->value && result->type && result->type->IsSameType(saved.type)) {
            saved.type->CopySized(saved.value, result->Cell());
            any = true;
        }
    }
    for (const script::KProgram& p : valuePrograms_)
        p.Info().UpToDate = true;
    if (any) session_->RecalculateHistograms(ProgressLink());
}

void ScriptAction::RestoreUnwritten() {
    bool any = false;
    int first = std::numeric_limits<int>::max();
    for (const script::KProgram& p : programs_)
        first = std::min(first, p.Counter());
    for (SavedValue& saved : unwrittenValues_) {
        script::VariableRecord* v = session_->FindVariable(saved.name);
        script::VariableInfo* info = v ? session_->GetVarInfo(v) : nullptr;
        // Another variable of the name by now, or one a later program writes too, is left to its programs;
        // what the earlier writers wrote is in the value as it was.
        if (!info || info->serial != saved.serial || !v->content.value || !v->Type() ||
            !v->Type()->IsSameType(saved.copy.type) ||
            std::any_of(info->writers.begin(), info->writers.end(),
                        [first](const script::KProgram& w) { return w.Counter() >= first; }))
            continue;
        saved.copy.type->CopySized(saved.copy.value, v->content.Cell());
        info->RaiseVersion();
        any = true;
    }
    if (any) session_->RecalculateHistograms(ProgressLink());
}

void NewScriptAction::Apply() {
    session_->ReinsertPrograms(programs_);
}

void NewScriptAction::Revert() {
    session_->RemovePrograms(programs_);
    if (session_->GetRecalcMode() == 2)
        RestoreValues();
    else
        RestoreUnwritten();
}

ActionPtr NewScriptAction::Perform() {
    auto inverse = std::make_shared<DeleteScriptAction>(*session_, programs_);
    Revert();
    return inverse;
}

void NewScriptAction::Describe(std::ostream& os) const {
    os << "Add :";
    if (!programs_.empty()) programs_.front().Print(os);
}

void DeleteScriptAction::Revert() {
    session_->ReinsertPrograms(programs_);
    if (session_->GetRecalcMode() == 2) {
        RestoreValues();
    } else {
        for (const script::KProgram& p : programs_)
            p.Info().UpToDate = false;
    }
}

ActionPtr DeleteScriptAction::Perform() {
    auto inverse = std::make_shared<NewScriptAction>(*session_, programs_);
    Revert();
    return inverse;
}

void DeleteScriptAction::Describe(std::ostream& os) const {
    os << "Remove script";
}

void AddCurveProgramAction::Describe(std::ostream& os) const {
    os << "Add Profile";
}

void DeleteCurveProgramAction::Describe(std::ostream& os) const {
    os << "Remove Profile";
}

EditScriptAction::EditScriptAction(Session& session, script::KProgram program, std::string oldSource)
    : DataAction(session), program_(std::move(program)), oldSource_(std::move(oldSource)) {
    if (session.GetRecalcMode() != 2) return;
    if (const script::KObject* result = program_.GetResultValue()) SaveCopy(*result, savedResult_, size);
}

ActionPtr EditScriptAction::Perform() {
    auto inverse = std::make_shared<EditScriptAction>(*session_, program_, SourceOf(program_));
    try {
        // Compiled afresh: the text in place declares what the old text declares too, and what the program
        // assigns may change with it.
        session_->RecompileProgram(program_, oldSource_);
    } catch (const std::exception&) {
        // The old text compiled once; a failure now (a function gone since) leaves the program as it is.
    }
    session_->InvalidateAfter(program_);
    if (session_->GetRecalcMode() == 2 && savedResult_.value) {
        script::KObject* result = program_.GetResultValue();
        if (result && result->value && result->type && result->type->IsSameType(savedResult_.type))
            savedResult_.type->CopySized(savedResult_.value, result->Cell());
    }
    return inverse;
}

void EditScriptAction::Describe(std::ostream& os) const {
    os << "Edit Command";
}

void EditScriptAction::Release() {
    savedResult_.Free();
    size = 0;
}

} // namespace session
