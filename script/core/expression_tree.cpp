// Expression nodes: binding of operands, evaluation with constant caching, and printing back as source.
#include "script/core/expression_tree.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <ostream>
#include <sstream>

#include "foundation/format_stream.h"
#include "foundation/progress_link.h"
#include "foundation/string_stream.h"
#include "script/core/element.h"
#include "script/core/error.h"
#include "script/core/measurement_type.h"
#include "script/core/report_mode.h"

namespace script {

namespace {

// Builds, evaluates and prints the nodes of an expression tree: constants, indexed variables,
// assignments, calls and flat operator chains. Operands are bound first, in order, and the tree
// can then be evaluated repeatedly. Evaluate leaves a pointer in result, to a holder inside the
// node or to a variable's own content, and a parent reads it after its operands have run. Element
// holders can refer into a container that later operands move, so Rebind fetches them again. The
// valid flag and the constant answers let calls skip unchanged operands until Reset clears them.
const KObject& ResultOf(const Expression& e) {
    if (!e || !e->result) ThrowUndefinedReference();
    return *e->result;
}

// Evaluates an assignment's source, keeps a copy of a referred value (the source may point into the
// target's container), then binds the target's elements again, since evaluating the source may have
// moved the container's storage.
class GuardedSource : public KExpressionImpl {
public:
    GuardedSource(Expression source, KVariableExpr* target) : source_(std::move(source)), target_(target) {}

