// Tests of the wizards' decisions without windows: the merged layout, the statements of the database pages,
// the mapping routes, the import wizard's page roads and state, and the designs of array and sample files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/testing/temp_dir.h"
#include "import/wizards/database_statements.h"
#include "import/wizards/import_wizard_state.h"
#include "import/wizards/mapping_routes.h"
#include "import/wizards/merged_layout.h"
#include "import/wizards/wizard_checks.h"
#include "import/xml_text.h"

namespace wizard_logic_test {

using import::DataColumn;
using import::Format;

// A click marks the first value cell: everything above it becomes title rows and everything left
// of it gene columns. A click on a column header moves only the column border, so the three title
// rows of the first click stay.
TEST(MergedLayout, AClickDescribesTheTableAndTheKeysMustBeTextFields) {
    import::MergedLayout layout;
    // Indices count from zero, so cell (3, 2) has rows 0 to 2 above it and columns 0 and 1 to its
    // left, which gives the counts 3 and 2.
    layout.ClickCell(3, 2);
    EXPECT_EQ(layout.arrayRows, 3);
    EXPECT_EQ(layout.geneColumns, 2);
    layout.ClickHeader(1);
    EXPECT_EQ(layout.arrayRows, 3);
    EXPECT_EQ(layout.geneColumns, 1);
    // Keys count from one and may not exceed the number of text fields. With one gene column left,
    // key 2 is refused; the array key 3 below equals the three title rows and is still accepted.
    layout.geneKey = 2;
    EXPECT_EQ(layout.KeyProblem(), "The key fields must be one of the text fields!");
    layout.geneKey = 1;
    layout.arrayKey = 3;
    EXPECT_EQ(layout.KeyProblem(), "");

    Format format;
    layout.columnsPerArray = 1;
    layout.layerField = 2;
    layout.WriteTo(format);
    EXPECT_EQ(format.SkipLine, 3);
    EXPECT_EQ(format.MergedFieldCounter, 1);
    // The layout counts keys from one, the format from zero: gene key 1 is written as 0 and array
    // key 3 as 2.
    EXPECT_EQ(format.ReadGeneKey, 0);
    EXPECT_EQ(format.ReadArrayKey, 2);
    EXPECT_EQ(format.LayerField, -1) << "one column per array has no quantitation names";
    // With two columns per array the layer field is written too, 2 as 1, and reading the format
    // back with Of must add the one again, or each round trip would shift the fields.
    layout.columnsPerArray = 2;
    layout.WriteTo(format);
    EXPECT_EQ(format.LayerField, 1);
    const import::MergedLayout back = import::MergedLayout::Of(format);
    EXPECT_EQ(back.layerField, 2);
    EXPECT_EQ(back.arrayKey, 3);
}

TEST(MergedLayout, CellsShadeHeadersTitlesAlternateArraysAndKeys) {
    import::MergedLayout layout;
    layout.arrayRows = 2;
    layout.geneColumns = 2;
    // Two gene columns and two columns per array put the first array in columns 2 and 3, the
    // second in 4 and 5, the third in 6 and 7. The shading checks below pick the first column of
    // each pair.
    layout.columnsPerArray = 2;
    layout.geneKey = 1;
    layout.arrayKey = 2;
    const auto at = [&](int r, int c) { return import::MergedCellLookAt(layout, r, c); };
    EXPECT_EQ(at(0, 1).blue, 0.8);   // gene title
    EXPECT_EQ(at(1, 0).blue, 0.8);   // array title
    EXPECT_EQ(at(1, 3).blue, 0.9);   // array text field
    EXPECT_EQ(at(3, 2).red, 1.0);    // first array
    EXPECT_EQ(at(3, 4).red, 0.9);    // second array
    EXPECT_EQ(at(3, 6).red, 1.0);    // third array
    // Heavy cells follow the keys, not the kind of cell: gene key 1 is column 0, so (5, 0) is
    // heavy, and array key 2 is row 1, so (1, 5) is heavy. Cell (3, 3) lies on neither.
    EXPECT_TRUE(at(5, 0).heavy);
    EXPECT_TRUE(at(1, 5).heavy);
    EXPECT_FALSE(at(3, 3).heavy);
}

// Rows of a table, the fields of each line separated by "|", the lines by "/".
import::TableRows Table(const std::string& text){import::TableRows rows(1);
std::string field;
// The slash added to the text closes the last line like the others, so its final field is stored
// without extra code after the loop.
for (char c : text + "/") {
    if (c == '|' || c == '/') {
        rows.back().push_back(field);
        field.clear();
        if (c == '/') rows.emplace_back();
    } else {
        field += c;
    }
}
// The last slash has opened one more row that nothing fills; without this, each table would end in
// an empty row.
rows.pop_back();
return rows;
} // namespace wizard_logic_test

// Each small table goes through the proposal as if it were the start of a file, and the proposal
// must also pass the layout's own checks for keys and for text among the values.
TEST(MergedLayout, TheFileProposesItsTitlesAndKeys) {
    // A key of 0 means that none is proposed, and KeyProblem accepts that. So the table with DDR1
    // in two rows keeps its gene column but gets gene key 0, as the symbol cannot tell the rows
    // apart.
    const struct {
        const char* name;
        const char* table;
        int arrayRows, geneColumns, geneKey, arrayKey;
        bool geneTitles, arrayTitles;
    } cases[] = {
        {"probe ids, symbols and sample titles",
         "ID_REF|IDENTIFIER|GSM1|GSM2/1007_s_at|DDR1|9.5|null/1053_at|RFC2|8|7.25", 1, 2, 1, 1, true, true},
        {"numbers with a leading zero are titles",
         "ProbeID|01005|01010/38355_at|9.2082|8.6026/36638_at|7.69|7.09", 1, 1, 1, 1, true, true},
        {"running numbers are the ids of a table of symbols",
         "ID|Gene|A|B/1|DDR1|1.5|2.5/2|RFC2|3.5|4.5/3|PAX8|5.5|6.5", 1, 2, 1, 1, true, true},
        {"running numbers alone are ids too", "ID|A|B/1|1.5|2.5/2|3.5|4.5/3|5.5|6.5", 1, 1, 1, 1, true, true},
        {"no title row", "g1|1.5|2.5/g2|3.5|4.5", 0, 1, 1, 0, false, true},
        {"a second row of groups", "ID|A1|A2/group|tumour|normal/g1|1.5|2.5/g2|3.5|4.5", 2, 1, 1, 1, true,
         true},
        {"repeated symbols are no key", "Gene|A|B/DDR1|1.5|2.5/DDR1|3.5|4.5", 1, 1, 0, 1, true, true},
        {"values only", "1.5|2.5/3.5|4.5", 0, 0, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const import::TableRows rows = Table(c.table);
        const import::MergedLayout layout = import::ProposeMergedLayout(rows);
        EXPECT_EQ(layout.arrayRows, c.arrayRows);
        EXPECT_EQ(layout.geneColumns, c.geneColumns);
        EXPECT_EQ(layout.geneKey, c.geneKey);
        EXPECT_EQ(layout.arrayKey, c.arrayKey);
        EXPECT_EQ(layout.readGeneTitles, c.geneTitles);
        EXPECT_EQ(layout.readArrayTitles, c.arrayTitles);
        EXPECT_EQ(layout.columnsPerArray, 1);
        EXPECT_EQ(layout.KeyProblem(), "");
        // In the first case one title row and two gene columns are set aside, which leaves 9.5,
        // null, 8 and 7.25. The word null counts as a missing value, so the count is 0.
        EXPECT_EQ(import::FindTextInValues(layout, rows).count, 0u)
            << "what is proposed takes no text for values";
    }
}

TEST(MergedLayout, TextWhereValuesAreExpectedIsCounted) {
    const import::TableRows rows =
        Table("ID_REF|IDENTIFIER|GSM1|GSM2/1007_s_at|DDR1|9.5|null/1053_at|RFC2|8|");
    import::MergedLayout none;
    // An untouched layout sets no titles or gene columns aside, so the whole table is searched:
    // four titles, two ids and two symbols make 8. The word null and the empty field after the
    // last bar are left out.
    const import::TextInValues all = import::FindTextInValues(none, rows);
    // Titles, ids and symbols: missing-value words and empty cells are no text.
    EXPECT_EQ(all.count, 8u);
    EXPECT_EQ(all.text, "ID_REF");
    import::MergedLayout oneGeneColumn;
    oneGeneColumn.arrayRows = 1;
    oneGeneColumn.geneColumns = 1;
    // With the title row and only the id column set aside, the symbols DDR1 and RFC2 remain. The
    // position reported is that of the first one, counted from zero over the whole table, not from
    // the first value cell.
    const import::TextInValues symbols = import::FindTextInValues(oneGeneColumn, rows);
    EXPECT_EQ(symbols.count, 2u);
    EXPECT_EQ(symbols.row, 1u);
    EXPECT_EQ(symbols.column, 1u);
    EXPECT_EQ(symbols.text, "DDR1");
}

TEST(DatabaseStatements, RefusedWordsAndTheCountQuery) {
    // A refused word counts in upper or lower case, but only as a whole word: UPDATED and x_update
    // pass, so letters and the underscore continue a word. A name in square brackets, such as
    // [UPDATE], is a column and passes as well.
    const struct {
        const char* sql;
        bool refused;
    } cases[] = {
        {"SELECT * FROM t", false},
        {"SELECT * FROM t; DROP TABLE t", true},
        {"delete from t", true},
        {"SELECT [UPDATE] FROM t", false},
        {"SELECT UPDATED FROM t", false},
        {"SELECT x_update FROM t", false},
        {"SELECT a FROM t WHERE b=1 alter", true},
        {"Insert into t values(1)", true},
        {"SELECT [DROP FROM t", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(import::IsRefusedStatement(c.sql), c.refused);
    }
    // The statement becomes a derived table, so the count covers whatever it selects. Many SQL
    // dialects demand an alias for such a table; the expected text includes the blank at its end.
    EXPECT_EQ(import::CountQueryText("SELECT a FROM t"), "SELECT COUNT(*) FROM(SELECT a FROM t) AS EenheleRareNaam ");
    // The prefix is removed only at the start of the connection text; ODBC as the value of a DSN
    // stays.
    EXPECT_EQ(import::WithoutOdbcPrefix("ODBC;DSN=x;UID=u"), "DSN=x;UID=u");
    EXPECT_EQ(import::WithoutOdbcPrefix("DSN=ODBC;"), "DSN=ODBC;");
    // A table name is put straight into the SELECT. A statement with a filter is wrapped as a
    // derived table instead, so that the added WHERE works on its result even if the statement has
    // clauses of its own.
    EXPECT_EQ(import::ExperimentStatement("Samples", true, "", false), "SELECT * FROM Samples");
    EXPECT_EQ(import::ExperimentStatement("SELECT * FROM s", false, "\"Tissue\"='bm'", true),
              "SELECT * FROM (SELECT * FROM s) AS ExperimentTable WHERE \"Tissue\"='bm'");
}

// Sets just the marks that the routing tests vary; the other fields keep the defaults of
// DataColumn. Presence comes last with a default because few of the columns need it.
DataColumn Quantitation(const char* name, int channel, bool background, bool error, bool presence = false) {
    DataColumn c;
    c.Name = name;
    c.Type = import::ColumnType::Quantitation;
    c.Channel = channel;
    c.Background = background;
    c.Error = error;
    c.Presence = presence;
    return c;
}

TEST(MappingRoutes, ColumnsGoToTheirPrincipalBoxes) {
    // The result can be empty, which is how a column without a principal box is reported. The
    // checks that read a layer or the error mark therefore use columns that must have a route.
    const auto route = [](const DataColumn& c) { return import::RouteColumn(c); };
    EXPECT_EQ(route(Quantitation("s", 0, false, false))->layer, 0);
    EXPECT_EQ(route(Quantitation("r", 2, false, false))->layer, 0) << "a ratio fills the target rows";
    EXPECT_EQ(route(Quantitation("b", 1, true, false))->layer, 3);
    EXPECT_TRUE(route(Quantitation("e", 0, false, true))->error);
    // Channel 3 and presence columns have no principal box; the next test shows the pages that
    // take them up.
    EXPECT_FALSE(route(Quantitation("o", 3, false, false)));
    EXPECT_FALSE(route(Quantitation("q", 0, false, false, true)));
    Format format;
    // The first column is a plain signal, so all three flags must come from the second one, which
    // lies in channel 1 and carries both the background and the error mark.
    format.DataColumns = {Quantitation("s", 0, false, false), Quantitation("r", 1, true, true)};
    const import::PrincipalFlags flags = import::FlagsOfRoutes(format);
    EXPECT_TRUE(flags.twoChannels);
    EXPECT_TRUE(flags.backgrounds);
    EXPECT_TRUE(flags.errors);
    // Layer 3 stays closed while the second flag is off, even with the other two on; layer 2 opens
    // with the first flag alone.
    EXPECT_FALSE(import::PrincipalBoxEnabled(3, true, {true, false, true}));
    EXPECT_TRUE(import::PrincipalBoxEnabled(2, false, {true, false, false}));
}

TEST(MappingRoutes, PagesApplyToWhatTheFormatAndMappingHold) {
    Format format;
    // One column for each page: channel 0 calls for the principal page, channel 3 for the
    // additional page, and the presence mark for the presence page.
    format.DataColumns = {Quantitation("s", 0, false, false), Quantitation("extra", 3, false, false),
                          Quantitation("flag", 3, false, false, true)};
    import::Mapping mapping;
    EXPECT_TRUE(import::PrincipalPageApplies(format));
    EXPECT_TRUE(import::AdditionalPageApplies(format, mapping));
    EXPECT_TRUE(import::PresencePageApplies(format));
    import::ValueColumn v;
    v.Name = "Target";
    v.ValueColumn = "s";
    v.ErrorColumn = "extra";
    mapping.ValueColumns.push_back(v);
    v.Name = "Q";
    v.ValueColumn = "flag";
    // The same object is reused for the second entry, so the error column must be emptied or Q
    // would carry "extra" as well.
    v.ErrorColumn.clear();
    mapping.ValueColumns.push_back(v);
    // The mapping now uses "extra" as an error column and "flag" as a value column, so no column
    // is left over for the additional page.
    EXPECT_FALSE(import::AdditionalPageApplies(format, mapping));
    format.FileType = import::FileKind::DatabaseFile;
    EXPECT_FALSE(import::TextFieldPageApplies(format));
}

TEST(MappingRoutes, AdditionalLayersNameTheirErrorColumn) {
    Format format;
    format.DataColumns = {Quantitation("Extra", 3, false, false), Quantitation("Extra SD", 3, false, true)};
    std::string problem;
    auto layer = import::ParseAdditionalLayer("Extra,Extra SD", format, &problem);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->name, "Extra");
    EXPECT_EQ(layer->errorColumn, "Extra SD");
    // "Mine" is no column of the format and is still accepted: the part before the comma is a free
    // layer name, while the part after it must name a column with the error mark.
    layer = import::ParseAdditionalLayer("Mine,", format, &problem);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->errorColumn, "") << "a trailing comma names no error column";
    EXPECT_FALSE(import::ParseAdditionalLayer("Extra,Missing", format, &problem));
    EXPECT_EQ(problem, "There was no error column called Missing found.");
    EXPECT_FALSE(import::ParseAdditionalLayer("Extra,Extra", format, &problem)) << "not an error column";
}

TEST(ImportWizardState, PageRoadsFollowTheKindAndTheFormat) {
    using Page = import::ImportWizardPage;
    const Page pages[] = {Page::Merged, Page::Format, Page::Mapping, Page::Experiment, Page::File};
    // Writes one digit per page in the order of the array above, so "10001" means that only the
    // merged and the file page apply. Reordering the array would change the meaning of every
    // expected road.
    const auto road = [&](const import::ImportWizardState& s) {
        std::string r;
        for (Page p : pages)
            r += s.Applies(p) ? "1" : "0";
        return r;
    };
    import::ImportWizardState state;
    state.kind = import::kMergedFile;
    EXPECT_EQ(road(state), "10001");
    Format raw;
    raw.Name = "raw";
    Format dbFile;
    dbFile.Name = "dbfile";
    dbFile.FileType = import::FileKind::DatabaseFile;
    Format database;
    database.Name = "db";
    database.Source = import::SourceKind::Database;
    Format perArrayScript;
    perArrayScript.Name = "s1";
    perArrayScript.Source = import::SourceKind::Script;
    perArrayScript.AskExperiments = true;
    Format plainScript;
    plainScript.Name = "s2";
    plainScript.Source = import::SourceKind::Script;
    // The cases below choose formats by their position here: 0 is raw, 1 dbfile, 2 db, 3 s1 and 4
    // s2.
    for (const Format& f : {raw, dbFile, database, perArrayScript, plainScript})
        state.formats.push_back(f);
    // Kind 2 with the raw format passes the format, mapping and experiment pages. Kind 3 with
    // dbfile ends on the file page instead, with db it stops after the mapping, and with s2 the
    // format page alone remains.
    const struct {
        int kind;
        int format;
        const char* road;
    } cases[] = {{2, 0, "01110"}, {2, 3, "01010"}, {3, 1, "01101"}, {3, 2, "01100"}, {3, 4, "01000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        state.kind = c.kind;
        state.currentFormat = c.format;
        EXPECT_EQ(road(state), c.road);
    }
    // The formats and the last selection are still in the state, yet none of these pages applies:
    // for an existing design the kind decides alone.
    state.kind = import::kExistingDesign;
    EXPECT_EQ(road(state), "00000");
    EXPECT_FALSE(state.Applies(Page::Calculation));
    EXPECT_FALSE(state.Applies(Page::Welcome));
    EXPECT_TRUE(import::ImportWizardState(true).Applies(Page::Welcome));
}

TEST(ImportWizardState, AnotherFormatOrMappingDiscardsTheDesign) {
    import::ImportWizardState state;
    Format a;
    a.Name = "a";
    state.formats.push_back(a);
    state.formats.push_back(a);
    state.formats[1].Name = "b";
    state.SelectFormat(0);
    // The design is filled in after the first selection, since a change of format would empty it
    // at once.
    state.design.Name = "built";
    state.designFilePath = "x.XPS";
    state.SelectFormat(0);
    EXPECT_EQ(state.design.Name, "built") << "the same format keeps it";
    state.SelectFormat(1);
    EXPECT_EQ(state.design.Name, "");
    EXPECT_EQ(state.designFilePath, "");
    EXPECT_EQ(state.CurrentFormatText(), "b");
    // Index -1 stands for the working format, which has no entry in the list. The text is then the
    // whole definition as XML instead of a name, so it can be read back below.
    state.SelectFormat(-1);
    state.workingFormat.Name = "Generated";
    Format inline_;
    ASSERT_TRUE(import::ReadXmlText(state.CurrentFormatText(), inline_));
    EXPECT_EQ(inline_.Name, "Generated") << "the working format travels as XML";
}

TEST(ImportWizardState, DesignFilesLoadWithTheChosenDefinitions) {
    const std::filesystem::path dir = testing_support::TestTempDir();
    import::ImportWizardState state;
    std::string message;
    EXPECT_FALSE(state.LoadDesignFile("", &message));
    EXPECT_EQ(message, "Please select an experiment file.");
    EXPECT_FALSE(state.LoadDesignFile((dir / "none.XPS").string(), &message));
    EXPECT_EQ(message, "Cannot open experiment file.");
    import::ExperimentDesign design;
    // The stored file names old definitions for both parts, but only a format is chosen below.
    // That shows that a choice replaces the stored name and a missing choice leaves it.
    design.Format = "old";
    design.Mapping = "old";
    ASSERT_TRUE(import::WriteExperimentFile(dir / "e.XPS", design));
    Format chosen;
    chosen.Name = "new format";
    state.formats.push_back(chosen);
    state.currentFormat = 0;
    // Loading a design moves the working directory of the process to the folder of the file. It is
    // noted here and put back at the end, so that later tests in the same process do not start
    // from a temporary folder.
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_TRUE(state.LoadDesignFile((dir / "e.XPS").string(), &message)) << message;
    EXPECT_EQ(state.design.Format, "new format");
    EXPECT_EQ(state.design.Mapping, "old") << "no mapping was chosen";
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir));
    std::filesystem::current_path(before);
}

