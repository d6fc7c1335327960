// The calculator's place: the interface chain LoadHelper > SessionReader > SessionChanger > Calculator
// through which script functions reach the session, and the calculator's function tables and scope.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/function_table.h"
#include "script/core/program.h"
#include "script/core/scope.h"

class XmlReader;
class ProgressLink;

namespace script {

class CustomFunction;

// Called with a variable when it is brought back (register) or given up (release).
class KRegisterVariableImpl {
public:
    virtual ~KRegisterVariableImpl() = default;
    virtual void operator()(VariableRecord& variable) { (void)variable; }
};

// The calculator's record of one variable.
struct VariableInfo {
    std::vector<KProgram> writers;
    int version = 0;
    VariableRecord* variable = nullptr;
    bool locked = false;
    bool undeletable = false;
    bool reassigned = false;
    std::shared_ptr<KRegisterVariableImpl> registerCallback;
    std::shared_ptr<KRegisterVariableImpl> releaseCallback;
};

// What reading a session needs of it.
class LoadHelper {
public:
    virtual ~LoadHelper() = default;
    // Reads the stored contents of a selection or group variable.
    virtual void LoadSelection(XmlReader& reader, VariableRecord& variable) = 0;
};

} // namespace script

// The read interface of the session for script functions.
class SessionReader : public script::LoadHelper {
public:
    virtual script::VariableRecord* FindVariable(std::string_view name) const = 0;
    // Set while a recalculation may go on.
    virtual std::atomic<bool>* RunningFlag() = 0;
    // Programs of a file being read are numbered through the id remap.
    virtual bool IsLoading() const = 0;
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    // The global function table.
    virtual script::FunctionTable& BuiltinScope() = 0;
};

// The change interface of the session for script functions.
class SessionChanger : public SessionReader {
public:
    // Attaches the session's register and release callbacks to a new variable.
    virtual void InstallVariable(script::VariableRecord& variable) = 0;
};

namespace script {

// Holds the function tables, the scope of the session's variables and the user-defined functions to keep.
// Programs, dependencies and recalculation are kept by the operations added on top of this.
class Calculator : public SessionChanger {
public:
    Calculator();
    ~Calculator() override;

    VariableRecord* FindVariable(std::string_view name) const override { return scope_.FindVariable(name); }
    std::atomic<bool>* RunningFlag() override { return &running_; }
    bool IsLoading() const override { return remapActive_; }
    FunctionTable& BuiltinScope() override { return globalTable_; }
    // Called once a recalculation has run to its end, with the run's context.
    virtual void AfterRecalc(const ProgressLink& context) { (void)context; }

    FunctionTable& UserScope() { return userTable_; }
    Scope& VariableScope() { return scope_; }

    // Defines the function in the user table (user set) or the global table.
    void AddFunction(FunctionPtr function, bool user);
    // Drops kept functions of the same name (letter case ignored, as the tables compare names) and
    // signature, keeps the new one when asked, and defines it in the global table.
    void RegisterCustomFunction(std::shared_ptr<CustomFunction> function, bool keep);
    const std::vector<std::shared_ptr<CustomFunction>>& CustomFunctions() const { return customFunctions_; }

    // The table of the script that "runscript" runs, while it runs; null otherwise.
    FunctionTable* CurrentFunctionTable() const { return currentTable_; }
    void SetCurrentFunctionTable(FunctionTable* table) { currentTable_ = table; }
    // Where "Bind" looks names up: the running script's table, else the user table.
    FunctionTable& BindTable() { return currentTable_ ? *currentTable_ : userTable_; }

protected:
    std::vector<std::shared_ptr<CustomFunction>> customFunctions_;
    FunctionTable globalTable_;
    FunctionTable userTable_;
    Scope scope_;
    FunctionTable* currentTable_ = nullptr;
    std::atomic<bool> running_{false};
    bool remapActive_ = false;
};

} // namespace script
