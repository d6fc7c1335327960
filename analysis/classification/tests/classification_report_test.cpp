// The texts and figures the classification commands show: risks, profile colours, the proposed threshold
// and the report of a classification.
#include <gtest/gtest.h>

#include "analysis/classification/classification_report.h"
#include "analysis/classification/knn_classifier.h"
#include "analysis/classification/neural_classifier.h"
#include "analysis/classification/svm_classifier.h"
#include "classification_test_support.h"
#include "script/core/ref_table.h"
#include "session/groups.h"
#include "session/table_info.h"

using testing_support::ScriptSession;

namespace classification_report_test {

TEST(ClassificationFigures, RiskColourAndThreshold) {
    EXPECT_EQ(RiskText(0.125f), "12.5%");
    EXPECT_EQ(RiskText(0.0f), "0.0%");
    EXPECT_EQ(RiskText(1.0f), "100.0%");
    EXPECT_EQ(RiskText(0.4f), "40.0%");
    // Red 200, green 100, blue 50 become 160, 80, 40; every part truncates.
    EXPECT_EQ(DarkenedGroupColour(0x003264C8u), 0x002850A0u);
    EXPECT_EQ(DarkenedGroupColour(0x00FFFFFFu), 0x00CCCCCCu);
    EXPECT_EQ(DarkenedGroupColour(0x00010101u), 0u);
    const KnnClassifier knn(true);
    const LineairSvm svm(true);
    EXPECT_FLOAT_EQ(DefaultThresholdPercentage(knn), 50.0f);
    EXPECT_FLOAT_EQ(DefaultThresholdPercentage(svm), 100.0f);
    // One scale for the threshold, the report, the recorded command and a script, for every kind: a
    // machine's proposed 100 is the score 1.0, the edge of its margin.
    EXPECT_FLOAT_EQ(ScorePercentage(0.25f), 25.0f);
    EXPECT_FLOAT_EQ(ScorePercentage(1.0f), 100.0f);
    EXPECT_FLOAT_EQ(ThresholdScore(100.0f), 1.0f);
    EXPECT_FLOAT_EQ(ThresholdScore(50.0f), 0.5f);
    for (float percentage : {0.0f, 12.5f, 50.0f, 73.0f, 100.0f})
        EXPECT_FLOAT_EQ(ScorePercentage(ThresholdScore(percentage)), percentage);
}

TEST(ClassificationFigures, AProfileAnswersEveryEntryWithItsOnlyValueAndZeroBeyondItsEnd) {
    RefTable one(KElement(0.5f, 0.0f));
    EXPECT_FLOAT_EQ(ProfileValueAt(one, 7), 0.5f);
    RefTable three;
    three.Set(0, 0.1f, 0.0f);
    three.Set(1, 0.2f, 0.0f);
    three.Set(2, 0.3f, 0.0f);
    EXPECT_FLOAT_EQ(ProfileValueAt(three, 2), 0.3f);
    EXPECT_FLOAT_EQ(ProfileValueAt(three, 3), 0.0f);
}

class ClassificationReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.MakeLayer({{0, 0}, {1, 0}, {3, 0}, {4, 0}});
        s.SetRowGroups({"tumour", "normal"}, {"tumour", "tumour", "normal", ""});
        ASSERT_EQ(s.Run("RowAddField(\"Probe\"); RowSetField(1, 1, \"p1\"); RowSetField(2, 1, \"p2\"); "
                        "RowSetField(3, 1, \"p3\"); RowSetField(4, 1, \"p4\"); RowSetKeyField(1); 0"),
                  "0");
        knn.neighbours = 1;
        knn.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false), ProgressLink());
        input.classifier = &knn;
        input.layerName = "expr";
        input.subsetName = "Complete set";
        input.thresholdPercentage = 50.0f;
        input.entries = {0, 1, 2, 3};
        input.table = s.session.GetTableInfo(true);
    }
    static RefTable Profile(const std::vector<float>& values) {
        RefTable t;
        std::size_t i = 0;
        for (float v : values)
            t.Set(i++, v, 0.0f);
        return t;
    }
    ScriptSession s;
    KnnClassifier knn{true};
    ClassificationReportInput input;
};

TEST_F(ClassificationReportTest, ProfilesGiveTheBestMatchAboveTheThreshold) {
    // p1 clearly tumour; p2 a tie, which the first group wins; p3 exactly at the threshold: no group;
    // p4 beyond the profiles' end counts 0.
    const RefTable tumour = Profile({1.0f, 0.8f, 0.5f});
    const RefTable normal = Profile({0.0f, 0.8f, 0.25f});
    input.profiles = {{"tumour", &tumour}, {"normal", &normal}};
    EXPECT_EQ(ClassificationReport(input),
              "~5Classifier of the Genes~1\r\n\r\n"
              "k-Nearest Neighbour with k=1\r\n\r\n"
              "~3Layer~1: expr\r\n~3Subset:~1 Complete set\r\n"
              "~3Minimum percentage for assignement ~1: 50%\r\n\r\n"
              "~3Key ~1\tBest Match\ttumour\tnormal\r\n"
              "p1\t    tumour\t~4   100~1%\t~2     0~1%\t\r\n"
              "p2\t    tumour\t~4    80~1%\t~4    80~1%\t\r\n"
              "p3\t     None\t~2    50~1%\t~2    25~1%\t\r\n"
              "p4\t     None\t~2     0~1%\t~2     0~1%\t\r\n");
}

