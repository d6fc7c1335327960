// The classifier base: the principal-component reduction checked against its own eigen-equation, the
// projection of new entries, best-group selection, key matching and the classifier file with its damage.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "analysis/classification/classifier.h"
#include "analysis/classification/knn_classifier.h"
#include "classification_test_support.h"
#include "foundation/testing/temp_dir.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"

using session::Group;
using session::Groups;
using session::LayerData;
using session::Subset;

using testing_support::ScriptSession;

namespace {

// Scores fixed per group, to test the selection alone.
class FixedScores : public Classifier {
public:
    // Makes one group for each score, so that an index below the group count is also an index into
    // scores. The loop reads the member and not the parameter, which has been moved from by then.
    explicit FixedScores(std::vector<float> s) : Classifier(true), scores(std::move(s)) {
        for (std::size_t i = 0; i < scores.size(); ++i)
            groups.push_back(std::make_shared<Group>());
    }
    double GetObjective() const override { return 0.0; }
    void Describe(std::ostream& os) const override { os << "fixed"; }
    unsigned GetKindId() const override { return 99; }
    void TrainModel(const Groups&, const LayerData&, const Subset&, const ProgressLink&) override {}
    // Ignores the entry, which is why the tests below can pass an empty RefTable.
    float Score(const RefTable&, std::size_t g) const override { return scores[g]; }
    std::vector<float> scores;
};

// A group is chosen only if its score is strictly above the threshold, above zero and above the
// scores of the groups before it. So {0.3, 0.7} gives group 1 at threshold 0.5 but none, -1, at
// 0.7, and {0.6, 0.9, 0.9} gives 1, the first of the equal pair.
TEST(ClassifierBestGroup, StrictAboveThresholdAndZeroFirstOfEqualWins) {
    // A NaN compares false with every number, so it can neither win nor keep the 0.2 after it from
    // winning.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> scores;
        float threshold;
        int expected;
    } const cases[] = {
        {{0.5f, 0.5f}, 0.0f, 0},       {{-0.2f, -0.1f}, -1.0f, -1}, {{0.0f, 0.0f}, -1.0f, -1},
        {{0.3f, 0.7f}, 0.5f, 1},       {{0.3f, 0.7f}, 0.7f, -1},    {{nan, 0.2f}, 0.0f, 1},
        {{0.6f, 0.9f, 0.9f}, 0.0f, 1},
    };
    for (const Case& c : cases) {
        FixedScores f(c.scores);
        EXPECT_EQ(f.BestGroup(RefTable(), c.threshold), c.expected) << "threshold " << c.threshold;
    }
    FixedScores f({0.2f});
    EXPECT_THROW(f.FindGroup("none"), KNameNotFound);
}

// A kind scoring from -1, as the support vector machines do, keeps the floor at 0: a negative score is
// never chosen, whatever the threshold, and a positive one above the threshold is.
TEST(ClassifierBestGroup, AKindScoringFromMinusOneChoosesNoNegativeScore) {
    class FromMinusOne : public FixedScores {
    public:
        using FixedScores::FixedScores;
        float GetMinScore() const override { return -1.0f; }
    };
    // -0.2 lies above the threshold of -0.5 and is still refused, because the floor of 0 applies
    // as well as the threshold.
    EXPECT_EQ(FromMinusOne({-0.6f, -0.2f}).BestGroup(RefTable(), -0.5f), -1);
    EXPECT_EQ(FromMinusOne({-0.6f, 0.2f}).BestGroup(RefTable(), -0.5f), 1);
    // A score of exactly 0 does not pass the floor either, however low the threshold is.
    EXPECT_EQ(FromMinusOne({0.0f, -0.2f}).BestGroup(RefTable(), -2.0f), -1);
    EXPECT_EQ(FromMinusOne({0.4f, 0.3f}).BestGroup(RefTable(), 0.35f), 0);
}

// Rows of genes; the entries are the genes and the features the arrays.
std::vector<std::vector<double>> Tall() {
    // Six genes over three arrays, so there are fewer features than entries; Wide has three genes
    // over five arrays, the opposite case. Together they take the reduction down both of its
    // paths.
    return {{1, 2, 0.5}, {2, 0, 1}, {4, 3, 3}, {0.5, 1, 2}, {3, 5, 1}, {2, 2, 4}};
}
std::vector<std::vector<double>> Wide() {
    return {{1, 2, 0.5, 3, 1}, {2, 0, 1, 4, 2}, {4, 3, 3, 0, 1}};
}

