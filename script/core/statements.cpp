// Statement nodes: running, single-stepping and printing back blocks, branches, loops and declarations.
#include "script/core/statements.h"

#include <climits>
#include <ostream>

#include "foundation/progress_link.h"
#include "script/core/custom_function.h"
#include "script/core/error.h"
#include "script/core/expression_tree.h"
#include "script/core/report_mode.h"
#include "script/core/type_registry.h"

namespace script {

namespace {

// Runs statement trees either whole, through Evaluate, or piece by piece, through Step, and prints
// them back as script text. Progress lives in the nodes' own `valid` flags: Step passes over parts
// that are valid and resumes at the first that is not, and a loop resets its body to run it again.
// A return leaves itself not valid on purpose, which blocks, branches and loops take as the order
// to stop and hand its result upward. Errors travel as exceptions, and blocks that know their
// source positions note the statements an exception leaves in a thread-local list.
bool IsFlow(const Expression& e) {
    return dynamic_cast<const FlowExpression*>(e.get()) != nullptr;
}
bool IsBlock(const Expression& e) {
    return dynamic_cast<const ExpressionBlock*>(e.get()) != nullptr;
}

void Collect(const Expression& e, VariableList& list) {
    if (e) e->CollectUsedVariables(list);
}
void CollectAssigned(const Expression& e, VariableList& list, bool isTarget) {
    if (e) e->CollectAssignedVariables(list, isTarget);
}
void ResetIf(const Expression& e) {
    if (e.IsComplete()) e->Reset();
}

// Converts a condition's value into the embedded bool; a missing value is an error.
void ConvertInto(const Expression& source, OwnedObject& target) {
    // The source must have run already: this only reads the result it left behind.
    const KObject* r = source->result;
    if (!r || !r->value) ThrowUndefinedReference();
    target.type->AssignConverted(*r, target.Cell());
}

} // namespace

bool IsIdentifierText(std::string_view name) {
    if (name.empty()) return false;
    // Plain ASCII ranges, so neither the locale nor bytes of accented letters can let a name
    // through.
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(name[0])) return false;
    for (char c : name)
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    return true;
}

void PrintDeclaredName(std::ostream& os, const std::string& name) {
    if (IsIdentifierText(name))
        os << name;
    else
        os << '\'' << name << '\'';
}

namespace {

// The innermost live origin; each origin remembers the one before it, which makes a stack without
// a container.
thread_local const StatementOrigin* currentOrigin = nullptr;
// Raised before use, so a thread's tokens start at 1 and the default 0 of a FailedStatement
// matches no text.
thread_local int originCount = 0;
// The exception in flight and the statements it has left so far.
thread_local std::exception_ptr failedError;
thread_local std::vector<FailedStatement> failedStatements;

// Must run inside a catch handler, since it asks for the exception being handled. Inner blocks
// catch first and rethrow with a plain throw, so the list grows from the innermost statement
// outwards; a different exception starts it over.
void NoteFailure(const FailedStatement& statement) {
    std::exception_ptr error = std::current_exception();
    if (failedError != error) {
        failedError = error;
        failedStatements.clear();
    }
    failedStatements.push_back(statement);
}

} // namespace

// Keeps pointers into the text's buffer, so the string must outlive this object and stay unchanged
// while blocks are compiled from it.
StatementOrigin::StatementOrigin(const std::string& text)
    : previous_(currentOrigin), begin_(text.data()), end_(text.data() + text.size()), token_(++originCount) {
    currentOrigin = this;
}

// Correct only when origins end in the reverse order of their creation, as local objects do.
StatementOrigin::~StatementOrigin() {
    currentOrigin = previous_;
}

// The offset stays -1, which marks the entry as a call and not as a place in a text.
void NoteFailedCall(const std::string& function) {
    FailedStatement call;
    call.function = function;
    NoteFailure(call);
}

std::vector<FailedStatement> FailedStatementsOf(const std::exception_ptr& error) {
    // Only the exception noted last is remembered; an older one or a null pointer gives an empty
    // list.
    if (!error || failedError != error) return {};
    return failedStatements;
}

