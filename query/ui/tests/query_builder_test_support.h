// A session made by script for the builder's tests: six genes by four arrays, layers "L" (10 r + c) and
// "M", a subset "S" of the first three genes, and a folder of stored queries of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "foundation/progress_link.h"
#include "query/query_registry.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"
#include "session/subset.h"

namespace testing_support {

// Builds by script the session that the builder's tests query, makes an emptied folder for stored
// queries, and turns a query into text for comparison. The session takes two programs: the first
// creates the data, and the second fills subset S, whose variable is created in between because
// the script names it. L and the complete set end up current, so a test that wants S has to say so
// itself.
inline std::unique_ptr<session::Session> MakeBuilderSession() {
    script::InstallBuiltinFunctions();
    auto s = std::make_unique<session::Session>();
    s->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    std::string text = "CreateSession(6, 4, \"Gene\", \"Array\");\n"
                       "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
                       "CreateLayer(\"L\"); CreateLayer(\"M\");\n"
                       "layer *l = LayerByName(\"L\"); layer *m = LayerByName(\"M\");\n"
                       "RowAddField(\"Name\"); RowAddField(\"Note\");\n";
    // Row 2, column 3 gets 23 in L and -2 in M.
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 4; ++c)
            text += "SetDataVal(l, " + std::to_string(r) + ", " + std::to_string(c) + ", " +
                    std::to_string(10 * r + c) + "); SetDataVal(m, " + std::to_string(r) + ", " +
                    std::to_string(c) + ", " + std::to_string(-r) + ");\n";
    script::KProgram setup = s->NewProgram();
    EXPECT_TRUE(setup.SetSource(text));
    setup.Run(ProgressLink());
    script::VariableRecord* subset = s->CreateVariable(script::GetType<session::KSubsetAccess>(), "S", true);
    s->InstallByType(*subset);
    script::KProgram make = s->NewProgram();
    EXPECT_TRUE(make.SetSource("MakeSubset(S, 'Complete set', SetQuery(1, 2, 3), TrivialQuery())"));
    EXPECT_TRUE(s->AddProgram(make));
    EXPECT_TRUE(s->RunProgram(make));
    s->SetCurrentLayer(s->FindVariable("L"));
    s->SetCurrentSubset(s->FindVariable("Complete set"));
    return s;
}

inline std::filesystem::path FreshQueryFolder(const std::string& name) {
    // Null when no test is running; the folder name then uses "x".
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name keep concurrent runs and different tests apart.
    auto folder = std::filesystem::path(::testing::TempDir()) /
                  ("qbuild-" + std::to_string(::getpid()) + "-" + (info ? info->name() : "x") + "-" + name);
    // Files left by an earlier run would appear as stored queries.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Lets a test compare a whole query tree by its printed form.
inline std::string PlainText(const quon::GraphicComposable& node) {
    std::ostringstream os;
    node.Print(os);
    return os.str();
}

} // namespace testing_support