    void CollectUsedVariables(VariableList& list) const override { source_->CollectUsedVariables(list); }
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override {
        source_->CollectAssignedVariables(list, isTarget);
    }
    bool IsComplete() const override { return source_->IsComplete(); }
    bool IsConstant() override { return source_->IsConstant(); }
    const KType* ResultType() const override { return source_->ResultType(); }
    void Evaluate(const ProgressLink& progress) override {
        source_->Evaluate(progress);
        const KObject* r = source_->result;
        if (r && r->type && r->type->IsReference()) {
            const KType* valueType = ValueTypeOf(r->type);
            if (snapshot_.type != valueType) snapshot_.Remake(valueType);
            valueType->ResetValue(snapshot_.Cell());
            if (!r->value) ThrowUndefinedReference();
            valueType->CopyValue(r->value, snapshot_.Cell());
            result = &snapshot_;
        } else {
            result = source_->result;
        }
        target_->Rebind();
        valid = source_->valid;
    }
    KExpressionImpl* Step() override {
        Evaluate(ProgressLink());
        return this;
    }
    KExpressionImpl* NextStep() override { return this; }
    void CollectPlaceholders(PlaceholderList& list) override { source_->CollectPlaceholders(list); }
    void Reset() override {
        source_->Reset();
        valid = false;
    }
    void PrintSource(std::ostream& os) const override { source_->PrintSource(os); }

private:
    Expression source_;
    KVariableExpr* target_;
    OwnedObject snapshot_;
};

// What `print` writes, as the stream `os` would take it: escaped as it escapes its text (with the markup as
// it is, to be written past its escaping) when it escapes text, else plain.
template <class Print> std::string PrintedFor(const std::ostream& os, Print&& print) {
    // The returned text is already escaped in the escaping case, so callers write it with
    // WritePrepared to keep it from being escaped twice. copyfmt carries the flags, the precision
    // and the stream's own iword and pword slots over to the inner stream.
    if (const format_stream::EscapedTextBuf* escaping = format_stream::EscapingOf(os)) {
        std::stringbuf raw;
        format_stream::EscapedTextBuf own(raw, escaping->Format());
        std::ostream s(&own);
        s.copyfmt(os);
        print(s);
        return raw.str();
    }
    stringstr s;
    s.copyfmt(os);
    print(s);
    return s.Text();
}

// Text of one argument in the plain call form: an operator call loses its outer parentheses.
std::string ArgumentText(const std::ostream& os, const Expression& argument) {
    // Just the first character is tested: an operator call, a chain or a negative number that
    // opens with a parenthesis closes with one too, so (a + b) becomes a + b and (-1) becomes -1.
    std::string text = PrintedFor(os, [&](std::ostream& s) { argument->PrintSource(s); });
    if (text.size() >= 2 && text.front() == '(') text = text.substr(1, text.size() - 2);
    return text;
}

} // namespace

const KType* ValueTypeOf(const KType* type) {
    if (!type) return nullptr;
    const KType* v = TypeRegistry::Root().ArrayTypeFor(type);
    return v ? v : type;
}

void WriteFloatConstant(std::ostream& os, float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // to_chars gives the shortest text that reads back as the same float, so 3 comes out as "3";
    // the added ".0" keeps it from reading as an int. Text with an exponent, infinities and NaN
    // stay as they are.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    // signbit also catches negative zero, which becomes (-0.0).
    if (std::signbit(value))
        os << '(' << text << ')';
    else
        os << text;
}

// A negative value is wrapped because the parser refuses a sign right after an operator, as in a -
// -1. INT_MIN is written as a difference, since its digits without the sign, 2147483648, do not
// fit an int.
void WriteIntConstant(std::ostream& os, int value) {
    if (value == INT_MIN)
        os << "(-2147483647 - 1)";
    else if (value < 0)
        os << '(' << value << ')';
    else
        os << value;
}

KConstantExpr::KConstantExpr(const KObject& value) : holder_(value.type) {
    if (holder_.type) holder_.type->CopyValue(value.value, holder_.Cell());
    result = &holder_;
    valid = true;
}

void KConstantExpr::PrintSource(std::ostream& os) const {
    const auto print = [this](std::ostream& s) {
        const KType* t = holder_.type;
        if (t && holder_.value && t->IsSameType(GetType<float>()))
            WriteFloatConstant(s, *static_cast<const float*>(holder_.value));
        else if (t && holder_.value && t->IsSameType(GetType<int>()))
            WriteIntConstant(s, *static_cast<const int*>(holder_.value));
        else
            holder_.Print(s);
    };
    std::string text = PrintedFor(os, print);
    // A stream that escapes its text takes the value escaped as it escapes it, the markup of a printed
    // query as it is.
    if (format_stream::EscapingOf(os)) {
        format_stream::WritePrepared(os, text);
        return;
    }
    // In report mode each backslash is doubled: a\b, three characters, becomes a\\b with four.
    if (IsReportMode(os)) {
        std::string doubled;
        for (char c : text) {
            doubled += c;
            if (c == '\\') doubled += c;
        }
        text.swap(doubled);
    }
    os << text;
}

KVariableExpr::KVariableExpr(VariableRecord* variable) : variable_(variable), currentType_(variable->Type()) {
    result = &variable_->content;
}

void KVariableExpr::CollectUsedVariables(VariableList& list) const {
    list.push_back({variable_, 0});
}

// A variable counts as assigned when it is a target and every index step yields a reference. One
// step that yields a value cuts the path back to the variable, which is then not listed. Without
// indices the loop is empty and the variable is listed.
void KVariableExpr::CollectAssignedVariables(VariableList& list, bool isTarget) const {
    if (!isTarget) return;
    for (const auto& e : elements_)
        if (!e.type->IsReference()) return;
    list.push_back({variable_, 0});
}

// indices_ and elements_ grow together: elements_[i] holds what indices_[i] selects, and
// currentType_ moves one level down each time. The caller has to check beforehand that the type
// can be indexed, as MakeVariableReference does.
void KVariableExpr::BindArgument(const Expression& index) {
    indices_.push_back(index);
    currentType_ = currentType_->ElementType();
    elements_.emplace_back(currentType_);
}

// Walks from the variable's content inwards. For a[1][2] the first round puts a[1] into
// elements_[0], the second takes element 2 of that into elements_[1], and result ends at
// elements_[1]. The indices must have been evaluated, since ResultOf throws on a missing result.
void KVariableExpr::BindElements() {
    KObject* current = &variable_->content;
    for (std::size_t i = 0; i < indices_.size(); ++i) {
        OwnedObject& holder = elements_[i];
        holder.type->ResetValue(holder.Cell());
        OwnedObject element;
        current->Element(element, ResultOf(indices_[i]));
        holder.type->CopyValue(element.value, holder.Cell());
        current = &holder;
    }
    result = current;
}

void KVariableExpr::Evaluate(const ProgressLink& progress) {
    result = &variable_->content;
    for (auto& index : indices_)
        index->Evaluate(progress);
    BindElements();
    valid = true;
}

// Fetches the elements again without evaluating the indices, which would repeat their side
// effects. In a[b[0]] the inner b[0] is rebound first, because the outer lookup reads its result.
// Other index nodes keep the result they have.
void KVariableExpr::Rebind() {
    if (indices_.empty()) return;
    for (auto& index : indices_)
        if (auto* v = dynamic_cast<KVariableExpr*>(index.get())) v->Rebind();
    BindElements();
}

KExpressionImpl* KVariableExpr::Step() {
    Evaluate(ProgressLink());
    return this;
}

void KVariableExpr::PrintSource(std::ostream& os) const {
    PrintQuotedName(os, variable_->name);
    for (const auto& index : indices_) {
        os << '[';
        index->PrintSource(os);
        os << ']';
    }
}

void KAssignExpr::CollectUsedVariables(VariableList& list) const {
    if (source_) source_->CollectUsedVariables(list);
}

void KAssignExpr::CollectAssignedVariables(VariableList& list, bool) const {
    if (target_) target_->CollectAssignedVariables(list, true);
    if (source_) source_->CollectAssignedVariables(list, false);
}

const KType* KAssignExpr::ResultType() const {
    if (target_ && target_->IsComplete()) return target_->ResultType();
    return GetType<int>();
}

// The first call sets the target, the second the source, so the order is fixed. A conversion
// possible in either direction is accepted.
void KAssignExpr::BindArgument(const Expression& argument) {
    if (!target_ || !target_->IsComplete()) {
        target_ = argument;
        result = target_->result;
        return;
    }
    const KType* t = target_->ResultType();
    const KType* s = argument->ResultType();
    if (!t->IsConvertibleFrom(s) && !s->IsConvertibleFrom(t))
        throw KError(std::string("Cannot cast from ") + t->TypeName() + " to " + s->TypeName() +
                     " while making assignment.");
    source_ = argument;
    auto* v = dynamic_cast<KVariableExpr*>(target_.get());
    // An indexed target needs the guard because its holder may refer into a container; a plain
    // variable's result is the address of its content.
    if (v && v->HasIndices()) guardedSource_ = Expression::Make<GuardedSource>(source_, v);
}

// The target's indices run before the source. AssignFromExpression is given the source as an
// expression and, for an indexed target, wrapped in the guard, whose Evaluate binds the target's
// elements again.
void KAssignExpr::Evaluate(const ProgressLink& progress) {
    target_->Evaluate(progress);
    KObject* t = target_->result;
    if (!t) ThrowUndefinedReference();
    target_->ResultType()->AssignFromExpression(guardedSource_ ? guardedSource_ : source_, t->Cell(),
                                                progress);
    // The target's holder is the one the guard bound last.
    result = target_->result;
    valid = true;
}

KExpressionImpl* KAssignExpr::Step() {
    Evaluate(ProgressLink());
    return this;
}

void KAssignExpr::Reset() {
    if (source_) source_->Reset();
    valid = false;
}

void KAssignExpr::PrintSource(std::ostream& os) const {
    if (target_ && target_->IsComplete()) target_->PrintSource(os);
    os << " = ";
    if (source_ && source_->IsComplete()) source_->PrintSource(os);
}

KFunctionExpr::KFunctionExpr(FunctionPtr function, bool isOperator)
    : KFunctionExpr(std::move(function), isOperator, false) {}

// bound_ stays the function as it was resolved, and function_ is what runs: the same object, or a
// clone of its own for this node. The slot's version is noted so that Evaluate can tell when the
// function has been replaced.
KFunctionExpr::KFunctionExpr(FunctionPtr function, bool isOperator, bool clone)
    : clone_(clone), bound_(std::move(function)), isOperator_(isOperator) {
    function_ = clone_ ? bound_->Clone() : bound_;
    slot_ = bound_->Slot();
    if (slot_) slotVersion_ = slot_->Version();
    holders_.reserve(function_->ParameterCount());
    for (const auto& p : function_->Parameters())
        holders_.emplace_back(p.type ? p.type : GetType<int>());
    const KType* r = function_->ReturnType();
    resultHolder_.Remake(r ? r : GetType<int>());
    result = &resultHolder_;
}

void KFunctionExpr::ReserveArguments(std::size_t n) {
    arguments_.reserve(n);
    sameType_.reserve(n);
    holders_.reserve(n);
}

// Binds the next argument, whose index k is the number bound so far. arguments_, sameType_ and
// holders_ are parallel, and Evaluate relies on entry k of each describing the same argument.
void KFunctionExpr::BindArgument(const Expression& argument) {
    const std::size_t k = arguments_.size();
    const KType* argType = argument->ResultType();
    const KFunction::Parameter* p = function_->ParameterFor(k);
    if (!p) throw KError("Function " + function_->GetName() + " has wrong argument types.");
    // An untyped parameter holds a copy of the argument, or, when the function writes through it, a
    // reference to the argument itself, so that what the function writes reaches the caller.
    const KType* untyped = p->writes ? TypeRegistry::Root().RefTypeFor(argType) : ValueTypeOf(argType);
    if (!function_->fixedArguments && k == holders_.size())
        holders_.emplace_back(p->type ? p->type : untyped);
    if (k >= holders_.size()) throw KError("Function " + function_->GetName() + " has wrong argument types.");
    if (!p->type) holders_[k].Remake(untyped);
    // A layer variable passed where one measurement is expected stands for the layer's current pair.
    const KType* layer = KMeasurementRef::LayerType();
    const bool placeholder =
        layer && p->type && p->type->IsSameType(GetType<KElement>()) && argType->IsSameType(layer);
    if (placeholder) {
        auto* v = dynamic_cast<KVariableExpr*>(argument.get());
        if (!v) throw KError("Use a LAYER-variable as a placeholder in a measurement function.");
        v->SetPlaceholder(true);
        holders_[k].Remake(GetRefType<KElement>());
    }
    // Decides how Evaluate fills the holder: 1 copies a value of the same type, 0 converts, and
    // kPlaceholderArgument points the holder at the layer's current pair.
    const char copies = !p->type || p->type->IsSameType(argType) ? 1 : 0;
    sameType_.push_back(placeholder ? kPlaceholderArgument : copies);
    arguments_.push_back(argument);
    if (auto* v = dynamic_cast<KVariableExpr*>(argument.get()); v && v->HasIndices())
        indexedArguments_.push_back(k);
    if (const auto* c = dynamic_cast<const KConstantExpr*>(argument.get()))
        function_->ConstantArgument(k, c->Value());
}

void KFunctionExpr::CollectUsedVariables(VariableList& list) const {
    function_->AddUsedVariables(list);
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        const KFunction::Parameter* p = function_->ParameterFor(i);
        if (p && p->reads) arguments_[i]->CollectUsedVariables(list);
    }
}

