// The string script functions: search, joining, base64, replacement, regular expressions and the prompt.
#include "script/builtins/string_functions.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "foundation/arg_string.h"
#include "foundation/base64.h"
#include "foundation/question.h"
#include "foundation/xml_writer.h"
#include "resources/string_ids.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/error.h"
#include "script/core/function_category.h"

namespace script {

namespace {

const KType* StringRef() {
    return GetRefType<std::string>();
}

// A text up to its first NUL byte, as the replacement routine takes its operands.
std::string_view UpToNul(const std::string& text) {
    // For the six bytes "ab", NUL, "cde" the view covers "ab". It points into the text and copies
    // nothing, so the string must outlive it and stay unchanged.
    return std::string_view(text.data(), std::strlen(text.c_str()));
}

void StringCategory(KFunction& f) {
    f.AddCategory(Category(kCategoryStrings));
}

// One search over the whole text; a match the library gives up on is reported with the expression.
bool Search(const std::string& text, boost::smatch& match, const boost::regex& expression,
            const std::string& source) {
    // Boost throws a runtime_error when a match becomes too costly to pursue; it is turned into a
    // script error here. The match object keeps iterators into the text, so callers must leave the
    // text alone until they have read the positions and parts.
    try {
        return boost::regex_search(text, match, expression);
    } catch (const std::runtime_error& e) {
        throw KError(ArgString(LoadResString(kStrRegexMatchFailed)).Arg(source).Arg(e.what()).Text());
    }
}

// Offsets from 0 become script positions from 1, which leaves 0 free to mean that nothing matched.
int Position(std::ptrdiff_t offset) {
    return static_cast<int>(offset) + 1;
}

} // namespace

KFindString::KFindString() {
    SetTexts("find", "integer find(string 'searchin', string 'sub', integer 'occurence')",
             "Returns the 'ct'th occurrence of string 'src' inside string 'arg'");
    SetReturnType<int>();
    AddParameter(StringRef(), "");
    AddParameter(StringRef(), "");
    AddParameter(GetType<int>(), "");
    StringCategory(*this);
}

void KFindString::Compute(KObject& result, ArgumentList& a) {
    const std::string& searchIn = Arg<std::string>(a, 0);
    const std::string& sub = Arg<std::string>(a, 1);
    // A negative occurrence turns into a very large unsigned count, so the loop runs until the
    // search fails and the result is -1. An occurrence of 0 skips the loop and returns 0.
    const auto occurrence = static_cast<std::uint32_t>(Arg<int>(a, 2));
    int& r = Result<int>(result);
    std::size_t p = 0;
    for (std::uint32_t k = 0; k < occurrence; ++k) {
        const std::size_t hit = searchIn.find(sub, p);
        if (hit == std::string::npos) {
            r = -1;
            return;
        }
        // p is both the start of the next search and the hit's position counted from 1, which is
        // why it can be returned after the loop. Moving on by one character and not by the length
        // of the text sought lets hits overlap: "aa" in "aaa" is found at 1 and, as second
        // occurrence, at 2.
        p = hit + 1;
    }
    r = static_cast<int>(p);
}

ConcatString::ConcatString()
    : KFunction("Concat", "Concats the parts of 'parts' to 'sum', linked by 'between'", 0) {
    SetReturnType<int>();
    AddParameter(StringRef(), "sum");
    AddParameter(StringRef(), "between");
    AddParameter(ArrayRefOf<std::string>(), "parts");
    StringCategory(*this);
}

// The parts are appended to what sum already holds, and the linking text goes only between parts,
// not before the first. With sum "x", between "," and the parts "a" and "b", sum becomes "xa,b"
// and the result is 2. An empty array leaves sum as it is and returns 0.
void ConcatString::Compute(KObject& result, ArgumentList& a) {
    std::string& sum = Arg<std::string>(a, 0);
    const std::string& between = Arg<std::string>(a, 1);
    ArrayValue& parts = ArrayArg(a, 2);
    int& r = Result<int>(result);
    const std::uint32_t n = parts.count;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (i) sum += between;
        sum += ArrayElements<std::string>(parts)[i];
    }
    r = static_cast<int>(n);
}

