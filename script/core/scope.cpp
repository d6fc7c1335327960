// Scopes: declaring, finding, renaming and removing variables under the name rules.
#include "script/core/scope.h"

#include "foundation/arg_string.h"
#include "foundation/visible_name.h"
#include "script/core/error.h"
#include "script/core/reserved_words.h"

namespace script {

std::string TrimBlanks(std::string_view text) {
    // A name that shows nothing (a no-break or zero-width space) is as much no name as one of blanks.
    return VisibleName(text);
}

Scope::Scope(Scope* parent) : functions_(parent ? &parent->functions_ : nullptr), parent_(parent) {}
Scope::Scope(FunctionTable* parentTable) : functions_(parentTable), parent_(nullptr) {}

Scope::~Scope() {
    Clear();
}

VariableRecord* Scope::DeclareVariable(const KType* type, const std::string& name) {
    const std::string trimmed = TrimBlanks(name);
    if (Conflict(trimmed) != NameConflict::None) throw KDuplicateName(name);
    auto record = std::make_unique<VariableRecord>(type, trimmed);
    VariableRecord* raw = record.get();
    variables_.emplace(trimmed, std::move(record));
    return raw;
}

VariableRecord* Scope::FindLocalVariable(std::string_view name) const {
    auto it = variables_.find(name);
    return it == variables_.end() ? nullptr : it->second.get();
}

VariableRecord* Scope::FindVariable(std::string_view name) const {
    for (const Scope* s = this; s; s = s->parent_)
        if (VariableRecord* r = s->FindLocalVariable(name)) return r;
    for (const Scope* s = this; s; s = s->parent_)
        if (auto it = s->aliases_.find(name); it != s->aliases_.end()) return it->second;
    return nullptr;
}

void Scope::SetAlias(const std::string& name, VariableRecord* variable) {
    if (variable) aliases_[name] = variable;
    else aliases_.erase(name);
}

bool Scope::RemoveVariable(std::string_view name) {
    auto it = variables_.find(name);
    if (it == variables_.end()) return false;
    const VariableRecord* gone = it->second.get();
    std::erase_if(aliases_, [gone](const auto& alias) { return alias.second == gone; });
    variables_.erase(it);
    return true;
}

VariableRecord* Scope::RenameVariable(std::string_view oldName, const std::string& newName) {
    auto it = variables_.find(oldName);
    if (it == variables_.end()) return nullptr;
    // The name is kept as a declaration keeps it; blanks alone are no name and would be saved as none.
    const std::string trimmed = TrimBlanks(newName);
    if (trimmed.empty()) return nullptr;
    // Names that could not be declared could not be read back from a stored program either.
    if (Conflict(trimmed, it->second.get()) != NameConflict::None) return nullptr;
    std::unique_ptr<VariableRecord> record = std::move(it->second);
    variables_.erase(it);
    record->name = trimmed;
    VariableRecord* raw = record.get();
    variables_.emplace(trimmed, std::move(record));
    return raw;
}

NameConflict Scope::Conflict(const std::string& trimmed, const VariableRecord* self) const {
    if (TypeRegistry::Root().HasName(trimmed)) return NameConflict::Type;
    if (parser::IsReservedWord(trimmed)) return NameConflict::ReservedWord;
    FunctionList functions;
    functions_.CollectOverloads(trimmed, functions);
    if (!functions.empty()) return NameConflict::Function;
    if (auto other = variables_.find(trimmed); other != variables_.end() && other->second.get() != self)
        return NameConflict::Variable;
    // A quoted name ends at the next apostrophe: no script could write this one.
    if (trimmed.find('\'') != std::string::npos) return NameConflict::Apostrophe;
    return NameConflict::None;
}

void Scope::ClearVariables() {
    aliases_.clear();
    variables_.clear();
}

void Scope::Clear() {
    aliases_.clear();
    variables_.clear();
    functions_.Clear();
}

std::vector<VariableRecord*> Scope::Variables() const {
    std::vector<VariableRecord*> out;
    out.reserve(variables_.size());
    for (const auto& [name, record] : variables_)
        out.push_back(record.get());
    return out;
}

} // namespace script
