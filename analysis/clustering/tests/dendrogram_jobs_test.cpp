// The dendrogram jobs on the worker: their step lines, the notices they post with the pairing's names,
// no notice after a stop, and the clip job.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram_calculations.h"
#include "analysis/clustering/tests/clustering_script_env.h"
#include "analysis/clustering/tests/tree_text.h"
#include "platform/messages.h"
#include "session/calc_gui_element.h"
#include "session/calculation_interface.h"

using session::CalcGuiElement;
using session::CalculationInterface;
using session::KResultPart;

using namespace testing_support;

namespace {

// Stands in for the calculation's window and records what the jobs send. The calculation's own
// messages, such as kStepStarted and kFinished, arrive in window, the result notices in owner, and
// the step texts in lines, which has no lock of its own.
class Element : public CalcGuiElement {
public:
    platform::MessageTarget* GetWindow() override { return &window; }
    void EndNotice() override {}
    void ClearSteps() override { lines.clear(); }
    void AddStep(const thread::Calculation*, const std::string& text) override { lines.push_back(text); }
    void EnterLastStep() override {}
    void LeaveGroup() override {}
    void PostToOwner(platform::Message message) override { owner.Post(std::move(message)); }
    void DestroyWindow() override { window.SetAlive(false); }

    platform::RecordingMessageQueue window;
    platform::RecordingMessageQueue owner;
    std::vector<std::string> lines;
};

// Four rows of five columns; the NAN in the fourth row is a missing cell. With coefficient 2 the
// pair distances are L1-L2 1511, L1-L3 4888, L2-L3 6222, L1-L4 1555, L2-L4 2778 and L3-L4 2888.
std::vector<std::vector<float>> Data() {
    return {{-2, -1, 0, 1, 2}, {-1, 1, 2, 3, 4}, {3, 2, 1, -1, -2}, {1, -1, NAN, 2, 0}};
}

using JobMaker = std::function<std::unique_ptr<thread::Calculation>(CalculationInterface*, Dendrogram*)>;

} // namespace

