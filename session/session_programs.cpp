// The session's programs: running them, the profile programs of selected entries, arranging subsets,
// the programs of displayed curves, and the programs behind stored results.
#include <algorithm>
#include <exception>
#include <sstream>
#include <unordered_set>

#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "foundation/text_streams.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "script/core/ref_table.h"
#include "session/result_part.h"
#include "session/selection.h"
#include "session/selection_type.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset_layer.h"

namespace session {

namespace {

// What a failing run leaves: the message on the syntax stream.
void ReportRunError(const char* text) {
    // A copy, so that one line end can be cut: "bad index\n" becomes "bad index", and the
    // std::endl below puts the single line end back. An empty text is written as an empty line.
    std::string message = text;
    // Script errors carry their own line end.
    if (!message.empty() && message.back() == '\n') message.pop_back();
    auto lock = SyntaxStreamLock();
    SyntaxStream() << message << std::endl;
}

// The printed program less its command end, so that it can stand inside a message.
std::string ProgramText(const script::KProgram& program) {
    std::ostringstream text;
    program.Print(text);
    return script::KProgram::StripCommandEnd(text.str());
}

// Entries of the list without a variable do not count as an assignment.
bool AssignsVariables(const script::KProgram& program) {
    script::VariableList assigned;
    program.GetAssignedVariables(assigned);
    return std::any_of(assigned.begin(), assigned.end(),
                       [](const script::VariableEntry& e) { return e.variable; });
}

// Raises the undefined reference error instead of giving null, so SelectedEntries and
// ArrangeSubset can throw for a variable that holds no subset.
Subset& SubsetOf(script::VariableRecord& variable) {
    Subset* subset = Subset::OfVariable(&variable);
    if (!subset) script::ThrowUndefinedReference();
    return *subset;
}

} // namespace

// Stricter than RunProgram: a program that assigns variables is refused with a message and left as
// it was, which is why no versions are raised here. After a failed run the caller's program is
// replaced by a new one, so both outcomes give false but leave different programs behind.
bool Session::RunProfileProgram(script::KProgram& program) {
    if (AssignsVariables(program)) {
        ShowMessage(ArgMessageBox(kStrProgramAffectsVariables, message_box::Ok | message_box::IconWarning));
        return false;
    }
    running_.store(true);
    SetRunningProgram(program.Counter());
    try {
        program.Run(ProgressLink());
    } catch (const std::exception& e) {
        // Running state and running program are reset on the failing path as well as at the end;
        // -1 stands for no program running.
        running_.store(false);
        SetRunningProgram(-1);
        ReportRunError(e.what());
        program = NewProgram();
        return false;
    }
    running_.store(false);
    SetRunningProgram(-1);
    return true;
}

// Versions are raised inside the try and after Run, so a run that throws raises none. As in
// RunProfileProgram, a failure replaces the caller's program by a new one; whoever still needs the
// failed program must keep a copy.
bool Session::RunProgram(script::KProgram& program) {
    running_.store(true);
    SetRunningProgram(program.Counter());
    try {
        program.Run(ProgressLink());
        // Taken only once the run is over, so the session is not locked by this method during the
        // calculation.
        auto lock = Lock();
        RaiseVersions(program);
    } catch (const std::exception& e) {
        running_.store(false);
        SetRunningProgram(-1);
        ReportRunError(e.what());
        program = NewProgram();
        return false;
    }
    running_.store(false);
    SetRunningProgram(-1);
    return true;
}

namespace {

// A note counts only when serial and version both match: a note of serial 7, version 3 says
// nothing about a variable with serial 9 that also stands at version 3.
bool NotedAt(const KLayerAccessImpl& layer, const script::VariableInfo& info) {
    return layer.note.serial == info.serial &&
           layer.note.version == info.version.load(std::memory_order_acquire);
}

void Note(KLayerAccessImpl& layer, const script::VariableInfo& info, std::uint64_t fingerprint) {
    layer.note = {fingerprint, info.serial, info.version.load(std::memory_order_acquire)};
}

} // namespace

// Belongs before a command, as CommandRan compares with these notes. The fingerprint is calculated
// only for layers whose note is missing or out of step with the version, so repeated calls without
// changes cost little.
void Session::NoteLayerContents() {
    auto lock = Lock();
    for (const auto& layer : layers_)
        if (const script::VariableInfo* info = InfoOf(layer->data.GetVariable());
            info && !NotedAt(*layer, *info))
            Note(*layer, *info, layer->data.Fingerprint());
}

void Session::CommandRan(const script::KProgram& program) {
    // A command runs on the worker as a bare program: what it changed is known once it is the session's
    // program. What it names as assigned is what it may have written (a layer it looked up by name counts),
    // what its own variables hold is what it wrote through them.
    {
        auto lock = Lock();
        std::vector<script::VariableRecord*> named, through;
        if (program.IsDefined()) {
            // Sorts the assigned variables into two lists: `named` has what the program itself
            // names, `through` the owners of the data that those variables refer to. A variable
            // that holds its own data is already in `named` and is not listed twice.
            ProgramFacts scratch;
            for (script::VariableRecord* v : Facts(program, scratch).assigned) {
                named.push_back(v);
                if (script::VariableRecord* held = HeldVariable(*v); held && held != v)
                    through.push_back(held);
            }
        }
        const auto among = [](const std::vector<script::VariableRecord*>& list,
                              const script::VariableRecord* v) {
            return std::find(list.begin(), list.end(), v) != list.end();
        };
        // A layer gets a new version when its pairs differ from the note taken before the command: one it
        // only read keeps its version, and the results just calculated from it stay current.
        for (const auto& layer : layers_) {
            script::VariableRecord* v = layer->data.GetVariable();
            script::VariableInfo* info = InfoOf(v);
            if (!info || !(among(named, v) || among(through, v))) continue;
            const std::uint64_t now = layer->data.Fingerprint();
            // With a note of version 3 and fingerprint 50, a layer still at version 3 with
            // fingerprint 50 keeps its version, and one with fingerprint 61 gets a new one. When
            // the note does not fit the current version there is nothing to compare with, and the
            // layer counts as changed.
            if (!NotedAt(*layer, *info) || now != layer->note.fingerprint) info->RaiseVersion();
            // Noted after the version was raised, so that the note carries the new version; noted
            // earlier, it would no longer match and the next command would count the layer as
            // changed.
            Note(*layer, *info, now);
        }
        // Any other variable: what was written through the command's references (a subset bound by name),
        // and what a script assigned, since it could not tell beforehand.
        std::vector<script::VariableRecord*> others = through;
        if (program.IsDefined() && program.Info().IsScript)
            others.insert(others.end(), named.begin(), named.end());
        // Layers are left out because the loop above already decided about them by their contents;
        // raising them here would make results calculated from an unchanged layer out of date.
        for (script::VariableRecord* v : others)
            if (script::VariableInfo* info = InfoOf(v);
                info && !v->Type()->IsSameType(script::GetType<KLayerAccess>()))
                info->RaiseVersion();
    }
    // Stands outside the block so that the lock taken there is released before the pairings are
    // recalculated.
    RecalculateHistograms(ProgressLink());
}

// Null for a variable without type or value, for an empty handle and for types other than layer
// and subset. The variable found may be the given one itself, when it owns the data.
script::VariableRecord* Session::HeldVariable(const script::VariableRecord& variable) const {
    // A reference's value is the referred handle itself, and a handle shares its layer or subset, so both
    // lead to the variable that owns the data.
    const script::KType* type = variable.Type();
    const void* value = variable.content.value;
    if (!type || !value) return nullptr;
    if (type->IsSameType(script::GetType<KLayerAccess>())) {
        const auto& layer = *static_cast<const KLayerAccess*>(value);
        return layer.IsEmpty() ? nullptr : layer.GetData().GetVariable();
    }
    if (type->IsSameType(script::GetType<KSubsetAccess>())) {
        const auto& subset = *static_cast<const KSubsetAccess*>(value);
        return subset.IsEmpty() ? nullptr : subset.GetVariable();
    }
    return nullptr;
}

// Tells beforehand what a run may write, each variable once and in the order found. Where a layer
// cannot be determined, the answer is rather too large than too small: it then names the session's
// layers one and all.
std::vector<script::VariableRecord*> Session::VariablesWrittenBy(const script::KProgram& program) const {
    std::vector<script::VariableRecord*> out;
    std::unordered_set<const script::VariableRecord*> listed;
    const auto add = [&](script::VariableRecord* v) {
        if (v && listed.insert(v).second) out.push_back(v);
    };
    // What the calculator counts: a program opened from a document counts what it reached when it was
    // saved, and its tree names it only once it runs.
    auto lock = Lock();
    ProgramFacts scratch;
    const bool kept = program.Info().HoldsKeptLists();
    const script::KType* layerType = script::GetType<KLayerAccess>();
    // A command that has not run yet names the layer it finds by a name written in it; one found by a
    // computed name could be any.
    const script::KFunction::LiteralNamesTaken taken;
    const std::vector<script::VariableRecord*>& assigned = Facts(program, scratch).assigned;
    bool anyLayer = !kept && taken.ComputedNameOf(layerType);
    for (script::VariableRecord* v : assigned) {
        if (!v) continue;
        // Compared by identity and not just by name: a variable of the program's own that shares
        // its name with a session variable is not that session variable and is left out.
        if (FindVariable(v->name) == v) add(v);
        if (script::VariableRecord* held = HeldVariable(*v)) {
            add(held);
            continue;
        }
        // `layer *p = LayerByName(...)` names its layer only as it runs.
        const script::KType* type = v->Type();
        // A layer reference without a value has not been bound yet, so its target is unknown.
        // Programs with kept lists are exempt, because those lists already count what was reached.
        if (!kept && type && type->IsReference() && !v->content.value && type->IsSameType(layerType))
            anyLayer = true;
    }
    // `add` drops repeats: with layers A, B and C and A already found, only B and C are appended.
    if (anyLayer)
        for (const auto& layer : layers_)
            add(layer->data.GetVariable());
    return out;
}

// An entry beyond the key field gives an empty text: with three key values, entry 2 gives the last
// one and entry 3 gives "".
std::string Session::EntryKey(bool rows, std::uint32_t entry) const {
    const KTableInfo& table = *GetTableInfoConst(rows);
    const TableField& key = table.GetKeyField();
    return entry < key.values.size() ? key.values[entry] : std::string();
}

// The result follows the order of the subset, not that of the selection: subset entries 4, 1, 7
// with 7 and 1 selected give 1, 7. Selected entries outside the subset are passed over.
std::vector<std::uint32_t> Session::SelectedEntries(script::VariableRecord& subset, bool rows) const {
    const Subset& s = SubsetOf(subset);
    const KSelection& selection = *GetSelectionConst(rows);
    std::vector<std::uint32_t> entries;
    for (std::uint32_t e : (rows ? s.Rows() : s.Columns()).Entries())
        if (selection.IsSelected(e)) entries.push_back(e);
    return entries;
}

// The outcome is left in `program`: undefined when nothing was selected, a new program when the
// run failed, else the average with its result.
void Session::MakeAverageProgram(script::KProgram& program, script::VariableRecord& layer,
                                 script::VariableRecord& subset, bool rows) {
    const std::vector<std::uint32_t> entries = SelectedEntries(subset, rows);
    program = NewProgram();
    if (entries.empty()) {
        ShowMessage(ArgMessageBox(kStrNothingSelected, message_box::Ok | message_box::IconWarning));
        program = script::KProgram();
        return;
    }
    script::ProgramBuilder builder(program);
    builder.Reserve(entries.size() + 1);
    // Keys "a" and "b" on rows give AverageRow(layer, RowIndex("a"), RowIndex("b")). Entries are
    // named by key and not by number, so the program does not depend on their position in the
    // table.
    builder.PushFunction(rows ? "AverageRow" : "AverageCol");
    builder.PushVariableExpr(&layer);
    for (std::uint32_t e : entries) {
        builder.PushFunction(rows ? "RowIndex" : "ColIndex");
        builder.PushString(EntryKey(rows, e));
    }
    builder.Finish();
    RunProfileProgram(program);
}

// Appends one program for each selected entry and leaves those already in the list alone. An entry
// whose run fails still takes its place in the list, with a new program.
void Session::MakeEntryPrograms(std::vector<script::KProgram>& programs, script::VariableRecord& layer,
                                script::VariableRecord& subset, bool rows) {
    const std::size_t before = programs.size();
    for (std::uint32_t e : SelectedEntries(subset, rows)) {
        script::KProgram program = NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction(rows ? "Row" : "Column");
        builder.PushVariableExpr(&layer);
        builder.PushFunction(rows ? "RowIndex" : "ColIndex");
        builder.PushString(EntryKey(rows, e));
        builder.Finish();
        programs.push_back(program);
        // Runs the element in the list rather than the local copy, so that the replacement made
        // after a failure reaches the list.
        RunProfileProgram(programs.back());
    }
    // Compared with the size at the start because the caller's list may already hold programs.
    if (programs.size() == before)
        ShowMessage(ArgMessageBox(kStrNothingSelected, message_box::Ok | message_box::IconWarning));
}

// Judged by the start of the printed text, so only an outermost call counts: a tree order wrapped
// in another function gives false, as does an undefined program.
bool IsTreeOrder(const script::KProgram& program) {
    if (!program.IsDefined()) return false;
    std::ostringstream text;
    program.Print(text);
    const std::string t = text.str();
    return t.rfind("RowDendrogramToVec(", 0) == 0 || t.rfind("ColDendrogramToVec(", 0) == 0;
}

// The checks, the storing and the run come first, and the axis changes only after they succeed, so
// a false return leaves the subset's order as it was. A program that was stored and then fails to
// run has, however, already been inserted.
bool Session::ArrangeSubset(script::VariableRecord& subsetVariable, script::KProgram& given, bool rows,
                            bool implicit) {
    const script::KType* type = given.ResultType();
    if (!type || !type->IsSameType(script::GetType<RefTable>())) {
        ShowMessage(ArgMessageBox(kStrSubsetSortNeedsVector, message_box::Ok | message_box::IconWarning)
                        .Arg(type ? type->TypeName() : "")
                        .Arg(ProgramText(given)));
        return false;
    }
    Subset& subset = SubsetOf(subsetVariable);
    script::KProgram program = given;
    if (given.Info().UpToDate) {
        // A copy through the text, carrying the result, so that it need not run.
        std::ostringstream text;
        given.Print(text);
        program = NewProgram();
        program.SetSource(text.str());
        program.Info().UpToDate = true;
        // The copy counts as one execution further than its source: 4 becomes 5.
        program.Info().ExecutionCounter = given.Info().ExecutionCounter + 1;
        const script::KObject* result = given.GetResultValue();
        script::KObject* copy = program.GetResultValue();
        if (result && result->value && copy && copy->type) copy->type->CopySized(result->value, copy->Cell());
    }
    // Only a program the session does not know yet is stored. When one of these conditions fails,
    // the program still orders the axis but is not added to the session's programs here.
    if (!FindProgramById(program.Counter()) && GetRecalcMode() != 2 && storeArrangementPrograms_) {
        if (!ValidateProgram(program)) return false;
        // Asked before the insertion, which itself adds a program and would change the answer.
        const bool noneAfter = !HasProgramsAfterMark();
        // Kept across InsertProgram and put back, so that a result carried over above is not
        // calculated again because of the insertion.
        const bool upToDate = program.Info().UpToDate;
        InsertProgram(program);
        program.Info().UpToDate = upToDate;
        // An implicit arrangement moves the mark along with it, but only when nothing stood after
        // the mark; otherwise those earlier programs would wrongly fall behind it.
        if (noneAfter && implicit) SetSavedMark(ProgramCounter());
    }
    if (!program.Info().UpToDate && !RunProgram(program)) return false;
    // Created and registered while the axis still has its previous order, which SetOrder below
    // replaces.
    auto action = std::make_shared<ArrangeAction>(*this, subsetVariable, rows, implicit);
    if (implicit) {
        AddImplicit(action);
    } else {
        RecordAction(action);
    }
    SubsetIndexSet& axis = rows ? subset.Rows() : subset.Columns();
    const script::KProgram old = axis.OrderProgram();
    // The previous order's program has no further use on this axis and leaves the session.
    // Arranging again by the same program must not remove it, hence the comparison.
    if (old.IsDefined() && !(old == program)) RemoveProgram(old);
    axis.SetOrder(program);
    axis.ApplyOrder();
    // Comes last, so that whoever is notified finds the new order already applied.
    subset.GetAccess().NotifyArrangement(rows, IsTreeOrder(program));
    return true;
}

// Only builds the program; running or storing it is left to the caller. A selection that did not
// come from a query gives an undefined program.
script::KProgram Session::MakeSelectProgram(bool rows) {
    const KSelection& selection = *GetSelectionConst(rows);
    if (!selection.Query()) return script::KProgram();
    script::KProgram program = NewProgram();
    script::ProgramBuilder builder(program);
    // The query form, not the (number, state) one that comes first.
    builder.PushFunctionTaking(rows ? "RowSetSel" : "ColSetSel", 1);
    builder.PushNode(script::Expression::Make<script::QueryExpression>(selection.Query()));
    builder.Finish();
    return program;
}

// ---------------------------------------------------------------- programs of displayed curves

void Session::DeleteCurveProgram(CurveItem& curve, ActionList& actions) {
    // A stored curve's program is not touched and no action is recorded, here and in the other
    // methods for a single curve or several.
    if (curve.IsStored()) return;
    RemoveProgram(curve.GetProgram());
    actions.push_back(
        std::make_shared<DeleteCurveProgramAction>(*this, std::vector<script::KProgram>{curve.GetProgram()}));
}

// Many curves make one removal and one action. Null entries are skipped, and without any program
// left to remove no action is recorded.
void Session::DeleteCurvePrograms(const std::vector<CurveItem*>& curves, ActionList& actions) {
    std::vector<script::KProgram> programs;
    for (const CurveItem* c : curves)
        if (c && !c->IsStored()) programs.push_back(c->GetProgram());
    if (programs.empty()) return;
    RemovePrograms(programs);
    // The list is moved into the action, so it must not be used after this line.
    actions.push_back(std::make_shared<DeleteCurveProgramAction>(*this, std::move(programs)));
}

void Session::AddCurveProgram(CurveItem& curve, ActionList& actions) {
    if (curve.IsStored()) return;
    AddProgram(curve.GetProgram());
    actions.push_back(
        std::make_shared<AddCurveProgramAction>(*this, std::vector<script::KProgram>{curve.GetProgram()}));
    // The curve's program counts as current without being run here; set after AddProgram, the flag
    // holds whatever adding did to it.
    curve.GetProgram().Info().UpToDate = true;
}

void Session::AddCurvePrograms(const std::vector<CurveItem*>& curves, ActionList& actions) {
    std::vector<script::KProgram> programs;
    for (const CurveItem* c : curves) {
        if (!c) continue;
        // Set before the stored curves are sorted out, so they are marked as current too, although
        // their programs are not inserted.
        c->GetProgram().Info().UpToDate = true;
        if (!c->IsStored()) programs.push_back(c->GetProgram());
    }
    InsertPrograms(programs);
    // Once for the whole batch, after the last program is in.
    RebuildVariableIndex();
    actions.push_back(std::make_shared<AddCurveProgramAction>(*this, std::move(programs)));
}

// ---------------------------------------------------------------- results

void Session::RecalculateHistograms(const ProgressLink& progress) {
    for (const KSubsetAccess& s : subsets_)
        s.GetSubsetUnchecked().RecalculatePairings(progress);
}

void Session::AfterRecalc(const ProgressLink& context) {
    RecalculateHistograms(context);
}

bool Session::CalculateResult(KResultPart& part, bool wanted, const ProgressLink& progress) {
    // The qualification is needed: the bare name would find this member instead of the free
    // function.
    return ::session::CalculateResult(*this, part, wanted, progress);
}

void Session::AddProgramResult(KResultPart& part) {
    ::session::AddProgramResult(*this, part);
}

std::shared_ptr<KLayerAccessImpl> Session::FindLayerWithResult(const Subset& subset, int typeId,
                                                               bool rows) const {
    return ::session::FindLayerWithResult(layers_, subset, typeId, rows);
}

// Marks the programs that hold the part, then carries the mark on to what depends on them. True
// only when at least one existing program was marked; in recalculation mode 2 nothing is touched.
bool Session::InvalidateResult(const KResultPart& part) {
    if (GetRecalcMode() == 2) return false;
    bool marked = false;
    for (int id : programResults_.ProgramsHolding(&part)) {
        const std::optional<script::KProgram> program = FindProgramById(id);
        // An id whose program is gone is dropped from the table and does not count as marked.
        if (!program) {
            programResults_.RemoveProgram(id);
            continue;
        }
        program->Info().UpToDate = false;
        marked = true;
    }
    if (!marked) return false;
    std::vector<script::KProgram> outOfDate;
    // From programs to variables and back: if program 5 is out of date and assigns A, and B
    // depends on A, then B joins the list and the programs writing A or B are marked as well.
    CollectOutOfDate(outOfDate);
    script::DependencyList assigned;
    CollectAssigned(assigned, outOfDate);
    AppendDependents(assigned, false);
    MarkWritersOutOfDate(assigned);
    // The log names the programs collected before the writers were marked, so those marked only by
    // that last step do not appear.
    DebugStream log;
    log << "invalid result";
    for (const script::KProgram& p : outOfDate)
        log << " " << p.Counter();
    log << std::endl;
    return true;
}

} // namespace session