TEST(ExperimentFiles, ArrayFilesKeepTheirNamesAsChosen) {
    import::ExperimentDesign design;
    import::DesignFromArrayFiles(design, {"/data/run/a.gpr", "/data/run/B.TXT"}, "m", "fmt");
    EXPECT_EQ(design.Name, "Experiment");
    // The folder of the files goes into DataDir and the contents hold bare file names, in the
    // order chosen and with their case kept.
    EXPECT_EQ(design.DataDir, "/data/run");
    ASSERT_EQ(design.Descriptions.size(), 2u);
    EXPECT_EQ(design.Descriptions[0].Name, "Data");
    EXPECT_EQ(design.Descriptions[0].Type, import::ExperimentColumnType::Quantitation);
    EXPECT_EQ(design.Descriptions[0].Contents, (std::vector<std::string>{"a.gpr", "B.TXT"}));
    EXPECT_EQ(design.Descriptions[1].Type, import::ExperimentColumnType::Id);
}

TEST(ExperimentFiles, SampleInformationMakesOneColumnPerField) {
    const std::filesystem::path dir = testing_support::TestTempDir();
    const std::filesystem::path file = dir / "samples.CSV";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is read. Its lines differ on purpose: one has two fields too many, one lacks a
    // field, and "no" ends the samples, so "later" is not read.
    std::ofstream(file) << "ID,File,Tissue\r\na1,a1.txt,marrow,x,y\r\n\"a2\",a2.txt\r\nno\r\nlater,ignored\r\n";
    import::ExperimentDesign design;
    std::string message;
    ASSERT_TRUE(import::ReadSampleInformation(file, design, &message)) << message;
    // Three titled columns and two more for the extra fields x and y of the first sample; those
    // two have no title and are called "No Name".
    ASSERT_EQ(design.Descriptions.size(), 5u);
    EXPECT_EQ(design.Descriptions[3].Name, "No Name");
    for (const auto& d : design.Descriptions)
        EXPECT_EQ(d.Contents.size(), 2u) << d.Name << ": every column holds one entry per sample";
    EXPECT_EQ(design.Descriptions[0].Contents[1], "a2");
    // The line of a2 has no third field. An empty entry takes its place, or the entries of later
    // samples would move up to the wrong sample.
    EXPECT_EQ(design.Descriptions[2].Contents[1], "");

    // Its lines may end in a lone CR, as they do in files of older spreadsheets.
    std::ofstream(dir / "cr.txt") << "ID\tFile\ra1\ta1.txt\ra2\ta2.txt\r";
    import::ExperimentDesign cr;
    ASSERT_TRUE(import::ReadSampleInformation(dir / "cr.txt", cr, &message)) << message;
    ASSERT_EQ(cr.Descriptions.size(), 2u);
    EXPECT_EQ(cr.Descriptions[1].Contents, (std::vector<std::string>{"a1.txt", "a2.txt"}));

    std::ofstream(dir / "short.txt") << "ab\nID\tFile\n";
    import::ExperimentDesign none;
    // A first line as short as "ab" ends the reading before any column is made, and this counts as
    // success with an empty design. The proper titles on the next line are not used.
    ASSERT_TRUE(import::ReadSampleInformation(dir / "short.txt", none, &message));
    EXPECT_TRUE(none.Descriptions.empty());
}

