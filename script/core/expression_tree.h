// The expression nodes: constants, variable references with indices, assignments and function calls.
#pragma once

#include <memory>
#include <vector>

#include "script/core/expression.h"
#include "script/core/function.h"
#include "script/core/variable_record.h"

namespace script {

class KConstantExpr : public KExpressionImpl {
public:
    // Keeps its own copy of the value; valid from the start.
    explicit KConstantExpr(const KObject& value);
    const KObject& Value() const { return holder_; }

    void CollectUsedVariables(VariableList&) const override {}
    void CollectAssignedVariables(VariableList&, bool) const override {}
    bool IsComplete() const override { return true; }
    bool IsConstant() override { return true; }
    void Evaluate(const ProgressLink&) override {}
    KExpressionImpl* Step() override { return this; }
    KExpressionImpl* NextStep() override { return this; }
    void Reset() override {}
    void PrintSource(std::ostream& os) const override;

private:
    OwnedObject holder_;
};

class KVariableExpr : public KCompositeExpr {
public:
    explicit KVariableExpr(VariableRecord* variable);
    VariableRecord* Variable() const { return variable_; }
    bool HasIndices() const { return !indices_.empty(); }
    const std::vector<Expression>& Indices() const { return indices_; }
    void SetPlaceholder(bool on) { placeholder_ = on; }
    bool IsPlaceholder() const { return placeholder_; }

    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override;
    bool IsComplete() const override { return true; }
    // Only a placeholder without indices: its value is its own variable, which evaluating it again would not
    // change. The call holding it binds the layer's pair afresh at every evaluation all the same.
    bool IsConstant() override { return placeholder_ && indices_.empty(); }
    const KType* ResultType() const override { return currentType_; }
    void Evaluate(const ProgressLink& progress) override;
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override { return this; }
    void Reset() override { valid = false; }
    void PrintSource(std::ostream& os) const override;
    // Appends an index; the current type becomes its element type.
    void BindArgument(const Expression& index) override;

    // Binds the element holders again to the element addresses of the index values already computed,
    // without evaluating the indices: a container that grew since (its block moved) is reached afresh.
    void Rebind();

private:
    void BindElements();

    VariableRecord* variable_;
    const KType* currentType_;
    std::vector<Expression> indices_;
    bool placeholder_ = false;
    // One holder per index; complete before the first evaluation, so their addresses stay put afterwards.
    std::vector<OwnedObject> elements_;
};

class KAssignExpr : public KCompositeExpr {
public:
    KAssignExpr() = default;
    const Expression& Target() const { return target_; }
    const Expression& Source() const { return source_; }

    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override;
    bool IsComplete() const override { return source_ && source_->IsComplete(); }
    bool IsConstant() override { return false; }
    const KType* ResultType() const override;
    void Evaluate(const ProgressLink& progress) override;
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override { return this; }
    void Reset() override;
    void PrintSource(std::ostream& os) const override;
    // First the target, then the source, whose type must convert to or from the target's.
    void BindArgument(const Expression& argument) override;

private:
    Expression target_;
    Expression source_;
    // For a target with indices: evaluates the source, then binds the target's elements again.
    Expression guardedSource_;
};

class KFunctionExpr : public KCompositeExpr {
public:
    KFunctionExpr(FunctionPtr function, bool isOperator);

    KFunction& Function() const { return *function_; }
    const FunctionPtr& FunctionPointer() const { return function_; }
    const std::vector<Expression>& Arguments() const { return arguments_; }
    bool IsOperator() const { return isOperator_; }
    ArgumentList& ParameterHolders() { return holders_; }

    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override;
    bool IsComplete() const override { return arguments_.size() >= function_->ParameterCount(); }
    bool IsConstant() override;
    const KType* ResultType() const override { return resultHolder_.type; }
    void Evaluate(const ProgressLink& progress) override;
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override { return this; }
    void CollectPlaceholders(PlaceholderList& list) override;
    void Reset() override;
    void PrintSource(std::ostream& os) const override;
    void BindArgument(const Expression& argument) override;
    void ReserveArguments(std::size_t n) override;

protected:
    KFunctionExpr(FunctionPtr function, bool isOperator, bool clone);
    // Follows a replacement of the bound function in its table, when the call fits the new function.
    void FollowReplacement();
    void PrintPlain(std::ostream& os) const;
    // The holders of the arguments that are placeholders; with below, those of the arguments' own calls too.
    void CollectOwnPlaceholders(PlaceholderList& list, bool below);

    bool clone_;
    FunctionPtr bound_;    // the table's function
    FunctionPtr function_; // what is called: bound_, or its clone
    std::shared_ptr<FunctionSlot> slot_;
    std::uint32_t slotVersion_ = 0;
    std::vector<Expression> arguments_;
    // Per argument: 1 the holder copies the value, 0 it converts it, kPlaceholderArgument it is bound to
    // the layer's pair at every evaluation, since the layer's storage may have moved or gone since the last.
    std::vector<char> sameType_;
    static constexpr char kPlaceholderArgument = 2;
    std::vector<std::size_t> indexedArguments_;
    bool isOperator_;
    // Whether the call is constant, known until the tree is reset or the function replaced: asked at
    // every level of a deep tree, it is found once, not once per level below.
    bool constantCache_ = false;
    bool constantKnown_ = false;
    ArgumentList holders_;
    OwnedObject resultHolder_;
};

// A call that works on its own copy of the function (functions with per-call state).
class KFuncCloneExpr : public KFunctionExpr {
public:
    KFuncCloneExpr(FunctionPtr function, bool isOperator)
        : KFunctionExpr(std::move(function), isOperator, true) {}
    void Reset() override;
};

// A run of one precedence class's binary operators, a op b op c ..., kept flat: each step is the call
// (previous result) op operand, so a sum of a hundred thousand terms is walked, evaluated and freed in
// loops instead of a recursion as deep as the run is long. It evaluates, prints and reports its variables
// exactly as the nested calls ((a op b) op c) would.
class KOperatorChainExpr : public KExpressionImpl {
public:
    // The first operand and the first step's call, made of it and the second operand.
    explicit KOperatorChainExpr(Expression firstStep);
    // A node standing for the result of the last step so far: the left argument of the next step's call.
    Expression LinkToLast() const;
    // The next step: a call whose left argument is the node LinkToLast gave.
    void AppendStep(Expression step);
    std::size_t StepCount() const { return steps_.size(); }

    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList& list, bool isTarget) const override;
    bool IsComplete() const override { return true; }
    bool IsConstant() override;
    const KType* ResultType() const override { return steps_.back()->ResultType(); }
    void Evaluate(const ProgressLink& progress) override;
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override { return this; }
    void CollectPlaceholders(PlaceholderList& list) override;
    void Reset() override;
    void PrintSource(std::ostream& os) const override;

private:
    class Link;
    KFunctionExpr& StepAt(std::size_t i) const { return static_cast<KFunctionExpr&>(*steps_[i]); }
    // Passes each step's constancy on to the link that the next step reads it through.
    void RefreshLinks();

    std::vector<Expression> steps_;
    std::vector<Link*> links_; // links_[i] is the left argument of step i + 1; owned by that step
    std::vector<char> evaluate_;
};

// The value type (not a reference) of a type's identity and dimension.
const KType* ValueTypeOf(const KType* type);

// Writes a float so that reading it back gives the same float: the shortest exact digits, always with a
// decimal point or an exponent; negative numbers in parentheses.
void WriteFloatConstant(std::ostream& os, float value);
// Negative integers in parentheses.
void WriteIntConstant(std::ostream& os, int value);

} // namespace script
