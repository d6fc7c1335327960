// Tests of the merged-file source read into a stage: sizing, layer names, header and row fields, values.
#include "import/engine/merged_file_source.h"

#include <gtest/gtest.h>

#include "import/engine/tests/engine_test_support.h"
#include "import/tests/archive_file.h"
#include "import/text_line_reader.h"
#include "script/core/error.h"

using session::KTableInfo;
using session::LayerData;

namespace {

using testing_support::Cells;
using testing_support::FieldTitles;
using testing_support::FieldValues;
using Lines = std::vector<std::string>;

struct MergedCase {
    import::Format format;
    import::ExperimentDesign design;

    MergedCase(int leading, int quantities, int skipLine, int layerField = -1) {
        format.Source = import::SourceKind::TextFiles;
        format.FileType = import::FileKind::Merged;
        format.MergedFieldCounter = leading;
        format.CountQuant = quantities;
        format.SkipLine = skipLine;
        format.LayerField = layerField;
        format.ReadGeneTitle = true;
        format.ReadArrayTitle = true;
    }
    void File(const std::string& content) {
        design.Filename = testing_support::WriteFile("merged.txt", content).string();
    }
};

TEST(MergedFileSourceTest, OneQuantityWithTitles) {
    MergedCase m(2, 1, 1);
    m.File("Probe\tName\tA1\tA2\tA3\n"
           "p1\tgene one\t1.5\t2\t-3\n"
           "p2\tgene two\t1e3\tx\t\n");
    import::ImportStage stage(false, ProgressLink());
    import::ReadMergedFile(stage, m.format, m.design);
    ASSERT_EQ(stage.Rows(), 2u);
    ASSERT_EQ(stage.Columns(), 3u);
    EXPECT_FALSE(stage.HasKeyFieldNames());
    EXPECT_EQ(FieldTitles(stage.Table(true)), (Lines{"Probe", "Name"}));
    EXPECT_EQ(FieldValues(stage.Table(true), 1), (Lines{"gene one", "gene two"}));
    EXPECT_EQ(FieldTitles(stage.Table(false)), (Lines{"Probe"}));
    EXPECT_EQ(FieldValues(stage.Table(false), 0), (Lines{"A1", "A2", "A3"}));
    ASSERT_EQ(stage.Layers().size(), 1u);
    const import::StagedLayer& layer = stage.Layers()[0];
    EXPECT_EQ(layer.name, "expressMatrix");
    EXPECT_EQ(layer.description, "Imported from merged file " + m.design.Filename);
    // Letters and empty fields are absent; exponent notation reads.
    EXPECT_EQ(Cells(layer.data), (Lines{"1.5 2 -3", "1000 - -"}));
}

// A downloaded table as a spreadsheet saves it, in UTF-8 with or without its mark and as "Unicode text"
// (UTF-16 with its mark, CR LF): the same genes and values; a cell that is not wholly a number is missing.
TEST(MergedFileSourceTest, UnicodeFilesReadAsTextAndCellsThatAreNoNumbersAreMissing) {
    const std::string text = "Probe\tName\tA1\tA2\tA3\r\n"
                             "p1\tg\xC3\xA8ne one\t1,5\t1e999\t-1e999\r\n"
                             "p2\tgene two\t 2.5\t+.5\t7 (low)\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : text) {
        // The only character beyond ASCII is U+00E8, two bytes in UTF-8.
        if (static_cast<unsigned char>(c) == 0xC3) continue;
        utf16 += static_cast<unsigned char>(c) == 0xA8 ? '\xE8' : c;
        utf16 += '\0';
    }
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {{"UTF-8", text}, {"UTF-8 with its mark", "\xEF\xBB\xBF" + text}, {"UTF-16", utf16}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        MergedCase m(2, 1, 1);
        m.File(f.bytes);
        import::ImportStage stage(false, ProgressLink());
        import::ReadMergedFile(stage, m.format, m.design);
        ASSERT_EQ(stage.Rows(), 2u);
        ASSERT_EQ(stage.Columns(), 3u);
        EXPECT_EQ(FieldTitles(stage.Table(true)), (Lines{"Probe", "Name"}));
        EXPECT_EQ(FieldValues(stage.Table(true), 1), (Lines{"g\xC3\xA8ne one", "gene two"}));
        EXPECT_EQ(FieldValues(stage.Table(false), 0), (Lines{"A1", "A2", "A3"}));
        ASSERT_EQ(stage.Layers().size(), 1u);
        EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"- - -", "2.5 0.5 -"}));
    }
}

