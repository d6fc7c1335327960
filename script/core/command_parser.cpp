// The command parser: statement splitting at ";" and braces, if-else joining, keyword dispatch.
#include "script/core/command_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "script/core/declaration_parser.h"
#include "script/core/error.h"
#include "script/core/expression_parser.h"
#include "script/core/flow_parsers.h"
#include "script/core/function_parser.h"
#include "script/core/tokenizer.h"

namespace script::parser {

namespace {

// Makes the keyword's parser over the text after it.
using ParserMaker = std::unique_ptr<Parser> (*)(const char*, const char*, Scope&, const KType*);

template <class P> std::unique_ptr<Parser> Make(const char* b, const char* e, Scope& s, const KType* t) {
    return std::make_unique<P>(b, e, s, t);
}

struct KeywordRow {
    const char* keyword;
    ParserMaker make;
};

// In the byte order of the keywords; a keyword matches only as a whole word, so one row at most fits.
const KeywordRow kStatementKeywords[] = {
    {"error", Make<ErrorParser>},       {"for", Make<ForParser>},       {"function", Make<FunctionParser>},
    {"if", Make<IfThenParser>},         {"return", Make<ReturnParser>}, {"stop", Make<ReturnParser>},
    {"stopstring", Make<ReturnParser>}, {"while", Make<WhileParser>},
};

} // namespace

void SkipDelimited(const char*& cursor, const char*& end) {
    if (cursor >= end) return;
    if (*cursor == '"') {
        const char* body = cursor + 1;
        const char* close = FindClosingQuote(body, end);
        if (!close) throw SyntaxError(body, end, "No matching closing found for token \"\"\".");
        cursor = close + 1;
    } else if (MatchToken(cursor, end, "//")) {
        const char* nl = LineEnd(cursor + 2, end);
        cursor = nl < end ? nl + 1 : end;
    }
}

void SkipIgnorable(const char*& cursor, const char*& end) {
    for (;;) {
        const char* before = cursor;
        SkipBlanks(cursor, end);
        SkipDelimited(cursor, end);
        if (cursor == before) break;
    }
    SkipBlanks(cursor, end);
}

bool SkipQuotedName(const char*& cursor, const char* end) {
    if (cursor >= end || *cursor != '\'') return false;
    const char* close =
        static_cast<const char*>(std::memchr(cursor + 1, '\'', static_cast<std::size_t>(end - cursor - 1)));
    // An unclosed name runs to the end, where the tokenizer reports it.
    cursor = close ? close + 1 : end;
    return true;
}

namespace {

// Blanks and line comments; a string literal is part of the statement it starts.
void SkipBlanksAndComments(const char*& cursor, const char*& end) {
    for (;;) {
        SkipBlanks(cursor, end);
        if (cursor < end && MatchToken(cursor, end, "//")) {
            SkipDelimited(cursor, end);
            continue;
        }
        break;
    }
}

// Nothing but blanks, comments and string literals: a statement that does nothing.
bool IsIgnorableOnly(const char* begin, const char* end) {
    SkipIgnorable(begin, end);
    return begin >= end;
}

// The text a parser of this thread has measured (a nested parser's text lies within it), and where each of
// its braces closes: the scanners step over a braced block at once instead of walking it again at every
// level of nesting. The braces are found as the scanners find them: literals and comments left out.
struct MeasuredText {
    const char* begin = nullptr;
    const char* end = nullptr;
    // (opening, closing) offsets, in the order of the opening braces.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> braces;
};
thread_local const MeasuredText* t_measured = nullptr;

// The brace that closes the one at `open`, when it comes before `limit`; null when not known.
const char* ClosingBrace(const char* open, const char* limit) {
    const MeasuredText* m = t_measured;
    if (!m || open < m->begin || open >= m->end) return nullptr;
    const auto offset = static_cast<std::uint32_t>(open - m->begin);
    const auto it =
        std::lower_bound(m->braces.begin(), m->braces.end(), std::make_pair(offset, std::uint32_t{0}));
    if (it == m->braces.end() || it->first != offset) return nullptr;
    const char* close = m->begin + it->second;
    return close < limit ? close : nullptr;
}

bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (NoCaseEqual(word, w)) return true;
    return false;
}

// Past blanks, literals and comments; an unclosed literal runs to the end (the parser reports it).
const char* SkipQuietly(const char* p, const char* end) {
    for (;;) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f'))
            ++p;
        if (p < end && *p == '"') {
            const char* close = FindClosingQuote(p + 1, end);
            p = close ? close + 1 : end;
        } else if (MatchToken(p, end, "//")) {
            const char* nl = LineEnd(p, end);
            p = nl < end ? nl + 1 : end;
        } else {
            return p;
        }
    }
}

