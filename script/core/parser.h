// The base of every statement and expression parser, and the node positions the debugger shows.
#pragma once

#include <string>
#include <vector>

#include "script/core/expression.h"
#include "script/core/scope.h"

namespace script::parser {

// One place where the debugger can stand: a node and where its text starts.
struct NodePosition {
    Expression node;
    const char* position = nullptr;
    int line = -1; // the script editor fills it in
    bool breakpoint = false;
};
using NodePositions = std::vector<NodePosition>;

// A message raised by a node builder; the parse step that called the builder turns it into a SyntaxError
// over its own range.
struct PlainMessage {
    std::string text;
};

// What every kind of nesting past the limit is refused with.
inline constexpr const char* kTooDeeplyNested = "The script is nested too deeply.";

// Counts the parse levels of the running thread; text nested deeper than a stack can carry is refused
// with a SyntaxError over the range instead of overflowing the stack.
class NestingGuard {
public:
    static constexpr int kMaxDepth = 2000;
    // The levels still free on this thread.
    static int Room();
    NestingGuard(const char* begin, const char* end);
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// Every program run holds levels of the same count while it runs, since a run started from a running
// program (runscript, an import's scripts) stacks a compiler and an evaluator; beyond the limit it raises
// KError "The script is nested too deeply." instead of overflowing the stack.
class ScriptRunNesting {
public:
    // One nested run weighs as much stack as this many parse levels.
    static constexpr int kLevels = 20;
    ScriptRunNesting();
    ~ScriptRunNesting();
    ScriptRunNesting(const ScriptRunNesting&) = delete;
    ScriptRunNesting& operator=(const ScriptRunNesting&) = delete;
};

class Parser {
public:
    // The caller keeps the text alive while parsing. expected: the type `return` values must convert to.
    Parser(const char* begin, const char* end, Scope& scope, const KType* expected)
        : begin_(begin), end_(end), scope_(&scope), expected_(expected) {}
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    virtual ~Parser();

    virtual Expression Parse(NodePositions* positions) = 0;

protected:
    const char* begin_;
    const char* end_;
    Scope* scope_;
    const KType* expected_;
};

} // namespace script::parser
