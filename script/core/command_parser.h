// The command parser: a range of script text to a statement block, and the scanning helpers of all
// statement parsers.
#pragma once

#include <memory>

#include "script/core/parser.h"
#include "script/core/statements.h"
#include "script/core/type_registry.h"

namespace script::parser {

class CommandParser : public Parser {
public:
    CommandParser(const char* begin, const char* end, Scope& scope, const KType* expected);
    // The block's handle; throws on the first error.
    Expression Parse(NodePositions* positions = nullptr) override;

private:
    std::shared_ptr<ExpressionBlock> block_;
};

// Moves the cursor past a string literal or a line comment that starts there.
void SkipDelimited(const char*& cursor, const char*& end);
// Blanks, literals and comments, until nothing moves; trailing blanks leave the range's end.
void SkipIgnorable(const char*& cursor, const char*& end);
// Moves the cursor past a quoted name ('...') that starts there: the scanners that look for the end of a
// statement or block see no ";", brace, quote or "//" inside one. False (nothing moved) when none starts.
bool SkipQuotedName(const char*& cursor, const char* end);
// Removes pairs of braces that enclose the whole range (blanks and comments around them skipped); true
// when one was removed.
bool StripBraces(const char*& cursor, const char*& end);
// The registry entry of the type named by the word at the cursor (moved past it), or null.
TypeRegistry::Entry* ReadTypeName(const char*& cursor, const char* end);
bool IsBlankText(const char* begin, const char* end);
bool IsIdentifier(const char* begin, const char* end);
// Counts the "[]" pairs at the cursor, then skips ignorable text.
std::uint32_t CountArrayBrackets(const char*& cursor, const char*& end);
// The node of the statement keyword that starts the text, parsed by its parser; empty when none matches.
Expression FindKeywordParser(const char* begin, const char* end, Scope& scope, const KType* expected,
                             NodePositions* positions);
// The first place from `from` where the separator keyword stands as a whole word, literals and comments
// and quoted names skipped; with countBraces only outside braces. Null when there is none.
const char* FindSeparator(const char* from, const char* end, std::string_view keyword,
                          bool countBraces = false);

} // namespace script::parser
