// The neural-network classifier: its input filters, training on a session (XOR, memberships, missing
// values), scores, the classifier file read back to identical scores, and damaged or mismatched files.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <sstream>

#include "analysis/classification/classifier.h"
#include "analysis/classification/neural_classifier.h"
#include "classification_test_support.h"
#include "foundation/crt_random.h"
#include "foundation/testing/temp_dir.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "session/layer.h"

using session::Group;
using session::Groups;
using session::Subset;

using testing_support::ScriptSession;

namespace {

// Writes the classifier as XML into memory. CloseAll ends the elements still open, so it has to
// run before the text is taken from the stream.
std::string Saved(const Classifier& c) {
    std::ostringstream os;
    XmlWriter w(os);
    c.Save(w);
    w.CloseAll();
    return os.str();
}

// The neural kind is registered on each call, so a test can load without set-up of its own. A
// refused text gives null, and its reason goes to `error` when a string is passed.
std::unique_ptr<Classifier> Loaded(const std::string& text, std::string* error = nullptr) {
    RegisterNeuralClassifierKind();
    std::istringstream is(text);
    XmlReader r(is);
    return LoadClassifier(r, error);
}

// ---- Filters

TEST(NeuralFilters, SlicesOfTheThreeKinds) {
    SpeciesClassifier sc;
    auto closed = std::make_unique<ClosedCharSetFilter>("Default", 5);
    // The classifier takes ownership of the filter in AddFilter. The raw pointer is kept so the
    // test can go on feeding it afterwards.
    ClosedCharSetFilter* c = closed.get();
    sc.AddFilter(std::move(closed), true);
    const double four[4] = {1, 2, 3, 4};
    EXPECT_FALSE(c->SetInput(four, 4));
    EXPECT_EQ(c->errorText, "The vector has 4 elements, it should contain 5 elements");
    // An input of the wrong length is refused before anything is copied: the slice still holds its
    // five starting zeros.
    EXPECT_EQ(sc.filterInputs[0], std::vector<double>(5, 0.0));
    const double five[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(c->SetInput(five, 5));
    EXPECT_EQ(sc.filterInputs[0], std::vector<double>(five, five + 5));

    const unsigned char mask[3] = {1, 0, 1};
    auto print = std::make_unique<FingerPrintFilter>("print", mask, 3);
    FingerPrintFilter* p = print.get();
    // The width is the number of ones in the mask, here 2 of 3, and not the length of the mask.
    EXPECT_EQ(p->width, 2);
    sc.AddFilter(std::move(print), true);
    const double profile[3] = {5, 6, 7};
    EXPECT_TRUE(p->SetInput(profile, 3));
    // The mask {1, 0, 1} lets elements 0 and 2 of the profile through, so 5 and 7 fill the two
    // places.
    EXPECT_EQ(sc.filterInputs[1], (std::vector<double>{5, 7}));
    // Without a mask the filter takes the first `width` values. The width is still 2, so 5 and 6
    // arrive and the 7 is left out.
    p->mask.clear();
    EXPECT_TRUE(p->SetInput(profile, 3));
    EXPECT_EQ(sc.filterInputs[1], (std::vector<double>{5, 6}));
    EXPECT_EQ(sc.network.GetInputCount(), 7);
    // FilterEnd gives the index just past the filter's slice: 5 inputs of the first filter plus 2
    // of this one make 7, which is also the network's input count.
    EXPECT_EQ(sc.FilterEnd(p), 7);
    ClosedCharSetFilter stranger("stranger", 1);
    EXPECT_EQ(sc.FilterEnd(&stranger), -1);
    EXPECT_EQ(sc.errorText, "The speciesclassifier doesn't know this inputfilter");
    // A filter that no classifier holds has nobody to take its slice.
    EXPECT_FALSE(stranger.SetInput(five, 1));
}

// The open filter comes first and a closed one follows it, so growth has to insert inputs in the
// middle of the network and shift the tail.
TEST(NeuralFilters, AnOpenFilterGrowsWithNewNames) {
    SpeciesClassifier sc;
    auto open = std::make_unique<OpenCharSetFilter>("chars");
    OpenCharSetFilter* f = open.get();
    sc.AddFilter(std::move(open), true);
    auto tail = std::make_unique<ClosedCharSetFilter>("tail", 1);
    ClosedCharSetFilter* t = tail.get();
    sc.AddFilter(std::move(tail), true);
    const double ab[2] = {1, 2};
    ASSERT_TRUE(f->SetInput({"a", "b"}, ab, 2));
    const double nine = 9;
    ASSERT_TRUE(t->SetInput(&nine, 1));
    sc.SetTargets({1});
    sc.AddExample();
    // An example joins the slices in the order the filters were added: {1, 2} from the open
    // filter, then 9 from the tail.
    EXPECT_EQ(sc.network.trainingInputs[0], (std::vector<double>{1, 2, 9}));

    const double bc[2] = {5, 6};
    ASSERT_TRUE(f->SetInput({"b", "c"}, bc, 2));
    // Values are placed by name. "a" is absent now and becomes -1, "b" keeps index 1 and takes 5,
    // and the new "c" gets index 2 and takes 6.
    EXPECT_EQ(sc.filterInputs[0], (std::vector<double>{-1, 5, 6}));
    EXPECT_EQ(f->width, 3);
    EXPECT_EQ(f->indices.at("c"), 2);
    // The new input follows the filter's old range; the stored example is missing there.
    EXPECT_EQ(sc.network.GetInputCount(), 4);
    EXPECT_EQ(sc.network.trainingInputs[0], (std::vector<double>{1, 2, -1, 9}));
    // The first neuron must gain a connection for the new input too, or its weights would no
    // longer line up with the four inputs.
    EXPECT_EQ(sc.network.neurons[0]->inputs.size(), 4u);
}

TEST(NeuralFilters, StatisticsAndTransformations) {
    ClosedCharSetFilter f("x", 3);
    f.AccumulateExample({1, 0}, std::vector<double>{2, -1, 0}.data());
    // Two classes: three per-class rows, the last one zero.
    ASSERT_EQ(f.sumsPerClass.size(), 3u);
    f.AccumulateExample({0, 1}, std::vector<double>{4, 3, 0}.data());
    EXPECT_EQ(f.sumsPerClass[2], std::vector<double>(3, 0.0));
    // Maxima are kept per input over both classes: max(2, 4), max(-1, 3) and max(0, 0).
    EXPECT_EQ(f.maxima, (std::vector<double>{4, 3, 0}));

    std::vector<double> v = {-1, -1, -1};
    f.ReplaceMissing(v.data());
    // Missing values were accumulated as they are: (-1 + 3) / 2.
    EXPECT_EQ(v, (std::vector<double>{3, 1, 0}));
    v = {-1, -1, 5};
    // Here the averages come from class 1 alone. It saw the one example {4, 3, 0}, so the first
    // two places become 4 and 3, while the 5 is not missing and stays.
    f.ReplaceMissingForClass(1, v.data());
    EXPECT_EQ(v, (std::vector<double>{4, 3, 5}));
    // With averaging off a missing value becomes 0. Any negative number counts as missing, so -3
    // is replaced just like -1.
    f.replaceAvg = false;
    v = {-1, 2, -3};
    f.ReplaceMissing(v.data());
    EXPECT_EQ(v, (std::vector<double>{0, 2, 0}));
    // A filter that has seen no example has no average to offer. Missing values become 0 instead
    // of the result of a division by zero.
    ClosedCharSetFilter none("none", 2);
    v = {-1, -1};
    none.ReplaceMissing(v.data());
    EXPECT_EQ(v, (std::vector<double>{0, 0}));

    // An input whose maximum is 0 keeps its values.
    v = {4, 3, 5};
    f.ScaleByMaximum(v.data());
    EXPECT_EQ(v, (std::vector<double>{1, 1, 5}));

    // The fingerprint kind scales by the largest maximum, centres and normalises.
    FingerPrintFilter p("p", 3);
    // One example sets the maxima to 1, 2 and 4. The largest, 4, divides all three inputs, which
    // keeps the proportions of the profile.
    p.AccumulateExample({1}, std::vector<double>{1, 2, 4}.data());
    v = {1, 2, 3};
    p.ScaleByMaximum(v.data());
    EXPECT_EQ(v, (std::vector<double>{0.25, 0.5, 0.75}));
    v = {1, 2, 3};
    p.NormaliseExample(v.data());
    // The values 1, 2, 3 have mean 2 and deviations -1, 0, 1, so the root mean square is sqrt((1 +
    // 0 + 1) / 3).
    const double rms = std::sqrt(2.0 / 3.0);
    EXPECT_DOUBLE_EQ(v[0], -1 / rms);
    EXPECT_DOUBLE_EQ(v[1], 0.0);
    EXPECT_DOUBLE_EQ(v[2], 1 / rms);
    // A flat profile has no spread to divide by. It must come out as zeros, not as NaN.
    v = {2, 2, 2};
    p.NormaliseExample(v.data());
    EXPECT_EQ(v, (std::vector<double>{0, 0, 0}));
}

// Stores one filter with its type number inside a Filters element, the form that ReadWithType
// opens again.
std::string WithType(const InputFilter& f) {
    std::ostringstream os;
    XmlWriter w(os);
    w.OpenElement("Filters");
    WriteFilterWithType(f, w);
    w.CloseAll();
    return os.str();
}

std::unique_ptr<InputFilter> ReadWithType(const std::string& text, std::string& error) {
    std::istringstream is(text);
    XmlReader r(is);
    r.OpenElement("Filters");
    std::unique_ptr<InputFilter> f = CreateFilterFromXml(r, 2);
    error = r.ErrorText();
    // A filter that was built before the reader met an error is dropped, so null covers both a
    // failed read and a type without a kind. `error` tells the two apart.
    return r.Ok() ? std::move(f) : nullptr;
}

TEST(NeuralFilters, StoredFormsReadBack) {
    ClosedCharSetFilter closed("Default", 2);
    closed.AccumulateExample({1, 0}, std::vector<double>{0.5, 3}.data());
    closed.AccumulateExample({0, 1}, std::vector<double>{-1, 2}.data());
    const unsigned char mask[4] = {0, 1, 1, 0};
    FingerPrintFilter print("print", mask, 4);
    print.AccumulateExample({1}, std::vector<double>{7, 8}.data());
    OpenCharSetFilter open("chars");
    open.width = 2;
    // The indices run against the alphabetical order of the names, so a reader that renumbered the
    // names would fail the comparison.
    open.indices = {{"x", 1}, {"y", 0}};
    open.AccumulateExample({1}, std::vector<double>{1.5, 2.5}.data());
    const InputFilter* filters[] = {&closed, &print, &open};
    for (const InputFilter* f : filters) {
        SCOPED_TRACE(f->name);
        const std::string text = WithType(*f);
        EXPECT_NE(text.find("Type=\"" + std::to_string(f->TypeId()) + "\""), std::string::npos);
        std::string error;
        std::unique_ptr<InputFilter> back = ReadWithType(text, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->TypeId(), f->TypeId());
        // Equality is asked from both sides, since a comparison that checks only its own members
        // could hold in one direction alone.
        EXPECT_TRUE(back->Equals(*f));
        EXPECT_TRUE(f->Equals(*back));
    }
    std::string error;
    // A type that names no kind gives no filter, without an error.
    std::string seven = WithType(closed);
    seven.replace(seven.find("Type=\"2\""), 8, "Type=\"7\"");
    std::istringstream is(seven);
    // The reader is used directly here because its state matters: no filter comes back, yet Ok()
    // must still hold.
    XmlReader r(is);
    r.OpenElement("Filters");
    EXPECT_FALSE(CreateFilterFromXml(r, 2));
    EXPECT_TRUE(r.Ok());
    // A mask byte other than 0 or 1, a width beyond the statistics, more names than the width.
    const unsigned char two[2] = {1, 2};
    FingerPrintFilter bad("bad", two, 2);
    bad.AccumulateExample({1}, std::vector<double>{1, 1}.data());
    EXPECT_FALSE(ReadWithType(WithType(bad), error));
    EXPECT_NE(error.find("holds a byte other than 0 or 1"), std::string::npos) << error;
    // The stored statistics cover two inputs. A width of 3 would make later steps read past them,
    // so the filter is refused.
    std::string wide = WithType(closed);
    wide.replace(wide.find("Dim=\"2\""), 7, "Dim=\"3\"");
    EXPECT_FALSE(ReadWithType(wide, error));
    std::string names = WithType(open);
    // Two names share a width of 1, and "x" has index 1, which lies outside that width.
    names.replace(names.find("Dim=\"2\""), 7, "Dim=\"1\"");
    EXPECT_FALSE(ReadWithType(names, error));
}

// ---- The classifier on a session

// Genes of two arrays in an XOR pattern, twice over.
std::vector<std::vector<double>> XorGenes() {
    // No single line separates the XOR classes, so a network without a hidden layer cannot learn
    // them. Each pattern appears twice.
    return {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}};
}
// Runs parallel to the rows of XorGenes: row {0, 1} is "odd", row {1, 1} is "even".
const std::vector<std::string> kXorGroups = {"even", "odd", "odd", "even", "even", "odd", "odd", "even"};

// The settings go in before Train, which builds the network from them. A hidden count of -1 means
// automatic and 0 means no hidden layer; dimensions of -1 mean no reduction. Seeding the generator
// is left to the caller.
std::unique_ptr<NeuralNetworkClss> Trained(ScriptSession& s, int hidden, int cycles, float rate,
                                           float momentum, int dimensions = -1) {
    auto c = std::make_unique<NeuralNetworkClss>(true);
    c->SetHidden(hidden);
    c->SetLearningRate(rate);
    c->SetMomentum(momentum);
    c->cycles = cycles;
    c->SetDimensions(dimensions);
    c->Train(s.RowGroups(), s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false), ProgressLink());
    return c;
}

