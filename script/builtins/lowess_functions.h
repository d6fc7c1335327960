// The Lowess script functions: "Lowess" normalises whole layers, "LowessCol" gives the fitted curve of two
// vectors; both optionally per print-tip group of a row information field of the session.
#pragma once

#include "script/core/function.h"

namespace script {

class KLowessLyrLyr : public SessionReaderFunction {
public:
    explicit KLowessLyrLyr(SessionReader* session);
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
};

class KLowessTblTbl : public SessionReaderFunction {
public:
    explicit KLowessTblTbl(SessionReader* session);
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
};

} // namespace script
