// The string script functions: search, joining, base64, replacement, regular expressions and the prompt.
#pragma once

#include <memory>
#include <string>

#include <boost/regex.hpp>

#include "script/core/function.h"
#include "script/core/function_table.h"

namespace script {

// "find": the 1-based position of the occurrence-th (possibly overlapping) hit; -1 when there are fewer
// hits, 0 for a count of 0. The count is taken as unsigned, so a negative one gives -1.
class KFindString : public KFunction {
public:
    KFindString();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "Concat": appends the parts to 'sum' (which keeps its text), 'between' before every part but the first.
class ConcatString : public KFunction {
public:
    ConcatString();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class ToBase64String : public KFunction {
public:
    ToBase64String();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Decodes up to the first NUL byte.
class FromBase64String : public KFunction {
public:
    FromBase64String();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "replace": every occurrence, scanning on after each inserted text; 1, or 0 for an empty 'from'.
class KStringReplace : public KFunction {
public:
    KStringReplace();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The base of the five regular-expression functions. Each call site has its own instance, which keeps the
// expression compiled from the last text it was given, so a program in a loop compiles it once.
class RegExprFunction : public KFunction {
public:
    FunctionPtr Clone() override = 0;

protected:
    RegExprFunction() { shared = false; }
    RegExprFunction(const RegExprFunction& other) : KFunction(other) {}
    // The compiled expression for `text` (Perl syntax, case-sensitive); KError naming it when invalid.
    const boost::regex& Compiled(const std::string& text);

private:
    std::string text_;
    std::unique_ptr<boost::regex> regex_;
};

// "regexpr": 1-based position of the first match, 0 when none.
class KRegExpr : public RegExprFunction {
public:
    KRegExpr();
    FunctionPtr Clone() override { return std::make_shared<KRegExpr>(*this); }
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "RegExprPos": as regexpr; on a match pos[k] = 1-based start of group k, 0 when it took no part.
class KRegExprPos : public RegExprFunction {
public:
    KRegExprPos();
    FunctionPtr Clone() override { return std::make_shared<KRegExprPos>(*this); }
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "RegExprMatch": the first match's text; on a match sub[k] = text of group k.
class KRegExprSearch : public RegExprFunction {
public:
    KRegExprSearch();
    FunctionPtr Clone() override { return std::make_shared<KRegExprSearch>(*this); }
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "RegExprReplace": every match replaced by the format in the extended syntax (conditionals, grouping).
class KRegExprReplace : public RegExprFunction {
public:
    KRegExprReplace();
    FunctionPtr Clone() override { return std::make_shared<KRegExprReplace>(*this); }
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "RegExprSplit": dest[i] = the format (Perl syntax) expanded for the i-th match; the number of matches.
class KRegExprSplit : public RegExprFunction {
public:
    KRegExprSplit();
    FunctionPtr Clone() override { return std::make_shared<KRegExprSplit>(*this); }
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "input": asks once per call site through the question interface; once confirmed, later evaluations give
// the remembered answer without asking. 1 when confirmed, 0 when cancelled.
class KInputString : public KFunction {
public:
    KInputString();
    KInputString(const KInputString& other) : KFunction(other) {}
    FunctionPtr Clone() override { return std::make_shared<KInputString>(*this); }
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    bool answered_ = false;
    std::string answer_;
};

// "RegExprPos", "regexpr", "RegExprMatch", "RegExprReplace", "RegExprSplit", in this order.
void RegisterRegExprFunctions(FunctionTable& table);
// "replace", "find", "ToBase64String", "FromBase64String", "Concat", in this order.
void RegisterStringFunctions(FunctionTable& table);
// "input" (the user scope's interaction block).
void RegisterInputFunction(FunctionTable& table);

} // namespace script