// Refuses, before any parser walks the text once per level, text nested deeper than the parsers may go.
// The levels are counted as the parsers nest: brackets, braced blocks (a body's braces are its statement's
// level), the statements of if, while, for and function inside one another, and signs or names in a row
// (a name before a name calls a function with what follows).
void MeasureNesting(const char* begin, const char* end, int room, MeasuredText& measured) {
    struct Block {
        int statements = 0;
        bool body = false;
        const char* open = nullptr;
    };
    std::vector<Block> blocks(1);
    int brackets = 0, braces = 0, statements = 0, signs = 0, words = 0;
    std::string_view lastWord;
    bool afterName = false;
    const auto check = [&](const char* at) {
        if (brackets + braces + statements + signs + words > room)
            throw SyntaxError(at, at + 1, kTooDeeplyNested);
    };
    // A statement ends at ";" or at the brace that closes its block, unless an "else" goes on with it.
    const auto endStatement = [&](const char* next) {
        next = SkipQuietly(next, end);
        if (next < end && MatchToken(next, end, "else")) return;
        statements -= blocks.back().statements;
        blocks.back().statements = 0;
    };
    for (const char* p = begin; p < end;) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++p;
            continue;
        }
        if (c == '"' || MatchToken(p, end, "//")) {
            p = SkipQuietly(p, end);
            signs = words = 0;
            afterName = false;
            lastWord = {};
            continue;
        }
        if (c == '\'') {
            // A quoted name is a name, whatever its text holds.
            const char* at = p;
            SkipQuotedName(p, end);
            signs = 0;
            if (afterName) ++words;
            afterName = true;
            lastWord = {};
            check(at);
            continue;
        }
        if (c == '+' || c == '-') {
            ++signs;
            words = 0;
            afterName = false;
            lastWord = {};
            check(p++);
            continue;
        }
        signs = 0;
        if (IsWordChar(c)) {
            const char* w = p;
            while (p < end && IsWordChar(*p))
                ++p;
            const std::string_view word(w, static_cast<std::size_t>(p - w));
            if (IsOneOf(word, {"if", "while", "for", "function"})) {
                ++blocks.back().statements;
                ++statements;
            }
            // Keywords and word operators stand between names; they call nothing.
            const bool name = !IsOneOf(word, {"if", "then", "else", "while", "do", "for", "to", "function",
                                              "return", "stop", "stopstring", "error", "and", "or", "xor"});
            if (!name)
                words = 0;
            else if (afterName)
                ++words;
            afterName = name;
            lastWord = word;
            check(w);
            continue;
        }
        if (c == '(' || c == '[') {
            ++brackets;
            check(p);
        } else if ((c == ')' || c == ']') && brackets > 0) {
            --brackets;
        } else if (c == '{') {
            blocks.push_back({0, IsOneOf(lastWord, {"then", "else", "do"}), p});
            if (!blocks.back().body) ++braces;
            check(p);
        } else if (c == '}' && blocks.size() > 1) {
            statements -= blocks.back().statements;
            if (!blocks.back().body) --braces;
            measured.braces.emplace_back(static_cast<std::uint32_t>(blocks.back().open - begin),
                                         static_cast<std::uint32_t>(p - begin));
            blocks.pop_back();
            endStatement(p + 1);
        } else if (c == ';') {
            endStatement(p + 1);
        }
        words = 0;
        afterName = false;
        lastWord = {};
        ++p;
    }
    std::sort(measured.braces.begin(), measured.braces.end());
}

