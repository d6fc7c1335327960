// The support vector machines through the script functions: the parameters' floors, the classifier file
// and applying it by script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/classification/classify_calculation.h"
#include "analysis/classification/svm_classifier.h"
#include "classification_test_support.h"
#include "foundation/testing/temp_dir.h"
#include "platform/messages.h"
#include "script/core/ref_table.h"
#include "session/calc_gui_element.h"
#include "session/calculation_interface.h"

using session::CalculationInterface;

namespace {

using testing_support::RecordingElement;
using testing_support::ScriptSession;

// Two groups of genes, rising and falling over four arrays, with one gene in neither.
void MakeTwoGroups(ScriptSession& s) {
    // The rows are listed in the same order as the names given to SetRowGroups, and the expected
    // results further down are listed by row too, so a row that moves must take its name and its
    // expected value along.
    s.MakeLayer({{1, 2, 3, 4.2},
                 {1.1, 2.2, 2.9, 4},
                 {0.8, 2.1, 3.3, 3.9},
                 {4, 3, 2, 1.2},
                 {4.1, 2.8, 2.2, 1},
                 {3.9, 3.1, 1.8, 0.9},
                 {2, 2.1, 1.9, 2}});
    s.SetRowGroups({"up", "down"}, {"up", "up", "up", "down", "down", "down", ""});
}

// The first five arguments are the same for the three training functions. The text in own is
// pasted in after the 0, so it has to be a comma-separated list in the order the called function
// expects.
std::string Call(const std::string& function, const std::filesystem::path& file, const std::string& own) {
    return function + "(\"" + file.string() +
           "\", GroupByName(\"Gene_group\"), 'Complete set', LayerByName(\"expr\"), 0, " + own + ")";
}

// Reads the file back through the general loader and then checks the kind, so a file of another
// kind fails here as well. A failure yields null after a non-fatal expectation, which is why
// callers assert on the result before using it.
template <class T> std::unique_ptr<T> LoadAs(const std::filesystem::path& file) {
    std::string error;
    std::unique_ptr<Classifier> c = LoadClassifier(file, &error);
    EXPECT_TRUE(c) << error;
    auto* kind = dynamic_cast<T*>(c.get());
    EXPECT_TRUE(kind);
    if (!kind) return nullptr;
    // Ownership moves only once the cast has succeeded. On the early return above, c still owns
    // the object and frees it.
    c.release();
    return std::unique_ptr<T>(kind);
}

TEST(SvmFunctions, WidthsAndPowersReachTheMachineWithTheirFloors) {
    ScriptSession s;
    MakeTwoGroups(s);
    const auto dir = testing_support::TestTempDir();
    // A sigma of -1.0 has the width computed per group. For the first group the smallest squared
    // distances are 7.06, 5.82 and 7.01, each to the flat seventh gene. Their middle is 7.01, and
    // doubled it gives 14.02. The second group has 5.46, 5.99 and 5.83, so 11.66. Of the fixed
    // widths, 0.005 is raised to 0.01 and 0.5 stays as it is.
    struct Case {
        const char* sigma;
        float widths[2];
    } cases[] = {// Twice the upper middle of each group's smallest squared distances to the other genes
                 // (worked out with NumPy).
                 {"-1.0", {14.02f, 11.66f}},
                 {"0.005", {0.01f, 0.01f}},
                 {"0.5", {0.5f, 0.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sigma);
        const auto file = dir / "rbf.CLS";
        const std::string risks =
            s.Run(Call("CreateRbfSvm", file, "0.05, 0.001, 0.1, " + std::string(c.sigma)));
        // Searching with rfind from position 0 matches only at the very start, so this tests for a
        // prefix and not for the word anywhere in the result.
        ASSERT_EQ(risks.rfind("error", 0), std::string::npos) << risks;
        auto m = LoadAs<RbfSvm>(file);
        ASSERT_TRUE(m);
        ASSERT_EQ(m->sigmas.size(), 2u);
        // Penalty 0.05 was raised to the radial machine's floor of 2 before training and so stored.
        EXPECT_FLOAT_EQ(m->penalty, 2.0f);
        EXPECT_FLOAT_EQ(m->sigmas[0], c.widths[0]);
        EXPECT_FLOAT_EQ(m->sigmas[1], c.widths[1]);
    }
    // Degree 0 has to come back as power 1, while 1 and 3 pass through unchanged. The file is
    // loaded under the name it was given, so the lower-case extension must be accepted as it
    // stands.
    for (const auto& [degree, power] : {std::pair{"0", 1}, std::pair{"1", 1}, std::pair{"3", 3}}) {
        const auto file = dir / "poly.cls";
        s.Run(Call("CreatePolynomSvm", file, std::string("1.0, 0.001, 0.1, ") + degree));
        auto m = LoadAs<PolynomialSvm>(file);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->power, power) << "degree " << degree;
    }
}

TEST(SvmFunctions, RisksScoresAndGroupsOfAScriptTrainedMachine) {
    ScriptSession s;
    MakeTwoGroups(s);
    // Without the extension, the file gets ".CLS".
    const auto file = testing_support::TestTempDir() / "linear";
    const std::string cls = file.string() + ".CLS";
    const std::string risks = s.Run(Call("CreateLinearSvm", file, "1.0, 0.001, 0.1"));
    ASSERT_TRUE(std::filesystem::exists(cls)) << risks;
    // The same data is trained a second time without the script, as the reference for the risks.
    // Only the penalty is set here, so the comparison relies on the machine's own defaults for the
    // other two settings agreeing with the script's 0.001 and 0.1.
    LineairSvm direct(true);
    direct.penalty = 1.0f;
    direct.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false), ProgressLink());
    float r0 = 0, r1 = 0;
    // The leading 2 in the format is literal text that the result must contain. The 2 compared
    // with is the number of risks that were read.
    ASSERT_EQ(std::sscanf(risks.c_str(), "2 :[%f, %f]", &r0, &r1), 2) << risks;
    EXPECT_NEAR(r0, direct.groupRisk[0], 1e-3);
    EXPECT_NEAR(r1, direct.groupRisk[1], 1e-3);

    // Applied by script, the file's machine scores every gene as the machine itself does.
    auto m = LoadAs<LineairSvm>(cls);
    ASSERT_TRUE(m);
    std::vector<int> missing, map;
    // The loaded machine is matched to the array keys before it scores any row. The two output
    // lists are not used afterwards.
    m->MatchKeys(missing, map, *s.session.GetTableInfo(false));
    RefTable mine;
    for (std::uint32_t e = 0; e < 7; ++e) {
        RefTable values;
        s.Layer().GetRow(values, e);
        mine.Set(e, m->Score(values, 0), 0.0f);
    }
    std::ostringstream want;
    mine.Print(want);
    const std::string applied = "(\"" + cls + "\", 'Complete set', LayerByName(\"expr\"), ";
    // The script counts groups from 1, so its group 1 is group 0 in the Score call above. Both
    // sides are compared as printed text.
    EXPECT_EQ(s.Run("MatchToClassifier" + applied + "1)"), want.str());
    // The rising genes are "up", the falling ones "down"; the flat one, outside both margins, is neither.
    EXPECT_EQ(s.Run("BestMatchToClassifier" + applied + "0.0)"),
              "Vector (size: 7) :1.0,1.0,1.0,2.0,2.0,2.0,0.000");
}

