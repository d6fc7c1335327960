// Tests of the column page without its window: the preview of example files, titles and row labels, the
// proposed kinds, the header texts and the checks of Finish.
#include "import/wizards/column_proposal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "import/tests/archive_file.h"
#include "import/tests/scratch_folder.h"
#include "import/text_line_reader.h"

namespace column_proposal_test {

using import::ColumnPageState;
using import::DataColumn;
using import::Format;

// A new format over the preview of the text, as the page fills it.
struct Page {
    // Both are filled by the constructor and stay changeable, so a test can alter the page's
    // settings and write them back to the format.
    Format format;
    ColumnPageState state;
    explicit Page(const std::string& text, bool twoColour = false) {
        format.TwoColour = twoColour;
        const import::TextPreview preview = import::PreviewOfText(text);
        // The last argument says that the format was not defined before, so the line settings come
        // from the preview and not from the format.
        state = import::TextColumnPage(format, preview, false);
        // The format gets as many column definitions as the page shows before their kinds are
        // proposed.
        format.DataColumns.resize(state.Columns());
        import::ProposeColumnKinds(format, state);
    }
};

// Runs one archive table through the four combinations of byte-order mark and CR LF, which must
// not change the result, then checks small texts for commas, blank lines and the length limit.
TEST(ColumnPreview, TheTablesOwnLinesGiveTheSeparatorTheTitlesAndTheFirstLine) {
    // An archive's file: about a hundred description lines with comma lists, then the tab-separated table
    // and its end marker.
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
        const import::TextPreview p = import::PreviewOfText(archive.Text());
        EXPECT_EQ(p.separator, '\t');
        EXPECT_EQ(p.titleLine, archive.TitleLine());
        EXPECT_EQ(p.titles, (std::vector<std::string>{"ID_REF", "IDENTIFIER", "GSM10001", "GSM10002",
                                                      "GSM10003", "GSM10004", "GSM10005", "GSM10006"}));
        // Line numbers count from 1: titleLine - 1 description lines, the title row, 12 probes and
        // the end marker make titleLine + 13 rows.
        ASSERT_EQ(p.rows.size(), static_cast<std::size_t>(archive.TitleLine() + 12 + 1))
            << "the whole table shows";
        // In the cases with a byte-order mark this also shows that the mark is not left in the
        // first cell.
        EXPECT_EQ(p.rows[0], (std::vector<std::string>{"^DATASET = GDS9999"}));
        EXPECT_EQ(p.rows[1].size(), 1u) << "a description line is not cut at its commas";
        EXPECT_EQ(p.outside, (std::vector<std::size_t>{p.rows.size() - 1})) << "the end marker is no row";
        // Holds indexes into rows, the title row first, so table[1] is the first probe and the
        // count is 1 + 12.
        const std::vector<std::size_t> table = p.TableRows();
        ASSERT_EQ(table.size(), 13u);
        EXPECT_EQ(p.rows[table[1]][0], "1000_at");
        EXPECT_EQ(p.rows[table[1]][7], "112.5");
        const Page page(archive.Text());
        EXPECT_EQ(page.state.firstLine, archive.TitleLine());
        EXPECT_EQ(import::ColumnTitle(page.state, 2), "GSM10001");
    }
    // Commas separate when they form the table; the tab lines above it are its description.
    const import::TextPreview csv =
        import::PreviewOfText("# exported\tby hand\nProbe,A,B\np1,1.5,\"2,5\"\np2,3,4\n\"p3\",5,6\n");
    EXPECT_EQ(csv.separator, ',');
    EXPECT_EQ(csv.titleLine, 2);
    // The quoted "2,5" stays one field and loses its quotes, although the comma is the separator
    // here.
    EXPECT_EQ(csv.rows[2], (std::vector<std::string>{"p1", "1.5", "2,5"}));
    EXPECT_EQ(csv.rows[4], (std::vector<std::string>{"p3", "5", "6"}));
    // A blank line neither starts nor ends the table, and is no part of it.
    const import::TextPreview blank = import::PreviewOfText("# note\nID\tA\tB\n\np1\t1\t2\np2\t3\t4\n");
    EXPECT_EQ(blank.titleLine, 2);
    // Index 2 is the blank third line. It lies outside the table but is not listed as a misfit.
    EXPECT_EQ(blank.outside, (std::vector<std::size_t>{2}));
    EXPECT_TRUE(blank.misfits.empty());
    EXPECT_EQ(blank.TableRows(), (std::vector<std::size_t>{1, 3, 4}));
    // A table longer than the preview: its first hundred lines below the description.
    std::string longer = "# one\n# two\n";
    for (int i = 0; i < 150; ++i)
        longer += "g" + std::to_string(i) + "\t" + std::to_string(i) + "\t\t\n";
    const import::TextPreview cut = import::PreviewOfText(longer);
    // There is no real title row here, so the first line of the table's width, the g0 line after
    // two notes, takes its place.
    EXPECT_EQ(cut.titleLine, 3);
    // Two description lines and the hundred table lines; the other 50 are left out.
    EXPECT_EQ(cut.rows.size(), 102u);
    EXPECT_EQ(cut.rows[2], (std::vector<std::string>{"g0", "0"})) << "trailing empty fields go";
}

