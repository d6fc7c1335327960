// A script environment with the runtime library's functions, a trust check the test controls, and file
// helpers for the tests of the runtime functions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/testing/temp_dir.h"
#include "script/builtins/family_registration.h"
#include "script/core/error.h"
#include "script/core/tests/script_test_support.h"
#include "script/runtime/runtime_registration.h"

namespace testing_support {

namespace fs = std::filesystem;

// Every runtime function in one table. The trust check records each action and refuses when told to:
// every action, or those naming one thing.
struct RuntimeEnvironment : testing_support::ScriptEnvironment {
    RuntimeEnvironment() {
        const script::TrustCheck trust = [this](const std::string& action, const std::string& host) {
            actions.push_back(action);
            hosts.push_back(host);
            if (refuse || (!refuseNaming.empty() && action.find(refuseNaming) != std::string::npos))
                throw KError("refused: " + action);
        };
        script::RegisterNamedConstants(builtins);
        script::RegisterRuntimeStringFlowMathFunctions(builtins, trust);
        script::RegisterRuntimeTableFunctions(builtins, trust);
        script::RegisterRuntimeTimeFunctions(builtins);
        script::RegisterRuntimeFileBlock(builtins, trust);
        script::RegisterRuntimeBinaryFileBlock(builtins, trust);
        script::RegisterRuntimeDatabaseBlock(builtins, trust);
        script::RegisterRuntimeXmlBlock(builtins, trust);
        script::RegisterRuntimeLineReading(builtins);
        script::RegisterRuntimeInternetFunctions(builtins, trust);
        script::RegisterRuntimeUserInteraction(builtins);
    }
    // Declares lasting variables, "TYPE name" or "TYPE name[]" separated by ";" (a program's own
    // declarations end with the program).
    void Declare(const std::string& list) {
        std::istringstream in(list);
        for (std::string item; std::getline(in, item, ';');) {
            std::istringstream words(item);
            std::string type, name;
            if (!(words >> type >> name)) continue;
            std::uint32_t dimension = 0;
            if (name.size() > 2 && name.ends_with("[]")) {
                name.resize(name.size() - 2);
                dimension = 1;
            }
            script::TypeRegistry::Entry* entry = script::TypeRegistry::Root().FindByName(type);
            ASSERT_NE(entry, nullptr) << type;
            variables.DeclareVariable(entry->TypeOfDimension(dimension), name);
        }
    }
    // The error text of a run that must fail.
    std::string Error(const std::string& text) {
        try {
            Run(text);
        } catch (const std::exception& e) {
            return e.what();
        }
        ADD_FAILURE() << "no error from: " << text;
        return {};
    }
    std::vector<std::string> actions;
    // The host each action reaches on the network; empty for the others.
    std::vector<std::string> hosts;
    bool refuse = false;
    // Refuses only the actions whose text holds this.
    std::string refuseNaming;
};

// A path as a script string literal.
inline std::string Quoted(const fs::path& p) {
    return "\"" + p.string() + "\"";
}

inline void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace testing_support