TEST(MergedFileSourceTest, QuantitiesGroupedPerArrayAndNamedFromTheirLine) {
    // Two header lines: array titles, then the names of the quantities above the first array's group.
    MergedCase m(1, 2, 2, 1);
    m.File("ID\tArr1\t\tArr2\t\n"
           "ID\tSignal\tCall\tSignal\tCall\n"
           "g1\t10\t1\t20\t0\n"
           "g2\t11\t0\t21\t1\n");
    import::ImportStage stage(false, ProgressLink());
    import::ReadMergedFile(stage, m.format, m.design);
    ASSERT_EQ(stage.Rows(), 2u);
    ASSERT_EQ(stage.Columns(), 2u);
    ASSERT_EQ(stage.Layers().size(), 2u);
    EXPECT_EQ(stage.Layers()[0].name, "Signal");
    EXPECT_EQ(stage.Layers()[1].name, "Call");
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"10 20", "11 21"}));
    EXPECT_EQ(Cells(stage.Layers()[1].data), (Lines{"1 0", "0 1"}));
    // The name line takes no column field; the title line fills the first.
    EXPECT_EQ(FieldTitles(stage.Table(false)), (Lines{"ID"}));
    EXPECT_EQ(FieldValues(stage.Table(false), 0), (Lines{"Arr1", "Arr2"}));
}

TEST(MergedFileSourceTest, DefaultNamesAndTextfields) {
    const struct {
        int quantities;
        Lines names;
    } cases[] = {{1, {"expressMatrix"}}, {3, {"expressMatrix_1", "expressMatrix_2", "expressMatrix_3"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quantities);
        MergedCase m(1, c.quantities, 2);
        m.format.ReadArrayTitle = false;
        m.format.ReadGeneTitle = false;
        std::string header1 = "h1", header2 = "h2", data = "g";
        for (int j = 0; j < 2; ++j)
            for (int q = 0; q < c.quantities; ++q) {
                header1 += "\tt" + std::to_string(j) + std::to_string(q);
                header2 += "\tu" + std::to_string(j) + std::to_string(q);
                data += "\t" + std::to_string(j * 10 + q);
            }
        m.File(header1 + "\n" + header2 + "\n" + data + "\n");
        import::ImportStage stage(false, ProgressLink());
        import::ReadMergedFile(stage, m.format, m.design);
        Lines names;
        for (const auto& l : stage.Layers())
            names.push_back(l.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(FieldTitles(stage.Table(true)), (Lines{"Textfield 1"}));
        // Each header line is a column field holding the text above every array's first quantity.
        EXPECT_EQ(FieldTitles(stage.Table(false)), (Lines{"Textfield 1", "Textfield 2"}));
        EXPECT_EQ(FieldValues(stage.Table(false), 0), (Lines{"t00", "t10"}));
        EXPECT_EQ(FieldValues(stage.Table(false), 1), (Lines{"u00", "u10"}));
        EXPECT_EQ(Cells(stage.Layers().back().data),
                  (Lines{std::to_string(c.quantities - 1) + " " + std::to_string(10 + c.quantities - 1)}));
    }
}

TEST(MergedFileSourceTest, EveryPassCountsTheSameLines) {
    // A one-row file, Windows line ends, a byte-order mark, quoted fields, blank and short lines between
    // data: every value lands on its own gene and nothing is written past the last row.
    MergedCase m(1, 1, 1);
    m.File("\xEF\xBB\xBF\"ID\",\"A\",\"B\"\r\n"
           "\r\n"
           "g1,1,2\r\n"
           "ab\r\n"
           "x,3\r\n"
           "\r\n"
           "\"g,3\",\"5\",6\r\n");
    m.format.CSV = true;
    import::ImportStage stage(false, ProgressLink());
    import::ReadMergedFile(stage, m.format, m.design);
    ASSERT_EQ(stage.Rows(), 3u);
    ASSERT_EQ(stage.Columns(), 2u);
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"g1", "x", "g,3"}));
    EXPECT_EQ(FieldValues(stage.Table(false), 0), (Lines{"A", "B"}));
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1 2", "3 -", "5 6"}));

    MergedCase one(1, 1, 1);
    one.File("ID\tA\ng1\t7\n");
    import::ImportStage single(false, ProgressLink());
    import::ReadMergedFile(single, one.format, one.design);
    EXPECT_EQ(single.Rows(), 1u);
    EXPECT_EQ(Cells(single.Layers()[0].data), (Lines{"7"}));
}

