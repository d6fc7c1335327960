// The background training: its step line, the trained classifier handed on with message 10031, and no
// message after a stop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/classification/classify_calculation.h"
#include "analysis/classification/knn_classifier.h"
#include "classification_test_support.h"
#include "platform/messages.h"
#include "session/calc_gui_element.h"
#include "session/calculation_interface.h"

using session::CalculationInterface;

using testing_support::RecordingElement;
using testing_support::ScriptSession;

namespace {

// Runs k-nearest-neighbour training over five one-value genes in two groups, once to completion
// and once with the running flag cleared beforehand. The fixture owns the session, layer and
// groups, and Job builds a calculation on them. The first test lets the interface run the job and
// reads its messages from two queues, the element's window and its owner. The second calls Run
// directly, so it needs no waiting.
class ClassifyCalculationTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.MakeLayer({{0}, {1}, {3}, {4}, {10}});
        s.SetRowGroups({"A", "B"}, {"A", "A", "A", "B", "B"});
    }
    std::unique_ptr<thread::ClassifyCalculation> Job(CalculationInterface& calc) {
        auto knn = std::make_unique<KnnClassifier>(true);
        // Must be set before the classifier is moved into the job; the default of 20 would change
        // both the step line and the risks.
        knn->neighbours = 1;
        return std::make_unique<thread::ClassifyCalculation>(&calc, std::move(knn), s.RowGroups(), s.Layer(),
                                                             s.CompleteSet(), *s.session.GetTableInfo(false));
    }
    ScriptSession s;
};

TEST_F(ClassifyCalculationTest, TheTrainedClassifierTravelsInTheMessage) {
    RecordingElement element;
    CalculationInterface calc(&s.session);
    calc.AddCalculation(Job(calc));
    calc.SetGuiElement(&element);
    ASSERT_FALSE(element.lines.empty());
    EXPECT_EQ(element.lines.back(), "Creating classifier: k-Nearest Neighbour with k=1");
    ASSERT_TRUE(calc.Start());
    // Wait before draining the owner's queue, or the result might not have been posted yet.
    ASSERT_TRUE(element.window.WaitFor(calc_message::kFinished));
    calc.Finish();
    std::vector<platform::Message> notices = element.owner.TakeAll();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].id, 10031u);
    // The pointer is borrowed from the payload, so notices must outlive record.
    auto* record = dynamic_cast<thread::ClassifierTrained*>(notices[0].payload.get());
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->classifier);
    EXPECT_TRUE(record->classifier->IsReady());
    // Leaving each gene out, 3 takes B from 4 and 4 takes A from 3; the other three are right,
    // giving 2/5 = 0.4 per group.
    EXPECT_EQ(record->classifier->groupRisk, (std::vector<float>{0.4f, 0.4f}));
    // Addresses are compared: the record points at the fixture's own layer and subset, not at
    // copies.
    EXPECT_EQ(record->layerData, &s.Layer());
    EXPECT_EQ(record->subset, &s.CompleteSet());
    // The training reported how far it got, ending complete.
    std::vector<std::string> status;
    for (const platform::Message& m : element.window.TakeAll())
        if (m.id == calc_message::kStatusText && m.Text()) status.push_back(*m.Text());
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), "Training k-nearest neighbours: 0% completed.");
    EXPECT_EQ(status.back(), "Training k-nearest neighbours: 100% completed.");
}

TEST_F(ClassifyCalculationTest, AStoppedTrainingPostsNothing) {
    RecordingElement element;
    CalculationInterface calc(&s.session);
    calc.SetGuiElement(&element);
    auto job = Job(calc);
    // Cleared before Run, so the job finds the stop already requested.
    s.session.CalculationRunningFlag() = false;
    job->Run();
    EXPECT_EQ(element.owner.Count(10031), 0u);
    // The classifier stays with the calculation, which frees it.
    EXPECT_NE(job->GetClassifier(), nullptr);
}

} // namespace