TEST(DendrogramJobs, EachJobDescribesItselfAndAnnouncesItsPart) {
    // rows chooses the script function and the part, so it has to match the kind of job that make
    // builds. make is a function because the calculation and the dendrogram exist only inside the
    // loop.
    struct Case {
        const char* line;
        std::uint32_t message;
        bool rows;
        JobMaker make;
    } const cases[] = {
        {"Dendrogram(S,L)", 10022, true,
         [](CalculationInterface* c, Dendrogram* d) { return std::make_unique<thread::RowDendrCalc>(c, d); }},
        {"Dendrogram(S,L)", 10023, false,
         [](CalculationInterface* c, Dendrogram* d) { return std::make_unique<thread::ColDendrCalc>(c, d); }},
        {"Bootstrap Analysis(S,L)", 10018, true,
         [](CalculationInterface* c, Dendrogram* d) {
             return std::make_unique<thread::RowBootstrapCalc>(4, c, d);
         }},
        {"Bootstrap Analysis(S,L)", 10019, false,
         [](CalculationInterface* c, Dendrogram* d) {
             return std::make_unique<thread::ColBootstrapCalc>(4, c, d);
         }},
        {"Euclidean Distance Analysis(S,L)", 10019, true,
         [](CalculationInterface* c, Dendrogram* d) {
             return std::make_unique<thread::RowEuclidCalc>(4, c, d);
         }},
        {"Euclidean Distance Analysis(S,L)", 10019, false,
         [](CalculationInterface* c, Dendrogram* d) {
             return std::make_unique<thread::ColEuclidCalc>(4, c, d);
         }},
        {"Clip Dendrogram(S,L)", 10022, true,
         [](CalculationInterface* c, Dendrogram* d) {
             // 50 % is the distance 0.5 * 16000 = 8000, above the root's 4666. What collapses is
             // not checked here, only the step line and the notice.
             return std::make_unique<thread::RowClipCalc>(50.0, 2, 1, c, d);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ClusteringSession s(Data());
        // A tree has to exist before the job runs, since the clip job works on one and does not
        // build it.
        s.Run(std::string(c.rows ? "CalculateDendro" : "CalculateColDendro") +
              "(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
        Dendrogram& d = s.Dendro(c.rows);
        d.RequestCodes(2, 2);
        // Declared before calc, so it is destroyed after it: calc uses the pointer given to
        // SetGuiElement.
        Element element;
        CalculationInterface calc(&s.session);
        calc.AddCalculation(c.make(&calc, &d));
        calc.SetGuiElement(&element);
        // Read before Start, while no worker can be adding lines.
        EXPECT_EQ(element.lines.back(), c.line);
        ASSERT_TRUE(calc.Start());
        // The job runs on the worker, so the notices and the dendrogram are read only after its
        // finished message and Finish.
        ASSERT_TRUE(element.window.WaitFor(calc_message::kFinished));
        calc.Finish();
        std::vector<platform::Message> notices = element.owner.TakeAll();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].id, c.message);
        // The subject is an untyped pointer to the KResultPart base. Casting to that base first
        // matters because a base can lie at another address than the whole object.
        EXPECT_EQ(notices[0].subject, static_cast<const void*>(static_cast<KResultPart*>(&d)));
        const auto* names = dynamic_cast<const clustering::PairingNotice*>(notices[0].payload.get());
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(names->subset, "S");
        EXPECT_EQ(names->layer, "L");
        EXPECT_TRUE(d.IsValid());
        EXPECT_FALSE(s.pairing->IsBusy());
    }
}

TEST(DendrogramJobs, JobsChangeThePartAsAsked) {
    ClusteringSession s(Data());
    s.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
    Dendrogram& d = s.Dendro();
    CalculationInterface calc(&s.session);
    // The calculation job builds the tree with the codes asked for.
    d.RequestCodes(2, 2);
    // Run is called directly, so the job is done when the call returns and nothing has to be
    // waited for.
    thread::RowDendrCalc(&calc, &d).Run();
    EXPECT_EQ(d.Linkage(), 2);
    // Linkage 2 joins at the smallest distance: L4 at min(1555, 2778) = 1555, then L3 at min(4888,
    // 6222, 2888) = 2888.
    EXPECT_EQ(TreeText(d.Root()), "(L3,(L4,(L1,L2:1511):1555):2888)");
    // The clip at 90 % is the distance 1600: (L4,(L1,L2)) at 1555 collapses as one block, the root does not.
    thread::RowClipCalc(90.0, 2, 1, &calc, &d).Run();
    EXPECT_TRUE(d.Root()->second->collapsed);
    EXPECT_FALSE(d.Root()->collapsed);
    thread::RowEuclidCalc(2, &calc, &d).Run();
    // The Euclidean job brings its own linkage: 5 replaces the 2 requested above.
    EXPECT_EQ(d.Linkage(), 5);
    EXPECT_EQ(d.Coefficient(), 2);
}

TEST(DendrogramJobs, AStoppedRunPostsNoNotice) {
    ClusteringSession s(Data());
    s.Run("CalculateDendro(S, L, clustAlgoFunc_0, clustMetricFunc_2)");
    Dendrogram& d = s.Dendro();
    const std::string tree = TreeText(d.Root());
    Element element;
    CalculationInterface calc(&s.session);
    calc.SetGuiElement(&element);
    // Both codes differ from the 0 and 2 of the first run, so a linkage still at 0 afterwards
    // shows that the request was not taken over.
    d.RequestCodes(3, 0);
    s.session.running = false;
    thread::RowDendrCalc job(&calc, &d);
    job.Run();
    EXPECT_EQ(element.owner.Count(10022), 0u);
    // The step is still announced to the window; the stop holds back only the notice to the owner.
    EXPECT_EQ(element.window.Count(calc_message::kStepStarted), 1u);
    // The stopped calculation leaves no tree and the part's codes as they were.
    EXPECT_FALSE(d.HasTree());
    EXPECT_EQ(d.Linkage(), 0);
    s.session.running = true;
}

TEST(DendrogramJobs, ClipWithoutATreeChangesNothingAndAnnounces) {
    ClusteringSession s(Data());
    Dendrogram& d = s.Dendro();
    Element element;
    CalculationInterface calc(&s.session);
    calc.SetGuiElement(&element);
    thread::RowClipCalc(90.0, 2, 0, &calc, &d).Run();
    EXPECT_FALSE(d.HasTree());
    EXPECT_FALSE(d.IsValid());
    // The notice marks a run that was not stopped, not a changed tree, so it comes even when there
    // was nothing to clip.
    EXPECT_EQ(element.owner.Count(10022), 1u);
}
