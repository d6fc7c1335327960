// The expression parser: one expression's text to an expression tree, by recursive splitting at operators.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "script/core/parser.h"
#include "script/core/tokenizer.h"

namespace script::parser {

class ExpressionParser : public Parser {
public:
    ExpressionParser(const char* begin, const char* end, Scope& scope);

    // An empty handle when the text holds no token. Raises SyntaxError, UndeclaredIdentfError and KError.
    Expression Parse(NodePositions* positions = nullptr) override;

    void Tokenize();
    const std::vector<Token>& Tokens() const { return tokens_; }

private:
    struct Depth {
        int paren = 0;
        int square = 0;
        friend bool operator==(const Depth&, const Depth&) = default;
    };
    using Index = std::size_t;

    Expression ParseRange(Index b, Index e, Depth depth);
    Expression ParseOperator(Index b, Index e, Depth depth);
    // A left-associative run of two or more operators of one class, built as one flat chain; an empty
    // handle when the run has an operand missing, which the plain split then reports.
    Expression ParseChain(Index b, Index e, Depth depth, int rank);
    Expression ParseCall(Index b, Index e, Depth depth);
    Expression ParseVariable(Index b, Index e, Depth depth);
    Expression ParseConstant(Index b, Index e);
    // Removes enclosing pairs of one kind; false when it stops at a first and last bracket of two pairs.
    bool StripBrackets(Index& b, Index& e, Depth& depth, bool square, int* removed = nullptr);
    Expression MakeAssignment(const Expression& target, const Expression& source);
    Expression MakeVariableReference(VariableRecord* variable, const std::vector<Expression>& indices);
    Expression BuildCall(std::string_view name, const FunctionList& candidates,
                         const std::vector<Expression>& args, bool isOperator, Index b, Index e);

    bool AtDepth(const Token& t, Depth d) const {
        return t.parenDepth == d.paren && t.bracketDepth == d.square;
    }
    const char* StartOf(Index i) const;
    const char* EndOf(Index i) const;

    // Each step looks only at the tokens of its own bracket level: the links lead past every bracketed
    // group, so that a text nested n deep is not walked n times. A range handed to a step lies within its
    // depth and starts right after a token of that depth, so a group passed over never holds a token of the
    // step's depth.
    using Link = std::uint32_t;
    static constexpr Link kNone = UINT32_MAX;
    static constexpr std::size_t kRanks = 6;
    void LinkTokens();
    // The first (last) operator of the rank at exactly the depth in [b, e); e when there is none.
    Index FirstOperator(Index b, Index e, Depth depth, int rank) const;
    Index LastOperator(Index b, Index e, Depth depth, int rank) const;
    // The first separator of the text at exactly the depth in [i, e); e when there is none.
    Index NextSeparator(Index i, Index e, Depth depth, std::string_view text) const;

    std::vector<Token> tokens_;
    FunctionTable* functions_;
    // The other bracket of each bracket's pair.
    std::vector<Link> partner_;
    // Per operator rank (empty when the text has none of that rank), and for the separators: the next and
    // the previous such token from each token on, along its bracket level.
    std::array<std::vector<Link>, kRanks> nextOperator_, previousOperator_;
    std::vector<Link> nextSeparator_;
};

} // namespace script::parser
