// The declaration parser and the item reader shared with function parameters.
#include "script/core/declaration_parser.h"

#include <cstring>

#include "script/core/command_parser.h"
#include "script/core/error.h"
#include "script/core/expression_parser.h"
#include "script/core/tokenizer.h"

namespace script::parser {

// declaration -> type item { "," item }
Expression DeclarationParser::Parse(NodePositions* positions) {
    // Items are declared as they are read, so a later initialiser can use an earlier item. When a
    // later item is rejected, the variables of the earlier ones have already been declared and
    // nothing here takes them back.
    auto node = std::make_shared<DeclarExpression>();
    const char* c = begin_;
    const char* end = end_;
    while (c < end) {
        node->AddItem(ParseDeclaredItem(c, end, *scope_, type_, true, positions));
        SkipIgnorable(c, end);
        if (c >= end) break;
        // An unquoted name ends at the first character that is not part of a word, so for "a b"
        // the item is just a and the stray b is rejected here.
        if (*c != ',') throw SyntaxError(c, end, "Illegal character in declaration.");
        ++c;
    }
    return Expression(node);
}

// item -> [ "*" ] ( name | "'" quoted-name "'" ) { "[]" } [ "=" expression ]
DeclarExpression::Item ParseDeclaredItem(const char*& cursor, const char* end, Scope& scope,
                                         TypeRegistry::Entry* type, bool initialisersAllowed,
                                         NodePositions* positions) {
    const char* e = end;
    SkipIgnorable(cursor, e);
    bool reference = false;
    if (cursor < e && *cursor == '*') {
        reference = true;
        ++cursor;
        SkipIgnorable(cursor, e);
    }
    const char* q = cursor;
    // The cursor stays at the start of the name while q runs ahead. If q stops at a quote without
    // having moved, the name is a quoted one; word characters before the quote, as in ab'c', are
    // an error.
    while (q < e && IsWordChar(*q))
        ++q;
    std::string name;
    if (q < e && *q == '\'') {
        if (q != cursor) throw SyntaxError(cursor, e, "unmatched ' found");
        const char* open = q;
        // The first quote after the opening one closes the name, so a quoted name cannot contain a
        // quote. It also skips the identifier check that plain names must pass.
        const char* close =
            static_cast<const char*>(std::memchr(q + 1, '\'', static_cast<std::size_t>(e - q - 1)));
        if (!close) throw SyntaxError(open, e, "Illegal character in declaration.");
        name.assign(q + 1, close);
        cursor = close + 1;
        SkipIgnorable(cursor, e);
        // A parameter of a function definition is followed by the closing parenthesis.
        const bool closesParameters = !initialisersAllowed && cursor < e && *cursor == ')';
        if (cursor < e && *cursor != ',' && *cursor != '=' && *cursor != '[' && !closesParameters)
            throw SyntaxError(cursor, e, "Illegal character in declaration.");
    } else {
        if (!IsIdentifier(cursor, q)) throw SyntaxError(cursor, q, "Invalid variable name in declaration");
        name.assign(cursor, q);
        cursor = q;
    }
    const std::uint32_t dims = CountArrayBrackets(cursor, e);
    const KType* varType = reference ? type->RefTypeOfDimension(dims) : type->TypeOfDimension(dims);

    DeclarExpression::Item item;
    // When initialisers are not allowed, an "=" is left at the cursor for the caller to deal with.
    if (initialisersAllowed && cursor < e && *cursor == '=') {
        const char* equals = cursor;
        const char* p = cursor + 1;
        // Finds the end of the initialiser before parsing it. In "x = f(a, b), y" the first comma
        // is at depth 1 and is passed over, while the second is at depth 0 and ends the
        // initialiser.
        int depth = 0;
        while (p < e) {
            // String literals are stepped over, so that a "," or a bracket inside one ends nothing.
            if (*p == '"') {
                const char* after = p;
                const char* localEnd = e;
                SkipDelimited(after, localEnd);
                p = after;
                continue;
            }
            if (SkipQuotedName(p, e)) continue;
            if (*p == '(') {
                ++depth;
            } else if (*p == ')') {
                // A ")" with no "(" before it throws at once; an "(" left open is only known after
                // the scan, from a depth above 0.
                if (--depth < 0) throw SyntaxError(equals, e, "Unmatched ')'");
            } else if (*p == ',' && depth == 0) {
                break;
            }
            ++p;
        }
        if (depth > 0) throw SyntaxError(equals, e, "Unmatched '('");
        // The variable is not declared yet, so in "x = x + 1" the x on the right cannot mean the
        // variable of this item.
        ExpressionParser expression(equals + 1, p, scope);
        item.initialiser = expression.Parse();
        if (!item.initialiser) throw SyntaxError(equals, p, "Syntax error: empty expression.");
        if (!varType->IsConvertibleFrom(item.initialiser->ResultType()))
            throw SyntaxError(equals, p, "wrong return type");
        if (positions) positions->push_back(NodePosition{item.initialiser, equals});
        // p is at the separating comma or at the end, which is where the caller goes on.
        cursor = p;
    }
    // Declared last, so a bad initialiser or a wrong type throws before this item adds its
    // variable to the scope.
    item.variable = scope.DeclareVariable(varType, name);
    return item;
}

} // namespace script::parser