TEST_F(ClassificationReportTest, WrittenGroupsGiveTheBestMatch) {
    input.groups = &s.RowGroups();
    input.thresholdPercentage = 25.0f;
    EXPECT_EQ(ClassificationReport(input),
              "~5Classifier of the Genes~1\r\n\r\n"
              "k-Nearest Neighbour with k=1\r\n\r\n"
              "~3Layer~1: expr\r\n~3Subset:~1 Complete set\r\n"
              "~3Minimum percentage for assignement ~1: 25%\r\n\r\n"
              "~3Key ~1\tBest Match\r\n"
              "p1\t    tumour\t\r\n"
              "p2\t    tumour\t\r\n"
              "p3\t    normal\t\r\n"
              "p4\t      None\t\r\n");
}

// A machine's scores run from -1 to 1 but are not bounded by them: the report shows 0 to 100%, the score
// x 100 that the threshold reads, a score above 1 as 100% and every negative one (never assigned) as 0%
// without a sign. The threshold 50 is the score 0.5: 0.6 is above it, 0.2 is not. Below a threshold of 0
// the best match keeps the floor the best group keeps: a score of 0 or less is no group's, as
// "BestMatchToClassifier" gives it, though its profile is marked as above the threshold.
TEST_F(ClassificationReportTest, AMachinesScoresShowOnTheThresholdsScaleWithinZeroToHundred) {
    struct Case {
        float threshold;
        std::vector<float> scores;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {50.0f,
         {1.54f, -1.54f, 0.6f, 0.2f},
         {"p1\t    tumour\t~4   100~1%\t", "p2\t     None\t~2     0~1%\t", "p3\t    tumour\t~4    60~1%\t",
          "p4\t     None\t~2    20~1%\t"}},
        {-50.0f,
         {-0.3f, 0.0f, 0.1f, -2.0f},
         {"p1\t     None\t~4     0~1%\t", "p2\t     None\t~4     0~1%\t", "p3\t    tumour\t~4    10~1%\t",
          "p4\t     None\t~2     0~1%\t"}},
    };
    const LineairSvm svm(true);
    input.classifier = &svm;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        input.thresholdPercentage = c.threshold;
        const RefTable tumour = Profile(c.scores);
        input.profiles = {{"tumour", &tumour}};
        const std::string text = ClassificationReport(input);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find('-', text.find("~3Key")), std::string::npos) << text;
    }
}

// Arrays read from a file carry their names in a field, and no key field unless one was chosen: the report
// names them so, not by the internal numbers.
TEST_F(ClassificationReportTest, WithoutAKeyFieldTheEntriesGoByTheirFirstField) {
    ASSERT_EQ(s.Run("RowSetKeyField(0); 0"), "0");
    ASSERT_LT(s.session.GetTableInfo(true)->GetKeyFieldIndex(), 0);
    input.groups = &s.RowGroups();
    const std::string text = ClassificationReport(input);
    EXPECT_NE(text.find("\r\np1\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\np4\t"), std::string::npos) << text;
    EXPECT_EQ(text.find("0000"), std::string::npos) << text;
}

// Each kind names what its risk measures; a network that learned nothing says so.
TEST(ClassificationFigures, EachKindNamesItsRisk) {
    EXPECT_EQ(RiskMeasure(KnnClassifier(true)),
              "Risk: the leave-one-out error, each training entry scored by the others.");
    EXPECT_EQ(RiskMeasure(LineairSvm(true)), "Risk: the mean hinge loss on the training entries.");
    EXPECT_EQ(RiskMeasure(NeuralNetworkClss(true)),
              "Risk: the mean absolute training error of the group's output.");
    NeuralNetworkClss network(true);
    EXPECT_EQ(TrainingNote(network), "");
    network.learned = false;
    EXPECT_EQ(TrainingNote(network).rfind("The network did not learn", 0), 0u);
    EXPECT_EQ(TrainingNote(KnnClassifier(true)), "");
}

TEST_F(ClassificationReportTest, AColumnClassifierIsOneOfTheArrays) {
    KnnClassifier columns(false);
    input.classifier = &columns;
    input.entries = {};
    const std::string text = ClassificationReport(input);
    EXPECT_EQ(text.rfind("~5Classifier of the Arrays~1\r\n\r\nk-Nearest Neighbour with k=20\r\n", 0), 0u) << text;
}

} // namespace classification_report_test