// Measures the text unless a parser of this thread has measured the text around it.
class NestingMeasure {
public:
    NestingMeasure(const char* begin, const char* end) : outer_(t_measured) {
        if (outer_ && begin >= outer_->begin && end <= outer_->end) return;
        // Offsets are kept in 32 bits; a longer text is measured without its braces.
        own_ = std::make_unique<MeasuredText>();
        MeasureNesting(begin, end, NestingGuard::Room(), *own_);
        own_->begin = begin;
        own_->end = end;
        if (end - begin >= std::ptrdiff_t{UINT32_MAX}) own_->braces.clear();
        t_measured = own_.get();
    }
    ~NestingMeasure() { t_measured = outer_; }
    NestingMeasure(const NestingMeasure&) = delete;
    NestingMeasure& operator=(const NestingMeasure&) = delete;

private:
    const MeasuredText* outer_;
    std::unique_ptr<MeasuredText> own_;
};

} // namespace

bool StripBraces(const char*& cursor, const char*& end) {
    bool removed = false;
    SkipBlanksAndComments(cursor, end);
    while (cursor < end && *cursor == '{' && end[-1] == '}' && end - cursor >= 2) {
        // Known to close at the last brace: it encloses the range; known to close before it: it does not.
        const char* close = ClosingBrace(cursor, end);
        if (close && close < end - 1) return removed;
        int depth = 0;
        // Braces inside string literals and comments do not count.
        for (const char* p = cursor + 1; !close && p < end - 1;) {
            const char* q = p;
            const char* innerEnd = end - 1;
            SkipDelimited(q, innerEnd);
            if (q == p) SkipQuotedName(q, innerEnd);
            if (q != p) {
                p = q;
                continue;
            }
            if (*p == '{')
                ++depth;
            else if (*p == '}' && --depth < 0)
                return removed;
            ++p;
        }
        ++cursor;
        --end;
        removed = true;
        SkipBlanksAndComments(cursor, end);
    }
    return removed;
}

TypeRegistry::Entry* ReadTypeName(const char*& cursor, const char* end) {
    const char* p = cursor;
    while (p < end && IsWordChar(*p))
        ++p;
    if (p == cursor) return nullptr;
    TypeRegistry::Entry* entry =
        TypeRegistry::Root().FindByName(std::string_view(cursor, static_cast<std::size_t>(p - cursor)));
    if (entry) cursor = p;
    return entry;
}

