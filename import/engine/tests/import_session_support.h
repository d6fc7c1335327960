// A session for the import run's tests: doubles of the few construction functions the session's own
// programs call, the import functions with definition folders and scripts of the test's own, and a way to
// run script text in the session.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "foundation/testing/temp_dir.h"
#include "import/engine/import_functions.h"
#include "import/experiment_design.h"
#include "script/core/error.h"
#include "script/core/function.h"
#include "script/core/type_registry.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"

namespace testing_support {

// A construction function of the session that has nothing to do in these tests.
class ConstructionDouble : public script::KFunction {
public:
    ConstructionDouble(const char* name, const script::KType* first) : KFunction(name, "", 0) {
        SetReturnType<int>();
        if (first) AddParameter(first, "target", true, false);
        AddParameter(script::GetRefType<session::Session>(), "session");
        BuildSignature();
    }
    void Compute(script::KObject&, script::ArgumentList&) override {}
};

// "tab": the tab character, as header scripts build their answer.
class TabDouble : public script::KFunction {
public:
    TabDouble() : KFunction("tab", "", 0) {
        SetReturnType<std::string>();
        BuildSignature();
    }
    void Compute(script::KObject& result, script::ArgumentList&) override {
        *script::CheckedRef<std::string>::Get(result) = "\t";
    }
};

class ImportSession {
public:
    ImportSession() {
        auto context = std::make_shared<script::ImportFunctionContext>();
        context->folders.fixed = testing_support::TestTempDir() / "fixed";
        context->folders.custom = testing_support::TestTempDir() / "custom";
        std::filesystem::create_directories(context->folders.fixed);
        std::filesystem::create_directories(context->folders.custom);
        folders = context->folders;
        context->loadScript = [this](const std::string& name, session::Session&) {
            if (name.empty()) throw KError("Empty script name");
            const auto it = scripts.find(name);
            if (it == scripts.end()) throw KError("Unable to find the script \"" + name + "\".");
            return it->second;
        };
        context->allow = [this](session::Session&, const std::string& action) {
            asked.push_back(action);
            if (refuse(action)) throw KError("Not allowed: " + action);
        };
        script::FunctionTable& table = s.BuiltinScope();
        table.Add(std::make_shared<ConstructionDouble>("InitializeFields",
                                                       script::GetRefType<session::KTableInfo>()));
        table.Add(std::make_shared<ConstructionDouble>("InitializeRowGroup",
                                                       script::GetRefType<session::Groups>()));
        table.Add(std::make_shared<ConstructionDouble>("InitializeColGroup",
                                                       script::GetRefType<session::Groups>()));
        table.Add(std::make_shared<ConstructionDouble>("InitializeRowSelection", nullptr));
        table.Add(std::make_shared<ConstructionDouble>("InitializeColSelection", nullptr));
        table.Add(std::make_shared<TabDouble>());
        script::RegisterImportFunctions(table, &s, context);
    }

    // Runs the text as a program of the session: its result, or "error: " and the message.
    std::string Run(const std::string& text, const ProgressLink& progress = ProgressLink()) {
        try {
            script::KProgram p = s.NewProgram();
            p.SetSource(text);
            p.Run(progress);
            script::KObject* r = p.GetResultValue();
            // A string comes back as its text; other values as the script prints them.
            if (r && r->value && r->type->IsSameType(script::GetType<std::string>()))
                return *static_cast<const std::string*>(r->value);
            std::ostringstream os;
            if (r) r->Print(os);
            return os.str();
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    }

    // The design written as a setup file in the test's folder; the file name as a script literal.
    std::string DesignFile(const import::ExperimentDesign& design, const std::string& name = "design.xps") {
        const std::filesystem::path path = testing_support::TestTempDir() / name;
        std::string error;
        EXPECT_TRUE(import::WriteExperimentFile(path, design, &error)) << error;
        return "\"" + path.string() + "\"";
    }

    session::LayerData* Layer(const std::string& name) {
        script::VariableRecord* v = s.FindVariable(name);
        if (!v || !v->Type()->IsSameType(script::GetType<session::KLayerAccess>())) return nullptr;
        return &static_cast<session::KLayerAccess*>(v->Value())->GetData();
    }
    const std::string* String(const std::string& name) {
        script::VariableRecord* v = s.FindVariable(name);
        if (!v || !v->Type()->IsSameType(script::GetType<std::string>())) return nullptr;
        return static_cast<const std::string*>(v->Value());
    }

    session::Session s;
    import::DefinitionFolders folders;
    std::map<std::string, std::string> scripts;
    // The actions outside the session that the run asked for, and which of them are refused.
    std::vector<std::string> asked;
    std::function<bool(const std::string&)> refuse = [](const std::string&) { return false; };
};

} // namespace testing_support