void ExpressionBlock::Add(const Expression& statement, const char* start) {
    if (!statement.IsComplete()) return;
    FailedStatement origin;
    // A start outside the current text leaves the offset at -1, so the statement is stored without
    // a position.
    if (const StatementOrigin* o = currentOrigin; o && start && start >= o->begin_ && start <= o->end_) {
        origin.token = o->token_;
        origin.offset = start - o->begin_;
    }
    // Blocks compiled without an origin keep none, and cost nothing more.
    if (origin.offset >= 0 || !origins_.empty()) {
        // Fills the gap for earlier statements without a position, to keep both vectors in step:
        // if the third statement is the first with a known start, say 12, the offsets become -1,
        // -1, 12.
        origins_.resize(statements_.size());
        origins_.push_back(origin);
    }
    statements_.push_back(statement);
    result = statement->result;
}

void ExpressionBlock::CollectUsedVariables(VariableList& list) const {
    for (const auto& s : statements_)
        s->CollectUsedVariables(list);
}

void ExpressionBlock::CollectAssignedVariables(VariableList& list, bool isTarget) const {
    for (const auto& s : statements_)
        s->CollectAssignedVariables(list, isTarget);
}

bool ExpressionBlock::IsConstant() {
    for (auto& s : statements_)
        if (!s->IsConstant()) return false;
    return true;
}

const KType* ExpressionBlock::ResultType() const {
    return statements_.empty() ? GetType<int>() : statements_.back()->ResultType();
}

// Runs the statements in order until one ends not valid or progress says to stop. After a stop by
// progress the block still ends valid, so a caller has to ask progress itself whether the run was
// complete.
void ExpressionBlock::Evaluate(const ProgressLink& progress) {
    for (std::size_t i = 0; i < statements_.size(); ++i) {
        const Expression& s = statements_[i];
        if (!progress.KeepGoing()) break;
        // origins_ is empty when no position was known, hence the bounds check before the lookup.
        if (i < origins_.size() && origins_[i].offset >= 0) {
            try {
                s->Evaluate(progress);
            } catch (...) {
                NoteFailure(origins_[i]);
                throw;
            }
        } else {
            s->Evaluate(progress);
        }
        // A statement that ends not valid, such as a return, ends the block too: its result is
        // passed up and the rest is skipped.
        if (!s->valid) {
            result = s->result;
            valid = false;
            return;
        }
    }
    valid = true;
    if (!statements_.empty()) result = statements_.back()->result;
}

// Advances to the next statement that has something to run. A null from a statement means that it
// finished without running anything, as a loop whose stored condition is false does, so the search
// goes on to the next one within the same call.
KExpressionImpl* ExpressionBlock::Step() {
    if (statements_.empty()) {
        valid = true;
        return nullptr;
    }
    std::size_t i = 0;
    // Finished statements are recognised by their flag alone, so a block needs a Reset before it
    // can be stepped through again.
    while (i < statements_.size() && statements_[i]->valid)
        ++i;
    KExpressionImpl* ran = nullptr;
    KExpressionImpl* last = statements_.back().get();
    for (; i < statements_.size(); ++i) {
        last = statements_[i].get();
        ran = last->Step();
        if (ran) break;
    }
    // While statements run normally, the block's own flag is left alone. It turns valid one call
    // later, when nothing is left: a block of two declarations returns a node twice, then null on
    // the third call.
    if (ran && ran->valid) return ran;
    valid = last->valid;
    result = last->result;
    return ran;
}

// Looks ahead without running anything, by the same search for the first unfinished statement that
// Step makes.
KExpressionImpl* ExpressionBlock::NextStep() {
    std::size_t i = 0;
    while (i < statements_.size() && statements_[i]->valid)
        ++i;
    for (; i < statements_.size(); ++i)
        if (KExpressionImpl* n = statements_[i]->NextStep()) return n;
    return nullptr;
}

void ExpressionBlock::Reset() {
    for (auto& s : statements_)
        s->Reset();
    valid = false;
}

