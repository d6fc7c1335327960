// Script functions: description, signature text, signature comparison and categories.
#include "script/core/function.h"

#include <algorithm>
#include <ostream>

#include "foundation/format_stream.h"
#include "foundation/progress_link.h"
#include "foundation/string_stream.h"

namespace script {

namespace {

// The five empty entries a new path starts with.
std::vector<CategoryEntry> EmptyPath() {
    return std::vector<CategoryEntry>(5);
}

// Reference mark first, then one pair of brackets per dimension: a reference of dimension 2 gives
// *[][].
void WriteTypeDecoration(std::ostream& os, const KType* type) {
    if (type->IsReference()) os << '*';
    for (std::uint32_t d = 0; d < type->Dimension(); ++d)
        os << "[]";
}

} // namespace

// The version rises only after the new pointer is stored, both under the mutex, so whoever sees
// the new number and then takes the lock finds the new function. If the slot held the last
// reference, the old function is destroyed while the mutex is held.
void FunctionSlot::Replace(std::shared_ptr<KFunction> f) {
    std::lock_guard lock(mutex_);
    function_ = std::move(f);
    version_.fetch_add(1, std::memory_order_acq_rel);
}

KFunction::KFunction() : categories_(EmptyPath()) {}

KFunction::KFunction(std::string name, std::string help, int kind)
    : name_(std::move(name)), help_(std::move(help)), kind_(kind), categories_(EmptyPath()) {}

// The enable_shared_from_this base starts fresh, so the copy has no owner until a shared_ptr takes
// it. Members are listed by hand: a new one must be added here or copies will lack its value.
KFunction::KFunction(const KFunction& other)
    : KReportable(other), std::enable_shared_from_this<KFunction>(), shared(other.shared),
      fixedArguments(other.fixedArguments), name_(other.name_), help_(other.help_),
      signature_(other.signature_), hasSignature_(other.hasSignature_), kind_(other.kind_),
      returnType_(other.returnType_), parameters_(other.parameters_), categories_(other.categories_) {}

KFunction::~KFunction() = default;

// By default the progress link is dropped and the work goes to Compute; a function that needs the
// link overrides this method.
void KFunction::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink&) {
    Compute(result, arguments);
}

// Returns the same object, so callers share its state; a function with per-call state must
// override this. The object must already be owned by a shared_ptr, or shared_from_this throws.
std::shared_ptr<KFunction> KFunction::Clone() {
    return shared_from_this();
}
void KFunction::ResetHook() {}
void KFunction::AddAssignedVariables(VariableList&) const {}
void KFunction::AddUsedVariables(VariableList&) const {}

void KFunction::ConstantArgument(std::size_t, const KObject&) {}

namespace {
// Innermost live scope of this thread; the outer_ pointers chain the others behind it.
thread_local KFunction::LiteralNamesTaken* t_literalNamesTaken = nullptr;
} // namespace

// Pushes this scope on the thread's chain. Scopes must end in reverse order of their creation and
// on the same thread, because the destructor simply restores outer_.
KFunction::LiteralNamesTaken::LiteralNamesTaken() : outer_(t_literalNamesTaken) {
    t_literalNamesTaken = this;
}

KFunction::LiteralNamesTaken::~LiteralNamesTaken() {
    t_literalNamesTaken = outer_;
}

bool KFunction::LiteralNamesTaken::Active() {
    return t_literalNamesTaken != nullptr;
}

// Records the type in every live scope, not just the innermost, so an outer scope still knows of
// it after the inner one has ended. Duplicates are found by pointer; equal types held in different
// objects may both be listed, which does not alter the answer of ComputedNameOf.
void KFunction::LiteralNamesTaken::NoteComputedName(const KType* type) {
    for (LiteralNamesTaken* taken = t_literalNamesTaken; taken; taken = taken->outer_)
        if (std::find(taken->computed_.begin(), taken->computed_.end(), type) == taken->computed_.end())
            taken->computed_.push_back(type);
}

// Compares by IsSameType rather than by pointer; a null on either side never matches.
bool KFunction::LiteralNamesTaken::ComputedNameOf(const KType* type) const {
    return std::any_of(computed_.begin(), computed_.end(),
                       [type](const KType* t) { return t && type && t->IsSameType(type); });
}

std::ostream& KFunction::PrintReport(std::ostream& os) const {
    if (!HasTemplate() || !format_stream::InReportMode(os)) return os;
    format_stream::WritePart(os, Part(0));
    // A null type means an untyped parameter or an index beyond a fixed list; both print as any.
    const auto writeType = [&](std::size_t argument) {
        os << format_stream::ItalicSwitch;
        if (const KType* t = GetParameter(argument))
            os << t->TypeName();
        else
            os << "any ";
        os << format_stream::ItalicSwitch;
    };
    for (std::size_t i = 0; i < PlaceholderCount(); ++i) {
        // A negative number marks a repeated placeholder and encodes its argument as -n - 1: -1
        // stands for argument 0, -3 for argument 2.
        const int n = PlaceholderArgument(i);
        if (n >= 0) {
            writeType(static_cast<std::size_t>(n));
            format_stream::WritePart(os, Part(i + 1));
            continue;
        }
        // A repeated placeholder: its first parameter's type, the separator and an ellipsis, then the rest.
        writeType(static_cast<std::size_t>(-static_cast<long>(n) - 1));
        format_stream::WritePart(os, Part(i + 1));
        os << "...";
        // Part(i + 2) exists only if another placeholder follows. With two placeholders and the
        // first repeated, Part(2) is written; with the second repeated, 3 <= 2 fails and the
        // output ends at the ellipsis.
        if (i + 2 <= PlaceholderCount()) format_stream::WritePart(os, Part(i + 2));
        break;
    }
    return os;
}
void KFunction::Unlink() {}

