// Script-level tests of the import run: each source kind imported into a session through the import
// functions, reimports, cancelling, the names of what an import creates, scripts and definition texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>

#include "foundation/row_column_words.h"
#include "foundation/question.h"
#include "foundation/testing/document_compare.h"
#include "import/engine/definition_texts.h"
#include "import/engine/tests/engine_test_support.h"
#include "import/engine/tests/import_session_support.h"
#include "import/formats.h"
#include "import/mappings.h"
#include "import/organism.h"
#include "import/tests/archive_file.h"
#include "import/xml_text.h"
#include "platform/folders.h"
#include "script/runtime/testing/odbc_test_source.h"
#include "session/session_document.h"
#include "session/subset.h"

using session::KTableInfo;
using session::LayerData;
using session::Subset;

namespace {

using testing_support::Cells;
using testing_support::FieldTitles;
using testing_support::FieldValues;
using testing_support::WriteFile;
using Lines = std::vector<std::string>;
using ect = import::ExperimentColumnType;

using testing_support::TextColumn;
using testing_support::Values;

// A definition read back from the text a function gave.
template <class T> T Parsed(const std::string& text) {
    T object;
    std::string error;
    EXPECT_TRUE(import::ReadXmlText(text, object, &error)) << error << "\n" << text;
    return object;
}

void Describe(import::ExperimentDesign& design, int type, const std::string& name, const Lines& contents) {
    import::ExperimentDescript d;
    d.Type = type;
    d.Name = name;
    d.Contents = contents;
    design.Descriptions.push_back(d);
}

// A merged tab-separated file: probe key and name, one value per array.
struct MergedDesign {
    import::Format format;
    import::ExperimentDesign design;

    MergedDesign() {
        format.Name = "Merged expression";
        format.Source = import::SourceKind::TextFiles;
        format.FileType = import::FileKind::Merged;
        format.MergedFieldCounter = 2;
        format.CountQuant = 1;
        format.SkipLine = 1;
        format.ReadGeneTitle = true;
        format.ReadArrayTitle = true;
        design.Name = "Leukaemia";
    }
    import::ExperimentDesign& With(const std::string& content, const std::string& file = "merged.txt"){
        design.Filename = WriteFile(file, content).string();
    design.Format = import::XmlText(format);
    return design;
}
}; // namespace

const char* const kMerged = "Probe\tName\tA1\tA2\n"
                            "p1\tgene one\t1.5\t2\n"
                            "p2\tgene two\t3\t-4\n";

TEST(ImportSessionTest, MergedFileIntoAFreshSession) {
    testing_support::ImportSession t;
    MergedDesign m;
    // The design names the file in another case than the disk has it.
    import::ExperimentDesign& design = m.With(kMerged);
    design.Filename = (testing_support::TestTempDir() / "MERGED.TXT").string();
    const std::string file = t.DesignFile(design);
    ASSERT_EQ(t.Run("Import(" + file + ")"), "0");
    ASSERT_NE(t.s.SessionVariable(), nullptr);
    EXPECT_EQ(t.s.SessionVariable()->name, "Leukaemia");
    EXPECT_EQ(t.s.RowCount(), 2);
    EXPECT_EQ(t.s.ColumnCount(), 2);
    const KTableInfo& rows = *t.s.GetTableInfo(true);
    EXPECT_EQ(FieldTitles(rows), (Lines{"Probe", "Name"}));
    EXPECT_EQ(FieldValues(rows, 0), (Lines{"p1", "p2"}));
    EXPECT_EQ(FieldValues(*t.s.GetTableInfo(false), 0), (Lines{"A1", "A2"}));
    // The format names no key fields.
    EXPECT_EQ(rows.GetKeyFieldIndex(), -1);
    const LayerData* layer = t.Layer("expressMatrix");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Cells(*layer), (Lines{"1.5 2", "3 -4"}));
    EXPECT_EQ(t.s.FindVariable("expressMatrix")->comment, "Imported from merged file " + m.design.Filename);
    // The complete set holds every row and column.
    const Subset& complete = t.s.CompleteSet()->GetSubsetUnchecked();
    EXPECT_EQ(complete.Rows().Size(), 2u);
    EXPECT_EQ(complete.Columns().Size(), 2u);
    // The session keeps the design, which reads back as an experiment.
    const std::string experiment = t.Run("GetExperiment()");
    EXPECT_NE(experiment.find("<ExperimentDesign"), std::string::npos);
    EXPECT_NE(experiment.find("Leukaemia"), std::string::npos);
    // The current format is the design's, also under "this".
    EXPECT_EQ(Parsed<import::Format>(t.Run("GetFormat(\"\")")).Name, "Merged expression");
    EXPECT_EQ(Parsed<import::Format>(t.Run("GetFormat(\"This\")")).FileType, import::FileKind::Merged);

    // A first import declares what earlier imports made as assigned; a reimport declares nothing.
    script::VariableList assigned;
    script::ImportFunc(&t.s, nullptr).AddAssignedVariables(assigned);
    const auto declares = [&](const std::string& name) {
        return std::any_of(assigned.begin(), assigned.end(), [&](const script::VariableEntry& e) {
            return e.variable && e.variable->name == name;
        });
    };
    for (const char* name : {"Leukaemia", "expressMatrix", "Complete set", "Gene_fields", "Array_fields",
                             "Gene_group", "Array_group"})
        EXPECT_TRUE(declares(name)) << name;
    script::VariableList none;
    script::ReimportFuncStr(&t.s, nullptr).AddAssignedVariables(none);
    EXPECT_TRUE(none.empty());

    // A second import into an imported session changes nothing, even with another design.
    MergedDesign other;
    other.design.Name = "Other";
    const std::string otherFile =
        t.DesignFile(other.With("Probe\tName\tA1\np9\tx\t7\n", "other.txt"), "o.xps");
    EXPECT_EQ(t.Run("Import(" + otherFile + ")"), "0");
    EXPECT_EQ(t.s.RowCount(), 2);
    EXPECT_EQ(t.s.FindVariable("Other"), nullptr);
    EXPECT_EQ(Cells(*t.Layer("expressMatrix")), (Lines{"1.5 2", "3 -4"}));
}

// The import command inserted first and then recalculated, as the desktop runs it: once it has run, it is
// the writer of what it made, as it is after the session has been saved and opened again.
TEST(ImportSessionTest, TheRecalculatedImportCommandWritesWhatItMade) {
    struct Sync : script::RecalcProgress {
        void StepStarted(std::size_t) override {}
        void StepDone(std::size_t) override {}
        CalculationInterfaceBase* Context() override { return nullptr; }
    };
    testing_support::ImportSession t;
    MergedDesign m;
    script::KProgram program = t.s.NewProgram();
    program.SetSource("Import(" + t.DesignFile(m.With(kMerged)) + ");");
    ASSERT_TRUE(t.s.InsertProgram(program));
    script::ProgramStack stack;
    t.s.MakeProgramStack(stack);
    ASSERT_FALSE(stack.empty());
    Sync progress;
    t.s.RunningFlag()->store(true);
    t.s.Recalc(progress, stack);
    t.s.RunningFlag()->store(false);
    for (const char* name : {"expressMatrix", "Leukaemia", "Complete set"}) {
        script::VariableRecord* v = t.s.FindVariable(name);
        ASSERT_NE(v, nullptr) << name;
        std::vector<script::KProgram> writers;
        t.s.CollectWriters(writers, *v);
        EXPECT_NE(std::find(writers.begin(), writers.end(), program), writers.end()) << name;
    }
}