bool IsBlankText(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p)
        if (!(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r' || *p == '\0'))
            return false;
    return true;
}

bool IsIdentifier(const char* begin, const char* end) {
    if (begin >= end || !IsClassicAlpha(*begin)) return false;
    for (const char* p = begin; p < end; ++p)
        if (!IsWordChar(*p)) return false;
    return true;
}

std::uint32_t CountArrayBrackets(const char*& cursor, const char*& end) {
    std::uint32_t dims = 0;
    const char* first = cursor;
    while (cursor < end && *cursor == '[') {
        if (cursor + 1 >= end || cursor[1] != ']')
            throw SyntaxError(first, end, "Unmatched [ found in variable declaration");
        cursor += 2;
        ++dims;
    }
    SkipIgnorable(cursor, end);
    return dims;
}

Expression FindKeywordParser(const char* begin, const char* end, Scope& scope, const KType* expected,
                             NodePositions* positions) {
    if (begin >= end || !IsClassicAlpha(*begin)) return Expression();
    for (const auto& row : kStatementKeywords) {
        if (!MatchToken(begin, end, row.keyword)) continue;
        auto p = row.make(begin + std::strlen(row.keyword), end, scope, expected);
        return p->Parse(positions);
    }
    return Expression();
}

const char* FindSeparator(const char* from, const char* end, std::string_view keyword, bool countBraces) {
    int depth = 0;
    const char* p = from;
    while (p < end) {
        const char* localEnd = end;
        SkipIgnorable(p, localEnd);
        if (p >= localEnd) return nullptr;
        if (SkipQuotedName(p, localEnd)) continue;
        if (countBraces && *p == '{') {
            if (const char* close = ClosingBrace(p, localEnd)) {
                p = close + 1;
                continue;
            }
            ++depth;
        } else if (countBraces && *p == '}')
            --depth;
        else if (depth == 0 && (p == from || !IsWordChar(p[-1])) && MatchToken(p, end, keyword))
            return p;
        ++p;
    }
    return nullptr;
}

CommandParser::CommandParser(const char* begin, const char* end, Scope& scope, const KType* expected)
    : Parser(begin, end, scope, expected), block_(std::make_shared<ExpressionBlock>()) {}

// block -> { statement ( ";" | braced-group ) }; statement -> "{" block "}" | declaration | keyword-statement
//          | expression
Expression CommandParser::Parse(NodePositions* positions) {
    const NestingGuard guard(begin_, end_);
    const NestingMeasure measured(begin_, end_);
    const char* end = end_;
    const char* s = begin_;
    SkipBlanksAndComments(s, end);
    while (s < end) {
        StripBraces(s, end);
        if (s >= end) break;
        const char* c = s;
        int depth = 0;
        bool finished = false;
        while (!finished && c < end) {
            const char* scanEnd = end;
            SkipIgnorable(c, scanEnd);
            if (c >= scanEnd) {
                c = end;
                break;
            }
            // Nothing inside a quoted name ends the statement.
            if (SkipQuotedName(c, scanEnd)) continue;
            const char ch = *c;
            if (ch == '{') {
                // A block known to close before the end is stepped over; its closing brace ends the
                // statement where it brings the count back to zero.
                if (const char* close = ClosingBrace(c, scanEnd)) {
                    c = close;
                    if (depth == 0) finished = true;
                } else {
                    ++depth;
                }
            } else if (ch == '}') {
                if (--depth < 0) throw SyntaxError(s, c, "Unbalanced {} brackets");
                if (depth == 0) finished = true;
            } else if (ch == ';' && depth == 0) {
                finished = true;
            }
            if (finished && c + 1 < end && MatchToken(s, end, "if")) {
                const char* after = c + 1;
                const char* afterEnd = end;
                SkipIgnorable(after, afterEnd);
                if (after < afterEnd && MatchToken(after, afterEnd, "else")) {
                    finished = false;
                    c = after + 3;
                }
            }
            ++c;
        }
        if (depth > 0) throw SyntaxError(s, c, "Missing closing bracket }");
        const char* next = c;
        const char* ss = s;
        const char* se = c;
        if (se > ss && se[-1] == ';') --se;
        SkipBlanksAndComments(ss, se);

        const char* bs = ss;
        const char* be = se;
        const char* ts = ss;
        if (StripBraces(bs, be)) {
            CommandParser nested(bs, be, *scope_, expected_);
            block_->Add(nested.Parse(positions), ss);
        } else if (IsBlankText(ss, se) || IsIgnorableOnly(ss, se)) {
        } else if (TypeRegistry::Entry* type = ReadTypeName(ts, se)) {
            DeclarationParser declaration(ts, se, *scope_, type);
            block_->Add(declaration.Parse(positions), ss);
        } else if (Expression keyword = FindKeywordParser(ss, se, *scope_, expected_, positions);
                   keyword.IsComplete()) {
            block_->Add(keyword, ss);
        } else {
            ExpressionParser expression(ss, se, *scope_);
            Expression node = expression.Parse(positions);
            if (positions) positions->push_back(NodePosition{node, ss});
            block_->Add(node, ss);
        }
        s = next;
        SkipBlanksAndComments(s, end);
    }
    return Expression(block_);
}

} // namespace script::parser
