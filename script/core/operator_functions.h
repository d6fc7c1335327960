// The operator functions of the basic types, measurements and vectors ("+", "-", "*", "/", comparisons,
// signs, "Modulo"): ordinary script functions named after their operator.
#pragma once

#include <stdexcept>
#include <string>

#include "script/core/element.h"
#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/ref_table.h"

namespace script {

// Integer arithmetic wraps like two's complement; no operation traps.
struct WrappingPlus {
    int operator()(int a, int b) const {
        return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
    }
};
struct WrappingMinus {
    int operator()(int a, int b) const {
        return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
    }
};
struct WrappingTimes {
    int operator()(int a, int b) const {
        return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b));
    }
};

// Division that raises std::overflow_error "Division by zero." for a zero divisor.
template <class T> struct checked_divides;
template <> struct checked_divides<int> {
    // The smallest integer divided by -1 wraps to itself instead of trapping.
    int operator()(int a, int b) const;
};
template <> struct checked_divides<float> { float operator()(float a, float b) const; };
template <> struct checked_divides<KElement> {
    // Only the exact divisor (0, 0) raises; other invalid divisions give the absent measurement.
    KElement operator()(const KElement& a, const KElement& b) const;
};

template <class T> struct unary_plus {
    T operator()(const T& a) const { return a; }
};

// A two-argument function over an operation object; parameters "arg1", "arg2" of type A, result R.
template <class Op, class A, class R> class BinaryClass : public KFunction {
public:
    explicit BinaryClass(std::string name) : KFunction(std::move(name), "", 0) {
        SetReturnType(GetType<R>());
        AddParameter(GetType<A>(), "arg1", false, true);
        AddParameter(GetType<A>(), "arg2", false, true);
        BuildSignature();
    }
    void Compute(KObject& result, ArgumentList& arguments) override {
        const A& x = *CheckedRef<A>::Get(arguments[0]);
        const A& y = *CheckedRef<A>::Get(arguments[1]);
        R* r = CheckedRef<R>::Get(result);
        *r = Op()(x, y);
    }
};

// A one-argument function over an operation object.
template <class Op, class A, class R> class UnaryClass : public KFunction {
public:
    explicit UnaryClass(std::string name) : KFunction(std::move(name), "", 0) {
        SetReturnType(GetType<R>());
        AddParameter(GetType<A>(), "arg1", false, true);
        BuildSignature();
    }
    void Compute(KObject& result, ArgumentList& arguments) override {
        const A& x = *CheckedRef<A>::Get(arguments[0]);
        R* r = CheckedRef<R>::Get(result);
        *r = Op()(x);
    }
};

// Vector arithmetic with VECTOR (by reference) and MEASUREMENT operands; a measurement acts as a
// one-element vector.
template <class A, class B> class BinaryReftable : public KFunction {
public:
    using Operation = void (RefTable::*)(const RefTable&, const RefTable&);
    BinaryReftable(Operation op, std::string name) : KFunction(std::move(name), "", 0), op_(op) {
        SetReturnType<RefTable>();
        AddParameter(ParameterType<A>(), "arg1", false, true);
        AddParameter(ParameterType<B>(), "arg2", false, true);
        BuildSignature();
    }
    void Compute(KObject& result, ArgumentList& arguments) override {
        RefTable* r = CheckedRef<RefTable>::Get(result);
        const RefTable& left = AsVector<A>(arguments[0]);
        const RefTable& right = AsVector<B>(arguments[1]);
        (r->*op_)(left, right);
    }

private:
    template <class T> static const KType* ParameterType() {
        if constexpr (std::is_same_v<T, RefTable>)
            return GetRefType<RefTable>();
        else
            return GetType<T>();
    }
    // A vector operand is used in place; only a measurement is turned into a vector.
    template <class T> static const RefTable& AsVector(const KObject& o) {
        if constexpr (std::is_same_v<T, RefTable>) {
            return *CheckedRef<RefTable>::Get(o);
        } else {
            thread_local RefTable single;
            single = RefTable(*CheckedRef<KElement>::Get(o));
            return single;
        }
    }
    Operation op_;
};

// "Modulo": the remainder with the sign of the first argument.
class KIntMod : public KFunction {
public:
    KIntMod();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Adds the operators of integer, float, string, MEASUREMENT and VECTOR, and "Modulo".
void RegisterOperatorFunctions(FunctionTable& table);

} // namespace script