TEST(NeuralClassifier, LearnsXor) {
    ScriptSession s;
    s.MakeLayer(XorGenes());
    s.SetRowGroups({"even", "odd"}, kXorGroups);
    const std::uint32_t seed = 3;
    // The starting weights and the order of examples come from the program-wide generator. The
    // fixed seed makes a run repeatable, and a failure prints it.
    CrtSrand(seed);
    auto c = Trained(s, -1, 30000, 0.5f, 0.5f);
    ASSERT_TRUE(c->IsReady());
    EXPECT_EQ(c->GetKindId(), 5u);
    // One hidden neuron per group to start, more if it had to grow.
    EXPECT_GE(c->GetHiddenCount(), 2);
    for (std::uint32_t e = 0; e < 8; ++e) {
        RefTable values;
        s.Layer().GetRow(values, e);
        // Group numbers follow the order given to SetRowGroups, so "even" is 0 and "odd" is 1.
        EXPECT_EQ(c->BestGroup(values, 0.0f), kXorGroups[e] == "odd" ? 1 : 0)
            << "gene " << e << " seed " << seed;
    }
    ASSERT_EQ(c->groupRisk.size(), 2u);
    EXPECT_LT(c->groupRisk[0], 0.25f);
    EXPECT_LT(c->groupRisk[1], 0.25f);
    // No test examples: every distance is -1.
    EXPECT_EQ(c->species.distances, (std::vector<double>{-1.0, -1.0}));
}