TEST(ImportSessionTest, MergedFileKeysNamedByTheFormat) {
    testing_support::ImportSession t;
    MergedDesign m;
    m.format.ReadGeneKey = 0;
    m.format.ReadArrayKey = 0;
    ASSERT_EQ(t.Run("Import(" + t.DesignFile(m.With(kMerged)) + ")"), "0");
    EXPECT_EQ(t.s.GetTableInfo(true)->GetKeyFieldIndex(), 0);
    EXPECT_EQ(t.s.GetTableInfo(true)->FindKey("p2"), 1);
    EXPECT_EQ(t.s.GetTableInfo(false)->FindKey("A2"), 1);

    // A key that repeats is refused before the session changes.
    testing_support::ImportSession repeated;
    const std::string answer =
        repeated.Run("Import(" + repeated.DesignFile(m.With("Probe\tName\tA1\np1\tx\t1\np1\ty\t2\n")) + ")");
    EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
    EXPECT_NE(answer.find("p1"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\nFile: " + m.design.Filename + "\n"), std::string::npos) << answer;
    EXPECT_EQ(repeated.s.SessionVariable(), nullptr);
    EXPECT_EQ(repeated.s.RowCount(), 0);
    EXPECT_EQ(repeated.s.ExperimentDesign(), nullptr);
}

TEST(ImportSessionTest, TextFilesOnePerArray) {
    testing_support::ImportSession t;
    import::Format format;
    format.Name = "Scanner";
    format.Source = import::SourceKind::TextFiles;
    format.FileType = import::FileKind::Raw;
    format.ReadTitles = true;
    format.DataColumns = {TextColumn("Gene", import::TextKind::GeneId)};
    import::Mapping mapping;
    mapping.Name = "Signals";
    mapping.Format = "Scanner";
    mapping.ValueColumns = {Values("Signal", "Signal", "Sd")};
    mapping.TextColumns = {{}};
    mapping.TextColumns[0].Column = "Desc";
    mapping.TextColumns[0].Title = "Description";
    // Windows line ends with a byte-order mark in one file, LF only in the other.
    WriteFile("a.txt", "\xEF\xBB\xBFGene\tDesc\tSignal\tSd\r\nG1\tfirst\t1\t0.1\r\nG2\tsecond\t2\t0.2\r\n");
    WriteFile("b.txt", "Gene\tDesc\tSignal\tSd\nG1\tfirst\t10\t1\nG2\tsecond\t20\t2\n");
    import::ExperimentDesign design;
    design.Name = "Arrays";
    design.Format = import::XmlText(format);
    design.Mapping = import::XmlText(mapping);
    design.DataDir = testing_support::TestTempDir().string();
    Describe(design, ect::Id, "Chip", {"A", "B"});
    Describe(design, ect::Quantitation, "Files", {"a.txt", "B.TXT"});
    testing_support::StoppingSink sink;
    ASSERT_EQ(t.Run("Import(" + t.DesignFile(design) + ")", ProgressLink(&sink)), "0");
    EXPECT_EQ(sink.texts, (Lines{"Preparing genes and arrays...", "Importing text fields...",
                                 "Preparing layers...", "Importing layer data from 1 of 2, record 0.",
                                 "Importing layer data from 2 of 2, record 0."}));
    EXPECT_EQ(t.s.RowCount(), 2);
    EXPECT_EQ(t.s.ColumnCount(), 2);
    const KTableInfo& rows = *t.s.GetTableInfo(true);
    EXPECT_EQ(FieldTitles(rows), (Lines{"Gene", "Description"}));
    EXPECT_EQ(FieldValues(rows, 0), (Lines{"G1", "G2"}));
    EXPECT_EQ(FieldValues(rows, 1), (Lines{"first", "second"}));
    EXPECT_EQ(rows.GetKeyFieldIndex(), 0);
    EXPECT_EQ(rows.FindKey("G2"), 1);
    EXPECT_EQ(FieldValues(*t.s.GetTableInfo(false), 0), (Lines{"A", "B"}));
    ASSERT_NE(t.Layer("Signal"), nullptr);
    EXPECT_EQ(Cells(*t.Layer("Signal")), (Lines{"1~0.1 10~1", "2~0.2 20~2"}));
    EXPECT_EQ(t.s.CurrentRow(), 0);
    EXPECT_EQ(t.s.CurrentColumn(), 0);
}

TEST(ImportSessionTest, DatabaseFileAndOdbcDatabase) {
    import::Mapping mapping;
    mapping.ValueColumns = {Values("Signal", "Signal", "Sd")};
    {
        SCOPED_TRACE("database file");
        testing_support::ImportSession t;
        import::Format format;
        format.Name = "Long";
        format.FileType = import::FileKind::DatabaseFile;
        format.ReadTitles = true;
        format.DataColumns = {TextColumn("Probe", import::TextKind::GeneId),
                              TextColumn("Chip", import::TextKind::ArrayId)};
        import::ExperimentDesign design;
        design.Format = import::XmlText(format);
        design.Mapping = import::XmlText(mapping);
        design.Filename = WriteFile("long.txt", "Chip\tProbe\tSignal\tSd\n"
                                                "c1\tg1\t1\t0.5\n"
                                                "c2\tg1\t2\t0.5\n"
                                                "c1\tg2\t3\t0.5\n")
                              .string();
        ASSERT_EQ(t.Run("Import(" + t.DesignFile(design) + ")"), "0");
        // Without a name of its own the session is named after the format.
        EXPECT_EQ(t.s.SessionVariable()->name, "Long");
        EXPECT_EQ(FieldValues(*t.s.GetTableInfo(true), 0), (Lines{"g1", "g2"}));
        EXPECT_EQ(FieldValues(*t.s.GetTableInfo(false), 0), (Lines{"c1", "c2"}));
        ASSERT_NE(t.Layer("Signal"), nullptr);
        EXPECT_EQ(Cells(*t.Layer("Signal")), (Lines{"1~0.5 2~0.5", "3~0.5 -"}));
    }
    {
        SCOPED_TRACE("ODBC");
        testing_support::ImportSession t;
        const std::filesystem::path database = testing_support::TestTempDir() / "expr.db";
        std::filesystem::remove(database);
        testing_support::ExecuteOnDatabase(
            database,
            {"CREATE TABLE M (Gene TEXT, Arr TEXT, Signal REAL, Sd REAL)",
             "INSERT INTO M VALUES ('G1', 'a1', 1.0, 0.5)", "INSERT INTO M VALUES ('G2', 'a1', 2.0, 0.5)",
             "INSERT INTO M VALUES ('G1', 'a2', 10.0, 1.0)", "INSERT INTO M VALUES ('G2', 'a2', 20.0, 1.0)"});
        import::Format format;
        format.Name = "Lab database";
        format.Source = import::SourceKind::Database;
        format.Connection = testing_support::SqliteConnectString(database);
        format.Table = "M";
        format.IsTable = true;
        format.DataColumns = {TextColumn("Gene", import::TextKind::GeneId),
                              TextColumn("Arr", import::TextKind::ArrayId)};
        import::ExperimentDesign design;
        design.Name = "Lab";
        design.Format = import::XmlText(format);
        design.Mapping = import::XmlText(mapping);
        Describe(design, ect::Id, "Array", {"First", "Second"});
        Describe(design, ect::Quantitation, "Data", {"a1", "a2"});
        // A text that is no design is refused before anything is read.
        EXPECT_EQ(t.Run("ImportString(\"<ExperimentDesign\")").rfind("error: ", 0), 0u);
        EXPECT_EQ(t.s.SessionVariable(), nullptr);
        ASSERT_EQ(t.Run("Import(" + t.DesignFile(design) + ")"), "0");
        EXPECT_EQ(t.s.RowCount(), 2);
        EXPECT_EQ(FieldValues(*t.s.GetTableInfo(false), 0), (Lines{"First", "Second"}));
        Lines genes = FieldValues(*t.s.GetTableInfo(true), 0);
        ASSERT_EQ(genes.size(), 2u);
        const LayerData* layer = t.Layer("Signal");
        ASSERT_NE(layer, nullptr);
        const Lines cells = Cells(*layer);
        const std::size_t g1 = genes[0] == "G1" ? 0 : 1;
        EXPECT_EQ(cells[g1], "1~0.5 10~1");
        EXPECT_EQ(cells[1 - g1], "2~0.5 20~1");
    }
}

TEST(ImportSessionTest, ReimportGrowsAndRefusesToShrink) {
    testing_support::ImportSession t;
    MergedDesign m;
    ASSERT_EQ(t.Run("Import(" + t.DesignFile(m.With(kMerged)) + ")"), "0");
    script::VariableRecord* grouping = t.s.FindVariable("Genes_group");
    ASSERT_NE(grouping, nullptr);

    // One row and one array more; the layer is the same variable with the new values.
    const std::string grown = t.DesignFile(m.With("Probe\tName\tA1\tA2\tA3\n"
                                                  "p1\tgene one\t5\t6\t7\n"
                                                  "p2\tgene two\t8\t9\t10\n"
                                                  "p3\tgene three\t11\t12\t13\n"),
                                           "grown.xps");
    script::VariableRecord* layerBefore = t.s.FindVariable("expressMatrix");
    ASSERT_EQ(t.Run("Reimport(" + grown + ")"), "0");
    EXPECT_EQ(t.s.RowCount(), 3);
    EXPECT_EQ(t.s.ColumnCount(), 3);
    EXPECT_EQ(t.s.FindVariable("expressMatrix"), layerBefore);
    EXPECT_EQ(Cells(*t.Layer("expressMatrix")), (Lines{"5 6 7", "8 9 10", "11 12 13"}));
    EXPECT_EQ(FieldValues(*t.s.GetTableInfo(true), 0), (Lines{"p1", "p2", "p3"}));
    EXPECT_EQ(t.s.CompleteSet()->GetSubsetUnchecked().Rows().Size(), 3u);

    // The text variant reads the session's own design back.
    EXPECT_EQ(t.Run("ReimportString(GetExperiment())"), "0");
    EXPECT_EQ(t.s.RowCount(), 3);

    const std::string shrunk = t.DesignFile(m.With(kMerged, "small.txt"), "small.xps");
    EXPECT_EQ(t.Run("Reimport(" + shrunk + ")"),
              "error: Through reimport session can only grow, not shrink.\n");
    EXPECT_EQ(t.s.RowCount(), 3);
    EXPECT_EQ(Cells(*t.Layer("expressMatrix")), (Lines{"5 6 7", "8 9 10", "11 12 13"}));
}

TEST(ImportSessionTest, SessionMadeByItsCreationReadsOnlyByReimport) {
    // The state a new session document and the headless runner start from: the session's own variable
    // and its complete set, no rows or columns.
    testing_support::ImportSession t;
    t.s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    MergedDesign m;
    const std::string file = t.DesignFile(m.With(kMerged));
    // Import would take nothing into it, and says so.
    EXPECT_EQ(t.Run("Import(" + file + ")"),
              "error: This session was created without an import, and Import reads only into a session not "
              "created yet: Reimport reads the experiment into this one.\n");
    EXPECT_EQ(t.s.RowCount(), 0);
    EXPECT_EQ(t.s.ExperimentDesign(), nullptr);
    ASSERT_EQ(t.Run("Reimport(" + file + ")"), "0");
    // Read into once, it takes a later Import as an imported session does: without a change.
    EXPECT_EQ(t.Run("Import(" + file + ")"), "0");
    EXPECT_EQ(t.s.SessionVariable()->name, "Tarvex Session");
    EXPECT_EQ(t.s.RowCount(), 2);
    EXPECT_EQ(t.s.ColumnCount(), 2);
    EXPECT_EQ(FieldValues(*t.s.GetTableInfo(true), 0), (Lines{"p1", "p2"}));
    ASSERT_NE(t.Layer("expressMatrix"), nullptr);
    EXPECT_EQ(Cells(*t.Layer("expressMatrix")), (Lines{"1.5 2", "3 -4"}));
    EXPECT_EQ(t.s.CompleteSet()->GetSubsetUnchecked().Rows().Size(), 2u);
}

TEST(ImportSessionTest, TheDemoDesignImportsTheLeukaemiaSlice) {
    // The demo's design names its data file from the repository's root, where the demo runs.
    const std::filesystem::path root = std::filesystem::path(TARVEX_TEST_DATA).parent_path().parent_path();
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(root);
    testing_support::ImportSession t;
    t.s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    const std::string answer = t.Run("Reimport(\"demo/leukemia_import.xps\")");
    std::filesystem::current_path(before);
    ASSERT_EQ(answer, "0");
    EXPECT_EQ(t.s.RowCount(), 100);
    EXPECT_EQ(t.s.ColumnCount(), 24);
    const Lines probes = FieldValues(*t.s.GetTableInfo(true), 0);
    EXPECT_EQ(probes.front(), "38355_at");
    EXPECT_EQ(probes.back(), "39710_at");
    const Lines patients = FieldValues(*t.s.GetTableInfo(false), 0);
    EXPECT_EQ(patients.front(), "01005");
    EXPECT_EQ(patients.back(), "15001");
    // Probe sets and patients are the keys.
    EXPECT_EQ(t.s.GetTableInfo(true)->FindKey("39710_at"), 99);
    EXPECT_EQ(t.s.GetTableInfo(false)->FindKey("01010"), 1);
    ASSERT_NE(t.Layer("expressMatrix"), nullptr);
    const LayerData& layer = *t.Layer("expressMatrix");
    // The first and the last value of the file's first data line.
    EXPECT_FLOAT_EQ(layer.At(0, 0).value, 9.2082f);
    EXPECT_FLOAT_EQ(layer.At(0, 23).value, 9.6058f);
    ASSERT_NE(t.String("Source"), nullptr);
    EXPECT_EQ(*t.String("Source"), "leukemia-100x24.txt");
}

TEST(ImportSessionTest, CancelledImportLeavesTheSessionAsItWas) {
    testing_support::ImportSession t;
    MergedDesign m;
    std::string content = "Probe\tName\tA1\tA2\n";
    for (int i = 0; i < 200; ++i)
        content += "p" + std::to_string(i) + "\tgene\t" + std::to_string(i) + "\t1\n";
    const std::string file = t.DesignFile(m.With(content));
    for (long stopAfter : {10L, 60L, 150L}) {
        SCOPED_TRACE(stopAfter);
        testing_support::StoppingSink sink(stopAfter);
        const std::string answer = t.Run("Import(" + file + ")", ProgressLink(&sink));
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
        EXPECT_EQ(t.s.SessionVariable(), nullptr);
        EXPECT_EQ(t.s.RowCount(), 0);
        EXPECT_EQ(t.s.FindVariable("expressMatrix"), nullptr);
        EXPECT_EQ(t.s.ExperimentDesign(), nullptr);
    }
    ASSERT_EQ(t.Run("Import(" + file + ")"), "0");
    EXPECT_EQ(t.s.RowCount(), 200);

    // A cancelled reimport keeps the earlier values and size.
    std::string more = content + "p200\tgene\t200\t1\n";
    for (std::string::size_type at = more.find("\t1\n"); at != std::string::npos;
         at = more.find("\t1\n", at + 1))
        more.replace(at, 3, "\t9\n");
    const std::string moreFile = t.DesignFile(m.With(more, "more.txt"), "more.xps");
    testing_support::StoppingSink sink(5);
    EXPECT_NE(t.Run("Reimport(" + moreFile + ")", ProgressLink(&sink)).rfind("error: ", 0),
              std::string::npos);
    EXPECT_EQ(t.s.RowCount(), 200);
    EXPECT_EQ(Cells(*t.Layer("expressMatrix"))[7], "7 1");
}

// A design named by blanks alone has no name: the session is named after the format, as without one, and
// not by a name that no session document could read back.
TEST(ImportSessionTest, ADesignNamedByBlanksNamesTheSessionAfterItsFormat) {
    for (const char* name : {"", " ", "\t "}) {
        SCOPED_TRACE(static_cast<int>(std::string(name).size()));
        testing_support::ImportSession t;
        MergedDesign m;
        m.design.Name = name;
        ASSERT_EQ(t.Run("Import(" + t.DesignFile(m.With(kMerged)) + ")"), "0");
        ASSERT_NE(t.s.SessionVariable(), nullptr);
        EXPECT_EQ(t.s.SessionVariable()->name, "Merged expression");
    }
}

TEST(ImportSessionTest, NamesOfTheSessionAndItsVariables) {
    testing_support::ImportSession t;
    // Taken names: the session's name by a string, a session variable's name by a layer-to-be.
    t.s.CreateVariable(script::GetType<std::string>(), "Leukaemia");
    *static_cast<std::string*>(t.s.CreateVariable(script::GetType<std::string>(), "Operator")->Value()) =
        "old";
    MergedDesign m;
    m.design.SessionVars = {{"Operator", "Ann"}, {"expressMatrix", "a string"}, {"Lab", "North"}};
    ASSERT_EQ(t.Run("Import(" + t.DesignFile(m.With(kMerged)) + ")"), "0");
    EXPECT_EQ(t.s.SessionVariable()->name, "Leukaemia(1)");
    ASSERT_NE(t.String("Operator"), nullptr);
    EXPECT_EQ(*t.String("Operator"), "Ann");
    EXPECT_EQ(*t.String("Lab"), "North");
    // The session variable came first; the layer of that name then took the next free name.
    EXPECT_EQ(*t.String("expressMatrix"), "a string");
    ASSERT_NE(t.Layer("expressMatrix(1)"), nullptr);
    EXPECT_EQ(Cells(*t.Layer("expressMatrix(1)")), (Lines{"1.5 2", "3 -4"}));
}

TEST(ImportSessionTest, PrescriptPostscriptAndHeaderScript) {
    testing_support::ImportSession t;
    std::string& seen =
        *static_cast<std::string*>(t.s.CreateVariable(script::GetType<std::string>(), "seen")->Value());
    MergedDesign m;
    m.format.PreScript = "pre.tqs";
    m.format.PostScript = "post.tqs";
    // The prescript sees the design as its command line; the postscript runs after it.
    t.scripts["pre.tqs"] = "seen = commandline;";
    t.scripts["post.tqs"] = "seen = seen + \"|post\";";
    ASSERT_EQ(t.Run("Import(" + t.DesignFile(m.With(kMerged)) + ")"), "0");
    EXPECT_EQ(seen.rfind("<?xml", 0), 0u) << seen;
    EXPECT_NE(seen.find("<ExperimentDesign"), std::string::npos);
    EXPECT_EQ(seen.substr(seen.size() - 5), "|post");
    EXPECT_EQ(t.s.RowCount(), 2);

    // A script source without a design file: the prescript makes the session, nothing is read and the
    // postscript does not run.
    testing_support::ImportSession scripted;
    std::string& mark = *static_cast<std::string*>(
        scripted.s.CreateVariable(script::GetType<std::string>(), "seen")->Value());
    MergedDesign bySkript;
    bySkript.format.Source = import::SourceKind::Script;
    bySkript.format.PreScript = "pre.tqs";
    bySkript.format.PostScript = "post.tqs";
    scripted.scripts["pre.tqs"] = "seen = \"pre\";";
    scripted.scripts["post.tqs"] = "seen = \"post\";";
    ASSERT_EQ(scripted.Run("Import(" + scripted.DesignFile(bySkript.With(kMerged)) + ")"), "0");
    EXPECT_EQ(mark, "pre");
    ASSERT_NE(scripted.s.SessionVariable(), nullptr);
    EXPECT_EQ(scripted.s.SessionVariable()->name, "Tarvex Session");
    EXPECT_EQ(scripted.s.RowCount(), 0);

    // A missing script reaches the caller.
    testing_support::ImportSession missing;
    EXPECT_EQ(missing.Run("Import(" + missing.DesignFile(m.With(kMerged)) + ")"),
              "error: Unable to find the script \"pre.tqs\".\n");

    testing_support::ImportSession h;
    import::Format format;
    format.Name = "Headed";
    format.Source = import::SourceKind::TextFiles;
    format.FileType = import::FileKind::Raw;
    format.HeaderScript = "titles.tqs";
    format.ReadTitles = false;
    format.DataColumns = {TextColumn("Gene", import::TextKind::GeneId)};
    import::Mapping mapping;
    mapping.ValueColumns = {Values("Signal", "Signal")};
    h.scripts["titles.tqs"] = "\"1#Gene\" + tab + \"Signal\"";
    WriteFile("h.txt", "scanner 7 output\nG1\t4\nG2\t5\n");
    import::ExperimentDesign design;
    design.Format = import::XmlText(format);
    design.Mapping = import::XmlText(mapping);
    design.DataDir = testing_support::TestTempDir().string();
    Describe(design, ect::Id, "Chip", {"A"});
    Describe(design, ect::Quantitation, "Files", {"h.txt"});
    ASSERT_EQ(h.Run("Import(" + h.DesignFile(design) + ")"), "0");
    EXPECT_EQ(FieldValues(*h.s.GetTableInfo(true), 0), (Lines{"G1", "G2"}));
    EXPECT_EQ(Cells(*h.Layer("Signal")), (Lines{"4", "5"}));

    h.scripts["titles.tqs"] = "\"1 #Gene\" + tab + \"Signal\"";
    testing_support::ImportSession bad;
    bad.scripts = h.scripts;
    EXPECT_EQ(
        bad.Run("Import(" + bad.DesignFile(design) + ")"),
        "error: Error in the string returned by the headerscript titles.tqs\nReturn value must be of format "
        "<first dataline nr>#<col1>~t<col2>~t...~t<coln>\nReturned value : 1 #Gene\tSignal.\nFile: " +
            (testing_support::TestTempDir() / "h.txt").string() + "\n");
}

TEST(ImportSessionTest, ScriptSourceThatWritesTheDesign) {
    testing_support::ImportSession t;
    t.s.CreateVariable(script::GetType<std::string>(), "seen");
    t.scripts["make.tqs"] = "seen = commandline;";
    // The design the prescript stands for has written: a merged file.
    MergedDesign written;
    t.DesignFile(written.With(kMerged), "written.xps");
    const std::string writtenPath = (testing_support::TestTempDir() / "written.xps").string();

    import::Format byScript;
    byScript.Name = "By script";
    byScript.Source = import::SourceKind::Script;
    byScript.PreScript = "make.tqs";
    byScript.DefaultName = writtenPath;
    import::ExperimentDesign start;
    start.Name = "Start";
    start.Format = import::XmlText(byScript);
    ASSERT_EQ(t.Run("Import(" + t.DesignFile(start, "start.xps") + ")"), "0");
    EXPECT_EQ(t.s.RowCount(), 2);
    ASSERT_NE(t.Layer("expressMatrix"), nullptr);
    ASSERT_NE(t.s.ExperimentDesign(), nullptr);
    EXPECT_EQ(t.s.ExperimentDesign()->Name, "Leukaemia");
    // The written design keeps the one the run started from, in the session and in its file.
    EXPECT_EQ(t.s.ExperimentDesign()->OrginalExperiment, *t.String("seen"));
    import::ExperimentDesign reread;
    ASSERT_TRUE(import::ReadExperimentFile(writtenPath, reread));
    EXPECT_NE(reread.OrginalExperiment.find("By script"), std::string::npos);

    testing_support::ImportSession missing;
    missing.scripts = t.scripts;
    missing.s.CreateVariable(script::GetType<std::string>(), "seen");
    byScript.DefaultName = (testing_support::TestTempDir() / "never.XPS").string();
    start.Format = import::XmlText(byScript);
    EXPECT_EQ(missing.Run("Import(" + missing.DesignFile(start, "start2.xps") + ")"),
              "error: Import fails!\r\nError opening experiment file " + byScript.DefaultName +
                  " which should be generated by the script make.tqs\n");
}

// Everything a run does outside the session is asked for first; a refusal ends the run before it happens.
TEST(ImportSessionTest, ConnectionsScriptsAndWrittenFilesAreAskedForFirst) {
    const auto refuseAll = [](const std::string&) { return true; };
    {
        SCOPED_TRACE("connection");
        testing_support::ImportSession t;
        t.refuse = refuseAll;
        const std::filesystem::path database = testing_support::TestTempDir() / "never.db";
        std::filesystem::remove(database);
        import::Format format;
        format.Name = "Lab database";
        format.Source = import::SourceKind::Database;
        format.Connection = testing_support::SqliteConnectString(database) + ";PWD=secret";
        format.Table = "M";
        format.IsTable = true;
        import::ExperimentDesign design;
        design.Format = import::XmlText(format);
        const std::string run = t.Run("Import(" + t.DesignFile(design) + ")");
        EXPECT_NE(run.find("Not allowed: open the database connection \""), std::string::npos) << run;
        ASSERT_EQ(t.asked.size(), 1u);
        // The person sees where the connection goes, not its password.
        EXPECT_NE(t.asked[0].find("PWD=******"), std::string::npos) << t.asked[0];
        EXPECT_EQ(t.asked[0].find("secret"), std::string::npos);
        // Refused before the driver was reached: the database file was never made.
        EXPECT_FALSE(std::filesystem::exists(database));
        EXPECT_EQ(t.s.SessionVariable(), nullptr);
    }
    {
        SCOPED_TRACE("prescript and postscript");
        testing_support::ImportSession t;
        t.refuse = refuseAll;
        std::string& seen =
            *static_cast<std::string*>(t.s.CreateVariable(script::GetType<std::string>(), "seen")->Value());
        t.scripts["pre.tqs"] = "seen = \"pre\";";
        MergedDesign m;
        m.format.PreScript = "pre.tqs";
        EXPECT_EQ(t.Run("Import(" + t.DesignFile(m.With(kMerged)) + ")"),
                  "error: Not allowed: run the import script \"pre.tqs\"\n");
        EXPECT_EQ(seen, "");
        EXPECT_EQ(t.s.RowCount(), 0);

        testing_support::ImportSession post;
        post.refuse = refuseAll;
        MergedDesign n;
        n.format.PostScript = "post.tqs";
        post.scripts["post.tqs"] = "1;";
        EXPECT_EQ(post.Run("Import(" + post.DesignFile(n.With(kMerged)) + ")"),
                  "error: Not allowed: run the import script \"post.tqs\"\n");
    }
    {
        SCOPED_TRACE("design file written by a prescript");
        testing_support::ImportSession t;
        // The prescript may run; the design file it stands for may not be rewritten.
        t.refuse = [](const std::string& action) { return action.rfind("write ", 0) == 0; };
        t.scripts["make.tqs"] = "1;";
        MergedDesign written;
        t.DesignFile(written.With(kMerged), "kept.xps");
        const std::filesystem::path kept = testing_support::TestTempDir() / "kept.xps";
        std::ifstream before(kept, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
        import::Format byScript;
        byScript.Name = "By script";
        byScript.Source = import::SourceKind::Script;
        byScript.PreScript = "make.tqs";
        byScript.DefaultName = kept.string();
        import::ExperimentDesign start;
        start.Format = import::XmlText(byScript);
        EXPECT_EQ(t.Run("Import(" + t.DesignFile(start, "start.xps") + ")"),
                  "error: Not allowed: write the file \"" + kept.string() + "\"\n");
        EXPECT_EQ(t.asked,
                  (Lines{"run the import script \"make.tqs\"", "write the file \"" + kept.string() + "\""}));
        std::ifstream after(kept, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()),
                  bytes);
    }
    {
        SCOPED_TRACE("definition files");
        testing_support::ImportSession t;
        t.refuse = refuseAll;
        EXPECT_EQ(
            t.Run("AddFormat(NewFormat())").rfind("error: Not allowed: change the import definitions in", 0),
            0u);
        EXPECT_EQ(t.Run("AddMapping(NewMapping(\"Scanner\"))")
                      .rfind("error: Not allowed: change the import definitions in", 0),
                  0u);
        EXPECT_EQ(t.Run("GetAllFormats()"), "");
        EXPECT_TRUE(std::filesystem::is_empty(t.folders.custom));
    }
}

TEST(ImportSessionTest, DefinitionTexts) {
    testing_support::ImportSession t;
    EXPECT_EQ(t.Run("GetExperiment()"), import::XmlDeclarationText());
    EXPECT_EQ(t.Run("GetAllFormats()"), "");
    // Before any import the current format and mapping are new, empty ones.
    EXPECT_EQ(Parsed<import::Format>(t.Run("GetFormat(\"this\")")).Name, "");
    EXPECT_EQ(Parsed<import::Mapping>(t.Run("GetMapping(\"\", \"Scanner\")")).Format, "Scanner");
    EXPECT_EQ(Parsed<import::Mapping>(t.Run("NewMapping(\"Scanner\")")).Format, "Scanner");

    import::Format format;
    format.Name = "Scanner";
    import::AddFormatText(import::XmlText(format), t.folders);
    format.Name = "Other";
    import::AddFormatText(import::XmlText(format), t.folders);
    EXPECT_EQ(t.Run("GetAllFormats()"), "Scanner\tOther");
    EXPECT_EQ(Parsed<import::Format>(t.Run("GetFormat(\"Scanner\")")).Name, "Scanner");
    EXPECT_EQ(t.Run("GetFormat(\"scanner\")"), "");
    EXPECT_EQ(t.Run("GetFormat(\"None\")"), "");
    EXPECT_EQ(t.Run("AddFormat(NewFormat())"), "0");
    EXPECT_EQ(t.Run("AddFormat(\"<Format\")").rfind("error: ", 0), 0u);
    EXPECT_NE(t.Run("AddFormat(\"<Format\")").find("\nError in format format."), std::string::npos);

    for (const auto& [name, of] : {std::pair{"one", "Scanner"}, {"two", "SCANNER"}, {"three", "Other"}}) {
        import::Mapping mapping;
        mapping.Name = name;
        mapping.Format = of;
        import::AddMappingText(import::XmlText(mapping), t.folders);
    }
    // The mappings of the format itself, its name compared without regard to case.
    EXPECT_EQ(t.Run("GetAllMappings(\"scanner\")"), "one\ttwo");
    const import::Mapping three = Parsed<import::Mapping>(t.Run("GetMapping(\"three\", \"Other\")"));
    EXPECT_EQ(three.Name, "three");
    EXPECT_EQ(three.Format, "Other");
    EXPECT_EQ(t.Run("GetMapping(\"three\", \"Scanner\")"), "");
    EXPECT_EQ(t.Run("AddMapping(\"x\")"), "error: Error in profile format.\n");
}

// The texts of definitions and designs are the script's UTF-8 both ways; the files stay ISO-8859-1 with a
// reference for each character beyond it.
TEST(ImportSessionTest, DefinitionTextsAreTheScriptsUtf8) {
    testing_support::ImportSession t;
    const std::string name = "Messung \xC2\xB5l \xC3\xA4 \xCE\xB1"; // "Messung µl ä α"
    import::Format format;
    format.Name = name;
    import::AddFormatText(import::WriteXmlText(format), t.folders);
    import::Mapping mapping;
    mapping.Name = name;
    mapping.Format = name;
    import::AddMappingText(import::WriteXmlText(mapping), t.folders);
    EXPECT_EQ(t.Run("GetAllFormats()"), name);
    for (const std::string& call :
         {"GetFormat(\"" + name + "\")", "GetMapping(\"" + name + "\", \"" + name + "\")"}) {
        const std::string text = t.Run(call);
        EXPECT_NE(text.find(">\n" + name + "</Name>"), std::string::npos) << call << "\n" << text;
    }
    EXPECT_EQ(Parsed<import::Format>(t.Run("GetFormat(\"" + name + "\")")).Name, name);
    // Given back as it came, the format is the same.
    EXPECT_EQ(t.Run("AddFormat(GetFormat(\"" + name + "\"))"), "0");
    EXPECT_EQ(t.Run("GetAllFormats()"), name);
    std::ifstream stored(t.folders.custom / import::kCustomFormatsFile, std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(stored), {}};
    EXPECT_NE(file.find("Messung \xB5l \xE4 &#945;"), std::string::npos) << file;

    MergedDesign m;
    m.design.DescriptionText = "Zellen je \xC2\xB5l, Gr\xC3\xB6\xC3\x9F"
                               "e";
    ASSERT_EQ(t.Run("Import(" + t.DesignFile(m.With(kMerged, "merged \xC3\xA4.txt")) + ")"), "0");
    const std::string experiment = t.Run("GetExperiment()");
    EXPECT_NE(experiment.find(m.design.DescriptionText), std::string::npos) << experiment;
    EXPECT_NE(experiment.find("merged \xC3\xA4.txt"), std::string::npos) << experiment;
    EXPECT_EQ(Parsed<import::ExperimentDesign>(experiment).DescriptionText, m.design.DescriptionText);
}

} // namespace

// The formats, mappings and organisms delivered with the program: each a first import can pick.
class DeliveredDefinitionsTest : public ::testing::Test {
protected:
    static std::filesystem::path Delivered() {
        return std::filesystem::path(TARVEX_TEST_DATA) / ".." / ".." / "resources" / "definitions";
    }
    // A session whose fixed definitions are the delivered ones, in the program's folder as installed.
    static void Install(testing_support::ImportSession& t) {
        for (const char* file :
             {import::kFixedFormatsFile, import::kFixedMappingsFile, import::kOrganismsFile})
            std::filesystem::copy_file(Delivered() / file, t.folders.fixed / file,
                                       std::filesystem::copy_options::overwrite_existing);
        platform::SetFolder(platform::Folder::Program, t.folders.fixed);
        platform::SetFolder(platform::Folder::Startup, t.folders.custom);
    }
    void TearDown() override {
        platform::SetFolder(platform::Folder::Program, {});
        platform::SetFolder(platform::Folder::Startup, {});
    }
};

TEST_F(DeliveredDefinitionsTest, TheyReadAsFixedEntriesThatBelongTogether) {
    const import::DefinitionFolders delivered{Delivered(), {}};
    std::string errors;
    import::Formats formats;
    ASSERT_TRUE(formats.Load(delivered, &errors)) << errors;
    import::Mappings mappings;
    ASSERT_TRUE(mappings.Load(delivered, &errors)) << errors;
    import::Organisms organisms;
    ASSERT_TRUE(organisms.Load(delivered, &errors)) << errors;
    ASSERT_EQ(formats.size(), 5u);
    // The wizard's kinds: one file of many arrays, one file per array.
    EXPECT_EQ(import::Formats(formats, 1).size(), 3u);
    EXPECT_EQ(import::Formats(formats, 2).size(), 2u);
    for (const import::Format& f : formats) {
        SCOPED_TRACE(f.Name);
        EXPECT_FALSE(f.Custom);
        EXPECT_FALSE(f.Description.empty());
        if (f.NeedsMapping()) {
            EXPECT_NO_THROW(mappings.Find("default", f.Name));
        }
    }
    for (const import::Mapping& m : mappings) {
        EXPECT_FALSE(m.Custom);
        EXPECT_TRUE(formats.Contains(m.Format)) << m.Format;
    }
    for (const char* species :
         {"Homo sapiens", "Mus musculus", "Rattus norvegicus", "Saccharomyces cerevisiae"})
        EXPECT_TRUE(organisms.Contains(species)) << species;
    EXPECT_EQ(organisms.Find("Saccharomyces cerevisiae").InfoValues, (Lines{"baker's yeast"}));
}

TEST_F(DeliveredDefinitionsTest, TheCommonLayoutsImportWithThem) {
    const std::string dir = testing_support::TestTempDir().string();
    {
        SCOPED_TRACE("an archive's data set, with a byte-order mark and CR LF");
        testing_support::ImportSession t;
        Install(t);
        testing_support::ArchiveFile archive;
        archive.byteOrderMark = archive.crlf = true;
        import::ExperimentDesign design;
        design.Name = "GDS9999";
        design.Format = "Tab-separated table: titles, probe ids, gene symbols";
        design.Filename = archive.Write(testing_support::TestTempDir() / "GDS9999.soft").string();
        ASSERT_EQ(t.Run("Import(" + t.DesignFile(design) + ")"), "0");
        EXPECT_EQ(t.s.RowCount(), 12);
        EXPECT_EQ(t.s.ColumnCount(), 6);
        const KTableInfo& rows = *t.s.GetTableInfo(true);
        EXPECT_EQ(FieldTitles(rows), (Lines{"ID_REF", "IDENTIFIER"}));
        EXPECT_EQ(rows.FindKey("1003_at"), 3);
        EXPECT_EQ(t.s.GetTableInfo(false)->FindKey("GSM10003"), 2);
        EXPECT_EQ(Cells(*t.Layer("expressMatrix"))[3], "212.5 215 - 220 222.5 225");
    }
    {
        SCOPED_TRACE("a comma-separated table");
        testing_support::ImportSession t;
        Install(t);
        import::ExperimentDesign design;
        design.Name = "Commas";
        design.Format = "Comma-separated table: titles, probe ids";
        design.Filename = WriteFile("table.csv", "Probe,A1,A2\r\np1,1.5,2\r\np2,3,4\r\n").string();
        ASSERT_EQ(t.Run("Import(" + t.DesignFile(design) + ")"), "0");
        EXPECT_EQ(Cells(*t.Layer("expressMatrix")), (Lines{"1.5 2", "3 4"}));
        EXPECT_EQ(t.s.GetTableInfo(false)->FindKey("A2"), 1);
        EXPECT_EQ(t.s.GetTableInfo(true)->FindKey("p2"), 1);
    }
    const struct {
        const char* format;
        const char* first;
        const char* second;
    } arrays[] = {
        {"Array files: ID_REF and VALUE, with titles",
         "ID_REF\tVALUE\tABS_CALL\n1000_at\t12.5\tP\n1001_at\t7\tA\n",
         "ID_REF\tVALUE\tABS_CALL\n1000_at\t13.5\tP\n1001_at\t8\tP\n"},
        {"Array files: id and value, no titles", "1000_at\t12.5\n1001_at\t7\n",
         "1000_at\t13.5\r\n1001_at\t8\r\n"},
    };
    for (const auto& a : arrays) {
        SCOPED_TRACE(a.format);
        testing_support::ImportSession t;
        Install(t);
        WriteFile("first.txt", a.first);
        WriteFile("second.txt", a.second);
        import::ExperimentDesign design;
        design.Name = "Arrays";
        design.Format = a.format;
        design.Mapping = "default";
        design.DataDir = dir;
        Describe(design, ect::Quantitation, "Data", {"first.txt", "second.txt"});
        Describe(design, ect::Id, "ID", {"first", "second"});
        ASSERT_EQ(t.Run("Import(" + t.DesignFile(design) + ")"), "0");
        ASSERT_NE(t.Layer("Signal"), nullptr);
        EXPECT_EQ(Cells(*t.Layer("Signal")), (Lines{"12.5 13.5", "7 8"}));
        EXPECT_EQ(t.s.GetTableInfo(true)->FindKey("1001_at"), 1);
        EXPECT_EQ(t.s.GetTableInfo(false)->FindKey("second"), 1);
    }
}

// A row ends at LF, CR LF or a lone CR, alone or mixed in one file: none of them joins two rows.
TEST_F(DeliveredDefinitionsTest, EveryKindOfLineEndEndsARow) {
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"one row ends in CR alone", "ID_REF\tA1\tA2\np1\t1\t2\np2\t3\t4\rp3\t5\t6\np4\t7\t8\n"},
        {"CR only", "ID_REF\tA1\tA2\rp1\t1\t2\rp2\t3\t4\rp3\t5\t6\rp4\t7\t8\r"},
        {"mixed", "ID_REF\tA1\tA2\r\np1\t1\t2\rp2\t3\t4\np3\t5\t6\r\np4\t7\t8"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        testing_support::ImportSession t;
        Install(t);
        import::ExperimentDesign design;
        design.Name = "LineEnds";
        design.Format = "Tab-separated table: titles, probe ids";
        design.Filename = WriteFile("line-ends.txt", f.text).string();
        ASSERT_EQ(t.Run("Import(" + t.DesignFile(design) + ")"), "0");
        ASSERT_NE(t.Layer("expressMatrix"), nullptr);
        EXPECT_EQ(Cells(*t.Layer("expressMatrix")), (Lines{"1 2", "3 4", "5 6", "7 8"}));
        EXPECT_EQ(t.s.GetTableInfo(true)->FindKey("p3"), 2);
    }
}

