// The internal script type of selections, "__INTERNAL_TYPE_bool_table": a selection indexed like a vector
// of flags, and the expression node that stands for a constant query.
#pragma once

#include <memory>

#include "query/kquery.h"
#include "script/core/expression.h"
#include "script/core/type_templates.h"
#include "session/selection.h"

namespace script {

class KBoolTable : public KConcreteNoCopyType<session::KSelection> {
public:
    const char* TypeName() const override { return "__INTERNAL_TYPE_bool_table"; }
    // An empty selection copied in full.
    void ResetValue(void** cell) const override;
    // KSelection::CopyFrom.
    void CopyValue(const void* source, void** cell) const override;
    // The query and the selected flags; gives the number of flags.
    std::size_t CopySized(const void* source, void** cell) const override;
    // The number of flags.
    std::int32_t Length(const void* value) const override;
    bool HasLength() const override { return true; }
    const KType* IndexType() const override;
    const KType* ElementType() const override;
    // A bool reference to the flag of entry index - 1.
    KObject& ElementAt(KObject& result, const KObject& index, void** cell) const override;
    void WriteValueXml(const void* value, XmlWriter& writer) const override;
    // Resolves names through the session being read (ScopedSessionLookup).
    void ReadValueXml(void* value, XmlReader& reader, bool flag) const override;
    // The query's text form; nothing without a query.
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

// A constant QUERY value as an expression node, so that commands built from dialogs can pass a query to
// a script call. The node keeps its own copy of the query.
class QueryExpression : public KExpressionImpl {
public:
    explicit QueryExpression(const quon::Tquery* query);
    void SetQuery(const quon::Tquery* query);
    const KQuery& Query() const;

    // The variables the query reads.
    void CollectUsedVariables(VariableList& list) const override;
    void CollectAssignedVariables(VariableList&, bool) const override {}
    bool IsComplete() const override { return holder_.value != nullptr; }
    // True when the query reads no variable.
    bool IsConstant() override;
    const KType* ResultType() const override;
    void Evaluate(const ProgressLink&) override { valid = true; }
    KExpressionImpl* Step() override;
    KExpressionImpl* NextStep() override { return this; }
    void Reset() override {}
    void PrintSource(std::ostream& os) const override;

private:
    OwnedObject holder_;
};

} // namespace script

namespace session {

// Registers the selection and GROUP types with the root registry and makes every new information table
// own a selection and default groups. Any number of calls, from any thread.
void RegisterSelectionAndGroupTypes();

} // namespace session