// Marks the signature as present, so the given text is kept and BuildSignature does not run for
// it, whatever the parameters are.
void KFunction::SetTexts(std::string name, std::string signature, std::string help) {
    name_ = std::move(name);
    signature_ = std::move(signature);
    hasSignature_ = true;
    help_ = std::move(help);
}

// The text is built at the first request and then kept, so the object changes although the method
// is const. Parameters added afterwards do not show up in it.
const std::string& KFunction::GetSignature() const {
    if (!hasSignature_) const_cast<KFunction*>(this)->BuildSignature();
    return signature_;
}

// With types named float and int, a function f might read: float f(int 'n'[], any x, ...). The
// brackets follow the quoted name, which is why parameters do not use WriteTypeDecoration.
void KFunction::BuildSignature() {
    stringstr s;
    if (returnType_) {
        s << returnType_->TypeName();
        WriteTypeDecoration(s, returnType_);
    }
    s << ' ' << name_ << '(';
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        if (i) s << ", ";
        const Parameter& p = parameters_[i];
        if (p.type) {
            s << p.type->TypeName();
            if (p.type->IsReference()) s << '*';
            s << " '" << p.name << '\'';
            for (std::uint32_t d = 0; d < p.type->Dimension(); ++d)
                s << "[]";
        } else {
            s << "any " << p.name;
        }
    }
    if (!fixedArguments) s << ", ...";
    s << ')';
    signature_ = s.Text();
    hasSignature_ = true;
}

void KFunction::AddParameter(const KType* type, std::string name, bool writes, bool reads) {
    parameters_.push_back(Parameter{type, writes, reads, std::move(name)});
}

// A null type is the mark for any type, which SameSignature and BuildSignature rely on.
void KFunction::AddAnyParameter(std::string name, bool writes, bool reads) {
    parameters_.push_back(Parameter{nullptr, writes, reads, std::move(name)});
}

// With an open argument list the last parameter serves all further arguments: given two
// parameters, index 5 yields the second. A fixed list yields null there, as does an open one
// without parameters.
const KFunction::Parameter* KFunction::ParameterFor(std::size_t i) const {
    if (i < parameters_.size()) return &parameters_[i];
    if (!fixedArguments && !parameters_.empty()) return &parameters_.back();
    return nullptr;
}

const KType* KFunction::GetParameter(std::size_t i) const {
    const Parameter* p = ParameterFor(i);
    return p ? p->type : nullptr;
}

// An untyped parameter matches every type, so the relation is not transitive: int and string both
// match any, but not each other. Return type and open-endedness are not compared.
bool KFunction::SameSignature(const KFunction& other) const {
    if (parameters_.size() != other.parameters_.size()) return false;
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        const KType* a = parameters_[i].type;
        const KType* b = other.parameters_[i].type;
        if (a && b && !a->IsSameType(b)) return false;
    }
    return true;
}

// With two parameters a fixed list takes exactly 2 arguments, an open one 2 or more.
bool KFunction::TakesArguments(std::size_t n) const {
    return parameters_.size() == n || (!fixedArguments && parameters_.size() <= n);
}

void KFunction::AddCategory(const CategoryEntry& entry) {
    // A first entry with id 0 means that no path is set yet; the fillers go before the first real
    // entry is added.
    if (!categories_.empty() && categories_.front().id == 0) categories_.clear();
    categories_.push_back(entry);
}

void KFunction::SetCategories(const std::vector<CategoryEntry>& path) {
    categories_ = path;
}

// An id of 0 ends the path, so ids 3, 0, 5 give only the entry with 3.
std::vector<CategoryEntry> KFunction::GetCategories() const {
    std::vector<CategoryEntry> out;
    for (const auto& e : categories_) {
        if (e.id == 0) break;
        out.push_back(e);
    }
    return out;
}

std::size_t KFunction::CategoryCount() const {
    return GetCategories().size();
}

// Stricter than SameSignature: types are compared by pointer, and an untyped parameter matches
// only another untyped one. Names, help and the reads flag may differ.
bool CanRebind(const KFunction& bound, const KFunction& replacement) {
    if (bound.ReturnType() != replacement.ReturnType() ||
        bound.fixedArguments != replacement.fixedArguments || bound.shared != replacement.shared ||
        bound.ParameterCount() != replacement.ParameterCount())
        return false;
    for (std::size_t i = 0; i < bound.ParameterCount(); ++i) {
        const auto& a = bound.ParameterAt(i);
        const auto& b = replacement.ParameterAt(i);
        if (a.type != b.type || a.writes != b.writes) return false;
    }
    return true;
}

} // namespace script
