// Tests of the database-file source and of the ODBC source through the SQLite driver.
#include <gtest/gtest.h>

#include "import/engine/database_file_source.h"
#include "import/engine/odbc_source.h"
#include "import/engine/tests/engine_test_support.h"
#include "script/core/error.h"
#include "script/runtime/testing/odbc_test_source.h"

using session::KTableInfo;
using session::LayerData;

namespace {

using testing_support::Cells;
using testing_support::FieldTitles;
using testing_support::FieldValues;
using testing_support::WriteFile;
using Lines = std::vector<std::string>;
using ect = import::ExperimentColumnType;

using testing_support::TextColumn;
using testing_support::Values;

// Hands back the message of a KError so that a test can compare it as a plain string. When nothing
// is thrown the result is "no error", which then shows up in the failed comparison. Exceptions of
// other types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const KError& e) {
        return e.what();
    }
    return "no error";
}

// One long-format import, ready to be varied: Probe holds the gene key, Chip the array key, and
// the layer Signal takes its errors from Sd. It is a plain struct rather than a test fixture, so
// one test can build several and change their members before calling Read.
struct DatabaseFile {
    import::Format format;
    import::Mapping mapping;
    import::ExperimentDesign design;

    DatabaseFile() {
        format.FileType = import::FileKind::DatabaseFile;
        format.ReadTitles = true;
        format.DataColumns = {TextColumn("Probe", import::TextKind::GeneId),
                              TextColumn("Chip", import::TextKind::ArrayId)};
        mapping.ValueColumns = {Values("Signal", "Signal", "Sd")};
    }
    // The name is fixed, so a second call, even on another DatabaseFile, overwrites the earlier
    // content. Read one file before writing the next.
    void File(const std::string& content) { design.Filename = WriteFile("long.txt", content).string(); }
    void Read(import::ImportStage& stage) { import::ReadDatabaseFile(stage, format, &mapping, design); }
};

TEST(DatabaseFileSourceTest, KeysInOrderOfFirstAppearance) {
    DatabaseFile f;
    // The file has Chip before Probe while the format lists Probe first, so the columns have to be
    // found by title. The line "ab" has a single field and must leave neither a gene nor an array
    // behind.
    f.File("Chip\tProbe\tSignal\tSd\n"
           "B\tg2\t1\t0.1\n"
           "A\tg1\t2\t0.2\n"
           "ab\n"
           "B\tg1\t3\t0.3\n"
           "B\tg2\t4\t0.4\n");
    import::ImportStage stage(false, ProgressLink());
    f.Read(stage);
    EXPECT_EQ(FieldTitles(stage.Table(true)), (Lines{"Probe"}));
    // The first record holds (B, g2), so g2 and B come first in their tables. Sorted keys would
    // give g1 and A instead.
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"g2", "g1"}));
    EXPECT_EQ(FieldTitles(stage.Table(false)), (Lines{"Chip"}));
    EXPECT_EQ(FieldValues(stage.Table(false), 0), (Lines{"B", "A"}));
    ASSERT_EQ(stage.Layers().size(), 1u);
    const import::StagedLayer& layer = stage.Layers()[0];
    EXPECT_EQ(layer.name, "Signal");
    // g2 was never measured on A; the later record of (g2, B) overwrites the first.
    EXPECT_EQ(Cells(layer.data), (Lines{"4~0.4 -", "3~0.3 2~0.2"}));
    // The description carries the full path of the file, whereas the layer information below has
    // just the name long.txt.
    EXPECT_EQ(layer.description, "Imported from database file " + f.design.Filename +
                                     " from column(s) Signal(values), Sd(errors)");
    EXPECT_NE(layer.information.find(
                  "<LayerInfo Replicate=\"0\" Colourflip=\"0\">\n<FileName>\nlong.txt</FileName>"),
              std::string::npos)
        << layer.information;
}

