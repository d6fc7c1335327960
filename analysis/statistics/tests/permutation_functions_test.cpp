// Permutation p-value and Westfall-Young maxT functions: p-values against the exact permutation
// distribution, member selection, repeatability by seed, cancel, the untouched layer and the functor rules.
#include "analysis/statistics/permutation_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "analysis/statistics/permutation_seed.h"
#include "foundation/debug_stream.h"
#include "statistics_script_support.h"

using session::Groups;
using session::KLayerAccess;
using session::LayerData;

using namespace testing_support;

namespace {

// Records the vectors it is handed and gives back element `position` (NaN when asked for).
class VectorProbe : public script::KFunction {
public:
    // Scripts leave the first parameter open with NoArg("VECTOR") for the permutation function to
    // fill, and bind the second to a fixed position.
    VectorProbe() : KFunction("Probe", "", 0) {
        SetReturnType<float>();
        AddParameter<RefTable>("v");
        AddParameter<int>("position");
        BuildSignature();
    }
    // A negative position yields NaN, which lets a test see how a statistic without a value is
    // handled.
    void Compute(script::KObject& result, script::ArgumentList& arguments) override {
        const RefTable& v = *script::CheckedRef<RefTable>::Get(arguments[0]);
        const int position = *script::CheckedRef<int>::Get(arguments[1]);
        // Recorded on every call, the observed pass included, so a run of n permutations over one
        // row adds n + 1 vectors. A test with several runs has to clear the list in between.
        seen.push_back(v);
        *static_cast<float*>(result.value) =
            position < 0 ? std::numeric_limits<float>::quiet_NaN() : v.At(position).value;
    }
    std::vector<RefTable> seen;
};

// Checks the layer it is handed against the session's layer and gives back one statistic (its row sums).
class LayerProbe : public script::KFunction {
public:
    LayerProbe() : KFunction("LayerProbe", "", 0) {
        SetReturnType<RefTable>();
        AddParameter<KLayerAccess>("l");
        AddParameter<int>("single");
        BuildSignature();
    }
    // The statistic of a row is the sum of (c + 1) · value. The weights matter: a plain sum would
    // stay the same under any relabelling of the columns, and no permutation could be told from
    // the observed data.
    void Compute(script::KObject& result, script::ArgumentList& arguments) override {
        const LayerData& l = script::CheckedRef<KLayerAccess>::Get(arguments[0])->GetData();
        const bool single = *script::CheckedRef<int>::Get(arguments[1]) != 0;
        // Without an original the checks are skipped and only the statistic is computed. Both
        // flags stay set once raised, so one bad call among many is still seen after the run.
        if (original) {
            handedTheSessionLayer = handedTheSessionLayer || &l == original;
            originalChanged = originalChanged || original->Pairs() != originalPairs;
        }
        RefTable& r = *static_cast<RefTable*>(result.value);
        // With single set, only entry 0 is written, however many rows the layer has.
        for (std::uint32_t row = 0; row < (single ? 1u : l.Rows()); ++row) {
            double sum = 0.0;
            for (std::uint32_t c = 0; c < l.Columns(); ++c)
                sum += (c + 1) * l.At(row, c).value;
            r.Set(row, static_cast<float>(sum), 0.0f);
        }
    }
    // Not owned: the test points it at the session's layer, which has to stay alive during the
    // run, and fills originalPairs from that layer beforehand.
    const LayerData* original = nullptr;
    std::vector<KElement> originalPairs;
    bool handedTheSessionLayer = false;
    bool originalChanged = false;
};

// Two groups of five columns; row 0 separates them completely, row 1 is mixed, row 2 is flat.
void BuildTwoGroups(StatisticsCalculator& calc) {
    const float values[3][10] = {
        {1, 2, 3, 4, 5, 11, 12, 13, 14, 15}, {3, 9, 1, 7, 5, 2, 8, 4, 6, 10}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}};
    calc.Layer("L", 3, 10, [&](std::uint32_t r, std::uint32_t c) { return KElement(values[r][c], 0.0f); });
    calc.SubsetVariable("S", {0, 1, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    calc.Grouping("G", false, 10, {{"A", {0, 1, 2, 3, 4}}, {"B", {5, 6, 7, 8, 9}}});
}

// Welch t of the columns in `first` against the rest of row r.
double WelchT(const float* row, const std::vector<int>& first) {
    // Both sides need at least two columns, since the variance divides by size - 1; the callers
    // here pass splits into five and five.
    std::vector<double> a, b;
    for (int c = 0; c < 10; ++c)
        (std::find(first.begin(), first.end(), c) != first.end() ? a : b).push_back(row[c]);
    const auto moments = [](const std::vector<double>& x, double& m, double& v) {
        m = 0;
        for (double y : x)
            m += y;
        m /= x.size();
        v = 0;
        for (double y : x)
            v += (y - m) * (y - m);
        // This is the squared standard error of the mean, not the variance. For 1..5 the mean is 3
        // and the squares add up to 10, so v = 10 / (4 · 5) = 0.5. With 11..15 on the other side,
        // t = -10 / √(0.5 + 0.5) = -10.
        v /= (x.size() - 1.0) * x.size();
    };
    double m1, v1, m2, v2;
    moments(a, m1, v1);
    moments(b, m2, v2);
    // A split without spread on either side counts as t = 0 instead of dividing by zero.
    return v1 + v2 > 0 ? (m1 - m2) / std::sqrt(v1 + v2) : 0.0;
}

// The exact permutation p-value: the share of the 252 splits of ten columns into five and five whose |t|
// reaches the observed one.
double ExactPermutationP(const float* row) {
    // Columns 0 to 4 are group A in BuildTwoGroups, so this is the split as observed.
    const double observed = std::fabs(WelchT(row, {0, 1, 2, 3, 4}));
    int reach = 0, total = 0;
    // Each mask is one choice of columns for the first group; of the 1024, the 252 with five bits
    // set are valid. The observed split and its mirror image are among them, so the result is at
    // least 2/252.
    for (int mask = 0; mask < 1024; ++mask) {
        if (__builtin_popcount(mask) != 5) continue;
        std::vector<int> first;
        for (int c = 0; c < 10; ++c)
            if (mask >> c & 1) first.push_back(c);
        ++total;
        // The slack keeps splits whose |t| equals the observed one but comes out lower in the last
        // bits. Row 0 is reached only by its own split and the mirrored one, which gives 2/252 ≈
        // 0.0079.
        if (std::fabs(WelchT(row, first)) >= observed * (1 - 1e-9)) ++reach;
    }
    return static_cast<double>(reach) / total;
}

TEST(PermutationFunctions, PValuesEstimateTheExactPermutationDistribution) {
    StatisticsCalculator calc;
    BuildTwoGroups(calc);
    const float rows[2][10] = {{1, 2, 3, 4, 5, 11, 12, 13, 14, 15}, {3, 9, 1, 7, 5, 2, 8, 4, 6, 10}};
    // The comparison below is statistical, so a fixed seed makes its outcome the same on every
    // run.
    calc.Evaluate("SetPermutationSeed(20240611)");
    // Everything but the layer is bound here; PermutPValue2 fills the open place with the layer,
    // observed or relabelled, and gets the statistics of all rows from one call.
    const std::string test = "bind(\"StatWelchTTestIndep\", NoArg(\"LAYER\"), S, G, 1, 2, false)";
    const RefTable layerForm = calc.VectorOf("PermutPValue2(L, S, G, " + test + ", 4000)");
    const std::string vectorTest = "bind(\"StatWelchTTestIndep\", NoArg(\"VECTOR\"), S, G, 1, 2, false)";
    const RefTable vectorForm = calc.VectorOf("PermutPValue(L, S, G, " + vectorTest + ", 4000)");
    for (int r = 0; r < 2; ++r) {
        const double exact = ExactPermutationP(rows[r]);
        // Four standard errors of a share estimated from 4000 draws.
        const double tolerance = 4 * std::sqrt(exact * (1 - exact) / 4000) + 1e-3;
        // For row 0 the standard error is √(0.0079 · 0.9921 / 4000) ≈ 0.0014, so the tolerance is
        // about 0.0066, of which 0.001 is a fixed margin for shares close to 0 or 1.
        EXPECT_NEAR(layerForm.At(r).value, exact, tolerance) << r;
        EXPECT_NEAR(vectorForm.At(r).value, exact, tolerance) << r;
        EXPECT_EQ(layerForm.At(r).error, 0.0f);
    }
    // Row 2 has no spread: t is 0 under every relabelling, so every permutation reaches it.
    EXPECT_FLOAT_EQ(layerForm.At(2).value, 1.0f);
    EXPECT_EQ(layerForm.Count(), 3u);
}

TEST(PermutationFunctions, TheSeedRepeatsARunAndIsReported) {
    StatisticsCalculator calc;
    BuildTwoGroups(calc);
    std::vector<std::string> lines;
    // The sink writes into the local vector by reference, so the previous one must be put back
    // before the test ends.
    const DebugSink previous = SetDebugSink([&](std::string_view line) { lines.emplace_back(line); });
    const std::string call =
        "PermutPValue2(L, S, G, bind(\"StatTTestIndep\", NoArg(\"LAYER\"), S, G, 1, 2, false), 300)";
    // Seed 0 asks for a fresh seed. GetPermutationSeed then gives the one the run used, which must
    // be positive, because handing back 0 would ask for a new one instead of repeating the run.
    calc.Evaluate("SetPermutationSeed(0)");
    const RefTable fresh = calc.VectorOf(call);
    const int seed = calc.Int("GetPermutationSeed()");
    EXPECT_GT(seed, 0);
    calc.Evaluate("SetPermutationSeed(" + std::to_string(seed) + ")");
    const RefTable repeated = calc.VectorOf(call);
    SetDebugSink(previous);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(fresh.At(r), repeated.At(r)) << r;
    const std::string shown = "PermutPValue2: 300 permutations, seed " + std::to_string(seed);
    // One matching line per run: the first reports the seed it picked, the second the same number
    // as set by hand.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(shown) != std::string::npos; }),
              2);
    // The seed lives outside the calculator, so without this reset it would carry over into later
    // tests.
    statistics::SetPermutationSeed(std::nullopt);
}

TEST(PermutationFunctions, MembersAreTheSamplesOfTheListedGroups) {
    StatisticsCalculator calc;
    auto probe = std::make_shared<VectorProbe>();
    calc.BuiltinScope().Add(probe);
    // Every cell holds its own column number, so a vector with At(k) different from k shows that
    // column k was moved.
    calc.Layer("L", 1, 6, [](std::uint32_t, std::uint32_t c) { return KElement(float(c), 0.0f); });
    calc.SubsetVariable("S", {0}, {0, 1, 2, 3, 4, 5});
    // Column 2 belongs to B first, then A; column 3 to no group.
    Groups& g = calc.Grouping("G", false, 6, {{"A", {0, 4}}, {"B", {1}}, {"C", {5}}});
    // order follows the listing above, so order[1] is B and order[0] is A. The first entry
    // decides: column 2 moves when group 2 is listed, but not when only group 1 is.
    g.membership[2] = {g.order[1], g.order[0]};
    // moving holds the columns that must change in at least one pass; the others must keep their
    // value in all of them. With no number listed, every column that has a group takes part. Group
    // 3 has a single column, which has nothing to change places with, so its set is empty.
    struct Case {
        const char* numbers;
        std::set<int> moving;
    } cases[] = {
        {"", {0, 1, 2, 4, 5}}, {", 1", {0, 4}}, {", 2, AllOtherGroups_", {0, 1, 2, 4, 5}},
        {", 2", {1, 2}},       {", 3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers);
        // The probe is shared by all cases, and the count below expects the vectors of one run
        // only.
        probe->seen.clear();
        calc.VectorOf(std::string("PermutPValue(L, S, G, bind(\"Probe\", NoArg(\"VECTOR\"), 0), 200") +
                      c.numbers + ")");
        ASSERT_EQ(probe->seen.size(), 201u); // the observed pass and 200 permutations
        std::set<int> moved;
        for (const RefTable& v : probe->seen) {
            ASSERT_EQ(v.Count(), 6u);
            std::set<int> values;
            for (int k = 0; k < 6; ++k) {
                values.insert(static_cast<int>(v.At(k).value));
                // No seed is fixed here, and none is needed: even with just two members, a random
                // relabelling leaves them in place half of the time, so 200 in a row would have a
                // chance of 2^-200.
                if (v.At(k).value != k) moved.insert(k);
            }
            EXPECT_EQ(values.size(), 6u); // a relabelling, nothing lost or doubled
        }
        EXPECT_EQ(moved, c.moving);
    }
}

TEST(PermutationFunctions, FewerThanTwoMembersLeaveEveryStatisticAsItWas) {
    StatisticsCalculator calc;
    BuildTwoGroups(calc);
    // One column in A and none in B make a single member, so there is no relabelling other than
    // the observed one. Each of the 50 permutations then reaches the observed statistic, and the
    // share is 50/50 = 1 in both functions.
    calc.Grouping("One", false, 10, {{"A", {3}}, {"B", {}}});
    const RefTable p = calc.VectorOf(
        "PermutPValue2(L, S, One, bind(\"StatTTestIndep\", NoArg(\"LAYER\"), S, G, 1, 2, false), 50)");
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(p.At(r), KElement(1, 0)) << r;
    const RefTable wy = calc.VectorOf(
        "WyMaxTPValue2(L, S, One, bind(\"StatTTestIndep\", NoArg(\"LAYER\"), S, G, 1, 2, false), 50)");
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(wy.At(r), KElement(1, 0)) << r;
}

TEST(PermutationFunctions, AStatisticThatIsNotANumberGetsNoPValue) {
    StatisticsCalculator calc;
    calc.BuiltinScope().Add(std::make_shared<VectorProbe>());
    BuildTwoGroups(calc);
    const RefTable p = calc.VectorOf("PermutPValue(L, S, G, bind(\"Probe\", NoArg(\"VECTOR\"), -1), 20)");
    // The result keeps an entry for each row of the subset; the entries are absent rather than 0
    // or 1, either of which would read as a real p-value.
    ASSERT_EQ(p.Count(), 3u);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(Absent(p.At(r))) << r;
}

TEST(PermutationFunctions, APermutationCountThatCannotBeRunIsAnErrorBeforeAnyWork) {
    StatisticsCalculator calc;
    BuildTwoGroups(calc);
    // The last count is the largest 32-bit integer, so it still reads as a valid number and is
    // turned down by the limit, not by the script's own parsing.
    const struct {
        const char* count;
        const char* error;
    } cases[] = {
        {"0", "The number of permutations must be at least 1 (it is 0).\n"},
        {"(-3)", "The number of permutations must be at least 1 (it is -3).\n"},
        // Counted in blocks, the largest integer would overflow.
        {"2147483647", "At most 1000000000 permutations can be run (2147483647 were asked for).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(ErrorOf([&] {
                      calc.VectorOf(
                          std::string("PermutPValue2(L, S, G, bind(\"StatTTestIndep\", NoArg(\"LAYER\"), "
                                      "S, G, 1, 2, false), ") +
                          c.count + ")");
                  }),
                  c.error);
    }
}

