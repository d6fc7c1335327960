// The import script functions: importing and reimporting an experimental setup into the session, and
// handing format, mapping and design definitions to scripts as XML texts and taking them back.
#pragma once

#include <memory>
#include <string>

#include "import/definition_files.h"
#include "import/engine/import_design.h"
#include "script/core/function.h"
#include "script/core/function_table.h"

namespace session {
class Session;
} // namespace session

namespace script {

// What the functions share: where the definition files live, how scripts are found, and the question
// whether the session's programs may reach outside the session (connections, scripts, written files).
struct ImportFunctionContext {
    import::DefinitionFolders folders = import::DefinitionFolders::Default();
    import::ScriptTextLoader loadScript;
    import::OutsideActionCheck allow;
};
using ImportContextPtr = std::shared_ptr<const ImportFunctionContext>;

// A session function of the import family.
class KImportFamilyFunction : public KSessionFunction {
public:
    KImportFamilyFunction(session::Session* session, ImportContextPtr context, std::string name,
                          std::string help);

protected:
    session::Session& CheckedSession() const;
    // Writing the person's definition files is an action outside the session: asked like the others.
    void AllowDefinitionChange() const;
    ImportContextPtr context_;
};

// "Import", "ImportString", "Reimport", "ReimportString": the design read from a file or from the text,
// run as a first import or a reimport. A design that does not read cleanly is refused.
class KImportBase : public KImportFamilyFunction {
public:
    void Compute(KObject&, ArgumentList&) override {}
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    // A first import assigns what earlier imports made: their layers, the session, the tables, the
    // current groupings and the complete set.
    void AddAssignedVariables(VariableList& list) const override;

protected:
    KImportBase(session::Session* session, ImportContextPtr context, std::string name, std::string help,
                bool fromFile, bool reimport);

private:
    bool fromFile_;
    bool reimport_;
};
class ImportFunc : public KImportBase {
public:
    ImportFunc(session::Session* session, ImportContextPtr context);
};
class ImportFuncStr : public KImportBase {
public:
    ImportFuncStr(session::Session* session, ImportContextPtr context);
};
class ReimportFunc : public KImportBase {
public:
    ReimportFunc(session::Session* session, ImportContextPtr context);
};
class ReimportFuncStr : public KImportBase {
public:
    ReimportFuncStr(session::Session* session, ImportContextPtr context);
};

// "GetExperiment"(): the session's design, or the declaration line alone before any import.
class GetExperiment : public KImportFamilyFunction {
public:
    GetExperiment(session::Session* session, ImportContextPtr context);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "NewExperiment"(), "NewFormat"(), "NewMapping"(formatname): empty definitions.
class NewExperiment : public KImportFamilyFunction {
public:
    NewExperiment(session::Session* session, ImportContextPtr context);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class NewFormat : public KImportFamilyFunction {
public:
    NewFormat(session::Session* session, ImportContextPtr context);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class NewMapping : public KImportFamilyFunction {
public:
    NewMapping(session::Session* session, ImportContextPtr context);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "GetFormat"(name): the format of that exact name, "" when none. The empty name and "this" mean the
// format of the session's design (a new, empty format when the session has none).
class GetFormat : public KImportFamilyFunction {
public:
    GetFormat(session::Session* session, ImportContextPtr context);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "GetMapping"(name, fmt): the mapping of that exact name and format, "" when none. The empty name
// means the mapping of the session's design (a new, empty mapping of fmt when it has none).
class GetMapping : public KImportFamilyFunction {
public:
    GetMapping(session::Session* session, ImportContextPtr context);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "GetAllFormats"(): the names, fixed formats first, joined by tabs.
class GetAllFormats : public KImportFamilyFunction {
public:
    GetAllFormats(session::Session* session, ImportContextPtr context);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "GetAllMappings"(fmt): the names of the format's mappings (its name without regard to case).
class GetAllMappings : public KImportFamilyFunction {
public:
    GetAllMappings(session::Session* session, ImportContextPtr context);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "AddFormat"(format), "AddMapping"(mapping): into the custom definitions, replacing one of that name.
class AddFormat : public KImportFamilyFunction {
public:
    AddFormat(session::Session* session, ImportContextPtr context);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class AddMapping : public KImportFamilyFunction {
public:
    AddMapping(session::Session* session, ImportContextPtr context);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "DefineFormat"(fmt, example): the format dialog on the format given as XML with the example file; on OK
// the edited format goes back into fmt and the answer is true. "DefineMapping"(mapping): the mapping
// wizard on the mapping given as XML. Both need the workbench's windows.
class DefineFormat : public KImportFamilyFunction {
public:
    DefineFormat(session::Session* session, ImportContextPtr context);
    void Compute(KObject&, ArgumentList&) override {}
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
};
class DefineMapping : public KImportFamilyFunction {
public:
    DefineMapping(session::Session* session, ImportContextPtr context);
    void Compute(KObject&, ArgumentList&) override {}
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
};

// The sixteen functions in the order of the session's second registration list.
void RegisterImportFunctions(FunctionTable& table, session::Session* session, ImportContextPtr context);

} // namespace script