// Tall's genes in the groups A and B.
void MakeTallStudy(ScriptSession& s) {
    s.MakeLayer(Tall());
    // Counted from 0, genes 0, 1 and 3 are in A and genes 2, 4 and 5 in B; tests that expect group
    // 1 for a gene near gene 2 rely on this.
    s.SetRowGroups({"A", "B"}, {"A", "A", "B", "A", "B", "B"});
}

// The genes' classifier by their groups; -1 dimensions is a new classifier's own setting.
std::unique_ptr<KnnClassifier> TrainedKnn(ScriptSession& s, std::uint32_t neighbours,
                                          std::int32_t dimensions = -1) {
    auto c = std::make_unique<KnnClassifier>(true);
    // The neighbours and the dimensions are set before Train, which uses them.
    c->neighbours = neighbours;
    c->SetDimensions(dimensions);
    // The genes are the entries here, so the table handed over is that of the arrays, the
    // features: the classifier's keys are taken from it.
    c->Train(s.RowGroups(), s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false), ProgressLink());
    return c;
}

// X with both means taken off, as the reduction defines it, formed here independently.
std::vector<std::vector<double>> DoublyCentred(const std::vector<std::vector<double>>& rows) {
    // Both means are complete before anything is subtracted, and the overall mean is not added
    // back. For Tall's first value the row mean is 3.5 / 3 = 1.167 and the column mean 12.5 / 6 =
    // 2.083, so 1 becomes -2.25.
    const std::size_t m = rows.size(), n = rows[0].size();
    std::vector<double> em(m, 0), fm(n, 0);
    for (std::size_t e = 0; e < m; ++e)
        for (std::size_t f = 0; f < n; ++f) {
            em[e] += rows[e][f] / double(n);
            fm[f] += rows[e][f] / double(m);
        }
    auto x = rows;
    for (std::size_t e = 0; e < m; ++e)
        for (std::size_t f = 0; f < n; ++f)
            x[e][f] -= em[e] + fm[f];
    return x;
}

TEST(ClassifierReduction, ComponentsSolveTheCrossProductEigenProblemOnBothPaths) {
    for (const auto& rows : {Tall(), Wide()}) {
        const std::size_t m = rows.size(), n = rows[0].size();
        SCOPED_TRACE(n < m ? "features x features" : "entries x entries");
        ScriptSession s;
        s.MakeLayer(rows);
        // Only the first gene gets a group. That is enough, since what the test expects of the
        // reduction is formed from the values alone.
        s.SetRowGroups({"A"}, {"A"});
        KnnClassifier c(true);
        // Nine is more than either matrix allows, and training cuts it to the smaller side, which
        // is 3 for both Tall and Wide.
        c.SetDimensions(9);
        c.Train(s.RowGroups(), s.Layer(), s.CompleteSet(), *s.session.GetTableInfo(false), ProgressLink());
        ASSERT_EQ(c.GetDimensions(), static_cast<int>(std::min(m, n)));
        // The reduction is then computed again by itself with two dimensions; it replaces both the
        // components, one row per feature, and the training data, one row per entry.
        c.SetDimensions(2);
        c.ComputeDimensionalReduction(s.Layer(), s.CompleteSet());
        ASSERT_EQ(c.components.Rows(), n);
        ASSERT_EQ(c.components.Columns(), 2u);
        ASSERT_EQ(c.trainingData.Rows(), m);

        const auto x = DoublyCentred(rows);
        // Starts at infinity so that the first component passes the order check. The later one may
        // not have a larger eigenvalue, apart from a little rounding.
        double previous = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < 2; ++k) {
            // Unit length, orthogonal to the earlier component, and (XᵀX) c = λ c with λ = |X c|².
            std::vector<double> xc(m, 0);
            double length = 0;
            for (std::size_t f = 0; f < n; ++f)
                length += double(c.components[f][k]) * c.components[f][k];
            EXPECT_NEAR(length, 1.0, 1e-5);
            for (std::size_t e = 0; e < m; ++e)
                for (std::size_t f = 0; f < n; ++f)
                    xc[e] += x[e][f] * c.components[f][k];
            // The component has unit length, so the squared length of X c is its eigenvalue.
            double lambda = 0;
            for (double v : xc)
                lambda += v * v;
            EXPECT_LE(lambda, previous * (1 + 1e-6));
            previous = lambda;
            for (std::size_t f = 0; f < n; ++f) {
                // This is element f of Xᵀ(X c), formed from the projection already at hand,
                // without building the cross-product matrix.
                double sc = 0;
                for (std::size_t e = 0; e < m; ++e)
                    sc += x[e][f] * xc[e];
                // The tolerance grows with the eigenvalue, because the rounding of the float
                // components is multiplied by it.
                EXPECT_NEAR(sc, lambda * c.components[f][k], 1e-4 * (1 + lambda));
            }
            // The stored training rows must be the projections on the components as they were
            // found. An eigenvector's sign is free, but xc is formed with the same one, so the
            // signs agree.
            for (std::size_t e = 0; e < m; ++e)
                EXPECT_NEAR(c.trainingData[e][k], xc[e], 1e-4);
            if (k == 1) {
                double dot = 0;
                for (std::size_t f = 0; f < n; ++f)
                    dot += double(c.components[f][0]) * c.components[f][1];
                EXPECT_NEAR(dot, 0.0, 1e-5);
            }
        }
        // A training gene projected as a new entry lands on its own training row.
        for (std::uint32_t e = 0; e < m; ++e) {
            RefTable values, reduced;
            s.Layer().GetRow(values, e);
            // The raw row goes in, so the projection has to take off the same two means itself;
            // otherwise the result would miss the training row.
            c.ReduceDimensions(values, reduced);
            ASSERT_EQ(reduced.Count(), 2u);
            for (std::size_t k = 0; k < 2; ++k)
                EXPECT_NEAR(reduced.At(static_cast<std::int64_t>(k)).value, c.trainingData[e][k], 1e-4);
        }
    }
}