TEST(PermutationFunctions, LayerFormWorksOnACopyAndStopsAsCancelled) {
    StatisticsCalculator calc;
    BuildTwoGroups(calc);
    auto probe = std::make_shared<LayerProbe>();
    calc.BuiltinScope().Add(probe);
    // A reference to the session's own data, so the probe can compare addresses and later checks
    // see any change made to it.
    const LayerData& l = static_cast<KLayerAccess*>(calc.FindVariable("L")->Value())->GetData();
    probe->original = &l;
    // Taken before the first run, because both the probe and the last check below compare against
    // the untouched values.
    probe->originalPairs = l.Pairs();

    RecordingSink sink;
    const ProgressLink link(&sink);
    const RefTable p =
        calc.VectorOf("PermutPValue2(L, S, G, bind(\"LayerProbe\", NoArg(\"LAYER\"), 0), 25)", link);
    // Relabelling in place and restoring at the end would leave the right values behind; the
    // checks made inside the probe during the run are what would notice it.
    EXPECT_FALSE(probe->handedTheSessionLayer);
    EXPECT_FALSE(probe->originalChanged);
    // Progress comes at every tenth permutation counted from 0, and there is no closing text for
    // 25.
    EXPECT_EQ(sink.texts,
              (std::vector<std::string>{"Calculating permutation 0 of 25", "Calculating permutation 10 of 25",
                                        "Calculating permutation 20 of 25"}));
    // Row 2 is flat: its weighted sum cannot change.
    EXPECT_EQ(p.At(2), KElement(1, 0));

    // Stopped during the run: no partial result, the layer as it was.
    RecordingSink stopper;
    // The second text is the one for permutation 10. Counted from 0 that is the eleventh, hence
    // the 11 in the message below.
    stopper.stopAfter = 2;
    const ProgressLink stopLink(&stopper);
    EXPECT_EQ(ErrorOf([&] {
                  calc.VectorOf("PermutPValue2(L, S, G, bind(\"LayerProbe\", NoArg(\"LAYER\"), 0), 100)",
                                stopLink);
              }),
              "The permutation run was cancelled after 11 of 100 permutations.\n");
    EXPECT_EQ(l.Pairs(), probe->originalPairs);
}