// A series matrix through the delivered format: its title row is the line after the begin marker, its rows
// are the probes, its width the samples; the sample lines above the marker are no genes.
TEST_F(DeliveredDefinitionsTest, ASeriesMatrixImportsFromItsTable) {
    const struct {
        const char* name;
        int genes;
        int samples;
    } cases[] = {{"six samples", 12, 6}, {"two samples", 12, 2}, {"the archive's shape", 22645, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ImportSession t;
        Install(t);
        testing_support::SeriesMatrixFile matrix;
        matrix.genes = c.genes;
        matrix.samples = c.samples;
        matrix.byteOrderMark = matrix.crlf = true;
        import::ExperimentDesign design;
        design.Name = "GSE9999";
        design.Format = "Tab-separated table: titles, probe ids";
        design.Filename = matrix.Write(testing_support::TestTempDir() / "GSE9999_series_matrix.txt").string();
        ASSERT_EQ(t.Run("Import(" + t.DesignFile(design) + ")"), "0");
        EXPECT_EQ(t.s.RowCount(), c.genes);
        EXPECT_EQ(t.s.ColumnCount(), c.samples);
        const KTableInfo& rows = *t.s.GetTableInfo(true);
        EXPECT_EQ(FieldTitles(rows), (Lines{"ID_REF"}));
        EXPECT_EQ(rows.FindKey(matrix.Probe(0)), 0);
        EXPECT_EQ(rows.FindKey(matrix.Probe(c.genes - 1)), c.genes - 1);
        EXPECT_EQ(t.s.GetTableInfo(false)->FindKey(matrix.Sample(c.samples - 1)), c.samples - 1);
        ASSERT_NE(t.Layer("expressMatrix"), nullptr);
        EXPECT_EQ(testing_support::FirstCellThatDiffers(*t.Layer("expressMatrix"), c.genes, c.samples), "");
    }
}

// One file per array as the archives serve their samples, through the delivered format: each file's table
// is found below its own description block (of another length in every third file), the end marker is
// passed over, and the values come in.
TEST_F(DeliveredDefinitionsTest, SampleFilesImportFromTheirTables) {
    const struct {
        const char* name;
        int genes;
        int samples;
    } cases[] = {{"three samples", 12, 3}, {"the archive's shape", 22645, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ImportSession t;
        Install(t);
        const std::filesystem::path folder = testing_support::TestTempDir() / c.name;
        std::filesystem::create_directories(folder);
        Lines files, ids;
        for (int j = 0; j < c.samples; ++j) {
            testing_support::SampleFile sample;
            sample.genes = c.genes;
            sample.sample = j;
            const std::string id = testing_support::SeriesMatrixFile::Sample(j);
            sample.Write(folder / (id + ".txt"));
            files.push_back(id + ".txt");
            ids.push_back(id);
        }
        import::ExperimentDesign design;
        design.Name = "Samples";
        design.Format = "Array files: ID_REF and VALUE, with titles";
        design.Mapping = "default";
        design.DataDir = folder.string();
        Describe(design, ect::Quantitation, "Data", files);
        Describe(design, ect::Id, "ID", ids);
        ASSERT_EQ(t.Run("Import(" + t.DesignFile(design) + ")"), "0");
        EXPECT_EQ(t.s.RowCount(), c.genes);
        EXPECT_EQ(t.s.ColumnCount(), c.samples);
        const KTableInfo& rows = *t.s.GetTableInfo(true);
        EXPECT_EQ(FieldTitles(rows), (Lines{"ID_REF"}));
        EXPECT_EQ(rows.FindKey(testing_support::SeriesMatrixFile::Probe(c.genes - 1)), c.genes - 1);
        EXPECT_EQ(rows.FindKey("!sample_table_end"), -1);
        EXPECT_EQ(t.s.GetTableInfo(false)->FindKey(ids.back()), c.samples - 1);
        ASSERT_NE(t.Layer("Signal"), nullptr);
        EXPECT_EQ(testing_support::FirstCellThatDiffers(*t.Layer("Signal"), c.genes, c.samples), "");
    }
}

// An import that would make no layer is refused, telling what is missing: a mapping whose value columns the
// files do not have (with the columns they do have), or one that takes no column as values at all.
TEST_F(DeliveredDefinitionsTest, AnImportThatReadsNoValuesIsRefusedWithWhatIsMissing) {
    const std::filesystem::path folder = testing_support::TestTempDir() / "no values";
    std::filesystem::create_directories(folder);
    Lines files, ids;
    for (int j = 0; j < 3; ++j) {
        testing_support::SampleFile sample;
        sample.sample = j;
        ids.push_back(testing_support::SeriesMatrixFile::Sample(j));
        files.push_back(ids.back() + ".txt");
        sample.Write(folder / files.back());
    }
    const std::string first = (folder / files.front()).string();
    const struct {
        const char* mapping;
        std::vector<std::string> values;
        std::string error;
    } cases[] = {
        {"signal",
         {"SIGNAL"},
         "the mapping \"signal\" takes its values from the column \"SIGNAL\", which the file " + first +
             " does not have; its columns are ID_REF, VALUE, ABS_CALL."},
        {"two",
         {"SIGNAL", "value"},
         "the mapping \"two\" takes its values from the columns \"SIGNAL\", \"value\", which the file " +
             first + " does not have; its columns are ID_REF, VALUE, ABS_CALL."},
        {"texts only", {}, "the mapping \"texts only\" takes no column as a layer's values."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mapping);
        testing_support::ImportSession t;
        Install(t);
        import::Mapping mapping;
        mapping.Name = c.mapping;
        mapping.Format = "Array files: ID_REF and VALUE, with titles";
        for (const std::string& v : c.values) {
            import::ValueColumn column;
            column.Name = "Signal";
            column.ValueColumn = v;
            mapping.ValueColumns.push_back(column);
        }
        import::AddMappingText(import::XmlText(mapping), t.folders);
        import::ExperimentDesign design;
        design.Name = "Samples";
        design.Format = mapping.Format;
        design.Mapping = c.mapping;
        design.DataDir = folder.string();
        Describe(design, ect::Quantitation, "Data", files);
        Describe(design, ect::Id, "ID", ids);
        EXPECT_EQ(t.Run("Import(" + t.DesignFile(design) + ")"),
                  "error: Import fails!\r\nThe import reads no values: " + c.error + "\n");
        EXPECT_TRUE(t.s.Layers().empty());
    }
}

namespace {

// The messages the import shows, answered with OK.
class ToldMessages : public QuestionTarget {
public:
    ToldMessages() : previous_(SetQuestionTarget(this)) {}
    ~ToldMessages() override { SetQuestionTarget(previous_); }
    int Ask(const std::string& text, std::uint32_t) override {
        texts.push_back(text);
        return message_box::IdOk;
    }
    bool Prompt(const std::string&, const std::string&, std::string&) override { return false; }
    std::vector<std::string> texts;

private:
    QuestionTarget* previous_;
};

} // namespace

namespace {

// The sample files written into the folder, each under its sample's name, and the design that reads them
// through the delivered format, keyed by the samples' names.
import::ExperimentDesign SampleFilesDesign(const std::filesystem::path& folder,
                                           const std::vector<testing_support::SampleFile>& samples) {
    std::filesystem::create_directories(folder);
    Lines files, ids;
    for (const testing_support::SampleFile& f : samples) {
        ids.push_back(testing_support::SeriesMatrixFile::Sample(f.sample));
        files.push_back(ids.back() + ".txt");
        f.Write(folder / files.back());
    }
    import::ExperimentDesign design;
    design.Name = "Series";
    design.Format = "Array files: ID_REF and VALUE, with titles";
    design.Mapping = "default";
    design.DataDir = folder.string();
    Describe(design, ect::Quantitation, "Data", files);
    Describe(design, ect::Id, "ID", ids);
    return design;
}

} // namespace

// A series' 17 sample files of the archive's length as the archives serve them, four of them differing a
// little from the first: every cell reads back by its probe id; the probes of another platform in one file
// are told once, after the import, with that file. A series whose file lacks the values column is refused
// and leaves the session as it was.
TEST_F(DeliveredDefinitionsTest, SampleFilesThatDifferReadEveryCellByProbeId) {
    testing_support::ImportSession t;
    Install(t);
    const std::filesystem::path folder = testing_support::TestTempDir() / "series";
    std::filesystem::create_directories(folder);
    std::vector<testing_support::SampleFile> samples = testing_support::SeriesOfSamples(22645);
    samples[6].foreign = 2;
    import::ExperimentDesign design = SampleFilesDesign(folder, samples);
    const Lines& files = design.Descriptions.front().Contents;
    ToldMessages told;
    ASSERT_EQ(t.Run("Import(" + t.DesignFile(design) + ")"), "0");
    ASSERT_EQ(t.s.RowCount(), 22645);
    ASSERT_EQ(t.s.ColumnCount(), 17);
    const KTableInfo& rows = *t.s.GetTableInfo(true);
    const KTableInfo& columns = *t.s.GetTableInfo(false);
    ASSERT_NE(t.Layer("Signal"), nullptr);
    EXPECT_EQ(testing_support::FirstCellThatDiffersById(
                  *t.Layer("Signal"), samples, [&](const std::string& probe) { return rows.FindKey(probe); },
                  [&](const std::string& sample) { return columns.FindKey(sample); }),
              "");
    EXPECT_EQ(
        told.texts,
        (Lines{
            "Records whose probe ids the first file, GSM20001.txt, does not have (or has fewer times) were "
            "not imported, since the rows come from the first file:\nGSM20007.txt: AFFX-Foreign-1_at, "
            "AFFX-Foreign-2_at (2 in all)"}));

    std::string lacking = testing_support::SampleFile{12, 9}.Text();
    lacking.replace(lacking.find("ID_REF\tVALUE"), 12, "ID_REF\tCOUNT");
    std::ofstream(folder / files[9]) << lacking;
    testing_support::ImportSession refused;
    Install(refused);
    EXPECT_EQ(refused.Run("Import(" + refused.DesignFile(design) + ")"),
              "error: Import fails!\r\n" + (folder / files[9]).string() +
                  " has no column \"VALUE\", from which the import reads values; the first file, " +
                  (folder / files[0]).string() + ", has it. The columns of " + (folder / files[9]).string() +
                  " are ID_REF, COUNT, ABS_CALL.\n");
    EXPECT_TRUE(refused.s.Layers().empty());
    EXPECT_EQ(refused.s.SessionVariable(), nullptr);
    EXPECT_EQ(told.texts.size(), 1u) << "a refused import tells nothing more";
}

// The format without titles, carried in the design as its text as the wizard carries it, on sample files
// that have titles: the title row is no gene, and the person is told of the delivered format that reads
// the files by their titles.
TEST_F(DeliveredDefinitionsTest, ATitleRowIsToldOfWithTheFormatThatReadsIt) {
    testing_support::ImportSession t;
    Install(t);
    const std::filesystem::path folder = testing_support::TestTempDir() / "titled";
    std::filesystem::create_directories(folder);
    Lines files, ids;
    for (int j = 0; j < 2; ++j) {
        testing_support::SampleFile sample;
        sample.sample = j;
        ids.push_back(testing_support::SeriesMatrixFile::Sample(j));
        files.push_back(ids.back() + ".txt");
        sample.Write(folder / files.back());
    }
    import::Formats formats;
    ASSERT_TRUE(formats.Load(t.folders));
    import::ExperimentDesign design;
    design.Name = "Samples";
    import::Mappings mappings;
    ASSERT_TRUE(mappings.Load(t.folders));
    design.Format = import::XmlText(formats.Find("Array files: id and value, no titles"));
    design.Mapping = import::XmlText(mappings.Find("default", "Array files: id and value, no titles"));
    design.DataDir = folder.string();
    Describe(design, ect::Quantitation, "Data", files);
    Describe(design, ect::Id, "ID", ids);
    ToldMessages told;
    ASSERT_EQ(t.Run("Import(" + t.DesignFile(design) + ")"), "0");
    EXPECT_EQ(t.s.RowCount(), 12);
    EXPECT_EQ(t.s.GetTableInfo(true)->FindKey("ID_REF"), -1);
    ASSERT_NE(t.Layer("Signal"), nullptr);
    EXPECT_EQ(testing_support::FirstCellThatDiffers(*t.Layer("Signal"), 12, 2), "");
    EXPECT_EQ(told.texts,
              (Lines{"The first line of GSM20001.txt and of 1 more files holds titles (\"ID_REF\", "
                     "\"VALUE\", \"ABS_CALL\"), not values: it was not imported as a gene. The format "
                     "\"Array files: ID_REF and VALUE, with titles\" reads these files by their column "
                     "titles."}));
}

namespace {

// A sample's value of a probe, from both names: a file gives a probe the same values wherever it stands.
// A later round of the series gives other values.
std::string SeriesValue(const std::string& probe, const std::string& sample, int round = 0) {
    int sum = 0;
    for (const char c : probe + "/" + sample + (round ? "/" + std::to_string(round) : ""))
        sum = (sum * 31 + static_cast<unsigned char>(c)) % 9973;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 5.0 + sum / 1000.0);
    return text;
}

// A series matrix of the probes and samples in their order, as the archives serve one: a byte-order mark,
// description lines, the begin marker, quoted titles and probe ids, the end marker, Windows line ends.
std::string SeriesOf(const Lines& probes, const Lines& samples, int round = 0) {
    std::string t =
        "\xEF\xBB\xBF!Series_title\t\"Probes in any order\"\r\n!Series_geo_accession\t\"GSE9998\"\r\n\r\n";
    t += "!series_matrix_table_begin\r\n\"ID_REF\"";
    for (const std::string& s : samples)
        t += "\t\"" + s + "\"";
    t += "\r\n";
    for (const std::string& p : probes) {
        t += "\"" + p + "\"";
        for (const std::string& s : samples)
            t += "\t" + SeriesValue(p, s, round);
        t += "\r\n";
    }
    return t + "!series_matrix_table_end\r\n";
}

// The design of such a file, through the delivered format; its file written under `name`.
std::string SeriesDesign(testing_support::ImportSession& t, const std::string& name, const Lines& probes,
                         const Lines& samples, const std::string& annotation = "", int round = 0) {
    import::ExperimentDesign design;
    design.Name = "Series";
    design.Format = "Tab-separated table: titles, probe ids";
    design.Filename = WriteFile(name + ".txt", SeriesOf(probes, samples, round)).string();
    if (!annotation.empty()) {
        design.GeneAnnotFile = annotation;
        design.GeneKey = "ID";
    }
    return t.DesignFile(design, name + ".xps");
}

// The session as a person reads it: both tables' fields and key fields, what every key finds, the layer.
std::string Contents(testing_support::ImportSession& t) {
    std::ostringstream out;
    for (bool rows : {true, false}) {
        const KTableInfo& table = *t.s.GetTableInfo(rows);
        out << (rows ? "rows" : "columns") << " " << table.Count() << ", key field "
            << table.GetKeyFieldIndex() << "\n";
        for (int f = 0; f < table.GetFieldCount(); ++f) {
            out << table.GetField(f).title << ":";
            for (const std::string& v : table.GetField(f).values)
                out << " " << v;
            out << "\n";
        }
        for (std::uint32_t e = 0; e < table.Count(); ++e)
            if (table.FindKey(table.GetKeyField().values[e]) != static_cast<int>(e))
                out << "key of " << e << " lost\n";
    }
    if (session::LayerData* layer = t.Layer("expressMatrix"))
        for (const std::string& row : Cells(*layer))
            out << row << "\n";
    return out.str();
}

} // namespace

namespace {

// The person's own work on an imported session: a layer "copy" of the imported values, a field "Mine" of
// "mine-" and the probe, a subset "mine" and the selection of p2's row.
void MakeOwnWork(testing_support::ImportSession& t) {
    session::Session& s = t.s;
    script::VariableRecord* copy =
        import::CreateUniqueVariable(s, script::GetType<session::KLayerAccess>(), "copy");
    s.InstallLayer(*copy).GetData().CopyFrom(*t.Layer("expressMatrix"));
    KTableInfo& rows = *s.GetTableInfo(true);
    const int mine = rows.AddField("Mine") - 1;
    for (std::uint32_t r = 0; r < rows.Count(); ++r)
        rows.SetValue(mine, r, "mine-" + rows.GetKeyField().values[r]);
    const auto p2 = static_cast<std::uint32_t>(rows.FindKey("p2"));
    script::VariableRecord* subset =
        import::CreateUniqueVariable(s, script::GetType<session::KSubsetAccess>(), "mine");
    Subset& entries = s.InstallSubset(*subset).GetSubsetUnchecked();
    entries.Rows().Entries() = {p2};
    entries.Columns().InitAll(static_cast<std::uint32_t>(s.ColumnCount()));
    s.GetSelection(true)->Toggle(p2);
    s.GetSelection(true)->Commit();
}

} // namespace

// A reimport of the probes in any order, with probes more or fewer at any place, finds the session's probes
// by their ids: each keeps its row, and with it the person's own layer, field, subset and selection; the
// reimport writes its values on that row; a new probe is added at the end; a probe the file lacks keeps its
// values. The samples likewise. The person is told what was added and what the file lacks. A file that
// repeats a probe, or shares none with the session, is refused and the session stays as it was.
TEST_F(DeliveredDefinitionsTest, AReimportTakesTheProbesInAnyOrder) {
    const Lines probes = {"p1", "p2", "p3"};
    const Lines samples = {"GSM1", "GSM2"};
    const struct {
        const char* name;
        Lines probes;
        Lines samples;
        // What the person is told, or the refusal.
        Lines told;
        std::string refusal;
    } cases[] = {
        {"the same order", probes, samples, {}, ""},
        {"reordered", {"p3", "p2", "p1"}, samples, {}, ""},
        {"reordered, one added at the end",
         {"p2", "p1", "p3", "n9"},
         samples,
         {"New Genes, added at the end: 1, the first \"n9\"."},
         ""},
        {"one added at the start, the others reversed",
         {"n9", "p3", "p2", "p1"},
         samples,
         {"New Genes, added at the end: 1, the first \"n9\"."},
         ""},
        {"one added between", {"p1", "n9", "p2", "p3"}, samples, {"added at the end: 1"}, ""},
        {"one removed, two added",
         {"p3", "n8", "p1", "n9"},
         samples,
         {"New Genes, added at the end: 2, the first \"n8\".",
          "Genes of the session that the file lacks, which keep their places and values: 1, the first "
          "\"p2\"."},
         ""},
        {"a probe fewer",
         {"p3", "p1"},
         samples,
         {"that the file lacks, which keep their places and values: 1"},
         ""},
        {"the samples reordered, one added",
         {"p2", "p1", "p3"},
         {"GSM2", "GSM3", "GSM1"},
         {"The reimport matched the Arrays of the file to those of the session by their key field \"ID_REF\"",
          "New Arrays, added at the end: 1, the first \"GSM3\"."},
         ""},
        {"a sample fewer, one added",
         probes,
         {"GSM3", "GSM2"},
         {"Arrays of the session that the file lacks, which keep their places and values: 1, the first "
          "\"GSM1\"."},
         ""},
        {"a probe twice",
         {"p1", "p2", "p2", "n9"},
         samples,
         {},
         "The key: p2 was not unique in keyfield ID_REF."},
        {"a sample twice",
         probes,
         {"GSM2", "GSM1", "GSM2"},
         {},
         "The key: GSM2 was not unique in keyfield ID_REF."},
        {"no probe in common",
         {"q1", "q2", "q3"},
         samples,
         {},
         "None of the 3 Genes of the file is a Gene of the session, whose Genes the reimport finds by their "
         "key "
         "field \"ID_REF\" (the file's first key is \"q1\"). The reimport was not done and the session is as "
         "it was: to read this file, import it into a new session."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ImportSession t;
        Install(t);
        ASSERT_EQ(t.Run("Import(" + SeriesDesign(t, "first", probes, samples) + ")"), "0");
        MakeOwnWork(t);
        const std::string before = Contents(t);
        ToldMessages told;
        const std::string answer =
            t.Run("Reimport(" + SeriesDesign(t, "again", c.probes, c.samples, "", 1) + ")");
        if (!c.refusal.empty()) {
            EXPECT_NE(answer.find(c.refusal), std::string::npos) << answer;
            EXPECT_EQ(Contents(t), before) << "the session is as it was";
            EXPECT_EQ(told.texts, Lines{});
            continue;
        }
        ASSERT_EQ(answer, "0");
        // The session's probes where they were, the new ones after them in the file's order.
        Lines rowKeys = probes, columnKeys = samples;
        for (const std::string& p : c.probes)
            if (std::find(probes.begin(), probes.end(), p) == probes.end()) rowKeys.push_back(p);
        for (const std::string& j : c.samples)
            if (std::find(samples.begin(), samples.end(), j) == samples.end()) columnKeys.push_back(j);
        const KTableInfo& rows = *t.s.GetTableInfo(true);
        const KTableInfo& columns = *t.s.GetTableInfo(false);
        ASSERT_EQ(FieldValues(rows, 0), rowKeys);
        ASSERT_EQ(FieldValues(columns, 0), columnKeys);
        EXPECT_EQ(Contents(t).find("lost"), std::string::npos) << Contents(t);
        const LayerData& imported = *t.Layer("expressMatrix");
        const LayerData& copy = *t.Layer("copy");
        const int mine = rows.FindField("Mine");
        ASSERT_GE(mine, 0);
        const auto in = [](const Lines& list, const std::string& key) {
            return std::find(list.begin(), list.end(), key) != list.end();
        };
        for (std::uint32_t r = 0; r < rowKeys.size(); ++r) {
            const std::string& p = rowKeys[r];
            const bool old = in(probes, p);
            EXPECT_EQ(rows.GetField(mine).values[r], old ? "mine-" + p : "") << p;
            for (std::uint32_t j = 0; j < columnKeys.size(); ++j) {
                const std::string& sample = columnKeys[j];
                SCOPED_TRACE(p + " on " + sample);
                const bool wasThere = old && in(samples, sample);
                if (wasThere) {
                    EXPECT_FLOAT_EQ(copy.At(r, j).value, std::stof(SeriesValue(p, sample)));
                } else {
                    EXPECT_EQ(copy.At(r, j).error, -1.0f) << "a new cell of the person's layer is empty";
                }
                if (in(c.probes, p) && in(c.samples, sample))
                    EXPECT_FLOAT_EQ(imported.At(r, j).value, std::stof(SeriesValue(p, sample, 1)));
                else if (wasThere)
                    EXPECT_FLOAT_EQ(imported.At(r, j).value, std::stof(SeriesValue(p, sample)));
                else
                    EXPECT_EQ(imported.At(r, j).error, -1.0f);
            }
        }
        const Subset& own =
            static_cast<session::KSubsetAccess*>(t.s.FindVariable("mine")->Value())->GetSubsetUnchecked();
        EXPECT_EQ(own.Rows().Entries(), (std::vector<std::uint32_t>{1})) << "the subset holds p2";
        EXPECT_TRUE(t.s.GetSelectionConst(true)->IsSelected(1));
        EXPECT_EQ(t.s.GetSelectionConst(true)->CountSelected(), 1u);
        if (c.told.empty()) {
            EXPECT_EQ(told.texts, Lines{});
        } else {
            ASSERT_EQ(told.texts.size(), 1u);
            for (const std::string& part : c.told)
                EXPECT_NE(told.texts[0].find(part), std::string::npos) << told.texts[0];
        }
    }
}

// What the person is told names rows and columns with the person's own words.
TEST_F(DeliveredDefinitionsTest, WhatAReimportTellsNamesTheRowsAndColumnsInThePersonsWords) {
    const RowColumnWords kept = GetRowColumnWords();
    SetRowColumnWords({"Probe", "Sample", "Probes", "Samples"});
    testing_support::ImportSession t;
    Install(t);
    const Lines probes = {"p1", "p2", "p3"}, samples = {"GSM1", "GSM2"};
    ASSERT_EQ(t.Run("Import(" + SeriesDesign(t, "first", probes, samples) + ")"), "0");
    std::string told, refused;
    {
        ToldMessages messages;
        EXPECT_EQ(t.Run("Reimport(" + SeriesDesign(t, "again", {"p2", "n9"}, {"GSM3"}, "", 1) + ")"), "0");
        for (const std::string& text : messages.texts)
            told += text;
        refused = t.Run("Reimport(" + SeriesDesign(t, "other", {"q1"}, samples, "", 1) + ")");
    }
    SetRowColumnWords(kept);
    EXPECT_NE(told.find("The reimport matched the Probes of the file"), std::string::npos) << told;
    EXPECT_NE(told.find("New Probes, added at the end: 1"), std::string::npos) << told;
    EXPECT_NE(told.find("Probes of the session that the file lacks"), std::string::npos) << told;
    EXPECT_NE(told.find("New Samples, added at the end: 1"), std::string::npos) << told;
    EXPECT_NE(told.find("Samples of the session that the file lacks"), std::string::npos) << told;
    EXPECT_NE(refused.find("None of the 1 Probes of the file is a Probe of the session, whose Probes"),
              std::string::npos)
        << refused;
}

// One file per array, reimported with the arrays in another order, one of them left out and one more, the
// first file listing its probes in reverse: every probe keeps its row and every array its column, the
// values land by probe id and array key, the array the design lacks keeps its values, the new one comes
// last.
TEST_F(DeliveredDefinitionsTest, AReimportOfArrayFilesFindsTheArraysByTheirKeys) {
    testing_support::ImportSession t;
    Install(t);
    const std::filesystem::path folder = testing_support::TestTempDir() / "arrays";
    std::vector<testing_support::SampleFile> samples(4);
    for (int j = 0; j < 4; ++j)
        samples[static_cast<std::size_t>(j)].sample = j;
    ASSERT_EQ(t.Run("Import(" +
                    t.DesignFile(SampleFilesDesign(folder / "first", {samples[0], samples[1], samples[2]}),
                                 "first.xps") +
                    ")"),
              "0");
    testing_support::SampleFile reversed = samples[2];
    reversed.reversed = true;
    ToldMessages told;
    ASSERT_EQ(t.Run("Reimport(" +
                    t.DesignFile(SampleFilesDesign(folder / "again", {reversed, samples[3], samples[0]}),
                                 "again.xps") +
                    ")"),
              "0");
    const KTableInfo& rows = *t.s.GetTableInfo(true);
    const KTableInfo& columns = *t.s.GetTableInfo(false);
    Lines probes;
    for (int i = 0; i < 12; ++i)
        probes.push_back(testing_support::SeriesMatrixFile::Probe(i));
    EXPECT_EQ(FieldValues(rows, 0), probes);
    EXPECT_EQ(FieldValues(columns, 0), (Lines{"GSM20001", "GSM20002", "GSM20003", "GSM20004"}));
    ASSERT_NE(t.Layer("Signal"), nullptr);
    EXPECT_EQ(testing_support::FirstCellThatDiffersById(
                  *t.Layer("Signal"), samples, [&](const std::string& probe) { return rows.FindKey(probe); },
                  [&](const std::string& sample) { return columns.FindKey(sample); }),
              "");
    ASSERT_EQ(told.texts.size(), 1u);
    EXPECT_NE(
        told.texts[0].find("New Arrays, added at the end: 1, the first \"GSM20004\". Arrays of the session "
                           "that the file lacks, which keep their places and values: 1, the first "
                           "\"GSM20002\"."),
        std::string::npos)
        << told.texts[0];
}

// The same file again, in the same order: the session saves to the same bytes as before and nothing is told.
TEST_F(DeliveredDefinitionsTest, AReimportOfTheSameProbesInTheSameOrderChangesNothing) {
    testing_support::ImportSession t;
    Install(t);
    const std::string design = SeriesDesign(t, "first", {"p1", "p2", "p3"}, {"GSM1", "GSM2"});
    ASSERT_EQ(t.Run("Import(" + design + ")"), "0");
    MakeOwnWork(t);
    const std::filesystem::path before = testing_support::TestTempDir() / "before.tvs";
    const std::filesystem::path after = testing_support::TestTempDir() / "after.tvs";
    std::string error;
    ASSERT_TRUE(session::SaveSessionDocument(t.s, before, &error)) << error;
    ToldMessages told;
    ASSERT_EQ(t.Run("Reimport(" + design + ")"), "0");
    ASSERT_TRUE(session::SaveSessionDocument(t.s, after, &error)) << error;
    // The program that runs the reimport here takes a number of the session's, as every command does.
    const auto counted = [](std::string text) {
        return std::regex_replace(text, std::regex("<Programs Counter=\"[0-9]+\">"), "<Programs>");
    };
    EXPECT_EQ(testing_support::FirstDifference(counted(testing_support::FileBytes(before)),
                                               counted(testing_support::FileBytes(after))),
              "");
    EXPECT_EQ(told.texts, Lines{});
}

// The annotation file joined again by a reimport of the probes in another order: every probe's field holds
// its own key's texts, never a text of the probe that stood on its row before.
TEST_F(DeliveredDefinitionsTest, AnAnnotationJoinedAgainAfterAReorderGivesEveryProbeItsOwnTexts) {
    testing_support::ImportSession t;
    Install(t);
    const std::string annotation = WriteFile("GPL9997.annot", "\xEF\xBB\xBF!Annotation of the platform\r\n"
                                                              "!platform_table_begin\r\n"
                                                              "\"ID\"\t\"Gene symbol\"\t\"Chromosome\"\r\n"
                                                              "p1\tSYM1\tchr1\r\n"
                                                              "p2\tSYM2\tchr2\r\n"
                                                              "p3\tSYM3\tchr3\r\n"
                                                              "n9\tSYM9\tchr9\r\n"
                                                              "!platform_table_end\r\n")
                                       .string();
    ASSERT_EQ(t.Run("Import(" + SeriesDesign(t, "first", {"p1", "p2", "p3"}, {"GSM1"}, annotation) + ")"),
              "0");
    ASSERT_EQ(
        t.Run("Reimport(" + SeriesDesign(t, "again", {"p2", "p1", "p3", "n9"}, {"GSM1"}, annotation) + ")"),
        "0");
    const KTableInfo& rows = *t.s.GetTableInfo(true);
    EXPECT_EQ(FieldValues(rows, 0), (Lines{"p1", "p2", "p3", "n9"}));
    EXPECT_EQ(FieldValues(rows, rows.FindField("Gene symbol")), (Lines{"SYM1", "SYM2", "SYM3", "SYM9"}));
    EXPECT_EQ(FieldValues(rows, rows.FindField("Chromosome")), (Lines{"chr1", "chr2", "chr3", "chr9"}));
}

// A series matrix keyed by ID_REF, annotated from a file whose gene ID column is "ID" and which has a
// column "ID_REF" too: the probe ids stay the keys, through a reimport as well; the column goes to a field of
// its own, and the person is told so.
TEST_F(DeliveredDefinitionsTest, AnAnnotationColumnTitledLikeTheKeyLeavesTheProbeIds) {
    testing_support::ImportSession t;
    Install(t);
    const std::string annotation =
        WriteFile("GPL9998.annot", "\xEF\xBB\xBF\"ID\"\t\"ID_REF\"\t\"Gene symbol\"\r\n"
                                   "p1\tX-1\tABC\r\n"
                                   "p2\tX-2\tDEF\r\n"
                                   "p3\tX-3\tGHI\r\n"
                                   "n9\tX-9\tJKL\r\n")
            .string();
    const std::string told =
        "The annotation file GPL9998.annot annotated all %1 genes by its column \"ID\". Its column "
        "\"ID_REF\" "
        "has the title of a field that keys the genes, which the annotation never changes: its texts went to "
        "the field \"ID_REF (annotation)\".";
    ToldMessages messages;
    ASSERT_EQ(t.Run("Import(" + SeriesDesign(t, "first", {"p1", "p2", "p3"}, {"GSM1"}, annotation) + ")"),
              "0");
    const KTableInfo& rows = *t.s.GetTableInfo(true);
    EXPECT_EQ(FieldTitles(rows), (Lines{"ID_REF", "ID_REF (annotation)", "Gene symbol"}));
    EXPECT_EQ(FieldValues(rows, 0), (Lines{"p1", "p2", "p3"}));
    EXPECT_EQ(FieldValues(rows, 1), (Lines{"X-1", "X-2", "X-3"}));
    EXPECT_EQ(rows.GetKeyFieldIndex(), 0);
    EXPECT_EQ(rows.FindKey("p2"), 1);

    ASSERT_EQ(
        t.Run("Reimport(" + SeriesDesign(t, "grown", {"p1", "p2", "p3", "n9"}, {"GSM1"}, annotation) + ")"),
        "0");
    EXPECT_EQ(FieldValues(rows, 0), (Lines{"p1", "p2", "p3", "n9"}));
    EXPECT_EQ(FieldValues(rows, 1), (Lines{"X-1", "X-2", "X-3", "X-9"}));
    EXPECT_EQ(FieldValues(rows, 2), (Lines{"ABC", "DEF", "GHI", "JKL"}));
    EXPECT_EQ(rows.FindKey("n9"), 3);
    EXPECT_EQ(
        messages.texts,
        (Lines{ArgString(told).Arg(3).Text(),
               "The reimport matched the Genes of the file to those of the session by their key field "
               "\"ID_REF\": each kept its place and what is on it. New Genes, added at the end: 1, the first "
               "\"n9\".\n\n" +
                   ArgString(told).Arg(4).Text()}));
}
