// The parsers of the statements that begin with if, while, for, return (stop, stopstring) and error.
#pragma once

#include "script/core/parser.h"

namespace script::parser {

class IfThenParser : public Parser {
public:
    using Parser::Parser;
    Expression Parse(NodePositions* positions = nullptr) override;
};

class WhileParser : public Parser {
public:
    using Parser::Parser;
    Expression Parse(NodePositions* positions = nullptr) override;
};

class ForParser : public Parser {
public:
    using Parser::Parser;
    Expression Parse(NodePositions* positions = nullptr) override;
};

class ReturnParser : public Parser {
public:
    using Parser::Parser;
    Expression Parse(NodePositions* positions = nullptr) override;
};

class ErrorParser : public Parser {
public:
    using Parser::Parser;
    Expression Parse(NodePositions* positions = nullptr) override;
};

} // namespace script::parser
