// Functors: binding by overload resolution, calling with argument checks, and the functor functions.
#include "script/core/functor.h"

#include <ostream>

#include "foundation/arg_string.h"
#include "foundation/progress_link.h"
#include "resources/string_ids.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/expression_tree.h"

namespace script {

namespace {

// Binds a named script function to a list of values and calls it later with the rest.
// Functor::Bind picks one overload and builds a holder for each value; positions given the marker
// text from NoArg stay open. Execute and ExecuteNoRet hand their further arguments to
// Functor::Invoke, which fills the open holders in order and evaluates the function. Function,
// holders, types and bound flags are set and cleared together, so index k means the same position
// in each list.
[[noreturn]] void NoMatch(const std::string& name) {
    ArgString text(LoadResString(kStrNoMatchingFunctor));
    text.Arg(name);
    throw KError(text.Text());
}

void Describe(KFunction& f) {
    f.AddCategory(Category(kCategoryProgramFlow));
    f.AddCategory(Category(kCategoryFunctor));
}

} // namespace

Functor::Functor(const Functor& other)
    : function_(other.function_ ? other.function_->Clone() : nullptr), arguments_(other.arguments_),
      types_(other.types_), bound_(other.bound_) {}

Functor& Functor::operator=(const Functor& other) {
    if (this != &other) {
        // The full copy is made before a member changes, so an exception while cloning or copying
        // leaves the target as it was.
        Functor copy(other);
        function_ = std::move(copy.function_);
        arguments_ = std::move(copy.arguments_);
        types_ = std::move(copy.types_);
        bound_ = std::move(copy.bound_);
    }
    return *this;
}

Functor::~Functor() = default;

void Functor::Clear() {
    function_.reset();
    arguments_.clear();
    types_.clear();
    bound_.clear();
}

void Functor::Bind(const FunctionTable& table, const KObject& nameObject,
                   std::span<const OwnedObject> values) {
    // Clearing first means that a Bind that throws leaves an empty functor, not the former
    // binding.
    Clear();
    const std::string name = *CheckedRef<std::string>::Get(nameObject);
    FunctionList all;
    table.CollectOverloads(name, all);
    const std::size_t n = values.size();
    FunctionList candidates;
    for (auto& f : all)
        if (f->TakesArguments(n)) candidates.push_back(f);
    if (candidates.empty()) NoMatch(name);

    // A null type means not known and fits whatever a parameter wants; a bound flag of 1 means the
    // value was supplied.
    std::vector<const KType*> types(n);
    std::vector<std::uint8_t> bound(n, 1);
    const std::string_view marker(kNoArgMarker);
    for (std::size_t k = 0; k < n; ++k) {
        const KObject& v = values[k];
        // Only the start of the text is compared, so a type name may follow the marker. For a text
        // shorter than the marker, substr gives the whole text, which then differs.
        if (v.type && v.type->IsSameType(GetType<std::string>()) && v.value &&
            std::string_view(*static_cast<const std::string*>(v.value)).substr(0, marker.size()) == marker) {
            bound[k] = 0;
            const std::string rest = static_cast<const std::string*>(v.value)->substr(marker.size());
            TypeRegistry& registry = TypeRegistry::Root();
            // For "__NOARG__MEASUREMENT" the rest is "MEASUREMENT", which is looked up. An empty
            // rest or an unregistered name leaves the type null.
            if (!rest.empty() && registry.HasName(rest))
                types[k] = registry.FindByName(rest)->TypeOfDimension(0);
        } else {
            types[k] = v.type;
        }
    }

    FunctionPtr chosen;
    // First pass: a known type must be the same as the parameter's, while an untyped parameter or
    // a null type fits. Two fitting overloads are an error: one open position without a type fits
    // both f(int) and f(float) and throws.
    for (auto& f : candidates) {
        bool match = true;
        for (std::size_t k = 0; k < n && match; ++k) {
            const KType* p = f->GetParameter(k);
            if (p && types[k] && !types[k]->IsSameType(p)) match = false;
        }
        if (!match) continue;
        if (chosen) {
            ArgString text(LoadResString(kStrAmbiguousFunction));
            text.Arg(name);
            throw KError(text.Text());
        }
        chosen = f;
    }
    // Second pass, reached only without an exact fit: conversions are allowed and the best score
    // wins. For two int values, f(MEASUREMENT, int) scores 1 for its identical second type and
    // beats f(MEASUREMENT, MEASUREMENT) with 0.
    if (!chosen) {
        int best = -1;
        for (auto& f : candidates) {
            int score = 0;
            bool ok = true;
            for (std::size_t k = 0; k < n && ok; ++k) {
                const KType* p = f->GetParameter(k);
                if (!p || !types[k])
                    ++score;
                else if (!p->IsConvertibleFrom(types[k]))
                    ok = false;
                else if (p->IsIdentical(types[k]))
                    ++score;
            }
            // The strict comparison keeps the earlier candidate on a tie, so here the order from
            // CollectOverloads decides and no ambiguity is reported.
            if (ok && score > best) {
                best = score;
                chosen = f;
            }
        }
        if (!chosen) NoMatch(name);
    }

    ArgumentList holders;
    holders.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const KType* p = chosen->GetParameter(k);
        // The holder takes the parameter's type, else the type of the value or the one named after
        // the marker, else int as a stopgap that Invoke can replace.
        holders.emplace_back(p ? p : types[k] ? types[k] : GetType<int>());
        if (bound[k]) holders.back().type->AssignConverted(values[k], holders.back().Cell());
    }
    function_ = chosen->Clone();
    arguments_ = std::move(holders);
    types_ = std::move(types);
    bound_ = std::move(bound);
}

