// The classifier script functions on a session: training into a file, reading it back through the current
// classifier, group numbers and names, scores, best groups and the group queries they build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "analysis/classification/classifier.h"
#include "analysis/classification/classifier_functions.h"
#include "analysis/classification/knn_classifier.h"
#include "classification_test_support.h"
#include "foundation/testing/temp_dir.h"
#include "query/tquery.h"
#include "script/builtins/script_trust.h"
#include "script/core/ref_table.h"

using session::Group;
using session::Groups;

using testing_support::ScriptSession;

namespace {

// Fixture around one session whose layer, row grouping and scratch directory the tests share.
// Training calls write classifier files into the directory, and applying calls name those files
// again, which is how a classifier gets from one script call to the next. GoogleTest builds a new
// fixture for each test, so a current classifier or a changed grouping does not carry over.
class ClassifierFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing_support::TestTempDir();
        // The second array is constant, so distances come from 0, 1, 3, 4, 10 alone. The group
        // border lies between 3 and 4, which are each other's nearest neighbours: left out in
        // turn, gene 2 gets B's vote and gene 3 gets A's. Two wrong of five is the risk 0.4 that
        // several tests expect; other values or groups would change those figures.
        s.MakeLayer({{0, 0}, {1, 0}, {3, 0}, {4, 0}, {10, 0}});
        s.SetRowGroups({"A", "B"}, {"A", "A", "A", "B", "B"});
    }
    std::string File(const std::string& name) const { return (dir / name).string(); }
    std::string Quoted(const std::string& name) const { return "\"" + File(name) + "\""; }
    // k = 1 on the five genes, stored as "knn.CLS".
    std::string TrainKnn(const std::string& name = "knn", int dimred = 0) {
        // The name goes in as given, without an extension, so the script function has to add
        // ".CLS". The argument after the layer is the number of dimensions to reduce to, 0 for no
        // reduction, and the last one is k.
        return s.Run("CreateKnnClassif(" + Quoted(name) +
                     ", GroupByName(GetCurrentGroup(true)), 'Complete set', "
                     "LayerByName(\"expr\"), " +
                     std::to_string(dimred) + ", 1)");
    }
    RefTable Vector(const std::string& call) { return s.RunVector(call); }
    // The session's row grouping emptied, with groups X (black) and Y of its own.
    Groups& FreshRowGroups(std::uint32_t xColour) {
        // The reference is to the session's own grouping, so later script calls see the change. X
        // and Y get empty queries and therefore no members; they take indices 0 and 1, and groups
        // added afterwards start at index 2.
        Groups& h = s.RowGroups();
        h.Clear();
        h.AddGroup(KQuery(), "X").colour = xColour;
        h.AddGroup(KQuery(), "Y").colour = 0x00C8643Cu;
        return h;
    }
    std::string MatchGroups(float threshold) {
        // The closing "; 0" makes a successful run print "0", so callers can tell it from an error
        // text.
        return s.Run("MatchGroupsToClassifier(GroupByName(GetCurrentGroup(true)), " + Quoted("knn.CLS") +
                     ", 'Complete set', LayerByName(\"expr\"), " + std::to_string(threshold) + "); 0");
    }
    // A missing element becomes -99, which lies outside the scores and group numbers used here, so
    // "no value" stays distinct from a real 0.
    std::vector<float> Values(const RefTable& v) {
        std::vector<float> out;
        for (const KElement& e : v.Elements())
            out.push_back(e.IsPresent() ? e.value : -99.0f);
        return out;
    }
    std::filesystem::path dir;
    ScriptSession s;
};

TEST_F(ClassifierFunctions, TrainingGivesTheRisksAndWritesTheFile) {
    // One risk per group: both A and B are wrong on the same two genes, 2 / 5 = 0.4.
    EXPECT_EQ(TrainKnn(), "2 :[0.4, 0.4]");
    EXPECT_TRUE(std::filesystem::exists(dir / "knn.CLS"));
    // An extension CLS in any case is kept; any other gets ".CLS".
    TrainKnn("lower.cls");
    EXPECT_TRUE(std::filesystem::exists(dir / "lower.cls"));
    TrainKnn("other.txt");
    EXPECT_TRUE(std::filesystem::exists(dir / "other.txt.CLS"));
    // Training by script leaves the current classifier alone.
    EXPECT_FALSE(s.RowGroups().GetClassifier());
    // A reduction below the number of arrays is stored with the classifier.
    TrainKnn("reduced", 1);
    std::unique_ptr<Classifier> reduced = LoadClassifier(dir / "reduced.CLS");
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->GetDimensions(), 1);
    // A file that cannot be written is an error, not a result.
    const std::string out = TrainKnn("missing/knn");
    EXPECT_EQ(
        out.rfind("error: The classifier could not be saved as \"" + File("missing/knn.CLS") + "\".", 0), 0u)
        << out;
}

