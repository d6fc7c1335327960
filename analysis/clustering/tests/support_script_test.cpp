// Support values through the script functions: bootstrap counts over resampled dimensions, a cancelled
// bootstrap, the Euclidean distance analysis and both analyses on a pairing that is busy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/clustering/clustering_strings.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/tests/clustering_script_env.h"
#include "analysis/clustering/tests/tree_text.h"
#include "foundation/arg_string.h"

using namespace testing_support;

namespace {

// Rows 1 and 2 rise together over twelve dimensions and rows 3 and 4 fall together, each pair a
// little apart: whatever dimensions are drawn (two different ones at least), the pairs are the first
// joins by distance and by correlation alike.
std::vector<std::vector<float>> Pairs() {
    std::vector<std::vector<float>> rows(4, std::vector<float>(12));
    for (int j = 0; j < 12; ++j) {
        rows[0][j] = static_cast<float>(j);
        rows[1][j] = static_cast<float>(j) + 0.1f * static_cast<float>(j % 3);
        rows[2][j] = static_cast<float>(11 - j);
        rows[3][j] = static_cast<float>(11 - j) + 0.1f * static_cast<float>((j + 1) % 3);
    }
    return rows;
}

// The same rows with the partners exchanged: rows 1 and 3, rows 2 and 4 are the close pairs now.
std::vector<std::vector<float>> CrossedPairs() {
    std::vector<std::vector<float>> rows = Pairs();
    std::swap(rows[1], rows[2]);
    return rows;
}

// Whether the tree is (L1,L2) beside (L3,L4), in either order.
bool HoldsThePairs(const DendroNode* root) {
    const std::string t = TreeText(root);
    const bool first = t.find("(L1,L2:") != std::string::npos || t.find("(L2,L1:") != std::string::npos;
    const bool second = t.find("(L3,L4:") != std::string::npos || t.find("(L4,L3:") != std::string::npos;
    return first && second;
}

// Support of the root, its first and its second child, then of the leaves in preorder.
std::string Support(const DendroNode* n) {
    if (!n) return "";
    std::string s = std::to_string(n->bootstrap);
    if (n->first) s += " " + Support(n->first.get()) + " " + Support(n->second.get());
    return s;
}

// Stops the run once `count` texts starting with `prefix` arrived.
class StopAfter : public CalculationInterfaceBase {
public:
    StopAfter(std::string prefix, int count) : prefix_(std::move(prefix)), left_(count) {}
    void SetRunning(bool running) override { running_ = running; }
    const std::atomic<bool>* RunningFlag() const override { return &running_; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string text) override {
        texts.push_back(text);
        if (text.rfind(prefix_, 0) == 0 && --left_ <= 0) running_ = false;
    }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}
    ProgressLink Link() { return ProgressLink(this); }
    std::vector<std::string> texts;

private:
    std::string prefix_;
    int left_;
    std::atomic<bool> running_{true};
};

void LoadRows(ClusteringSession& s, const std::vector<std::vector<float>>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j)
            s.Data().At(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)) = Cell(rows[i][j]);
}

} // namespace

TEST(SupportScript, BootstrapCountsTheClustersThatReappear) {
    struct Case {
        int linkage, coefficient;
    } const cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {0, 0}, {5, 0}, {6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.linkage) + "/" + std::to_string(c.coefficient));
        ClusteringSession s(Pairs());
        s.Run("CalculateDendro(S, L, " + std::to_string(c.linkage) + ", " + std::to_string(c.coefficient) +
              ")");
        ASSERT_TRUE(HoldsThePairs(s.Dendro().Root()));
        const std::string tree = TreeText(s.Dendro().Root());
        s.Run("RowDendrogramBootstrap(S, L, 20)");
        // Both pairs in every simulation, whatever the draws; the root and the leaves carry no support.
        EXPECT_EQ(Support(s.Dendro().Root()), "-1 100 -1 -1 100 -1 -1");
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            ASSERT_TRUE(s.Dendro().Bootstrap(5, ProgressLink(), seed));
            EXPECT_EQ(Support(s.Dendro().Root()), "-1 100 -1 -1 100 -1 -1") << seed;
        }
        EXPECT_EQ(TreeText(s.Dendro().Root()), tree);
        EXPECT_TRUE(s.Dendro().IsValid());
        EXPECT_EQ(s.Dendro().Linkage(), c.linkage);
    }
}

