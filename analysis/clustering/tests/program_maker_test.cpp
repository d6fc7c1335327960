// The cluster analysis dialog's program maker: the call it writes for every direction and for a custom
// similarity function, names that would not survive as program text, its errors, the coefficients a
// linkage allows, the question before a large matrix and the splitting of typed arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/dendro_program_maker.h"
#include "analysis/clustering/tests/clustering_script_env.h"
#include "analysis/clustering/tests/tree_text.h"

using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;

using namespace testing_support;

namespace {

// Four entries by five columns, with one gap in the last entry.
std::vector<std::vector<float>> DataD() {
    return {{-2, -1, 0, 1, 2}, {-1, 1, 2, 3, 4}, {3, 2, 1, -1, -2}, {1, -1, NAN, 2, 0}};
}

// "Scaled(sub, lyr, a, t)": the matrix of the pairing with a for entries 1 and 2, a / 2 for 3 and 4 and
// 0 for the rest; "Two(sub, lyr)" takes no extra arguments. Both answer the custom code.
class SimilarityFunction : public script::KFunction {
public:
    // The parameters are declared in the order in which Compute reads its arguments, and the
    // signature is built last, when the optional pair has been added.
    SimilarityFunction(std::string name, bool extra) : KFunction(std::move(name), "", 0), extra_(extra) {
        SetReturnType<int>();
        AddParameter<KSubsetAccess>("sub");
        AddParameter<KLayerAccess>("lyr");
        if (extra) {
            AddParameter<float>("a");
            AddParameter<std::string>("t");
        }
        BuildSignature();
    }
    void Compute(script::KObject& result, script::ArgumentList& arguments) override {
        *script::CheckedRef<int>::Get(result) = clustering::kCustom;
        // The short form only answers the code and leaves the dendrogram untouched.
        if (!extra_) return;
        Dendrogram& d = *GetDendrogram(*script::CheckedRef<KSubsetAccess>::Get(arguments[0]),
                                       *script::CheckedRef<KLayerAccess>::Get(arguments[1]), true);
        const float a = *script::CheckedRef<float>::Get(arguments[2]);
        // The custom matrix is prepared before any similarity is written into it.
        d.PrepareCustomSimilarity();
        // Walks the pairs below the diagonal, six for four entries, each once. Indices count from
        // 0, so (1, 0) is the pair of entries 1 and 2, and (3, 2) that of 3 and 4.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < i; ++j)
                d.SetSimilarity(i, j, i == 1 && j == 0 ? a : i == 3 && j == 2 ? a / 2 : 0.0f);
    }

private:
    bool extra_;
};

// A session in which both similarity functions are registered as builtins, so the maker can look
// them up and a program can call them by name.
struct MakerSession : ClusteringSession {
    MakerSession() : ClusteringSession(DataD()) {
        builtins.Add(std::make_shared<SimilarityFunction>("Scaled", true));
        builtins.Add(std::make_shared<SimilarityFunction>("Two", false));
    }
    // Fills in what the dialog would choose. The custom function and its arguments stay unset, so
    // tests with a custom coefficient set them afterwards.
    DendroProgramMaker Maker(bool rows, int linkage, int coefficient) {
        DendroProgramMaker m(rows);
        m.subsetChoice = subsetVariable;
        m.layerChoice = layerVariable;
        m.linkage = linkage;
        m.coefficient = coefficient;
        return m;
    }
    script::KProgram Empty() { return script::KProgram::Create(&variables, 7, nullptr, "test", ""); }
    static std::string Text(const script::KProgram& p) {
        std::ostringstream os;
        p.Print(os);
        return os.str();
    }
};

} // namespace