// Hands the layer on to another functor: the same statistic, but one the permutation functions cannot see
// into, so it takes the general path over a copy of the layer.
class Forward : public script::KFunction {
public:
    Forward() : KFunction("Forward", "", 0) {
        SetReturnType<RefTable>();
        AddParameter<KLayerAccess>("l");
        AddParameter(script::GetType<script::Functor>(), "f");
        BuildSignature();
    }
    // Evaluate is overridden instead of Compute because only it receives the progress link, which
    // the inner functor needs to report and to be cancelled.
    void Evaluate(script::KObject& result, script::ArgumentList& arguments,
                  const ProgressLink& progress) override {
        auto& f = *static_cast<script::Functor*>(arguments[1].value);
        // The same pointer is wrapped again, so the inner test reads the relabelled layer this
        // functor was given.
        const script::KObject layer(arguments[0].value, script::GetType<KLayerAccess>());
        // The array holds the address of a local object and is valid only for the duration of
        // Invoke.
        const script::KObject* args[] = {&layer};
        f.Invoke(result, args, progress);
    }
    // Left empty because Evaluate does all the work; a call that went to Compute would leave the
    // result unset.
    void Compute(script::KObject&, script::ArgumentList&) override {}
};

TEST(PermutationFunctions, TwoGroupTestsOnTheKernelGiveTheGeneralPathsResults) {
    // 24 genes over 12 arrays with absent cells and tied values; groups of six.
    StatisticsCalculator calc;
    calc.Layer("L", 24, 12, [](std::uint32_t r, std::uint32_t c) {
        // Scatters absent cells over the genes, for example at row 0, column 0 and at row 1,
        // column 4 (5 + 12 = 17), so that group sizes differ from gene to gene.
        if ((r * 5 + c * 3) % 17 == 0) return KElement::Absent();
        // Only group B is shifted, by 0 to 1.05 depending on the gene; genes 0, 8 and 16 get no
        // shift.
        const float shift = c >= 6 ? 0.15f * static_cast<float>(r % 8) : 0.0f;
        // The remainder takes nine values, so before the shift a cell is one of 0, 0.25, ..., 2.
        // With twelve arrays this forces ties, which the rank tests have to treat alike on both
        // paths.
        return KElement(static_cast<float>((r * 13 + c * 7) % 9) * 0.25f + shift, 0.0f);
    });
    std::vector<std::uint32_t> genes(24), arrays(12);
    for (std::uint32_t i = 0; i < 24; ++i)
        genes[i] = i;
    for (std::uint32_t i = 0; i < 12; ++i)
        arrays[i] = i;
    calc.SubsetVariable("S", genes, arrays);
    calc.Grouping("G", false, 12, {{"A", {0, 1, 2, 3, 4, 5}}, {"B", {6, 7, 8, 9, 10, 11}}});
    calc.BuiltinScope().Add(std::make_shared<Forward>());
    const std::string tests[] = {
        "bind(\"StatTTestIndep\", NoArg(\"LAYER\"), S, G, 1, 2, false)",
        "bind(\"StatWelchTTestIndep\", NoArg(\"LAYER\"), S, G, 1, 2, false)",
        "bind(\"StatMannWitney\", NoArg(\"LAYER\"), false, S, G, 1, 2, false)",
        "bind(\"StatBws\", NoArg(\"LAYER\"), S, G, 1, 2, false)",
    };
    for (const std::string& test : tests) {
        for (const char* function : {"PermutPValue2", "WyMaxTPValue2"}) {
            SCOPED_TRACE(std::string(function) + " " + test);
            const std::string forwarded = "bind(\"Forward\", NoArg(\"LAYER\"), " + test + ")";
            calc.Evaluate("SetPermutationSeed(4711)");
            const RefTable kernel = calc.VectorOf(std::string(function) + "(L, S, G, " + test + ", 400)");
            // Set again so that both paths draw the same 400 relabellings; without it, the exact
            // comparison below could not hold.
            calc.Evaluate("SetPermutationSeed(4711)");
            const RefTable general =
                calc.VectorOf(std::string(function) + "(L, S, G, " + forwarded + ", 400)");
            ASSERT_EQ(kernel.Count(), 24u);
            ASSERT_EQ(general.Count(), 24u);
            int below = 0;
            for (std::uint32_t g = 0; g < 24; ++g) {
                // Compared without a tolerance: both sides count over the same relabellings, so a
                // single permutation judged differently moves a p-value by 1/400 and shows up
                // here.
                EXPECT_EQ(kernel.At(g), general.At(g)) << g;
                below += kernel.At(g).value < 0.5f;
            }
            // The shifted genes must come out significant, or the comparison shows little.
            EXPECT_GT(below, 3);
        }
    }
    statistics::SetPermutationSeed(std::nullopt);
}

