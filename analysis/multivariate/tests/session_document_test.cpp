// The multivariate results travel with the session document: saved, loaded into a new session through the
// view kinds' part factories, and read by the script functions without a new calculation.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "multivariate_test_support.h"
#include "session/session_document.h"

using session::DocumentLoadResult;
using session::LoadSessionDocument;
using session::SaveSessionDocument;

namespace {

using testing_support::ScriptSession;

TEST(MultivariateDocument, PartsSurviveSaveAndLoad) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("multivariate_" + std::to_string(::getpid()) + ".tvs");
    std::string scores;
    {
        ScriptSession s;
        s.MakeLayer({{2.0, 4.1, 1.3, 5.5}, {1.1, 3.3, 2.9, 4.0}, {6.2, 0.5, 3.8, 2.2}, {4.4, 2.6, 5.1, 0.9}});
        ASSERT_EQ(
            s.Run("CalculatePca('Complete set', LayerByName(\"expr\"), true, false, false, true, false); "
                  "CalculateSOM('Complete set', LayerByName(\"expr\"), 2, 2); 0"),
            "0");
        scores = s.Run("GetRowPCA('Complete set', LayerByName(\"expr\"), 1)");
        std::string error;
        ASSERT_TRUE(SaveSessionDocument(s.session, file, &error)) << error;
    }
    ScriptSession t(false);
    const DocumentLoadResult loaded = LoadSessionDocument(t.session, file);
    std::filesystem::remove(file);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_TRUE(t.PcaPart(true).IsValid());
    EXPECT_TRUE(t.Map(true).IsValid());
    EXPECT_EQ(t.Run("GetRowPCA('Complete set', LayerByName(\"expr\"), 1)"), scores);
    EXPECT_EQ(t.Run("GetRowSomDimX('Complete set', LayerByName(\"expr\"))"), "2");
}

TEST(MultivariateDocument, ATreeOfAProgramOutsideTheSessionSurvivesSaveAndLoad) {
    // As the headless runner saves it: the calculating program is none of the session's (LastProg
    // -1), and the loading session has no windows, so only the result kinds make the parts.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("clustering_" + std::to_string(::getpid()) + ".tvs");
    // The root's printed form (its similarity and leaf count) and a cell of the matrix.
    const std::string root = "node r; CluGetRoot('Complete set', LayerByName(\"expr\"), r); r";
    const std::string cell = "CluGetSimil('Complete set', LayerByName(\"expr\"), 1, 3)";
    std::string storedRoot, storedCell;
    {
        ScriptSession s;
        s.MakeLayer({{2.0, 4.1, 1.3, 5.5}, {1.1, 3.3, 2.9, 4.0}, {6.2, 0.5, 3.8, 2.2}, {4.4, 2.6, 5.1, 0.9}});
        ASSERT_EQ(s.Run("CalculateDendro('Complete set', LayerByName(\"expr\"), clustAlgoFunc_0, "
                        "clustMetricFunc_0); 0"),
                  "0");
        storedRoot = s.Run(root);
        storedCell = s.Run(cell);
        ASSERT_EQ(storedRoot.rfind("Node simil=", 0), 0u) << storedRoot;
        std::string error;
        ASSERT_TRUE(SaveSessionDocument(s.session, file, &error)) << error;
    }
    ScriptSession t(false);
    const DocumentLoadResult loaded = LoadSessionDocument(t.session, file);
    std::filesystem::remove(file);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(t.Run(root), storedRoot);
    EXPECT_EQ(t.Run(cell), storedCell);
}

} // namespace
