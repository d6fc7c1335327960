// The expression parser: operators by precedence class, calls, indexed variables and constants.
#include "script/core/expression_parser.h"

#include "foundation/arg_string.h"
#include "script/core/call_resolution.h"
#include "script/core/error.h"
#include "script/core/expression_tree.h"

namespace script::parser {

// Turns the text of one expression into a tree of Expression nodes. Parse cuts the text into
// tokens, resolves them against the scope, links the tokens of each bracket level and gives the
// whole range to ParseRange, which strips parentheses and then tries operator, call, variable and
// constant. These split their range at operators or separators and call ParseRange again for the
// parts. Ranges are half-open pairs of token indices and travel with their bracket depth, so the
// tokens and links have to be complete before the first ParseRange. A nesting count per thread
// bounds the recursion.
Parser::~Parser() = default;

namespace {
// One count per thread, drawn on by both NestingGuard and ScriptRunNesting, so nested parsing and
// nested script runs share a single limit.
thread_local int t_nesting = 0;
} // namespace

// Checks before it counts: when this throws, the object was not constructed, its destructor does
// not run, and the count stays balanced.
NestingGuard::NestingGuard(const char* begin, const char* end) {
    if (t_nesting >= kMaxDepth) throw SyntaxError(begin, end, kTooDeeplyNested);
    ++t_nesting;
}

int NestingGuard::Room() {
    return kMaxDepth - t_nesting;
}

NestingGuard::~NestingGuard() {
    --t_nesting;
}

ScriptRunNesting::ScriptRunNesting() {
    if (t_nesting + kLevels > NestingGuard::kMaxDepth) throw KError(kTooDeeplyNested);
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

// An index past the last token stands for the end of the text, so errors about something missing
// there still get a position.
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
    // Resolved before linking, because LinkTokens reads each token's kind and operator rank and
    // nothing refreshes the links afterwards.
    for (auto& t : tokens_)
        t.Resolve(*scope_);
    LinkTokens();
    return ParseRange(0, tokens_.size(), Depth{});
}

// Builds the tables that let a search jump over bracketed groups. In a + (b + c) + d the tokens
// are numbered 0 to 8: from the opening bracket at 2 the next operator is the one at 7, while from
// b at 3 it is the one at 4.
void ExpressionParser::LinkTokens() {
    const Index n = tokens_.size();
    // Links hold 32-bit indices and kNone is the largest such value, so the token count has to
    // stay below it.
    if (n >= kNone) throw KOutOfMemory();
    const auto opens = [&](Index i) {
        return tokens_[i].kind == TokenKind::bracket &&
               (*tokens_[i].begin == '(' || *tokens_[i].begin == '[');
    };
    partner_.assign(n, kNone);
    // One stack per bracket kind: crossing pairs such as ( [ ) ] are each matched within their own
    // kind, and StripBrackets can tell the crossing from the depths. Unmatched brackets keep
    // kNone.
    std::vector<Link> parens, squares;
    std::array<bool, kRanks> present{};
    for (Index i = 0; i < n; ++i) {
        const Token& t = tokens_[i];
        if (t.kind == TokenKind::bracket) {
            std::vector<Link>& open = *t.begin == '(' || *t.begin == ')' ? parens : squares;
            if (opens(i)) {
                open.push_back(static_cast<Link>(i));
            } else if (!open.empty()) {
                partner_[i] = open.back();
                partner_[open.back()] = static_cast<Link>(i);
                open.pop_back();
            }
        } else if (t.kind == TokenKind::op && t.opClass.rank >= 0 &&
                   static_cast<std::size_t>(t.opClass.rank) < kRanks) {
            present[static_cast<std::size_t>(t.opClass.rank)] = true;
        }
    }
    // Along a level: past a group forwards from its opening bracket, backwards from its closing one.
    const auto after = [&](Index i) -> Index {
        return opens(i) && partner_[i] != kNone ? partner_[i] + 1 : i + 1;
    };
    const auto behind = [&](Index i) -> Index {
        return tokens_[i].kind == TokenKind::bracket && !opens(i) && partner_[i] != kNone ? partner_[i] : i;
    };
    const auto link = [&](std::vector<Link>& next, std::vector<Link>* previous, const auto& is) {
        next.assign(n, kNone);
        // Filled from the back, since each entry copies one further on; the previous table copies
        // earlier entries and is filled from the front.
        for (Index i = n; i-- > 0;)
            next[i] = is(tokens_[i]) ? static_cast<Link>(i) : after(i) < n ? next[after(i)] : kNone;
        if (!previous) return;
        previous->assign(n, kNone);
        for (Index i = 0; i < n; ++i)
            (*previous)[i] = is(tokens_[i])  ? static_cast<Link>(i)
                             : behind(i) > 0 ? (*previous)[behind(i) - 1]
                                             : kNone;
    };
    for (std::size_t r = 0; r < kRanks; ++r) {
        nextOperator_[r].clear();
        previousOperator_[r].clear();
        if (!present[r]) continue;
        link(nextOperator_[r], &previousOperator_[r], [r](const Token& t) {
            return t.kind == TokenKind::op && t.opClass.rank == static_cast<int>(r);
        });
    }
    link(nextSeparator_, nullptr, [](const Token& t) { return t.kind == TokenKind::separator; });
}

ExpressionParser::Index ExpressionParser::FirstOperator(Index b, Index e, Depth depth, int rank) const {
    const std::vector<Link>& next = nextOperator_[static_cast<std::size_t>(rank)];
    if (b >= e || next.empty()) return e;
    // A link can lead out of the range, as from the last token in a group to an operator behind
    // the group, so each hit is tested against e and the depth.
    for (Index i = next[b]; i != kNone && i < e; i = i + 1 < e ? next[i + 1] : kNone)
        if (AtDepth(tokens_[i], depth)) return i;
    return e;
}

ExpressionParser::Index ExpressionParser::LastOperator(Index b, Index e, Depth depth, int rank) const {
    const std::vector<Link>& previous = previousOperator_[static_cast<std::size_t>(rank)];
    if (b >= e || previous.empty()) return e;
    for (Index i = previous[e - 1]; i != kNone && i >= b; i = i > b ? previous[i - 1] : kNone)
        if (AtDepth(tokens_[i], depth)) return i;
    return e;
}

ExpressionParser::Index ExpressionParser::NextSeparator(Index i, Index e, Depth depth,
                                                        std::string_view text) const {
    if (i >= e) return e;
    // Commas and "][" share one table, so the text is compared as well.
    for (Index j = nextSeparator_[i]; j != kNone && j < e; j = j + 1 < e ? nextSeparator_[j + 1] : kNone)
        if (AtDepth(tokens_[j], depth) && tokens_[j].Text() == text) return j;
    return e;
}

// range -> "(" range ")" | operator-expression | call | variable | constant
Expression ExpressionParser::ParseRange(Index b, Index e, Depth depth) {
    const NestingGuard guard(StartOf(b), EndOf(e > b ? e - 1 : b));
    if (b >= e) throw SyntaxError(StartOf(b), EndOf(b), "Syntax error: empty expression.");
    // No token of the range lies outside its depth: a range is handed on only at the depth of a split token
    // or of brackets found to enclose it, so that is not looked at again token by token here.
    const Index firstBracket = b;
    // The result is not needed: (a) + (b) stays as it is and is split at its operator below, while
    // (a) becomes a.
    StripBrackets(b, e, depth, false);
    // Reached by (), where b has moved past the opening bracket; the error therefore points at the
    // bracket saved before stripping.
    if (b >= e)
        throw SyntaxError(StartOf(firstBracket), EndOf(firstBracket), "Syntax error: empty expression.");
    // An empty handle means the range has another form and the next one is tried. Operators go
    // first because a range such as f(a) + b also begins like a call.
    Expression node = ParseOperator(b, e, depth);
    if (!node.IsComplete()) node = ParseCall(b, e, depth);
    if (!node.IsComplete()) node = ParseVariable(b, e, depth);
    if (!node.IsComplete()) node = ParseConstant(b, e);
    if (!node.IsComplete()) throw KError("Unknown error during compilation.");
    return node;
}

// Moves b, e and depth inwards one pair at a time. For ((a)), tokens 0 to 4, the range [0, 5)
// becomes [2, 3) with a parenthesis depth two higher. On false the pairs already removed stay
// removed, as with ((a) + (b)), which loses its outer pair.
bool ExpressionParser::StripBrackets(Index& b, Index& e, Depth& depth, bool square, int* removed) {
    const char* open = square ? "[" : "(";
    const char* close = square ? "]" : ")";
    while (e > b + 1 && tokens_[b].kind == TokenKind::bracket && tokens_[b].Text() == open &&
           tokens_[e - 1].kind == TokenKind::bracket && tokens_[e - 1].Text() == close) {
        Depth inner = depth;
        (square ? inner.square : inner.paren) += 1;
        // The first bracket opens the range's level, so the pair encloses the whole range exactly when that
        // bracket closes at the last token or later.
        if (partner_[b] < e - 1) return false;
        const Token& first = tokens_[b];
        const Token& last = tokens_[e - 1];
        ++b;
        --e;
        depth = inner;
        if (removed) ++*removed;
        // A pair whose ends differ in depth of the other bracket kind has an unbalanced bracket of
        // that kind inside, and the message names that other kind.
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
        // For an infix class the last operator becomes the root, which groups to the left: a - b -
        // c splits into a - b and c. A prefix class is split at its first operator.
        const Index pos =
            cls.prefix ? FirstOperator(b, e, depth, cls.rank) : LastOperator(b, e, depth, cls.rank);
        if (pos == e) continue;
        const Token& op = tokens_[pos];
        // Rank 0 is the assignment. Its left side goes to ParseVariable and not to ParseRange, so
        // (a) = 1 is refused.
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
            // Tried first because splitting at the last operator recurses once per operator, so a
            // long sum would use up the nesting limit.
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
    // For a - b - c, tokens 0 to 4, ops becomes {1, 3}; the right operands are then [2, 3) and [4,
    // 5), and the calls cover [0, 3) and [0, 5).
    std::vector<Index> ops;
    for (Index i = FirstOperator(b, e, depth, rank); i < e; i = FirstOperator(i + 1, e, depth, rank)) {
        // An operand missing at the front or between two operators: no chain.
        if (i == (ops.empty() ? b : ops.back() + 1)) return Expression();
        ops.push_back(i);
    }
    if (ops.size() < 2 || ops.back() + 1 >= e) return Expression();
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
        // The link is made while the previous step is still the last one; AppendStep requires it
        // as the new call's first argument.
        chain->AppendStep(
            BuildCall(tokens_[ops[k]].Text(), candidates, {chain->LinkToLast(), right}, true, b, endOf(k)));
    }
    return Expression(chain);
}

// call -> function [ "(" ] [ range { "," range } ] [ ")" ]
Expression ExpressionParser::ParseCall(Index b, Index e, Depth depth) {
    // A call only when the range's first token is the first name of a function at its depth.
    if (tokens_[b].kind != TokenKind::function || !AtDepth(tokens_[b], depth)) return Expression();
    const Token& name = tokens_[b];
    if (b + 1 == e) return BuildCall(name.Text(), name.candidates, {}, false, b, e);
    // The parentheses are optional: f a, b reads like f(a, b).
    Index ab = b + 1, ae = e;
    Depth inner = depth;
    int removed = 0;
    // False with no pair removed means first and last brackets of two pairs, as in f(a)(b). In
    // f((a), (b)) the outer pair is removed first, so the later false is no error.
    if (!StripBrackets(ab, ae, inner, false, &removed) && removed == 0)
        throw SyntaxError(StartOf(b + 1), EndOf(e - 1),
                          "Unexpected token \"" + std::string(StartOf(b + 1), EndOf(e - 1)) + "\".");
    std::vector<Expression> args;
    Index start = ab;
    for (Index i = NextSeparator(ab, ae, inner, ","); i < ae; i = NextSeparator(i + 1, ae, inner, ",")) {
        args.push_back(ParseRange(start, i, inner));
        start = i + 1;
    }
    // f() leaves an empty range and passes no argument, while f(a,,b) hands an empty range to
    // ParseRange, which throws.
    if (start < ae) args.push_back(ParseRange(start, ae, inner));
    return BuildCall(name.Text(), name.candidates, args, false, b, e);
}

// variable -> name [ "[" range { "][" range } "]" ]
Expression ExpressionParser::ParseVariable(Index b, Index e, Depth depth) {
    if (tokens_[b].kind != TokenKind::variable || !AtDepth(tokens_[b], depth)) return Expression();
    VariableRecord* variable = tokens_[b].variable;
    if (b + 1 == e) {
        try {
            return MakeVariableReference(variable, {});
        } catch (const PlainMessage& m) {
            throw SyntaxError(StartOf(b), EndOf(e - 1), m.text);
        }
    }
    Index ib = b + 1, ie = e;
    Depth inner = depth;
    if (!StripBrackets(ib, ie, inner, true)) {
        const char* rangeText = StartOf(b) - (tokens_[b].isQuotedName ? 1 : 0);
        const std::string whole(rangeText, EndOf(e - 1) + (tokens_[e - 1].isString ? 1 : 0));
        throw SyntaxError(StartOf(b), EndOf(e - 1), "Unexpected token \"" + whole + "\".");
    }
    // Exactly one pair may enclose the indices: a[[1]] is refused, and so is a name followed by
    // tokens without brackets.
    if (inner.square != depth.square + 1)
        throw SyntaxError(StartOf(b), EndOf(e - 1), "Too much \"[]\" brackets.");
    std::vector<Expression> indices;
    Index start = ib;
    for (Index i = NextSeparator(ib, ie, inner, "]["); i < ie; i = NextSeparator(i + 1, ie, inner, "][")) {
        indices.push_back(ParseRange(start, i, inner));
        start = i + 1;
    }
    // Unconditional, unlike in ParseCall, so a[] reaches ParseRange with an empty range and is
    // refused.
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
        // BindArgument moves the node on to its element type, so each index is checked against
        // what the earlier ones leave: a second index on a plain list of numbers fails with number
        // 2.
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