TEST(SupportScript, BootstrapOfClustersTheDataNoLongerHold) {
    ClusteringSession s(Pairs());
    s.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
    LoadRows(s, CrossedPairs());
    s.Run("RowDendrogramBootstrap(S, L, 10)");
    EXPECT_EQ(Support(s.Dendro().Root()), "-1 0 -1 -1 0 -1 -1");
}

TEST(SupportScript, CancelledBootstrapCountsTheSimulationsThatRan) {
    ClusteringSession s(Pairs());
    s.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
    // Ten asked for, stopped after five: five of five found is 100, not 50.
    StopAfter five("Calculating bootstrap analysis: simulation ", 5);
    s.Run("RowDendrogramBootstrap(S, L, 10)", five.Link());
    EXPECT_EQ(Support(s.Dendro().Root()), "-1 100 -1 -1 100 -1 -1");
    std::vector<std::string> steps;
    for (const std::string& t : five.texts)
        if (t.rfind("Calculating bootstrap", 0) == 0) steps.push_back(t);
    EXPECT_EQ(steps.back(), "Calculating bootstrap analysis: simulation 4 of 10.");
    EXPECT_EQ(steps.size(), 5u);
    // A run stopped before its first simulation keeps the old values.
    LoadRows(s, CrossedPairs());
    StopAfter none("", 0);
    none.SetRunning(false);
    // (A stopped program calls no function, so the part is asked directly.)
    EXPECT_FALSE(s.Dendro().Bootstrap(10, none.Link(), 3));
    EXPECT_EQ(Support(s.Dendro().Root()), "-1 100 -1 -1 100 -1 -1");
    // No simulation asked for changes nothing either.
    s.Run("RowDendrogramBootstrap(S, L, 0)");
    EXPECT_EQ(Support(s.Dendro().Root()), "-1 100 -1 -1 100 -1 -1");
}

TEST(SupportScript, BootstrapNeedsATreeOfTheData) {
    ClusteringSession s(Pairs());
    EXPECT_EQ(
        ErrorOf([&] { s.Run("RowDendrogramBootstrap(S, L, 10)"); }),
        "Information about Dendrogram for L and S in needed for function RowDendrogramBootstrap not yet "
        "calculated.\n \n");
    // A script-filled matrix cannot be resampled.
    s.Run("function integer Sim(SUBSET sb, LAYER ly) {"
          "  CluInitSimil(sb, ly);"
          "  CluSetSimil(sb, ly, 1, 2, 0.9); CluSetSimil(sb, ly, 3, 4, 0.8); CluSetSimil(sb, ly, 1, 3, 0.1);"
          "  CluSetSimil(sb, ly, 1, 4, 0.1); CluSetSimil(sb, ly, 2, 3, 0.1); CluSetSimil(sb, ly, 2, 4, 0.1);"
          "  return CustomSimil };"
          "CalculateDendro(S, L, clustAlgoFunc_0, Sim(S, L))");
    ASSERT_TRUE(s.Dendro().IsValid());
    EXPECT_EQ(ErrorOf([&] { s.Run("RowDendrogramBootstrap(S, L, 10)"); }),
              std::string(LoadResString(clustering::kStrBootstrapCustom)) + "\n");
}

TEST(SupportScript, EuclideanAnalysisBuildsItsOwnTree) {
    ClusteringSession s(Pairs());
    s.Run("CalculateDendro(S, L, clustAlgoFunc_3, clustMetricFunc_0)");
    StopAfter never("-", 1);
    s.Run("RowDendrogramEuclid(S, L, 3)", never.Link());
    const Dendrogram& d = s.Dendro();
    ASSERT_TRUE(d.IsValid());
    EXPECT_EQ(d.Linkage(), clustering::kUpgmaLargeN);
    EXPECT_EQ(d.Coefficient(), clustering::kEuclidean);
    EXPECT_TRUE(HoldsThePairs(d.Root()));
    EXPECT_EQ(d.EndPoints().size(), 4u);
    std::vector<std::string> texts;
    for (const std::string& t : never.texts)
        if (t.rfind("Calculating dendrogram: ", 0) != 0) texts.push_back(t);
    EXPECT_EQ(texts, (std::vector<std::string>{"Starting Euclidean distance analysis: simulation  1 of3.",
                                               "Bootstrap analysis.",
                                               "Euclidean distance analysis: simulation 0of3done.",
                                               "Euclidean distance analysis: simulation 1of3done.",
                                               "Euclidean distance analysis: simulation 2of3done."}));
    // Every inner node has comparable random clusters (sizes 2 to 4 fall in each other's windows).
    for (const DendroNode* n : {d.Root(), static_cast<const DendroNode*>(d.Root()->first.get()),
                                static_cast<const DendroNode*>(d.Root()->second.get())}) {
        EXPECT_GE(n->bootstrap, 0);
        EXPECT_LE(n->bootstrap, 100);
        EXPECT_GT(n->comparable, 0);
    }
}