TEST(DatabaseFileSourceTest, TitlesFromTheFormatOrBelowSkippedLines) {
    DatabaseFile f;
    // Without a title line the format's own column names serve as titles, in the order of the
    // fields. Signal therefore has to be added as third column before the mapping can find it. Sd
    // is named by the mapping but has no column here, and the cell then reads "5", with no error.
    f.format.ReadTitles = false;
    f.format.DataColumns.push_back(TextColumn("Signal", import::TextKind::Annotation));
    f.File("g1\tA\t5\n");
    import::ImportStage plain(false, ProgressLink());
    f.Read(plain);
    EXPECT_EQ(Cells(plain.Layers()[0].data), (Lines{"5"}));

    DatabaseFile skipped;
    // Passes over "exported today", so that the titles are taken from the second line.
    skipped.format.SkipLine = 1;
    skipped.File("exported today\nProbe\tChip\tSignal\ng1\tA\t6\n");
    import::ImportStage stage(false, ProgressLink());
    skipped.Read(stage);
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"g1"}));
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"6"}));
}

TEST(DatabaseFileSourceTest, FilesThatAreRefused) {
    // In the first two cases one key title differs from the format's: Gene stands in for Probe,
    // then Array for Chip. The third file ends after its titles.
    const struct {
        const char* name;
        std::string content;
        std::string error;
    } cases[] = {
        {"gene column missing", "Chip\tGene\tSignal\nA\tg\t1\n",
         "Import fails!\r\nCould not find gene ID in database file.\n"},
        {"array column missing", "Probe\tArray\tSignal\ng\tA\t1\n",
         "Import fails!\r\nCould not find array ID in database file.\n"},
        {"no records", "Chip\tProbe\tSignal\n", "Import fails!\r\nDatabase file has incorrect format.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseFile f;
        f.File(c.content);
        import::ImportStage stage(false, ProgressLink());
        EXPECT_EQ(ErrorOf([&] { f.Read(stage); }), c.error);
    }
    DatabaseFile missing;
    // A path in the test's folder to which this test writes no file, so that opening fails.
    missing.design.Filename = (testing_support::TestTempDir() / "none.txt").string();
    import::ImportStage stage(false, ProgressLink());
    EXPECT_EQ(ErrorOf([&] { missing.Read(stage); }), "Import fails!\r\nCould open database file.\n");
    DatabaseFile noMapping;
    noMapping.File("Chip\tProbe\nA\tg\n");
    // Calls the reader directly because the helper Read passes the address of its own mapping and
    // so cannot pass a null one.
    EXPECT_EQ(ErrorOf([&] { import::ReadDatabaseFile(stage, noMapping.format, nullptr, noMapping.design); }),
              "Import fails!\r\nImporting from a database requires a valid mapping.\n");
    DatabaseFile noValues;
    noValues.mapping.Name = "keys only";
    // The file itself is valid and has a Signal column. The refusal comes from the mapping, whose
    // name must appear in the message.
    noValues.mapping.ValueColumns.clear();
    noValues.File("Chip\tProbe\tSignal\nA\tg\t1\n");
    EXPECT_EQ(ErrorOf([&] { noValues.Read(stage); }),
              "Import fails!\r\nThe import reads no values: the mapping \"keys only\" takes no column as a "
              "layer's values.\n");
}

// Gives the tests a SQLite database with one table, and a format, mapping and design that read it.
// Tests change these members and then call Read.
class OdbcSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        database = testing_support::TestTempDir() / "expr.db";
        // A database left under this name would already hold the table, and CREATE TABLE would
        // fail.
        std::filesystem::remove(database);
        // The rows are chosen for their edge cases. The column is really named Ar"ray and one
        // array x'y, so both identifiers and values need quoting in the SQL that reads them. G1
        // lies on two spots, s1 and s3, of which s3 is on a1 alone. G4 occurs just on the array
        // other, which the design does not list.
        testing_support::ExecuteOnDatabase(
            database,
            {"CREATE TABLE Measurements (Spot TEXT, Gene TEXT, \"Ar\"\"ray\" TEXT, Signal REAL, Sd REAL, "
             "Flag TEXT, Descr TEXT)",
             "INSERT INTO Measurements VALUES ('s1', 'G1', 'a1', 1.0, 0.5, 'P', 'first')",
             "INSERT INTO Measurements VALUES ('s2', 'G2', 'a1', 2.0, 0.5, 'A', 'second')",
             "INSERT INTO Measurements VALUES ('s3', 'G1', 'a1', 3.0, 0.5, 'P', 'first')",
             "INSERT INTO Measurements VALUES ('s1', 'G1', 'x''y', 10.0, 1.0, 'P', 'first')",
             "INSERT INTO Measurements VALUES ('s2', 'G2', 'x''y', 20.0, 1.0, 'P', 'second')",
             "INSERT INTO Measurements VALUES ('s4', 'G4', 'other', 99.0, 1.0, 'P', 'fourth')"});
        format.Source = import::SourceKind::Database;
        format.Connection = testing_support::SqliteConnectString(database);
        format.Table = "Measurements";
        format.IsTable = true;
        // The order matters to the Failures test, which drops the last two entries to leave the
        // gene column alone.
        format.DataColumns = {TextColumn("Gene", import::TextKind::GeneId),
                              TextColumn("Ar\"ray", import::TextKind::ArrayId),
                              TextColumn("Spot", import::TextKind::SpotId)};
        mapping.ValueColumns = {Values("Signal", "Signal", "Sd")};
        // Starts with one empty entry, which the next lines fill in.
        mapping.TextColumns = {{}};
        mapping.TextColumns[0].Column = "Descr";
        mapping.TextColumns[0].Title = "Description";
        // The two descriptions belong together by position: a1 supplies column A, x'y column B,
        // and missing, which no record has, column C.
        Describe(ect::Id, "Array", {"A", "B", "C"});
        Describe(ect::Quantitation, "Data", {"a1", "x'y", "missing"});
    }
    // Appends, so the description added last is the one that pop_back removes in
    // OneIdentifierInTwoDescriptions.
    void Describe(int type, const std::string& name, const Lines& contents) {
        import::ExperimentDescript d;
        d.Type = type;
        d.Name = name;
        d.Contents = contents;
        design.Descriptions.push_back(d);
    }
    void Read(import::ImportStage& stage) { import::ReadOdbcDatabase(stage, format, &mapping, design); }

    std::filesystem::path database;
    import::Format format;
    import::Mapping mapping;
    import::ExperimentDesign design;
};

