// Control-flow statement parsers: separator keywords, conditions, limits, values and their type checks.
#include "script/core/flow_parsers.h"

#include "script/core/command_parser.h"
#include "script/core/error.h"
#include "script/core/expression_parser.h"
#include "script/core/expression_tree.h"
#include "script/core/statements.h"

namespace script::parser {

namespace {

// A blank part gives no node, so that the statement's own message names what is missing.
Expression ParseExpression(const char* b, const char* e, Scope& scope) {
    // ReturnParser tests for blank text before it calls this, because a bare return is legal there
    // and gets a default value instead of an error.
    if (IsBlankText(b, e)) return Expression();
    ExpressionParser p(b, e, scope);
    return p.Parse();
}

// Parses the text from b up to e as statements with a CommandParser of its own. The block works in
// the caller's scope, and the caller's expected type and positions list go down with it.
Expression ParseBlock(const char* b, const char* e, Scope& scope, const KType* expected,
                      NodePositions* positions) {
    CommandParser p(b, e, scope, expected);
    return p.Parse(positions);
}

// Looks at the outermost node only, so an assignment buried inside a call is not reported. An
// empty expression gives false, since a dynamic_cast of null is null, and a blank condition
// therefore goes on to the completeness test.
bool IsAssignment(const Expression& e) {
    return dynamic_cast<const KAssignExpr*>(e.get()) != nullptr;
}

} // namespace

// if-statement -> "if" expression "then" block [ "else" block ]
Expression IfThenParser::Parse(NodePositions* positions) {
    // Everything from begin_ to 'then' is parsed as the condition, so begin_ must already stand
    // behind the 'if' keyword.
    const char* then = FindSeparator(begin_, end_, "then");
    if (!then) throw SyntaxError(begin_, end_, "'if' requires 'then'");
    auto node = std::make_shared<IfThenExpression>();
    Expression condition = ParseExpression(begin_, then, *scope_);
    // Tested ahead of the type check: an assignment has a result type too, and one that converts
    // to bool would pass as a condition.
    if (IsAssignment(condition))
        throw SyntaxError(begin_, then,
                          "You wrote an assignement '=' in an 'if'. Did you mean equality '=='?");
    // Completeness comes first, so that the result type is asked only of a finished condition.
    if (!condition.IsComplete() || !GetType<bool>()->IsConvertibleFrom(condition->ResultType()))
        throw SyntaxError(begin_, end_, "'if' requires boolean condition");
    // The condition is entered before the blocks are parsed, so it precedes whatever they add to
    // the same list.
    if (positions) positions->push_back(NodePosition{condition, begin_});
    node->SetPart(condition);
    // Skips the four letters of 'then'; the block starts right behind them.
    const char* afterThen = then + 4;
    const char* elsePos = FindSeparator(afterThen, end_, "else", true);
    // The node receives its parts in the order condition, then-block, else-block. Without an
    // 'else' the first block runs to end_ and the node gets two parts instead of three.
    node->SetPart(ParseBlock(afterThen, elsePos ? elsePos : end_, *scope_, expected_, positions));
    if (elsePos) node->SetPart(ParseBlock(elsePos + 4, end_, *scope_, expected_, positions));
    return Expression(node);
}

// while-statement -> "while" expression "do" block
Expression WhileParser::Parse(NodePositions* positions) {
    const char* doPos = FindSeparator(begin_, end_, "do");
    if (!doPos) throw SyntaxError(begin_, end_, "'while' requires 'do'");
    auto node = std::make_shared<WhileExpression>();
    Expression condition = ParseExpression(begin_, doPos, *scope_);
    // As in IfThenParser, this must precede the boolean check, which an assignment of a
    // convertible type would satisfy.
    if (IsAssignment(condition))
        throw SyntaxError(begin_, doPos,
                          "You wrote an assignement '=' in an 'while'. Did you mean equality '=='?");
    if (!condition.IsComplete() || !GetType<bool>()->IsConvertibleFrom(condition->ResultType()))
        throw SyntaxError(begin_, end_, "'while' requires boolean condition");
    if (positions) positions->push_back(NodePosition{condition, begin_});
    node->SetPart(condition);
    // The body is the second and last part, after the condition; doPos + 2 steps over 'do'.
    node->SetPart(ParseBlock(doPos + 2, end_, *scope_, expected_, positions));
    return Expression(node);
}

// for-statement -> "for" assignment "to" expression "do" block
Expression ForParser::Parse(NodePositions* positions) {
    const char* to = FindSeparator(begin_, end_, "to");
    if (!to) throw SyntaxError(begin_, end_, "'for' requires 'to'");
    auto node = std::make_shared<ForExpression>();
    Expression assignment = ParseExpression(begin_, to, *scope_);
    if (!assignment.IsComplete() || !IsAssignment(assignment))
        throw SyntaxError(begin_, end_, "'for' requires an assignment statement");
    // The counter must be exactly int, whereas the limit further down need only convert to int.
    if (!assignment->ResultType()->IsSameType(GetType<int>()))
        throw SyntaxError(begin_, end_, "'for' requires an integer counter variable");
    node->SetPart(assignment);
    const char* afterTo = to + 2;
    // The search begins behind 'to', so the assignment's text is not scanned for 'do'. A bad
    // assignment is reported before a missing 'do'.
    const char* doPos = FindSeparator(afterTo, end_, "do");
    if (!doPos) throw SyntaxError(begin_, end_, "'for...to' requires 'do'");
    Expression limit = ParseExpression(afterTo, doPos, *scope_);
    if (!limit.IsComplete() || !GetType<int>()->IsConvertibleFrom(limit->ResultType()))
        throw SyntaxError(begin_, end_, "'for...to' requires an integer statement");
    // Of the loop's head only the limit is entered; the assignment gets no position here.
    if (positions) positions->push_back(NodePosition{limit, afterTo});
    node->SetPart(limit);
    node->SetPart(ParseBlock(doPos + 2, end_, *scope_, expected_, positions));
    return Expression(node);
}

// return-statement -> ( "return" | "stop" | "stopstring" ) [ expression ]
Expression ReturnParser::Parse(NodePositions* positions) {
    auto node = std::make_shared<ReturnExpression>();
    Expression value;
    if (IsBlankText(begin_, end_)) {
        // A bare return yields a freshly constructed object of the expected type, or an int when
        // no type is expected.
        const KType* t = expected_ ? expected_ : GetType<int>();
        OwnedObject temp(t);
        // The constant node keeps its own copy, so temp may end with this block.
        value = Expression::Make<KConstantExpr>(temp);
        // There is no expression text to point at, so the position is the character before begin_;
        // the text must therefore not start at begin_.
        if (positions) positions->push_back(NodePosition{value, begin_ - 1});
    } else {
        value = ParseExpression(begin_, end_, *scope_);
        // Without an expected type a value of any type is accepted.
        if (value && expected_ && !expected_->IsConvertibleFrom(value->ResultType()))
            throw SyntaxError(begin_, end_, "wrong return type");
        if (positions) positions->push_back(NodePosition{value, begin_});
    }
    node->SetValue(value);
    return Expression(node);
}

// error-statement -> "error" expression
Expression ErrorParser::Parse(NodePositions* positions) {
    auto node = std::make_shared<ErrorExpression>();
    Expression message = ParseExpression(begin_, end_, *scope_);
    // The null test guards the call to ResultType() and gives a bare 'error' the same message as a
    // value that does not convert to a string.
    if (!message || !GetType<std::string>()->IsConvertibleFrom(message->ResultType()))
        throw SyntaxError(begin_, end_, "Keyword error needs a string. ");
    if (positions) positions->push_back(NodePosition{message, begin_});
    node->SetValue(message);
    return Expression(node);
}

} // namespace script::parser