TEST(SvmBackground, TrainedOnTheWorkerWithStatusPerGroupOrStoppedWithoutANotice) {
    ScriptSession s;
    MakeTwoGroups(s);
    // Each call builds a fresh, untrained machine bound to the given interface, so the two halves
    // of the test share no training result.
    auto job = [&](CalculationInterface& calc) {
        return std::make_unique<thread::ClassifyCalculation>(&calc, std::make_unique<RbfSvm>(true),
                                                             s.RowGroups(), s.Layer(), s.CompleteSet(),
                                                             *s.session.GetTableInfo(false));
    };
    {
        RecordingElement element;
        CalculationInterface calc(&s.session);
        calc.AddCalculation(job(calc));
        calc.SetGuiElement(&element);
        ASSERT_FALSE(element.lines.empty());
        EXPECT_EQ(element.lines.back(),
                  "Creating classifier: Support Vector Machine: Radial Base Function kernel.");
        ASSERT_TRUE(calc.Start());
        // Training started by Start reports its end by message, so the notices are read only after
        // this message and Finish.
        ASSERT_TRUE(element.window.WaitFor(calc_message::kFinished));
        calc.Finish();
        std::vector<platform::Message> notices = element.owner.TakeAll();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].id, 10031u);
        // The record still belongs to the message, so notices must outlive every use of it.
        auto* record = dynamic_cast<thread::ClassifierTrained*>(notices[0].payload.get());
        ASSERT_TRUE(record && record->classifier);
        EXPECT_TRUE(record->classifier->IsReady());
        std::vector<std::string> status;
        for (const platform::Message& m : element.window.TakeAll())
            if (m.id == calc_message::kStatusText && m.Text()) status.push_back(*m.Text());
        EXPECT_EQ(status, (std::vector<std::string>{"Group 0 of 2 done.", "Group 1 of 2 done."}));
    }
    // Stopped: no machine trains and nothing reaches the frame.
    RecordingElement element;
    CalculationInterface calc(&s.session);
    calc.SetGuiElement(&element);
    auto stopped = job(calc);
    // The flag is cleared before Run, and Run is called directly instead of through Start, so the
    // stop does not depend on timing.
    s.session.CalculationRunningFlag() = false;
    stopped->Run();
    EXPECT_EQ(element.owner.Count(10031), 0u);
    ASSERT_NE(stopped->GetClassifier(), nullptr);
    const auto& machine = static_cast<const RbfSvm&>(*stopped->GetClassifier());
    // An empty multiplier array passes as well as one filled with zeros.
    for (std::size_t i = 0; i < machine.multipliers.Count(); ++i)
        EXPECT_EQ(machine.multipliers.Data()[i], 0.0f);
}

} // namespace