TEST_F(OdbcSourceTest, GenesTextsAndLayersOfTheListedArrays) {
    design.ReplicatesOnChip = 1;
    import::ImportStage stage(false, ProgressLink());
    Read(stage);
    // Spots s1 and s3 both carry G1: with one replicate per row the second makes the row G1(1).
    Lines genes = FieldValues(stage.Table(true), 0);
    // Sorted because the test does not rely on the order in which the database returns its
    // records.
    std::sort(genes.begin(), genes.end());
    EXPECT_EQ(genes, (Lines{"G1", "G1(1)", "G2"}));
    EXPECT_EQ(FieldTitles(stage.Table(true)), (Lines{"Gene", "Description"}));
    EXPECT_EQ(FieldTitles(stage.Table(false)), (Lines{"Ar\"ray"}));
    // The array table shows the names of the Id description, not the identifiers a1 and x'y by
    // which the records were found. C is kept although it has no data.
    EXPECT_EQ(FieldValues(stage.Table(false), 0), (Lines{"A", "B", "C"}));
    ASSERT_EQ(stage.Layers().size(), 1u);
    const import::StagedLayer& layer = stage.Layers()[0];
    // With one quantitation description the layer has the bare name of the value column. Two
    // descriptions put their own names in front, as OneIdentifierInTwoDescriptions shows.
    EXPECT_EQ(layer.name, "Signal");
    EXPECT_EQ(layer.description,
              "Imported from database column Signal(values), Sd(errors); table Measurements");
    EXPECT_NE(
        layer.information.find("<LayerInfo Replicate=\"0\" Colourflip=\"0\">\n<FileName>\nData</FileName>"),
        std::string::npos);
    // Each gene's values, found by its key; the array absent from the database keeps absent cells.
    const KTableInfo& rows = stage.Table(true);
    // Expects a key that is in the table. For an absent one it would return the number of rows,
    // which is no valid row index.
    const auto rowOf = [&](const std::string& key) {
        const Lines keys = FieldValues(rows, 0);
        return static_cast<std::uint32_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
    };
    const Lines cells = Cells(layer.data);
    // G2 has the one spot s2, giving 2 with error 0.5 on a1 and 20 with error 1 on x'y. The dash
    // is the array that the database lacks.
    EXPECT_EQ(cells[rowOf("G2")], "2~0.5 20~1 -");
    EXPECT_EQ(FieldValues(rows, 1)[rowOf("G2")], "second");
    EXPECT_EQ(FieldValues(rows, 1)[rowOf("G1")], "first");
    // The two rows of G1 are compared as a pair, so that the values of one spot must stay together
    // in one row.
    const std::string g1 = cells[rowOf("G1")], g1b = cells[rowOf("G1(1)")];
    // s1 is on both arrays, s3 only on a1; which of them became G1 follows the database's order.
    EXPECT_TRUE((g1 == "1~0.5 10~1 -" && g1b == "3~0.5 - -") || (g1 == "3~0.5 - -" && g1b == "1~0.5 10~1 -"))
        << g1 << " / " << g1b;
}

