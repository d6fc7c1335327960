// One level of variable names with its function table and a parent scope.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/function_table.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"

namespace script {

// Why a variable cannot take a name; the first reason found, in this order.
enum class NameConflict { None, Type, ReservedWord, Function, Variable, Apostrophe };

class Scope {
public:
    // The table's parent is the parent scope's table.
    explicit Scope(Scope* parent = nullptr);
    // No parent scope; the table's parent is the given table.
    explicit Scope(FunctionTable* parentTable);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

    // Declares a variable under the trimmed name. Refused (KDuplicateName with the name as given) when a
    // type, a reserved word, a visible function or a variable of this scope has the name; a name holding an
    // apostrophe cannot be written in script text and is refused too.
    VariableRecord* DeclareVariable(const KType* type, const std::string& name);
    VariableRecord* FindLocalVariable(std::string_view name) const;
    // The variables of this scope and the enclosing ones, then the other names they are known by.
    VariableRecord* FindVariable(std::string_view name) const;
    // Another name the variable is found by (a spelling older files and scripts use); it declares nothing,
    // and a variable declared under it hides it.
    void SetAlias(const std::string& name, VariableRecord* variable);
    bool RemoveVariable(std::string_view name);
    // The record under its new name, trimmed as a declaration trims it, or null when it keeps its old one
    // (also for a name of blanks alone).
    VariableRecord* RenameVariable(std::string_view oldName, const std::string& newName);
    // What keeps a variable of this scope from taking the trimmed name; `self`, the variable that is to
    // take it, does not stand in its own way.
    NameConflict Conflict(const std::string& trimmed, const VariableRecord* self = nullptr) const;
    void ClearVariables();
    void Clear();

    FunctionTable& Functions() { return functions_; }
    const FunctionTable& Functions() const { return functions_; }
    Scope* Parent() const { return parent_; }
    // The variables in name order.
    std::vector<VariableRecord*> Variables() const;

private:
    std::map<std::string, std::unique_ptr<VariableRecord>, NoCaseLess> variables_;
    std::map<std::string, VariableRecord*, NoCaseLess> aliases_;
    FunctionTable functions_;
    Scope* parent_;
};

// A name as the session keeps it: without white space or other invisible characters around it (Unicode's
// white space and format characters); empty when none of its characters shows.
std::string TrimBlanks(std::string_view text);

} // namespace script
