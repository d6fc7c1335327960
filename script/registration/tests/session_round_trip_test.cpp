// A session made the way a person makes one (an import of a downloaded file, commands that dialogs build,
// typed commands, a script run from a file) is saved, opened in a fresh session and saved again: the two
// documents are the same bytes, in one process and in two, and a second round gives the first round's bytes.
// The queries that commands carry print as they print once read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "foundation/testing/document_compare.h"
#include "foundation/testing/temp_dir.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/xml_text.h"
#include "query/composite_query.h"
#include "query/index_set_query.h"
#include "query/kquery.h"
#include "query/leaves/limit_fold_change_query.h"
#include "query/leaves/pattern_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/string_query.h"
#include "query/trivial_query.h"
#include "script/builtins/document_hooks.h"
#include "script/builtins/script_running_functions.h"
#include "script/core/calculator.h"
#include "script/core/program_builder.h"
#include "script/core/ref_table.h"
#include "script/registration/tests/registration_test_support.h"
#include "session/curve_list.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/selection_type.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/session_document.h"
#include "session/table_info.h"

namespace session_round_trip {
namespace {

namespace fs = std::filesystem;
using testing_support::FileBytes;
using testing_support::FirstDifference;

// A series-matrix download: description lines, the begin marker, quoted titles, the end marker, a byte-order
// mark and Windows line ends.
const char kDownload[] = "\xEF\xBB\xBF!Series_title\t\"Liver & spleen <time course>\"\r\n"
                         "!Series_summary\t\"Three probes over four arrays\"\r\n"
                         "!series_matrix_table_begin\r\n"
                         "\"ID_REF\"\t\"Gene symbol\"\t\"day 0\"\t\"day 1\"\t\"day 2\"\t\"day 4\"\r\n"
                         "\"p1\"\t\"Alb\"\t1.5\t2.5\t3\t8\r\n"
                         "\"p2\"\t\"Ttr \xC3\xA9\"\t4\t3.25\t2\t1\r\n"
                         "\"p3\"\t\"Apoa1\"\t0.5\t0.75\t6\t7\r\n"
                         "\"p4\"\t\"Cd3e\"\t9\t8\t7\t6.5\r\n"
                         "!series_matrix_table_end\r\n";

// A script file as a person keeps one beside the data: declarations, a new layer computed from the layers
// the session has, a variable of the session assigned and a field filled.
const char kScript[] = "// The doubled values and a count of the rows.\r\n"
                       "layer *source = LayerByName(\"expressMatrix\");\r\n"
                       "CreateLayer(\"doubled\");\r\n"
                       "layer *doubled = LayerByName(\"doubled\");\r\n"
                       "doubled = source * 2.0;\r\n"
                       "integer *rows = CreateInt(\"row count\");\r\n"
                       "rows = RowGetCount();\r\n"
                       "string *note = CreateString(\"note\");\r\n"
                       "note = \"made by ~\"script~\" & <file>\";\r\n"
                       "RowSetField(2, RowAddField(\"Remark\"), \"tab\there, quote ~\" and \xC3\xA9\");\r\n"
                       "rows\r\n";

import::ExperimentDesign Design(const fs::path& data){import::Format format;
format.Name = "Series matrix";
format.FileType = import::FileKind::Merged;
format.SkipLine = 1;
format.SkipDescription = true;
format.MergedFieldCounter = 2;
format.CountQuant = 1;
format.ReadGeneTitle = true;
format.ReadArrayTitle = true;
import::ExperimentDesign design;
design.Name = "Time course";
design.Format = import::WriteXmlText(format);
design.Filename = data.string();
return design;
} // namespace

// A session of the workbench: the whole library, runscript, and what the frame does around a command.
struct WorkSession : testing_support::LibraryInstalled {
    WorkSession() {
        script::InstallDocumentHooks();
        script::RegisterRunScriptFunction(s.UserScope(), &s);
    }

    // A command as the frame runs one: its undo step made before the run; kept as a program of the
    // session when it assigns a variable, and followed by the recalculation of what depends on it.
    void Run(script::KProgram program) {
        auto action = std::make_shared<session::NewScriptAction>(s, std::vector<script::KProgram>{program});
        {
            // As on the calculation's worker: the program is the one this thread runs.
            const script::Calculator::ThreadRunsProgram runs(program);
            ASSERT_TRUE(s.RunProgram(program)) << Printed(program);
        }
        script::VariableList assigned;
        program.GetAssignedVariables(assigned);
        if (!assigned.empty()) {
            ASSERT_TRUE(s.AddProgram(program)) << Printed(program);
            program.Info().UpToDate = true;
            s.RecordAction(action);
            if (s.GetRecalcMode() != 2) Recalculate();
        }
        s.RecalculateHistograms(ProgressLink());
    }
    void Recalculate() {
        struct Steps : script::RecalcProgress {
            void StepStarted(std::size_t) override {}
            void StepDone(std::size_t) override {}
            CalculationInterfaceBase* Context() override { return nullptr; }
        } steps;
        script::ProgramStack stack;
        s.MakeProgramStack(stack);
        if (stack.empty()) return;
        s.RunningFlag()->store(true);
        s.Recalc(steps, stack);
        s.RunningFlag()->store(false);
    }
    // A command typed into Add Command.
    void Typed(const std::string& text) {
        script::KProgram p = s.NewProgram();
        ASSERT_NO_THROW(p.SetSource(text)) << text;
        Run(p);
    }
    // A variable made in the variable dialog, then the command that fills it, as one undo step.
    void Declare(const script::KType* type, const std::string& name, const std::string& text) {
        script::VariableRecord* v = s.CreateVariable(type, name);
        ASSERT_NE(v, nullptr) << name;
        s.InstallByType(*v);
        session::ActionList actions{std::make_shared<session::NewVarAction>(s, *v)};
        script::KProgram p = s.NewProgram();
        ASSERT_NO_THROW(p.SetSource(text)) << text;
        actions.push_back(std::make_shared<session::NewScriptAction>(s, std::vector<script::KProgram>{p}));
        ASSERT_TRUE(s.AddProgram(p)) << text;
        s.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
        ASSERT_TRUE(s.RunProgram(p)) << text;
        s.RecalculateHistograms(ProgressLink());
    }
    static std::string Printed(const script::KProgram& p) {
        std::ostringstream os;
        p.Print(os);
        return os.str();
    }