void ExpressionBlock::PrintSource(std::ostream& os) const {
    const bool report = IsReportMode(os);
    for (std::size_t i = 0; i < statements_.size(); ++i) {
        const Expression& s = statements_[i];
        if (report) {
            // One line that keeps the statements' ends, so that a command of several reads as them; a
            // single statement has none, since its report names a profile or an axis.
            if (i) os << (IsFlow(statements_[i - 1]) ? " " : "; ");
            s->PrintSource(os);
            continue;
        }
        // A nested block keeps its braces, so that it reads back as a nested block.
        if (IsBlock(s)) {
            os << "{\n";
            s->PrintSource(os);
            os << "}\n";
            continue;
        }
        s->PrintSource(os);
        if (!IsFlow(s)) os << ';';
        os << '\n';
    }
}

IfThenExpression::IfThenExpression() : converted_(GetType<bool>()) {}
IfThenExpression::~IfThenExpression() = default;

// The choice goes by completeness: an incomplete condition or then-part is replaced by the next
// part. Once both are complete, each further call overwrites the else-part.
void IfThenExpression::SetPart(const Expression& part) {
    if (!condition_.IsComplete()) {
        condition_ = part;
    } else if (!then_.IsComplete()) {
        then_ = part;
        if (then_) result = then_->result;
    } else {
        else_ = part;
    }
}

void IfThenExpression::CollectUsedVariables(VariableList& list) const {
    Collect(condition_, list);
    Collect(then_, list);
    if (HasElse()) Collect(else_, list);
}

void IfThenExpression::CollectAssignedVariables(VariableList& list, bool isTarget) const {
    CollectAssigned(condition_, list, isTarget);
    CollectAssigned(then_, list, isTarget);
    if (HasElse()) CollectAssigned(else_, list, isTarget);
}

bool IfThenExpression::IsConstant() {
    return condition_->IsConstant() && then_->IsConstant() && (!HasElse() || else_->IsConstant());
}

// Leaves the truth value in converted_, where later Step and NextStep calls read it without
// running the condition again.
bool IfThenExpression::ConvertCondition() {
    ConvertInto(condition_, converted_);
    return *static_cast<bool*>(converted_.value);
}

// Takes over the flag and result of the branch that ran, so that a return inside it also stops the
// enclosing block.
void IfThenExpression::Evaluate(const ProgressLink& progress) {
    condition_->Evaluate(progress);
    const bool value = ConvertCondition();
    if (value && progress.KeepGoing()) {
        then_->Evaluate(progress);
        valid = then_->valid;
        result = then_->result;
    } else if (!value && HasElse() && progress.KeepGoing()) {
        else_->Evaluate(progress);
        valid = else_->valid;
        result = else_->result;
    } else {
        // No branch ran: the node counts as finished and its result stays what it was.
        valid = true;
    }
}

// Passes the nodes of a running branch through. Only when the branch is done (null) or has hit a
// return (a node that is not valid) does this node take over its flag and result.
KExpressionImpl* IfThenExpression::StepPart(const Expression& part) {
    KExpressionImpl* ran = part->Step();
    if (ran && ran->valid) return ran;
    valid = part->valid;
    result = part->result;
    return ran;
}

KExpressionImpl* IfThenExpression::Step() {
    // The condition's flag tells the first step from later ones. The value is converted after a
    // single Step, so that Step has to deliver the complete value.
    if (!condition_->valid) {
        KExpressionImpl* ran = condition_->Step();
        ConvertCondition();
        return ran;
    }
    if (*static_cast<bool*>(converted_.value)) return StepPart(then_);
    if (HasElse()) return StepPart(else_);
    valid = true;
    return nullptr;
}

KExpressionImpl* IfThenExpression::NextStep() {
    if (!condition_->valid) return condition_->NextStep();
    const bool value = *static_cast<bool*>(converted_.value);
    if (value) return then_->NextStep();
    if (HasElse()) return else_->NextStep();
    return nullptr;
}

void IfThenExpression::Reset() {
    ResetIf(condition_);
    ResetIf(then_);
    if (HasElse()) else_->Reset();
    valid = false;
}

void IfThenExpression::PrintSource(std::ostream& os) const {
    os << "if ";
    condition_->PrintSource(os);
    os << " then {\n";
    then_->PrintSource(os);
    os << '}';
    if (HasElse()) {
        os << "\nelse {\n";
        else_->PrintSource(os);
        os << '}';
    }
}

WhileExpression::WhileExpression() : converted_(GetType<bool>()) {}
WhileExpression::~WhileExpression() = default;

