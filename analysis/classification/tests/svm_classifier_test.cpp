// Support vector machines: margins worked out by hand, optima of the dual against an independent solver,
// the kernel cache, automatic widths, cancel and progress, and the stored form with its damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>

#include "analysis/classification/svm_classifier.h"
#include "classification_test_support.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "session/table_info.h"

using session::KLayerAccess;
using session::KTableInfo;

namespace {

// A session of genes (the entries) over arrays (the features), grouped by the names given per gene.
class SvmSession : public testing_support::ScriptSession {
public:
    // Groups are numbered by the first gene that carries their name, so kGroups gives A = 0, B =
    // 1, C = 2. An empty name leaves the gene in no group, and a group without genes cannot be
    // made this way.
    void Make(const std::vector<std::vector<double>>& rows, const std::vector<std::string>& group) {
        MakeLayer(rows);
        std::vector<std::string> names;
        // The linear search keeps the order of first appearance. A sorted set would put "down"
        // before "up" and swap the two halves of the expected scores in the chip-like tests, which
        // list "up" first.
        for (const std::string& g : group)
            if (!g.empty() && std::find(names.begin(), names.end(), g) == names.end()) names.push_back(g);
        SetRowGroups(names, group);
    }
    KLayerAccess& LayerAccess() { return *static_cast<KLayerAccess*>(session.FindVariable("expr")->Value()); }
    // The argument false asks for the columns, which are the features when genes are the entries;
    // the transposed test passes true to get the rows instead. A table must have been made first,
    // as the result is dereferenced at once.
    const KTableInfo& Arrays() { return *session.GetTableInfo(false); }
};

// Records status texts and stops the calculation after the n-th one.
class RecordingProgress : public CalculationInterfaceBase {
public:
    void SetRunning(bool r) override { running.store(r); }
    // Hands out the address of the flag itself, so a stop set from StatusText is seen by whoever
    // polls it. The object must therefore outlive the training that was given its link.
    const std::atomic<bool>* RunningFlag() const override { return &running; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string text) override {
        texts.push_back(std::move(text));
        // The text is stored before the count is compared, so stopAfter = 1 clears the flag within
        // the first call and that first text is still kept.
        if (static_cast<int>(texts.size()) == stopAfter) running.store(false);
    }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

    std::atomic<bool> running{true};
    std::vector<std::string> texts;
    // The count is at least 1 when it is compared, so -1 never matches and the calculation runs to
    // its end.
    int stopAfter = -1;
};

// The data of tests/data/svm/make_svm_references.py.
const std::vector<std::vector<double>> kData = {
    {1.0, 2.0, 0.5},   {1.5, 1.8, 0.2},   {2.0, 2.5, -0.3},  {0.8, 1.1, 0.9}, {1.2, 0.4, 0.1},
    {-1.0, -0.5, 0.3}, {-0.2, 0.1, -0.8}, {-1.5, -1.2, 0.4}, {0.9, 0.8, 0.7}, {-0.7, -1.9, -0.2},
};
// One name per row of kData: entries 0-3 are A, 4-6 are B and 7-9 are C. Each machine thus
// separates one group from the six or seven entries of the other two.
const std::vector<std::string> kGroups = {"A", "A", "A", "A", "B", "B", "B", "C", "C", "C"};

// Makes a feature row as a caller with new data would have it. A NaN becomes an absent element
// instead of a number, so the missing-value path of Score is taken; other values are narrowed to
// float.
RefTable Entry(const std::vector<double>& values) {
    RefTable t;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::isnan(values[i]))
            t.Element(i) = KElement::Absent();
        else
            t.Set(i, static_cast<float>(values[i]), 0.0f);
    return t;
}

// A NaN compares unequal even to itself, so Entry has to look for this marker with isnan and not
// with ==.
const double kMissing = std::numeric_limits<double>::quiet_NaN();
// The order is that of the four scores per group in References(). The last entry lacks its second
// value, so its expected scores also pin how a gap is filled in.
const std::vector<std::vector<double>> kNew = {
    {0.5, 0.5, 0.5}, {-1.0, 0.0, 0.0}, {2.0, 1.0, -1.0}, {1.0, kMissing, 0.0}};

// Tight settings so that the optimiser reaches the optimum the reference solver gives.
void Tighten(SupportVectorMachine& m, float C) {
    // A hundred times tighter than the default tolerance of 0.001. The reference comparisons allow
    // 2e-3, which leaves room for float rounding but not for an optimiser that stops early.
    m.penalty = C;
    m.tolerance = 1e-5f;
    // Equal to the default, but set here because the reference optima depend on it. A test that
    // needs another value must set it after this call, as the hand-worked one does.
    m.diagonalCorrection = 0.1f;
}

// Expected values run by group first and then by entry, alpha[g][i], while the machine keeps
// multipliers[i][g]. Swapping the indices on one side only would compare unrelated numbers.
struct Reference {
    const char* name;
    // A factory and not a machine, so that each use starts from an untrained object with its
    // kind's own settings.
    std::function<std::unique_ptr<SupportVectorMachine>()> make;
    float C;
    std::vector<float> widths; // the radial machines' widths per group
    std::vector<std::vector<double>> alpha, scores;
    std::vector<double> b, risk;
};