TEST(ClassifierReduction, KeysTheDataLacksAddNothing) {
    ScriptSession s;
    MakeTallStudy(s);
    // Without a reduction the distances below are taken on the arrays' own values, which lets them
    // be worked out by hand.
    const std::unique_ptr<KnnClassifier> trained = TrainedKnn(s, 1);
    KnnClassifier& c = *trained;
    ASSERT_EQ(c.keys.size(), 3u);
    // Data of two arrays: the third key is missing and its values are treated as missing.
    ScriptSession other;
    other.MakeLayer({{4, 3}, {1, 2}});
    std::vector<int> missing, copy;
    // Lists the keys without an entry in `missing` and gives each key's entry, or -1, in `copy`.
    // The classifier also keeps the match for itself, so this has to come before the distances.
    c.MatchKeys(missing, copy, *other.session.GetTableInfo(false));
    EXPECT_EQ(missing, std::vector<int>{2});
    EXPECT_EQ(copy, (std::vector<int>{0, 1, -1}));
    RefTable values;
    other.Layer().GetRow(values, 0);
    std::vector<float> d;
    c.Distances(values, d);
    // Gene 3 of the training, (4, 3, 3), is nearest on the two arrays left.
    EXPECT_FLOAT_EQ(d[2], 0.0f);
    // Gene 0 is (1, 2, 0.5); against (4, 3) the two arrays left give 3² + 1² = 10, and the third
    // adds nothing.
    EXPECT_FLOAT_EQ(d[0], 9.0f + 1.0f);
    // With one neighbour the nearest gene decides alone: it is row 2 counted from 0, which is in
    // B, group 1.
    EXPECT_EQ(c.BestGroup(values, 0.0f), 1);
}