void KFunctionExpr::CollectAssignedVariables(VariableList& list, bool) const {
    function_->AddAssignedVariables(list);
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        const KFunction::Parameter* p = function_->ParameterFor(i);
        // Each argument is walked, even if its parameter does not write, because assignments can
        // sit deeper inside it; the flag tells a plain variable whether it is a target itself.
        arguments_[i]->CollectAssignedVariables(list, p && p->writes);
    }
}

bool KFunctionExpr::IsConstant() {
    if (valid || constantKnown_) return constantCache_;
    bool constant = !arguments_.empty();
    for (auto& a : arguments_)
        if (!a->IsConstant()) {
            constant = false;
            break;
        }
    if (constant) {
        // A constant argument holds no placeholder, so only the arguments that are placeholders
        // themselves are left to find.
        PlaceholderList placeholders;
        CollectOwnPlaceholders(placeholders, false);
        constant = placeholders.empty();
    }
    constantCache_ = constant;
    constantKnown_ = true;
    return constant;
}

// Needs a slot, which Evaluate tests. The version is stored before the replacement is checked, so
// one that is missing or does not fit is not tried again until the slot changes once more. The
// constant answer is dropped because it depends on the function's parameters.
void KFunctionExpr::FollowReplacement() {
    const std::uint32_t version = slot_->Version();
    if (version == slotVersion_) return;
    slotVersion_ = version;
    FunctionPtr replacement = slot_->Get();
    if (!replacement || replacement == bound_ || !CanRebind(*bound_, *replacement)) return;
    bound_ = std::move(replacement);
    function_ = clone_ ? bound_->Clone() : bound_;
    constantKnown_ = false;
}

