// Variable script functions: list the names of variables, layers and subsets, test whether a name exists,
// read and write a variable's two comments, create variables and layers, and fetch a layer, vector, group
// or subset by its name as a reference.
#pragma once

#include <cstdint>
#include <vector>

#include "script/core/function.h"

namespace script {

class VariableRecord;
class FunctionTable;

class KAllLayerNames : public KSessionFunction {
public:
    explicit KAllLayerNames(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KAllSubsetNames : public KSessionFunction {
public:
    explicit KAllSubsetNames(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KAllVarNames : public KSessionFunction {
public:
    explicit KAllVarNames(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KExistsLayer : public KSessionFunction {
public:
    explicit KExistsLayer(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KExistsSubset : public KSessionFunction {
public:
    explicit KExistsSubset(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KExistsVar : public KSessionFunction {
public:
    explicit KExistsVar(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KSetVarComment : public KSessionFunction {
public:
    explicit KSetVarComment(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KGetVarComment : public KSessionFunction {
public:
    explicit KGetVarComment(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KSetHiddenVarComment : public KSessionFunction {
public:
    explicit KSetHiddenVarComment(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KGetHiddenVarComment : public KSessionFunction {
public:
    explicit KGetHiddenVarComment(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "CreateString", "CreateQuery", "CreateInt": the existing variable of that name and type, or a new one.
class CreateTypedVariable : public KSessionFunction {
public:
    CreateTypedVariable(session::Session* session, const char* name, const char* help, const KType* type,
                        std::uint32_t takenText);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    const KType* type_;
    std::uint32_t takenText_;
};
class CreateString : public CreateTypedVariable {
public:
    explicit CreateString(session::Session* session);
};
class CreateQuery : public CreateTypedVariable {
public:
    explicit CreateQuery(session::Session* session);
};
class CreateInt : public CreateTypedVariable {
public:
    explicit CreateInt(session::Session* session);
};

// A fresh object per call expression; false instead of an error for a name that cannot be declared.
class KCreateVar : public KSessionFunction {
public:
    explicit KCreateVar(session::Session* session);
    std::shared_ptr<KFunction> Clone() override;
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KCreateLayer : public KSessionFunction {
public:
    explicit KCreateLayer(session::Session* session);
    std::shared_ptr<KFunction> Clone() override;
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The look-ups by name: a fresh object per call expression, which remembers the variables it returned so
// that the calling program counts each of them as read and written.
class NameLookupFunction : public KSessionFunction {
public:
    NameLookupFunction(session::Session* session, const char* name, const char* help, const KType* type,
                       const char* typeName);
    void Compute(KObject& result, ArgumentList& arguments) override;
    void AddAssignedVariables(VariableList& list) const override;
    void AddUsedVariables(VariableList& list) const override;
    // A name written in the call finds the variable its run finds: taken while the literal names are
    // (Calculator::TakeLiteralNames), a program opened from a file that has not run since counts it as
    // read and written, as it did when it was saved.
    void ConstantArgument(std::size_t index, const KObject& value) override;
    const std::vector<VariableRecord*>& Fetched() const { return fetched_; }

protected:
    void ForgetFetched() { fetched_.clear(); }

private:
    void TakeLiteralName() const;

    const KType* type_;
    const char* typeName_;
    std::string literal_;
    bool hasLiteral_ = false;
    // Filled by the runs, and by the lists taken while literal names are.
    mutable std::vector<VariableRecord*> fetched_;
};
class KLayerByName : public NameLookupFunction {
public:
    explicit KLayerByName(session::Session* session);
    std::shared_ptr<KFunction> Clone() override;
};
class KProfileByName : public NameLookupFunction {
public:
    explicit KProfileByName(session::Session* session);
    std::shared_ptr<KFunction> Clone() override;
};
class KGroupByName : public NameLookupFunction {
public:
    explicit KGroupByName(session::Session* session);
    std::shared_ptr<KFunction> Clone() override;
};
class KSubsetByName : public NameLookupFunction {
public:
    explicit KSubsetByName(session::Session* session);
    std::shared_ptr<KFunction> Clone() override;
};

// "GetLayerNames" to "CreateLayer" in their registration order (after "GetGroupingNames").
void RegisterVariableFunctions(FunctionTable& table, session::Session* session);

} // namespace script