// The vector form's counterpart of Forward.
class ForwardVector : public script::KFunction {
public:
    ForwardVector() : KFunction("ForwardVector", "", 0) {
        SetReturnType<float>();
        AddParameter<RefTable>("v");
        AddParameter(script::GetType<script::Functor>(), "f");
        BuildSignature();
    }
    // Works as in Forward, except that the inner functor writes a single float for one gene's
    // vector.
    void Evaluate(script::KObject& result, script::ArgumentList& arguments,
                  const ProgressLink& progress) override {
        auto& f = *static_cast<script::Functor*>(arguments[1].value);
        const script::KObject vector(arguments[0].value, script::GetType<RefTable>());
        const script::KObject* args[] = {&vector};
        f.Invoke(result, args, progress);
    }
    void Compute(script::KObject&, script::ArgumentList&) override {}
};

TEST(PermutationFunctions, VectorFormTTestsOnTheKernelGiveTheGeneralPathsResults) {
    // Every value present (the vector form fails on a group short of two values, so only then does the
    // kernel take over); gene 0 is flat, gene 1 flat within each group.
    StatisticsCalculator calc;
    calc.Layer("L", 20, 10, [](std::uint32_t r, std::uint32_t c) {
        // Gene 0 has neither a difference nor a spread, so its t would be 0/0.
        if (r == 0) return KElement(3.0f, 0.0f);
        // Gene 1 has a difference of 1 between the groups but no spread within them, so the
        // observed t has a zero denominator. Relabelled columns mix the two values and give an
        // ordinary t.
        if (r == 1) return KElement(c < 5 ? 1.0f : 2.0f, 0.0f);
        const float shift = c >= 5 ? 0.2f * static_cast<float>(r % 6) : 0.0f;
        return KElement(static_cast<float>((r * 11 + c * 5) % 7) * 0.3f + shift, 0.0f);
    });
    std::vector<std::uint32_t> genes(20), arrays(10);
    for (std::uint32_t i = 0; i < 20; ++i)
        genes[i] = i;
    for (std::uint32_t i = 0; i < 10; ++i)
        arrays[i] = i;
    calc.SubsetVariable("S", genes, arrays);
    calc.Grouping("G", false, 10, {{"A", {0, 1, 2, 3, 4}}, {"B", {5, 6, 7, 8, 9}}});
    calc.BuiltinScope().Add(std::make_shared<ForwardVector>());
    for (const char* test : {"StatTTestIndep", "StatWelchTTestIndep"}) {
        for (const char* function : {"PermutPValue", "WyMaxTPValue"}) {
            SCOPED_TRACE(std::string(function) + " " + test);
            const std::string bound =
                std::string("bind(\"") + test + "\", NoArg(\"VECTOR\"), S, G, 1, 2, false)";
            const std::string forwarded = "bind(\"ForwardVector\", NoArg(\"VECTOR\"), " + bound + ")";
            calc.Evaluate("SetPermutationSeed(4712)");
            const RefTable kernel = calc.VectorOf(std::string(function) + "(L, S, G, " + bound + ", 300)");
            // The seed is set anew for the second path, as in the layer form's comparison above.
            calc.Evaluate("SetPermutationSeed(4712)");
            const RefTable general =
                calc.VectorOf(std::string(function) + "(L, S, G, " + forwarded + ", 300)");
            ASSERT_EQ(kernel.Count(), general.Count());
            for (std::uint32_t g = 0; g < kernel.Count(); ++g)
                EXPECT_EQ(kernel.At(g), general.At(g)) << g;
            // The flat gene has no statistic, so no p-value.
            EXPECT_FALSE(kernel.At(0).IsPresent());
        }
    }
    statistics::SetPermutationSeed(std::nullopt);
}