// Each refusal keeps its text and names the file after it, so that one file of many can be found.
TEST(MergedFileSourceTest, FilesThatCannotBeImported) {
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"no data row", "ID\tA\tB\n"},
        {"no complete array", "ID\tA\nlong-gene-name\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MergedCase m(1, 1, 1);
        m.File(c.content);
        import::ImportStage stage(false, ProgressLink());
        try {
            import::ReadMergedFile(stage, m.format, m.design);
            FAIL() << "imported";
        } catch (const import::ImportError& e) {
            EXPECT_EQ(std::string(e.what()), "Import fails!\r\nMerged file has incorrect format.\nFile: " +
                                                 m.design.Filename + "\n");
        }
        EXPECT_FALSE(stage.IsSized());
    }
    MergedCase missing(1, 1, 1);
    missing.design.Filename = (testing_support::TestTempDir() / "absent \xC3\xA4.txt").string();
    import::ImportStage stage(false, ProgressLink());
    try {
        import::ReadMergedFile(stage, missing.format, missing.design);
        FAIL() << "imported";
    } catch (const import::ImportError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Import fails!\r\nCould not open merged file.\nFile: " + missing.design.Filename + "\n");
    }
}

TEST(MergedFileSourceTest, AnArchiveFileGivesItsTableOnlyWhenTheFormatSkipsTheDescription) {
    const struct {
        const char* name;
        bool bom;
        bool crlf;
    } cases[] = {{"plain", false, false},
                 {"byte-order mark", true, false},
                 {"CR LF", false, true},
                 {"both", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ArchiveFile archive;
        archive.byteOrderMark = c.bom;
        archive.crlf = c.crlf;
        MergedCase m(2, 1, 1);
        m.format.SkipDescription = true;
        m.File(archive.Text());
        import::ImportStage stage(false, ProgressLink());
        import::ReadMergedFile(stage, m.format, m.design);
        ASSERT_EQ(stage.Rows(), 12u) << "the end marker is no gene";
        ASSERT_EQ(stage.Columns(), 6u);
        EXPECT_EQ(FieldTitles(stage.Table(true)), (Lines{"ID_REF", "IDENTIFIER"}));
        const Lines probes = FieldValues(stage.Table(true), 0);
        EXPECT_EQ(probes.front(), "1000_at");
        EXPECT_EQ(probes.back(), "1011_at");
        EXPECT_EQ(FieldValues(stage.Table(true), 1)[1], "RFC2");
        EXPECT_EQ(FieldTitles(stage.Table(false)), (Lines{"ID_REF"}));
        EXPECT_EQ(FieldValues(stage.Table(false), 0),
                  (Lines{"GSM10001", "GSM10002", "GSM10003", "GSM10004", "GSM10005", "GSM10006"}));
        const Lines cells = Cells(stage.Layers()[0].data);
        EXPECT_EQ(cells[0], "100 102.5 105 107.5 110 112.5");
        EXPECT_EQ(cells[2], "175 - 180 182.5 185 187.5") << "\"null\" is no value";
        EXPECT_EQ(cells[3], "212.5 215 - 220 222.5 225");
        EXPECT_EQ(stage.Layers()[0].description,
                  "Imported from merged file " + m.design.Filename +
                      "\nLines 1 to 104 describe the file; the table starts at line 105.");
    }
    // Without the setting every line of the file counts, as for the files of old formats: the second
    // description line is taken for the first data line, which holds no array.
    MergedCase old(2, 1, 1);
    old.File(testing_support::ArchiveFile().Text());
    import::ImportStage stage(false, ProgressLink());
    EXPECT_THROW(import::ReadMergedFile(stage, old.format, old.design), import::ImportError);
    // The preview's grid shows what is read: a blank line below the titles starts no table of its own.
    MergedCase blank(1, 1, 1);
    blank.format.SkipDescription = true;
    blank.File("# note\nID\tA\tB\n\ng1\t1\t2\ng2\t3\t4\n");
    import::ImportStage blankStage(false, ProgressLink());
    import::ReadMergedFile(blankStage, blank.format, blank.design);
    EXPECT_EQ(FieldValues(blankStage.Table(false), 0), (Lines{"A", "B"}));
    EXPECT_EQ(Cells(blankStage.Layers()[0].data), (Lines{"1 2", "3 4"}));
    // A clean table is read alike with the setting and without.
    MergedCase clean(1, 1, 1);
    clean.File("ID\tA\tB\ng1\t1\t2\ng2\t3\t4\n");
    import::ImportStage plain(false, ProgressLink());
    import::ReadMergedFile(plain, clean.format, clean.design);
    clean.format.SkipDescription = true;
    import::ImportStage skipping(false, ProgressLink());
    import::ReadMergedFile(skipping, clean.format, clean.design);
    EXPECT_EQ(Cells(skipping.Layers()[0].data), Cells(plain.Layers()[0].data));
    EXPECT_EQ(skipping.Layers()[0].description, plain.Layers()[0].description);
    // Without the setting too, a line that does not fit the table once its rows have begun is no gene: an
    // end marker, a note between the rows; the description tells of them.
    MergedCase marked(1, 1, 1);
    marked.File("ID\tA\tB\ng1\t1\t2\nnote in between\ng2\t3\t4\n!series_matrix_table_end\t\n");
    import::ImportStage markedStage(false, ProgressLink());
    import::ReadMergedFile(markedStage, marked.format, marked.design);
    EXPECT_EQ(FieldValues(markedStage.Table(true), 0), (Lines{"g1", "g2"}));
    EXPECT_EQ(Cells(markedStage.Layers()[0].data), (Lines{"1 2", "3 4"}));
    EXPECT_EQ(markedStage.Layers()[0].description,
              "Imported from merged file " + marked.design.Filename +
                  "\n2 lines that do not fit the table were passed over, the first at line 3.");
}

// A reimport finds the session's rows by the session's key field: while the file is read its rows stand in
// its order, the session's rows it lacks after them; then every row goes back to where the session has it
// and a new one to the end, with the session's values where the file has none. A file that shares no key
// with the session is refused; a session without a key field goes by position and cannot shrink.
TEST(MergedFileSourceTest, AReimportFindsTheSessionsRowsByKey) {
    MergedCase m(1, 1, 1);
    m.File("ID\tA\tB\ng1\t1\t2\ng2\t3\t\n");
    KTableInfo rows, columns;
    rows.Resize(2);
    rows.AddField("ID");
    rows.SetValue(0, 0, "g2");
    rows.SetValue(0, 1, "old");
    rows.SetKeyField(0);
    columns.Resize(2);
    LayerData old;
    old.Resize(2, 2);
    old.At(0, 1) = KElement(9.0f, 0.5f);
    old.At(1, 1) = KElement(7.0f, 0.0f);
    const auto lookup = [&](const std::string& name) { return name == "expressMatrix" ? &old : nullptr; };
    import::ImportStage stage(true, ProgressLink());
    stage.StartFrom(rows, columns);
    stage.SetLayerLookup(lookup);
    import::ReadMergedFile(stage, m.format, m.design);
    EXPECT_EQ(stage.Rows(), 3u);
    EXPECT_EQ(stage.Table(true).GetKeyFieldIndex(), -1) << "the run sets the session's key field again";
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"g1", "g2", "old"}));
    ASSERT_EQ(stage.Layers().size(), 1u);
    EXPECT_TRUE(stage.Layers()[0].reused);
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"1 2", "3 -", "- 7"}));
    stage.TakeSessionOrder();
    EXPECT_EQ(FieldValues(stage.Table(true), 0), (Lines{"g2", "old", "g1"}));
    EXPECT_EQ(Cells(stage.Layers()[0].data), (Lines{"3 -", "- 7", "1 2"}));
    ASSERT_EQ(stage.Notes().size(), 1u);
    EXPECT_EQ(stage.Notes()[0],
              "The reimport matched the Genes of the file to those of the session by their key "
              "field \"ID\": each kept its place and what is on it. New Genes, added at the end: 1, "
              "the first \"g1\". Genes of the session that the file lacks, which keep their "
              "places and values: 1, the first \"old\".");

    const struct {
        const char* name;
        int keyField;
        const char* refusal;
    } refused[] = {
        {"no key in common", 0,
         "None of the 2 Genes of the file is a Gene of the session, whose Genes the reimport finds by their "
         "key "
         "field \"ID\" (the file's first key is \"g1\"). The reimport was not done and the session is as it "
         "was: to read this file, import it into a new session.\n"},
        {"no key field, fewer rows", -1, "Through reimport session can only grow, not shrink.\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        KTableInfo five;
        five.Resize(5);
        five.AddField("ID");
        for (std::size_t e = 0; e < 5; ++e)
            five.SetValue(0, e, "x" + std::to_string(e));
        five.SetKeyField(c.keyField);
        import::ImportStage other(true, ProgressLink());
        other.StartFrom(five, columns);
        try {
            import::ReadMergedFile(other, m.format, m.design);
            FAIL() << "taken";
        } catch (const KError& e) {
            EXPECT_STREQ(e.what(), c.refusal);
        }
    }
}