void WhileExpression::SetPart(const Expression& part) {
    if (!condition_.IsComplete()) {
        condition_ = part;
    } else {
        body_ = part;
        if (body_) result = body_->result;
    }
}

void WhileExpression::CollectUsedVariables(VariableList& list) const {
    Collect(condition_, list);
    Collect(body_, list);
}

void WhileExpression::CollectAssignedVariables(VariableList& list, bool isTarget) const {
    CollectAssigned(condition_, list, isTarget);
    CollectAssigned(body_, list, isTarget);
}

bool WhileExpression::IsConstant() {
    return condition_->IsConstant() && body_->IsConstant();
}

bool WhileExpression::ConvertCondition() {
    ConvertInto(condition_, converted_);
    return *static_cast<bool*>(converted_.value);
}

// The condition runs once before the loop and once after each pass: with a = 0, "while a < 2"
// around "a = a + 1" runs the body twice and the condition three times.
void WhileExpression::Evaluate(const ProgressLink& progress) {
    condition_->Evaluate(progress);
    bool value = ConvertCondition();
    valid = true;
    while (progress.KeepGoing() && valid) {
        if (!value) break;
        body_->Evaluate(progress);
        condition_->Evaluate(progress);
        value = ConvertCondition();
        valid = body_->valid;
    }
    result = body_->result;
}

// One call does one of four things: the first check of the condition, the ending when the stored
// value is false, a step of the body, or, once the body has nothing left, the next check.
KExpressionImpl* WhileExpression::Step() {
    if (!condition_->valid) {
        KExpressionImpl* ran = condition_->Step();
        ConvertCondition();
        return ran;
    }
    if (!*static_cast<bool*>(converted_.value)) {
        valid = true;
        result = body_->result;
        return nullptr;
    }
    if (KExpressionImpl* ran = body_->Step()) {
        if (ran->valid) return ran;
        valid = body_->valid;
        result = body_->result;
        return ran;
    }
    KExpressionImpl* cond = condition_->Step();
    ConvertCondition();
    // Without this the body's statements would still count as done, and the next pass would run
    // none of them.
    body_->Reset();
    return cond;
}

KExpressionImpl* WhileExpression::NextStep() {
    if (!condition_->valid) return condition_->NextStep();
    if (!*static_cast<bool*>(converted_.value)) return nullptr;
    if (KExpressionImpl* n = body_->NextStep()) return n;
    // The body is used up, so the condition comes next, even though its flag is already valid.
    return condition_.get();
}

void WhileExpression::Reset() {
    ResetIf(condition_);
    ResetIf(body_);
    valid = false;
}

void WhileExpression::PrintSource(std::ostream& os) const {
    os << "while ";
    condition_->PrintSource(os);
    os << " do {\n";
    body_->PrintSource(os);
    os << '}';
}

ForExpression::ForExpression() : limitValue_(GetType<int>()) {}
ForExpression::~ForExpression() = default;

// The first part must be a KAssignExpr whose target holds an int, because Counter casts both
// without a check.
void ForExpression::SetPart(const Expression& part) {
    if (!assignment_.IsComplete()) {
        assignment_ = part;
    } else if (!limit_.IsComplete()) {
        limit_ = part;
    } else {
        body_ = part;
        if (body_) result = body_->result;
    }
}

void ForExpression::CollectUsedVariables(VariableList& list) const {
    Collect(assignment_, list);
    Collect(limit_, list);
    Collect(body_, list);
}

void ForExpression::CollectAssignedVariables(VariableList& list, bool isTarget) const {
    CollectAssigned(assignment_, list, isTarget);
    CollectAssigned(limit_, list, isTarget);
    CollectAssigned(body_, list, isTarget);
}

bool ForExpression::IsConstant() {
    return assignment_->IsConstant() && limit_->IsConstant() && body_->IsConstant();
}

// The loop compares against this converted copy, so a new limit counts only once it has been
// stored here.
void ForExpression::StoreLimit() {
    ConvertInto(limit_, limitValue_);
}

int& ForExpression::Counter() {
    auto* assign = static_cast<KAssignExpr*>(assignment_.get());
    if (auto* v = dynamic_cast<KVariableExpr*>(assign->Target().get()); v && v->HasIndices() && v->valid)
        v->Rebind();
    const KObject* counter = assign->Target()->result;
    if (!counter || !counter->value) ThrowUndefinedReference();
    return *static_cast<int*>(counter->value);
}

