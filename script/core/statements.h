// The statement nodes: blocks, if, while, for, declarations, return, error and function definitions.
#pragma once

#include <vector>

#include "script/core/expression.h"
#include "script/core/variable_record.h"

namespace script {

class KFunction;

// The statements that a block does not close with ";".
class FlowExpression : public KExpressionImpl {};

class ExpressionBlock : public KExpressionImpl {
public:
    // Appends the statement when it exists and is complete; otherwise nothing changes.
    void Add(const Expression& statement);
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