TEST(MergedFileSourceTest, QuotedSplittingAsTheSplitters) {
    const char* lines[] = {"a\tb\t\tc",
                           "\"a\tb\"",
                           "\"x\"\t\"y\"",
                           "\"a\"\"b\"\tc",
                           "\"a\"b\"\tc",
                           "\"\"\t\"\"",
                           "\"a\tb\"\tc\t",
                           "\"\"\"q\"\"\"\t1",
                           "\t",
                           "",
                           "\"unclosed\tx",
                           "\"\"\"",
                           "\"a\",\"b\"\t\"c\""};
    std::vector<std::string> expected;
    std::vector<std::string_view> views;
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        import::SplitQuotedFields(line, expected, '\t');
        import::SplitQuotedViews(line, views, '\t');
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), expected);
    }
}

TEST(MergedFileSourceTest, ManyRowsReadOnSeveralThreads) {
    // Enough rows for the data lines to be shared out; every row must hold its own values.
    MergedCase m(1, 2, 1);
    std::string content = "ID\tA\t\tB\t\n";
    const int rows = 20000;
    for (int r = 0; r < rows; ++r)
        content += "g" + std::to_string(r) + "\t" + std::to_string(r) + "\t" + std::to_string(-r) + "\t" +
                   std::to_string(2 * r) + "\t" + (r % 7 == 0 ? "" : "1") + "\n";
    m.File(content);
    import::ImportStage stage(false, ProgressLink());
    import::ReadMergedFile(stage, m.format, m.design);
    ASSERT_EQ(stage.Rows(), static_cast<std::uint32_t>(rows));
    const std::vector<std::string> keys = FieldValues(stage.Table(true), 0);
    const LayerData& first = stage.Layers()[0].data;
    const LayerData& second = stage.Layers()[1].data;
    for (int r = 0; r < rows; ++r) {
        const auto u = static_cast<std::uint32_t>(r);
        ASSERT_EQ(keys[u], "g" + std::to_string(r));
        ASSERT_EQ(first.At(u, 0).value, static_cast<float>(r));
        ASSERT_EQ(first.At(u, 1).value, static_cast<float>(2 * r));
        ASSERT_EQ(second.At(u, 0).value, static_cast<float>(-r));
        ASSERT_EQ(second.At(u, 1).IsPresent(), r % 7 != 0);
    }
}