int ForExpression::Limit() const {
    return *static_cast<const int*>(limitValue_.value);
}

// The limit runs again after each completed pass, so a body that changes it moves the end. From 1
// to 3 the body sees 1, 2 and 3 and the counter is left at 4; a start above the limit runs no pass
// at all.
void ForExpression::Evaluate(const ProgressLink& progress) {
    assignment_->Evaluate(progress);
    limit_->Evaluate(progress);
    StoreLimit();
    valid = true;
    while (progress.KeepGoing() && valid) {
        int& counter = Counter();
        if (counter > Limit()) break;
        body_->Evaluate(progress);
        valid = body_->valid;
        // Leaves before the counter moves, so after a return the counter keeps the value of that
        // pass.
        if (!valid) break;
        limit_->Evaluate(progress);
        StoreLimit();
        // Fetched anew because the body and the limit have run since, and an indexed target may
        // now be a different element.
        int& again = Counter();
        // The largest integer has no successor: the loop ends there instead of wrapping around.
        if (again == INT_MAX) break;
        ++again;
    }
    result = body_->result;
}

KExpressionImpl* ForExpression::Step() {
    // The opening step runs the assignment and the limit together and reports the limit's node,
    // which is why NextStep names the limit at this point.
    if (!assignment_->valid) {
        assignment_->Step();
        KExpressionImpl* ran = limit_->Step();
        StoreLimit();
        return ran;
    }
    if (Counter() > Limit()) {
        valid = true;
        result = body_->result;
        return nullptr;
    }
    if (KExpressionImpl* ran = body_->Step()) {
        if (ran->valid) return ran;
        valid = body_->valid;
        result = body_->result;
        return ran;
    }
    // The body has nothing left: this one step runs the limit, moves the counter and readies the
    // body for the next pass.
    KExpressionImpl* limitStep = limit_->Step();
    int& counter = Counter();
    if (counter == INT_MAX) {
        // No successor: the loop ends here, as Evaluate does.
        StoreLimit();
        // Marked as done at once, so that an enclosing block passes over the loop on its next
        // Step.
        valid = true;
        result = body_->result;
        return limitStep;
    }
    ++counter;
    StoreLimit();
    body_->Reset();
    return limitStep;
}

KExpressionImpl* ForExpression::NextStep() {
    if (!assignment_->valid) return limit_.get();
    if (Counter() > Limit()) return nullptr;
    if (KExpressionImpl* n = body_->NextStep()) return n;
    return limit_.get();
}

void ForExpression::Reset() {
    ResetIf(assignment_);
    ResetIf(limit_);
    ResetIf(body_);
    valid = false;
}

void ForExpression::PrintSource(std::ostream& os) const {
    os << "for ";
    assignment_->PrintSource(os);
    os << " to ";
    limit_->PrintSource(os);
    os << " do {\n";
    body_->PrintSource(os);
    os << '}';
}

// The variable must exist and outlive this node, which keeps only a pointer to it. The result
// points into the variable's record and not into items_, so it survives the vector's growth.
void DeclarExpression::AddItem(Item item) {
    items_.push_back(std::move(item));
    result = &items_.back().variable->content;
}

void DeclarExpression::CollectUsedVariables(VariableList& list) const {
    for (const auto& item : items_)
        if (item.initialiser.IsComplete()) item.initialiser->CollectUsedVariables(list);
}

// Initialisers are only read here, so false is passed on whatever the caller asked; the declared
// variables themselves are not added.
void DeclarExpression::CollectAssignedVariables(VariableList& list, bool) const {
    for (const auto& item : items_)
        if (item.initialiser.IsComplete()) item.initialiser->CollectAssignedVariables(list, false);
}

const KType* DeclarExpression::ResultType() const {
    return items_.empty() ? GetType<int>() : items_.back().variable->Type();
}

void DeclarExpression::Evaluate(const ProgressLink& progress) {
    for (auto& item : items_) {
        OwnedObject& content = item.variable->content;
        // Cleared first, so that a declaration inside a loop body starts afresh on each pass, even
        // without an initialiser.
        content.type->ResetValue(content.Cell());
        // Items run in written order, so an initialiser can use a variable declared earlier in the
        // same statement.
        if (item.initialiser.IsComplete())
            content.type->AssignFromExpression(item.initialiser, content.Cell(), progress);
    }
    valid = true;
}