TEST(SupportScript, EuclideanAnalysisWithoutSimulationsOrStoppedAtOnce) {
    ClusteringSession s({{0, 1}, {4, 3}});
    s.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
    // Two entries: the only comparable random cluster is the random root, normalised to 1 like the
    // real one, so it never exceeds it.
    s.Run("RowDendrogramEuclid(S, L, 4)");
    ASSERT_TRUE(s.Dendro().IsValid());
    EXPECT_EQ(s.Dendro().Root()->comparable, 4);
    EXPECT_EQ(s.Dendro().Root()->bootstrap, 0);
    // Nothing comparable without simulations.
    s.Run("RowDendrogramEuclid(S, L, 0)");
    ASSERT_TRUE(s.Dendro().IsValid());
    EXPECT_EQ(s.Dendro().Root()->bootstrap, -1);
    // A run stopped before its first tree leaves none.
    StopAfter none("", 0);
    none.SetRunning(false);
    EXPECT_FALSE(s.Dendro().EuclideanAnalysis(5, none.Link(), 3));
    EXPECT_FALSE(s.Dendro().HasTree());
    EXPECT_FALSE(s.Dendro().IsValid());
}

TEST(SupportScript, AnalysesWaitForABusyPairing) {
    ClusteringSession s(Pairs());
    s.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
    Dendrogram& d = s.Dendro();
    const std::uint64_t generation = d.Generation();
    ASSERT_TRUE(s.pairing->TryBeginCalculation());
    EXPECT_FALSE(d.Bootstrap(10, ProgressLink(), 7));
    EXPECT_FALSE(d.EuclideanAnalysis(10, ProgressLink(), 7));
    EXPECT_FALSE(d.ClipTree(10, 2, true));
    EXPECT_EQ(d.Generation(), generation);
    EXPECT_EQ(Support(d.Root()), "-1 -1 -1 -1 -1 -1 -1");
    EXPECT_EQ(d.Linkage(), 0);
    EXPECT_FALSE(d.Root()->collapsed);
    s.pairing->EndCalculation();
    EXPECT_TRUE(d.EuclideanAnalysis(2, ProgressLink(), 7));
    EXPECT_GT(d.Generation(), generation);
    EXPECT_FALSE(s.pairing->IsBusy());
}

TEST(SupportScript, SeededAnalysesRepeat) {
    const std::vector<std::vector<float>> rows = {{1, 5, 2, 8}, {2, 4, 3, 7}, {9, 1, 8, 2},
                                                  {8, 2, 9, 1}, {5, 5, 5, 5}, {1, 1, 9, 9}};
    std::string first, second;
    for (std::string* out : {&first, &second}) {
        ClusteringSession s(rows);
        s.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_0)");
        ASSERT_TRUE(s.Dendro().Bootstrap(25, ProgressLink(), 11));
        *out = Support(s.Dendro().Root());
        ASSERT_TRUE(s.Dendro().EuclideanAnalysis(25, ProgressLink(), 11));
        *out += " | " + TreeText(s.Dendro().Root()) + " " + Support(s.Dendro().Root());
    }
    EXPECT_EQ(first, second);
}

TEST(SupportScript, ATreeOfOtherEntriesIsNotResampled) {
    ClusteringSession s(Pairs());
    s.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
    const std::string before = Support(s.Dendro().Root());
    // The subset lost a row since the tree was made.
    s.SubsetOf().Rows().Entries() = {0, 1, 3};
    EXPECT_EQ(ErrorOf([&] { s.Run("RowDendrogramBootstrap(S, L, 5)"); }),
              std::string(LoadResString(clustering::kStrTreeDoesNotFit)) + "\n");
    EXPECT_EQ(Support(s.Dendro().Root()), before);
    EXPECT_FALSE(s.pairing->IsBusy());
}
