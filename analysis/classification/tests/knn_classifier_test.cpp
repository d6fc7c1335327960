// The k-nearest-neighbour classifier: the neighbour set's rules, the leave-one-out risk, scores with missing
// values, and the kind's description, each against neighbours worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "analysis/classification/knn_classifier.h"
#include "classification_test_support.h"
#include "script/core/ref_table.h"

using session::Group;

using testing_support::ScriptSession;

namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

TEST(KnnNeighbours, DistinctDistancesTheLaterTieAndTheBound) {
    using Set = std::vector<std::pair<float, std::uint32_t>>;
    struct Case {
        const char* name;
        std::vector<float> distances;
        std::uint32_t k;
        std::int64_t skip;
        Set expected;
    } const cases[] = {
        // 2 enters and bounds the set at 2: the later 2 is refused, not swapped in, and so is the 3.
        {"bound", {1, 3, 2, 2, 3}, 2, -1, {{1, 0}, {2, 2}}},
        // Equal distances count once, by the last candidate.
        {"ties", {5, 5, 5}, 3, -1, {{5, 2}}},
        {"more neighbours than candidates", {3, 1, 2}, 5, -1, {{1, 1}, {2, 2}, {3, 0}}},
        {"left out", {0, 1, 2}, 1, 0, {{1, 1}}},
        {"no neighbour asked", {1, 2}, 0, -1, {}},
        {"tie before the set is full", {4, 4, 25}, 2, -1, {{4, 1}, {25, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set set;
        SelectNeighbours(c.distances.data(), c.distances.size(), c.k, c.skip, set);
        EXPECT_EQ(set, c.expected);
    }
}

TEST(KnnTraining, LeaveOneOutRiskIsTheMeanAbsoluteErrorOfTheScores) {
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<std::string> groups;
        std::uint32_t k;
        float riskA, riskB;
    } const cases[] = {
        // k = 1: the genes at 3 and 4 each take the other's group, so 2 of 5 scores are wrong in both groups.
        {"k=1", {0, 1, 3, 4, 10}, {"A", "A", "A", "B", "B"}, 1, 0.4f, 0.4f},
        // k = 2: gene 0 has 2 and -2 at distance 4 (only -2 counts) and 5; gene 1 votes 0 and 5; gene 2
        // votes 0 and 2; gene 3 votes 2 and 0. Errors 0.5, 0.5, 0, 1 in each group.
        {"k=2", {0, 2, -2, 5}, {"A", "A", "A", "B"}, 2, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptSession s;
        std::vector<std::vector<double>> rows;
        for (double v : c.values)
            rows.push_back({v});
        s.MakeLayer(rows);
        s.SetRowGroups({"A", "B"}, c.groups);
        KnnClassifier knn(true);
        knn.neighbours = c.k;
        knn.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false), ProgressLink());
        ASSERT_TRUE(knn.IsReady());
        ASSERT_EQ(knn.groupRisk.size(), 2u);
        EXPECT_FLOAT_EQ(knn.groupRisk[0], c.riskA);
        EXPECT_FLOAT_EQ(knn.groupRisk[1], c.riskB);
        ASSERT_EQ(knn.target.Rows(), c.values.size());
        for (std::size_t j = 0; j < c.values.size(); ++j)
            EXPECT_EQ(knn.target[j][0], c.groups[j] == "A" ? 1 : 0);
    }
}

TEST(KnnScore, MissingQueryValuesAreSkippedAndMissingTrainingValuesCountAsZero) {
    ScriptSession s;
    s.MakeLayer({{0, 0}, {10, 10}, {0, kMissing}});
    s.SetRowGroups({"A", "B"}, {"A", "B", "A"});
    KnnClassifier knn(true);
    knn.neighbours = 1;
    knn.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false), ProgressLink());
    EXPECT_EQ(knn.trainingData[2][1], 0.0f);
    RefTable query;
    query.Set(0, 0.0f, -1.0f);
    query.Set(1, 9.0f, 0.0f);
    std::vector<float> d;
    knn.Distances(query, d);
    EXPECT_EQ(d, (std::vector<float>{81, 1, 81}));
    EXPECT_FLOAT_EQ(knn.Score(query, 1), 1.0f);
    // Two neighbours: the genes at 81 count once (the later one), so the vote is one A and one B.
    knn.neighbours = 2;
    EXPECT_FLOAT_EQ(knn.Score(query, 0), 0.5f);
    EXPECT_FLOAT_EQ(knn.Score(query, 1), 0.5f);
    std::vector<float> all;
    knn.ScoreAll(query, all);
    EXPECT_EQ(all, (std::vector<float>{knn.Score(query, 0), knn.Score(query, 1)}));
    // Equal scores: the earlier group wins.
    EXPECT_EQ(knn.BestGroup(query, 0.0f), 0);
    // More neighbours than training genes: all vote, but the two at 81 still count once.
    knn.neighbours = 20;
    EXPECT_FLOAT_EQ(knn.Score(query, 0), 0.5f);
    // All three at 25: the last one alone votes.
    query.Set(1, 5.0f, 0.0f);
    EXPECT_FLOAT_EQ(knn.Score(query, 0), 1.0f);
    EXPECT_FLOAT_EQ(knn.Score(query, 1), 0.0f);
    std::ostringstream os;
    knn.Describe(os);
    EXPECT_EQ(os.str(), "k-Nearest Neighbour with k=20");
}

TEST(KnnScore, WithoutTrainingEntriesNoGroupIsChosen) {
    KnnClassifier knn(true);
    EXPECT_EQ(knn.neighbours, 20u);
    knn.groups.push_back(std::make_shared<Group>());
    knn.target.Resize(0, 1);
    const RefTable values(KElement(1.0f, 0.0f));
    EXPECT_TRUE(std::isnan(knn.Score(values, 0)));
    EXPECT_EQ(knn.BestGroup(values, -1.0f), -1);
}

} // namespace
