// The string script functions of the runtime library: substrings by position, approximate search, case,
// reversal, integers as binary strings, number formatting and parsing, and splitting.
#include "script/runtime/runtime_string_functions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "foundation/approx_match.h"
#include "foundation/arg_string.h"
#include "script/core/array_type.h"
#include "script/core/error.h"
#include "script/core/expression_tree.h"
#include "script/runtime/runtime_function.h"

namespace script {

namespace {

// An empty token would be found where every search starts.
constexpr std::uint32_t kStrEmptyToken = 39310;

// Puts a function into the strings category. The constructors below call it last, once the return
// type and the parameters are set.
void Strings(KFunction& f) {
    rt::AddCategories(f, {kCategoryStrings});
}

} // namespace

std::string FormatFloat(float f, int width, int decimals) {
    const int w = std::clamp(width, 0, 20);
    const int p = std::clamp(decimals, 0, 20);
    // The largest float has 39 digits before the point; with a sign, the point and at most 20
    // decimals that is 61 characters, so the clamped formats fit with room to spare.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%*.*f", w, p, static_cast<double>(f));
    return buffer;
}

std::string FormatFloat(float f) {
    std::ostringstream os;
    // The classic locale keeps the decimal point a dot and adds no digit grouping, whatever the
    // global locale is. The stream's default of six significant digits applies: 0.1 gives "0.1"
    // and 1234567 gives "1.23457e+06".
    os.imbue(std::locale::classic());
    os << f;
    return os.str();
}

// Positions count from 1 and both ends belong to the part: "abcdef" from 2 to 4 gives "bcd". An
// end beyond the text is cut to the text by substr. A start one past the last character is still
// accepted and gives an empty string.
class Substring : public KFunction {
public:
    Substring()
        : KFunction("substring", "Returns the part of string 'arg' between 'startpos' and 'endpos'", 0) {
        SetReturnType<std::string>();
        AddParameter(GetRefType<std::string>(), "arg");
        AddParameter(GetType<int>(), "startpos");
        AddParameter(GetType<int>(), "endpos");
        Strings(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& arg = rt::Arg<std::string>(a, 0);
        const int start = rt::Arg<int>(a, 1);
        const int end = rt::Arg<int>(a, 2);
        std::string& r = rt::Result<std::string>(result);
        // A start outside the text raises the standard out-of-range error; a negative length takes the rest.
        if (start < 1 || static_cast<std::size_t>(start) > arg.size() + 1)
            throw std::out_of_range("invalid string position");
        // Computed in long long because the end may be any int: with start 1 and the smallest int
        // as the end, the subtraction would overflow. An end just before the start gives length 0
        // and an empty string; one lower still gives -1, so "abcdef" from 4 to 2 yields "def".
        const long long length = static_cast<long long>(end) - start + 1;
        r = arg.substr(static_cast<std::size_t>(start) - 1,
                       length < 0 ? std::string::npos : static_cast<std::size_t>(length));
    }
};

// Looks for the stretch of 'arg' that matches 'expr' best and returns the score per character of
// 'expr'. The place found goes out through 'startps' and 'endps', which are outputs only.
class Similar : public KFunction {
public:
    Similar()
        : KFunction("similar", "Search for a substring similar to 'expr' in 'arg'. The score is returned",
                    0) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "arg");
        AddParameter(GetRefType<std::string>(), "expr");
        AddParameter(GetRefType<int>(), "startps", true, false);
        AddParameter(GetRefType<int>(), "endps", true, false);
        Strings(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& arg = rt::Arg<std::string>(a, 0);
        const std::string& expr = rt::Arg<std::string>(a, 1);
        int& startps = rt::Arg<int>(a, 2);
        int& endps = rt::Arg<int>(a, 3);
        int& r = rt::Result<int>(result);
        // Empty input has no match, so score and positions are all 0. This return also protects
        // the division by the length of 'expr' further down.
        if (arg.empty() || expr.empty()) {
            startps = endps = 0;
            r = 0;
            return;
        }
        // One table of pair scores for every call; matching only reads it.
        static const ApproxMatch matcher;
        int start = 0, end = 0;
        const int score = matcher.Match(arg, expr, start, end);
        // The matcher counts the start from 0 and scripts count from 1, so a start of 0 is
        // reported as 1. The end goes out as the matcher gives it.
        startps = start + 1;
        endps = end;
        // Integer division drops the remainder: a total of 17 for a five-character 'expr' returns
        // 3. The cast keeps the division signed, so a negative score would not turn into a huge
        // unsigned number.
        r = score / static_cast<int>(expr.size());
    }
};

// Changes the caller's string in place; the return value is the constant 1, not the text.
class Upcase : public KFunction {
public:
    Upcase() : KFunction("upcase", "Converts a string to upper case", 0) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "st", true, true);
        Strings(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        std::string& st = rt::Arg<std::string>(a, 0);
        int& r = rt::Result<int>(result);
        // Only the ASCII letters a to z are changed, by their fixed distance of 32 from the
        // capitals: 'a' is 97 and becomes 65. Other bytes, accented letters among them, stay as
        // they are.
        for (char& c : st)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        r = 1;
    }
};

