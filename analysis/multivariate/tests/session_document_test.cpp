// The multivariate results travel with the session document: saved, loaded into a new session through the
// view kinds' part factories, and read by the script functions without a new calculation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "multivariate_test_support.h"
#include "session/session_document.h"

using session::DocumentLoadResult;
using session::IsSessionModified;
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

// A stored tree of a linkage or coefficient this program does not know is told at load, not dropped
// without a word, and the session stays changed so that a Save asks before the tree is lost for good.
TEST(MultivariateDocument, ATreeOfAnUnknownMethodIsToldAndTheSessionStaysChanged) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("unknown_tree_" + std::to_string(::getpid()) + ".tvs");
    const std::string root = "node r; CluGetRoot('Complete set', LayerByName(\"expr\"), r); r";
    std::string text;
    {
        ScriptSession s;
        s.MakeLayer({{2.0, 4.1, 1.3, 5.5}, {1.1, 3.3, 2.9, 4.0}, {6.2, 0.5, 3.8, 2.2}, {4.4, 2.6, 5.1, 0.9}});
        ASSERT_EQ(s.Run("CalculateDendro('Complete set', LayerByName(\"expr\"), clustAlgoFunc_0, "
                        "clustMetricFunc_0); 0"),
                  "0");
        std::string error;
        ASSERT_TRUE(SaveSessionDocument(s.session, file, &error)) << error;
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const struct {
        const char* stored;
        const char* changed;
        const char* told;
    } cases[] = {
        {" Cluster=\"0\"", nullptr, nullptr},
        {" Cluster=\"0\"", " Cluster=\"9\"", "The stored dendrogram has the unknown linkage code 9."},
        {" Similarity=\"0\"", " Similarity=\"61\"",
         "The stored dendrogram has the unknown similarity coefficient code 61."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed ? c.changed : "as saved");
        std::string changed = text;
        const std::size_t at = changed.find(c.stored);
        ASSERT_NE(at, std::string::npos);
        if (c.changed) changed.replace(at, std::strlen(c.stored), c.changed);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << changed;
        ScriptSession t(false);
        const DocumentLoadResult loaded = LoadSessionDocument(t.session, file);
        EXPECT_EQ(t.session.RowCount(), 4);
        if (!c.changed) {
            EXPECT_TRUE(loaded.ok) << loaded.error;
            EXPECT_FALSE(IsSessionModified(t.session));
            EXPECT_EQ(t.Run(root).rfind("Node simil=", 0), 0u);
            continue;
        }
        EXPECT_FALSE(loaded.ok);
        EXPECT_TRUE(loaded.partial);
        EXPECT_EQ(loaded.error.rfind(
                      "Error while loading result Dendrogram of layer expr and subset Complete set.\n", 0),
                  0u)
            << loaded.error;
        EXPECT_NE(loaded.error.find(c.told), std::string::npos) << loaded.error;
        EXPECT_TRUE(IsSessionModified(t.session));
        EXPECT_EQ(t.Run(root).rfind("Node simil=", 0), std::string::npos) << "the tree was kept";
    }
    std::filesystem::remove(file);
}

} // namespace
