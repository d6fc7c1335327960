// The function table: overload collection, the replacement rules of Define, and type elements.
#include "script/core/function_table.h"

#include "foundation/xml_reader.h"
#include "script/core/error.h"

namespace script {

// Stores each function in a slot under its name, and searches the parent chain before its own
// level. Define swaps the function inside an existing slot, so holders of that slot see the
// replacement. The table owns its slots, while a function refers back to its slot only weakly.
// Clear breaks the cycles that functions may form before it lets go of them.
FunctionTable::~FunctionTable() {
    Clear();
}

void FunctionTable::Add(FunctionPtr function) {
    auto slot = std::make_shared<FunctionSlot>(function);
    function->SetSlot(slot);
    const std::string name = function->GetName();
    functions_.emplace(name, std::move(slot));
}

void FunctionTable::CollectOverloads(std::string_view name, FunctionList& list) const {
    if (parent_) parent_->CollectOverloads(name, list);
    auto [first, last] = functions_.equal_range(name);
    for (auto it = first; it != last; ++it)
        if (auto f = it->second->Get()) list.push_back(std::move(f));
}

void FunctionTable::CollectOverloadsByReturnType(std::string_view name, const KType* type,
                                                 FunctionList& list) const {
    FunctionList all;
    CollectOverloads(name, all);
    // Functions without a return type are left out, whatever type is asked for.
    for (auto& f : all)
        if (f->ReturnType() && f->ReturnType()->IsSameType(type)) list.push_back(std::move(f));
}

FunctionPtr FunctionTable::FindSameSignature(const KFunction& function) const {
    FunctionList all;
    CollectOverloads(function.GetName(), all);
    for (auto& f : all)
        if (function.SameSignature(*f)) return f;
    return nullptr;
}

void FunctionTable::Define(FunctionPtr function) {
    // The search runs through all ancestors, so a signature held at any outer level blocks the
    // definition before this table is changed.
    if (parent_ && parent_->FindSameSignature(*function))
        throw KError("You can only overwrite local functions.");
    std::shared_ptr<FunctionSlot> target;
    auto [first, last] = functions_.equal_range(function->GetName());
    // The loop has no early exit, so the last matching slot wins.
    for (auto it = first; it != last; ++it) {
        auto f = it->second->Get();
        if (f && function->SameSignature(*f)) target = it->second;
    }
    if (!target) {
        Add(std::move(function));
        return;
    }
    // The old function is kept so that Clear can unlink it too. SetSlot must come before Replace,
    // which moves the pointer away.
    if (auto old = target->Get()) retired_.push_back(std::move(old));
    function->SetSlot(target);
    target->Replace(std::move(function));
}

void FunctionTable::Clear() {
    // Emptying each slot matters because a slot can outlive the table in other hands; its holder
    // then gets null instead of an unlinked function.
    for (auto& [name, slot] : functions_) {
        if (auto f = slot->Get()) f->Unlink();
        slot->Replace(nullptr);
    }
    for (auto& f : retired_)
        f->Unlink();
    functions_.clear();
    retired_.clear();
}

FunctionList FunctionTable::Functions() const {
    FunctionList out;
    for (const auto& [name, slot] : functions_)
        if (auto f = slot->Get()) out.push_back(std::move(f));
    return out;
}

const KType* ReadTypeFromXml(XmlReader& reader, std::string* nameOut) {
    XmlReadNode node(reader, "Type");
    std::string name;
    reader.ReadAttribute("Name", name);
    // The name is passed out before the lookup, so the caller has it even when the result is null.
    if (nameOut) *nameOut = name;
    TypeRegistry::Entry* entry = TypeRegistry::Root().FindByName(name);
    if (!entry) return nullptr;
    bool ref = false;
    unsigned dimension = 0;
    reader.ReadAttribute("Ref", ref);
    reader.ReadAttribute("Dimension", dimension);
    // Files are outside input: a dimension no script can declare is not made.
    if (dimension > 64) {
        reader.Error("Invalid dimension of type \"" + name + "\".");
        return nullptr;
    }
    // Dimensions 0 to 64 arrive here; 65 has already been reported as an error.
    return ref ? entry->RefTypeOfDimension(dimension) : entry->TypeOfDimension(dimension);
}

} // namespace script