std::vector<Reference> References() {
    auto linear = [] { return std::make_unique<LineairSvm>(true); };
    auto poly2 = [] {
        auto m = std::make_unique<PolynomialSvm>(true);
        m->power = 2;
        return m;
    };
    // Returns a factory for either setting. The inner lambda copies the flag, because it is called
    // long after this parameter has gone; a capture by reference would dangle.
    auto rbf = [](bool automatic) {
        return [automatic] {
            auto m = std::make_unique<RbfSvm>(true);
            m->sigma = 2.0f;
            // With automatic widths the 2.0 above gives way to a width per group: twice the upper
            // middle of the members' squared distances to their nearest non-member. For A these
            // are 1.49, 1.61, 5.1 and 0.14; sorted, the upper middle is 1.61, which gives the 3.22
            // expected below.
            m->autoSigma = automatic;
            return m;
        };
    };
    return {
        {"linear",
         linear,
         1.0f,
         {},
         {{0, 0.7361111, 0, 1, 0.7361111, 0, 0, 0, 1, 0},
          {0.05984759, 0.08448679, 1, 0, 1, 1, 1, 0.9216985, 0, 0.9339671},
          {0, 0, 0, 0.4387656, 0.2951172, 1, 0.346324, 0.8956191, 1, 0.1845878}},
         {{-0.7979167, -1.78125, -0.3618056, -1.539583},
          {-1.083891, -0.7485596, -0.7618073, -1.049066},
          {-0.6798546, -0.2736656, -2.234021, -0.6907225}},
         {1.660417, 0.8988127, 0.4821941},
         {0.1631806, 0.5876259, 0.3263645}},
        {"poly2",
         poly2,
         0.5f,
         {},
         {{0, 0.02381049, 0, 0.5, 0, 0, 0, 0, 0.5, 0.02381049},
          {0, 0, 0, 0, 0.3866251, 0.4203206, 0, 0.3069457, 0.5, 0},
          {0, 0, 0.08250333, 0.2408888, 0.07559135, 0.5, 0, 0.3680837, 0.5, 0.03089976}},
         {{-0.8689983, -1.553115, -1.148563, -1.543583},
          {0.7831095, 1.592877, 0.2912604, 1.809069},
          {-1.056386, -0.6708629, -1.421807, -0.9595937}},
         {1.505255, -1.81954, 0.9705238},
         {0.137092, 0.05799617, 0.2819083}},
        {"rbf",
         rbf(false),
         5.0f,
         {2.0f, 2.0f, 2.0f},
         {{0, 0.5726352, 0.795831, 5, 0, 0.1232555, 0.3877102, 0.3932927, 5, 0.4642078},
          {0, 0.2089396, 0.5124548, 0, 3.349667, 2.893702, 0.2514515, 2.271936, 2.991247, 0.5102432},
          {0, 0.007323774, 0.4032968, 3.757261, 1.952084, 2.526464, 0, 2.656531, 5, 0.9898985}},
         {{-0.8672136, -0.8658648, -0.1038837, -0.1737649},
          {-0.0339055, 1.24595, 0.2156923, 0.3730083},
          {-0.7204757, -1.364422, -0.8989228, -1.172631}},
         {0.2292037, 0.3397002, 0.4757956},
         {0.1408605, 0.0649482, 0.2308062}},
        {"rbfauto",
         rbf(true),
         5.0f,
         {3.22f, 1.5f, 1.5f},
         {{0, 0.9094736, 0.5179655, 5, 0.4546605, 0, 0.1792408, 0.4281467, 5, 0.3653912},
          {0, 0.3289815, 0.5366659, 0, 2.70695, 2.27705, 0.5910054, 1.812022, 2.345299, 0.5520375},
          {0, 0.03688122, 0.3933376, 3.876149, 1.965858, 1.933947, 0.09506504, 2.220377, 5, 1.080861}},
         {{-0.7257531, -0.8881154, -0.1413692, -0.1849063},
          {-0.1517842, 1.22581, 0.06776804, 0.3384063},
          {-0.454811, -1.331718, -0.8525079, -1.216862}},
         {0.1971782, 0.2618523, 0.5120442},
         {0.1587919, 0.05575005, 0.2111238}},
    };
}

TEST(SvmTraining, HandWorkedMarginOfFourPointsOnALine) {
    // +1 at x = 2, 3 and -1 at x = -2, -3: the support vectors are x = +-2 with alpha 1/8, since the dual
    // 2a - a^2 (K11 - 2 K12 + K22) / 2 with K = x.y + 1 (5, -3, 5) is largest at a = 1/8. Then w = 1/2,
    // b = 0, the margin is 2, and x = 1 scores 0.5.
    SvmSession s;
    // The second array is zero for all genes, so the problem stays on a line and the weight of
    // that feature must come out as zero.
    s.Make({{2, 0}, {3, 0}, {-2, 0}, {-3, 0}}, {"P", "P", "N", "N"});
    LineairSvm m(true);
    // The bound of 10 lies far above the optimal 1/8, so no multiplier is held by it and the hand
    // calculation may leave the penalty out.
    Tighten(m, 10.0f);
    // Must follow Tighten, which sets 0.1. With two of four entries on each side that would add
    // 0.1 * 2 / 4 = 0.05 to the diagonal and move the optimum to 2 / 16.1 = 0.1242, well outside
    // the 1e-5 allowed.
    m.diagonalCorrection = 0.0f;
    m.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink());
    ASSERT_TRUE(m.IsReady());
    // In the order x = 2, 3, -2, -3. One list serves both machines, since mirroring flips the
    // labels and leaves the multipliers as they are.
    const float expected[] = {0.125f, 0.0f, 0.125f, 0.0f};
    for (std::size_t g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(m.multipliers[i][g], expected[i], 1e-5);
        EXPECT_NEAR(m.thresholds[g], 0.0, 1e-5);
        EXPECT_NEAR(m.groupRisk[g], 0.0, 1e-5);
        // The second machine is the first one mirrored.
        const double sign = g == 0 ? 1.0 : -1.0;
        // The normal is the sum of alpha * y * x: 1/8 * 2 + (-1/8) * (-2) = 1/2 for group 0, and
        // its negative for group 1.
        EXPECT_NEAR(m.normal[0][g], sign * 0.5, 1e-5);
        EXPECT_NEAR(m.normal[1][g], 0.0, 1e-6);
        // The 7 in the second feature meets a weight of zero, so only x = 1 counts and the score
        // is 1 * 0.5 for the first group.
        EXPECT_NEAR(m.Score(Entry({1.0, 7.0}), g), sign * 0.5, 1e-5);
    }
    // At x = 1 the groups score 0.5 and -0.5, so just the first passes the minimum of 0; at x = -1
    // the two change places.
    EXPECT_EQ(m.BestGroup(Entry({1.0, 0.0}), 0.0f), 0);
    EXPECT_EQ(m.BestGroup(Entry({-1.0, 0.0}), 0.0f), 1);
    // Twice the dual objective: 2 (2a) - 16 a^2 = 0.25.
    EXPECT_NEAR(m.GetObjective(), 0.25, 1e-4);
}