ToBase64String::ToBase64String() : KFunction("ToBase64String", "Encode a string to base64.", 0) {
    SetReturnType<std::string>();
    AddParameter(StringRef(), "st");
    StringCategory(*this);
}

void ToBase64String::Compute(KObject& result, ArgumentList& a) {
    const std::string& st = Arg<std::string>(a, 0);
    std::string& r = Result<std::string>(result);
    std::ostringstream out;
    {
        // The inner block ends the switch's life before out.str() is read. Base64 codes three
        // bytes at a time, so a shorter last group can only be completed once the end of the input
        // is known.
        Base64StreamSwitch coding(out);
        out.write(st.data(), static_cast<std::streamsize>(st.size()));
    }
    r = out.str();
}

FromBase64String::FromBase64String() : KFunction("FromBase64String", "Decodes base64 string", 0) {
    SetReturnType<std::string>();
    AddParameter(StringRef(), "st");
    StringCategory(*this);
}

void FromBase64String::Compute(KObject& result, ArgumentList& a) {
    const std::string& st = Arg<std::string>(a, 0);
    std::string& r = Result<std::string>(result);
    std::istringstream in(st);
    std::string decoded;
    {
        Base64StreamSwitch coding(in);
        char c;
        // Decoding ends at the first zero byte or when the stream yields nothing more. Unformatted
        // get keeps blanks and line ends in the decoded text, which the >> operator would skip.
        while (in.get(c) && c != '\0')
            decoded.push_back(c);
    }
    r = std::move(decoded);
}

KStringReplace::KStringReplace() {
    SetTexts("replace", "integer replace(string arg, string from, string to)",
             "Replaces all the instance of 'from' to 'to' in 'arg'.");
    SetReturnType<int>();
    // This is the argument changed in place, and the only one of the three declared with the extra
    // flags; the other two are only read.
    AddParameter(StringRef(), "", true, false);
    AddParameter(StringRef(), "");
    AddParameter(StringRef(), "");
    StringCategory(*this);
}

void KStringReplace::Compute(KObject& result, ArgumentList& a) {
    std::string& arg = Arg<std::string>(a, 0);
    const std::string& from = Arg<std::string>(a, 1);
    const std::string& to = Arg<std::string>(a, 2);
    int& r = Result<int>(result);
    const std::string_view find = UpToNul(from);
    // An empty search text, or one that begins with a NUL, has no occurrences to replace. The
    // return comes before r is set to 1, so a result of 1 tells that the replacement ran, not that
    // something was found.
    if (find.empty()) return;
    ReplaceAll(arg, find, UpToNul(to));
    r = 1;
}

// Keeps the last expression compiled, so a program that applies the same one to many texts
// compiles it once. The reference returned is good only until the next call with a different
// expression, which destroys the object behind it.
const boost::regex& RegExprFunction::Compiled(const std::string& text) {
    if (regex_ && text == text_) return *regex_;
    // The old expression is dropped before compiling and text_ is set only after success. If
    // compiling throws, regex_ stays null, and the next call compiles again instead of pairing a
    // stale expression with the wrong text.
    regex_.reset();
    try {
        regex_ = std::make_unique<boost::regex>(text);
    } catch (const boost::regex_error& e) {
        throw KError(ArgString(LoadResString(kStrRegexInvalid)).Arg(text).Arg(e.what()).Text());
    }
    text_ = text;
    return *regex_;
}

namespace {

// Shared by the five regular expression functions, so that arg is argument 0 and expr argument 1
// in all of them. A null lastName means there is no third parameter.
void RegExprDeclaration(KFunction& f, const KType* result, const char* lastName, const KType* lastType) {
    f.SetReturnType(result);
    f.AddParameter(StringRef(), "arg");
    f.AddParameter(StringRef(), "expr");
    if (lastName) f.AddParameter(lastType, lastName);
    StringCategory(f);
}

} // namespace