TEST(WizardChecks, NamesMustBeGivenAndFree) {
    import::Formats formats;
    Format f;
    f.Name = "Taken";
    formats.push_back(f);
    EXPECT_EQ(import::FormatNameProblem(formats, ""), "Please specify a name for your format.");
    EXPECT_NE(import::FormatNameProblem(formats, "Taken"), "");
    EXPECT_EQ(import::FormatNameProblem(formats, "taken"), "") << "names compare exactly";
    import::Mappings mappings;
    import::Mapping m;
    m.Name = "default";
    m.Format = "Taken";
    mappings.push_back(m);
    // Index -1 says that the mapping is not in the list yet, so the entry with the same name and
    // format is a clash. Index 0 below makes the loop skip that very entry.
    EXPECT_NE(import::MappingNameProblem(mappings, m, -1), "");
    EXPECT_EQ(import::MappingNameProblem(mappings, m, 0), "") << "its own entry is no clash";
    // Names need to be unique only within one format, so "default" is free again under another
    // one.
    m.Format = "Other";
    EXPECT_EQ(import::MappingNameProblem(mappings, m, -1), "");
    // The format is still "Other", where no name can clash, so the message can come only from the
    // test for blanks.
    for (const char* blank : {"", " ", "\t  "}) {
        m.Name = blank;
        EXPECT_EQ(import::MappingNameProblem(mappings, m, -1), "Please specify a name for your mapping.")
            << "\"" << blank << "\"";
    }
}

} // namespace wizard_logic_test
