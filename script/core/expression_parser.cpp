// The expression parser: operators by precedence class, calls, indexed variables and constants.
#include "script/core/expression_parser.h"

#include "foundation/arg_string.h"
#include "script/core/call_resolution.h"
#include "script/core/error.h"
#include "script/core/expression_tree.h"

namespace script::parser {

Parser::~Parser() = default;

namespace {
thread_local int t_nesting = 0;
} // namespace

NestingGuard::NestingGuard(const char* begin, const char* end) {
    if (t_nesting >= kMaxDepth) throw SyntaxError(begin, end, "The script is nested too deeply.");
    ++t_nesting;
}

NestingGuard::~NestingGuard() {
    --t_nesting;
}

ScriptRunNesting::ScriptRunNesting() {
    if (t_nesting + kLevels > NestingGuard::kMaxDepth) throw KError("The script is nested too deeply.");
    t_nesting += kLevels;
}

ScriptRunNesting::~ScriptRunNesting() {
    t_nesting -= kLevels;
}

ExpressionParser::ExpressionParser(const char* begin, const char* end, Scope& scope)
    : Parser(begin, end, scope, nullptr), functions_(&scope.Functions()) {}

void ExpressionParser::Tokenize() {
    tokens_ = parser::Tokenize(begin_, end_);
}

const char* ExpressionParser::StartOf(Index i) const {
    return i < tokens_.size() ? tokens_[i].begin : end_;
}
const char* ExpressionParser::EndOf(Index i) const {
    return i < tokens_.size() ? tokens_[i].end : end_;
}

// expression -> tokens resolved against the scope, then range
Expression ExpressionParser::Parse(NodePositions*) {
    Tokenize();
    if (tokens_.empty()) return Expression();
    for (auto& t : tokens_)
        t.Resolve(*scope_);
    return ParseRange(0, tokens_.size(), Depth{});
}

// range -> "(" range ")" | operator-expression | call | variable | constant
Expression ExpressionParser::ParseRange(Index b, Index e, Depth depth) {
    const NestingGuard guard(StartOf(b), EndOf(e > b ? e - 1 : b));
    if (b >= e) throw SyntaxError(StartOf(b), EndOf(b), "Syntax error: empty expression.");
    for (Index i = b; i < e; ++i)
        if (tokens_[i].parenDepth < depth.paren || tokens_[i].bracketDepth < depth.square)
            throw SyntaxError(StartOf(b), StartOf(e - 1), "Syntax error.");
    const Index firstBracket = b;
    StripBrackets(b, e, depth, false);
    if (b >= e)
        throw SyntaxError(StartOf(firstBracket), EndOf(firstBracket), "Syntax error: empty expression.");
    Expression node = ParseOperator(b, e, depth);
    if (!node.IsComplete()) node = ParseCall(b, e, depth);
    if (!node.IsComplete()) node = ParseVariable(b, e, depth);
    if (!node.IsComplete()) node = ParseConstant(b, e);
    if (!node.IsComplete()) throw KError("Unknown error during compilation.");
    return node;
}

bool ExpressionParser::StripBrackets(Index& b, Index& e, Depth& depth, bool square, int* removed) {
    const char* open = square ? "[" : "(";
    const char* close = square ? "]" : ")";
    while (e > b + 1 && tokens_[b].kind == TokenKind::bracket && tokens_[b].Text() == open &&
           tokens_[e - 1].kind == TokenKind::bracket && tokens_[e - 1].Text() == close) {
        Depth inner = depth;
        (square ? inner.square : inner.paren) += 1;
        for (Index i = b + 1; i + 1 < e; ++i)
            if (tokens_[i].parenDepth < inner.paren || tokens_[i].bracketDepth < inner.square) return false;
        const Token& first = tokens_[b];
        const Token& last = tokens_[e - 1];
        ++b;
        --e;
        depth = inner;
        if (removed) ++*removed;
        const bool crossed =
            square ? first.parenDepth != last.parenDepth : first.bracketDepth != last.bracketDepth;
        if (crossed)
            throw SyntaxError(StartOf(b), EndOf(e > b ? e - 1 : b),
                              std::string("No matching bracket found for '") + (square ? ")" : "]") + "'.");
    }
    return true;
}

Expression ExpressionParser::BuildCall(std::string_view name, const FunctionList& candidates,
                                       const std::vector<Expression>& args, bool isOperator, Index b,
                                       Index e) {
    try {
        return ResolveCall(name, candidates, args, isOperator);
    } catch (const PlainMessage& m) {
        throw SyntaxError(StartOf(b), EndOf(e - 1), m.text);
    }
}

// operator-expression -> range op range | sign range, tried class by class from the weakest
Expression ExpressionParser::ParseOperator(Index b, Index e, Depth depth) {
    for (const OperatorClass& cls : OperatorClasses) {
        Index pos = e;
        if (cls.prefix) {
            for (Index i = b; i < e; ++i)
                if (tokens_[i].kind == TokenKind::op && tokens_[i].opClass.rank == cls.rank &&
                    AtDepth(tokens_[i], depth)) {
                    pos = i;
                    break;
                }
        } else {
            for (Index i = e; i-- > b;)
                if (tokens_[i].kind == TokenKind::op && tokens_[i].opClass.rank == cls.rank &&
                    AtDepth(tokens_[i], depth)) {
                    pos = i;
                    break;
                }
        }
        if (pos == e) continue;
        const Token& op = tokens_[pos];
        if (cls.rank == 0) {
            const auto fail = [&] {
                throw SyntaxError(StartOf(b), EndOf(e - 1), "Assignment needs a left and a right member.");
            };
            if (pos == b) fail();
            Expression left = ParseVariable(b, pos, depth);
            if (!left.IsComplete()) fail();
            if (pos + 1 >= e) fail();
            Expression right = ParseRange(pos + 1, e, depth);
            try {
                return MakeAssignment(left, right);
            } catch (const PlainMessage& m) {
                throw SyntaxError(StartOf(b), EndOf(e - 1), m.text);
            }
        }
        FunctionList candidates;
        if (cls.infix) {
            if (pos == b) continue;
            if (Expression chain = ParseChain(b, e, depth, cls.rank); chain) return chain;
            Expression left = ParseRange(b, pos, depth);
            if (pos + 1 >= e) continue;
            Expression right = ParseRange(pos + 1, e, depth);
            functions_->CollectOverloads(op.Text(), candidates);
            return BuildCall(op.Text(), candidates, {left, right}, true, b, e);
        }
        // A sign that does not start its range stands right after another operator or ends the range
        // (a - -b, a -): such input is refused rather than built as something other than it reads.
        if (pos != b)
            throw SyntaxError(StartOf(b), EndOf(e - 1),
                              "Syntax error: a sign after an operator needs parentheses, as in a - (-b).");
        std::vector<Expression> args;
        if (pos + 1 < e) args.push_back(ParseRange(pos + 1, e, depth));
        functions_->CollectOverloads(op.Text(), candidates);
        return BuildCall(op.Text(), candidates, args, true, b, e);
    }
    return Expression();
}

// chain -> range op range { op range }, every op of one infix class: read as ((range op range) op range)...
Expression ExpressionParser::ParseChain(Index b, Index e, Depth depth, int rank) {
    std::vector<Index> ops;
    for (Index i = b; i < e; ++i)
        if (tokens_[i].kind == TokenKind::op && tokens_[i].opClass.rank == rank && AtDepth(tokens_[i], depth))
            ops.push_back(i);
    if (ops.size() < 2 || ops.front() == b || ops.back() + 1 >= e) return Expression();
    for (std::size_t k = 1; k < ops.size(); ++k)
        if (ops[k] == ops[k - 1] + 1) return Expression();
    // Operands, calls and their errors come in the order the nested split meets them: leftmost first,
    // each call's range reaching from b to the end of its right operand.
    const auto endOf = [&](std::size_t k) { return k + 1 < ops.size() ? ops[k + 1] : e; };
    FunctionList candidates;
    Expression left = ParseRange(b, ops[0], depth);
    Expression right = ParseRange(ops[0] + 1, endOf(0), depth);
    functions_->CollectOverloads(tokens_[ops[0]].Text(), candidates);
    auto chain = std::make_shared<KOperatorChainExpr>(
        BuildCall(tokens_[ops[0]].Text(), candidates, {left, right}, true, b, endOf(0)));
    for (std::size_t k = 1; k < ops.size(); ++k) {
        right = ParseRange(ops[k] + 1, endOf(k), depth);
        candidates.clear();
        functions_->CollectOverloads(tokens_[ops[k]].Text(), candidates);
        chain->AppendStep(
            BuildCall(tokens_[ops[k]].Text(), candidates, {chain->LinkToLast(), right}, true, b, endOf(k)));
    }
    return Expression(chain);
}

// call -> function [ "(" ] [ range { "," range } ] [ ")" ]
Expression ExpressionParser::ParseCall(Index b, Index e, Depth depth) {
    Index f = e;
    for (Index i = b; i < e; ++i)
        if (tokens_[i].kind == TokenKind::function && AtDepth(tokens_[i], depth)) {
            f = i;
            break;
        }
    if (f == e || f != b) return Expression();
    const Token& name = tokens_[f];
    if (b + 1 == e) return BuildCall(name.Text(), name.candidates, {}, false, b, e);
    Index ab = b + 1, ae = e;
    Depth inner = depth;
    int removed = 0;
    if (!StripBrackets(ab, ae, inner, false, &removed) && removed == 0)
        throw SyntaxError(StartOf(b + 1), EndOf(e - 1),
                          "Unexpected token \"" + std::string(StartOf(b + 1), EndOf(e - 1)) + "\".");
    std::vector<Expression> args;
    Index start = ab;
    for (Index i = ab; i < ae; ++i) {
        if (tokens_[i].kind == TokenKind::separator && tokens_[i].Text() == "," &&
            AtDepth(tokens_[i], inner)) {
            args.push_back(ParseRange(start, i, inner));
            start = i + 1;
        }
    }
    if (start < ae) args.push_back(ParseRange(start, ae, inner));
    return BuildCall(name.Text(), name.candidates, args, false, b, e);
}

// variable -> name [ "[" range { "][" range } "]" ]
Expression ExpressionParser::ParseVariable(Index b, Index e, Depth depth) {
    Index v = e;
    for (Index i = b; i < e; ++i)
        if (tokens_[i].kind == TokenKind::variable && AtDepth(tokens_[i], depth)) {
            v = i;
            break;
        }
    if (v == e || v != b) return Expression();
    VariableRecord* variable = tokens_[v].variable;
    if (b + 1 == e) {
        try {
            return MakeVariableReference(variable, {});
        } catch (const PlainMessage& m) {
            throw SyntaxError(StartOf(b), EndOf(e - 1), m.text);
        }
    }
    Index ib = b + 1, ie = e;
    Depth inner = depth;
    const char* rangeText = StartOf(b) - (tokens_[b].isQuotedName ? 1 : 0);
    const std::string whole(rangeText, EndOf(e - 1) + (tokens_[e - 1].isString ? 1 : 0));
    if (!StripBrackets(ib, ie, inner, true))
        throw SyntaxError(StartOf(b), EndOf(e - 1), "Unexpected token \"" + whole + "\".");
    if (inner.square != depth.square + 1)
        throw SyntaxError(StartOf(b), EndOf(e - 1), "Too much \"[]\" brackets.");
    std::vector<Expression> indices;
    Index start = ib;
    for (Index i = ib; i < ie; ++i) {
        if (tokens_[i].kind == TokenKind::separator && tokens_[i].Text() == "][" &&
            AtDepth(tokens_[i], inner)) {
            indices.push_back(ParseRange(start, i, inner));
            start = i + 1;
        }
    }
    indices.push_back(ParseRange(start, ie, inner));
    try {
        return MakeVariableReference(variable, indices);
    } catch (const PlainMessage& m) {
        throw SyntaxError(StartOf(b), EndOf(e - 1), m.text);
    }
}

// constant -> number | string
Expression ExpressionParser::ParseConstant(Index b, Index e) {
    if (e == b + 1 && tokens_[b].kind == TokenKind::constant && tokens_[b].constant)
        return Expression::Make<KConstantExpr>(*tokens_[b].constant);
    throw SyntaxError(StartOf(b), EndOf(e - 1), "Syntax error.");
}

Expression ExpressionParser::MakeAssignment(const Expression& target, const Expression& source) {
    auto node = std::make_shared<KAssignExpr>();
    node->BindArgument(target);
    node->BindArgument(source);
    return Expression(node);
}

Expression ExpressionParser::MakeVariableReference(VariableRecord* variable,
                                                   const std::vector<Expression>& indices) {
    auto node = std::make_shared<KVariableExpr>(variable);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const KType* current = node->ResultType();
        const int number = static_cast<int>(i + 1);
        if (!current->HasLength()) {
            ArgString text("Variable '%1' cannot have %2 indices.");
            text.Arg(variable->name).Arg(number);
            throw PlainMessage{text.Text()};
        }
        const KType* indexType = current->IndexType();
        if (indexType && !indices[i]->ResultType()->IsSameType(indexType)) {
            ArgString text("Index of type %1 is requiered for index %3 of variable '%2'.");
            text.Arg(indexType->TypeName()).Arg(variable->name).Arg(number);
            throw PlainMessage{text.Text()};
        }
        node->BindArgument(indices[i]);
    }
    return Expression(node);
}

} // namespace script::parser