// Checks the written text first and then runs it, so the call must both read as expected and
// arrive with the codes 1 and 4 in the dendrogram of the right direction.
TEST(ProgramMaker, WritesTheCallOfEachDirection) {
    MakerSession s;
    for (bool rows : {true, false}) {
        SCOPED_TRACE(rows);
        DendroProgramMaker maker = s.Maker(rows, 1, 4);
        script::KProgram p = s.Empty();
        maker.MakeProgram(p);
        EXPECT_EQ(MakerSession::Text(p), std::string(rows ? "CalculateDendro" : "CalculateColDendro") +
                                             "('S', 'L', clustAlgoFunc_1, clustMetricFunc_4)");
        p.Run(ProgressLink());
        EXPECT_TRUE(s.Dendro(rows).IsValid());
        EXPECT_EQ(s.Dendro(rows).Linkage(), 1);
        EXPECT_EQ(s.Dendro(rows).Coefficient(), 4);
        // The cast to the base class gives both sides the same pointer type. The maker finds the
        // finished result through the same subset and layer choices.
        EXPECT_EQ(maker.ExistingResult(), static_cast<KResultPart*>(&s.Dendro(rows)));
    }
}

TEST(ProgramMaker, NamesFromFilesStayNames) {
    MakerSession s;
    // A layer name with brackets, an operator, a comma and double quotes, as a merged file may bring it.
    ASSERT_NE(s.variables.RenameVariable("L", "L) + Two(\"x\", 1"), nullptr);
    // The maker holds the variable itself, not its old name. Pasted unquoted into the call, the
    // new name would close the bracket early and start a call of Two.
    DendroProgramMaker maker = s.Maker(true, 2, 2);
    script::KProgram p = s.Empty();
    maker.MakeProgram(p);
    p.Run(ProgressLink());
    // The tree comes out only if the whole name was read as one layer: L1 and L2 join at 1511, L4
    // at 1555 and L3 at 2888.
    EXPECT_EQ(TreeText(s.Dendro().Root()), "(L3,(L4,(L1,L2:1511):1555):2888)");
}

TEST(ProgramMaker, CustomSimilarityCallWithTheTypedArguments) {
    MakerSession s;
    DendroProgramMaker maker = s.Maker(true, 0, clustering::kCustom);
    maker.customFunction = "Scaled";
    // The blanks around each argument are dropped in the program text, while the comma inside the
    // quotes does not split the string.
    maker.customArguments = " 0.5 , \"a, b\" ";
    script::KProgram p = s.Empty();
    maker.MakeProgram(p);
    EXPECT_EQ(MakerSession::Text(p),
              "CalculateDendro('S', 'L', clustAlgoFunc_0, Scaled('S', 'L', 0.5, \"a, b\"))");
    p.Run(ProgressLink());
    EXPECT_EQ(s.Dendro().Coefficient(), clustering::kCustom);
    // The heights are 16000 * (1 - similarity): 0.5 for L1 and L2 gives 8000, 0.25 for L3 and L4
    // gives 12000, and 0 between the pairs gives 16000. This shows that the typed 0.5 reached the
    // function.
    EXPECT_EQ(TreeText(s.Dendro().Root()), "((L1,L2:8000),(L3,L4:12000):16000)");
}