// A table below a description block of thousands of lines is found, marked or not; where the search ends
// before the file does without a table, the note says how far it read and how to go on.
TEST(ColumnPreview, ATableBelowALongDescriptionIsFound) {
    testing_support::ArchiveFile archive;
    archive.descriptionLines = 6000;
    const import::TextPreview marked = import::PreviewOfText(archive.Text());
    EXPECT_EQ(marked.titleLine, archive.TitleLine());
    ASSERT_EQ(marked.titles.size(), 8u);
    EXPECT_EQ(marked.titles[0], "ID_REF");
    // The argument true makes the list start at the title row: the titles and 12 probes. The
    // series matrix test shows the difference.
    EXPECT_EQ(marked.TableRows(true).size(), 13u);
    EXPECT_EQ(import::NoTableNote(marked), "");

    std::string notes;
    for (int i = 0; i < 6000; ++i)
        notes += "# note " + std::to_string(i) + " on the samples\n";
    // Without begin or end marks, the table can be recognised by its columns alone.
    std::string unmarked = notes + "ID\tA\tB\n";
    for (int i = 0; i < 150; ++i)
        unmarked += "g" + std::to_string(i) + "\t" + std::to_string(i) + "\t1\n";
    const import::TextPreview plain = import::PreviewOfText(unmarked);
    EXPECT_EQ(plain.titleLine, 6001);
    EXPECT_EQ(plain.titles, (std::vector<std::string>{"ID", "A", "B"}));
    // The description lines do not use up the limit: 6000 of them are kept, then the title row and
    // 99 data lines.
    EXPECT_EQ(plain.rows.size(), 6000u + 100u);

    // A file of one column read to its end has no table, and nothing to say about it.
    EXPECT_EQ(import::NoTableNote(import::PreviewOfText(notes)), "");
    std::string endless;
    // The notes are repeated until they exceed the search limit, so the small table appended below
    // lies beyond the point where the search stops.
    while (endless.size() <= import::kTableSearchBytes)
        endless += notes;
    const import::TextPreview none = import::PreviewOfText(endless + "ID\tA\tB\ng1\t1\t2\n");
    EXPECT_TRUE(none.cut);
    EXPECT_LT(none.Columns(), 2u);
    // The expected text takes its line count from the preview itself, so it holds for any size of
    // the search limit.
    EXPECT_EQ(import::NoTableNote(none),
              "No table of two or more columns was found in the first " + std::to_string(none.linesRead) +
                  " lines of the file. If its table starts further down, take as the example a copy of the "
                  "file from the table's title row on: a format that reads the table only finds it in every "
                  "file.");
}

// A series matrix: the title row is the line after the begin marker; the sample lines of the table's full
// width right above the marker belong to the table (as rows of array fields), the series lines do not.
TEST(ColumnPreview, ASeriesMatrixHasItsTitlesAfterTheBeginMarker) {
    // Two widths are tried, seven columns and three, so that a narrow table is told from the
    // series lines as well.
    for (int samples : {6, 2}) {
        SCOPED_TRACE(samples);
        testing_support::SeriesMatrixFile matrix;
        matrix.samples = samples;
        matrix.byteOrderMark = matrix.crlf = true;
        const import::TextPreview p = import::PreviewOfText(matrix.Text());
        EXPECT_EQ(p.separator, '\t');
        EXPECT_EQ(p.titleLine, matrix.TitleLine());
        // The table begins at the first sample line, above the title row, so tableLine and
        // titleLine differ here.
        EXPECT_EQ(p.tableLine, matrix.FirstSampleLine());
        ASSERT_EQ(p.titles.size(), static_cast<std::size_t>(samples + 1));
        EXPECT_EQ(p.titles[0], "ID_REF");
        EXPECT_EQ(p.titles[1], "GSM20001");
        // Misfits are indexes from 0. The title row is at titleLine - 1 and the 12 probes follow
        // it, which puts the end marker at titleLine + 12.
        EXPECT_EQ(p.misfits, (std::vector<std::size_t>{static_cast<std::size_t>(matrix.TitleLine()) + 12}))
            << "the end marker does not fit; the begin marker is no misfit";
        const std::vector<std::size_t> table = p.TableRows();
        ASSERT_EQ(table.size(), 8u + 1u + 12u) << "the sample lines, the titles, the probes";
        EXPECT_EQ(p.rows[table[0]][0], "!Sample_title");
        // The eight sample lines take indexes 0 to 7, so the titles come at 8.
        EXPECT_EQ(p.rows[table[8]][0], "ID_REF");
        // Starting at the titles drops the eight sample lines: 21 rows become 13.
        const std::vector<std::size_t> titled = p.TableRows(true);
        ASSERT_EQ(titled.size(), 13u);
        std::vector<std::string> first{"1000_at"};
        for (int j = 0; j < samples; ++j)
            first.push_back(matrix.Value(0, j));
        EXPECT_EQ(p.rows[titled[1]], first);
    }
}