TEST(NeuralClassifier, HiddenSettingsAndDescription) {
    ScriptSession s;
    s.MakeLayer(XorGenes());
    s.SetRowGroups({"even", "odd"}, kXorGroups);
    auto none = Trained(s, 0, 2000, 0.3f, 0.3f);
    EXPECT_EQ(none->GetHiddenCount(), 0);
    // A network grows its hidden layer once its restarts are used up. The largest possible limit
    // keeps a request for no hidden layer at none.
    EXPECT_EQ(none->species.network.maxRestarts, INT_MAX);
    std::ostringstream os;
    os.precision(2);
    none->Describe(os);
    EXPECT_EQ(os.str(), "Neural Network with 0 hidden layers, learning rate 0.3 and momentum 0.3");
    auto automatic = Trained(s, -1, 1000, 0.3f, 0.3f);
    // The automatic count starts at one neuron per group, here 2. The finite restart limit below
    // leaves room to grow in longer training.
    EXPECT_EQ(automatic->GetHiddenCount(), 2);
    EXPECT_EQ(automatic->species.network.maxRestarts, 6);
    auto given = Trained(s, 3, 1000, 0.3f, 0.3f);
    EXPECT_EQ(given->GetHiddenCount(), 3);
    NeuralNetworkClss refused(true);
    // -1 is the lowest accepted value, as it stands for the automatic choice.
    EXPECT_THROW(refused.SetHidden(-2), KError);
    // A hidden layer too large to hold is refused before anything is made.
    refused.SetHidden(60000000);
    try {
        refused.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false),
                      ProgressLink());
        ADD_FAILURE() << "a network of 60 million hidden neurons was made";
    } catch (const KError& e) {
        EXPECT_STREQ(e.what(), "A neural network of 60000000 hidden neurons over 2 inputs is too large.\n");
    }
}