TEST(SvmTraining, OptimaMatchAnIndependentSolver) {
    for (const Reference& r : References()) {
        SCOPED_TRACE(r.name);
        SvmSession s;
        s.Make(kData, kGroups);
        std::unique_ptr<SupportVectorMachine> m = r.make();
        Tighten(*m, r.C);
        m->Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink());
        ASSERT_TRUE(m->IsReady());
        // Widths exist in the radial machines alone; for the linear and polynomial ones the cast
        // gives null and the empty list in the table is never indexed.
        if (auto* radial = dynamic_cast<RbfSvm*>(m.get())) {
            // An assertion and not an expectation, so that a wrong count ends the test before the
            // loop indexes past the end.
            ASSERT_EQ(radial->sigmas.size(), 3u);
            for (std::size_t g = 0; g < 3; ++g)
                EXPECT_NEAR(radial->sigmas[g], r.widths[g], 1e-5);
        }
        for (std::size_t g = 0; g < 3; ++g) {
            SCOPED_TRACE(g);
            // Multipliers range from 0 to C, so their allowance grows with C: 2e-3 for the linear
            // case but 1e-2 at C = 5. Thresholds, risks and scores below keep a fixed allowance.
            for (std::size_t i = 0; i < kData.size(); ++i)
                EXPECT_NEAR(m->multipliers[i][g], r.alpha[g][i], 2e-3 * r.C) << "entry " << i;
            EXPECT_NEAR(m->thresholds[g], r.b[g], 2e-3);
            EXPECT_NEAR(m->groupRisk[g], r.risk[g], 2e-3);
            for (std::size_t k = 0; k < kNew.size(); ++k)
                EXPECT_NEAR(m->Score(Entry(kNew[k]), g), r.scores[g][k], 2e-3) << "new entry " << k;
        }
    }
}

TEST(SvmTraining, ATrainingEntryScoresItsTrainingOutputWithAndWithoutReduction) {
    // Without missing values, an entry projected like new data lands on its own training row, so its score
    // is the machine's output during training; the same holds on the two principal components.
    for (int dimensions : {-1, 2}) {
        // A session per setting, with -1 meaning no reduction and 2 the first two principal
        // components. Default tolerances do here, because each machine is compared with itself and
        // not with an outside optimum.
        SvmSession s;
        s.Make(kData, kGroups);
        std::vector<std::unique_ptr<SupportVectorMachine>> kinds;
        kinds.push_back(std::make_unique<LineairSvm>(true));
        kinds.push_back(std::make_unique<PolynomialSvm>(true));
        kinds.push_back(std::make_unique<RbfSvm>(true));
        for (auto& m : kinds) {
            SCOPED_TRACE(std::to_string(m->GetKindId()) + " with dimensions " + std::to_string(dimensions));
            m->penalty = 3.0f;
            // The reduction has to be set before Train, which builds trainingData from it; the
            // column count checked below shows that it was applied.
            m->SetDimensions(dimensions);
            m->Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink());
            ASSERT_EQ(m->trainingData.Columns(), dimensions > 0 ? 2u : 3u);
            for (std::size_t g = 0; g < 3; ++g)
                for (std::uint32_t e = 0; e < kData.size(); ++e) {
                    // Score starts from the raw values and projects them, whereas Output works on
                    // the stored training row. They agree only if both go through the same
                    // centring and projection.
                    RefTable values;
                    s.Layer().GetRow(values, e);
                    EXPECT_NEAR(m->Score(values, g), m->Output(e, g), 1e-4)
                        << "entry " << e << " group " << g;
                }
        }
    }
}

TEST(SvmTraining, ArraysAsEntriesTrainTheMachineOfTheTransposedData) {
    // The data transposed: the ten entries are arrays of three genes, grouped as columns.
    SvmSession rows, columns;
    rows.Make(kData, kGroups);
    std::vector<std::vector<double>> transposed(3, std::vector<double>(kData.size()));
    for (std::size_t e = 0; e < kData.size(); ++e)
        for (std::size_t f = 0; f < 3; ++f)
            transposed[f][e] = kData[e][f];
    columns.MakeLayer(transposed);
    // Column groups are made by script, as SvmSession only groups rows. Adding A, B and C before
    // any assignment gives them the same numbers as in the row session, without which the machines
    // would be compared in the wrong order.
    std::ostringstream groups;
    groups << "ColGroupAdd(\"A\"); ColGroupAdd(\"B\"); ColGroupAdd(\"C\");";
    for (std::size_t e = 0; e < kGroups.size(); ++e)
        groups << " ColGroupSetIdx(" << e << ", \"" << kGroups[e] << "\");";
    // The closing 0 is the value of the whole script, so the assertion below can tell that the
    // statements before it ran.
    groups << " 0";
    ASSERT_EQ(columns.Run(groups.str()), "0");
    // The constructor flag says whether the entries are rows. It has to agree with the groups and
    // table info handed to Train: entries in rows take row groups and the arrays' info, entries in
    // columns the reverse.
    RbfSvm byRow(true), byColumn(false);
    byRow.Train(rows.RowGroups(), rows.Layer(), rows.CompleteSet(), rows.Arrays(), ProgressLink());
    byColumn.Train(*columns.session.GetCurrentGroups(false), columns.Layer(), columns.CompleteSet(),
                   *columns.session.GetTableInfo(true), ProgressLink());
    // Ten entries by three groups make the 30 floats read below, so the row count is asserted
    // before the raw block is touched.
    ASSERT_EQ(byColumn.multipliers.Rows(), kData.size());
    // Compared exactly, without an allowance: the same numbers taken in the same order must give
    // the same rounding at every step, whichever way the table is read.
    EXPECT_EQ(std::vector<float>(byColumn.multipliers.Data(), byColumn.multipliers.Data() + 30),
              std::vector<float>(byRow.multipliers.Data(), byRow.multipliers.Data() + 30));
    EXPECT_EQ(byColumn.thresholds, byRow.thresholds);
    for (std::uint32_t e = 0; e < kData.size(); ++e) {
        RefTable row, column;
        rows.Layer().GetRow(row, e);
        columns.Layer().GetColumn(column, e);
        EXPECT_EQ(byColumn.Score(column, 1), byRow.Score(row, 1));
    }
}

TEST(SvmTraining, DefaultsAndTheirFloors) {
    SvmSession s;
    s.Make(kData, kGroups);
    LineairSvm linear(true);
    EXPECT_FLOAT_EQ(linear.penalty, 0.05f);
    EXPECT_FLOAT_EQ(linear.tolerance, 0.001f);
    EXPECT_FLOAT_EQ(linear.diagonalCorrection, 0.1f);
    EXPECT_FLOAT_EQ(linear.GetMinScore(), -1.0f);
    EXPECT_FLOAT_EQ(linear.GetMaxScore(), 1.0f);
    PolynomialSvm poly(true);
    EXPECT_EQ(poly.power, 2);
    RbfSvm rbf(true);
    // The radial kind brings its own default, far from the 0.05 of the linear one, so a change to
    // a shared default need not reach it.
    EXPECT_FLOAT_EQ(rbf.penalty, 100.0f);
    EXPECT_FLOAT_EQ(rbf.sigma, 2.0f);
    EXPECT_TRUE(rbf.autoSigma);
    // The radial machine never trains below a penalty of 2.
    for (float given : {0.05f, 1.0f, 2.0f, 3.5f}) {
        // Train writes the raised penalty back into the machine, so a new one is made for each
        // value. 0.05 and 1 become 2, while 2 and 3.5 stay as given.
        RbfSvm m(true);
        m.penalty = given;
        m.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink());
        EXPECT_FLOAT_EQ(m.penalty, std::max(given, 2.0f));
        for (std::size_t i = 0; i < kData.size(); ++i)
            EXPECT_LE(m.multipliers[i][0], m.penalty);
    }
    std::ostringstream texts;
    linear.Describe(texts);
    texts << '|';
    // A power other than the default 2 shows that the description prints the machine's own
    // setting.
    poly.power = 3;
    poly.Describe(texts);
    texts << '|';
    rbf.Describe(texts);
    EXPECT_EQ(texts.str(),
              "Linear Support Vector Machine|Support Vector Machine: polynomial kernel with power "
              "3|Support Vector Machine: Radial Base Function kernel.");
    // These numbers are also written as the Id of the stored Classifier element, as the round-trip
    // test checks, so they belong to the file format and must not be renumbered.
    EXPECT_EQ(linear.GetKindId(), 0u);
    EXPECT_EQ(poly.GetKindId(), 1u);
    EXPECT_EQ(rbf.GetKindId(), 2u);
}