// The preview ends its lines where the import does: at LF, CR LF or a lone CR, alone or mixed.
TEST(ColumnPreview, EveryKindOfLineEndEndsARow) {
    const std::vector<std::vector<std::string>> rows{
        {"ID", "A", "B"}, {"p1", "1", "2"}, {"p2", "3", "4"}, {"p3", "5", "6"}};
    // The three texts mix LF with a lone CR, use CR alone with no end after the last line, and mix
    // CR LF, CR and LF. A CR LF counted as two ends would add an empty row and fail the
    // comparison.
    for (const char* text : {"ID\tA\tB\np1\t1\t2\np2\t3\t4\rp3\t5\t6\n", "ID\tA\tB\rp1\t1\t2\rp2\t3\t4\rp3\t5\t6",
                             "ID\tA\tB\r\np1\t1\t2\rp2\t3\t4\np3\t5\t6\r\n"}) {
        SCOPED_TRACE(text);
        const import::TextPreview p = import::PreviewOfText(text);
        EXPECT_FALSE(p.wrongType);
        EXPECT_EQ(p.rows, rows);
        EXPECT_EQ(p.titleLine, 1);
    }
}

// An example file shows the titles that the import reads from it, whatever encoding the file was saved in.
TEST(ColumnPreview, TheTitlesShownAreTheTitlesTheImportReadsInEveryEncoding) {
    // The titles are expected in UTF-8. The letter e is written as \x65 because a plain e after
    // \x9F would be read as a further digit of that escape.
    const std::vector<std::string> titles{"Sonde", "Gr\xC3\xB6\xC3\x9F\x65 \xC2\xB5m", "caf\xC3\xA9"};
    const std::string latin1 = "# Messung f\xFCr Milz\r\nSonde\tGr\xF6\xDF\x65 \xB5m\t\"caf\xE9\"\r\n"
                               "p1\t1\t2\r\np2\t3\t4\r\np3\t5\t6\r\n";
    // The UTF-16 text starts with the little-endian byte-order mark, so the loop puts the low byte
    // of a character first.
    std::string utf8, utf16 = "\xFF\xFE";
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            // A Latin-1 byte is also the character's Unicode number, so two UTF-8 bytes hold it:
            // 0xF6 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x36 = 0xB6.
            utf8 += static_cast<char>(0xC0 | c >> 6);
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        utf16 += static_cast<char>(c);
        // Latin-1 characters lie below 256, so the high byte is zero.
        utf16 += '\0';
    }
    const testing_support::ScratchFolder folder;
    const std::filesystem::path file = folder / "example.txt";
    for (const std::string& bytes : {latin1, utf8, "\xEF\xBB\xBF" + utf8, utf16}) {
        SCOPED_TRACE(bytes.substr(0, 12));
        // The unnamed stream is closed at the end of the statement, so the bytes are in the file
        // before it is read. A new turn replaces the previous content.
        std::ofstream(file, std::ios::binary) << bytes;
        const import::TextPreview p = import::ReadTextPreview(file);
        EXPECT_EQ(p.titleLine, 2);
        EXPECT_EQ(p.titles, titles);
        import::TextLineReader reader;
        ASSERT_TRUE(reader.Open(file));
        // One call is expected to deliver the title row, although a note line stands above it in
        // the file.
        ASSERT_TRUE(reader.NextLine());
        reader.SplitLine('\t');
        EXPECT_EQ(std::vector<std::string>(reader.Fields().begin(), reader.Fields().end()), titles);
    }
}