TEST(NeuralClassifier, MembershipsAndMissingValuesAsTrained) {
    ScriptSession s;
    const double nan = std::nan("");
    s.MakeLayer({{2, 4}, {nan, 8}, {1, 1}});
    // Gene 0 in both groups, gene 1 in one, gene 2 in none.
    Groups groups(3);
    // The membership lists below store the addresses of both groups, so this reference has to stay
    // valid after the second AddGroup.
    Group& a = groups.AddGroup(KQuery(), "A");
    Group& b = groups.AddGroup(KQuery(), "B");
    groups.overlap = true;
    groups.membership[0] = {&a, &b};
    groups.membership[1] = {&b};
    NeuralNetworkClss c(true);
    c.SetHidden(0);
    c.cycles = 1000;
    c.Train(groups, s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false), ProgressLink());
    const NeuralNetwork& net = c.species.network;
    // Gene 2 belongs to no group and is still an example: its targets are all 0, which teaches
    // both outputs to stay low.
    ASSERT_EQ(net.trainingTargets.size(), 3u);
    EXPECT_EQ(net.trainingTargets[0], (std::vector<double>{1, 1}));
    EXPECT_EQ(net.trainingTargets[1], (std::vector<double>{0, 1}));
    EXPECT_EQ(net.trainingTargets[2], (std::vector<double>{0, 0}));
    // Scaled by the maxima (2 and 8); the missing value entered as 0.
    EXPECT_EQ(net.trainingInputs[0], (std::vector<double>{1, 0.5}));
    EXPECT_EQ(net.trainingInputs[1], (std::vector<double>{0, 1}));
    // Memberships are counted, not genes: A has gene 0, B has genes 0 and 1, and gene 2 adds to
    // neither.
    EXPECT_EQ(c.species.trainingCountPerClass, (std::vector<std::int32_t>{1, 2}));

    // A missing value scores like a 0, and so does a key the data lacks.
    RefTable missing, zero;
    // The -1 in the third argument marks the value as missing. The 5 stored beside it must have no
    // effect on the score.
    missing.Set(0, 5.0f, -1.0f);
    missing.Set(1, 3.0f, 0.0f);
    zero.Set(0, 0.0f, 0.0f);
    zero.Set(1, 3.0f, 0.0f);
    for (std::size_t g = 0; g < 2; ++g) {
        EXPECT_EQ(c.Score(missing, g), c.Score(zero, g));
        const float score = c.Score(zero, g);
        // The outputs are sigmoids, so a score lies strictly between 0 and 1.
        EXPECT_GT(score, 0.0f);
        EXPECT_LT(score, 1.0f);
    }
    ScriptSession other;
    // This session has one array while the classifier was trained on two, so matching must report
    // key 1 as lacking.
    other.MakeLayer({{3}});
    std::vector<int> lacking, map;
    c.MatchKeys(lacking, map, *other.session.GetTableInfo(false));
    EXPECT_EQ(lacking, std::vector<int>{1});
    RefTable three;
    three.Set(0, 0.0f, 0.0f);
    RefTable threeThen0;
    threeThen0.Set(0, 0.0f, 0.0f);
    threeThen0.Set(1, 0.0f, 0.0f);
    EXPECT_EQ(c.Score(three, 0), c.Score(threeThen0, 0));
    // An empty subset gives nothing to train on.
    const Subset empty;
    NeuralNetworkClss e(true);
    // The groups still have members, but the subset selects no entry, and training refuses instead
    // of returning an untrained network.
    EXPECT_THROW(e.Train(groups, s.Layer(), empty, *s.session.GetTableInfo(false), ProgressLink()), KError);
}