TEST(SvmTraining, PowerOneIsTheLinearKernelWithItsConstant) {
    SvmSession s;
    s.Make(kData, kGroups);
    PolynomialSvm p(true);
    LineairSvm l(true);
    // Set before training, since the multipliers are found for the kernel in force at that time.
    p.power = 1;
    Tighten(p, 1.0f);
    Tighten(l, 1.0f);
    for (SupportVectorMachine* m : std::initializer_list<SupportVectorMachine*>{&p, &l})
        m->Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink());
    // The products are 1.5 + 3.6 + 0.1 = 5.2, and the constant makes 6.2. The last argument is the
    // group, which matters for the radial machines with their width per group.
    EXPECT_NEAR(p.Kernel(0, 1, 0), 1.0 * 1.5 + 2.0 * 1.8 + 0.5 * 0.2 + 1.0, 1e-5);
    for (std::size_t g = 0; g < 3; ++g)
        for (const auto& x : kNew)
            EXPECT_NEAR(p.Score(Entry(x), g), l.Score(Entry(x), g), 2e-3);
}

TEST(SvmTraining, AutomaticWidthsOfGroupsWithoutMembersOrNonMembers) {
    const std::vector<std::vector<double>> line = {{0, 0}, {1, 0}, {3, 0}, {7, 0}};
    // "half" holds the first two entries, "none" nothing.
    SvmSession s;
    // The two genes without a name belong to no group, yet they still count as non-members of
    // "half" and so decide its width.
    s.Make(line, {"half", "half", "", ""});
    // Make only knows names that some gene carries, so the empty group has to be added by script;
    // the assertion below checks that it arrived.
    s.Run("GroupAdd(\"none\")");
    ASSERT_EQ(s.RowGroups().GetCount(), 2u);
    RbfSvm m(true);
    m.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink());
    ASSERT_EQ(m.sigmas.size(), 2u);
    // Members 0 and 1 lie 9 and 4 from the nearest non-member; the upper middle of (9, 4) is 9.
    EXPECT_FLOAT_EQ(m.sigmas[0], 18.0f);
    // With no members there are no distances to take a middle of, and the width falls back to 1
    // instead of to zero, which could not be divided by.
    EXPECT_FLOAT_EQ(m.sigmas[1], 1.0f);
    // A group of every entry: twice the largest float is an infinite width and every kernel value is 1;
    // no pair can move, so the machine stays at zero.
    SvmSession t;
    t.Make(line, {"all", "all", "all", "all"});
    RbfSvm w(true);
    w.Train(t.RowGroups(), t.Layer(), t.CompleteSet(), t.Arrays(), ProgressLink());
    ASSERT_EQ(w.sigmas.size(), 1u);
    EXPECT_TRUE(std::isinf(w.sigmas[0]));
    // Entries 0 and 3 lie 49 apart in squared distance, but 49 divided by infinity is 0 and exp(0)
    // is exactly 1, so no allowance is needed.
    EXPECT_EQ(w.Kernel(0, 3, 0), 1.0);
    // All labels are +1 and the dual keeps the sum of alpha * y at zero; multipliers that cannot
    // be negative can then only be zero.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(w.multipliers[i][0], 0.0f);
}

TEST(SvmTraining, KernelCacheUpTo2999EntriesAndKeptRowsAbove) {
    for (std::size_t n : {2999u, 3000u}) {
        PolynomialSvm m(true);
        // The training data are filled in by hand and Prepare is called directly. Training 3,000
        // entries would take far longer and is not needed to see which side of the limit gets a
        // table.
        m.trainingData.Resize(n, 1);
        for (std::size_t i = 0; i < n; ++i)
            m.trainingData[i][0] = static_cast<float>(i % 7) * 0.1f;
        // Must come after the data are in place, since the size of trainingData decides whether
        // the kernel table is made.
        m.Prepare(ProgressLink());
        EXPECT_EQ(m.HasKernelCache(), n <= 2999) << n;
        // From the triangle or computed, the kernel is the same number.
        const double expected = double(static_cast<float>(m.RawKernel(5, 3)));
        // The expected number went through float first, because a raw double could differ in its
        // last bits from a value kept as float. Asking for (5, 3) and (3, 5) checks that both
        // orders reach the same stored value.
        EXPECT_EQ(m.Kernel(5, 3, 0), expected);
        EXPECT_EQ(m.Kernel(3, 5, 0), expected);
    }
}

// The bits a training leaves: multipliers, thresholds, risks and the linear machine's normals.
std::vector<float> MachineBits(const SupportVectorMachine& m) {
    // Copies the whole block with the groups interleaved, which is enough for an equality check
    // between machines of the same kind and size.
    std::vector<float> bits(m.multipliers.Data(), m.multipliers.Data() + m.multipliers.Count());
    bits.insert(bits.end(), m.thresholds.begin(), m.thresholds.end());
    bits.insert(bits.end(), m.groupRisk.begin(), m.groupRisk.end());
    // Only linear machines add this part, so results of different kinds have different lengths and
    // are not meant to be compared with each other.
    if (auto* l = dynamic_cast<const LineairSvm*>(&m))
        bits.insert(bits.end(), l->normal.Data(), l->normal.Data() + l->normal.Count());
    return bits;
}