TEST_F(OdbcSourceTest, SpotsOfAGeneAveragedFromAQuery) {
    // Zero puts the spots of a gene into one averaged row instead of opening G1(1).
    design.ReplicatesOnChip = 0;
    // With IsTable off, Table holds the text of a query and not the name of a table.
    format.IsTable = false;
    format.Table = "SELECT * FROM Measurements WHERE Flag = 'P'";
    import::ImportStage stage(false, ProgressLink());
    Read(stage);
    Lines genes = FieldValues(stage.Table(true), 0);
    // Must hold before the lines below index the rows: G1 is row 0 or 1, and 1 - g1 is then the
    // row of G2. G4 passes the query's filter but gets no row, since its array is not listed.
    ASSERT_EQ(stage.Rows(), 2u);
    const std::uint32_t g1 = genes[0] == "G1" ? 0 : 1;
    const LayerData& data = stage.Layers()[0].data;
    // The mean of s1 and s3 on a1, (1 + 3) / 2 = 2. On x'y there is just s1, so 10 stays as it is.
    EXPECT_FLOAT_EQ(data.At(g1, 0).value, 2.0f);
    EXPECT_FLOAT_EQ(data.At(g1, 1).value, 10.0f);
    // G2's record on a1 is flagged A and so not in the query.
    EXPECT_FALSE(data.At(1 - g1, 0).IsPresent());
    EXPECT_FLOAT_EQ(data.At(1 - g1, 1).value, 20.0f);
}

TEST_F(OdbcSourceTest, OneIdentifierInTwoDescriptions) {
    // Removes the description "Data" and leaves the Id description, to which the next lines add
    // two sets of arrays. a1 stands twice within First, and x'y in both sets, so one record has to
    // fill several cells.
    design.Descriptions.pop_back();
    Describe(ect::Quantitation, "First", {"a1", "x'y", "a1"});
    Describe(ect::QuantitationColourflipped, "Second", {"x'y", "x'y", "x'y"});
    mapping.TextColumns.clear();
    // Without an error column the cells below read as bare values, such as "2" in place of
    // "2~0.5".
    mapping.ValueColumns[0].ErrorColumn.clear();
    import::ImportStage stage(false, ProgressLink());
    Read(stage);
    ASSERT_EQ(stage.Layers().size(), 2u);
    EXPECT_EQ(stage.Layers()[0].name, "First_Signal");
    EXPECT_EQ(stage.Layers()[1].name, "Second_Signal");
    // A search that may match at position 0 alone, hence a test that the description starts with
    // this text.
    EXPECT_EQ(stage.Layers()[1].description.rfind("Colour flip.\n", 0), 0u);
    const Lines keys = FieldValues(stage.Table(true), 0);
    const std::uint32_t g2 =
        static_cast<std::uint32_t>(std::find(keys.begin(), keys.end(), "G2") - keys.begin());
    // G2 has a single spot, so its row is the same whatever number of replicates the design holds.
    // Its 2 from a1 goes to the first and third columns, and its 20 from x'y to the second.
    EXPECT_EQ(Cells(stage.Layers()[0].data)[g2], "2 20 2");
    // The colour flip is noted in the description, while the values are stored as read.
    EXPECT_EQ(Cells(stage.Layers()[1].data)[g2], "20 20 20");
}