    session::Session s;
    // The frame's graphic parameters of the matrix, saved after the session.
    session::MatrixRepr graphics;
};

// The calculation mode the session is made in: static throughout, dynamic from the import on, or dynamic
// from after the commands, which keeps the starting values of what they assign, the variables they
// declare themselves among them.
enum class Mode { Static, Dynamic, DynamicAfterCommands };

// Builds the session: every step a person takes is one command, made as the workbench makes it.
void MakeSession(WorkSession& w, const fs::path& folder, Mode mode) {
    session::Session& s = w.s;
    const fs::path data = folder / "GSE0000_series_matrix.txt";
    const fs::path script = folder / "double.tqs";
    std::ofstream(data, std::ios::binary) << kDownload;
    std::ofstream(script, std::ios::binary) << kScript;

    // The import wizard's command into a new session.
    {
        script::KProgram program = s.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction("ImportString");
        builder.PushString(import::WriteXmlText(Design(data)));
        ASSERT_TRUE(builder.Finish());
        s.InsertProgram(program);
        ASSERT_TRUE(s.RunProgram(program));
        s.RecalculateHistograms(ProgressLink());
    }
    ASSERT_EQ(s.RowCount(), 4u);
    ASSERT_EQ(s.ColumnCount(), 4u);
    if (mode == Mode::Dynamic) {
        s.EndInitialisationPhase();
        s.SetRecalcMode(0);
    }
    // Layer > New and a layer calculation as their dialogs build them.
    for (const char* name : {"standardised", "ratio"}) {
        script::KProgram program = s.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction("CreateLayer");
        builder.PushString(name);
        ASSERT_TRUE(builder.Finish());
        w.Run(program);
    }
    // The normalisation dialog: each row centred on its median and scaled by its deviation.
    {
        script::KProgram program = s.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction("NormalizeRow");
        builder.PushVariable("standardised");
        builder.PushVariable("expressMatrix");
        builder.PushFunction("RowMedian");
        builder.PushVariable("expressMatrix");
        builder.PushVariable("Complete set");
        builder.PushInt(50);
        builder.PushFunction("RowDev");
        builder.PushVariable("expressMatrix");
        builder.PushVariable("Complete set");
        ASSERT_TRUE(builder.Finish());
        w.Run(program);
    }
    // Typed commands: a layer formula, subsets, groups, fields with texts, a command with declarations.
    w.Typed("'ratio' = 'expressMatrix' / 2.0");
    w.Declare(script::GetType<session::KSubsetAccess>(), "early days",
              "MakeSubset('early days', 'Complete set', SetQuery(1, 2, 3), SetQuery(1, 2))");
    w.Typed("GroupAdd(\"high & <low>\", SetQuery(1, 4)); GroupAdd(\"rest\", SetQuery(2, 3))");
    w.Typed("integer field = RowAddField(\"Note ~\"quoted~\"\"); RowSetField(1, field, \"a <b> & c ~ d\"); "
            "RowSetField(3, field, \"caf\xC3\xA9\")");
    w.Typed(
        "float factor = 1.5;\ninteger i;\nfor i = 1 to 2 do {\n  SetDataVal(LayerByName(\"ratio\"), i, 1, "
        "factor * i);\n}");
    w.Typed("integer k; k = 7; k");
    w.Typed("CreateLayer(\"dbl\")");
    w.Typed("float f = 2.0; layer *d = LayerByName(\"dbl\"); layer *e = LayerByName(\"expressMatrix\"); d = "
            "e * f");
    // A selection from the query dialog: the rows whose symbol has an "a" and whose values lie in a range.
    {
        auto both = std::make_unique<quon::Tquery_and>();
        both->AddChild(
            std::make_unique<KStringQuery>(s.GetTableInfo(true)->GetVariable(), "a", 1, false, true));
        both->AddChild(std::make_unique<KValueQuery>(s.FindVariable("Complete set"),
                                                     s.FindVariable("expressMatrix"), true, 0.0f, 100.0f, 0));
        session::KSelection& selection = *s.GetSelection(true);
        selection.Backup();
        selection.Select(std::move(both), session::KSelection::kReplace);
        script::KProgram program = s.MakeSelectProgram(true);
        ASSERT_TRUE(program.IsDefined());
        w.Run(program);
    }
    // The cluster analysis dialog's command.
    {
        script::KProgram program = s.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction("CalculateDendro");
        builder.PushVariable("Complete set");
        builder.PushVariable("standardised");
        builder.PushFunction("clustAlgoFunc_0");
        builder.PushFunction("clustMetricFunc_0");
        ASSERT_TRUE(builder.Finish());
        w.Run(program);
    }
    // More analyses whose results the session keeps: the arrays' tree, a partitioning, the principal
    // components and a map.
    w.Typed("CalculateColDendro('Complete set', 'standardised', clustAlgoFunc_2, clustMetricFunc_1)");
    w.Typed("CalculatePart('Complete set', 'expressMatrix', 2, 1, 0.5, 0.1)");
    w.Typed(
        "CalculatePca('Complete set', 'expressMatrix', pcaQuantFunc_1, pcaMeanRowFunc_0, pcaStddevRowFunc_0, "
        "pcaMeanColFunc_1, pcaStddevColFunc_0)");
    w.Typed("CalculateSOM('Complete set', 'expressMatrix', 2, 1)");
    // A command that reads the results of two analyses (in static mode the frame calculates them).
    if (mode == Mode::Dynamic)
        w.Declare(script::GetType<float>(), "summary",
                  "'summary' = GetRowSomDimX('Complete set', 'expressMatrix') + CountCompPCA('Complete set', "
                  "'expressMatrix')");
    // Variables of the variable dialog: a subset of arrays, a query, a vector, a text with comments.
    w.Declare(script::GetType<session::KSubsetAccess>(), "late arrays",
              "MakeSubset('late arrays', 'Complete set', TrivialQuery, SetQuery(3, 4))");
    w.Declare(script::GetType<KQuery>(), "wanted", "'wanted' = SetQuery(1, 2) AND not(SetQuery(2))");
    w.Declare(script::GetType<RefTable>(), "weights", "'weights' = MakeVector(1.5, 0.25, -2, 0)");
    w.Declare(script::GetType<std::string>(), "title",
              "'title' = \"Liver ~\"time~\" & <course>\"; SetVarComment(\"title\", \"shown <above> & "
              "~\"kept~\"\"); "
              "SetHiddenVarComment(\"title\", \"caf\xC3\xA9\")");
    w.Typed("ColGroupAdd(\"early\", SetQuery(1, 2))");
    // A stored profile of the rows and one of the columns.
    for (const bool rows : {true, false}) {
        script::KProgram program = s.NewProgram();
        ASSERT_NO_THROW(program.SetSource(rows ? "Row(LayerByName(\"standardised\"), 2)"
                                               : "Column(LayerByName(\"expressMatrix\"), 3)"));
        ASSERT_TRUE(s.AddProgram(program));
        ASSERT_TRUE(s.RunProgram(program));
        session::CurveItem curve(program, rows ? 255 : 65280, true);
        s.NamedCurves(rows).Add(curve);
    }
    // Run Script on the file: the runscript command that stays in the session with the script's text.
    {
        script::KProgram program = s.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction("runscript");
        builder.PushString(script.string());
        builder.PushString("");
        ASSERT_TRUE(builder.Finish());
        w.Run(program);
        ASSERT_TRUE(program.Info().IsScript);
    }
    if (mode == Mode::DynamicAfterCommands) {
        s.EndInitialisationPhase();
        s.SetRecalcMode(0);
    }
    // One more command declaring what it works with, under a name an earlier one declares too.
    w.Typed("float g = 3.0; layer *d = LayerByName(\"dbl\"); d = d * g");
    s.GetTableInfo(true)->SetKeyField(0);
    // What the person looks at: a layer and a subset in the matrix, flipped and zoomed.
    w.graphics.Attach(s.GetTableInfo(true), s.GetTableInfo(false));
    w.graphics.SetLayer(s.FindVariable("standardised"));
    w.graphics.SetSubset(s.FindVariable("early days"));
    w.graphics.Transpose();
    w.graphics.RowBlock().ZoomIn();
}

// Set for this test program run by the test itself, in a process of its own: the folder to make the
// session in.
const char kChildFolder[] = "TARVEX_ROUND_TRIP_FOLDER";

// The document a save gives: the session, then the graphic parameters, as the frame writes it.
std::string Saved(WorkSession& w, const fs::path& file) {
    std::string error;
    EXPECT_TRUE(session::SaveSessionDocument(w.s, file, &error, [&w](XmlWriter& writer) {
        w.graphics.WriteXml(writer);
    })) << error;
    return FileBytes(file);
}

// The document of a fresh session that opened the file, as File > Load opens one, and saved it again; with
// `recount`, after the histograms were brought up to date, as the frame does when nothing is left to run.
std::string OpenedAndSaved(const fs::path& from, const fs::path& to, bool recount = true) {
    WorkSession opened;
    const session::DocumentLoadResult load =
        session::LoadSessionDocument(opened.s, from, [&opened](XmlReader& r) {
            opened.graphics.Attach(opened.s.GetTableInfo(true), opened.s.GetTableInfo(false));
            opened.graphics.ReadXml(r, opened.s.QueryView());
        });
    EXPECT_TRUE(load.ok) << load.error;
    // The recalculation the frame starts after every load.
    opened.Recalculate();
    if (recount) opened.s.RecalculateHistograms(ProgressLink());
    return Saved(opened, to);
}

// A load runs every script program once more, as the document's rule is: it counts the run and times it.
// That is all an open may change in a document.
std::string WithoutScriptRuns(const std::string& document) {
    static const std::regex runs("(<Program [^>]*)ExecutionTime=\"[0-9]+\" ExecutionCounter=\"[0-9]+\"( "
                                 "Counter=\"[0-9]+\" IsScript=\"1\")");
    return std::regex_replace(document, runs, "$1$2");
}

// Sessions made apart differ in the milliseconds their calculations took, and only there.
std::string WithoutTimes(const std::string& document) {
    static const std::regex times(" (ExecutionTime|Time)=\"[0-9]+\"");
    return std::regex_replace(document, times, " $1=\"\"");
}

std::string MadeAndSaved(const fs::path& folder, Mode mode, const fs::path& file) {
    WorkSession made;
    MakeSession(made, folder, mode);
    return Saved(made, file);
}

// The session made by another run of this test program, in the same folder: its own process, where memory
// and hashing start afresh.
std::string MadeInAnotherProcess(const fs::path& folder) {
    const testing::TestInfo* running = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + running->test_suite_name() + "." + running->name();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {self, filter};
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    environment.push_back(std::string(kChildFolder) + "=" + folder.string());
    std::vector<char*> argv, envp;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Its report stays out of this test's; a failure shows as its exit status.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &quiet, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return "no process";
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the other process failed";
    return FileBytes(folder / "child.tvs");
}

class SessionRoundTrip : public testing::TestWithParam<Mode> {
protected:
    // A folder of the test's own, gone however the test ends.
    void SetUp() override { folder_ = testing_support::TestTempDir(); }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_P(SessionRoundTrip, ASavedSessionOpensAndSavesTheSameBytes) {
    if (const char* other = std::getenv(kChildFolder)) {
        MadeAndSaved(other, GetParam(), fs::path(other) / "child.tvs");
        return;
    }
    const fs::path& folder = folder_;
    const std::string first = MadeAndSaved(folder, GetParam(), folder / "made.tvs");
    ASSERT_FALSE(HasFailure());
    const std::string again = OpenedAndSaved(folder / "made.tvs", folder / "again.tvs");
    EXPECT_TRUE(WithoutScriptRuns(first) == WithoutScriptRuns(again))
        << FirstDifference(WithoutScriptRuns(first), WithoutScriptRuns(again));
    // A second round gives what the first gave: the opened document is a fixed point.
    const std::string third = OpenedAndSaved(folder / "again.tvs", folder / "third.tvs");
    EXPECT_TRUE(WithoutScriptRuns(third) == WithoutScriptRuns(again))
        << FirstDifference(WithoutScriptRuns(again), WithoutScriptRuns(third));
    // The same session made again in this process, where memory is laid out otherwise, and in another
    // process saves the same.
    const std::string remade = MadeAndSaved(folder, GetParam(), folder / "remade.tvs");
    EXPECT_TRUE(WithoutTimes(remade) == WithoutTimes(first)) << FirstDifference(first, remade);
    const std::string elsewhere = MadeInAnotherProcess(folder);
    EXPECT_TRUE(WithoutTimes(elsewhere) == WithoutTimes(first)) << FirstDifference(first, elsewhere);
    // The Run Script command of the file is the call it was: run again, it tells its script's result.
    {
        WorkSession opened;
        ASSERT_TRUE(session::LoadSessionDocument(opened.s, folder / "made.tvs").ok);
        std::vector<script::KProgram> programs;
        opened.s.GetAllPrograms(programs);
        const auto run = std::find_if(programs.begin(), programs.end(),
                                      [](const script::KProgram& p) { return p.Info().IsScript; });
        ASSERT_NE(run, programs.end());
        script::KProgram program = *run;
        EXPECT_TRUE(opened.s.RunProgram(program));
        const script::KObject* result = script::ScriptResultOf(program);
        EXPECT_EQ(result ? script::ScriptResultText(*result) : "no result", "4");
    }
}

// The document as another program writes it: declared UTF-8, its characters in UTF-8.
std::string DeclaredUtf8(const std::string& latin1) {
    std::string text = latin1;
    const std::string declared = "encoding=\"ISO-8859-1\"";
    const std::size_t at = text.find(declared);
    if (at != std::string::npos) text.replace(at, declared.size(), "encoding=\"UTF-8\"");
    std::string utf8;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// The same document declared UTF-8 opens to the same session as the one this program writes: its names past
// ASCII, its results and the histograms of every layer and subset, a layer of no values yet among them, are
// what they were, whether the histograms are brought up to date after the open or not.
TEST_P(SessionRoundTrip, ADocumentDeclaredUtf8OpensAndSavesAsItsOwnForm) {
    const fs::path& folder = folder_;
    WorkSession made;
    MakeSession(made, folder, GetParam());
    made.Typed("CreateLayer(\"n\xC3\xB6rm \xC2\xB5\")");
    made.Typed("'n\xC3\xB6rm \xC2\xB5' = 'expressMatrix' * 3.0");
    made.Typed("CreateLayer(\"leer \xC3\xA9\")");
    made.Declare(script::GetType<session::KSubsetAccess>(), "sp\xC3\xA4t",
                 "MakeSubset('sp\xC3\xA4t', 'Complete set', SetQuery(2, 4), SetQuery(3, 4))");
    ASSERT_FALSE(HasFailure());
    const std::string first = Saved(made, folder / "made.tvs");
    const std::string utf8 = DeclaredUtf8(first);
    ASSERT_NE(utf8, first) << "the document holds characters past ASCII";
    std::ofstream(folder / "utf8.tvs", std::ios::binary) << utf8;
    for (const char* file : {"made.tvs", "utf8.tvs"})
        for (const bool recount : {true, false}) {
            SCOPED_TRACE(std::string(file) + (recount ? ", histograms recounted" : ", as opened"));
            const std::string again = OpenedAndSaved(folder / file, folder / "again.tvs", recount);
            EXPECT_TRUE(WithoutScriptRuns(first) == WithoutScriptRuns(again))
                << FirstDifference(WithoutScriptRuns(first), WithoutScriptRuns(again));
        }
}

// Undo and Redo run the programs again: they count and time the runs, and nothing else may differ.
std::string WithoutRuns(const std::string& document) {
    static const std::regex runs(" (ExecutionTime|ExecutionCounter|Time)=\"[0-9]+\"");
    return std::regex_replace(document, runs, " $1=\"\"");
}

// Edit Command on the command the normalisation dialog built, as the matrix window's Edit Variable takes it
// (the person's text compiled into a renewed program, checked in place of the old one), then Undo and Redo:
// undone, the session saves what it saved before the edit, the command the one call it was; redone, what it
// saved after the edit, the command the text the person typed.
TEST_P(SessionRoundTrip, AnEditedCommandUndoneAndRedoneSavesAsBeforeAndAfterTheEdit) {
    const fs::path& folder = folder_;
    WorkSession w;
    MakeSession(w, folder, GetParam());
    ASSERT_FALSE(HasFailure());
    session::Session& s = w.s;
    const std::string before = Saved(w, folder / "before.tvs");
    std::vector<script::KProgram> programs;
    s.GetAllPrograms(programs);
    const auto made = std::find_if(programs.begin(), programs.end(), [](const script::KProgram& p) {
        return WorkSession::Printed(p).rfind("NormalizeRow(", 0) == 0;
    });
    ASSERT_NE(made, programs.end());
    script::KProgram program = *made;
    const std::string built = WorkSession::Printed(program);
    ASSERT_EQ(built.find(';'), std::string::npos) << "the builder's one call: " << built;
    const std::size_t percent = built.find(", 50)");
    ASSERT_NE(percent, std::string::npos) << built;
    const std::string typed = built.substr(0, percent) + ", 25)" + built.substr(percent + 5);

    script::KProgram trial = program.Renewed();
    ASSERT_NO_THROW(trial.SetSource(typed));
    ASSERT_TRUE(s.ValidateProgram(trial, program));
    program.TakeCompiled(trial);
    s.RebuildVariableIndex();
    s.InvalidateAfter(program);
    s.RecordAction(std::make_shared<session::EditScriptAction>(s, program, built));
    const auto settled = [&w] {
        w.Recalculate();
        w.s.RecalculateHistograms(ProgressLink());
    };
    settled();
    const std::string edited = Saved(w, folder / "edited.tvs");
    ASSERT_NE(WithoutRuns(edited), WithoutRuns(before));

    s.Undo();
    settled();
    EXPECT_EQ(WorkSession::Printed(program), built);
    const std::string undone = Saved(w, folder / "undone.tvs");
    EXPECT_TRUE(WithoutRuns(undone) == WithoutRuns(before))
        << FirstDifference(WithoutRuns(before), WithoutRuns(undone));
    s.Redo();
    settled();
    const std::string redone = Saved(w, folder / "redone.tvs");
    EXPECT_TRUE(WithoutRuns(redone) == WithoutRuns(edited))
        << FirstDifference(WithoutRuns(edited), WithoutRuns(redone));
}

// What the person sees of the commands that declare their own variables: the commands Edit Layer and the
// Information Window list for the layer they fill, and every starting value kept, with the command that
// declares its variable when one does.
std::string Listing(session::Session& s) {
    std::ostringstream os;
    os << "dbl:";
    if (const script::VariableInfo* info = s.GetVarInfo(s.FindVariable("dbl")))
        for (const script::KProgram& p : info->writers)
            os << " " << p.Counter() << (p.Info().Blocked ? " (blocked)" : "");
    os << "\n";
    std::vector<script::KProgram> programs;
    s.GetAllPrograms(programs);
    for (const script::InitialValue& entry : s.InitialValues()) {
        os << "starting value of " << (entry.variable ? entry.variable->name : "?");
        for (const script::KProgram& p : programs)
            if (entry.variable && p.LocalScope().FindLocalVariable(entry.variable->name) == entry.variable)
                os << " of command " << p.Counter();
        os << (entry.IsCopied ? ", kept" : "") << "\n";
    }
    return os.str();
}

// Opened, the session tells nothing about its own contents, and lists the commands that declare their own
// variables and every starting value as the saved one did.
TEST_P(SessionRoundTrip, ASavedSessionOpensUntoldWithItsCommandsAndStartingValues) {
    const fs::path& folder = folder_;
    WorkSession made;
    MakeSession(made, folder, GetParam());
    ASSERT_FALSE(HasFailure());
    Saved(made, folder / "made.tvs");
    // The layer's two commands, the first blocked when dynamic calculation began after it.
    const script::VariableInfo* dbl = made.s.GetVarInfo(made.s.FindVariable("dbl"));
    ASSERT_TRUE(dbl && dbl->writers.size() == 2u);
    EXPECT_EQ(dbl->writers[0].Info().Blocked, GetParam() == Mode::DynamicAfterCommands);
    const std::string listing = Listing(made.s);
    if (GetParam() == Mode::DynamicAfterCommands)
        for (const char* kept : {"starting value of k of command ", "starting value of d of command "})
            EXPECT_NE(listing.find(kept), std::string::npos) << kept << " in\n" << listing;
    WorkSession opened;
    const session::DocumentLoadResult load = session::LoadSessionDocument(opened.s, folder / "made.tvs");
    EXPECT_TRUE(load.ok);
    EXPECT_EQ(load.error, "");
    EXPECT_EQ(Listing(opened.s), listing);
    opened.Recalculate();
    EXPECT_EQ(Listing(opened.s), listing);
}

// What the person sees of every variable's commands, and what the engine derives from the same lists: the
// commands Edit Variable and the Information Window's Script tab list for it, the commands that read it, and
// the Dependencies and Affects tabs with their depths.
std::string EveryListing(session::Session& s) {
    const auto numbers = [](const std::vector<script::KProgram>& programs) {
        std::string text;
        for (const script::KProgram& p : programs)
            text += " " + std::to_string(p.Counter());
        return text;
    };
    const auto walked = [](const script::DependencyList& list) {
        std::vector<std::string> entries;
        for (const script::DependencyEntry& e : list)
            entries.push_back(e.variable->name + " at " + std::to_string(e.depth));
        std::sort(entries.begin(), entries.end());
        std::string text;
        for (const std::string& e : entries)
            text += " '" + e + "'";
        return text;
    };
    std::vector<script::VariableRecord*> variables;
    s.ListVariables(variables);
    std::ostringstream os;
    for (script::VariableRecord* v : variables) {
        const script::VariableInfo* info = s.GetVarInfo(v);
        std::vector<script::KProgram> readers;
        s.CollectReaders(readers, *v);
        script::DependencyList inputs, affects;
        s.CollectInputsOf(inputs, *v, true);
        s.CollectDependents(affects, *v, false, true);
        os << v->name << ": commands" << (info ? numbers(info->writers) : "") << "; read by"
           << numbers(readers) << "; dependencies" << walked(inputs) << "; affects" << walked(affects)
           << "\n";
    }
    return os.str();
}

// A recalculation: what it runs, in its order, and the listing afterwards.
std::string Recalculated(WorkSession& w) {
    script::ProgramStack stack;
    w.s.MakeProgramStack(stack);
    std::string runs = "runs:";
    for (const script::KProgram& p : stack)
        runs += " " + std::to_string(p.Counter());
    w.Recalculate();
    w.s.RecalculateHistograms(ProgressLink());
    return runs + "\n" + EveryListing(w.s);
}

// A change after the open: a command that recalculates the imported layer.
std::string Changed(WorkSession& w) {
    script::KProgram program = w.s.NewProgram();
    EXPECT_NO_THROW(program.SetSource("'expressMatrix' = 'expressMatrix' + 1.0"));
    EXPECT_TRUE(w.s.AddProgram(program));
    return Recalculated(w);
}

// Saved and opened, a session lists for every variable what it listed before the save: the import command,
// the commands that find their layers by a name written in them and by one they build, the Run Script
// command, and a command edited and not run since, which still counts what its old text found; also once
// the removal of a layer is undone. The recalculation the frame starts after the open, and a change after
// it, run the same commands into the same values as in the session that was saved.
TEST_P(SessionRoundTrip, ASavedSessionOpensListingEveryVariableAsBefore) {
    WorkSession made;
    MakeSession(made, folder_, GetParam());
    made.Typed("CreateLayer(\"late\")");
    made.Typed("string n = \"la\" + \"te\"; layer *r = LayerByName(n); r = 'expressMatrix' + 1.0");
    made.Typed("string m = \"db\" + \"l\"; layer *x = LayerByName(m); x = x * 0.5");
    ASSERT_FALSE(HasFailure());
    session::Session& s = made.s;
    std::vector<script::KProgram> programs;
    s.GetAllPrograms(programs);
    const script::KProgram built = programs[programs.size() - 2];
    script::KProgram program = programs.back();
    {
        // Edit Command: the new text builds its name otherwise and has not run.
        ASSERT_NE(WorkSession::Printed(program).find("LayerByName('m')"), std::string::npos)
            << WorkSession::Printed(program);
        script::KProgram trial = program.Renewed();
        ASSERT_NO_THROW(
            trial.SetSource("string m = \"d\" + \"bl\"; layer *x = LayerByName(m); x = x * 0.25"));
        ASSERT_TRUE(s.ValidateProgram(trial, program));
        s.TakeEditedText(program, trial);
        s.InvalidateAfter(program);
    }
    // What the built names found, and what the edited command's old text found, are listed.
    const auto writes = [&s](const char* layer, const script::KProgram& p) {
        const std::vector<script::KProgram>& writers = s.GetVarInfo(s.FindVariable(layer))->writers;
        return std::find(writers.begin(), writers.end(), p) != writers.end();
    };
    EXPECT_TRUE(writes("late", built));
    EXPECT_TRUE(writes("dbl", program));
    const std::string listing = EveryListing(s);
    Saved(made, folder_ / "made.tvs");

    WorkSession opened;
    const session::DocumentLoadResult load =
        session::LoadSessionDocument(opened.s, folder_ / "made.tvs", [&opened](XmlReader& r) {
            opened.graphics.Attach(opened.s.GetTableInfo(true), opened.s.GetTableInfo(false));
            opened.graphics.ReadXml(r, opened.s.QueryView());
        });
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_EQ(load.error, "");
    EXPECT_EQ(EveryListing(opened.s), listing);
    // Delete Variable on the layer the built name found, then Undo: the command that went with it comes
    // back counting what it counted.
    for (WorkSession* w : {&made, &opened}) {
        std::vector<std::string> names = {"late"};
        session::ActionList removal;
        w->s.DeleteVariables(names, removal);
        ASSERT_EQ(removal.size(), 1u);
        w->s.RecordAction(removal.front());
        ASSERT_FALSE(w->s.FindProgramById(built.Counter()));
        w->s.Undo();
    }
    EXPECT_EQ(EveryListing(opened.s), listing);
    // The recalculation the frame starts after every load, and the same in the session that was saved.
    EXPECT_EQ(Recalculated(opened), Recalculated(made));
    EXPECT_EQ(Changed(opened), Changed(made));
    const std::string saved = Saved(made, folder_ / "made changed.tvs");
    const std::string reopened = Saved(opened, folder_ / "opened changed.tvs");
    EXPECT_TRUE(WithoutRuns(reopened) == WithoutRuns(saved))
        << FirstDifference(WithoutRuns(saved), WithoutRuns(reopened));
}

// What a command counts that its text does not name travels in the document after everything else, where
// a reader that does not know the part passes it over. Without it (an earlier build's document) the command
// counts what its text names; damaged, the rest of the session opens and the person is told; a name of no
// variable is left out; a part after it that this reader does not know is passed over.
TEST(ProgramVariables, TravelAfterTheSessionAndAnyFaultCostsOnlyThemselves) {
    const fs::path folder = testing_support::TestTempDir();
    WorkSession made;
    made.s.RecordCreation(session::kNewSessionName, 3, 2, "Gene", "Array", false);
    made.Typed("CreateLayer(\"a\")");
    made.Typed("CreateLayer(\"b\")");
    made.Typed("string n = \"a\"; layer *x = LayerByName(n); x = 'b' + 1.0");
    ASSERT_FALSE(HasFailure());
    std::vector<script::KProgram> programs;
    made.s.GetAllPrograms(programs);
    const int counter = programs.back().Counter();
    const std::string document = Saved(made, folder / "made.tvs");
    // Only the command whose text does not name all it counts.
    const std::string part =
        "<ProgramVariables>\r\n<Program Counter=\"" + std::to_string(counter) +
        "\">\r\n<Assigned>\r\n<Variable Name=\"a\"/>\r\n<Variable Name=\"x\" Own=\"1\"/>\r\n"
        "</Assigned>\r\n";
    ASSERT_NE(document.find(part), std::string::npos) << document;
    ASSERT_EQ(document.find("<Program Counter=", document.find(part) + part.size()), std::string::npos);
    const std::size_t end = document.find("</ProgramVariables>\r\n") + std::strlen("</ProgramVariables>\r\n");
    const std::string start = document.substr(0, document.find("<ProgramVariables>"));
    const std::string after = document.substr(end);
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = document;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        bool listsA;
        const char* told;
    } cases[] = {
        {"as written", document, true, ""},
        {"as an earlier build wrote it", start + after, false, ""},
        {"with a part this reader does not know after it",
         with("</ProgramVariables>\r\n", "</ProgramVariables>\r\n<Later Kind=\"1\"><Inner/></Later>\r\n"),
         true, ""},
        {"naming a variable the session does not have",
         with("<Variable Name=\"a\"/>", "<Variable Name=\"gone\"/>"), false, ""},
        {"with an entry of another kind", with("<Variable Name=\"a\"/>", "<Variable Name=\"a\"/><Stray/>"),
         false,
         "Error reading the variables of the commands: each lists what its text names until it runs again."},
        {"with an entry of no name", with("<Variable Name=\"a\"/>", "<Variable Nme=\"a\"/>"), false,
         "Error reading the variables of the commands: each lists what its text names until it runs again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder / "case.tvs", std::ios::binary) << c.text;
        WorkSession opened;
        bool graphicsRead = false;
        const session::DocumentLoadResult load =
            session::LoadSessionDocument(opened.s, folder / "case.tvs", [&](XmlReader& r) {
                opened.graphics.Attach(opened.s.GetTableInfo(true), opened.s.GetTableInfo(false));
                opened.graphics.ReadXml(r, opened.s.QueryView());
                graphicsRead = r.Ok();
            });
        EXPECT_EQ(load.error.substr(0, std::strlen(c.told)), c.told);
        EXPECT_EQ(load.ok, *c.told == 0);
        EXPECT_TRUE(graphicsRead) << load.error;
        ASSERT_NE(opened.s.FindVariable("b"), nullptr);
        const std::optional<script::KProgram> command = opened.s.FindProgramById(counter);
        ASSERT_TRUE(command);
        const std::vector<script::KProgram>& writers =
            opened.s.GetVarInfo(opened.s.FindVariable("a"))->writers;
        EXPECT_EQ(std::find(writers.begin(), writers.end(), *command) != writers.end(), c.listsA);
    }
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(CalculationModes, SessionRoundTrip,
                         testing::Values(Mode::Static, Mode::Dynamic, Mode::DynamicAfterCommands),
                         [](const auto& instance) {
                             switch (instance.param) {
                             case Mode::Static:
                                 return "Static";
                             case Mode::Dynamic:
                                 return "Dynamic";
                             default:
                                 return "DynamicAfterCommands";
                             }
                         });

// A query as the dialogs put one into a command: a program of the call with the query as its argument.
struct QueryCase {
    const char* name;
    std::function<std::unique_ptr<quon::Tquery>(session::Session&)> make;
    const char* printed;
};

template <class Q> std::unique_ptr<quon::Tquery> Of(std::vector<std::unique_ptr<quon::Tquery>> children) {
    auto q = std::make_unique<Q>();
    for (auto& c : children)
        q->AddChild(std::move(c));
    return q;
}

std::unique_ptr<quon::Tquery> Entries(std::vector<std::int32_t> e) {
    return std::make_unique<KIndexSetQuery>(std::move(e));
}

// Every query a command can carry prints, as part of the program, the text the program prints once that
// text is read into a fresh one: the program a file brings back is the program that was saved.
TEST(QueryCommands, PrintTheTextTheyPrintOnceReadBack) {
    const auto v = [](session::Session& s, const char* name) { return s.FindVariable(name); };
    const QueryCase cases[] = {
        {"entries",
         [](session::Session&) {
             return Entries({0, 2, 3});
         },
         "RowSetSel(SetQuery(1, 3, 4))"},
        {"three operands",
         [](session::Session&) {
             std::vector<std::unique_ptr<quon::Tquery>> c;
             c.push_back(Entries({0, 1}));
             c.push_back(Entries({1}));
             c.push_back(std::make_unique<KTrivialQuery>());
             return Of<quon::Tquery_and>(std::move(c));
         },
         "RowSetSel((SetQuery(1, 2) and SetQuery(2)) and TrivialQuery)"},
        {"an operator inside another",
         [](session::Session&) {
             std::vector<std::unique_ptr<quon::Tquery>> inner, outer;
             inner.push_back(Entries({0}));
             inner.push_back(Entries({1}));
             outer.push_back(Of<quon::Tquery_or>(std::move(inner)));
             outer.push_back(Entries({2}));
             return Of<quon::Tquery_xor>(std::move(outer));
         },
         "RowSetSel((SetQuery(1) or SetQuery(2)) xor SetQuery(3))"},
        {"not of an operator",
         [](session::Session&) {
             std::vector<std::unique_ptr<quon::Tquery>> inner, outer;
             inner.push_back(Entries({0}));
             inner.push_back(Entries({1}));
             outer.push_back(Of<quon::Tquery_and>(std::move(inner)));
             return Of<quon::Tquery_not>(std::move(outer));
         },
         "RowSetSel(not(SetQuery(1) and SetQuery(2)))"},
        {"a text with a quote",
         [v](session::Session& s) {
             return std::make_unique<KStringQuery>(v(s, "Gene_fields"), "say \"a\" ~", 0, true, false);
         },
         "RowSetSel(StringQuery('Gene_fields', 1, \"say ~\"a~\" ~~\", 1))"},
        {"a range below zero",
         [v](session::Session& s) {
             return std::make_unique<KValueQuery>(v(s, "Complete set"), v(s, "values"), true, -1.5f, 2.0f, 1);
         },
         "RowSetSel(RowValueQuery('Complete set', 'values', -1.5, 2, 1))"},
        {"a pattern",
         [v](session::Session& s) {
             RefTable lower, upper;
             lower.Set(0, -1.0f, 0.5f);
             upper.Set(0, 2.0f, 0.25f);
             return std::make_unique<PatternQuery>(v(s, "Complete set"), v(s, "values"), true, upper, lower,
                                                   0);
         },
         "RowSetSel(RowPatternQuery('Complete set', 'values', MakeVector(-1, 0.5), MakeVector(2, 0.25), 0))"},
        {"a fold change",
         [v](session::Session& s) {
             return std::make_unique<LimitFoldChangeQuery>(v(s, "Complete set"), v(s, "values"), true, 0.25f,
                                                           false);
         },
         "RowSetSel(RowLfcQuery('Complete set', 'values', 25))"},
    };
    WorkSession w;
    w.s.RecordCreation("Tarvex Session", 4, 2, "Gene", "Array", true);
    w.Typed("CreateLayer(\"values\")");
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<quon::Tquery> query = c.make(w.s);
        script::KProgram made = w.s.NewProgram();
        {
            script::ProgramBuilder builder(made);
            builder.PushFunctionTaking("RowSetSel", 1);
            builder.PushNode(script::Expression::Make<script::QueryExpression>(query.get()));
            ASSERT_TRUE(builder.Finish());
        }
        const std::string printed = WorkSession::Printed(made);
        EXPECT_EQ(printed, c.printed);
        script::KProgram read = w.s.NewProgram();
        ASSERT_NO_THROW(read.SetStoredSource(printed)) << printed;
        EXPECT_EQ(WorkSession::Printed(read), printed);
    }
}

} // namespace session_round_trip
} // namespace session_round_trip