TEST(SvmTraining, TheKernelRoadsTrainTheSameMachine) {
    // Kernel values from the kept table or computed, in rows made all at once or as they are asked for
    // (two kept, giving way to each other): the same values, so training gives the same bits.
    SvmSession s;
    s.Make(kData, kGroups);
    // Each road sets two limits: how many entries may have a kernel table, where 0 rules the table
    // out, and how many bytes the kept rows may take, where 1 is too little for even one row.
    struct Road {
        const char* name;
        std::size_t maxCached, rowBytes;
    } roads[] = {{"table, all rows", 2999, 1u << 20},
                 {"table, two rows", 2999, 1},
                 {"computed, all rows", 0, 1u << 20},
                 {"computed, two rows", 0, 1}};
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        // Holds the result of the first road, to which the other three are compared. Empty can
        // serve as "not yet set", since a trained machine always yields at least its 30
        // multipliers.
        std::vector<float> first;
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            std::unique_ptr<SupportVectorMachine> m;
            if (kind == 0) {
                auto l = std::make_unique<LineairSvm>(true);
                l->maxCachedEntries = road.maxCached;
                m = std::move(l);
            } else {
                std::unique_ptr<NonLineairSvm> n;
                if (kind == 1)
                    n = std::make_unique<PolynomialSvm>(true);
                else
                    n = std::make_unique<RbfSvm>(true);
                // Set through the concrete pointer before it is moved into the base pointer, and
                // before Train, which acts on it.
                n->maxCachedEntries = road.maxCached;
                m = std::move(n);
            }
            // Above the radial machine's floor of 2, so all three kinds really train with the same
            // penalty.
            m->penalty = 3.0f;
            m->rowCacheBytes = road.rowBytes;
            m->Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink());
            if (first.empty())
                first = MachineBits(*m);
            else
                EXPECT_EQ(MachineBits(*m), first);
        }
    }
}

TEST(SvmTraining, LeaveOneOutOnSharedKernelsTrainsThePerFoldMachines) {
    // 14 genes over 37 arrays (past the 16 lanes of the dot products), genes 3 and 11 alike, so that a fold
    // finds most rows (one of them twice) among those of the folds before it.
    std::vector<std::vector<double>> rows;
    std::vector<std::string> groups;
    for (int r = 0; r < 14; ++r) {
        std::vector<double> v;
        for (int c = 0; c < 37; ++c)
            v.push_back(std::sin(0.7 * r * r + 1.3 * c) + (r % 3 == 0 ? 0.4 : -0.2) * std::cos(0.2 * c));
        rows.push_back(v);
        groups.push_back(r % 3 == 0 ? "A" : (r % 3 == 1 ? "B" : "C"));
    }
    // The values are copied after the labels were given, so gene 3 stays in A (3 % 3 = 0) and gene
    // 11 in C (11 % 3 = 2). Two equal rows with opposite labels cannot be separated, which forces
    // the optimiser to work against the penalty.
    rows[11] = rows[3];
    SvmSession s;
    s.Make(rows, groups);
    auto make = [](int kind) -> std::unique_ptr<SupportVectorMachine> {
        std::unique_ptr<SupportVectorMachine> m;
        if (kind == 0) m = std::make_unique<LineairSvm>(true);
        if (kind == 1) m = std::make_unique<PolynomialSvm>(true);
        if (kind == 2) m = std::make_unique<RbfSvm>(true);
        m->penalty = 2.0f;
        return m;
    };
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        // Called once per kind and not per fold: the first fold must start without kernels from
        // earlier work, but the later ones have to find what the folds before them left, as that
        // reuse is what is tested.
        SupportVectorMachine::ForgetSharedKernels();
        for (std::uint32_t held = 0; held < rows.size(); ++held) {
            SCOPED_TRACE(held);
            // The fold takes every array and all genes but one, so 13 entries train while the
            // groups and the layer still describe 14.
            session::Subset fold;
            fold.Columns().Entries() = s.CompleteSet().Columns().Entries();
            for (std::uint32_t r = 0; r < rows.size(); ++r)
                if (r != held) fold.Rows().Entries().push_back(r);
            std::vector<std::vector<float>> trained;
            // Shared, per fold, and (linear) without the kept table: today's fresh dot products.
            for (int road = 0; road < (kind == 0 ? 3 : 2); ++road) {
                // The switch is static and so holds for all machines. Road 0 shares kernels and
                // the other roads do not.
                SupportVectorMachine::SetKernelSharing(road == 0);
                auto m = make(kind);
                // Road 2 exists for kind 0 only, by the loop bound above, which is what makes this
                // unchecked cast valid.
                if (road == 2) static_cast<LineairSvm&>(*m).maxCachedEntries = 0;
                m->Train(s.RowGroups(), s.Layer(), fold, s.Arrays(), ProgressLink());
                trained.push_back(MachineBits(*m));
            }
            // Sharing is switched on again before the comparison, so that neither the next fold
            // nor a later test inherits the last road's setting.
            SupportVectorMachine::SetKernelSharing(true);
            for (std::size_t road = 1; road < trained.size(); ++road)
                EXPECT_EQ(trained[road], trained[0]) << "road " << road;
        }
    }
}

TEST(SvmTraining, StatusTextsPerGroupAndCancelLeavesLaterMachinesEmpty) {
    SvmSession s;
    s.Make(kData, kGroups);
    RecordingProgress all;
    LineairSvm m(true);
    m.penalty = 1.0f;
    m.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink(&all));
    EXPECT_EQ(all.texts,
              (std::vector<std::string>{"Group 0 of 3 done.", "Group 1 of 3 done.", "Group 2 of 3 done."}));

    RecordingProgress stopped;
    // The flag falls while the first group reports that it is done, so that group keeps its result
    // and the next ones are never trained.
    stopped.stopAfter = 1;
    RbfSvm r(true);
    r.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink(&stopped));
    EXPECT_EQ(stopped.texts, std::vector<std::string>{"Group 0 of 3 done."});
    // A risk above zero proves that the finished group was kept. For the others the arrays already
    // have their full size and still hold zeros, so a stopped machine can be read without indexing
    // outside it.
    EXPECT_GT(r.groupRisk[0], 0.0f);
    for (std::size_t g = 1; g < 3; ++g) {
        EXPECT_EQ(r.thresholds[g], 0.0f);
        EXPECT_EQ(r.groupRisk[g], 0.0f);
        for (std::size_t i = 0; i < kData.size(); ++i)
            EXPECT_EQ(r.multipliers[i][g], 0.0f);
    }
}

