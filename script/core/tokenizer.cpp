// The tokenizer: literals, quoted names, comments, operators, numbers and identifiers, and name resolution.
#include "script/core/tokenizer.h"

#include <charconv>
#include <cstring>

#include "script/core/basic_types.h"
#include "script/core/error.h"
#include "script/core/parser.h"

namespace script::parser {

namespace {

// Tells Tokenize what a matched table row does: brackets move a depth counter and become bracket
// tokens, while separators and operators just choose the kind of the token.
enum class Maker {
    none,
    constant,
    variable,
    bracketOpenParen,
    bracketCloseParen,
    bracketOpenSquare,
    bracketCloseSquare,
    separator,
    op
};

// The class position is an index into OperatorClasses, so this table and the order in MakeClasses
// have to change together.
struct OperatorRow {
    std::string_view text;
    Maker maker;
    int classPosition; // -1: no class
};

// Tried in this order, so "==" wins over "=", "<=" over "<", "][" over "]".
constexpr OperatorRow kOperatorTokens[] = {
    {"(", Maker::bracketOpenParen, -1},
    {")", Maker::bracketCloseParen, -1},
    {",", Maker::separator, -1},
    {"][", Maker::separator, -1},
    {"[", Maker::bracketOpenSquare, -1},
    {"]", Maker::bracketCloseSquare, -1},
    {"+", Maker::op, 3},
    {"-", Maker::op, 3},
    {"^", Maker::op, 5},
    {"*", Maker::op, 4},
    {"/", Maker::op, 4},
    {"==", Maker::op, 2},
    {"=", Maker::op, 0},
    {"<>", Maker::op, 2},
    {"<=", Maker::op, 2},
    {">=", Maker::op, 2},
    {"<", Maker::op, 2},
    {">", Maker::op, 2},
    {"and", Maker::op, 1},
    {"or", Maker::op, 1},
    {"xor", Maker::op, 1},
};

// Changes ASCII letters alone and does not depend on the locale, so scripts read the same
// everywhere.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsClassicSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The order of these calls gives the classes their numbers, as each takes the size of the list
// before it is added. "*" has class position 4 because its class is the fifth one. The prefix
// class comes last, at position 6, but carries the number 3 of the infix signs.
std::vector<OperatorClass> MakeClasses() {
    std::vector<OperatorClass> classes;
    auto add = [&](bool prefix, bool infix) {
        classes.push_back(OperatorClass{prefix, infix, static_cast<int>(classes.size())});
    };
    add(false, true); // =
    add(false, true); // and or xor
    add(false, true); // comparisons
    add(false, true); // + -
    add(false, true); // * /
    add(false, true); // ^
    // The signs match the tokens of the "+"/"-" class.
    classes.push_back(OperatorClass{true, false, 3});
    return classes;
}

} // namespace

// Filled while the program starts, so nothing may be tokenized from the static initializer of
// another file, where this list could still be empty.
const std::vector<OperatorClass> OperatorClasses = MakeClasses();

bool IsClassicDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsClassicAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// This set decides both how far an identifier runs and where MatchToken sees the end of a word, so
// the two cannot disagree.
bool IsWordChar(char c) {
    return IsClassicAlpha(c) || IsClassicDigit(c) || c == '_';
}

// Compares without regard to case. A token that ends in a word character must also end a word in
// the text: "or" matches in "or(" but not in "order". What stands before pos is not looked at, so
// the caller has to be at the start of a token.
bool MatchToken(const char* pos, const char* end, std::string_view token) {
    if (static_cast<std::size_t>(end - pos) < token.size()) return false;
    for (std::size_t i = 0; i < token.size(); ++i)
        if (Upper(pos[i]) != Upper(token[i])) return false;
    if (!token.empty() && IsWordChar(token.back())) {
        const char* after = pos + token.size();
        if (after < end && IsWordChar(*after)) return false;
    }
    return true;
}

// Trims both ends of the range. Both pointers are references, so the caller's end moves back as
// well; in a range of blanks alone, start moves up to end and end stays.
void SkipBlanks(const char*& start, const char*& end) {
    while (start < end && IsClassicSpace(*start))
        ++start;
    if (start < end)
        while (end > start && IsClassicSpace(end[-1]))
            --end;
}

const char* LineEnd(const char* from, const char* end) {
    for (const char* p = from; p < end; ++p)
        if (*p == '\n' || *p == '\r') return p;
    return end;
}

// Counts "\r\n" as one line end by passing over a "\n" that follows a "\r": "a\r\nb\nc" has two. A
// "\n" at the very start of the range is counted, as the character before it is outside the range.
std::size_t CountLineEnds(const char* from, const char* to) {
    std::size_t count = 0;
    for (const char* p = from; p < to; ++p)
        if (*p == '\r' || (*p == '\n' && (p == from || p[-1] != '\r'))) ++count;
    return count;
}

// A quote is escaped when an odd number of tildes stands directly before it. So ~" goes on, while
// ~~" closes the literal, its two tildes being an escaped tilde. The result is null when no quote
// closes it.
const char* FindClosingQuote(const char* from, const char* end) {
    for (const char* p = from; p < end; ++p) {
        if (*p != '"') continue;
        std::size_t tildes = 0;
        for (const char* q = p; q > from && q[-1] == '~'; --q)
            ++tildes;
        if (tildes % 2 == 0) return p;
    }
    return nullptr;
}

// Cuts the text into tokens from left to right without looking up names, which is left to
// Token::Resolve. The tokens point into the text, so it must outlive them, and the caller's end is
// moved back over trailing blanks. Empty text gives no tokens, while text of nothing but blanks is
// an error.
std::vector<Token> Tokenize(const char* begin, const char*& end) {
    std::vector<Token> tokens;
    // Roughly one token per four characters of ordinary script text.
    tokens.reserve(static_cast<std::size_t>(end - begin) / 4 + 4);
    int parens = 0, squares = 0;
    const char* pos = begin;
    if (pos >= end) return tokens;
    // Stamps the token with the current depths. The brackets change the counters before they are
    // added, so in (a) the tokens have the depths 1, 1 and 0. The returned reference holds until
    // the next token is added, which may move the list.
    auto add = [&](const char* b, const char* e, TokenKind kind) -> Token& {
        Token t;
        t.begin = b;
        t.end = e;
        t.parenDepth = parens;
        t.bracketDepth = squares;
        t.kind = kind;
        tokens.push_back(std::move(t));
        return tokens.back();
    };
    while (pos < end) {
        // A count below zero is noticed one round after the bracket that caused it, so the
        // reported place begins behind that bracket.
        if (parens < 0) throw SyntaxError(pos, end, "No matching bracket found for ')'.");
        if (squares < 0) throw SyntaxError(pos, end, "No matching bracket found for ']'.");
        SkipBlanks(pos, end);
        if (pos >= end) {
            if (tokens.empty()) throw SyntaxError(pos, end, "Illegal token found.");
            break;
        }
        // Delimited pieces: string literals, quoted names, comments.
        if (*pos == '"') {
            // The token covers the text between the quotes, still escaped, and may be empty.
            // Resolve unescapes it later.
            const char* body = pos + 1;
            const char* close = FindClosingQuote(body, end);
            if (!close) throw SyntaxError(body, end, "No matching closing found for token \"\"\".");
            add(body, close, TokenKind::constant).isString = true;
            pos = close + 1;
            continue;
        }
        if (*pos == '\'') {
            const char* body = pos + 1;
            const char* close =
                static_cast<const char*>(std::memchr(body, '\'', static_cast<std::size_t>(end - body)));
            if (!close) throw SyntaxError(body, end, "No matching closing found for token \"'\".");
            add(body, close, TokenKind::variable).isQuotedName = true;
            pos = close + 1;
            continue;
        }
        // Has to come before the operator table, where "/" would match twice, and after the
        // quotes, so that "//" inside a literal is not taken for a comment.
        if (MatchToken(pos, end, "//")) {
            const char* nl = LineEnd(pos + 2, end);
            pos = nl < end ? nl + 1 : end;
            continue;
        }
        bool matched = false;
        for (const auto& row : kOperatorTokens) {
            // A quick look at the first character spares the full comparison for most rows.
            if (Upper(row.text[0]) != Upper(*pos)) continue;
            const std::size_t n = row.text.size();
            if (!MatchToken(pos, end, row.text)) continue;
            TokenKind kind = TokenKind::op;
            switch (row.maker) {
            case Maker::bracketOpenParen:
                ++parens;
                kind = TokenKind::bracket;
                break;
            case Maker::bracketCloseParen:
                --parens;
                kind = TokenKind::bracket;
                break;
            case Maker::bracketOpenSquare:
                ++squares;
                kind = TokenKind::bracket;
                break;
            case Maker::bracketCloseSquare:
                --squares;
                kind = TokenKind::bracket;
                break;
            case Maker::separator:
                kind = TokenKind::separator;
                break;
            default:
                break;
            }
            // Brackets past the limit are refused as they open, before anything walks them.
            if (parens + squares > NestingGuard::kMaxDepth) throw SyntaxError(pos, pos + n, kTooDeeplyNested);
            // Added after the counters have moved, so an opening bracket already has the depth of
            // its content and a closing one the depth outside.
            Token& t = add(pos, pos + n, kind);
            if (row.classPosition >= 0)
                t.opClass = OperatorClasses[static_cast<std::size_t>(row.classPosition)];
            pos += n;
            matched = true;
            break;
        }
        if (matched) continue;
        if (IsClassicDigit(*pos)) {
            // The longest text a number can be (digits, a fraction, an exponent with its sign): no further,
            // so that 1+1+1... does not rescan the rest of the text at every term.
            const char* chunkEnd = pos;
            const auto skipDigits = [&] {
                while (chunkEnd < end && IsClassicDigit(*chunkEnd))
                    ++chunkEnd;
            };
            skipDigits();
            if (chunkEnd < end && *chunkEnd == '.') {
                ++chunkEnd;
                skipDigits();
            }
            // Takes the exponent letter along even if no digits follow. In "2e" the conversion
            // then stops after the 2, and the "e" becomes a token of its own.
            if (chunkEnd < end && (*chunkEnd == 'e' || *chunkEnd == 'E')) {
                ++chunkEnd;
                if (chunkEnd < end && (*chunkEnd == '+' || *chunkEnd == '-')) ++chunkEnd;
                skipDigits();
            }
            float value = 0;
            auto [numberEnd, ec] = std::from_chars(pos, chunkEnd, value, std::chars_format::general);
            // A number outside the range of a float, such as 1e99, is refused here as well.
            if (ec != std::errc() || numberEnd == pos)
                throw SyntaxError(pos, chunkEnd, "Bad format in number.");
            const std::string_view text(pos, static_cast<std::size_t>(numberEnd - pos));
            Token& t = add(pos, numberEnd, TokenKind::constant);
            // Reading the digits again as an integer keeps 16777217 exact, where the float would
            // give 16777216. 2147483648 does not fit an integer and stays a float, and 1.0 is a
            // float because of its point.
            int whole = 0;
            // Integers are read exactly; one beyond the integer range stays the float it reads as.
            if (text.find_first_of(".eE") == std::string_view::npos &&
                std::from_chars(text.data(), text.data() + text.size(), whole).ec == std::errc()) {
                t.constant = MakeObject(GetType<int>());
                *static_cast<int*>(t.constant->value) = whole;
            } else {
                t.constant = MakeObject(GetType<float>());
                *static_cast<float*>(t.constant->value) = value;
            }
            // Continues where the conversion stopped, which may be before the end of the chunk.
            pos = numberEnd;
            continue;
        }
        const char* runEnd = pos;
        while (runEnd < end && IsWordChar(*runEnd))
            ++runEnd;
        // An empty run means that the character begins no token at all, as with "#".
        if (runEnd == pos) throw SyntaxError(pos, pos + 1, "Illegal token found.");
        add(pos, runEnd, TokenKind::identifier);
        pos = runEnd;
    }
    // After the last token the opening bracket is named, whichever way the count is off.
    if (parens != 0) throw SyntaxError(begin, end, "No matching bracket found for '('.");
    if (squares != 0) throw SyntaxError(begin, end, "No matching bracket found for '['.");
    return tokens;
}

// Gives a token its meaning in the scope: a string becomes a constant, a quoted name a variable,
// and a bare word a variable or a function. Other kinds of token stay as they are.
void Token::Resolve(const Scope& scope) {
    if (isString) {
        constant = MakeObject(GetType<std::string>());
        *static_cast<std::string*>(constant->value) = UnescapeStringConstant(Text());
        kind = TokenKind::constant;
        return;
    }
    // A quoted name can mean nothing but a variable, so functions are not tried and a failed
    // search is an error.
    if (isQuotedName) {
        variable = scope.FindVariable(Text());
        if (!variable)
            throw SyntaxError(begin, end,
                              "Undefined variable. No variable of this name is declared when the text is compiled, "
                              "and a script is compiled whole before it runs: a variable that the script makes "
                              "itself is reached by its name, as in layer *'x' = LayerByName(\"x\");");
        kind = TokenKind::variable;
        return;
    }
    if (kind != TokenKind::identifier) return;
    // Variables are looked up before functions, so a variable hides a function of the same name.
    if ((variable = scope.FindVariable(Text()))) {
        kind = TokenKind::variable;
        return;
    }
    // Collects the overloads under this name without choosing between them; an empty list means
    // that the word is unknown.
    scope.Functions().CollectOverloads(Text(), candidates);
    if (candidates.empty())
        throw UndeclaredIdentfError(begin, end, "Undeclared identifier\"" + std::string(Text()) + "\".");
    kind = TokenKind::function;
}

} // namespace script::parser
