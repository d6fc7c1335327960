// The session document: a session with every kind of variable written and read back into a new session,
// the storage levels, element order and settings, version rules, failure texts, scripts that run once,
// the trust hook, damaged documents and the document files.
#include "session/session_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/testing/temp_dir.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "import/experiment_design.h"
#include "model_test_support.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "session/group_type.h"
#include "session/groups.h"
#include "session/histogram.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_type.h"
#include "session/subset_layer.h"
#include "session_script_support.h"

using session::ActionList;
using session::CurveItem;
using session::DocumentLoadResult;
using session::FindSubsetLayer;
using session::Groups;
using session::IsSessionModified;
using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::LoadSessionDocument;
using session::ReadSessionXml;
using session::SaveSessionDocument;
using session::Session;
using session::SetDocumentHooks;
using session::SubsetLayer;
using session::VersionAbove;
using session::WriteSessionXml;

using namespace session_script;

namespace {

// "Ramp(int n)": the VECTOR (1, 0.1) ... (n, 0.1).
class RampFunction : public script::KFunction {
public:
    RampFunction() : KFunction("Ramp", "", 0) {
        SetReturnType<RefTable>();
        AddParameter<int>("n");
        BuildSignature();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        RefTable& r = *script::CheckedRef<RefTable>::Get(result);
        r.Clear();
        for (int i = 0; i < Ref<int>(a, 0); ++i)
            r.Set(static_cast<std::size_t>(i), static_cast<float>(i + 1), 0.1f);
    }
};

// "Bump(int n)": n + 1, counting its calls.
class BumpFunction : public script::KFunction {
public:
    explicit BumpFunction(int* calls) : KFunction("Bump", "", 0), calls_(calls) {
        SetReturnType<int>();
        AddParameter<int>("n");
        BuildSignature();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        ++*calls_;
        *script::CheckedRef<int>::Get(result) = Ref<int>(a, 0) + 1;
    }

private:
    int* calls_;
};

// "Fail(int n)": raises a script error.
class FailFunction : public script::KFunction {
public:
    FailFunction() : KFunction("Fail", "", 0) {
        SetReturnType<int>();
        AddParameter<int>("n");
        BuildSignature();
    }
    void Compute(KObject&, ArgumentList&) override { throw KError("The script failed on purpose."); }
};

int g_bumps = 0;

void AddDocumentFunctions(Session& s) {
    AddTestFunctions(s);
    s.AddFunction(std::make_shared<RampFunction>(), false);
    s.AddFunction(std::make_shared<BumpFunction>(&g_bumps), false);
    s.AddFunction(std::make_shared<FailFunction>(), false);
}

template <class T> T& ValueOf(Session& s, const std::string& name) {
    script::VariableRecord* v = s.FindVariable(name);
    EXPECT_NE(v, nullptr) << name;
    return *static_cast<T*>(v->Value());
}

// A session of 5 genes and 3 arrays made by programs, holding every kind of variable the session knows.
struct Source {
    Session s;
    // handSet: also a value that no program makes, which only the stored contents bring back.
    explicit Source(bool leaveInitialisation = false, bool handSet = true) {
        AddDocumentFunctions(s);
        s.RecordCreation("Tarvex Session", 5, 3, "Gene", "Array", true);
        std::vector<script::KProgram> all;
        s.GetAllPrograms(all);
        for (const script::KProgram& p : all)
            p.Info().UpToDate = false;
        Recalculate(s);
        if (leaveInitialisation) {
            s.EndInitialisationPhase();
            s.SetRecalcMode(0);
        }
        ActionList a;
        Declare(s, script::GetType<KLayerAccess>(), "l1", a);
        Command(s, "FillLayer(l1, 1.0)", a);
        a.clear();
        Declare(s, script::GetType<KLayerAccess>(), "l2", a);
        Command(s, "FillLayer(l2, 100.0)", a);
        a.clear();
        Declare(s, script::GetType<KSubsetAccess>(), "s1", a);
        Command(s, "MakeSubset(s1, 'Complete set', SetQuery(1, 3, 5), SetQuery(2, 3))", a);
        a.clear();
        Declare(s, script::GetType<Groups>(), "g1", a);
        Command(s, "InitializeRowGroup(g1, 'Tarvex Session')", a);
        Command(s, "GroupAdd(g1, \"up\", SetQuery(1, 2))");
        Command(s, "RowSetSel(SetQuery(2, 4))");
        Command(s, "AddField(Gene_fields, \"Name\", \"gene \")");
        a.clear();
        Declare(s, script::GetType<int>(), "n", a);
        Command(s, "n = 41", a);
        a.clear();
        Declare(s, script::GetType<float>(), "x", a);
        Command(s, "x = 2.5", a);
        a.clear();
        Declare(s, script::GetType<std::string>(), "text", a);
        Command(s, "text = \"a <b> & c\"", a);
        a.clear();
        Declare(s, script::GetType<RefTable>(), "v", a);
        Command(s, "v = Ramp(4)", a);
        a.clear();
        Declare(s, script::GetType<KQuery>(), "q", a);
        Command(s, "q = SetQuery(1, 2)", a);
        a.clear();
        if (handSet) {
            // A measurement set by hand: only the stored contents bring it back.
            *static_cast<KElement*>(Declare(s, script::GetType<KElement>(), "m", a).Value()) =
                KElement(2.0f, 0.25f);
        }
        s.FindVariable("n")->comment = "the answer, nearly";
        s.FindVariable("x")->hiddenComment = "kept aside";
        s.AddScriptCode("norm", "n = n;\nx = x;");
        s.GetTableInfo(true)->SelectGroups(s.FindVariable("g1"));
        auto design = std::make_unique<import::ExperimentDesign>();
        design->Name = "time course";
        s.SetExperimentDesign(std::move(design));
        // A row profile and a column profile of programs the session keeps.
        script::KProgram row = Compiled(s, "Ramp(3)");
        EXPECT_TRUE(s.AddProgram(row));
        EXPECT_TRUE(s.RunProgram(row));
        s.NamedCurves(true).Add(CurveItem(row, 255, true));
        script::KProgram column = Compiled(s, "Ramp(2)");
        EXPECT_TRUE(s.AddProgram(column));
        EXPECT_TRUE(s.RunProgram(column));
        s.NamedCurves(false).Add(CurveItem(column, 65280, true));
        // A script program, so that the script codes are stored with it.
        script::KProgram scripted = Compiled(s, "Ramp(1)");
        scripted.Info().IsScript = true;
        EXPECT_TRUE(s.AddProgram(scripted));
        EXPECT_TRUE(s.RunProgram(scripted));
        s.RecalculateHistograms(ProgressLink());
        // The histogram of (s1, l1) counts as a result that the first layer program used.
        SubsetLayer* pairing =
            FindSubsetLayer(ValueOf<KSubsetAccess>(s, "s1").GetSubset(), s.FindVariable("l1"));
        if (pairing) s.GetProgramResults().Add(firstLayerProgram(), pairing->GetHistogram());
    }
    int firstLayerProgram() {
        std::vector<script::KProgram> writers;
        s.CollectWriters(writers, *s.FindVariable("l1"));
        return writers.empty() ? -1 : writers.front().Counter();
    }
};

// Cells the pairing's histogram has counted; 0 when it has none.
std::uint64_t CountedCells(SubsetLayer* pairing) {
    if (!pairing->HistogramPart()) return 0;
    std::uint64_t n = 0;
    for (std::uint32_t bin : pairing->HistogramPart()->Snapshot().valueBins)
        n += bin;
    return n;
}

std::string Written(Session& s) {
    std::ostringstream os;
    XmlWriter writer(os);
    {
        XmlWriteNode root(writer, "Tarvex");
        WriteSessionXml(s, writer);
    }
    return os.str();
}

// A read runs the script programs once more, as the document's rule is, and counts the run: that is all a
// read may change in a document.
std::string WithoutScriptRuns(const std::string& document) {
    static const std::regex runs(" ExecutionCounter=\"[0-9]+\"( Counter=\"[0-9]+\" IsScript=\"1\")");
    return std::regex_replace(document, runs, "$1");
}

// Reads a document as the frame does: the root, then the session. Gives the KError text, or "".
std::string ReadInto(Session& s, const std::string& document, bool* readerOk = nullptr) {
    std::istringstream is(document);
    XmlReader reader(is);
    std::string failure;
    try {
        XmlReadNode root(reader, "Tarvex");
        ReadSessionXml(s, reader);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (readerOk) *readerOk = reader.Ok();
    return failure;
}

struct ProgramFlags {
    int counter;
    bool upToDate, blocked, script;
    std::string text;
    friend bool operator==(const ProgramFlags&, const ProgramFlags&) = default;
    friend void PrintTo(const ProgramFlags& f, std::ostream* os) {
        *os << "#" << f.counter << (f.upToDate ? " current" : " stale") << (f.blocked ? " blocked" : "")
            << (f.script ? " script " : " ") << f.text << "\n";
    }
};

std::vector<ProgramFlags> FlagsOf(const Session& s) {
    std::vector<script::KProgram> programs;
    s.GetAllPrograms(programs);
    std::vector<ProgramFlags> flags;
    for (const script::KProgram& p : programs) {
        std::ostringstream printed;
        p.Print(printed);
        std::string text = printed.str();
        while (!text.empty() && (text.back() == '\n' || text.back() == ';'))
            text.pop_back();
        flags.push_back({p.Counter(), p.Info().UpToDate, p.Info().Blocked, p.Info().IsScript, text});
    }
    return flags;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

} // namespace

class SessionDocumentRoundTrip : public testing::TestWithParam<bool> {};

TEST_P(SessionDocumentRoundTrip, EveryValueProgramAndSettingComesBack) {
    testing_support::RecordingQuestions questions;
    Source source(GetParam());
    Session& s = source.s;
    const std::string document = Written(s);
    EXPECT_FALSE(IsSessionModified(s));

    Session t;
    AddDocumentFunctions(t);
    ASSERT_EQ(ReadInto(t, document), "");
    EXPECT_EQ(Fingerprint(t), Fingerprint(s));
    EXPECT_EQ(FlagsOf(t), FlagsOf(s));
    EXPECT_EQ(t.ProgramCounter(), s.ProgramCounter());
    EXPECT_FALSE(IsSessionModified(t));

    const script::CalculatorSettings a = s.Settings(), b = t.Settings();
    EXPECT_EQ(b.initialisation, a.initialisation);
    EXPECT_EQ(b.recalcMode, a.recalcMode);
    EXPECT_EQ(b.initRecalcMode, a.initRecalcMode);
    EXPECT_EQ(b.timeThreshold, a.timeThreshold);
    EXPECT_EQ(t.GetSaveMode(), 2);

    EXPECT_EQ(t.FindVariable("n")->comment, "the answer, nearly");
    EXPECT_EQ(t.FindVariable("x")->hiddenComment, "kept aside");
    EXPECT_EQ(ValueOf<std::string>(t, "text"), "a <b> & c");
    EXPECT_EQ(ValueOf<KElement>(t, "m").value, 2.0f);
    EXPECT_EQ(ValueOf<KElement>(t, "m").error, 0.25f);
    EXPECT_EQ(t.ScriptCodes(), s.ScriptCodes());
    ASSERT_NE(t.ExperimentDesign(), nullptr);
    EXPECT_EQ(t.ExperimentDesign()->Name, "time course");
    // The own variables hold the session's own objects again and stay undeletable.
    EXPECT_EQ(t.FindVariable("Tarvex Session")->content.value, &t);
    EXPECT_EQ(t.FindVariable("Gene_fields")->content.value, t.GetTableInfo(true));
    EXPECT_EQ(t.FindVariable("Array_selection")->content.value, t.GetSelection(false));
    EXPECT_EQ(t.GetTableInfo(true)->CurrentGroupsVariable(), t.FindVariable("g1"));
    EXPECT_TRUE(t.GetVarInfo(t.FindVariable("Gene_group"))->undeletable);
    EXPECT_EQ(t.GetSelection(true)->CountSelected(), 2u);
    EXPECT_EQ(t.CompleteSet()->SubsetNumber(), 0);
    ASSERT_EQ(t.Layers().size(), 2u);
    EXPECT_EQ(t.Layers()[0]->data.GetVariable()->name, "l1");
    ASSERT_EQ(t.Subsets().size(), 2u);

    // Profiles, program curves, the stored histogram and the record of which program used it.
    ASSERT_EQ(t.NamedCurves(true).Size(), 1u);
    ASSERT_EQ(t.NamedCurves(false).Size(), 1u);
    EXPECT_EQ(t.NamedCurves(false).Items().front().Colour(), 65280);
    EXPECT_TRUE(t.NamedCurves(true).Items().front().IsStored());
    EXPECT_EQ(t.NamedCurves(true).Items().front().GetValue().Count(), 3u);
    SubsetLayer* pairing = FindSubsetLayer(ValueOf<KSubsetAccess>(t, "s1").GetSubset(), t.FindVariable("l1"));
    ASSERT_NE(pairing, nullptr);
    ASSERT_NE(pairing->HistogramPart(), nullptr);
    const std::vector<KResultPart*>* used = t.GetProgramResults().Find(source.firstLayerProgram());
    ASSERT_NE(used, nullptr);
    ASSERT_EQ(used->size(), 1u);
    EXPECT_EQ((*used)[0], pairing->HistogramPart());

    if (GetParam()) {
        // Outside the initialisation phase the saved initial values travel too.
        EXPECT_EQ(t.InitialValues().size(), s.InitialValues().size());
    }
    // Written again, the read session gives the same document; the script program ran once more while the
    // document was read.
    EXPECT_EQ(WithoutScriptRuns(Written(t)), WithoutScriptRuns(document));
    EXPECT_TRUE(questions.asked.empty()) << questions.AllAsked();
}

INSTANTIATE_TEST_SUITE_P(Phases, SessionDocumentRoundTrip, testing::Bool(), [](const auto& instance) {
    return instance.param ? "AfterInitialisation" : "Initialisation";
});

// The results a program used are listed in the order it came to them, not by where they lie in memory,
// and read back in that order: saved again, the document is the same.
TEST(SessionDocument, TheResultsAProgramUsedAreListedInTheOrderItUsedThem) {
    testing_support::RecordingQuestions questions;
    Source source;
    Session& s = source.s;
    const session::Subset& s1 = ValueOf<KSubsetAccess>(s, "s1").GetSubset();
    KResultPart* used[] = {FindSubsetLayer(s1, s.FindVariable("l1"))->GetHistogram(),
                           FindSubsetLayer(s1, s.FindVariable("l2"))->GetHistogram()};
    ASSERT_TRUE(used[0] && used[1]);
    // The part further up in memory first, so that an order by address would turn them round.
    if (std::less<>()(used[0], used[1])) std::swap(used[0], used[1]);
    const std::string first = used[0]->Owner()->LayerName(), second = used[1]->Owner()->LayerName();
    const int program = source.firstLayerProgram();
    s.GetProgramResults().RemoveProgram(program);
    for (KResultPart* part : used)
        s.GetProgramResults().Add(program, part);
    const std::string document = Written(s);
    const std::size_t at =
        document.find("<Program Counter=\"" + std::to_string(program) + "\">\n<Result Layer=\"");
    ASSERT_NE(at, std::string::npos) << document;
    EXPECT_LT(document.find("Layer=\"" + first + "\"", at), document.find("Layer=\"" + second + "\"", at));

    Session t;
    AddDocumentFunctions(t);
    ASSERT_EQ(ReadInto(t, document), "");
    EXPECT_EQ(WithoutScriptRuns(Written(t)), WithoutScriptRuns(document));
}

TEST(SessionDocument, StorageLevelsDecideWhatIsReadAndWhatIsRecomputed) {
    testing_support::RecordingQuestions questions;
    for (int save : {0, 1, 2}) {
        SCOPED_TRACE(save);
        Source source(false, false);
        source.s.SetSaveMode(save);
        const std::string document = Written(source.s);
        EXPECT_EQ(document.find("<DataContents") != std::string::npos, save == 2);
        EXPECT_EQ(document.find("<Results") != std::string::npos, save >= 1);

        Session t;
        AddDocumentFunctions(t);
        ASSERT_EQ(ReadInto(t, document), "");
        const LayerData& l1 = ValueOf<KLayerAccess>(t, "l1").GetData();
        SubsetLayer* pairing =
            FindSubsetLayer(ValueOf<KSubsetAccess>(t, "s1").GetSubset(), t.FindVariable("l1"));
        ASSERT_NE(pairing, nullptr);
        EXPECT_EQ(CountedCells(pairing) > 0, save >= 1);
        if (save == 2) {
            EXPECT_EQ(l1.At(4, 2).value, 43.0f);
            EXPECT_TRUE(FlagsOf(t) == FlagsOf(source.s));
        } else {
            // Nothing stored: the values wait for the recalculation, which brings them all back.
            EXPECT_LT(l1.At(4, 2).error, 0.0f);
            Recalculate(t);
            EXPECT_EQ(Fingerprint(t), Fingerprint(source.s));
        }
    }
}

TEST(SessionDocument, ANewSessionWritesItsElementsInOrderWithTheDefaultSettings) {
    Session s;
    AddDocumentFunctions(s);
    s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", true);
    const std::string document = Written(s);
    EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u);
    EXPECT_NE(document.find("<Session Rows=\"0\" Columns=\"0\" RowName=\"Gene\" ColumnName=\"Array\" "
                            "Version=\"1.6.1\">"),
              std::string::npos);
    EXPECT_NE(document.find("<Settings Save=\"2\" Initialization=\"1\" Recalc=\"0\" Results=\"0\" "
                            "InitRecalc=\"2\" InitResults=\"2\" TimeTreshold=\"60\"/>"),
              std::string::npos);
    EXPECT_NE(document.find("<Experiment Present=\"0\"/>"), std::string::npos);
    EXPECT_NE(document.find("<NamedCurves Col=\"1\" FromProgram=\"1\">"), std::string::npos);
    const char* const order[] = {
        "<Settings",         "<Functions",    "<Variables",       "<Defined",
        "<SpecialVariables", "<Session Name", "<CompleteSet",     "<RowTable",
        "<RowGroup",         "<RowSelection", "<ColumnTable",     "<ColumnGroup",
        "<ColumnSelection",  "<Layers",       "<Subsets",         "<InitializedVariables",
        "<Programs",         "<DataContents", "<Results",         "<Dependencies",
        "<Special>",         "<Scripts",      "<NamedCurves",     "<ColNamedCurves",
        "<ProgramCurves",    "<Experiment",   "<CurrentRowGroup", "<CurrentColGroup"};
    std::size_t at = 0;
    for (const char* tag : order) {
        const std::size_t found = document.find(tag, at);
        ASSERT_NE(found, std::string::npos) << tag << " after " << at;
        at = found;
    }
    // Read back, the new session has no design and keeps the level of a new session for a negative one.
    Session t;
    AddDocumentFunctions(t);
    ASSERT_EQ(ReadInto(t, Replaced(document, "Save=\"2\"", "Save=\"-1\"")), "");
    EXPECT_EQ(t.GetSaveMode(), 2);
    EXPECT_EQ(t.ExperimentDesign(), nullptr);
}

TEST(SessionDocument, VersionTextsCompareAsByteStrings) {
    const struct {
        const char* version;
        const char* than;
        bool above;
    } cases[] = {
        {"1.6.1", "1.4", true}, {"1.6.1", "1.04", true}, {"1.011", "1.04", false}, {"1.04", "1.04", false},
        {"1.1", "1.04", true},  {"", "1.1", false},      {"1.10", "1.4", false},   {"1.011", "1.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " vs " + c.than);
        EXPECT_EQ(VersionAbove(c.version, c.than), c.above);
    }
}

TEST(SessionDocument, OlderVersionsSkipWhatTheyDidNotWrite) {
    testing_support::RecordingQuestions questions;
    Source source;
    const std::string document = Written(source.s);
    const struct {
        const char* version;
        bool hidden, experiment, groups;
    } cases[] = {
        {nullptr, false, false, false},
        {"1.011", false, true, false},
        {"1.04", false, false, false},
        {"1.5", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "none");
        const std::string edited = Replaced(document, " Version=\"1.6.1\"",
                                            c.version ? std::string(" Version=\"") + c.version + "\"" : "");
        Session t;
        AddDocumentFunctions(t);
        ASSERT_EQ(ReadInto(t, edited), "");
        EXPECT_EQ(t.FindVariable("x")->hiddenComment == "kept aside", c.hidden);
        EXPECT_EQ(t.ExperimentDesign() != nullptr, c.experiment);
        EXPECT_EQ(t.GetTableInfo(true)->CurrentGroupsVariable() == t.FindVariable("g1"), c.groups);
    }
}

TEST(SessionDocument, ACurrentGroupNamingNoVariableLeavesTheDefaultGroups) {
    Source source;
    const std::string document =
        Replaced(Written(source.s), "<CurrentRowGroup Name=\"g1\"/>", "<CurrentRowGroup Name=\"nobody\"/>");
    Session t;
    AddDocumentFunctions(t);
    ASSERT_EQ(ReadInto(t, document), "");
    EXPECT_EQ(t.GetTableInfo(true)->CurrentGroupsVariable(), t.FindVariable("Gene_group"));
}

TEST(SessionDocument, DamagedPartsFailWithTheirTexts) {
    testing_support::RecordingQuestions questions;
    Source source;
    const std::string document = Written(source.s);
    const struct {
        const char* from;
        const char* to;
        const char* failure;
    } cases[] = {
        {"<Session Rows", "<Sessions Rows", "Not a valid file format."},
        // Each table may hold four million entries, but no layer sixteen million million values.
        {"<Session Rows=\"5\" Columns=\"3\"", "<Session Rows=\"4000000\" Columns=\"4000000\"",
         "A session of 4000000 by 4000000 entries is too large: each layer would hold 16000000000000 values, "
         "at most 2147483648."},
        {"<Functions/>", "<Function/>", "Error during loading of custom functions."},
        {"<RowTable Name=\"Gene_fields\"/>", "<RowTable Name=\"nobody\"/>",
         "Unknown variable 'nobody' encountered during loading."},
        {"<Layer Name=\"l2\"/>", "<Layer Name=\"x\"/>", "Error loading variables."},
        {"<Subsets>", "<Subset>", "Error loading variables."},
        {"<InitializedVariables/>", "<InitializedVariable/>",
         "Error loading contents of initialization fase."},
        {"<ProgramCurve ProgramID=\"21\"", "<ProgramCurve ProgramID=\"16\"", "Error in Curves from Program."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        Session t;
        AddDocumentFunctions(t);
        EXPECT_EQ(ReadInto(t, Replaced(document, c.from, c.to)), std::string(c.failure) + "\n");
    }
}

// Each damaged variable is told once, with its own reason.
TEST(SessionDocument, EveryUnreadableContentIsToldOnce) {
    Source source;
    std::string document = Written(source.s);
    document = Replaced(document, "<Matrix2D x=\"3\" y=\"0\"", "<Matrix2D x=\"q\" y=\"0\"");
    document = Replaced(document, "AwAAAAAAAA==</Selection>", "</Selection>");
    std::istringstream is(document);
    XmlReader reader(is);
    Session t;
    AddDocumentFunctions(t);
    XmlReadNode root(reader, "Tarvex");
    EXPECT_EQ(ReadSessionXml(t, reader),
              "Error reading the contents of variable 'Array_group'.\n"
              "Error : The group matrix has 0 x 0 cells where the grouping has 3 entries and 0 groups.\n"
              " occured at:Matrix2D -> Entries -> GroupCollection -> Variable -> DataContents -> Session -> "
              "Tarvex.\n"
              "Error reading the contents of variable 'Array_selection'.\n"
              "Error : Unable to read vector.\n"
              " occured at:Selection -> Variable -> DataContents -> Session -> Tarvex.\n");
}

TEST(SessionDocument, OneTableLimitWhereSessionsAreMadeAndRead) {
    // What a session can hold it must open again: making, growing and reading share one limit and
    // one text.
    const std::string tooMany =
        "A table of the session cannot hold 4194305 entries; it holds at most 4194304.";
    Session made;
    try {
        made.Create(2, KTableInfo::kMaxEntries + 1, "Gene", "Array");
        ADD_FAILURE() << "no error";
    } catch (const KError& e) {
        EXPECT_EQ(std::string(e.what()), tooMany + "\n");
    }
    // Both sizes are checked before either table changes.
    EXPECT_EQ(made.GetTableInfo(true)->Count(), 0u);
    made.Create(2, 3, "Gene", "Array");
    EXPECT_THROW(made.ResizeRows(KTableInfo::kMaxEntries + 1), KError);
    EXPECT_EQ(made.GetTableInfo(true)->Count(), 2u);

    Source source;
    const std::string document = Written(source.s);
    const std::size_t at = document.find("<Session Rows=\"");
    ASSERT_NE(at, std::string::npos);
    const std::size_t value = at + std::string("<Session Rows=\"").size();
    const std::string declared =
        document.substr(0, value) + "4194305" + document.substr(document.find('"', value));
    Session t;
    AddDocumentFunctions(t);
    EXPECT_EQ(ReadInto(t, declared), tooMany + "\n");
}

TEST(SessionDocument, SettingsThatDoNotReadAreResumedWithTheCurrentValues) {
    Source source;
    source.s.SetTimeThreshold(90);
    std::string document =
        Replaced(Written(source.s), "TimeTreshold=\"90\"/>", "TimeTreshold=\"90\"></Setting>");
    // A hand-edited element of another name.
    document = Replaced(document, "<Settings Save", "<Setting Save");
    Session t;
    AddDocumentFunctions(t);
    std::istringstream is(document);
    XmlReader reader(is);
    {
        XmlReadNode root(reader, "Tarvex");
        EXPECT_NO_THROW(ReadSessionXml(t, reader));
    }
    EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_NE(reader.ErrorText().find("Error during loading of calculation settings: default values used."),
              std::string::npos);
    EXPECT_EQ(t.TimeThreshold(), 60);
    EXPECT_EQ(Fingerprint(t), Fingerprint(source.s));
}

TEST(SessionDocument, ScriptsRunAfterEveryScriptElementAndTheirFailuresReachThePerson) {
    testing_support::RecordingQuestions questions;
    Source source;
    Session& s = source.s;
    script::KProgram first = Compiled(s, "n = Bump(n)");
    first.Info().IsScript = true;
    // Script programs are recorded outside the writers' check: they assign what others assign.
    s.InsertProgram(first);
    script::KProgram second = Compiled(s, "Fail(1)");
    second.Info().IsScript = true;
    s.InsertProgram(second);
    const std::string document = Written(s);
    std::size_t scripts = 0;
    for (std::size_t at = document.find("<Script Counter"); at != std::string::npos;
         at = document.find("<Script Counter", at + 1))
        ++scripts;
    EXPECT_EQ(scripts, 3u);

    std::vector<std::string> events;
    SetDocumentHooks({[&](Session&, const std::string& file) { events.push_back("opened " + file); },
                      [&](Session&, int program, const auto& reads, const auto& writes) {
                          events.push_back("record " + std::to_string(program) + " " +
                                           std::to_string(reads.size()) + " " +
                                           std::to_string(writes.size()));
                      }});
    Session t;
    AddDocumentFunctions(t);
    g_bumps = 0;
    std::istringstream is(document);
    XmlReader reader(is);
    {
        XmlReadNode root(reader, "Tarvex");
        EXPECT_NO_THROW(ReadSessionXml(t, reader, "/data/a.tvs"));
    }
    SetDocumentHooks({});
    // Each of the three "Script" elements runs every script program, in program order, once more.
    EXPECT_EQ(g_bumps, 3);
    EXPECT_EQ(ValueOf<int>(t, "n"), 44);
    // The trust hook before anything of the file is read, then the records of the three script programs.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], "opened /data/a.tvs");
    EXPECT_EQ(events[2], "record " + std::to_string(first.Counter()) + " 1 1");
    EXPECT_NE(questions.AllAsked().find("The script failed on purpose."), std::string::npos);
    EXPECT_FALSE(t.IsLoading());
}

TEST(SessionDocument, DamagedDocumentsFailCleanly) {
    testing_support::RecordingQuestions questions;
    Source source;
    const std::string document = Written(source.s);
    std::vector<std::string> corpus;
    const std::size_t step = std::max<std::size_t>(1, document.size() / 150);
    for (std::size_t cut = 0; cut < document.size(); cut += step)
        corpus.push_back(document.substr(0, cut));
    std::mt19937 random(20261215);
    for (int i = 0; i < 200; ++i) {
        std::string flipped = document;
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = random() % flipped.size();
            flipped[at] = static_cast<char>(random() % 256);
        }
        corpus.push_back(std::move(flipped));
    }
    const std::size_t cuts = (document.size() + step - 1) / step;
    std::size_t failedCuts = 0;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        Session t;
        AddDocumentFunctions(t);
        bool ok = true;
        const std::string failure = ReadInto(t, corpus[i], &ok);
        if (i < cuts && (!failure.empty() || !ok)) ++failedCuts;
        // Whatever was read keeps the session's shape.
        for (const auto& layer : t.Layers())
            if (!layer->data.IsDiscarded()) {
                EXPECT_EQ(layer->data.Rows(), t.GetTableInfo(true)->EntryFlags().size());
            }
    }
    EXPECT_EQ(failedCuts, cuts);
}

TEST(SessionDocument, FilesAreReplacedOnlyByCompleteDocuments) {
    testing_support::RecordingQuestions questions;
    const std::filesystem::path folder = testing_support::TestTempDir();
    const std::filesystem::path path = folder / "a.tvs";
    Source source;
    Session& s = source.s;
    std::string error;
    ASSERT_TRUE(SaveSessionDocument(s, path, &error, [](XmlWriter& w) { XmlWriteNode g(w, "MdiWindows"); }))
        << error;
    EXPECT_FALSE(IsSessionModified(s));
    // CR LF on disk, and nothing else beside the file.
    std::ifstream raw(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    // A save that cannot complete reports it, keeps the old file and the session's unsaved state.
    Command(s, "n = 5");
    ASSERT_TRUE(IsSessionModified(s));
    EXPECT_FALSE(SaveSessionDocument(s, folder / "missing" / "b.tvs", &error));
    EXPECT_NE(error.find("b.tvs"), std::string::npos);
    EXPECT_TRUE(IsSessionModified(s));

    Session t;
    AddDocumentFunctions(t);
    bool sawWindows = false;
    const DocumentLoadResult loaded = LoadSessionDocument(t, path, [&](XmlReader& r) {
        XmlReadNode windows(r, "MdiWindows");
        sawWindows = windows.Found();
    });
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_TRUE(sawWindows);
    EXPECT_FALSE(IsSessionModified(t));
    EXPECT_EQ(ValueOf<int>(t, "n"), 41);

    // A damaged file reports its failure and leaves the session marked as changed.
    {
        std::ofstream cut(folder / "cut.tvs", std::ios::binary);
        cut << bytes.substr(0, bytes.size() / 2);
    }
    Session u;
    AddDocumentFunctions(u);
    const DocumentLoadResult damaged = LoadSessionDocument(u, folder / "cut.tvs");
    EXPECT_FALSE(damaged.ok);
    EXPECT_FALSE(damaged.error.empty());
    EXPECT_TRUE(IsSessionModified(u));
    const DocumentLoadResult absent = LoadSessionDocument(u, folder / "none.tvs");
    EXPECT_FALSE(absent.ok);
    EXPECT_NE(absent.error.find("none.tvs"), std::string::npos);
}

// A stored program nested a million levels deep (a document of 2 MB) is refused at once with the parser's
// text; the warning shows the start of the program, not megabytes of it.
TEST(SessionDocument, AProgramNestedPastTheLimitIsRefusedAtOnceAndToldInShort) {
    testing_support::RecordingQuestions questions;
    Source source;
    const std::string deep = std::string(1000000, '(') + "1" + std::string(1000000, ')');
    const std::filesystem::path path = testing_support::TestTempDir() / "deep.tvs";
    {
        std::ofstream out(path, std::ios::binary);
        out << Replaced(Written(source.s), "</Programs>",
                        "<Program Blocked=\"0\" UpToDate=\"0\" ExecutionTime=\"0\" ExecutionCounter=\"0\" "
                        "Counter=\"900\" IsScript=\"0\">\n" +
                            deep + "</Program>\n</Programs>");
    }
    Session t;
    AddDocumentFunctions(t);
    const DocumentLoadResult loaded = LoadSessionDocument(t, path);
    EXPECT_FALSE(loaded.ok);
    EXPECT_NE(loaded.error.find("The script is nested too deeply."), std::string::npos) << loaded.error;
    ASSERT_EQ(questions.asked.size(), 1u);
    const std::string& told = questions.asked[0].first;
    EXPECT_EQ(told.rfind("Error during compilation of " + deep.substr(0, 300) +
                             "...:\nThe script is nested too deeply.",
                         0),
              0u)
        << told.substr(0, 400);
    EXPECT_LT(told.size(), 400u);
}

namespace {

std::string ReplacedEverywhere(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = 0, count = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
        ++count;
    }
    EXPECT_GT(count, 0u) << from;
    return text;
}

} // namespace

// A session whose import wrote the session itself and then left the initialisation phase keeps a copy of
// the session among its initial values. Written now, or as older documents stored it (tables of no
// entries), the document opens with that entry and everything else.
TEST(SessionDocument, TheSessionsOwnInitialValueReadsBackInEitherForm) {
    testing_support::RecordingQuestions questions;
    Source source(true);
    Session& s = source.s;
    script::VariableRecord* own = s.SessionVariable();
    ASSERT_NE(own, nullptr);
    // As the phase's end saves what an import program assigned.
    script::InitialValue entry{own, script::OwnedObject(own->Type()), false};
    own->Type()->CopySnapshot(own->content.value, entry.value.Cell());
    entry.IsCopied = true;
    s.InitialValues().push_back(std::move(entry));
    const std::string written = Written(s);
    const std::size_t at = written.find("<InitVar Name=\"Tarvex Session\" IsCopied=\"1\">");
    ASSERT_NE(at, std::string::npos) << written;
    const std::size_t from = written.find("<Session>", at);
    const std::size_t to = written.find("</Session>", at) + std::string("</Session>").size();
    ASSERT_NE(from, std::string::npos);
    // What a session of no entries writes, as the copy was stored before.
    std::ostringstream empty;
    {
        XmlWriter writer(empty);
        XmlWriteNode root(writer, "Tarvex");
        Session none;
        own->Type()->WriteValueXml(&none, writer);
    }
    std::string older = empty.str();
    older = older.substr(older.find("<Session>"));
    older = older.substr(0, older.find("</Session>") + std::string("</Session>").size());
    ASSERT_NE(older, written.substr(from, to - from));
    const struct {
        const char* name;
        std::string document;
    } forms[] = {
        {"as written now", written},
        {"as written before", written.substr(0, from) + older + written.substr(to)},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        Session t;
        AddDocumentFunctions(t);
        bool readerOk = false;
        ASSERT_EQ(ReadInto(t, form.document, &readerOk), "");
        EXPECT_TRUE(readerOk);
        EXPECT_EQ(Fingerprint(t), Fingerprint(s));
        EXPECT_FALSE(t.IsInitialisationPhase());
        ASSERT_EQ(t.InitialValues().size(), s.InitialValues().size());
        // Saved again, it is the document of the session it came from.
        const std::string again = Written(t);
        EXPECT_EQ(WithoutScriptRuns(again), WithoutScriptRuns(written));
    }
    EXPECT_TRUE(questions.asked.empty()) << questions.AllAsked();
}

// Documents of older programs hold names the session no longer takes: a name of blanks, saved as none,
// or one with a blank after it. A variable of no name is left out with the steps that work on it, and the
// person is told which; a name with blanks around it is kept without them, and the session's own variables
// keep the names a new session gives them. The rest of the session, its stored results included, is read.
TEST(SessionDocument, NamesTheSessionNoLongerTakesCostOnlyTheirVariables) {
    testing_support::RecordingQuestions questions;
    Source base;
    const struct {
        const char* name;
        const script::KType* type; // of the variable "zz9" made for the case, none for no variable
        const char* command;       // what fills it
        const char* from;          // the text of the document replaced
        const char* to;
        bool leftOut; // the session read is the one without the variable
        const char* told;
    } cases[] = {
        {"a layer of no name", script::GetType<KLayerAccess>(), "FillLayer(zz9, 3.0)", "zz9", "", true,
         "The variable '' of type LAYER was left out: a variable needs a name, and this one has none.\n"
         "The step FillLayer('', 3.0) was left out with the variable '' it works on.\n"},
        {"a subset of no name", script::GetType<KSubsetAccess>(),
         "MakeSubset(zz9, 'Complete set', SetQuery(1, 2), SetQuery(1))", "zz9", "", true,
         "The variable '' of type SUBSET was left out: a variable needs a name, and this one has none.\n"
         "The step MakeSubset('', 'Complete set', SetQuery(1, 2), SetQuery(1)) was left out with the "
         "variable '' it works on.\n"},
        {"a layer with a blank after its name", script::GetType<KLayerAccess>(), "FillLayer(zz9, 3.0)", "zz9",
         "zz9 ", false, "The variable 'zz9 ' is now called 'zz9'.\n"},
        // Names that show nothing, and what shows nothing around a name, as a no-break or zero-width space.
        {"a layer of a no-break space", script::GetType<KLayerAccess>(), "FillLayer(zz9, 3.0)", "zz9",
         "&#160;", true,
         "The variable '\xC2\xA0' of type LAYER was left out: a variable needs a name, and this one has "
         "none.\n"
         "The step FillLayer('\xC2\xA0', 3.0) was left out with the variable '\xC2\xA0' it works on.\n"},
        {"a layer with a zero-width space after its name", script::GetType<KLayerAccess>(),
         "FillLayer(zz9, 3.0)", "zz9", "zz9&#8203;", false,
         "The variable 'zz9\xE2\x80\x8B' is now called 'zz9'.\n"},
        {"the complete set of no name", nullptr, "", "Complete set", "", false,
         "The variable '' is now called 'Complete set'.\n"},
        {"the session of no name", nullptr, "", "Tarvex Session", "", false,
         "The variable '' is now called 'Tarvex Session'.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source source;
        if (c.type) {
            ActionList a;
            Declare(source.s, c.type, "zz9", a);
            Command(source.s, c.command, a);
        }
        std::string document = Written(source.s);
        ReplaceAll(document, c.from, c.to);
        Session t;
        AddDocumentFunctions(t);
        std::istringstream is(document);
        XmlReader reader(is);
        std::string told;
        try {
            XmlReadNode root(reader, "Tarvex");
            told = ReadSessionXml(t, reader);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(Fingerprint(t), Fingerprint(c.leftOut ? base.s : source.s));
        // Saved as it stands, the session would not be the file's.
        EXPECT_TRUE(IsSessionModified(t));
        // Every other pairing has its stored histogram.
        SubsetLayer* pairing =
            FindSubsetLayer(ValueOf<KSubsetAccess>(t, "s1").GetSubset(), t.FindVariable("l1"));
        SubsetLayer* stored =
            FindSubsetLayer(ValueOf<KSubsetAccess>(source.s, "s1").GetSubset(), source.s.FindVariable("l1"));
        ASSERT_NE(pairing, nullptr);
        EXPECT_GT(CountedCells(pairing), 0u);
        EXPECT_EQ(CountedCells(pairing), CountedCells(stored));
        // The names of the document found the variables only while it was read.
        EXPECT_EQ(t.FindVariable(c.to), nullptr);
    }
    EXPECT_TRUE(questions.asked.empty()) << questions.AllAsked();
}

// Entries of the lists of layers, subsets and initial values that name no variable of the file (an older
// writer listed a subset whose variable a reference had given another one under no name, with its
// results): each is left out with its results and told, and everything else opens, stored results too.
TEST(SessionDocument, ListEntriesNamingNoVariableAreLeftOutWithTheirResults) {
    testing_support::RecordingQuestions questions;
    const std::string nothing = "<OtherAnalysing/></DataAnalysingResults>";
    const struct {
        const char* name;
        // Each replacement is made at every place of its text, so that it reaches every pairing.
        std::vector<std::pair<std::string, std::string>> edits;
        const char* told;
    } cases[] = {
        {"a subset of no name before another",
         {{"<Subset Name=\"s1\"/>", "<Subset Name=\"\"/><Subset Name=\"s1\"/>"},
          {"<DataAnalysingResults Layer=\"l1\" Subset=\"s1\">",
           "<DataAnalysingResults Layer=\"l1\" Subset=\"\">" + nothing +
               "<DataAnalysingResults Layer=\"l2\" Subset=\"\">" + nothing +
               "<DataAnalysingResults Layer=\"l1\" Subset=\"s1\">"}},
         "The list of subsets names '', which is no variable of the file: that entry was left out.\n"},
        {"a subset of a name the file does not declare",
         {{"<Subset Name=\"Complete set\"/>", "<Subset Name=\"ghost\"/><Subset Name=\"Complete set\"/>"},
          {"<DataAnalysingResults Layer=\"l1\" Subset=\"Complete set\">",
           "<DataAnalysingResults Layer=\"l1\" Subset=\"ghost\">" + nothing +
               "<DataAnalysingResults Layer=\"l2\" Subset=\"ghost\">" + nothing +
               "<DataAnalysingResults Layer=\"l1\" Subset=\"Complete set\">"}},
         "The list of subsets names 'ghost', which is no variable of the file: that entry was left out.\n"},
        {"a layer of no name between two",
         {{"<Layer Name=\"l2\"/>", "<Layer Name=\"\"/><Layer Name=\"l2\"/>"},
          {"<DataAnalysingResults Layer=\"l2\"",
           "<DataAnalysingResults Layer=\"\">" + nothing + "<DataAnalysingResults Layer=\"l2\""}},
         "The list of layers names '', which is no variable of the file: that entry was left out.\n"},
        {"an initial value of no variable",
         {{"<InitializedVariables>",
           "<InitializedVariables><InitVar Name=\"ghost\" IsCopied=\"1\"><Type "
           "Name=\"integer\" Ref=\"0\" Dimension=\"0\"/><integer>3</integer></InitVar>"}},
         "The initial value kept for 'ghost' names no variable of the file and was left out.\n"},
        {"an initial value of a command the file does not hold",
         {{"<InitializedVariables>",
           "<InitializedVariables><InitVar Name=\"k\" IsCopied=\"1\" Program=\"99999\"><Type "
           "Name=\"integer\" Ref=\"0\" Dimension=\"0\"/><integer>3</integer></InitVar>"}},
         "The initial value kept for 'k' names no variable of the file and was left out.\n"},
    };
    Source source(true);
    const std::string document = Written(source.s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string edited = document;
        for (const auto& [from, to] : c.edits)
            edited = ReplacedEverywhere(edited, from, to);
        Session t;
        AddDocumentFunctions(t);
        std::istringstream is(edited);
        XmlReader reader(is);
        std::string told;
        try {
            XmlReadNode root(reader, "Tarvex");
            told = ReadSessionXml(t, reader);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(Fingerprint(t), Fingerprint(source.s));
        EXPECT_EQ(t.Subsets().size(), 2u);
        EXPECT_EQ(t.Layers().size(), 2u);
        EXPECT_TRUE(IsSessionModified(t));
        // The pairings after the entry left out still read their own stored histograms.
        for (const char* layer : {"l1", "l2"}) {
            SubsetLayer* pairing =
                FindSubsetLayer(ValueOf<KSubsetAccess>(t, "s1").GetSubset(), t.FindVariable(layer));
            SubsetLayer* stored = FindSubsetLayer(ValueOf<KSubsetAccess>(source.s, "s1").GetSubset(),
                                                  source.s.FindVariable(layer));
            ASSERT_NE(pairing, nullptr);
            EXPECT_GT(CountedCells(pairing), 0u) << layer;
            EXPECT_EQ(CountedCells(pairing), CountedCells(stored)) << layer;
        }
    }
    EXPECT_TRUE(questions.asked.empty()) << questions.AllAsked();
}

// What the reader accepts, the writer writes and the reader accepts again, also for the session's own
// tables and groups under names that begin with "_".
TEST(SessionDocument, ASavedDocumentReopens) {
    Source source;
    const std::string document = Written(source.s);
    for (const char* name : {"Gene_fields", "Gene_group"}) {
        SCOPED_TRACE(name);
        const std::string renamed = ReplacedEverywhere(document, name, std::string("_") + name);
        Session first;
        AddDocumentFunctions(first);
        ASSERT_EQ(ReadInto(first, renamed), "");
        Session second;
        AddDocumentFunctions(second);
        EXPECT_EQ(ReadInto(second, Written(first)), "");
    }
}

// Sessions imported before named their tables after the plural words: such a file opens with its own
// names, and scripts reach its tables by either spelling, as they reach a new session's.
TEST(SessionDocument, TablesAreFoundByTheSingularAndThePluralName) {
    Source source;
    for (bool rows : {true, false})
        for (const char* suffix : {"_fields", "_group", "_selection"}) {
            const std::string word = rows ? "Gene" : "Array";
            EXPECT_EQ(source.s.FindVariable(word + "s" + suffix), source.s.FindVariable(word + suffix))
                << word << suffix;
        }
    std::string old = Written(source.s);
    for (const char* word : {"Gene", "Array"})
        old = ReplacedEverywhere(old, std::string(word) + "_", std::string(word) + "s_");
    old = Replaced(Replaced(old, "RowName=\"Gene\"", "RowName=\"Genes\""), "ColumnName=\"Array\"",
                   "ColumnName=\"Arrays\"");
    Session t;
    AddDocumentFunctions(t);
    ASSERT_EQ(ReadInto(t, old), "");
    EXPECT_EQ(t.GetTableInfo(true)->GetVariable()->name, "Genes_fields");
    EXPECT_EQ(t.FindVariable("Gene_fields"), t.GetTableInfo(true)->GetVariable());
    EXPECT_EQ(t.FindVariable("Array_group"), t.GetTableInfo(false)->DefaultGroupsVariable());
    // A program names the table by the other spelling and stands on the table's own variable.
    script::KProgram p = t.NewProgram();
    ASSERT_TRUE(p.SetSource("'Array_fields'"));
    script::VariableList used;
    p.GetUsedVariables(used);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].variable, t.GetTableInfo(false)->GetVariable());
}

// A table word that no program may name is refused where a session gets it, in the file's header or from
// its programs (CreateSession), so that no save writes a file that cannot be read back.
TEST(SessionDocument, ATableWordWithAnUnderscoreIsRefusedAtLoad) {
    Source source;
    const std::string document = Written(source.s);
    const std::string refused =
        "The name _x starts with an underscore ('_'):\n such names are only allowed for internal use.";
    Session t;
    AddDocumentFunctions(t);
    EXPECT_EQ(ReadInto(t, Replaced(document, "RowName=\"Gene\"", "RowName=\"_x\"")), refused);
    Session u;
    AddDocumentFunctions(u);
    u.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    try {
        u.Create(3, 2, "Gene", "_x");
        ADD_FAILURE() << "the word was taken";
    } catch (const KUnderscoreName& e) {
        EXPECT_EQ(e.what(), refused);
    }
    EXPECT_EQ(u.GetTableInfo(false)->EntryWord(), "Array");

    // The table's own contents carry the word too: a word there that the header would refuse is told as
    // damaged contents, the session keeps the header's word, and what it saves opens again.
    const struct {
        const char* word;
        const char* name;
    } words[] = {{"_x", "_x"}, {"", "_fields"}};
    for (const auto& w : words) {
        SCOPED_TRACE(w.word);
        Session v;
        AddDocumentFunctions(v);
        std::istringstream is(Replaced(document, "<Table Size=\"4\" Name=\"Gene\"",
                                       std::string("<Table Size=\"4\" Name=\"") + w.word + "\""));
        XmlReader reader(is);
        XmlReadNode root(reader, "Tarvex");
        EXPECT_EQ(ReadSessionXml(v, reader),
                  std::string("Error reading the contents of variable 'Gene_fields'.\nError : The name ") +
                      w.name +
                      " starts with an underscore ('_'):\n such names are only allowed for internal use.\n"
                      " occured at:Table -> Variable -> DataContents -> Session -> Tarvex.\n");
        EXPECT_EQ(v.GetTableInfo(true)->EntryWord(), "Gene");
        Session again;
        AddDocumentFunctions(again);
        EXPECT_EQ(ReadInto(again, Written(v)), "");
    }
    EXPECT_THROW(u.Create(3, 2, "", "Array"), KUnderscoreName);
}