// Arrays as a scientist measures them, written straight into the layer: 30 samples (the entries) of 2,000
// genes with intensities of 200 to 2,000, each sample scaled a little and noisy; the 20 of class A carry 40%
// more on the first 100 genes. A linear rule separates them, and the defaults of the desktop (no hidden
// layer, no reduction, 2000 cycles, rate and momentum 0.3) must find one on the raw genes.
void MakeTwoClassSamples(ScriptSession& s, bool identical = false) {
    // With `identical` set, every sample gets the same profile and just the labels differ. The
    // function returns void because ASSERT_EQ requires it; a failure there ends this helper and
    // not the calling test.
    constexpr int kSamples = 30, kGenes = 2000;
    ASSERT_EQ(s.Run("CreateSession(" + std::to_string(kSamples) + ", " + std::to_string(kGenes) +
                    ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
                    "CreateLayer(\"expr\"); 0"),
              "0");
    // A private generator with a fixed seed makes the data independent of CrtSrand, which the
    // tests use for the training.
    std::mt19937 random(61);
    std::uniform_real_distribution<double> base(200.0, 2000.0), scale(0.9, 1.1), noise(-0.1, 0.1);
    std::vector<double> profile(kGenes);
    for (double& v : profile)
        v = base(random);
    session::LayerData& data =
        static_cast<session::KLayerAccess*>(s.session.FindVariable("expr")->Value())->GetData();
    for (int e = 0; e < kSamples; ++e) {
        const double sampleScale = identical ? 1.0 : scale(random);
        for (int g = 0; g < kGenes; ++g) {
            // For sample 0 and gene 0, a base of 1000 with sample scale 0.95 and noise 0.05 gives
            // 1000 * 0.95 * 1.4 * 1.05 = 1396.5; in class B the factor 1.4 is missing.
            const double signal = !identical && e < 20 && g < 100 ? 1.4 : 1.0;
            const double v = profile[g] * sampleScale * signal * (identical ? 1.0 : 1.0 + noise(random));
            data.At(static_cast<std::uint32_t>(e), static_cast<std::uint32_t>(g)) =
                KElement(static_cast<float>(v), 0.0f);
        }
    }
    std::vector<std::string> groups(kSamples, "B");
    // The first 20 labels become A, matching the samples that carry the stronger signal, and the
    // last 10 stay B.
    std::fill(groups.begin(), groups.begin() + 20, "A");
    s.SetRowGroups({"A", "B"}, groups);
}