TEST(MergedFileSourceTest, CancelStopsTheReading) {
    MergedCase m(1, 1, 1);
    std::string content = "ID\tA\n";
    for (int i = 0; i < 50; ++i)
        content += "g" + std::to_string(i) + "\t1\n";
    m.File(content);
    for (const long stopAfter : {0L, 10L, 52L}) {
        SCOPED_TRACE(stopAfter);
        testing_support::StoppingSink sink(stopAfter);
        import::ImportStage stage(false, ProgressLink(&sink));
        import::ReadMergedFile(stage, m.format, m.design);
        EXPECT_TRUE(stage.Cancelled());
        EXPECT_EQ(sink.texts.front(), "Preparing session...");
    }
}

} // namespace

namespace {

// The end marker ends the table of a merged file, with the format that reads the table only and with one
// that reads every line: a row after it, after the table or in its middle, is no gene.
TEST(MergedFileSourceTest, TheEndMarkerEndsTheTable) {
    const struct {
        const char* name;
        std::string table;
        Lines genes;
    } cases[] = {
        {"a row after the end",
         "ID\tA\tB\ng1\t1\t2\ng2\t3\t4\n!series_matrix_table_end\nx\t9\n",
         {"g1", "g2"}},
        {"an end in the middle",
         "ID\tA\tB\ng1\t1\t2\n!series_matrix_table_end\ng2\t3\t4\ng3\t5\t6\n",
         {"g1"}},
    };
    for (const auto& c : cases)
        for (bool skipDescription : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (skipDescription ? ", the table only" : ", every line"));
            MergedCase m(1, 1, 1);
            m.format.SkipDescription = skipDescription;
            m.File(c.table);
            import::ImportStage stage(false, ProgressLink());
            import::ReadMergedFile(stage, m.format, m.design);
            EXPECT_EQ(FieldValues(stage.Table(true), 0), c.genes);
            EXPECT_EQ(Cells(stage.Layers()[0].data).front(), "1 2");
        }
    // A series matrix through its delivered format: the line after the end is no probe.
    testing_support::SeriesMatrixFile matrix;
    MergedCase m(1, 1, 1);
    m.format.SkipDescription = true;
    m.File(matrix.Text() + "1099_at\t1\n");
    import::ImportStage stage(false, ProgressLink());
    import::ReadMergedFile(stage, m.format, m.design);
    EXPECT_EQ(stage.Rows(), 12u);
}

} // namespace