// Expression-like data: genes over arrays at log2 levels near 7, where the linear kernel's values are
// large and nearly alike, as on real chips. Of every 24 genes, 0-9 are "up" in every seventh array and
// 10-17 "down" in every fifth, with genes 4 and 13 given the other label; genes 18-23 belong to neither.
std::vector<std::vector<double>> ChipLikeRows(int count, int offset, int arrays = 160) {
    std::vector<std::vector<double>> rows;
    // Patterns depend on r % 24, while the last sine term uses r itself. Genes 24 to 27 thus
    // repeat the "up" pattern of genes 0 to 3 with other noise, which makes them new data from the
    // same source.
    for (int r = offset; r < offset + count; ++r) {
        std::vector<double> v;
        for (int c = 0; c < arrays; ++c) {
            // The != acts as an exclusive or. For r % 24 = 4 both tests are true and the shift
            // becomes 0, so that gene lacks the pattern although ChipLikeGroups calls it "up"; the
            // next line does the same for 13 within "down".
            const double up = (r % 24 < 10) != (r % 24 == 4) ? 0.8 : 0.0;
            const double down = (r % 24 >= 10 && r % 24 < 18) != (r % 24 == 13) ? -0.7 : 0.0;
            // The first sine is shared by all genes and gives the arrays their common profile;
            // only the shifts and the last term tell genes apart, which is why the kernel values
            // are nearly alike.
            v.push_back(7.0 + 1.5 * std::sin(0.37 * c) + (c % 7 == 0 ? up : 0.0) + (c % 5 == 0 ? down : 0.0) +
                        0.6 * std::sin(1.3 * r * c + r));
        }
        rows.push_back(v);
    }
    return rows;
}

std::vector<std::string> ChipLikeGroups(int count) {
    // Labels start at gene 0 and take no offset, so they fit rows made with offset 0. Genes 18-23
    // get an empty name and are non-members for both machines.
    std::vector<std::string> groups;
    for (int r = 0; r < count; ++r)
        groups.push_back(r % 24 < 10 ? "up" : (r % 24 < 18 ? "down" : ""));
    return groups;
}

// How far the machine of the group is from meeting the optimality conditions of its dual with the
// tolerance, at its own threshold: with E_i the corrected output minus y_i and r_i = y_i E_i, a multiplier
// below C needs r_i >= -tolerance and one above 0 needs r_i <= tolerance.
double ViolationBeyondTolerance(const SupportVectorMachine& m, std::size_t g) {
    const std::size_t N = m.trainingData.Rows();
    // Counts the members first, because the diagonal correction below depends on the size of each
    // side.
    std::size_t members = 0;
    for (std::size_t i = 0; i < N; ++i)
        members += m.targets[i][g] > 0;
    // Starting from zero means the result is never negative: 0 says that all conditions hold, and
    // a positive value is the largest excess over the tolerance.
    double worst = 0.0;
    for (std::size_t i = 0; i < N; ++i) {
        const double y = m.targets[i][g], a = m.multipliers[i][g];
        double s = 0.0;
        // Summed afresh in double from the multipliers and Kernel, independent of any running
        // error values the optimiser kept, so drift in those would show up here.
        for (std::size_t j = 0; j < N; ++j)
            s += double(m.multipliers[j][g]) * m.targets[j][g] * m.Kernel(j, i, g);
        // The correction is weighted by the share of the entry's own side. With 10 members among
        // 24 entries and a factor of 0.1 it is 0.0417 per unit of alpha for a member and 0.0583
        // for a non-member.
        const double side = y > 0 ? double(members) : double(N - members);
        const double r = y * (s - m.thresholds[g] + a * y * m.diagonalCorrection * side / double(N) - y);
        // A multiplier strictly between 0 and C is held to both tests, so its error must lie
        // within the tolerance on either side; one at a bound is held to a single test.
        if (a < m.penalty) worst = std::max(worst, -m.tolerance - r);
        if (a > 0.0) worst = std::max(worst, r - m.tolerance);
    }
    return worst;
}

TEST(SvmTraining, TrainingEndsWithEveryMultiplierWithinTheTolerance) {
    // 24 genes over 6,000 arrays: linear kernel values near 3 10^5, long distances and small multipliers,
    // so that the steps that still matter are tiny ones; an optimiser that refuses them stops short of
    // the conditions.
    SvmSession s;
    s.Make(ChipLikeRows(24, 0, 6000), ChipLikeGroups(24));
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        std::unique_ptr<SupportVectorMachine> m;
        if (kind == 0) m = std::make_unique<LineairSvm>(true);
        if (kind == 1) {
            auto r = std::make_unique<RbfSvm>(true);
            // Squared distances are sums over the arrays, so the width is made as large as their
            // number. With a width of 2 nearly all kernel values between different genes would
            // vanish.
            r->sigma = 6000.0f;
            r->autoSigma = false;
            m = std::move(r);
        }
        if (kind == 2) m = std::make_unique<RbfSvm>(true);
        // The radial machines get 2 because a lower value would be raised to that floor anyway.
        // The tolerance stays at its default, which the violation is measured against.
        m->penalty = kind == 0 ? 1.0f : 2.0f;
        m->Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink());
        for (std::size_t g = 0; g < 2; ++g)
            EXPECT_LE(ViolationBeyondTolerance(*m, g), 0.0) << "group " << g;
    }
}

