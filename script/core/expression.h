// The interface of every compiled node (KExpressionImpl) and the shared handle Expression that holds one.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <utility>
#include <vector>

#include "script/core/type.h"

class ProgressLink;

namespace script {

class VariableRecord;

// One entry of the variable lists that trees fill for the calculator: the variable and a second word the
// trees set to 0.
struct VariableEntry {
    VariableRecord* variable = nullptr;
    std::intptr_t word = 0;
    friend bool operator==(const VariableEntry&, const VariableEntry&) = default;
};
using VariableList = std::vector<VariableEntry>;

// Addresses of the parameter holders that stand for one measurement of a layer.
using PlaceholderList = std::vector<KObject*>;

// Every node keeps a pointer to the holder that receives its value; evaluation fills that holder and parents
// read it. A tree caches values in its holders, so it is evaluated by one thread at a time.
class KExpressionImpl {
public:
    KExpressionImpl() = default;
    KExpressionImpl(const KExpressionImpl&) = delete;
    KExpressionImpl& operator=(const KExpressionImpl&) = delete;
    virtual ~KExpressionImpl();

    virtual void CollectUsedVariables(VariableList& list) const = 0;
    // isTarget: the node is an assignment's target or the argument of a parameter that writes.
    virtual void CollectAssignedVariables(VariableList& list, bool isTarget) const = 0;
    virtual bool IsComplete() const = 0;
    // The value need not be recomputed between evaluations (function calls cache the answer).
    virtual bool IsConstant() = 0;
    // The type of the result holder; the integer type when there is none.
    virtual const KType* ResultType() const;
    virtual void Evaluate(const ProgressLink& progress) = 0;
    // The debugger's single steps: runs the next step and gives the node that ran; NextStep only tells it.
    virtual KExpressionImpl* Step() = 0;
    virtual KExpressionImpl* NextStep() = 0;
    virtual void CollectPlaceholders(PlaceholderList& list);
    // Declares the cached result out of date.
    virtual void Reset() = 0;
    virtual void PrintSource(std::ostream& os) const = 0;

    bool valid = false;
    KObject* result = nullptr;
};

// A node with operands bound one by one.
class KCompositeExpr : public KExpressionImpl {
public:
    virtual void BindArgument(const class Expression& argument) = 0;
    virtual void ReserveArguments(std::size_t) {}
};

// Shared handle to one node; copies share it, and the node dies with its last handle. The count is atomic,
// so handles may be copied and released on different threads.
class Expression {
public:
    Expression() = default;
    explicit Expression(std::shared_ptr<KExpressionImpl> node) : node_(std::move(node)) {}

    template <class Node, class... Args> static Expression Make(Args&&... args) {
        return Expression(std::make_shared<Node>(std::forward<Args>(args)...));
    }

    KExpressionImpl* get() const { return node_.get(); }
    KExpressionImpl* operator->() const { return node_.get(); }
    KExpressionImpl& operator*() const { return *node_; }
    explicit operator bool() const { return node_ != nullptr; }
    void reset() { node_.reset(); }
    const std::shared_ptr<KExpressionImpl>& Node() const { return node_; }
    // The node exists and has every operand.
    bool IsComplete() const { return node_ && node_->IsComplete(); }

    // The name of the node's result type.
    const char* ResultTypeName() const;

    friend bool operator==(const Expression& a, const Expression& b) { return a.node_ == b.node_; }

private:
    std::shared_ptr<KExpressionImpl> node_;
};

// Prints the node as script source; nothing for an empty handle.
std::ostream& operator<<(std::ostream& os, const Expression& expression);

} // namespace script