void KFunctionExpr::Evaluate(const ProgressLink& progress) {
    if (slot_) FollowReplacement();
    const std::size_t n = arguments_.size();
    for (std::size_t i = 0; i < n; ++i) {
        KExpressionImpl* a = arguments_[i].get();
        // Before the first complete run every argument is evaluated, even when progress no longer
        // says to keep going. After that, constant arguments are skipped and the others run only
        // while it does.
        if ((progress.KeepGoing() && !a->IsConstant()) || !valid) a->Evaluate(progress);
    }
    // An argument evaluated later may have grown the container an earlier element argument points into.
    if (n > 1)
        for (std::size_t i : indexedArguments_)
            static_cast<KVariableExpr*>(arguments_[i].get())->Rebind();
    for (std::size_t i = 0; i < n; ++i) {
        KExpressionImpl* a = arguments_[i].get();
        OwnedObject& holder = holders_[i];
        if (sameType_[i] == kPlaceholderArgument) {
            holder.value = KMeasurementRef::PairOf(ResultOf(arguments_[i]));
        } else if (sameType_[i]) {
            holder.type->ResetValue(holder.Cell());
            holder.type->CopyValue(ResultOf(arguments_[i]).value, holder.Cell());
        } else if (!a->IsConstant() || !valid) {
            // A constant argument is converted once: while valid holds, its holder keeps the
            // converted value.
            holder.type->ResetValue(holder.Cell());
            holder.type->AssignConverted(ResultOf(arguments_[i]), holder.Cell());
        }
    }
    // An interrupted evaluation stops here with the holders filled but the result and the valid
    // flag unchanged.
    if (!progress.KeepGoing()) return;
    resultHolder_.type->ResetValue(resultHolder_.Cell());
    function_->Evaluate(resultHolder_, holders_, progress);
    valid = true;
}

