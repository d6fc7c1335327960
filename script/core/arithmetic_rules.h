// The arithmetic and comparison rules of integers, floats and measurements that the operators apply; the
// core's operator set and the built-in library register the same rules.
#pragma once

#include "script/core/element.h"

namespace script {

// Negation wraps like unsigned arithmetic, so the smallest integer stays itself instead of overflowing.
struct IntNegate {
    int operator()(int a) const { return static_cast<int>(0u - static_cast<unsigned>(a)); }
};

// Float arithmetic in double precision, stored as float.
struct FloatPlus {
    float operator()(float a, float b) const { return static_cast<float>(static_cast<double>(a) + b); }
};
struct FloatMinus {
    float operator()(float a, float b) const { return static_cast<float>(static_cast<double>(a) - b); }
};
struct FloatTimes {
    float operator()(float a, float b) const { return static_cast<float>(static_cast<double>(a) * b); }
};

struct ElementPlus {
    KElement operator()(const KElement& a, const KElement& b) const { return a.Add(b); }
};
struct ElementMinus {
    KElement operator()(const KElement& a, const KElement& b) const { return a.Subtract(b); }
};
struct ElementTimes {
    KElement operator()(const KElement& a, const KElement& b) const { return a.Multiply(b); }
};
struct ElementNegate {
    KElement operator()(const KElement& a) const { return a.Negated(); }
};
// Measurement equality: values and errors when both are present; otherwise only the errors, so two
// absent measurements are equal whatever their stored values, but not when their errors differ.
struct ElementEqual {
    bool operator()(const KElement& a, const KElement& b) const {
        if (a.IsPresent() && b.IsPresent()) return a.value == b.value && a.error == b.error;
        return a.error == b.error;
    }
};
// Values only, absence ignored.
struct ElementLess {
    bool operator()(const KElement& a, const KElement& b) const { return a.value < b.value; }
};
struct ElementLessEqual {
    bool operator()(const KElement& a, const KElement& b) const {
        return ElementLess()(a, b) || ElementEqual()(a, b);
    }
};
// "<>", ">" and ">=" of measurements are the negations of "==", "<=" and "<".
template <class Op> struct Negation {
    bool operator()(const KElement& a, const KElement& b) const { return !Op()(a, b); }
};

} // namespace script
