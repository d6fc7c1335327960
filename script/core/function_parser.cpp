// The function-definition parser: return type, name, parameters and the braced body.
#include "script/core/function_parser.h"

#include <algorithm>

#include "script/core/command_parser.h"
#include "script/core/custom_function.h"
#include "script/core/declaration_parser.h"
#include "script/core/error.h"
#include "script/core/tokenizer.h"

namespace script::parser {

// definition -> [ "*" ] type [ "*" ] { "[]" } name "(" [ parameter { "," parameter } ] ")" "{" body "}"
// parameter  -> type [ "*" ] name { "[]" }
std::shared_ptr<CustomFunction> ParseFunctionDefinition(const char* begin, const char* end,
                                                        FunctionTable* table) {
    const char* c = begin;
    const char* e = end;
    SkipIgnorable(c, e);
    bool reference = false;
    // A leading mark and one after the type name set the same flag, so either place alone makes
    // the return type a reference.
    if (c < e && *c == '*') {
        reference = true;
        ++c;
        SkipIgnorable(c, e);
    }
    TypeRegistry::Entry* type = ReadTypeName(c, e);
    if (!type) throw SyntaxError(c, c, "Syntax error in function declaration.");
    SkipIgnorable(c, e);
    // The printed definition writes the reference mark after the type name; both places are read.
    if (c < e && *c == '*') {
        reference = true;
        ++c;
        SkipIgnorable(c, e);
    }
    // Each bracket pair after the type adds a dimension to the return type: two pairs give dims 2,
    // and no pair gives the plain type.
    const std::uint32_t dims = CountArrayBrackets(c, e);
    const KType* returnType = reference ? type->RefTypeOfDimension(dims) : type->TypeOfDimension(dims);
    SkipIgnorable(c, e);
    // Without a parenthesis, open equals e and the rest of the text is tested as the name. If it
    // passes, the parameter loop starts at the end of the text and throws there.
    const char* open = std::find(c, e, '(');
    if (!IsIdentifier(c, open)) throw SyntaxError(c, open, "Illegal character in function name.");
    const std::string name(c, open);
    c = open;

    auto scope = std::make_unique<Scope>(table);
    std::vector<VariableRecord*> parameters;
    // Each pass skips one opening parenthesis or comma, then reads one parameter. For "(int a, int
    // b)" the first pass skips the parenthesis, the second the comma, and the third stops at the
    // closing one; "()" stops at the second test. Running out of text leaves pt null and throws,
    // so the loop is left normally only with c on the closing parenthesis.
    for (;;) {
        if (c < e && *c == ')') break;
        if (c < e && (*c == ',' || *c == '(')) ++c;
        SkipIgnorable(c, e);
        if (c < e && *c == ')') break;
        TypeRegistry::Entry* pt = c < e ? ReadTypeName(c, e) : nullptr;
        if (!pt) throw SyntaxError(c, c, "Syntax error in function declaration.");
        SkipIgnorable(c, e);
        DeclarExpression::Item item = ParseDeclaredItem(c, e, *scope, pt, false, nullptr);
        parameters.push_back(item.variable);
        SkipIgnorable(c, e);
    }
    ++c;
    SkipIgnorable(c, e);
    if (c >= e || *c != '{') throw SyntaxError(c, e, "Function body must be between curly brackets{}.");
    // The body compiles after the parameters have been declared in the scope, so their names can
    // be resolved. A syntax error leaves by exception before anything is registered.
    KProgram body = KProgram::Create(scope.get(), 0, returnType, name, "");
    body.Compile(c, e, nullptr);
    return std::make_shared<CustomFunction>(std::move(scope), std::move(body), std::move(parameters), name,
                                            "");
}

Expression FunctionParser::Parse(NodePositions*) {
    std::shared_ptr<CustomFunction> f;
    try {
        // The body is compiled against the parent of the scope's function table, whereas Define
        // below puts the finished function into the scope's own table.
        f = ParseFunctionDefinition(begin_, end_, scope_->Functions().Parent());
    } catch (const UndeclaredIdentfError& u) {
        // The new error keeps the position of the unknown identifier and appends the original
        // message.
        throw SyntaxError(u.Start(), u.End(),
                          std::string("In a function definition no Input/Output functions are supported.\n") +
                              "Only functions with a green icon are declared.\n" + u.what());
    }
    Expression node = Expression::Make<CustomFunctionExpression>(f);
    // Define throws when a parent table already has this signature; the node is then discarded and
    // the definition yields no expression.
    scope_->Functions().Define(f);
    return node;
}

std::shared_ptr<CustomFunction> ParseFunctionText(const char* begin, const char* end, FunctionTable& table) {
    const char* c = begin;
    const char* e = end;
    SkipIgnorable(c, e);
    // The marked error range is clipped to the text: for "fun" it covers 3 characters instead of
    // running past the end.
    if (!MatchToken(c, e, "function"))
        throw SyntaxError(c, c + std::min<std::ptrdiff_t>(7, e - c),
                          "Function definitions start with the keyword 'function'.");
    // Skips the eight letters of the keyword.
    return ParseFunctionDefinition(c + 8, e, &table);
}

} // namespace script::parser