KExpressionImpl* KFunctionExpr::Step() {
    Evaluate(ProgressLink());
    return this;
}

void KFunctionExpr::CollectPlaceholders(PlaceholderList& list) {
    CollectOwnPlaceholders(list, true);
}

// With below false the arguments' own placeholders are not searched, which is enough for
// IsConstant. The list receives addresses of entries in holders_, so binding further arguments
// while it is in use could move them.
void KFunctionExpr::CollectOwnPlaceholders(PlaceholderList& list, bool below) {
    const KType* layer = KMeasurementRef::LayerType();
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        const KType* pt = function_->GetParameter(i);
        if (layer && pt && pt->IsSameType(GetType<KElement>()) &&
            arguments_[i]->ResultType()->IsSameType(layer))
            list.push_back(&holders_[i]);
        else if (below)
            arguments_[i]->CollectPlaceholders(list);
    }
}

void KFunctionExpr::Reset() {
    for (auto& a : arguments_)
        a->Reset();
    valid = false;
    constantKnown_ = false;
}

// Besides clearing the flags and resetting the arguments, this tells the function object itself of
// the reset.
void KFuncCloneExpr::Reset() {
    KFunctionExpr::Reset();
    function_->ResetHook();
}

// A function without parameters is written as its bare name, which ParseCall reads as a call with
// no arguments. Argument texts come prepared from ArgumentText and are therefore written past the
// escaping.
void KFunctionExpr::PrintPlain(std::ostream& os) const {
    os << function_->GetName();
    if (function_->ParameterCount() == 0) return;
    os << '(';
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        if (i) os << ", ";
        format_stream::WritePrepared(os, ArgumentText(os, arguments_[i]));
    }
    os << ')';
}