TEST(ColumnPreview, TheWidestLineGivesTheTitlesAndTheFirstLine) {
    const Page page("# scan 1\n# date\n# user\n# ok\nSpot\tGene\tSignal\n1\tg1\t2.5\n2\tg2\t3.5\n");
    EXPECT_EQ(page.state.firstLine, 5);
    EXPECT_TRUE(page.state.readTitles);
    EXPECT_EQ(import::ColumnTitle(page.state, 2), "Signal");
    EXPECT_EQ(import::RowLabel(page.state, 3), "4 (Header)");
    EXPECT_EQ(import::RowLabel(page.state, 4), "5 (Titles)");
    EXPECT_EQ(import::RowLabel(page.state, 5), "6 (Data)");
    Format format = page.format;
    import::WriteColumnDefinitions(format, page.state);
    // With titles read, the skipped lines are those above the title row: 5 - 1 = 4.
    EXPECT_EQ(format.SkipLine, 4);
    EXPECT_TRUE(format.ReadTitles);
    ASSERT_EQ(format.DataColumns.size(), 3u);
    EXPECT_EQ(format.DataColumns[1].Name, "Gene");
}

// An empty title is replaced by a number counted from 1, so column 1 becomes "No Title 2". Once
// titles are not read, the names become "Column 1" and so on.
TEST(ColumnPreview, TitlesNotReadCountTheLineItselfAndEmptyTitlesAreNumbered) {
    Page page("a\t\tc\n1\t2\t3\n");
    EXPECT_EQ(import::ColumnTitle(page.state, 1), "No Title 2");
    page.state.readTitles = false;
    // The line is set by hand, past the two lines of the text, as the labels and SkipLine are
    // worked out from the state.
    page.state.firstLine = 3;
    EXPECT_EQ(import::ColumnTitle(page.state, 0), "Column 1");
    EXPECT_EQ(import::RowLabel(page.state, 2), "3 (Header)");
    import::WriteColumnDefinitions(page.format, page.state);
    // Without titles the chosen line itself is skipped too, so 3 stays 3, where reading titles
    // would give 2.
    EXPECT_EQ(page.format.SkipLine, 3);
    EXPECT_FALSE(page.format.ReadTitles);
}

// The row before the overlong line is kept, while that line and the one after it are not.
TEST(ColumnPreview, ALineBeyondTheLimitEndsTheReadingAsTheWrongKindOfFile) {
    const std::string text = "a\tb\n" + std::string(import::kMaxPreviewLineLength + 1, 'x') + "\nc\td\n";
    const import::TextPreview p = import::PreviewOfText(text);
    EXPECT_TRUE(p.wrongType);
    EXPECT_EQ(p.rows.size(), 1u);
    // The second argument limits the rows; 0 gives none even though the text has a line.
    EXPECT_EQ(import::PreviewOfText("a\n", 0).rows.size(), 0u);
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += std::to_string(i) + "\n";
    // The default limit of a hundred also holds for a single column, where there is no table to
    // count from.
    EXPECT_EQ(import::PreviewOfText(many).rows.size(), 100u);
}

TEST(ColumnPreview, AFormatDefinedBeforeKeepsItsLineSettings) {
    Format format;
    format.ReadTitles = false;
    format.SkipLine = 3;
    format.DataColumns.resize(2);
    const import::TextPreview preview = import::PreviewOfText("h\nh\nh\n1\t2\n");
    const ColumnPageState state = import::TextColumnPage(format, preview, true);
    EXPECT_FALSE(state.readTitles);
    EXPECT_EQ(state.firstLine, 3);
    import::WriteColumnDefinitions(format, state);
    EXPECT_EQ(format.SkipLine, 3);
    EXPECT_FALSE(format.ReadTitles);
}