TEST(ClassifierReduction, KeysMatchTheirEntriesWhereverTheTrainingFoundThem) {
    // The training's entries are looked at first: in data whose keys lie in another order they are the
    // wrong ones, and each key is found where it is.
    ScriptSession s;
    MakeTallStudy(s);
    const std::unique_ptr<KnnClassifier> trained = TrainedKnn(s, 1);
    KnnClassifier& c = *trained;
    // No key field was set in the training study, so the keys are the arrays' numbers written with
    // four digits.
    ASSERT_EQ(c.keys, (std::vector<std::string>{"0000", "0001", "0002"}));
    ScriptSession other;
    other.MakeLayer({{4, 3, 1, 0}, {1, 2, 0, 5}});
    session::KTableInfo& arrays = *other.session.GetTableInfo(false);
    arrays.AddField("Name");
    // Entry 0 bears the last key and entry 1 a name that the classifier does not have. The keys
    // 0000, 0001 and 0002 are therefore found at the entries 2, 3 and 0.
    for (const auto& [e, name] : {std::pair{0, "0002"}, {1, "x"}, {2, "0000"}, {3, "0001"}})
        arrays.SetValue(0, e, name);
    arrays.SetKeyField(0);
    // The second pass starts from the match that the first one left in the classifier, and must
    // give the same result.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> missing, copy;
        c.MatchKeys(missing, copy, arrays);
        EXPECT_TRUE(missing.empty());
        EXPECT_EQ(copy, (std::vector<int>{2, 3, 0}));
    }
}

std::string Saved(const Classifier& c) {
    std::ostringstream os;
    XmlWriter w(os);
    c.Save(w);
    // Ends the elements still open, so the text is a whole document before it is taken.
    w.CloseAll();
    return os.str();
}

// Gives null when the text is refused, with the reason in `error` if the caller passed one.
std::unique_ptr<Classifier> Loaded(const std::string& text, std::string* error = nullptr) {
    std::istringstream is(text);
    XmlReader r(is);
    return LoadClassifier(r, error);
}

class ClassifierFile : public ::testing::Test {
protected:
    void SetUp() override {
        // LoadClassifier makes the object from the kind's number in the file, so the kind must be
        // registered before any test reads one.
        RegisterKnnClassifierKind();
        MakeTallStudy(s);
    }
    std::unique_ptr<KnnClassifier> Trained(int dimensions) { return TrainedKnn(s, 3, dimensions); }
    ScriptSession s;
};

TEST_F(ClassifierFile, ReadsBackToTheSameScores) {
    for (int dimensions : {0, 2}) {
        SCOPED_TRACE(dimensions);
        auto c = Trained(dimensions);
        const std::string text = Saved(*c);
        EXPECT_EQ(text.find("<Classifier Id=\"4\" Row=\"1\">"), text.find("<Classifier"));
        EXPECT_NE(text.find(dimensions ? "Present=\"1\" Dim=\"2\"" : "Present=\"0\""), std::string::npos);
        std::unique_ptr<Classifier> back = Loaded(text);
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->IsReady());
        // Without a reduction the file holds no number of dimensions, and the classifier read back
        // has the setting of a new one, -1.
        EXPECT_EQ(back->GetDimensions(), dimensions ? 2 : -1);
        // The risks found in training are not kept in the file.
        EXPECT_TRUE(back->groupRisk.empty());
        ASSERT_EQ(back->GetGroupCount(), 2u);
        EXPECT_EQ(back->GetGroup(1).name, "B");
        // Index 7 is past the two groups and gives the last one, B.
        EXPECT_EQ(back->GetGroup(7).name, "B");
        EXPECT_EQ(back->GetGroup(1).colour, c->GetGroup(1).colour);
        EXPECT_EQ(back->FindGroup("B"), 1u);
        std::vector<int> missing, copy;
        // The file keeps the keys but not where they lie in the data, so a classifier that was
        // read must be matched before it scores.
        back->MatchKeys(missing, copy, *s.session.GetTableInfo(false));
        EXPECT_TRUE(missing.empty());
        for (std::uint32_t e = 0; e < 6; ++e) {
            RefTable values;
            s.Layer().GetRow(values, e);
            for (std::size_t g = 0; g < 2; ++g)
                EXPECT_EQ(back->Score(values, g), c->Score(values, g)) << "gene " << e << " group " << g;
        }
        // Saving what was read gives the same text again, so nothing is lost or rounded on the way
        // through the file.
        EXPECT_EQ(Saved(*back), text);
    }
}