TEST(NeuralClassifier, TheDefaultsSeparateTwoClassesOnThousandsOfRawGenes) {
    ScriptSession s;
    MakeTwoClassSamples(s);
    const std::uint32_t seed = 1;
    CrtSrand(seed);
    auto c = Trained(s, 0, 2000, 0.3f, 0.3f);
    ASSERT_EQ(c->groupRisk.size(), 2u);
    // Answering every sample alike errs by at least 1/3 in each group: a network that learned is well below.
    EXPECT_LT(c->groupRisk[0], 0.25f) << "seed " << seed;
    EXPECT_LT(c->groupRisk[1], 0.25f) << "seed " << seed;
    EXPECT_TRUE(c->learned);
    for (std::uint32_t e = 0; e < 30; ++e) {
        RefTable values;
        s.Layer().GetRow(values, e);
        EXPECT_EQ(c->BestGroup(values, 0.0f), e < 20 ? 0 : 1) << "sample " << e << " seed " << seed;
    }
    // The conditioning of the training is folded into the network: a file of it scores as trained.
    std::ostringstream os;
    XmlWriter w(os);
    c->Save(w);
    w.CloseAll();
    const std::unique_ptr<Classifier> back = Loaded(os.str());
    ASSERT_TRUE(back);
    std::vector<int> missing, map;
    // The keys are matched to this session's arrays before the loaded classifier is asked for a
    // score.
    back->MatchKeys(missing, map, *s.session.GetTableInfo(false));
    EXPECT_TRUE(missing.empty());
    RefTable first;
    s.Layer().GetRow(first, 0);
    EXPECT_NEAR(back->Score(first, 0), c->Score(first, 0), 1e-5);
}

TEST(NeuralClassifier, ANetworkThatCannotTellTheSamplesApartSaysItDidNotLearn) {
    ScriptSession s;
    MakeTwoClassSamples(s, true);
    CrtSrand(1);
    auto c = Trained(s, 0, 2000, 0.3f, 0.3f);
    // Equal inputs give equal outputs whatever the weights are, so no training can beat one
    // constant answer for all samples.
    EXPECT_FALSE(c->learned);
    // A grouping that holds every example, or none, gives no verdict; an error below a share is learning.
    EXPECT_TRUE(LearnedBeyondConstantAnswer({{1.0}, {1.0}}, {0.4f}));
    // The groups hold 1/3 and 2/3 of the examples, so a constant answer errs by 1/3 in either. One
    // group below that is enough: 0.2 passes although 0.5 does not.
    EXPECT_TRUE(LearnedBeyondConstantAnswer({{1.0, 0.0}, {0.0, 1.0}, {0.0, 1.0}}, {0.2f, 0.5f}));
    // Both errors of 0.34 lie just above 1/3, so neither group improves on the constant answer.
    EXPECT_FALSE(LearnedBeyondConstantAnswer({{1.0, 0.0}, {0.0, 1.0}, {0.0, 1.0}}, {0.34f, 0.34f}));
}

// Rising and falling genes over five arrays, one value missing.
std::vector<std::vector<double>> RisingFalling() {
    std::vector<std::vector<double>> rows;
    for (int g = 0; g < 12; ++g) {
        std::vector<double> r;
        // The last term adds a fixed ripple of 0 to 0.9. For array 1, gene 0 gets 1 + 0.3 * 3 =
        // 1.9 and gene 6 gets 3 + 0.3 * 1 = 3.3.
        for (int a = 0; a < 5; ++a)
            r.push_back((g < 6 ? a : 4 - a) + 0.3 * ((g * 5 + a * 3) % 4));
        rows.push_back(r);
    }
    rows[4][2] = std::nan("");
    return rows;
}
const std::vector<std::string> kRisingFalling = {"up",   "up",   "up",   "up",   "up",   "up",
                                                 "down", "down", "down", "down", "down", "down"};

class NeuralClassifierFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Needed here because some tests load through a path or a script call and do not pass
        // through Loaded.
        RegisterNeuralClassifierKind();
        s.MakeLayer(RisingFalling());
        s.SetRowGroups({"up", "down"}, kRisingFalling);
    }
    ScriptSession s;
};

