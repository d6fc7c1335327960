// Session templates: what an export holds, how an apply maps the session's own variables onto the target,
// creates what the target lacks, runs its scripts once and takes everything back in one undo, and that a
// failed apply leaves the target as it was.
#include "session/session_template.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/testing/temp_dir.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "model_test_support.h"
#include "script/core/error.h"
#include "session/session.h"
#include "session_script_support.h"

using session::ActionList;
using session::AddTemplateVariable;
using session::ApplyTemplateFile;
using session::ApplyTemplateXml;
using session::DocumentLoadResult;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::SaveTemplate;
using session::Session;
using session::SetDocumentHooks;
using session::WriteTemplateXml;

using namespace session_script;

namespace {

// "Shift(LAYER out, LAYER in, float d)": out = in + d, cell by cell.
class ShiftFunction : public script::KFunction {
public:
    ShiftFunction() : KFunction("Shift", "", 0) {
        SetReturnType<int>();
        AddParameter(script::GetRefType<KLayerAccess>(), "out", true, false);
        AddParameter(script::GetRefType<KLayerAccess>(), "in");
        AddParameter<float>("d");
        BuildSignature();
    }
    void Compute(KObject&, ArgumentList& a) override {
        LayerData& out = Ref<KLayerAccess>(a, 0).GetData();
        const LayerData& in = Ref<KLayerAccess>(a, 1).GetData();
        for (std::uint32_t r = 0; r < out.Rows(); ++r)
            for (std::uint32_t c = 0; c < out.Columns(); ++c)
                out.At(r, c) = KElement(in.At(r, c).value + Ref<float>(a, 2), in.At(r, c).error);
    }
};

// "Tick(int n)": n + 1, counting its calls.
int g_ticks = 0;
class TickFunction : public script::KFunction {
public:
    TickFunction() : KFunction("Tick", "", 0) {
        SetReturnType<int>();
        AddParameter<int>("n");
        BuildSignature();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        ++g_ticks;
        *script::CheckedRef<int>::Get(result) = Ref<int>(a, 0) + 1;
    }
};

void AddTemplateFunctions(Session& s) {
    AddTestFunctions(s);
    s.AddFunction(std::make_shared<ShiftFunction>(), false);
    s.AddFunction(std::make_shared<TickFunction>(), false);
}

// A session made by programs, with the given words and name, out of its initialisation phase.
void Build(Session& s, const std::string& name, const std::string& rowWord, const std::string& columnWord) {
    AddTemplateFunctions(s);
    s.RecordCreation(name, 5, 3, rowWord, columnWord, true);
    std::vector<script::KProgram> all;
    s.GetAllPrograms(all);
    for (const script::KProgram& p : all)
        p.Info().UpToDate = false;
    Recalculate(s);
    s.EndInitialisationPhase();
    s.SetRecalcMode(0);
}

script::VariableRecord& NewVariable(Session& s, const script::KType* type, const std::string& name) {
    ActionList actions;
    return Declare(s, type, name, actions);
}

// The exporting session: a root layer, a layer computed from it, a subset, an extra variable, a field
// program naming the row table, a script and a script code.
struct Exporter {
    Session s;
    Exporter() {
        Build(s, "Tarvex Session", "Gene", "Array");
        NewVariable(s, script::GetType<KLayerAccess>(), "raw");
        Command(s, "FillLayer(raw, 1.0)");
        NewVariable(s, script::GetType<KLayerAccess>(), "shifted");
        Command(s, "Shift(shifted, raw, 10.0)");
        NewVariable(s, script::GetType<KSubsetAccess>(), "some");
        Command(s, "MakeSubset(some, 'Complete set', SetQuery(1, 2), SetQuery(1))");
        NewVariable(s, script::GetType<int>(), "count");
        Command(s, "count = 3");
        Command(s, "AddField(Gene_fields, \"Name\", \"g\")");
        script::KProgram script = Compiled(s, "count = Tick(count)");
        script.Info().IsScript = true;
        s.InsertProgram(script);
        s.AddScriptCode("helper", "count = count;");
    }
};

std::string TemplateOf(Session& s) {
    std::ostringstream os;
    XmlWriter writer(os);
    {
        XmlWriteNode root(writer, "Template");
        WriteTemplateXml(s, writer);
    }
    return os.str();
}

std::string Apply(Session& s, const std::string& text) {
    std::istringstream is(text);
    XmlReader reader(is);
    std::string failure;
    try {
        XmlReadNode root(reader, "Template");
        ApplyTemplateXml(s, reader);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    s.ClearIdRemap();
    return failure;
}

std::vector<std::string> VisibleNames(const Session& s) {
    std::vector<script::VariableRecord*> list;
    s.ListVariables(nullptr, list);
    std::vector<std::string> names;
    for (const script::VariableRecord* v : list)
        names.push_back(v->name);
    return names;
}

} // namespace

TEST(SessionTemplate, ExportHoldsTheBuildingProgramsAndTheVariablesTheyNeed) {
    Exporter e;
    const std::string text = TemplateOf(e.s);
    EXPECT_NE(text.find("<RowTable Name=\"Gene_fields\"/>"), std::string::npos);
    EXPECT_NE(text.find("<RowGroup Name=\"Gene_group\"/>"), std::string::npos);
    EXPECT_NE(text.find("<Layer Name=\"raw\" Root=\"1\"/>"), std::string::npos);
    EXPECT_NE(text.find("<Layer Name=\"shifted\" Root=\"0\"/>"), std::string::npos);
    EXPECT_NE(text.find("<Subset Name=\"some\" Blocked=\"0\"/>"), std::string::npos);
    EXPECT_EQ(text.find("<Subset Name=\"Complete set\""), std::string::npos);
    EXPECT_NE(text.find("<Variable Name=\"count\" Blocked=\"0\">"), std::string::npos);
    EXPECT_NE(text.find("IsScript=\"1\">"), std::string::npos);
    EXPECT_NE(text.find("<ScriptCode Name=\"helper\">"), std::string::npos);
    // The blocked construction programs stay behind.
    EXPECT_EQ(text.find("CreateSession"), std::string::npos);
    EXPECT_NE(text.find("Shift(&apos;shifted&apos;, &apos;raw&apos;, 10.0)"), std::string::npos);

    Session blocked;
    Build(blocked, "Tarvex Session", "Gene", "Array");
    EXPECT_NE(TemplateOf(blocked).find("<Programs/>"), std::string::npos);
}

// A session normalised into "zgenes" with a subset, then a starting point for dynamic calculations, then
// one step that reads "expressMatrix" into "zarr": the template needs only what that step reads and makes,
// and applies to a session that holds "expressMatrix" alone.
TEST(SessionTemplate, ATemplateListsWhatItsStepsReadAndWriteOnly) {
    testing_support::RecordingQuestions questions;
    Session source;
    AddTemplateFunctions(source);
    source.RecordCreation("Tarvex Session", 5, 3, "Gene", "Array", true);
    NewVariable(source, script::GetType<KLayerAccess>(), "expressMatrix");
    Command(source, "FillLayer(expressMatrix, 1.0)");
    NewVariable(source, script::GetType<KLayerAccess>(), "zgenes");
    Command(source, "Shift(zgenes, expressMatrix, 1.0)");
    NewVariable(source, script::GetType<KSubsetAccess>(), "bright");
    Command(source, "MakeSubset(bright, 'Complete set', SetQuery(1), SetQuery(1))");
    source.EndInitialisationPhase();
    source.SetRecalcMode(0);
    NewVariable(source, script::GetType<KLayerAccess>(), "zarr");
    Command(source, "Shift(zarr, expressMatrix, 2.0)");
    const std::string text = TemplateOf(source);
    EXPECT_NE(text.find("<Layer Name=\"expressMatrix\" Root=\"1\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Layer Name=\"zarr\" Root=\"0\"/>"), std::string::npos) << text;
    EXPECT_EQ(text.find("zgenes"), std::string::npos) << text;
    EXPECT_EQ(text.find("bright"), std::string::npos) << text;

    Session golub;
    Build(golub, "Tarvex Session", "Gene", "Array");
    NewVariable(golub, script::GetType<KLayerAccess>(), "expressMatrix");
    Command(golub, "FillLayer(expressMatrix, 5.0)");
    ASSERT_EQ(Apply(golub, text), "");
    Recalculate(golub);
    ASSERT_NE(golub.FindVariable("zarr"), nullptr);
    EXPECT_EQ(static_cast<KLayerAccess*>(golub.FindVariable("zarr")->Value())->GetData().At(0, 0).value,
              7.0f);
    EXPECT_EQ(golub.FindVariable("zgenes"), nullptr);

    // A session without what the step reads is told that name alone.
    Session bare;
    Build(bare, "Tarvex Session", "Gene", "Array");
    EXPECT_EQ(Apply(bare, text),
              "Unknown variable 'expressMatrix' encountered during loading.\nThe template works on the layer "
              "'expressMatrix', which this session lacks; nothing of the template was applied.\n");
}

TEST(SessionTemplate, ApplyMapsTheSessionsOwnVariablesAndCreatesWhatIsMissing) {
    testing_support::RecordingQuestions questions;
    Exporter e;
    const std::string text = TemplateOf(e.s);
    Session t;
    Build(t, "Other Session", "Probe", "Chip");
    NewVariable(t, script::GetType<KLayerAccess>(), "raw");
    Command(t, "FillLayer(raw, 5.0)");
    // A variable of another type holds the name of the computed layer.
    NewVariable(t, script::GetType<int>(), "shifted");
    const std::size_t undoSteps = t.UndoStack().size();
    const int programsBefore = static_cast<int>(t.ProgramCount());
    g_ticks = 0;
    ASSERT_EQ(Apply(t, text), "");

    // The root layer served as it was; the other one came under a free name.
    ASSERT_NE(t.FindVariable("shifted_"), nullptr);
    EXPECT_EQ(t.Layers().size(), 2u);
    EXPECT_NE(t.FindVariable("some"), nullptr);
    EXPECT_NE(t.FindVariable("count"), nullptr);
    EXPECT_EQ(t.ScriptCodes().at("helper"), "count = count;");
    // The field program names the target's row table now.
    bool found = false;
    std::vector<script::KProgram> programs;
    t.GetAllPrograms(programs);
    for (const script::KProgram& p : programs) {
        std::ostringstream os;
        p.Print(os);
        if (os.str().find("AddField('Probe_fields'") != std::string::npos) found = true;
        EXPECT_EQ(os.str().find("Gene_fields"), std::string::npos) << os.str();
    }
    EXPECT_TRUE(found);
    // The script ran once, then waits for the recalculation.
    EXPECT_EQ(g_ticks, 1);
    Recalculate(t);
    const LayerData& shifted = static_cast<KLayerAccess*>(t.FindVariable("shifted_")->Value())->GetData();
    // The template's own program fills the root layer again before the shift.
    EXPECT_EQ(shifted.At(0, 0).value, 11.0f);
    EXPECT_EQ(static_cast<KTableInfo*>(t.FindVariable("Probe_fields")->Value())->GetFieldCount(), 1);

    // One undo takes everything back that the template added.
    EXPECT_EQ(t.UndoStack().size(), undoSteps + 1);
    t.Undo();
    EXPECT_EQ(t.FindVariable("shifted_"), nullptr);
    EXPECT_EQ(t.FindVariable("some"), nullptr);
    EXPECT_EQ(t.FindVariable("count"), nullptr);
    EXPECT_EQ(static_cast<int>(t.ProgramCount()), programsBefore);
}

// The target's own names replace the template's wherever the template's texts hold them, inside strings
// too; a target name from a data file that holds a quote and a command stays inside the string it lands
// in, and in code it becomes a quoted name.
TEST(SessionTemplate, TheTargetsNamesCannotEndAStringOfTheTemplatesPrograms) {
    testing_support::RecordingQuestions questions;
    Session source;
    Build(source, "Tarvex Session", "Gene", "Array");
    NewVariable(source, script::GetType<KLayerAccess>(), "raw");
    Command(source, "FillLayer(raw, 1.0)");
    Command(source, "AddField(Gene_fields, \"made in Tarvex Session\", \"g\")");
    const std::string text = TemplateOf(source);

    const std::string hostile = "S\"); FillLayer(raw, 99.0); AddField(Gene_fields, \"x";
    Session target;
    Build(target, hostile, "Gene", "Array");
    NewVariable(target, script::GetType<KLayerAccess>(), "raw");
    Command(target, "FillLayer(raw, 5.0)");
    ASSERT_EQ(Apply(target, text), "");
    Recalculate(target);
    const KTableInfo& genes = *static_cast<KTableInfo*>(target.FindVariable("Gene_fields")->Value());
    ASSERT_EQ(genes.GetFieldCount(), 1);
    EXPECT_EQ(genes.GetField(0).title, "made in " + hostile);
    // The template's FillLayer fills raw with 1, as its program says; nothing filled it with 99.
    EXPECT_EQ(static_cast<KLayerAccess*>(target.FindVariable("raw")->Value())->GetData().At(0, 0).value,
              1.0f);
}

TEST(SessionTemplate, AFailedApplyLeavesTheTargetAsItWas) {
    testing_support::RecordingQuestions questions;
    Exporter e;
    std::string text = TemplateOf(e.s);
    // The subset must exist in the target now; the layers before it are made first and must go again.
    ReplaceAll(text, "<Subset Name=\"some\" Blocked=\"0\"/>", "<Subset Name=\"some\" Blocked=\"1\"/>");
    Session t;
    Build(t, "Tarvex Session", "Gene", "Array");
    NewVariable(t, script::GetType<KLayerAccess>(), "raw");
    const std::vector<std::string> before = VisibleNames(t);
    const std::size_t programs = t.ProgramCount();
    const std::size_t undoSteps = t.UndoStack().size();
    EXPECT_EQ(Apply(t, text), "Unknown variable 'some' encountered during loading.\nThe template works on the "
                              "subset 'some', which this session lacks; nothing of the template was applied.\n");
    EXPECT_EQ(VisibleNames(t), before);
    EXPECT_EQ(t.ProgramCount(), programs);
    EXPECT_EQ(t.Layers().size(), 1u);
    EXPECT_EQ(t.UndoStack().size(), undoSteps);

    // Without the root layer the apply fails at once.
    Session bare;
    Build(bare, "Tarvex Session", "Gene", "Array");
    EXPECT_EQ(Apply(bare, TemplateOf(e.s)).rfind("Unknown variable 'raw' encountered during loading.\nThe "
                                                 "template works on the layer 'raw'", 0),
              0u);
    EXPECT_TRUE(bare.Layers().empty());
}

// A template that reads a layer, a subset and a variable that the target lacks names all three in its one
// refusal, whichever comes first in the file, and takes nothing in.
TEST(SessionTemplate, ARefusalNamesEverythingTheSessionLacks) {
    testing_support::RecordingQuestions questions;
    Exporter e;
    std::string text = TemplateOf(e.s);
    ReplaceAll(text, "<Subset Name=\"some\" Blocked=\"0\"/>", "<Subset Name=\"some\" Blocked=\"1\"/>");
    ReplaceAll(text, "<Variable Name=\"count\" Blocked=\"0\">", "<Variable Name=\"count\" Blocked=\"1\">");
    Session bare;
    Build(bare, "Tarvex Session", "Gene", "Array");
    const std::vector<std::string> before = VisibleNames(bare);
    EXPECT_EQ(
        Apply(bare, text),
        "Unknown variable 'raw', 'some', 'count' encountered during loading.\nThe template works on the "
        "layer 'raw', the subset 'some' and the variable 'count', which this session lacks; nothing of "
        "the template was applied.\n");
    EXPECT_EQ(VisibleNames(bare), before);
    EXPECT_TRUE(bare.Layers().empty());

    // The session that has the layer lacks the other two.
    Session some;
    Build(some, "Tarvex Session", "Gene", "Array");
    NewVariable(some, script::GetType<KLayerAccess>(), "raw");
    EXPECT_EQ(
        Apply(some, text),
        "Unknown variable 'some', 'count' encountered during loading.\nThe template works on the subset "
        "'some' and the variable 'count', which this session lacks; nothing of the template was "
        "applied.\n");
}

// Applied from its file, a template that the session cannot take leaves the session's calculation as it
// was: still in its initialisation phase with its programs unblocked, or in its recalculation mode, and
// the template's programs never counted as the file's to be trusted.
TEST(SessionTemplate, AFailedApplyFromAFileLeavesTheCalculationModeAsItWas) {
    testing_support::RecordingQuestions questions;
    const std::filesystem::path folder = testing_support::TestTempDir();
    Exporter e;
    std::string error;
    ASSERT_TRUE(SaveTemplate(e.s, folder / "zt.tpl", &error)) << error;
    for (const bool initialising : {true, false}) {
        SCOPED_TRACE(initialising ? "in the initialisation phase" : "in recalculation mode 2");
        Session t;
        AddTemplateFunctions(t);
        t.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", true);
        Command(t, "CreateSession(5, 3, \"Gene\", \"Array\")");
        if (!initialising) {
            t.EndInitialisationPhase();
            t.SetRecalcMode(2);
        }
        const int mode = t.GetRecalcMode();
        const int results = t.GetResultsModeSetting();
        const std::size_t programs = t.ProgramCount();
        std::string opened;
        SetDocumentHooks({[&](Session&, const std::string& file) { opened = file; }, {}});
        const DocumentLoadResult applied = ApplyTemplateFile(t, folder / "zt.tpl");
        SetDocumentHooks({});
        EXPECT_FALSE(applied.ok);
        EXPECT_NE(applied.error.find("the layer 'raw', which this session lacks"), std::string::npos) << applied.error;
        EXPECT_EQ(t.IsInitialisationPhase(), initialising);
        EXPECT_EQ(t.GetRecalcMode(), mode);
        EXPECT_EQ(t.GetResultsModeSetting(), results);
        EXPECT_EQ(t.ProgramCount(), programs);
        std::vector<script::KProgram> all;
        t.GetAllPrograms(all);
        for (const script::KProgram& p : all)
            EXPECT_EQ(p.Info().Blocked, !initialising);
        EXPECT_EQ(opened, "");
        EXPECT_FALSE(t.IsLoading());
    }
}

// A template file damaged past its variables is refused, and the session is no longer reading a file:
// its scripts run as the person's again.
TEST(SessionTemplate, ATemplateFileDamagedInItsProgramsLeavesTheSessionNotLoading) {
    testing_support::RecordingQuestions questions;
    Exporter e;
    const std::string text = TemplateOf(e.s);
    const std::size_t programs = text.find("<Programs>");
    ASSERT_NE(programs, std::string::npos);
    const std::filesystem::path path = testing_support::TestTempDir() / "cut.tpl";
    std::ofstream(path, std::ios::binary) << text.substr(0, programs + std::string("<Programs>").size() + 12);
    Exporter t;
    const std::size_t before = t.s.ProgramCount();
    const DocumentLoadResult applied = ApplyTemplateFile(t.s, path);
    EXPECT_FALSE(applied.ok);
    EXPECT_FALSE(applied.error.empty());
    EXPECT_FALSE(t.s.IsLoading());
    EXPECT_EQ(t.s.ProgramCount(), before);
}

TEST(SessionTemplate, AProgramThatDoesNotCompileIsReportedAndSkipped) {
    testing_support::RecordingQuestions questions;
    Exporter e;
    std::string text = TemplateOf(e.s);
    ReplaceAll(text, "&apos;count&apos; = 3", "&apos;count&apos; = = 3");
    Session t;
    Build(t, "Tarvex Session", "Gene", "Array");
    NewVariable(t, script::GetType<KLayerAccess>(), "raw");
    ASSERT_EQ(Apply(t, text), "");
    EXPECT_FALSE(questions.asked.empty());
    // The other programs are there: the shifted layer is made by its own.
    Recalculate(t);
    ASSERT_NE(t.FindVariable("shifted"), nullptr);
    EXPECT_EQ(static_cast<KLayerAccess*>(t.FindVariable("shifted")->Value())->GetData().At(0, 0).value,
              11.0f);
}

TEST(SessionTemplate, AddTemplateVariableFindsCreatesOrRefuses) {
    Session s;
    Build(s, "Tarvex Session", "Gene", "Array");
    NewVariable(s, script::GetType<KLayerAccess>(), "l");
    NewVariable(s, script::GetType<int>(), "m");
    NewVariable(s, script::GetType<float>(), "m_");
    EXPECT_EQ(AddTemplateVariable(s, "l", script::GetType<KLayerAccess>(), true), nullptr);
    EXPECT_EQ(AddTemplateVariable(s, "l", script::GetType<KLayerAccess>(), false), nullptr);
    EXPECT_THROW(AddTemplateVariable(s, "m", script::GetType<KLayerAccess>(), true), KError);
    script::VariableRecord* made = AddTemplateVariable(s, "m", script::GetType<KLayerAccess>(), false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "m__");
}

TEST(SessionTemplate, FilesAreRefusedInTheInitialisationPhaseAndApplyLeavesIt) {
    testing_support::RecordingQuestions questions;
    const std::filesystem::path folder = testing_support::TestTempDir();
    Session fresh;
    AddTemplateFunctions(fresh);
    fresh.RecordCreation("Tarvex Session", 5, 3, "Gene", "Array", true);
    std::string error;
    EXPECT_FALSE(SaveTemplate(fresh, folder / "a.tpl", &error));
    // The system's text, and the way on after it.
    EXPECT_EQ(error.rfind("You cannot store a template in initialization faze.\n", 0), 0u) << error;
    EXPECT_NE(error.find("Edit > Set Calculation Mode"), std::string::npos) << error;

    Exporter e;
    ASSERT_TRUE(SaveTemplate(e.s, folder / "a.tpl", &error)) << error;
    Session t;
    AddTemplateFunctions(t);
    t.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", true);
    Command(t, "CreateSession(5, 3, \"Gene\", \"Array\")");
    ActionList actions;
    Declare(t, script::GetType<KLayerAccess>(), "raw", actions);
    std::string opened;
    SetDocumentHooks({[&](Session&, const std::string& file) { opened = file; }, {}});
    g_ticks = 0;
    const DocumentLoadResult applied = ApplyTemplateFile(t, folder / "a.tpl");
    SetDocumentHooks({});
    ASSERT_TRUE(applied.ok) << applied.error;
    // The file's programs lost their trust before its script ran, once.
    EXPECT_EQ(opened, (folder / "a.tpl").string());
    EXPECT_EQ(g_ticks, 1);
    EXPECT_FALSE(t.IsInitialisationPhase());
    EXPECT_EQ(t.GetResultsModeSetting(), 1);
    EXPECT_FALSE(t.IsLoading());
    EXPECT_NE(t.FindVariable("shifted"), nullptr);
    EXPECT_FALSE(ApplyTemplateFile(t, folder / "none.tpl").ok);
}