void KFunctionExpr::PrintSource(std::ostream& os) const {
    // Operators are fully parenthesised, so the text reads back with the same grouping: (a + b)
    // and (-a).
    if (isOperator_ && IsComplete()) {
        if (arguments_.size() == 2) {
            os << '(';
            arguments_[0]->PrintSource(os);
            os << ' ' << function_->GetName() << ' ';
            arguments_[1]->PrintSource(os);
            os << ')';
            return;
        }
        if (arguments_.size() == 1 && !function_->GetName().empty()) {
            // A sign keeps its operand in parentheses, so that it reads back in any position.
            os << '(' << function_->GetName().front();
            arguments_[0]->PrintSource(os);
            os << ')';
            return;
        }
    }
    if (IsReportMode(os) && PrintCallReport(os, *function_, arguments_, holders_.size())) return;
    PrintPlain(os);
}

// The left argument of a step: the previous step's result, which the chain has already computed when the
// step runs. It adds nothing of its own to the walks, which the chain does step by step.
class KOperatorChainExpr::Link : public KExpressionImpl {
public:
    // Takes the previous step's result pointer once, so that pointer has to stay the same over the
    // step's life, as it does for KFunctionExpr, whose result is its own holder.
    explicit Link(KExpressionImpl* previous) : previous_(previous) {
        result = previous->result;
        valid = true;
    }
    void CollectUsedVariables(VariableList&) const override {}
    void CollectAssignedVariables(VariableList&, bool) const override {}
    bool IsComplete() const override { return true; }
    bool IsConstant() override { return constant; }
    const KType* ResultType() const override { return previous_->ResultType(); }
    void Evaluate(const ProgressLink&) override {}
    KExpressionImpl* Step() override { return this; }
    KExpressionImpl* NextStep() override { return this; }
    void Reset() override {}
    void PrintSource(std::ostream&) const override {}

    bool constant = false;

private:
    KExpressionImpl* previous_;
};

KOperatorChainExpr::KOperatorChainExpr(Expression firstStep) {
    steps_.push_back(std::move(firstStep));
    result = steps_.back()->result;
}

Expression KOperatorChainExpr::LinkToLast() const {
    return Expression::Make<Link>(steps_.back().get());
}

// The step has to be a KFunctionExpr whose first argument comes from LinkToLast, otherwise a cast
// throws. links_[i] therefore feeds steps_[i + 1], and the chain's result moves on to the new last
// step.
void KOperatorChainExpr::AppendStep(Expression step) {
    auto& call = dynamic_cast<KFunctionExpr&>(*step);
    links_.push_back(&dynamic_cast<Link&>(*call.Arguments().at(0)));
    steps_.push_back(std::move(step));
    result = steps_.back()->result;
}

