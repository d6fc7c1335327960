// Declarations: a type name followed by items, each declared in the scope as soon as it is read.
#pragma once

#include "script/core/parser.h"
#include "script/core/statements.h"
#include "script/core/type_registry.h"

namespace script::parser {

class DeclarationParser : public Parser {
public:
    DeclarationParser(const char* begin, const char* end, Scope& scope, TypeRegistry::Entry* type)
        : Parser(begin, end, scope, nullptr), type_(type) {}
    Expression Parse(NodePositions* positions = nullptr) override;

private:
    TypeRegistry::Entry* type_;
};

// Reads one item at the cursor and declares its variable; the cursor is left after the item.
DeclarExpression::Item ParseDeclaredItem(const char*& cursor, const char* end, Scope& scope,
                                         TypeRegistry::Entry* type, bool initialisersAllowed,
                                         NodePositions* positions);

} // namespace script::parser
