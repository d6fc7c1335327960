// The statement nodes: blocks, if, while, for, declarations, return, error and function definitions.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "script/core/expression.h"
#include "script/core/variable_record.h"

namespace script {

class KFunction;

// While it lives, the blocks compiled on this thread keep where each of their statements starts in `text`,
// so that an error raised at run time can be told at the line of the statement that raised it.
class StatementOrigin {
public:
    explicit StatementOrigin(const std::string& text);
    ~StatementOrigin();
    StatementOrigin(const StatementOrigin&) = delete;
    StatementOrigin& operator=(const StatementOrigin&) = delete;
    // Tells this text's statements from those of other texts (functions compiled elsewhere).
    int Token() const { return token_; }

private:
    const StatementOrigin* previous_;
    const char* begin_;
    const char* end_;
    int token_;
    friend class ExpressionBlock;
};

// A statement an exception left: the text it was compiled from and where it starts there. An entry with
// a function's name and no offset is the call of that user-defined function that the exception left.
struct FailedStatement {
    int token = 0;
    std::ptrdiff_t offset = -1;
    std::string function;
};
// The statements and calls, innermost first, that the exception left on this thread; empty for another
// exception.
std::vector<FailedStatement> FailedStatementsOf(const std::exception_ptr& error);
// Notes, while the exception in flight leaves the body of the user-defined function, that it did so.
void NoteFailedCall(const std::string& function);

// The statements that a block does not close with ";".
class FlowExpression : public KExpressionImpl {};

class ExpressionBlock : public KExpressionImpl {
public:
    // Appends the statement when it exists and is complete; otherwise nothing changes. `start` is where its
    // text starts, kept while a StatementOrigin over that text lives.
    void Add(const Expression& statement, const char* start = nullptr);
    const std::vector<Expression>& Statements() const { return statements_; }

    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override;
    bool IsComplete() const override { return !statements_.empty(); }
    bool IsConstant() override;
    const KType* ResultType() const override;
    void Evaluate(const ProgressLink& progress) override;
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override;
    void Reset() override;
    void PrintSource(std::ostream& os) const override;

private:
    std::vector<Expression> statements_;
    std::vector<FailedStatement> origins_; // one per statement, or none when no origin was known
};

class IfThenExpression : public FlowExpression {
public:
    IfThenExpression();
    ~IfThenExpression() override;
    // Condition first, then the then-part, then the else-part.
    void SetPart(const Expression& part);
    const Expression& Condition() const { return condition_; }

    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override;
    bool IsComplete() const override { return condition_.IsComplete() && then_.IsComplete(); }
    bool IsConstant() override;
    void Evaluate(const ProgressLink& progress) override;
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override;
    void Reset() override;
    void PrintSource(std::ostream& os) const override;

private:
    bool ConvertCondition();
    KExpressionImpl* StepPart(const Expression& part);
    bool HasElse() const { return else_.IsComplete(); }

    OwnedObject converted_;
    Expression condition_, then_, else_;
};

class WhileExpression : public FlowExpression {
public:
    WhileExpression();
    ~WhileExpression() override;
    void SetPart(const Expression& part);

    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override;
    bool IsComplete() const override { return condition_.IsComplete() && body_.IsComplete(); }
    bool IsConstant() override;
    void Evaluate(const ProgressLink& progress) override;
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override;
    void Reset() override;
    void PrintSource(std::ostream& os) const override;

private:
    bool ConvertCondition();

    OwnedObject converted_;
    Expression condition_, body_;
};

class ForExpression : public FlowExpression {
public:
    ForExpression();
    ~ForExpression() override;
    // Counter assignment, limit, body.
    void SetPart(const Expression& part);

    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override;
    bool IsComplete() const override {
        return assignment_.IsComplete() && limit_.IsComplete() && body_.IsComplete();
    }
    bool IsConstant() override;
    void Evaluate(const ProgressLink& progress) override;
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override;
    void Reset() override;
    void PrintSource(std::ostream& os) const override;

private:
    void StoreLimit();
    // The counter variable's value; the counter's element is reached afresh when it has indices.
    int& Counter();
    int Limit() const;

    OwnedObject limitValue_;
    Expression assignment_, limit_, body_;
};

class DeclarExpression : public KExpressionImpl {
public:
    struct Item {
        VariableRecord* variable = nullptr;
        Expression initialiser;
    };
    void AddItem(Item item);
    const std::vector<Item>& Items() const { return items_; }

    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override;
    bool IsComplete() const override { return true; }
    bool IsConstant() override { return true; }
    const KType* ResultType() const override;
    void Evaluate(const ProgressLink& progress) override;
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override;
    void Reset() override { valid = false; }
    void PrintSource(std::ostream& os) const override;

private:
    std::vector<Item> items_;
};

class ReturnExpression : public KExpressionImpl {
public:
    void SetValue(const Expression& value);
    const Expression& Value() const { return value_; }

    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override;
    bool IsComplete() const override { return value_.IsComplete(); }
    bool IsConstant() override { return value_ && value_->IsConstant(); }
    const KType* ResultType() const override;
    void Evaluate(const ProgressLink& progress) override;
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override { return value_.get(); }
    void Reset() override;
    void PrintSource(std::ostream& os) const override;

private:
    Expression value_;
};

class ErrorExpression : public KExpressionImpl {
public:
    void SetValue(const Expression& value);

    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override;
    bool IsComplete() const override { return value_.IsComplete(); }
    bool IsConstant() override { return value_ && value_->IsConstant(); }
    const KType* ResultType() const override;
    void Evaluate(const ProgressLink& progress) override;
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override { return value_.get(); }
    void Reset() override;
    void PrintSource(std::ostream& os) const override;

private:
    Expression value_;
};

// Stands in a block for a function that its text defined; does nothing when run.
class CustomFunctionExpression : public FlowExpression {
public:
    explicit CustomFunctionExpression(std::shared_ptr<KFunction> function) : function_(std::move(function)) {}
    const std::shared_ptr<KFunction>& Function() const { return function_; }

    void CollectUsedVariables(VariableList&) const override {}
    void CollectAssignedVariables(VariableList&, bool) const override {}
    bool IsComplete() const override { return true; }
    bool IsConstant() override { return true; }
    const KType* ResultType() const override;
    void Evaluate(const ProgressLink&) override { valid = true; }
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override { return nullptr; }
    void Reset() override { valid = false; }
    void PrintSource(std::ostream& os) const override;

private:
    // Shared rather than borrowed: the definition stays printable when the table replaces the function.
    std::shared_ptr<KFunction> function_;
};

// A name as it is written in declarations: plain when it is an identifier, else between apostrophes.
void PrintDeclaredName(std::ostream& os, const std::string& name);
// The name is not empty, begins with a letter and goes on with letters, digits and underscores.
bool IsIdentifierText(std::string_view name);

} // namespace script