TEST(ProgramMaker, RefusesWhatItCannotWrite) {
    MakerSession s;
    // The first three cases use coefficient 7, which brings in the custom function: one argument
    // too many, one too few, and a name that is not registered. The last two go one past the end
    // of each code range.
    struct Case {
        const char* function;
        const char* arguments;
        int linkage, coefficient;
        std::string message;
    } const cases[] = {
        {"Two", "1", 0, 7, "The function Two does not match the requierements\n"},
        {"Scaled", "0.5", 0, 7, "The function Scaled does not match the requierements\n"},
        {"Missing", "", 0, 7, "The function Missing does not match the requierements\n"},
        {"", "", 7, 0, "Unknown linkage code 7: the linkage codes run from 0 to 6.\n"},
        {"", "", 0, 8, "Unknown similarity code 8: the similarity codes run from 0 to 7.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DendroProgramMaker maker = s.Maker(true, c.linkage, c.coefficient);
        maker.customFunction = c.function;
        maker.customArguments = c.arguments;
        script::KProgram p = s.Empty();
        EXPECT_EQ(ErrorOf([&] { maker.MakeProgram(p); }), c.message);
    }
    // An argument that does not parse reaches the dialog with the parser's message.
    DendroProgramMaker maker = s.Maker(true, 0, 7);
    maker.customFunction = "Scaled";
    // The opening bracket is never closed. Only the presence of a message is checked, not its
    // wording, which belongs to the parser.
    maker.customArguments = "(1, \"x\"";
    script::KProgram p = s.Empty();
    EXPECT_NE(ErrorOf([&] { maker.MakeProgram(p); }), "");
    // Without a chosen layer there is nothing to name.
    DendroProgramMaker none(true);
    // The layer choice is left unset on purpose, and the subset is given so that the error can
    // only come from the layer.
    none.subsetChoice = s.subsetVariable;
    EXPECT_EQ(ErrorOf([&] { none.MakeProgram(p); }), "Accessing undefined reference!\n");
}

TEST(ProgramMaker, CoefficientsOfEachLinkage) {
    using clustering::AllowedCoefficients;
    // Linkages 0 to 4 accept all eight coefficients; only 5 and 6 restrict them, 5 to codes 0, 1
    // and 3, and 6 to codes 0 and 1.
    for (int linkage = 0; linkage <= 4; ++linkage) {
        SCOPED_TRACE(linkage);
        for (bool allowed : AllowedCoefficients(linkage))
            EXPECT_TRUE(allowed);
    }
    EXPECT_EQ(AllowedCoefficients(5),
              (std::array<bool, 8>{true, true, false, true, false, false, false, false}));
    EXPECT_EQ(AllowedCoefficients(6),
              (std::array<bool, 8>{true, true, false, false, false, false, false, false}));
}

TEST(ProgramMaker, QuestionBeforeALargeMatrix) {
    using clustering::LargeMatrixQuestion;
    // Rank 2001 is the smallest that asks with this linkage, since 2000 gives no question below.
    const std::optional<std::string> q = LargeMatrixQuestion(2001, 0);
    ASSERT_TRUE(q.has_value());
    // The memory the run takes: rows 3 times the 2001 x 2002 bytes of the matrix are 11.5 MiB; a whole chip works in the matrix's block (1.5 times 54675 x 54676 bytes, 4276 MiB);
    // neighbour joining copies the matrix.
    EXPECT_EQ(
        q->rfind("You are about to perform a clustering which calculates a similarity matrix of rank 2001. \n"
                 "This will take",
                 0),
        0u);
    EXPECT_NE(q->find("aproximately 11 Mb"), std::string::npos);
    EXPECT_NE(LargeMatrixQuestion(54675, 0)->find("aproximately 3563 Mb"), std::string::npos);
    // Two matrices of 2001 x 2002 bytes are 7.64 MiB, and the text shows 7: the figure is cut, not
    // rounded.
    EXPECT_NE(LargeMatrixQuestion(2001, 4)->find("aproximately 7 Mb"), std::string::npos);
    // The question names linkages 5 and 6 as the alternatives, which fits the checks below: these
    // two do not ask even at rank 50000, while linkage 4 does.
    EXPECT_NE(q->find(std::string("Clustering methods ") + clustering::LinkageName(5) + " and " +
                      clustering::LinkageName(6)),
              std::string::npos);
    EXPECT_FALSE(LargeMatrixQuestion(2000, 0).has_value());
    EXPECT_FALSE(LargeMatrixQuestion(50000, 5).has_value());
    EXPECT_FALSE(LargeMatrixQuestion(50000, 6).has_value());
    EXPECT_TRUE(LargeMatrixQuestion(50000, 4).has_value());
}

// Blank text means no arguments, yet an empty place beside a comma counts as one, so "1," gives
// two parts. Commas inside brackets or either kind of quotes do not split, and a tilde before a
// double quote keeps the string open, so "q~", r" stays one part.
TEST(ProgramMaker, TypedArgumentsSplitAtTopLevelCommas) {
    struct Case {
        const char* text;
        std::vector<std::string> parts;
    } const cases[] = {
        {"", {}},
        {"   ", {}},
        {"1", {"1"}},
        {" a , b ", {"a", "b"}},
        {"f(1, 2), v[1], \"x, y\"", {"f(1, 2)", "v[1]", "\"x, y\""}},
        {"'odd, name', \"q~\", r\"", {"'odd, name'", "\"q~\", r\""}},
        {"1,,2", {"1", "", "2"}},
        {"1,", {"1", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clustering::SplitArguments(c.text), c.parts);
    }
}
