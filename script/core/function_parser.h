// Function definitions: the "function" statement and the reader of whole definition texts.
#pragma once

#include <memory>

#include "script/core/parser.h"

namespace script {
class CustomFunction;
}

namespace script::parser {

class FunctionParser : public Parser {
public:
    using Parser::Parser;
    // Defines the function in the scope's table and gives the node that stands for the definition.
    Expression Parse(NodePositions* positions = nullptr) override;
};

// Reads the text after the keyword; the function's scope sees the functions of `table`. Not registered.
std::shared_ptr<CustomFunction> ParseFunctionDefinition(const char* begin, const char* end,
                                                        FunctionTable* table);
// A whole definition text, beginning with the keyword.
std::shared_ptr<CustomFunction> ParseFunctionText(const char* begin, const char* end, FunctionTable& table);

} // namespace script::parser