TEST(ColumnProposal, KindsFollowTheDataAndTheTitle) {
    struct Case {
        const char* title;
        const char* cell;
        bool twoColour;
        int type;
        int channel;
        bool background;
        bool error;
        int textType;
    };
    // The two "F635 Mean" rows differ in twoColour alone, and the expected channel changes from 0
    // to 3 with it. The "nan" under Signal still counts as a value, so its type is 1.
    const Case cases[] = {
        {"Gene ID", "AFFX-1", false, 0, 0, false, false, 1},
        {"Description", "kinase", false, 0, 0, false, false, 0},
        {"Signal", "nan", false, 1, 3, false, false, 0},
        {"F635 Mean", "812", true, 1, 0, false, false, 0},
        {"F635 Mean", "812", false, 1, 3, false, false, 0},
        {"F532 Median", "12", true, 1, 1, false, false, 0},
        {"B635 SD", "3.5", true, 1, 0, true, true, 0},
        {"Log Ratio", "-0.3", true, 1, 2, false, false, 0},
        {"Ch2 Bkg", "1000", true, 1, 1, true, false, 0},
        {"Cy5 value", "4", true, 1, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The text is a single column: the title on the first line and one data cell below it.
        const Page page(std::string(c.title) + "\n" + c.cell + "\n", c.twoColour);
        const DataColumn& column = page.format.DataColumns.at(0);
        EXPECT_EQ(column.Type, c.type);
        // Text columns are compared by their text type; channel, background and error are checked
        // for type 1 alone.
        if (c.type != 1) {
            EXPECT_EQ(column.TextType, c.textType);
            continue;
        }
        EXPECT_EQ(column.Channel, c.channel);
        EXPECT_EQ(column.Background, c.background);
        EXPECT_EQ(column.Error, c.error);
    }
}

TEST(ColumnProposal, HeaderTextNamesTheKind) {
    // One column is changed step by step and keeps its earlier settings, so the order of the steps
    // matters.
    DataColumn c;
    c.Type = import::ColumnType::Quantitation;
    c.Channel = import::ChannelKind::Target;
    // The same target channel is called "signal" with one colour and "target" with two.
    EXPECT_EQ(import::ColumnHeaderText(c, "F", false), "F\n\rsignal");
    EXPECT_EQ(import::ColumnHeaderText(c, "F", true), "F\n\rtarget");
    c.Background = true;
    c.Error = true;
    c.Channel = import::ChannelKind::Reference;
    // Fixes the order of the words: background, then channel, then error.
    EXPECT_EQ(import::ColumnHeaderText(c, "B", true), "B\n\rbkgr reference error");
    c.Presence = true;
    // Both flags are cleared, or their words would still be expected in the next text.
    c.Error = false;
    c.Background = false;
    c.Channel = import::ChannelKind::Other;
    EXPECT_EQ(import::ColumnHeaderText(c, "Q", false), "Q\n\rvalue QC");
    c.Type = import::ColumnType::Text;
    c.TextType = import::TextKind::ArrayId;
    // Presence is still set from the step before, yet a text column shows its text type alone.
    EXPECT_EQ(import::ColumnHeaderText(c, "A", false), "A\n\rArray ID");
    c.Type = import::ColumnType::Ignore;
    // An ignored column shows a question mark whatever its other fields still hold.
    EXPECT_EQ(import::ColumnHeaderText(c, "I", false), "I\n\r?");
}

// Covers no keys, a doubled gene ID, a doubled array ID, a missing array ID and the valid pair,
// then a format of another file type.
TEST(ColumnProposal, DatabaseStyleFormatsNeedOneGeneAndOneArrayKey) {
    Format format;
    format.FileType = import::FileKind::DatabaseFile;
    EXPECT_EQ(import::ArrayIdColumnProblem(format), "Choose one array ID and one gene ID for database formats.");
    const auto key = [](int textType) {
        DataColumn c;
        c.Type = import::ColumnType::Text;
        c.TextType = textType;
        return c;
    };
    // A doubled key gets its own message even though the other key is present once.
    format.DataColumns = {key(import::TextKind::GeneId), key(import::TextKind::GeneId), key(import::TextKind::ArrayId)};
    EXPECT_EQ(import::ArrayIdColumnProblem(format), "Only one gene ID is allowed for database formats.");
    format.DataColumns = {key(import::TextKind::GeneId), key(import::TextKind::ArrayId), key(import::TextKind::ArrayId)};
    EXPECT_EQ(import::ArrayIdColumnProblem(format), "Only one array ID is allowed for database formats.");
    format.DataColumns = {key(import::TextKind::GeneId)};
    EXPECT_EQ(import::ArrayIdColumnProblem(format), "Choose one array ID and one gene ID for database formats.");
    // Adding the missing array ID to the lone gene ID completes the pair, so the message becomes
    // empty.
    format.DataColumns.push_back(key(import::TextKind::ArrayId));
    EXPECT_EQ(import::ArrayIdColumnProblem(format), "");
    // A raw text format has no such demand.
    format.FileType = import::FileKind::Raw;
    // The empty column list failed at the start of the test; now the file type alone makes it
    // acceptable.
    format.DataColumns.clear();
    EXPECT_EQ(import::ArrayIdColumnProblem(format), "");
}

} // namespace column_proposal_test
