// "PolynomFit": the least-squares (or robust) polynomial through the present points of two vectors, its
// coefficients written into the caller's float array.
#pragma once

#include "script/core/function.h"
#include "script/core/function_table.h"

namespace script {

class PolynomFit : public KFunction {
public:
    PolynomFit();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "PolynomFit".
void RegisterPolynomFitFunction(FunctionTable& table);

} // namespace script