KExpressionImpl* DeclarExpression::Step() {
    Evaluate(ProgressLink());
    return this;
}

KExpressionImpl* DeclarExpression::NextStep() {
    for (auto& item : items_)
        if (item.initialiser.IsComplete()) return item.initialiser.get();
    return nullptr;
}

void DeclarExpression::PrintSource(std::ostream& os) const {
    if (items_.empty()) return;
    // The type is written once, from the first item, so the items are expected to share it. What
    // can differ goes with each name: a star before a reference, and a pair of brackets per
    // dimension, as in name[][] for two.
    os << items_.front().variable->Type()->TypeName() << ' ';
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i) os << ", ";
        const Item& item = items_[i];
        const KType* t = item.variable->Type();
        if (t->IsReference()) os << '*';
        PrintDeclaredName(os, item.variable->name);
        for (std::uint32_t d = 0; d < t->Dimension(); ++d)
            os << "[]";
        if (item.initialiser.IsComplete()) {
            os << '=';
            item.initialiser->PrintSource(os);
        }
    }
}

void ReturnExpression::SetValue(const Expression& value) {
    value_ = value;
    if (value_) result = value_->result;
}

void ReturnExpression::CollectUsedVariables(VariableList& list) const {
    Collect(value_, list);
}
void ReturnExpression::CollectAssignedVariables(VariableList& list, bool isTarget) const {
    CollectAssigned(value_, list, isTarget);
}
const KType* ReturnExpression::ResultType() const {
    return value_ ? value_->ResultType() : GetType<int>();
}

void ReturnExpression::Evaluate(const ProgressLink& progress) {
    value_->Evaluate(progress);
    result = value_->result;
    // Not valid although it succeeded: this is the signal that makes the enclosing blocks,
    // branches and loops stop.
    valid = false;
}

// Whoever drives the steps must stop at this node: it stays not valid, so another Step of the
// block would run the return again.
KExpressionImpl* ReturnExpression::Step() {
    Evaluate(ProgressLink());
    return this;
}

void ReturnExpression::Reset() {
    if (value_) value_->Reset();
    valid = false;
}

void ReturnExpression::PrintSource(std::ostream& os) const {
    os << "return ";
    if (value_) value_->PrintSource(os);
}

void ErrorExpression::SetValue(const Expression& value) {
    value_ = value;
    if (value_) result = value_->result;
}

void ErrorExpression::CollectUsedVariables(VariableList& list) const {
    Collect(value_, list);
}
void ErrorExpression::CollectAssignedVariables(VariableList& list, bool isTarget) const {
    CollectAssigned(value_, list, isTarget);
}
const KType* ErrorExpression::ResultType() const {
    return value_ ? value_->ResultType() : GetType<int>();
}

void ErrorExpression::Evaluate(const ProgressLink& progress) {
    value_->Evaluate(progress);
    const KObject* r = value_->result;
    if (!r || !r->value) ThrowUndefinedReference();
    // The value is read as a std::string without a check, so its type must be settled before the
    // node runs.
    throw KError(*static_cast<const std::string*>(r->value));
}

KExpressionImpl* ErrorExpression::Step() {
    Evaluate(ProgressLink());
    return this;
}

void ErrorExpression::Reset() {
    if (value_) value_->Reset();
    valid = false;
}

void ErrorExpression::PrintSource(std::ostream& os) const {
    os << "error ";
    if (value_) value_->PrintSource(os);
}

const KType* CustomFunctionExpression::ResultType() const {
    return function_->ReturnType() ? function_->ReturnType() : GetType<int>();
}

// Null together with a valid flag tells the enclosing block that nothing ran, so it moves on to
// the following statement in the same call.
KExpressionImpl* CustomFunctionExpression::Step() {
    valid = true;
    return nullptr;
}

void CustomFunctionExpression::PrintSource(std::ostream& os) const {
    if (auto* custom = dynamic_cast<const CustomFunction*>(function_.get())) custom->PrintDefinition(os);
}

} // namespace script
