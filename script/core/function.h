// KFunction, the base of every script function, and the bases of functions that reach the session.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/text_template.h"
#include "script/core/expression.h"
#include "script/core/function_category.h"
#include "script/core/type.h"
#include "script/core/type_registry.h"

class ProgressLink;
class SessionReader;
class SessionChanger;
namespace session {
class Session;
} // namespace session

namespace script {

class KFunction;

// The argument holders of a call, in call order (one per declared parameter, more for a variadic function).
using ArgumentList = std::vector<OwnedObject>;

// The place of a function in a function table. Replacing a function there keeps the place, so the call
// nodes bound to the old function can follow the replacement (see FunctionBinding).
class FunctionSlot {
public:
    explicit FunctionSlot(std::shared_ptr<KFunction> f) : function_(std::move(f)) {}
    std::shared_ptr<KFunction> Get() const {
        std::lock_guard lock(mutex_);
        return function_;
    }
    void Replace(std::shared_ptr<KFunction> f);
    std::uint32_t Version() const { return version_.load(std::memory_order_acquire); }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<KFunction> function_;
    std::atomic<std::uint32_t> version_{0};
};

// Parameters taken by reference, as the function contract declares them per value kind.
template <class T> struct ParameterByReference : std::false_type {};
template <> struct ParameterByReference<std::string> : std::true_type {};

class KFunction : public KReportable, public std::enable_shared_from_this<KFunction> {
public:
    struct Parameter {
        const KType* type = nullptr; // none: any type
        bool writes = false;
        bool reads = true;
        std::string name;
    };

    KFunction();
    KFunction(std::string name, std::string help, int kind);
    KFunction(const KFunction& other);
    KFunction& operator=(const KFunction&) = delete;
    virtual ~KFunction();

    // Forwards to Compute, ignoring the progress link.
    virtual void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress);
    virtual void Compute(KObject& result, ArgumentList& arguments) = 0;
    // This very function for shared functions; a new copy for functions with per-call state.
    virtual std::shared_ptr<KFunction> Clone();
    virtual void ResetHook();
    virtual void AddAssignedVariables(VariableList& list) const;
    virtual void AddUsedVariables(VariableList& list) const;
    // A call being compiled takes the literal `value` as its argument `index`; nothing by default.
    virtual void ConstantArgument(std::size_t index, const KObject& value);
    // While one lives on this thread, a function whose call names variables by literal arguments counts
    // them among its call's variables as a run of the call would (Calculator::TakeLiteralNames).
    class LiteralNamesTaken {
    public:
        LiteralNamesTaken();
        ~LiteralNamesTaken();
        LiteralNamesTaken(const LiteralNamesTaken&) = delete;
        LiteralNamesTaken& operator=(const LiteralNamesTaken&) = delete;
        static bool Active();
        // A call whose name is computed finds its variable only as it runs: what it looks for is noted.
        static void NoteComputedName(const KType* type);
        // Whether a call listed meanwhile looks for a variable of `type` by a computed name.
        bool ComputedNameOf(const KType* type) const;

    private:
        LiteralNamesTaken* outer_;
        std::vector<const KType*> computed_;
    };
    // The report text; nothing unless the function has a report template and the stream is in report mode.
    virtual std::ostream& PrintReport(std::ostream& os) const;
    // Drops what may refer back to this function (a user function's body), so that a table that goes away
    // leaves no cycle of shared owners.
    virtual void Unlink();

    const std::string& GetName() const { return name_; }
    const std::string& GetHelp() const { return help_; }
    // Built on first request when the constructor gave none.
    const std::string& GetSignature() const;
    void BuildSignature();
    int Kind() const { return kind_; }

    const KType* ReturnType() const { return returnType_; }
    void SetReturnType(const KType* type) { returnType_ = type; }
    template <class T> void SetReturnType() { returnType_ = GetType<T>(); }
    void AddParameter(const KType* type, std::string name, bool writes = false, bool reads = true);
    template <class T> void AddParameter(std::string name, bool writes = false, bool reads = true) {
        AddParameter(ParameterByReference<T>::value ? GetRefType<T>() : GetType<T>(), std::move(name), writes,
                     reads);
    }
    // An untyped ("any") parameter.
    void AddAnyParameter(std::string name, bool writes = false, bool reads = true);
    template <class T> static const KType* TypeOf() { return GetType<T>(); }

    std::size_t ParameterCount() const { return parameters_.size(); }
    const Parameter& ParameterAt(std::size_t i) const { return parameters_[i]; }
    const std::vector<Parameter>& Parameters() const { return parameters_; }
    // The parameter for argument i: past the end of a variadic list the last one; null past a fixed list.
    const Parameter* ParameterFor(std::size_t i) const;
    // The type of the parameter for argument i (null for any, or past a fixed list).
    const KType* GetParameter(std::size_t i) const;
    // Same parameter count and pairwise same types; an untyped parameter matches every type.
    bool SameSignature(const KFunction& other) const;
    // Takes argument count n: exactly n parameters, or at most n when variadic.
    bool TakesArguments(std::size_t n) const;

    void AddCategory(const CategoryEntry& entry);
    void SetCategories(const std::vector<CategoryEntry>& path);
    // The path up to the first empty entry.
    std::vector<CategoryEntry> GetCategories() const;
    std::size_t CategoryCount() const;

    bool shared = true;
    bool fixedArguments = true;

    // The table place this function was defined in; empty when it lives in no table.
    std::shared_ptr<FunctionSlot> Slot() const { return slot_.lock(); }
    void SetSlot(const std::shared_ptr<FunctionSlot>& slot) { slot_ = slot; }

protected:
    void SetTexts(std::string name, std::string signature, std::string help);
    std::string name_;
    std::string help_;
    mutable std::string signature_;
    mutable bool hasSignature_ = false;
    int kind_ = 0;
    const KType* returnType_ = nullptr;
    std::vector<Parameter> parameters_;
    std::vector<CategoryEntry> categories_;

private:
    std::weak_ptr<FunctionSlot> slot_;
};

using FunctionPtr = std::shared_ptr<KFunction>;
using FunctionList = std::vector<FunctionPtr>;

// Whether a call node built for `bound` can call `replacement` instead: the same return type, parameter
// types (the very type objects) and writing parameters, parameter count, argument kind and sharing.
bool CanRebind(const KFunction& bound, const KFunction& replacement);

// Functions that reach the session. The pointers are not owned.
class KSessionFunction : public KFunction {
public:
    KSessionFunction(session::Session* owner, std::string name, std::string help, int kind)
        : KFunction(std::move(name), std::move(help), kind), session(owner) {}
    session::Session* session;
};

class SessionReaderFunction : public KFunction {
public:
    explicit SessionReaderFunction(SessionReader* source) : reader(source) {}
    SessionReaderFunction(SessionReader* source, std::string name, std::string help, int kind)
        : KFunction(std::move(name), std::move(help), kind), reader(source) {}
    void Compute(KObject&, ArgumentList&) override {}
    SessionReader* reader;
};

class SessionChangerFunction : public KFunction {
public:
    SessionChangerFunction(SessionChanger* target, std::string name, std::string help, int kind)
        : KFunction(std::move(name), std::move(help), kind), changer(target) {}
    void Compute(KObject&, ArgumentList&) override {}
    SessionChanger* changer;
};

} // namespace script
