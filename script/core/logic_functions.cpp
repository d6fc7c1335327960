// The logic functions: short decisions on the first operand, missing values as errors.
#include "script/core/logic_functions.h"

namespace script {

namespace {

// Computes the logic functions on bool operands and registers them. Each Compute checks the result
// cell before it reads an operand, and a missing value that is read raises the undefined reference
// error.
bool Value(const KObject& o) {
    if (!o.value) ThrowUndefinedReference();
    return *static_cast<const bool*>(o.value);
}

bool& Result(KObject& r) {
    if (!r.value) ThrowUndefinedReference();
    return *static_cast<bool*>(r.value);
}

void Describe(KFunction& f, int parameters) {
    f.SetReturnType<bool>();
    for (int i = 0; i < parameters; ++i)
        f.AddParameter<bool>("", false, true);
}

} // namespace

KAnd::KAnd() {
    SetTexts("and", "bool and bool", "Preforms logical and-function.");
    Describe(*this, 2);
}

void KAnd::Compute(KObject& result, ArgumentList& a) {
    bool& r = Result(result);
    // The second operand is not read after a false first one: false with a missing second value
    // gives false, while true with a missing second value throws.
    r = Value(a[0]) && Value(a[1]);
}

KOr::KOr() {
    SetTexts("or", "bool or bool", "Preforms logical or-function.");
    Describe(*this, 2);
}

void KOr::Compute(KObject& result, ArgumentList& a) {
    bool& r = Result(result);
    r = Value(a[0]) || Value(a[1]);
}

KXor::KXor() {
    SetTexts("xor", "bool xor bool", "Preforms logical xor-function.");
    Describe(*this, 2);
}

void KXor::Compute(KObject& result, ArgumentList& a) {
    bool& r = Result(result);
    // Both operands are read up front, since neither value alone decides the outcome; a missing
    // one therefore raises an error whatever the other is.
    const bool x = Value(a[0]);
    const bool y = Value(a[1]);
    r = x != y;
}

KNot::KNot() {
    SetTexts("not", "not(bool)", "Preforms logical not-function.");
    Describe(*this, 1);
}

void KNot::Compute(KObject& result, ArgumentList& a) {
    bool& r = Result(result);
    r = !Value(a[0]);
}

void RegisterLogicFunctions(FunctionTable& table) {
    table.Add(std::make_shared<KAnd>());
    table.Add(std::make_shared<KOr>());
    table.Add(std::make_shared<KXor>());
    table.Add(std::make_shared<KNot>());
}

} // namespace script