TEST_F(NeuralClassifierFile, ReadsBackToIdenticalScores) {
    struct Case {
        const char* name;
        int hidden;
        int dimensions;
    } const cases[] = {
        {"no hidden layer", 0, -1}, {"automatic hidden layer", -1, -1}, {"reduced to 2", 2, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = Trained(s, k.hidden, 3000, 0.3f, 0.3f, k.dimensions);
        const std::string text = Saved(*c);
        // The first Classifier element has to be the one with these attributes. Two failed
        // searches would also compare equal, but the next check fails in that case.
        EXPECT_EQ(text.find("<Classifier Id=\"5\" Row=\"1\">"), text.find("<Classifier"));
        EXPECT_LT(text.find("<Classifier"), text.find("<NeuralNetworkClss>"));
        // Through a file, as a person exchanges it.
        const auto path = testing_support::TestTempDir() / "net.CLS";
        ASSERT_TRUE(SaveClassifier(*c, path));
        std::string error;
        std::unique_ptr<Classifier> back = LoadClassifier(path, &error);
        ASSERT_TRUE(back) << error;
        ASSERT_TRUE(back->IsReady());
        auto* net = dynamic_cast<NeuralNetworkClss*>(back.get());
        ASSERT_TRUE(net);
        EXPECT_EQ(net->GetHiddenCount(), c->GetHiddenCount());
        // The network and the scaling come back exactly (the class sums are stored as floats).
        EXPECT_TRUE(net->species.network.Equals(c->species.network));
        EXPECT_EQ(net->species.filters[0]->maxima, c->species.filters[0]->maxima);
        std::vector<int> missing, map;
        // Scores are compared only after the keys of the loaded classifier have been matched to
        // the session.
        back->MatchKeys(missing, map, *s.session.GetTableInfo(false));
        EXPECT_TRUE(missing.empty());
        // Gene 4 has the missing value, so the comparison also covers how a gap is filled after
        // loading.
        for (std::uint32_t e = 0; e < 12; ++e) {
            RefTable values;
            s.Layer().GetRow(values, e);
            std::vector<float> all;
            back->ScoreAll(values, all);
            ASSERT_EQ(all.size(), 2u);
            for (std::size_t g = 0; g < 2; ++g) {
                EXPECT_EQ(back->Score(values, g), c->Score(values, g)) << "gene " << e << " group " << g;
                EXPECT_EQ(all[g], c->Score(values, g)) << "gene " << e << " group " << g;
            }
            EXPECT_EQ(back->BestGroup(values, 0.0f), e < 6 ? 0 : 1) << "gene " << e;
        }
        // Saving the loaded classifier must give the same text, so repeated loading and saving
        // does not drift.
        EXPECT_EQ(Saved(*back), text);
    }
}

TEST_F(NeuralClassifierFile, EveryCutAndSeededByteFlipsFailCleanly) {
    const std::string text = Saved(*Trained(s, 1, 1000, 0.3f, 0.3f));
    // The longest text tried ends just short of the cut that would lose only the final '>'. Every
    // shorter text must be refused.
    for (std::size_t cut = 0; cut < text.rfind('>'); ++cut) {
        std::string error;
        EXPECT_FALSE(Loaded(text.substr(0, cut), &error)) << "cut at " << cut;
    }
    const unsigned seed = 20261215;
    std::mt19937 random(seed);
    for (int run = 0; run < 600; ++run) {
        std::string damaged = text;
        // The XOR value lies between 1 and 255, so each flip changes its byte. Flips may meet on
        // one byte, and some damage leaves a readable file.
        for (int flips = 0; flips < 3; ++flips)
            damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
        std::unique_ptr<Classifier> back;
        ASSERT_NO_THROW(back = Loaded(damaged)) << "seed " << seed << " run " << run;
        // Either outcome is accepted, refusal or a classifier, but one that loads must be ready
        // and must survive matching and scoring.
        if (!back) continue;
        ASSERT_TRUE(back->IsReady()) << "seed " << seed << " run " << run;
        std::vector<int> missing, map;
        back->MatchKeys(missing, map, *s.session.GetTableInfo(false));
        RefTable values;
        s.Layer().GetRow(values, 0);
        // The loop goes one past the last group on purpose, so Score also has to cope with an
        // index that names no group.
        for (std::size_t g = 0; g < back->GetGroupCount() + 1; ++g)
            back->Score(values, g);
    }
}

TEST_F(NeuralClassifierFile, MismatchedPartsAreRefusedWithTheirTexts) {
    const std::string text = Saved(*Trained(s, 1, 1000, 0.3f, 0.3f));
    struct Case {
        const char* name;
        std::string from, to;
        const char* error;
    } const cases[] = {
        {"inputs of another width", "Input=\"5\"", "Input=\"4\"",
         "does not match the classifier's keys and groups"},
        {"outputs of another group count", "Output=\"2\"", "Output=\"3\"",
         "does not match the classifier's keys and groups"},
        {"a filter of another width", "Dim=\"5\"", "Dim=\"4\"", "do not match the network's inputs"},
        {"a filter wider than its statistics", "Dim=\"5\"", "Dim=\"9\"", "do not cover its inputs"},
        {"a neuron short", "Hidden=\"1\"", "Hidden=\"2\"", "fewer neurons than its counts"},
        {"no network", "<NetworkNodes", "<NetworkNode", "Node \"NetworkNodes\" expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = text;
        // Only the first match is replaced. The check guards against a case whose text is not
        // found, as the undamaged file would then load.
        const std::size_t at = damaged.find(c.from);
        ASSERT_NE(at, std::string::npos);
        damaged.replace(at, c.from.size(), c.to);
        std::string error;
        EXPECT_FALSE(Loaded(damaged, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }

    // The keys of a classifier of another session (three arrays) in front of this network of five inputs.
    ScriptSession other;
    other.MakeLayer({{1, 2, 3}, {3, 2, 1}});
    other.SetRowGroups({"up", "down"}, {"up", "down"});
    const std::string foreign = Saved(*Trained(other, 1, 1000, 0.3f, 0.3f));
    const auto keys = [](const std::string& t) {
        const std::size_t start = t.find("<Keys");
        // The 7 is the length of "</Keys>", so the range covers the whole element with its closing
        // tag.
        return std::make_pair(start, t.find("</Keys>", start) + 7 - start);
    };
    std::string mixed = text;
    const auto [at, length] = keys(mixed);
    const auto [fat, flength] = keys(foreign);
    // Both parts are valid on their own. Only comparing the three foreign keys with the five
    // inputs can reveal the mismatch.
    mixed.replace(at, length, foreign.substr(fat, flength));
    std::string error;
    EXPECT_FALSE(Loaded(mixed, &error));
    EXPECT_NE(error.find("does not match the classifier's keys and groups"), std::string::npos) << error;

    // A connection index beyond the neurons: the reader's error carries its text. The first output reads
    // the one hidden neuron; its payload becomes the count 1 and the index 9.
    std::string pointing = text;
    // Neurons are stored with the hidden one first, so the second Nodes element belongs to the
    // first output.
    const std::size_t second = pointing.find("<Nodes", pointing.find("<Nodes") + 1);
    const std::size_t start = pointing.find('>', second) + 1;
    pointing.replace(start, pointing.find("</Nodes>", start) - start, "\nAQAAAAkAAAA=");
    EXPECT_FALSE(Loaded(pointing, &error));
    // One hidden neuron and two outputs make three neurons, so 2 is the largest valid index.
    EXPECT_NE(error.find("Idx = 9; max = 2"), std::string::npos) << error;

    // A filter of a type no kind has is passed over; the rest still has to fit.
    std::string extra = text;
    // A replacement of length 0 inserts the text. The unknown filter adds no inputs, so the known
    // filter still fills all five.
    extra.replace(extra.find("</Filters>"), 0, "<InputFilterType Type=\"7\"><Whatever/></InputFilterType>");
    std::unique_ptr<Classifier> back = Loaded(extra, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(static_cast<NeuralNetworkClss*>(back.get())->species.filters.size(), 1u);
}

TEST_F(NeuralClassifierFile, TheTrainingFunctionWritesAFileThatScoresAsTrained) {
    const auto dir = testing_support::TestTempDir();
    const std::string file = (dir / "nn").string();
    // The file is named without an extension; the function appends ".CLS", as the load below
    // shows.
    const std::string call =
        "CreateNeuralNetwork(\"" + file +
        "\", GroupByName(GetCurrentGroup(true)), 'Complete set', LayerByName(\"expr\"), 0, ";
    const std::string risks = s.Run(call + "2000, 0, 0.3, 0.3)");
    // The result is a vector of two risks, one per group. Finding the prefix at position 0 tests
    // how the text starts.
    ASSERT_EQ(risks.rfind("2 :[", 0), 0u) << risks;
    std::unique_ptr<Classifier> back = LoadClassifier(dir / "nn.CLS");
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<NeuralNetworkClss*>(back.get())->GetHiddenCount(), 0);
    // The current classifier scores the genes of their groups best.
    const RefTable best =
        s.RunVector("BestMatchToClassifier(\"" + file + ".CLS\", 'Complete set', LayerByName(\"expr\"), 0)");
    ASSERT_EQ(best.Count(), 12u);
    // The script numbers groups from 1, unlike BestGroup, which starts at 0: "up" is 1 and "down"
    // is 2.
    for (std::uint32_t e = 0; e < 12; ++e)
        EXPECT_EQ(best.At(e).value, e < 6 ? 1.0f : 2.0f) << "gene " << e;
    // The KError that SetHidden throws for -2 reaches a script as an error text instead of an
    // exception.
    EXPECT_EQ(s.Run(call + "2000, -2, 0.3, 0.3)").rfind("error: The number of hidden neurons", 0), 0u);
}

} // namespace