TEST_F(ClassifierFile, EveryCutAndSeededByteFlipsFailCleanly) {
    const std::string text = Saved(*Trained(2));
    // Every cut before the last end tag's ">"; what follows it is the line end.
    for (std::size_t cut = 0; cut < text.rfind('>'); ++cut) {
        std::string error;
        EXPECT_FALSE(Loaded(text.substr(0, cut), &error)) << "cut at " << cut;
    }
    // A fixed seed makes a failing run repeatable; the messages name both the seed and the run.
    const unsigned seed = 20261215;
    std::mt19937 random(seed);
    for (int run = 0; run < 400; ++run) {
        std::string damaged = text;
        // The byte is combined with a value from 1 to 255 and never with 0, so each flip changes
        // it, though a later flip may fall on the same byte.
        for (int flips = 0; flips < 3; ++flips)
            damaged[random() % damaged.size()] ^= static_cast<char>(1 + random() % 255);
        // Either refused or complete: a classifier that reads back scores without reaching outside its data.
        std::unique_ptr<Classifier> back = Loaded(damaged);
        if (!back) continue;
        ASSERT_TRUE(back->IsReady()) << "seed " << seed << " run " << run;
        std::vector<int> missing, copy;
        back->MatchKeys(missing, copy, *s.session.GetTableInfo(false));
        RefTable values;
        s.Layer().GetRow(values, 0);
        // Damage that still reads may have changed the numbers, so the scores are not compared;
        // the calls only have to return.
        for (std::size_t g = 0; g < back->GetGroupCount(); ++g)
            back->Score(values, g);
    }
}

TEST_F(ClassifierFile, MismatchedPartsAndUnknownKindsAreRefused) {
    const std::string text = Saved(*Trained(0));
    struct Case {
        const char* name;
        std::string from, to;
        const char* error;
    } const cases[] = {
        {"kind 6", "Id=\"4\"", "Id=\"6\"",
         "It holds a classifier of kind 6, which this program does not know."},
        {"no kind", "Id=\"4\"", "Id=\"-1\"",
         "It holds a classifier of kind -1, which this program does not know."},
        {"neighbour matrix of another width", "x=\"6\" y=\"3\"", "x=\"6\" y=\"2\"", "Unable to read array."},
        {"reduction without its parts", "Present=\"0\"", "Present=\"1\" Dim=\"2\"",
         "Node \"Components\" expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = text;
        const std::size_t at = damaged.find(c.from);
        // If the text to replace were not there, the case would load undamaged and test nothing.
        ASSERT_NE(at, std::string::npos);
        damaged.replace(at, c.from.size(), c.to);
        std::string error;
        EXPECT_FALSE(Loaded(damaged, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The target of another group count: the parts read, but they do not fit the groups.
    auto c = Trained(0);
    // Six rows still fit the six genes, but three columns do not fit the two groups. The matrix is
    // well formed by itself, so only the check across the parts can refuse it.
    c->target.Resize(6, 3);
    std::string error;
    EXPECT_FALSE(Loaded(Saved(*c), &error));
    EXPECT_NE(error.find("The stored neighbours do not match the classifier's keys and groups."),
              std::string::npos)
        << error;
}

// A kind whose reader throws what is no KError, as a careless kind might.
class ThrowingKind : public FixedScores {
public:
    // Takes the row flag because the registered maker passes it on, and ignores it; the object has
    // no groups.
    explicit ThrowingKind(bool) : FixedScores({}) {}
    // An int is no exception class, so only a handler that catches everything stops it.
    bool Read(XmlReader&) override { throw 42; }
};

TEST_F(ClassifierFile, AnythingAKindsReaderThrowsRejectsTheFile) {
    // The registry is filled through a static call, so the kind stays registered after this test;
    // its number must differ from those of the other kinds.
    ClassifierKindRegistry::Register(98, [](bool row) { return std::make_unique<ThrowingKind>(row); });
    std::string error;
    EXPECT_FALSE(Loaded("<Classifier Id=\"98\" Row=\"1\">\n</Classifier>\n", &error));
    EXPECT_NE(error.find("Unknown errors."), std::string::npos) << error;
}

TEST_F(ClassifierFile, SavingReplacesTheFileOnlyWhenComplete) {
    const auto dir = testing_support::TestTempDir();
    const auto path = dir / "k.CLS";
    ASSERT_TRUE(SaveClassifier(*Trained(0), path));
    std::unique_ptr<Classifier> back = LoadClassifier(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fileName, path.string());
    std::string reason;
    // The folder does not exist, so the file cannot be written: the call has to return false and
    // give a reason, not throw.
    EXPECT_FALSE(SaveClassifier(*Trained(0), dir / "missing" / "k.CLS", &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(LoadClassifier(dir / "none.CLS"));
}

} // namespace