namespace {
thread_local int t_invocations = 0;
} // namespace

void Functor::Invoke(KObject& result, std::span<const KObject* const> args, const ProgressLink& progress) {
    if (!function_) return;
    // A functor that reaches itself through its arguments would call without end.
    constexpr int kMaxInvocations = 1000;
    // The test comes before the count goes up, so 1000 nested calls on a thread can run and the
    // next one throws.
    if (t_invocations >= kMaxInvocations) throw KError("Functors call each other too deeply.");
    // The destructor lowers the count on return and on exception alike; otherwise failed calls
    // would use up the thread's limit.
    struct Depth {
        Depth() { ++t_invocations; }
        ~Depth() { --t_invocations; }
    } depth;
    if (!result.type || !function_->ReturnType() || !result.type->IsSameType(function_->ReturnType()))
        throw KError("Wrong return type in functor.");
    // Counts the call arguments used while k runs over the positions. With three positions and
    // only the second open, one argument goes to k = 1 and next ends at 1; a second argument would
    // be left over and fail the check after the loop.
    std::size_t next = 0;
    const auto wrongCount = [] { throw KError("Wrong number of argument for executing functor."); };
    for (std::size_t k = 0; k < arguments_.size(); ++k) {
        if (bound_[k]) continue;
        if (next >= args.size()) wrongCount();
        const KObject& x = *args[next++];
        OwnedObject& holder = arguments_[k];
        if (!x.type) ThrowUndefinedReference();
        // A typed parameter allows conversion into its holder. An untyped one comes this way only
        // if its holder already has the argument's type; otherwise the holder is remade below.
        if (function_->GetParameter(k) || holder.type->IsSameType(x.type)) {
            if (!holder.type->IsConvertibleFrom(x.type)) throw KError("Type mismatch in functor");
        } else {
            // An untyped parameter works on the caller's own value.
            holder.Remake(TypeRegistry::Root().RefTypeFor(x.type));
        }
        // Holders live on between calls, so what the previous call left is reset before the new
        // value goes in.
        holder.type->ResetValue(holder.Cell());
        holder.type->AssignConverted(x, holder.Cell());
    }
    if (next != args.size()) wrongCount();
    function_->Evaluate(result, arguments_, progress);
}

void Functor::InvokeDiscarding(std::span<const KObject* const> args, const ProgressLink& progress) {
    if (!function_) return;
    OwnedObject temp(function_->ReturnType() ? function_->ReturnType() : GetType<int>());
    Invoke(temp, args, progress);
}

std::ostream& Functor::Print(std::ostream& os) const {
    os << "FUNCTOR(";
    for (std::size_t k = 0; k < arguments_.size(); ++k) {
        if (k) os << ", ";
        if (bound_[k])
            arguments_[k].Print(os);
        else
            os << "UNDEFINED : " << arguments_[k].type->TypeName();
    }
    return os << ')';
}

std::ostream& operator<<(std::ostream& os, const Functor& functor) {
    return functor.Print(os);
}

std::ostream& FunctorType::PrintValue(std::ostream& os, const void* value) const {
    if (value) static_cast<const Functor*>(value)->Print(os);
    return os;
}

KFunctorBind::KFunctorBind(Calculator* calculator)
    : KFunction("Bind", "Bind a function with 'name' and 'arguments' to a FUNCTOR.", 0),
      calculator_(calculator) {
    SetTexts("Bind", "FUNCTOR Bind(string 'name', any 'args',...)", help_);
    SetReturnType<Functor>();
    AddParameter<std::string>("name");
    AddAnyParameter("args");
    fixedArguments = false;
    Describe(*this);
}

void KFunctorBind::Compute(KObject& result, ArgumentList& arguments) {
    Functor* r = CheckedRef<Functor>::Get(result);
    Functor fresh;
    // Binding into a local functor keeps the old result if Bind throws. The name comes first, so
    // the list must not be empty: size() - 1 would wrap around.
    fresh.Bind(calculator_->BindTable(), arguments[0],
               std::span<const OwnedObject>(arguments.data() + 1, arguments.size() - 1));
    *r = fresh;
}

