// The logic functions "and", "or", "xor" and "not" over bool values.
#pragma once

#include "script/core/function.h"
#include "script/core/function_table.h"

namespace script {

class KAnd : public KFunction {
public:
    KAnd();
    // A false first value decides without the second.
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KOr : public KFunction {
public:
    KOr();
    // A true first value decides without the second.
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KXor : public KFunction {
public:
    KXor();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KNot : public KFunction {
public:
    KNot();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Adds the four functions to the table.
void RegisterLogicFunctions(FunctionTable& table);

} // namespace script