TEST_F(ClassifierFunctions, ProgramsOfAFileJustOpenedWriteNoClassifierUnasked) {
    script::MarkDocumentOpened(s.session, "opened.tvs");
    const std::string out = TrainKnn("untrusted");
    // The refusal must name the file and leave nothing on disk. The same call repeated after the
    // programs are marked trusted gives the usual risks, which shows that the mark alone caused
    // the error.
    EXPECT_EQ(out.rfind("error: ", 0), 0u) << out;
    EXPECT_NE(out.find("untrusted.CLS"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir / "untrusted.CLS"));
    script::MarkProgramsTrusted(s.session);
    EXPECT_EQ(TrainKnn("untrusted"), "2 :[0.4, 0.4]");
}

TEST_F(ClassifierFunctions, ApplyingFunctionsReadTheFileOnce) {
    TrainKnn();
    const std::string f = Quoted("knn.CLS");
    // The first applying call reads the file and makes it the row grouping's current classifier.
    // The pointer taken next is compared after another call on the same file: an equal pointer
    // means no second read.
    EXPECT_EQ(s.Run("CountClassifierGroups(" + f + ")"), "2");
    const std::shared_ptr<Classifier> current = s.RowGroups().GetClassifier();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->fileName, File("knn.CLS"));
    EXPECT_EQ(s.Run("ClassifierGetGroup(" + f + ", 2)"), "\"B\"");
    EXPECT_EQ(s.RowGroups().GetClassifier(), current);
    // Group numbers in scripts start at 1, so with two groups both 0 and 3 are outside the range.
    EXPECT_EQ(s.Run("ClassifierGetGroup(" + f + ", 0)"), "error: Groups out of range in classifier.");
    EXPECT_EQ(s.Run("ClassifierGetGroup(" + f + ", 3)"), "error: Groups out of range in classifier.");
    // No file is passed here: the name is looked up in the classifier that the calls above made
    // current.
    EXPECT_EQ(s.Run("ClassifierGetGroupNr(\"B\")"), "2");
    EXPECT_EQ(s.Run("ClassifierGetGroupNr(\"C\")").rfind("error: No object named C", 0), 0u);

    // k = 1 on its own training genes: each is its own nearest neighbour.
    const std::string args = f + ", 'Complete set', LayerByName(\"expr\")";
    EXPECT_EQ(Values(Vector("BestMatchToClassifier(" + args + ", 0)")), (std::vector<float>{1, 1, 1, 2, 2}));
    EXPECT_EQ(Values(Vector("MatchToClassifier(" + args + ", 2)")), (std::vector<float>{0, 0, 0, 1, 1}));
    // A group number beyond the last gives five missing values here, whereas ClassifierGetGroup
    // reports an error for the same number.
    EXPECT_EQ(Values(Vector("MatchToClassifier(" + args + ", 3)")), std::vector<float>(5, -99.0f));
    // A score must exceed the threshold: nothing is above 1.
    EXPECT_EQ(Values(Vector("BestMatchToClassifier(" + args + ", 1)")), std::vector<float>(5, 0.0f));
}

TEST_F(ClassifierFunctions, AFileTrainedAgainIsReadAgain) {
    TrainKnn();
    const std::string count = "CountClassifierGroups(" + Quoted("knn.CLS") + ")";
    // This call makes the two-group classifier current. Without it the later count would have
    // nothing old to return, and the test would not show that a rewritten file of the same name
    // replaces it.
    EXPECT_EQ(s.Run(count), "2");
    // Gene 4 moves to C; with one neighbour, genes 2, 3 and 4 vote wrongly in 2, 3 and 1 of 5 cases.
    s.SetRowGroups({"C"}, {"", "", "", "", "C"});
    EXPECT_EQ(TrainKnn(), "3 :[0.4, 0.6, 0.2]");
    EXPECT_EQ(s.Run(count), "3");
}