KRegExpr::KRegExpr() {
    name_ = "regexpr";
    help_ =
        "Returns the position of the first occurrence of the regular expression 'expr' inside string 'arg', "
        "zero if none.";
    RegExprDeclaration(*this, GetType<int>(), nullptr, nullptr);
}

void KRegExpr::Compute(KObject& result, ArgumentList& a) {
    const std::string& arg = Arg<std::string>(a, 0);
    const std::string& expr = Arg<std::string>(a, 1);
    int& r = Result<int>(result);
    boost::smatch m;
    // Compiled runs while the arguments are evaluated, before Search enters its try block, so a
    // malformed expression is reported with its own message and not as a failed match.
    if (Search(arg, m, Compiled(expr), expr)) r = Position(m.position(std::size_t{0}));
}

KRegExprPos::KRegExprPos() {
    name_ = "RegExprPos";
    help_ =
        "Returns the position of the first occurrence of the regular expression 'expr' inside string 'arg', "
        "zero if none, fills the array 'pos' with the positions of the subexpressions.";
    RegExprDeclaration(*this, GetType<int>(), "pos", ArrayRefOf<int>());
}

void KRegExprPos::Compute(KObject& result, ArgumentList& a) {
    const std::string& arg = Arg<std::string>(a, 0);
    const std::string& expr = Arg<std::string>(a, 1);
    ArrayArg(a, 2);
    int& r = Result<int>(result);
    boost::smatch m;
    // Without a match the array is not written, so elements from an earlier call stay in it.
    if (!Search(arg, m, Compiled(expr), expr)) return;
    r = Position(m.position(std::size_t{0}));
    // Element k takes subexpression k, and the whole match goes into the result only. For "abc123"
    // and "([a-z]+)([0-9]+)" the result is 1, pos[1] is 1 and pos[2] is 4. A group that took no
    // part in the match gets 0, as its offset would mean nothing.
    for (std::size_t k = 1; k < m.size(); ++k)
        ArrayElement<int>(a[2], static_cast<int>(k)) = m[k].matched ? Position(m.position(k)) : 0;
}

KRegExprSearch::KRegExprSearch() {
    name_ = "RegExprMatch";
    help_ =
        "Returns the matched first occurrence of the regular expression 'expr' inside string 'arg', fills "
        "the array 'sub' with the matched subexpressions.";
    RegExprDeclaration(*this, GetType<std::string>(), "sub", ArrayRefOf<std::string>());
}

void KRegExprSearch::Compute(KObject& result, ArgumentList& a) {
    const std::string& arg = Arg<std::string>(a, 0);
    const std::string& expr = Arg<std::string>(a, 1);
    ArrayArg(a, 2);
    std::string& r = Result<std::string>(result);
    boost::smatch m;
    if (!Search(arg, m, Compiled(expr), expr)) return;
    r = m.str(0);
    // Groups are numbered as in KRegExprPos; one that took no part in the match gives an empty
    // text, which also overwrites an older value in that element.
    for (std::size_t k = 1; k < m.size(); ++k)
        ArrayElement<std::string>(a[2], static_cast<int>(k)) = m[k].matched ? m.str(k) : std::string();
}

KRegExprReplace::KRegExprReplace() {
    name_ = "RegExprReplace";
    help_ = "Replaces each occurrence of the regular expression 'expr' in 'arg' by 'format'.\n"
            "Substring \"$i\" in 'format' is replaced with the i-th matched part (\"$0\" denotes complete "
            "match).\n"
            "Returns the substituted string.";
    RegExprDeclaration(*this, GetType<std::string>(), "format", StringRef());
}

void KRegExprReplace::Compute(KObject& result, ArgumentList& a) {
    const std::string& arg = Arg<std::string>(a, 0);
    const std::string& expr = Arg<std::string>(a, 1);
    const std::string& format = Arg<std::string>(a, 2);
    std::string& r = Result<std::string>(result);
    // Compiled outside the try block, as its error already carries the right message and would
    // otherwise be caught and worded again as a failed match.
    const boost::regex& re = Compiled(expr);
    try {
        // format_all switches on Boost's extended format syntax, in which parentheses and "?"
        // build conditional parts, so literal ones must be escaped in 'format'. "a1b22" with
        // "([0-9]+)" and "<$1>" gives "a<1>b<22>"; a text without a match comes back unchanged.
        r = boost::regex_replace(arg, re, format, boost::format_all);
    } catch (const std::runtime_error& e) {
        throw KError(ArgString(LoadResString(kStrRegexMatchFailed)).Arg(expr).Arg(e.what()).Text());
    }
}

