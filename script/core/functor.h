// Functors: a script function bound to some of its arguments, called later with the others; the FUNCTOR
// type and its script functions.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/type_templates.h"

namespace script {

class Calculator;

class Functor {
public:
    Functor() = default;
    // The function becomes the source's Clone; argument values are copied.
    Functor(const Functor& other);
    Functor& operator=(const Functor& other);
    ~Functor();

    // Resolves the name among the overloads visible from the table and binds the values; a value that is
    // the text "__NOARG__" (optionally followed by a type name) leaves its position open.
    void Bind(const FunctionTable& table, const KObject& name, std::span<const OwnedObject> values);
    // Fills the open positions from the call arguments, in order, and calls the function.
    void Invoke(KObject& result, std::span<const KObject* const> arguments, const ProgressLink& progress);
    // As Invoke with a temporary result holder of the function's return type.
    void InvokeDiscarding(std::span<const KObject* const> arguments, const ProgressLink& progress);
    void Clear();

    bool Empty() const { return !function_; }
    const FunctionPtr& Function() const { return function_; }
    std::size_t Positions() const { return arguments_.size(); }
    bool IsBound(std::size_t position) const { return bound_.at(position) != 0; }
    const OwnedObject& Argument(std::size_t position) const { return arguments_.at(position); }

    // "FUNCTOR(", the bound values or "UNDEFINED : " and the type name of open ones, ")".
    std::ostream& Print(std::ostream& os) const;

private:
    FunctionPtr function_;
    ArgumentList arguments_;
    std::vector<const KType*> types_;
    std::vector<std::uint8_t> bound_;
};

std::ostream& operator<<(std::ostream& os, const Functor& functor);

class FunctorType : public KConcreteType<Functor> {
public:
    const char* TypeName() const override { return "FUNCTOR"; }
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
    void Registered() const override {}
};

// The text that marks an open position.
inline constexpr const char* kNoArgMarker = "__NOARG__";

// "Bind": looks names up where the calculator says ("runscript"'s table while it runs, else the user table).
class KFunctorBind : public KFunction {
public:
    explicit KFunctorBind(Calculator* calculator);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    Calculator* calculator_;
};

class KFunctorNoArg : public KFunction {
public:
    KFunctorNoArg();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KFunctorNoArgTyped : public KFunction {
public:
    KFunctorNoArgTyped();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KFunctorExecute : public KFunction {
public:
    KFunctorExecute();
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject&, ArgumentList&) override {}
};

class KFunctorExecuteNoRet : public KFunction {
public:
    KFunctorExecuteNoRet();
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject&, ArgumentList&) override {}
};

class KFunctorEmpty : public KFunction {
public:
    KFunctorEmpty();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KFunctorName : public KFunction {
public:
    KFunctorName();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Adds the seven functor functions to the table; "Bind" uses the calculator's tables.
void RegisterFunctorFunctions(FunctionTable& table, Calculator* calculator);

} // namespace script
