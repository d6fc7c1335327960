// One level of function lookup: functions by case-blind name, overloads in the order they were added.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/function.h"
#include "script/core/type_registry.h"

namespace script {

class FunctionTable {
public:
    explicit FunctionTable(FunctionTable* parent = nullptr) : parent_(parent) {}
    FunctionTable(const FunctionTable&) = delete;
    FunctionTable& operator=(const FunctionTable&) = delete;
    ~FunctionTable();

    FunctionTable* Parent() const { return parent_; }
    void SetParent(FunctionTable* parent) { parent_ = parent; }

    // Inserts under the function's name; overloads are allowed and nothing is tested.
    void Add(FunctionPtr function);
    // The parent's functions first (recursively), then this table's, each in the order added.
    void CollectOverloads(std::string_view name, FunctionList& list) const;
    void CollectOverloadsByReturnType(std::string_view name, const KType* type, FunctionList& list) const;
    // The first visible function with the same signature as `function`; null when none.
    FunctionPtr FindSameSignature(const KFunction& function) const;
    // Replaces the last local function of the same signature, or adds. A function of the same signature
    // visible from a parent cannot be replaced: "You can only overwrite local functions.".
    void Define(FunctionPtr function);
    // Destroys every function of the table (unlinked first, so that none stays alive through a cycle).
    void Clear();

    // The report templates of this table's own functions ("FunctionReports"), skipping those without one.
    void WriteFunctionReports(XmlWriter& writer) const;
    // Sets the templates of the visible functions that match a report by name and signature.
    void ReadFunctionReports(XmlReader& reader);

    // This table's functions in table order.
    FunctionList Functions() const;
    bool Empty() const { return functions_.empty(); }

private:
    FunctionTable* parent_;
    std::multimap<std::string, std::shared_ptr<FunctionSlot>, NoCaseLess> functions_;
    // Replaced functions: call nodes may still hold them until they are bound again.
    FunctionList retired_;
};

// Reads one "Type" element as the types write it; null for a name no type bears (an untyped parameter).
const KType* ReadTypeFromXml(XmlReader& reader, std::string* name = nullptr);

} // namespace script