// The blocks share one fixture, so a block that changes the format or mapping has to put it back
// before the next. The last block is exempt, as nothing follows it.
TEST_F(OdbcSourceTest, Failures) {
    {
        format.Connection = "DRIVER={No Such Driver}";
        import::ImportStage stage(false, ProgressLink());
        // Compares just the beginning, because the text after it comes from the ODBC layer and can
        // differ between systems.
        EXPECT_EQ(
            ErrorOf([&] { Read(stage); }).rfind("Import fails!\r\nError opening database.\nODBC error: ", 0),
            0u);
    }
    format.Connection = testing_support::SqliteConnectString(database);
    {
        format.Table = "NoSuchTable";
        import::ImportStage stage(false, ProgressLink());
        const std::string error = ErrorOf([&] { Read(stage); });
        EXPECT_EQ(error.rfind("Import fails!\r\nError opening database.\n", 0), 0u) << error;
        // The reason reported by the database must reach the user, here recognised by the name of
        // the table.
        EXPECT_NE(error.find("NoSuchTable"), std::string::npos) << error;
        format.Table = "Measurements";
    }
    {
        import::ImportStage stage(false, ProgressLink());
        EXPECT_EQ(ErrorOf([&] { import::ReadOdbcDatabase(stage, format, nullptr, design); }),
                  "Import fails!\r\nImporting from a database requires a valid mapping.\n");
    }
    {
        // Refused before the database is asked: the connection here would fail.
        const import::Format valid = format;
        format.Connection = "DRIVER={No Such Driver}";
        mapping.Name = "texts only";
        mapping.ValueColumns.clear();
        import::ImportStage stage(false, ProgressLink());
        // The message speaks of the mapping and not of the connection, which proves the order of
        // the two checks.
        EXPECT_EQ(ErrorOf([&] { Read(stage); }),
                  "Import fails!\r\nThe import reads no values: the mapping \"texts only\" takes no column as a "
                  "layer's values.\n");
        format = valid;
        mapping.ValueColumns = {Values("Signal", "Signal", "Sd")};
    }
    {
        // Takes away the spot and array columns. The gene column alone is not enough to place a
        // value.
        format.DataColumns.pop_back();
        format.DataColumns.pop_back();
        import::ImportStage stage(false, ProgressLink());
        EXPECT_EQ(ErrorOf([&] { Read(stage); }),
                  "Import fails!\r\nDatabase format has no Gene ID column or Array ID column.\n");
    }
}

// Stops the run at different depths. With 0 the first question is already answered with stop; with
// 3 the run goes on three times and stops at the fourth.
TEST_F(OdbcSourceTest, CancelStopsTheQueries) {
    for (const long stopAfter : {0L, 3L, 8L}) {
        SCOPED_TRACE(stopAfter);
        testing_support::StoppingSink sink(stopAfter);
        import::ImportStage stage(false, ProgressLink(&sink));
        // A cancelled read returns normally instead of throwing, and the stage carries the fact.
        Read(stage);
        EXPECT_TRUE(stage.Cancelled());
        // Holds for 0 as well, so this text is issued even when the run is stopped at the first
        // question.
        EXPECT_EQ(sink.texts.front(), "Testing database connection...");
    }
}

} // namespace