// The nested form asks step i + 1's parameters whether to descend into step i at all: walked from the
// last step down to where a parameter does not read, then the operands from there up.
void KOperatorChainExpr::CollectUsedVariables(VariableList& list) const {
    // If the last step's left parameter does not read, lowest stays there, and the steps before it
    // with their operands add nothing, just as unread arguments do in KFunctionExpr.
    std::size_t lowest = steps_.size() - 1;
    StepAt(lowest).Function().AddUsedVariables(list);
    const auto reads = [&](std::size_t i, std::size_t k) {
        const KFunction::Parameter* p = StepAt(i).Function().ParameterFor(k);
        return p && p->reads;
    };
    while (lowest > 0 && reads(lowest, 0)) {
        --lowest;
        StepAt(lowest).Function().AddUsedVariables(list);
    }
    if (lowest == 0 && reads(0, 0)) StepAt(0).Arguments()[0]->CollectUsedVariables(list);
    for (std::size_t i = lowest; i < steps_.size(); ++i)
        if (reads(i, 1)) StepAt(i).Arguments()[1]->CollectUsedVariables(list);
}

void KOperatorChainExpr::CollectAssignedVariables(VariableList& list, bool) const {
    const auto writes = [&](std::size_t i, std::size_t k) {
        const KFunction::Parameter* p = StepAt(i).Function().ParameterFor(k);
        return p && p->writes;
    };
    for (std::size_t i = steps_.size(); i-- > 0;)
        StepAt(i).Function().AddAssignedVariables(list);
    StepAt(0).Arguments()[0]->CollectAssignedVariables(list, writes(0, 0));
    for (std::size_t i = 0; i < steps_.size(); ++i)
        StepAt(i).Arguments()[1]->CollectAssignedVariables(list, writes(i, 1));
}

// Goes upwards because each step's answer depends on the link that the round before has set.
void KOperatorChainExpr::RefreshLinks() {
    for (std::size_t i = 0; i < links_.size(); ++i)
        links_[i]->constant = steps_[i]->IsConstant();
}

bool KOperatorChainExpr::IsConstant() {
    RefreshLinks();
    return steps_.back()->IsConstant();
}

// The nested calls decide from the top down whether to descend into the step below (it is not constant,
// or the caller has no valid value), and compute from the bottom up; the chain makes the same decisions
// first and then runs the chosen steps in order.
void KOperatorChainExpr::Evaluate(const ProgressLink& progress) {
    RefreshLinks();
    const std::size_t n = steps_.size();
    evaluate_.assign(n, 0);
    evaluate_[n - 1] = 1;
    // For 2 + 3 + x with a constant first step: on the first run step 1 is not valid, so step 0
    // runs too; on the next run step 0 is constant and step 1 valid, so only step 1 runs. A step
    // left out also leaves out all below it.
    for (std::size_t i = n - 1; i-- > 0;)
        evaluate_[i] = evaluate_[i + 1] &&
                       ((progress.KeepGoing() && !steps_[i]->IsConstant()) || !steps_[i + 1]->valid);
    for (std::size_t i = 0; i < n; ++i)
        if (evaluate_[i]) steps_[i]->Evaluate(progress);
    valid = steps_.back()->valid;
}

KExpressionImpl* KOperatorChainExpr::Step() {
    Evaluate(ProgressLink());
    return this;
}

void KOperatorChainExpr::CollectPlaceholders(PlaceholderList& list) {
    for (auto& step : steps_)
        step->CollectPlaceholders(list);
}

void KOperatorChainExpr::Reset() {
    for (auto& step : steps_)
        step->Reset();
    valid = false;
}

// Opens one parenthesis per step up front and closes one after each right operand, so two steps
// print as ((a + b) + c), the same text as nested operator calls give.
void KOperatorChainExpr::PrintSource(std::ostream& os) const {
    for (std::size_t i = 0; i < steps_.size(); ++i)
        os << '(';
    StepAt(0).Arguments()[0]->PrintSource(os);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        os << ' ' << StepAt(i).Function().GetName() << ' ';
        StepAt(i).Arguments()[1]->PrintSource(os);
        os << ')';
    }
}

} // namespace script