KRegExprSplit::KRegExprSplit() {
    name_ = "RegExprSplit";
    help_ =
        "Replace each occurrence of the regular expression 'expr' in 'arg' by 'format' and stores them in "
        "'dest'.\n"
        "Substring \"$i\" in 'format' is replaced with the i-th matched part (\"$0\" denotes complete "
        "match).\n"
        "Returns the number of matches.";
    RegExprDeclaration(*this, GetType<int>(), "format", StringRef());
    AddParameter(ArrayRefOf<std::string>(), "dest");
}

void KRegExprSplit::Compute(KObject& result, ArgumentList& a) {
    const std::string& arg = Arg<std::string>(a, 0);
    const std::string& expr = Arg<std::string>(a, 1);
    const std::string& format = Arg<std::string>(a, 2);
    ArrayArg(a, 3);
    int& r = Result<int>(result);
    const boost::regex& re = Compiled(expr);
    int i = 0;
    try {
        // Each match is formatted by itself and the text between matches is dropped: "a1b22" with
        // "([0-9]+)" and "<$1>" stores "<1>" and "<22>" and returns 2. The format is read with
        // format_perl, so parentheses are plain characters here, unlike in KRegExprReplace. i is
        // raised before use because dest is filled from element 1; elements beyond the last match
        // are not cleared.
        for (boost::sregex_iterator it(arg.begin(), arg.end(), re), end; it != end; ++it)
            ArrayElement<std::string>(a[3], ++i) = it->format(format, boost::format_perl);
    } catch (const std::runtime_error& e) {
        throw KError(ArgString(LoadResString(kStrRegexMatchFailed)).Arg(expr).Arg(e.what()).Text());
    }
    r = i;
}

KInputString::KInputString() {
    SetTexts("input", "integer input(string title, string st)", "Prompts the user for the string 'st'");
    SetReturnType<int>();
    AddParameter(StringRef(), "");
    AddParameter(StringRef(), "", true, false);
    AddCategory(Category(kCategoryProgramFlow));
    // The object remembers an answer between runs, so it must not serve several calls: one call
    // would receive the answer given to another.
    shared = false;
}

void KInputString::Compute(KObject& result, ArgumentList& a) {
    const std::string& title = Arg<std::string>(a, 0);
    std::string& st = Arg<std::string>(a, 1);
    int& r = Result<int>(result);
    // Once answered, later runs hand back the stored text without asking again, even if the title
    // or the starting text has changed since.
    if (answered_) {
        st = answer_;
        r = 1;
        return;
    }
    // The prompt works on a copy, so cancelling leaves st as it was. answered_ then stays false
    // and the next run asks again.
    std::string edited = st;
    if (!Questions().Prompt(title, "", edited)) return;
    st = edited;
    answer_ = std::move(edited);
    answered_ = true;
    r = 1;
}

void RegisterRegExprFunctions(FunctionTable& table) {
    table.Add(std::make_shared<KRegExprPos>());
    table.Add(std::make_shared<KRegExpr>());
    table.Add(std::make_shared<KRegExprSearch>());
    table.Add(std::make_shared<KRegExprReplace>());
    table.Add(std::make_shared<KRegExprSplit>());
}

void RegisterStringFunctions(FunctionTable& table) {
    table.Add(std::make_shared<KStringReplace>());
    table.Add(std::make_shared<KFindString>());
    table.Add(std::make_shared<ToBase64String>());
    table.Add(std::make_shared<FromBase64String>());
    table.Add(std::make_shared<ConcatString>());
}

void RegisterInputFunction(FunctionTable& table) {
    table.Add(std::make_shared<KInputString>());
}

} // namespace script