KFunctorNoArg::KFunctorNoArg()
    : KFunction("NoArg", "Specifies that this arguments stays undefined till execution.", 0) {
    SetTexts("NoArg", "string NoArg();", help_);
    SetReturnType<std::string>();
    Describe(*this);
}

void KFunctorNoArg::Compute(KObject& result, ArgumentList&) {
    *CheckedRef<std::string>::Get(result) = kNoArgMarker;
}

KFunctorNoArgTyped::KFunctorNoArgTyped()
    : KFunction("NoArg", "Specifies that this arguments of type 'type' stays undefined till execution.", 0) {
    SetTexts("NoArg", "string NoArg(string 'type');", help_);
    SetReturnType<std::string>();
    AddParameter(GetType<std::string>(), "type");
    Describe(*this);
}

// The type name is looked up only in Bind, where an unregistered one acts like NoArg without a
// type.
void KFunctorNoArgTyped::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& type = *CheckedRef<std::string>::Get(arguments[0]);
    *CheckedRef<std::string>::Get(result) = std::string(kNoArgMarker) + type;
}

KFunctorExecute::KFunctorExecute()
    : KFunction("Execute", "Executes a functor return value 'returnval' and addional arguments 'args'.", 0) {
    SetTexts("Execute", "bool Execute(FUNCTOR 'func', any 'returnval', any 'args',...)", help_);
    SetReturnType<bool>();
    AddParameter(GetRefType<Functor>(), "func");
    // The result and the arguments reach the caller's values, so these parameters write.
    AddAnyParameter("returnval", true, true);
    fixedArguments = false;
    Describe(*this);
}

// Evaluate is overridden because the progress link has to reach the inner call. Argument 0 is the
// functor, 1 receives the return value, and those from 2 on fill the open positions.
void KFunctorExecute::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    Functor* f = CheckedRef<Functor>::Get(arguments[0]);
    if (arguments.size() < 2 || !arguments[1].value) ThrowUndefinedReference();
    std::vector<const KObject*> rest;
    for (std::size_t i = 2; i < arguments.size(); ++i)
        rest.push_back(&arguments[i]);
    // Wraps the caller's own storage under its value type, so the function's result lands there
    // directly and Invoke can compare the type with the return type.
    KObject target(arguments[1].value, ValueTypeOf(arguments[1].type));
    f->Invoke(target, rest, progress);
    *CheckedRef<bool>::Get(result) = true;
}

KFunctorExecuteNoRet::KFunctorExecuteNoRet()
    : KFunction("ExecuteNoRet", "Executes a functor with arguments 'args'.", 0) {
    SetTexts("ExecuteNoRet", "bool ExecuteNoRet(FUNCTOR 'func', any 'args',...)", help_);
    SetReturnType<bool>();
    AddParameter(GetRefType<Functor>(), "func");
    AddAnyParameter("args", true, true);
    fixedArguments = false;
    Describe(*this);
}

void KFunctorExecuteNoRet::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    Functor* f = CheckedRef<Functor>::Get(arguments[0]);
    std::vector<const KObject*> rest;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        rest.push_back(&arguments[i]);
    f->InvokeDiscarding(rest, progress);
    *CheckedRef<bool>::Get(result) = true;
}

KFunctorEmpty::KFunctorEmpty() : KFunction("DummyFunctor", "Returns an empty functor.", 0) {
    SetReturnType<Functor>();
    BuildSignature();
    Describe(*this);
}

void KFunctorEmpty::Compute(KObject& result, ArgumentList&) {
    CheckedRef<Functor>::Get(result)->Clear();
}

KFunctorName::KFunctorName() : KFunction("GetName", "Returns the name of a functor.", 0) {
    SetReturnType<std::string>();
    AddParameter(GetType<Functor>(), "func");
    BuildSignature();
    Describe(*this);
}

void KFunctorName::Compute(KObject& result, ArgumentList& arguments) {
    const Functor& f = *CheckedRef<Functor>::Get(arguments[0]);
    *CheckedRef<std::string>::Get(result) = f.Empty() ? std::string() : f.Function()->GetName();
}

// KFunctorBind keeps the plain calculator pointer and uses it at each call, so the calculator has
// to outlive the table's functions.
void RegisterFunctorFunctions(FunctionTable& table, Calculator* calculator) {
    table.Add(std::make_shared<KFunctorBind>(calculator));
    table.Add(std::make_shared<KFunctorNoArg>());
    table.Add(std::make_shared<KFunctorNoArgTyped>());
    table.Add(std::make_shared<KFunctorExecute>());
    table.Add(std::make_shared<KFunctorExecuteNoRet>());
    table.Add(std::make_shared<KFunctorEmpty>());
    table.Add(std::make_shared<KFunctorName>());
}

} // namespace script