TEST(PermutationFunctions, ASingleStatisticAppliesToEveryEntry) {
    StatisticsCalculator calc;
    BuildTwoGroups(calc);
    // The probe's original stays null, so only its statistic is used.
    calc.BuiltinScope().Add(std::make_shared<LayerProbe>());
    calc.Evaluate("SetPermutationSeed(99)");
    // The bound 1 makes the probe fill entry 0 alone. Its one p-value has to be given to all three
    // rows, which the equal entries below show.
    const RefTable p = calc.VectorOf("PermutPValue2(L, S, G, bind(\"LayerProbe\", NoArg(\"LAYER\"), 1), 60)");
    ASSERT_EQ(p.Count(), 3u);
    EXPECT_EQ(p.At(0), p.At(1));
    EXPECT_EQ(p.At(1), p.At(2));
    statistics::SetPermutationSeed(std::nullopt);
}

TEST(WestfallYoungMaxT, AdjustedPValuesAreMonotoneAndNeverBelowTheRawOnes) {
    StatisticsCalculator calc;
    calc.Layer("L", 6, 8, [](std::uint32_t r, std::uint32_t c) {
        // Group B (columns 4..7) shifted by r / 2 with a little noise.
        return KElement(float((c * 7 + r * 3) % 5) * 0.3f + (c >= 4 ? 0.5f * r : 0.0f), 0.0f);
    });
    calc.SubsetVariable("S", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 6, 7});
    calc.Grouping("G", false, 8, {{"A", {0, 1, 2, 3}}, {"B", {4, 5, 6, 7}}});
    const std::string test = "bind(\"StatTTestIndep\", NoArg(\"LAYER\"), S, G, 1, 2, false)";
    // Set once for both calls: a fixed seed starts each run from the same point, and the
    // comparison of adjusted and raw values relies on that.
    calc.Evaluate("SetPermutationSeed(31337)");
    const RefTable raw = calc.VectorOf("PermutPValue2(L, S, G, " + test + ", 500)");
    const RefTable adjusted = calc.VectorOf("WyMaxTPValue2(L, S, G, " + test + ", 500)");
    // The observed statistics, which give the order the adjusted p-values must follow.
    const RefTable t = calc.VectorOf("StatTTestIndep(L, S, G, 1, 2, false)");
    ASSERT_EQ(adjusted.Count(), 6u);
    for (int i = 0; i < 6; ++i) {
        // The same seed gives the same permutations; a running maximum reaches at least as often.
        EXPECT_GE(adjusted.At(i).value, raw.At(i).value) << i;
        // A gene with a larger |t| may share its adjusted p-value with a weaker one, but may not
        // have a larger one. Pairs with equal |t| are not compared.
        for (int j = 0; j < 6; ++j)
            if (std::fabs(t.At(i).value) > std::fabs(t.At(j).value)) {
                EXPECT_LE(adjusted.At(i).value, adjusted.At(j).value) << i << " " << j;
            }
    }
    statistics::SetPermutationSeed(std::nullopt);
}

