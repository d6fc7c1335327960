// The command parser: statement splitting at ";" and braces, if-else joining, keyword dispatch.
#include "script/core/command_parser.h"

#include <cstring>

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
        const char* nl = static_cast<const char*>(
            std::memchr(cursor + 2, '\n', static_cast<std::size_t>(end - cursor - 2)));
        cursor = nl ? nl + 1 : end;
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

} // namespace

bool StripBraces(const char*& cursor, const char*& end) {
    bool removed = false;
    SkipBlanksAndComments(cursor, end);
    while (cursor < end && *cursor == '{' && end[-1] == '}' && end - cursor >= 2) {
        int depth = 0;
        // Braces inside string literals and comments do not count.
        for (const char* p = cursor + 1; p < end - 1;) {
            const char* q = p;
            const char* innerEnd = end - 1;
            SkipDelimited(q, innerEnd);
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
        if (countBraces && *p == '{')
            ++depth;
        else if (countBraces && *p == '}')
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
            const char ch = *c;
            if (ch == '{') {
                ++depth;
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