TEST(SvmTraining, DecisionValuesStayWithinTheToleranceOfThePairwiseOptimiser) {
    // The scores of every training gene and of the new ones, group by group, as the first-order pairwise
    // optimiser with the error cache and random sweeps gave them (its random stream seeded with 1), which
    // meets its tolerance on data of this size: the machines must land within the tolerance of them.
    const std::vector<std::vector<double>> rows = ChipLikeRows(24, 0), fresh = ChipLikeRows(4, 24);
    SvmSession s;
    s.Make(rows, ChipLikeGroups(24));
    struct Machine {
        const char* name;
        std::function<std::unique_ptr<SupportVectorMachine>()> make;
        std::vector<double> scores; // per group, the 24 training genes then the 4 new ones
    };
    const Machine machines[] = {
        {"linear with C 1",
         [] {
             auto m = std::make_unique<LineairSvm>(true);
             m->penalty = 1.0f;
             return m;
         },
         {0.9998858,  0.9998301,  1.111012,   0.9998603,  0.9981474,  0.999902,   0.9991376,  0.9997558,
          0.999962,   0.9996065,  -1.249001,  -1.328011,  -0.9998259, -0.998513,  -0.9996496, -0.9996898,
          -1.239838,  -1.016634,  -0.9983097, -0.9985828, -0.9979718, -0.9977646, -0.9987921, -0.998471,
          0.9311007,  2.104923,   0.9668794,  1.003001,   -0.9992238, -1.128261,  -1.086841,  -0.9998446,
          -0.9991724, -1.007958,  -1.285143,  -1.258962,  -1.1763,    -1.243384,  0.9989721,  0.9997737,
          1.000028,   0.9971353,  0.9996073,  0.9998803,  1.904321,   0.9998862,  -0.9976236, -0.9979667,
          -0.9991655, -0.9985403, -0.9994756, -0.9985179, -0.9810219, -1.258788,  -1.05853,   -1.077309}},
        {"radial of width 160 with C 2",
         [] {
             auto m = std::make_unique<RbfSvm>(true);
             m->penalty = 2.0f;
             // The width equals the 160 arrays of these rows, in line with squared distances that
             // grow with the number of arrays.
             m->sigma = 160.0f;
             m->autoSigma = false;
             return m;
         },
         {0.9537138,  0.9730868,  0.9836735,  0.9704866,  0.05276573, 0.9653637,  0.9283131,  0.9332644,
          0.9317433,  0.8896349,  -1.092758,  -1.146178,  -0.9798359, -0.9333348, -0.9789205, -0.984658,
          -1.090763,  -0.9912688, -0.9089726, -0.9265995, -0.9054568, -0.8467811, -0.8724949, -0.8828955,
          0.84235,    1.148246,   0.8820186,  0.8630568,  -1.01298,   -0.9895895, -0.9857338, -0.9727082,
          -0.9244062, -0.9766338, -1.085358,  -1.056908,  -1.025131,  -1.053666,  0.7512232,  0.7613751,
          0.9718205,  0.06524842, 0.9633292,  0.9682597,  0.9861318,  0.9666544,  -0.8601838, -0.8507265,
          -0.9270486, -0.9330187, -0.9359018, -0.9371318, -0.919323,  -1.050233,  -0.9737751, -0.967122}},
        {"radial of automatic widths with C 10",
         [] {
             auto m = std::make_unique<RbfSvm>(true);
             m->penalty = 10.0f;
             return m;
         },
         {0.9933282,  0.9754996,  0.9849166,  0.9759177,  0.8621953,  0.9726159,  0.9410505,  0.943748,
          0.9398423,  0.9309918,  -1.04142,   -1.079354,  -0.9786152, -0.9400523, -0.9781733, -0.982202,
          -1.032642,  -0.9865708, -0.9214941, -0.9346913, -0.9104198, -0.8931552, -0.8969487, -0.8994499,
          0.8391457,  1.518583,   0.8733743,  0.8554272,  -1.009984,  -0.9846894, -0.9800331, -0.9709379,
          -0.9239081, -0.9738141, -1.078465,  -1.053164,  -1.000239,  -1.05257,   0.9264138,  0.928912,
          0.9799522,  0.8718594,  0.9733164,  0.9771818,  1.371236,   0.9754902,  -0.8557593, -0.8549181,
          -0.9254849, -0.9286895, -0.9337285, -0.9346823, -0.9049954, -1.04565,   -0.9520627, -0.938163}},
    };
    for (const Machine& machine : machines) {
        SCOPED_TRACE(machine.name);
        std::unique_ptr<SupportVectorMachine> m = machine.make();
        m->Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink());
        std::vector<double> scores;
        // The order has to follow the expected lists: 24 training genes and then 4 new ones for
        // "up", and the same for "down". Index 41 is thus group 1, gene 13, the mislabelled one
        // that scores only 0.065 at width 160.
        for (std::size_t g = 0; g < 2; ++g) {
            for (std::uint32_t e = 0; e < 24; ++e) {
                RefTable values;
                s.Layer().GetRow(values, e);
                scores.push_back(m->Score(values, g));
            }
            for (const auto& x : fresh)
                scores.push_back(m->Score(Entry(x), g));
        }
        // Two groups of 28 make 56 scores; the assertion keeps the loop below from reading past a
        // list of another length.
        ASSERT_EQ(scores.size(), machine.scores.size());
        for (std::size_t k = 0; k < scores.size(); ++k)
            EXPECT_NEAR(scores[k], machine.scores[k], m->tolerance)
                << "group " << k / 28 << " gene " << k % 28;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Stored form

std::string Saved(const Classifier& c) {
    std::ostringstream os;
    XmlWriter w(os);
    c.Save(w);
    // Closes the elements still open, and has to come before the text is taken, or the end tags
    // would be left out.
    w.CloseAll();
    return os.str();
}

// Returns null when the text is refused. The reason goes to the optional error, which callers
// leave out when only the outcome matters.
std::unique_ptr<Classifier> Loaded(const std::string& text, std::string* error = nullptr) {
    std::istringstream is(text);
    XmlReader r(is);
    return LoadClassifier(r, error);
}

// The order follows the kind numbers, so a position in the result can stand for the kind, as in
// the round-trip test.
std::vector<std::unique_ptr<SupportVectorMachine>> TrainedKinds(SvmSession& s, int dimensions = -1) {
    std::vector<std::unique_ptr<SupportVectorMachine>> kinds;
    kinds.push_back(std::make_unique<LineairSvm>(true));
    auto p = std::make_unique<PolynomialSvm>(true);
    // Not the default 2, so a power of 3 found after loading must have come from the file.
    p->power = 3;
    kinds.push_back(std::move(p));
    kinds.push_back(std::make_unique<RbfSvm>(true));
    for (auto& m : kinds) {
        // Above the radial floor, so Train leaves it alone, and exact in binary, so the file shows
        // a plain "2.5" for all three kinds.
        m->penalty = 2.5f;
        m->SetDimensions(dimensions);
        m->Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink());
    }
    return kinds;
}