TEST(WestfallYoungMaxT, VectorFormCoversTheSubsetsEntriesOnly) {
    StatisticsCalculator calc;
    BuildTwoGroups(calc);
    // Row 1 is listed before row 0 and row 2 is left out. Results are placed by the row's number
    // in the layer, not by its position in the subset, so At(0) below is still the separated row.
    calc.SubsetVariable("Two", {1, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const RefTable wy = calc.VectorOf(
        "WyMaxTPValue(L, Two, G, bind(\"StatTTestIndep\", NoArg(\"VECTOR\"), S, G, 1, 2, false), 200)");
    // No relabelling takes row 1 beyond |t| = 5, so only two of the 252 splits reach row 0's |t| =
    // 10. That is about 1.6 of 200 draws, while a p-value of 0.05 would take ten, so the check
    // does not depend on a seed.
    EXPECT_LT(wy.At(0).value, 0.05f);
    EXPECT_GE(wy.At(1).value, wy.At(0).value);
    EXPECT_EQ(wy.At(1).error, 0.0f);
    EXPECT_TRUE(Absent(wy.At(2)));
}

TEST(PermutationFunctions, OrientationFormsUseTheCurrentGroups) {
    StatisticsCalculator calc;
    BuildTwoGroups(calc);
    // The orientation form names no grouping and takes this one, so it must be set before the
    // calls with false, which stands for columns as it does in Grouping.
    calc.currentColumnGroups = static_cast<Groups*>(calc.FindVariable("G")->Value());
    const std::string test = "bind(\"StatTTestIndep\", NoArg(\"VECTOR\"), S, G, 1, 2, false)";
    // All four calls run under this seed, so each pair can be compared for exact equality.
    calc.Evaluate("SetPermutationSeed(5)");
    const RefTable byGrouping = calc.VectorOf("PermutPValue(L, S, G, " + test + ", 100)");
    const RefTable byOrientation = calc.VectorOf("PermutPValue(L, S, false, " + test + ", 100)");
    const RefTable wyGrouping = calc.VectorOf("WyMaxTPValue(L, S, G, " + test + ", 100)");
    const RefTable wyOrientation = calc.VectorOf("WyMaxTPValue(L, S, false, " + test + ", 100)");
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(byGrouping.At(r), byOrientation.At(r)) << r;
        EXPECT_EQ(wyGrouping.At(r), wyOrientation.At(r)) << r;
    }
    statistics::SetPermutationSeed(std::nullopt);
    // The functor must return what the form expects.
    EXPECT_EQ(ErrorOf([&] {
                  // With the layer left open the test returns a RefTable, while the vector form
                  // needs a float for each row.
                  calc.VectorOf(
                      "PermutPValue(L, S, G, bind(\"StatTTestIndep\", NoArg(\"LAYER\"), S, G, 1, 2, "
                      "false), 10)");
              }),
              "Wrong return type in functor.\n");
}

} // namespace