// Reverses the caller's string in place, byte by byte, and returns 1. An empty string stays empty.
class Invert : public KFunction {
public:
    Invert() : KFunction("invert", "Inverts a string", 0) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "st", true, true);
        Strings(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        std::string& st = rt::Arg<std::string>(a, 0);
        int& r = rt::Result<int>(result);
        std::reverse(st.begin(), st.end());
        r = 1;
    }
};

class Int2bin : public KFunction {
public:
    Int2bin() : KFunction("int2bin", "Converts an integer value into a binary string", 0) {
        SetReturnType<std::string>();
        AddParameter(GetType<int>(), "value");
        AddParameter(GetType<int>(), "bytecount");
        Strings(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const int value = rt::Arg<int>(a, 0);
        const int count = rt::Arg<int>(a, 1);
        std::string& r = rt::Result<std::string>(result);
        // Checked before the result is touched. Bin2int accepts the same three sizes, so a size
        // added here has to be added there too.
        if (count != 1 && count != 2 && count != 4)
            throw KError("int2bin: number of bytes should be 1,2 or 4");
        if (r.size() < static_cast<std::size_t>(count) + 1)
            r.resize(static_cast<std::size_t>(count) + 1, '\0');
        // The bytes are written lowest first, and the unsigned copy makes the shifts well defined
        // for negative values. The value 258 with two bytes gives 2 and then 1; with one byte only
        // the 2 remains, as higher bytes are dropped without an error.
        const auto v = static_cast<std::uint32_t>(value);
        for (int i = 0; i < count; ++i)
            r[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    }
};

// Reads the bytes with the lowest first, the order in which Int2bin writes them. One and two bytes
// give non-negative values: a single byte 255 gives 255, while four such bytes give -1.
class Bin2int : public KFunction {
public:
    Bin2int() : KFunction("bin2int", "Converts a binary string into an integer value", 0) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "binstring");
        Strings(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& s = rt::Arg<std::string>(a, 0);
        int& r = rt::Result<int>(result);
        const std::size_t n = s.size();
        if (n != 1 && n != 2 && n != 4) throw KError("bin2int: binary string length should be 1,2 or 4");
        std::uint32_t v = 0;
        // Runs from the last byte to the first, so the first ends up lowest: for the bytes 2 and
        // 1, v becomes 1 and then 1 * 256 + 2 = 258. The cast to unsigned char matters where char
        // is signed, since a byte above 127 would otherwise set all the higher bits. The decrement
        // inside the condition lets the unsigned index stop at 0 without wrapping.
        for (std::size_t i = n; i-- > 0;)
            v = v << 8 | static_cast<unsigned char>(s[i]);
        r = static_cast<std::int32_t>(v);
    }
};

// Shares the name "str" with TostringFunc2; the two differ in their parameters. In the result 'i1'
// acts as the least total width, padded with spaces on the left, and not as a count of digits
// before the point.
class TostringFunc : public KFunction {
public:
    TostringFunc()
        : KFunction(
              "str",
              "Converts a float 'r' into a string ('i1' digits before decimal point, 'i2' digits after).",
              0) {
        SetReturnType<std::string>();
        AddParameter(GetType<float>(), "f");
        AddParameter(GetType<int>(), "i1");
        AddParameter(GetType<int>(), "i2");
        Strings(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float f = rt::Arg<float>(a, 0);
        const int i1 = rt::Arg<int>(a, 1);
        const int i2 = rt::Arg<int>(a, 2);
        rt::Result<std::string>(result) = FormatFloat(f, i1, i2);
    }
};

class TostringFunc2 : public KFunction {
public:
    TostringFunc2() : KFunction("str", "Converts a float 'r' into a string", 0) {
        SetReturnType<std::string>();
        AddParameter(GetType<float>(), "f");
        Strings(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const float f = rt::Arg<float>(a, 0);
        rt::Result<std::string>(result) = FormatFloat(f);
    }
};

// Turns text into a number, despite the class name. Leading white space is skipped and reading
// stops at the first character that does not fit, so "12abc" gives 12. Text that does not start
// with a number gives 0 and no error.
class ValToStringFunc : public KFunction {
public:
    ValToStringFunc() {
        // The signature is given as text here because the parameter below is declared without a
        // name.
        SetTexts("val", "float val(string st)", "Converts a string 'st' into a number");
        SetReturnType<float>();
        AddParameter(GetType<std::string>(), "");
        Strings(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& st = rt::Arg<std::string>(a, 0);
        rt::Result<float>(result) = static_cast<float>(std::strtod(st.c_str(), nullptr));
    }
};

// Cuts the first piece off 'source' and returns it, so a script can call it repeatedly until
// 'source' is empty. With ";" as the token, "a;b;c" returns "a" and leaves "b;c"; the token itself
// goes to neither side.
class SplitstringFunc : public KFunction {
public:
    SplitstringFunc()
        : KFunction("splitstring", "Returns the string before the first occurrence of 'sp'", 0) {
        SetReturnType<std::string>();
        AddParameter(GetRefType<std::string>(), "source", true, true);
        AddParameter(GetRefType<std::string>(), "token");
        Strings(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        std::string& source = rt::Arg<std::string>(a, 0);
        const std::string& token = rt::Arg<std::string>(a, 1);
        std::string& r = rt::Result<std::string>(result);
        // An empty token would cut nothing off, so a loop until the source is empty would never end.
        if (token.empty()) throw KError(LoadResString(kStrEmptyToken));
        const std::size_t k = source.find(token);
        if (k == std::string::npos) {
            // The last piece has no token after it and is the whole remaining text. A moved-from
            // string has no defined content, so the explicit clear is what lets the caller's loop
            // end.
            r = std::move(source);
            source.clear();
            return;
        }
        std::string head = source.substr(0, k);
        source.erase(0, k + token.size());
        r = std::move(head);
    }
};

// The second "splitstring" takes all pieces at once and leaves 'source' unchanged. Empty pieces
// count: "a;;b" gives three, a final token adds an empty last one, and an empty source gives a
// single empty piece. Nothing here clears 'dest' before the pieces are added.
class SplitFunc : public KFunction {
public:
    SplitFunc()
        : KFunction("splitstring",
                    "Splits the string everytime 'sp' is encountered (returns number of subtrings found).",
                    0) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "source");
        AddParameter(GetRefType<std::string>(), "token");
        // The destination is a reference to a one-dimensional array of strings, a type reached
        // through the registry entry of string.
        AddParameter(TypeRegistry::Root().EntryOf(GetType<std::string>())->RefTypeOfDimension(1), "dest",
                     true, true);
        Strings(*this);
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& source = rt::Arg<std::string>(a, 0);
        const std::string& token = rt::Arg<std::string>(a, 1);
        // The array is used through its raw pointer below, so an unset reference has to be caught
        // here.
        if (!a[2].value) ThrowUndefinedReference();
        int& r = rt::Result<int>(result);
        if (token.empty()) throw KError(LoadResString(kStrEmptyToken));
        const KType* arrayType = ValueTypeOf(a[2].type);
        const KType* element = GetType<std::string>();
        // The pieces are taken from a copy: the destination may hold the source itself.
        const std::string text = source;
        int pieces = 0;
        std::size_t from = 0;
        for (;;) {
            const std::size_t at = text.find(token, from);
            std::string piece = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
            // The object points at the local piece, which lives only until the end of this pass.
            arrayType->Add(KObject(&piece, element), a[2].value);
            ++pieces;
            if (at == std::string::npos) break;
            // The search resumes behind the whole token, so matches do not overlap: "aaa" split at
            // "aa" gives an empty piece and "a". Because the token is not empty, each pass moves
            // forward and the loop ends.
            from = at + token.size();
        }
        r = pieces;
    }
};

// One object per function goes into the table. These classes add no data members, so a new
// function of this kind needs only its class and a line here or in the list below.
void RegisterStringConversionFunctions(FunctionTable& t) {
    t.Add(std::make_shared<SplitstringFunc>());
    t.Add(std::make_shared<SplitFunc>());
    t.Add(std::make_shared<TostringFunc>());
    t.Add(std::make_shared<TostringFunc2>());
    t.Add(std::make_shared<ValToStringFunc>());
}

void RegisterStringEditFunctions(FunctionTable& t) {
    t.Add(std::make_shared<Substring>());
    t.Add(std::make_shared<Similar>());
    t.Add(std::make_shared<Upcase>());
    t.Add(std::make_shared<Invert>());
    t.Add(std::make_shared<Int2bin>());
    t.Add(std::make_shared<Bin2int>());
}

} // namespace script