TEST(SvmFile, RoundTripScoresExactlyAsTrained) {
    // The file tests each make this call themselves, so that any of them can run alone under a
    // test filter.
    RegisterSvmClassifierKinds();
    SvmSession s;
    s.Make(kData, kGroups);
    const char* elements[] = {"<LinearVectorMachine>", "<PolynomialVectorMachine>", "<RadialBase>"};
    for (int dimensions : {-1, 2}) {
        std::size_t kind = 0;
        // The vector returned here is a temporary that the range loop keeps alive to its end, so
        // the references to its machines stay valid throughout.
        for (auto& m : TrainedKinds(s, dimensions)) {
            SCOPED_TRACE(std::to_string(kind) + " with dimensions " + std::to_string(dimensions));
            const std::string text = Saved(*m);
            EXPECT_NE(text.find(elements[kind]), std::string::npos);
            EXPECT_NE(text.find("<Classifier Id=\"" + std::to_string(kind) + "\" Row=\"1\""),
                      std::string::npos);
            // The spelling "Tollerance" is part of the stored form. Correcting it on the writing
            // side alone would break this check.
            EXPECT_NE(text.find("<SupportVectors Penalty=\"2.5\" Tollerance=\"0.001\""), std::string::npos);
            EXPECT_EQ(text.find("<Components>") != std::string::npos, dimensions > 0);
            std::string error;
            std::unique_ptr<Classifier> back = Loaded(text, &error);
            ASSERT_TRUE(back) << error;
            EXPECT_EQ(back->GetKindId(), kind);
            EXPECT_EQ(back->GetDimensions(), dimensions);
            // The risks are a result of training and are not stored, so a loaded machine has none
            // and code that reads them must allow for an empty list.
            EXPECT_TRUE(back->groupRisk.empty());
            // MatchKeys has to run before the first Score, since it ties the stored keys to the
            // columns of the data; nothing may be reported missing for the arrays it was trained
            // on.
            std::vector<int> missing, map;
            back->MatchKeys(missing, map, s.Arrays());
            EXPECT_TRUE(missing.empty());
            // Exact equality requires that the file keeps every float to its last bit. New entry
            // 3, with its gap, further needs the stored values that stand in for missing ones.
            for (std::size_t g = 0; g < 3; ++g)
                for (const auto& x : kNew)
                    EXPECT_EQ(back->Score(Entry(x), g), m->Score(Entry(x), g));
            if (kind == 1) {
                EXPECT_EQ(static_cast<PolynomialSvm&>(*back).power, 3);
            }
            // Written again, the file is the same.
            EXPECT_EQ(Saved(*back), text);
            ++kind;
        }
    }
}

TEST(SvmFile, MissingKeysScoreFromTheOthers) {
    RegisterSvmClassifierKinds();
    SvmSession s;
    s.Make(kData, kGroups);
    RbfSvm m(true);
    m.sigma = 2.0f;
    // Otherwise the width of 2 set above would be replaced by one per group.
    m.autoSigma = false;
    m.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), s.Arrays(), ProgressLink());
    std::unique_ptr<Classifier> back = Loaded(Saved(m));
    ASSERT_TRUE(back);
    // Data that lack the second key: the entry scores as one whose second value is missing.
    back->keyMap = {0, -1, 2};
    EXPECT_EQ(back->Score(Entry({1.0, 5.0, 0.0}), 1), m.Score(Entry({1.0, kMissing, 0.0}), 1));
}

TEST(SvmFile, MismatchedPartsAreRefusedWithTheirText) {
    RegisterSvmClassifierKinds();
    SvmSession s;
    s.Make(kData, kGroups);
    const std::string kText = "The stored support vector machine does not match its keys and groups.";
    struct Case {
        const char* name;
        // Changes the trained machine in memory, which is then saved as usual. The file is thus
        // well formed, and only the agreement between its parts can give the damage away.
        std::function<void(SupportVectorMachine&)> damage;
    };
    const Case cases[] = {
        {"one threshold too many", [](SupportVectorMachine& m) { m.thresholds.push_back(0.0f); }},
        {"a target that is no label", [](SupportVectorMachine& m) { m.targets[3][1] = 7; }},
        {"fewer multipliers than entries",
         [](SupportVectorMachine& m) { m.multipliers.Resize(m.multipliers.Rows() - 1, 3); }},
        {"a key without its column", [](SupportVectorMachine& m) { m.keys.push_back("extra"); }},
        {"a width of zero",
         [](SupportVectorMachine& m) {
             // Only radial machines have a width to spoil. The others lose their thresholds
             // instead, so that the case still leaves damage to be found in every kind.
             if (auto* r = dynamic_cast<RbfSvm*>(&m))
                 r->sigmas[0] = 0.0f;
             else
                 m.thresholds.clear();
         }},
    };
    // The machines are trained anew for every case, because the damage is done in place and would
    // otherwise add up from one case to the next.
    for (const Case& c : cases)
        for (auto& m : TrainedKinds(s)) {
            SCOPED_TRACE(std::string(c.name) + " of kind " + std::to_string(m->GetKindId()));
            c.damage(*m);
            std::string error;
            EXPECT_FALSE(Loaded(Saved(*m), &error));
            // Searches for the text instead of comparing whole strings, so the reader may put more
            // around it.
            EXPECT_NE(error.find(kText), std::string::npos) << error;
        }
}

TEST(SvmFile, EveryCutAndSeededByteFlipsFailCleanly) {
    RegisterSvmClassifierKinds();
    SvmSession s;
    s.Make(kData, kGroups);
    for (auto& m : TrainedKinds(s)) {
        const std::string text = Saved(*m);
        SCOPED_TRACE(m->GetKindId());
        // A cut file is refused, unless the cut falls in the end tags after every part was read: then it
        // is the whole machine.
        for (std::size_t cut = 0; cut < text.size(); ++cut) {
            std::unique_ptr<Classifier> back = Loaded(text.substr(0, cut));
            if (!back) continue;
            // The last equals sign directly before an end tag marks where the last encoded part
            // stops. A cut before that point has lost data and must not load.
            EXPECT_GT(cut, text.rfind("=</") + 3) << "cut at " << cut;
            // No table is matched here, so the identity map is set by hand for the three features
            // before scoring.
            back->keyMap = {0, 1, 2};
            for (std::size_t g = 0; g < 3; ++g)
                EXPECT_EQ(back->Score(Entry(kNew[0]), g), m->Score(Entry(kNew[0]), g)) << "cut at " << cut;
        }
        // A fixed seed per kind lets a failure be repeated. The distribution's algorithm is left
        // open by the C++ standard, so another library may pick other positions from the same
        // seed.
        const unsigned seed = 20261215u + m->GetKindId();
        std::mt19937 random(seed);
        for (int trial = 0; trial < 300; ++trial) {
            // Each trial starts from the whole text, so a file never carries more than one changed
            // bit.
            std::string flipped = text;
            std::uniform_int_distribution<std::size_t> at(0, text.size() - 1);
            // The bit goes round with the trial, so trial 10 flips bit 2 of the chosen byte; over
            // 300 trials each of the eight bits is used 37 or 38 times.
            flipped[at(random)] ^= static_cast<char>(1 << (trial % 8));
            std::unique_ptr<Classifier> back = Loaded(flipped);
            if (!back) continue;
            // A file that still loads has parts that fit: scoring it reads nothing outside them.
            back->keyMap = {0, 1, 2};
            // The group count is taken from the loaded machine and not assumed to be 3. The scores
            // are discarded, as a flipped bit may rightly change them.
            for (std::size_t g = 0; g < back->GetGroupCount(); ++g)
                (void)back->Score(Entry(kNew[0]), g);
        }
    }
}

} // namespace
