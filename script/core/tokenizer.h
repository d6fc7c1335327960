// The tokenizer: turns the text of one expression into tokens and resolves their names against a scope.
#pragma once

#include <climits>
#include <string_view>
#include <vector>

#include "script/core/function.h"
#include "script/core/scope.h"

namespace script::parser {

enum class TokenKind { identifier, constant, variable, function, op, separator, bracket };

struct OperatorClass {
    bool prefix = false; // searched from the left
    bool infix = false;  // needs an operand on its left
    int rank = INT_MAX;  // classes of equal rank match the same operator tokens
};

struct Token {
    // The token's text; for a string literal or a quoted name the text between the delimiters.
    const char* begin = nullptr;
    const char* end = nullptr;
    int parenDepth = 0;
    int bracketDepth = 0;
    bool isString = false;
    bool isQuotedName = false;
    OperatorClass opClass;
    TokenKind kind = TokenKind::identifier;
    VariableRecord* variable = nullptr;
    ObjectPtr constant;
    FunctionList candidates;

    std::string_view Text() const { return std::string_view(begin, static_cast<std::size_t>(end - begin)); }
    // Turns a string literal into a constant and a name into a variable or function token.
    void Resolve(const Scope& scope);
};

// The precedence classes in the order the parser tries them.
extern const std::vector<OperatorClass> OperatorClasses;

// The text at pos starts with token, case-blind; a token ending in a word character matches only when no
// word character follows.
bool MatchToken(const char* pos, const char* end, std::string_view token);
// Moves start over white space; then, if anything is left, end back over white space.
void SkipBlanks(const char*& start, const char*& end);
bool IsWordChar(char c);
bool IsClassicDigit(char c);
bool IsClassicAlpha(char c);

// The end of the line that `from` is on: its first CR or LF, or `end`. A CR LF is one line end, whose LF
// then reads as a blank; a CR alone ends a line as an LF does.
const char* LineEnd(const char* from, const char* end);
// The line ends in [from, to): CR LF, CR and LF count one each. `from` is not the LF of a CR LF.
std::size_t CountLineEnds(const char* from, const char* to);

// The closing double quote of a string literal whose body starts at `from`: the first quote not escaped
// by an odd run of tildes; null when there is none.
const char* FindClosingQuote(const char* from, const char* end);

// Tokenizes [begin, end); end is moved back over trailing blanks. Raises SyntaxError.
std::vector<Token> Tokenize(const char* begin, const char*& end);

} // namespace script::parser