TEST_F(ClassifierFunctions, MissingAndDamagedFiles) {
    const std::string none = Quoted("none.CLS");
    // A file that does not exist counts as zero groups and gives an empty vector, while the
    // damaged file below is an error.
    EXPECT_EQ(s.Run("CountClassifierGroups(" + none + ")"), "0");
    EXPECT_EQ(Values(Vector("BestMatchToClassifier(" + none + ", 'Complete set', LayerByName(\"expr\"), 0)")),
              std::vector<float>{});
    TrainKnn();
    std::ifstream in(dir / "knn.CLS", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script reads it. Binary mode keeps the bytes as they were; half the text leaves
    // the document incomplete.
    std::ofstream(dir / "cut.CLS", std::ios::binary) << text.substr(0, text.size() / 2);
    const std::string out = s.Run("CountClassifierGroups(" + Quoted("cut.CLS") + ")");
    EXPECT_EQ(
        out.rfind("error: The classifier file \"" + File("cut.CLS") + "\" could not be read. Error : ", 0),
        0u)
        << out;
    EXPECT_FALSE(s.RowGroups().GetClassifier());
}

TEST_F(ClassifierFunctions, KeysOfAnotherSessionAreRefusedWhenNoneMatches) {
    TrainKnn();
    const std::unique_ptr<Classifier> stored = LoadClassifier(dir / "knn.CLS");
    ASSERT_TRUE(stored);
    // Guards the use of keys[1] further down.
    ASSERT_EQ(stored->keys.size(), 2u);
    const std::string count = "CountClassifierGroups(" + Quoted("knn.CLS") + ")";
    // The arrays get other names as their keys.
    ASSERT_EQ(s.Run("ColAddField(\"Name\"); ColSetField(1, 1, \"x\"); ColSetField(2, 1, \"y\"); "
                    "ColSetKeyField(1); 0"),
              "0");
    EXPECT_EQ(s.Run(count),
              "error: There was no match between the keys in the classifier and the keys in the session.");
    EXPECT_FALSE(s.RowGroups().GetClassifier());
    // One key found again is enough: the other array's values count as missing.
    ASSERT_EQ(s.Run("ColSetField(2, 1, \"" + stored->keys[1] + "\"); 0"), "0");
    EXPECT_EQ(s.Run(count), "2");
    // The map has one entry per stored key: the first key is not found and gets -1, the second is
    // the session's array at index 1.
    EXPECT_EQ(s.RowGroups().GetClassifier()->keyMap, (std::vector<std::int32_t>{-1, 1}));
}

TEST_F(ClassifierFunctions, ReplacingTheCurrentClassifierLeavesHoldersTheirs) {
    TrainKnn("first");
    TrainKnn("second");
    // The shared pointer keeps this classifier alive when the next call puts another in its place.
    std::shared_ptr<Classifier> held = FetchClassifier(s.session, File("first.CLS"));
    ASSERT_TRUE(held);
    s.Run("CountClassifierGroups(" + Quoted("second.CLS") + ")");
    EXPECT_EQ(s.RowGroups().GetClassifier()->fileName, File("second.CLS"));
    // The one replaced lives on with whoever still uses it.
    EXPECT_EQ(held->fileName, File("first.CLS"));
    RefTable values;
    // Rows and groups count from 0 in C++: row 4 is the gene with value 10 and group 1 is B. The
    // gene is its own nearest neighbour, so the score is 1.
    s.Layer().GetRow(values, 4);
    EXPECT_FLOAT_EQ(held->Score(values, 1), 1.0f);
    // Alternating names reloads each time.
    EXPECT_NE(FetchClassifier(s.session, File("first.CLS")), held);
}

TEST_F(ClassifierFunctions, MatchGroupsBuildsAGroupQueryPerClassifierGroup) {
    // Group A of the classifier is black, as is the grouping's own group X: the darkening has nowhere to go.
    s.Run("SetGroupColor(1, 0, 0, 0); 0");
    TrainKnn();
    // With k = 1 the scores are 0 or 1, so the threshold 0.5 gives the same members either way.
    // What changes with overlap is the function the group's query calls.
    for (bool overlap : {false, true}) {
        SCOPED_TRACE(overlap);
        Groups& h = FreshRowGroups(0);
        h.overlap = overlap;
        ASSERT_EQ(MatchGroups(0.5f), "0");
        ASSERT_EQ(h.GetCount(), 4u);
        const Group& a = *h.groups[2];
        const Group& b = *h.groups[3];
        EXPECT_EQ(a.name, "A");
        EXPECT_EQ(a.colour, 0u);
        EXPECT_EQ(b.name, "B");
        for (std::size_t e = 0; e < 5; ++e) {
            EXPECT_EQ(h.IsMember(e, &a), e < 3) << "gene " << e;
            EXPECT_EQ(h.IsMember(e, &b), e >= 3) << "gene " << e;
        }
        std::ostringstream query;
        a.query.Get()->Print(query);
        EXPECT_NE(query.str().find(overlap ? "MatchToClassifier(" : "BestMatchToClassifier("),
                  std::string::npos)
            << query.str();
    }
}

TEST_F(ClassifierFunctions, GroupsDefinedByAClassifierTrainTheNext) {
    TrainKnn();
    FreshRowGroups(0);
    ASSERT_EQ(MatchGroups(0.0f), "0");
    // The groups A and B now hold custom queries over the first classifier; the second one stores them.
    EXPECT_EQ(TrainKnn("second"), "4 :[0, 0, 0.4, 0.4]");
    EXPECT_EQ(s.Run("CountClassifierGroups(" + Quoted("second.CLS") + ")"), "4");
    EXPECT_EQ(s.Run("ClassifierGetGroup(" + Quoted("second.CLS") + ", 3)"), "\"A\"");
}

TEST_F(ClassifierFunctions, NewGroupColourDarkensWhileAnotherGroupHasIt) {
    TrainKnn();
    // The colour is copied before the grouping is emptied, because the group it is read from goes
    // away with the rest. X then takes it, so the incoming group A meets a group with its own
    // colour.
    const std::uint32_t colour = s.RowGroups().groups[0]->colour;
    Groups& h = FreshRowGroups(colour);
    ASSERT_EQ(MatchGroups(0.0f), "0");
    std::uint32_t darker = 0;
    // Each of the three colour bytes is multiplied by 9 and divided by 10 in integers: 200 becomes
    // 180, and 5 becomes 4. The check below that the result differs rules out a colour such as
    // black, for which the test would show nothing.
    for (int shift = 0; shift < 24; shift += 8)
        darker |= static_cast<std::uint32_t>(((colour >> shift) & 0xFF) * 9 / 10) << shift;
    ASSERT_EQ(h.GetCount(), 4u);
    EXPECT_NE(colour, darker);
    EXPECT_EQ(h.groups[2]->colour, darker);
}

// Runs the same steps for five training functions: train into a file, load it to check its kind,
// then apply it by script. The arguments particular to a function follow the shared ones, and the
// kind numbers must agree with what GetKindId returns.
TEST(ClassifierKinds, EveryTrainingFunctionWritesAClassifierTheApplyingFunctionsUse) {
    const auto dir = testing_support::TestTempDir();
    struct Case {
        const char* call;
        const char* ownArguments;
        int kind;
    } const cases[] = {
        {"CreateKnnClassif", "3", 4},
        {"CreateNeuralNetwork", "500, 2, 0.3, 0.3", 5},
        {"CreateLinearSvm", "10, 0.001, 0.1", 0},
        {"CreatePolynomSvm", "10, 0.001, 0.1, 2", 1},
        {"CreateRbfSvm", "10, 0.001, 0.1, -1", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ScriptSession s;
        // Two clusters far apart, near 0 to 1 and 9 to 10.5, so that every kind can separate them
        // and one expected result serves all.
        s.MakeLayer({{0, 0.5}, {0.5, 0}, {1, 1}, {9, 10}, {10, 9}, {10, 10.5}});
        s.SetRowGroups({"low", "high"}, {"low", "low", "low", "high", "high", "high"});
        const std::string file = (dir / c.call).string() + ".CLS";
        const std::string risks = s.Run(std::string(c.call) + "(\"" + file +
                                        "\", GroupByName(GetCurrentGroup(true)), 'Complete set', "
                                        "LayerByName(\"expr\"), 0, " +
                                        c.ownArguments + ")");
        // Only the number of groups is compared, since the risk values depend on the kind.
        ASSERT_EQ(risks.rfind("2 :[", 0), 0u) << risks;
        std::unique_ptr<Classifier> stored = LoadClassifier(file);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->GetKindId(), static_cast<unsigned>(c.kind));
        const RefTable best =
            s.RunVector("BestMatchToClassifier(\"" + file + "\", 'Complete set', LayerByName(\"expr\"), 0)");
        ASSERT_EQ(best.Count(), 6u);
        for (std::size_t e = 0; e < 6; ++e)
            EXPECT_EQ(best.At(static_cast<std::int64_t>(e)).value, e < 3 ? 1.0f : 2.0f) << "gene " << e;
    }
}

} // namespace
