// Tests of the annotation join: keys on several rows and on many lines, repeated reading, lines in order
// without a key, the key field kept, the table of an archive's file, and what the person is told of a join
// that matched few rows or none, repeated keys and a column that went to a field of its own.
#include "import/engine/annotation_file.h"

#include <gtest/gtest.h>

#include "foundation/crt_random.h"

#include "import/engine/tests/engine_test_support.h"
#include "import/tests/archive_file.h"

using session::KTableInfo;

namespace {

using testing_support::FieldTitles;
using testing_support::FieldValues;
using testing_support::WriteFile;
using Lines = std::vector<std::string>;

// Rows keyed in field 0, with a field "Name" that the import filled already.
void MakeRows(KTableInfo& rows, const Lines& keys) {
    rows.Resize(static_cast<std::uint32_t>(keys.size()));
    rows.AddField("ID");
    rows.AddField("Name");
    for (std::size_t r = 0; r < keys.size(); ++r) {
        rows.SetValue(0, r, keys[r]);
        rows.SetValue(1, r, "n" + keys[r]);
    }
}

// The rows of a series matrix of the archive's platform: its probe ids as keys.
void MakeProbeRows(KTableInfo& rows, int genes) {
    Lines probes;
    for (int i = 0; i < genes; ++i)
        probes.push_back(testing_support::ArchiveFile::Probe(i));
    MakeRows(rows, probes);
}

TEST(AnnotationFileTest, JoinsByKeyWithoutRepeats) {
    const std::string file = WriteFile("genes.taf", "Desc\tProbe\tName\tChrom\n"
                                                    "kinase\tp1\tABC\t7q\n"
                                                    "short\tp2\n"
                                                    "receptor\tp2\tDEF\t\n"
                                                    "enzyme\tp1\tABC\t7q\n"
                                                    "x\tunknown\ty\tz\n")
                                 .string();
    KTableInfo rows;
    MakeRows(rows, {"p1", "p2", "p1", "p3"});
    testing_support::StoppingSink sink;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const import::AnnotationOutcome outcome =
            import::ReadAnnotationFile(rows, file, "Probe", "", 0, ProgressLink(&sink));
        EXPECT_FALSE(outcome.stopped);
        EXPECT_EQ(outcome.matched, 3u) << "p3 has no line";
        EXPECT_EQ(FieldTitles(rows), (Lines{"ID", "Name", "Desc", "Chrom"}));
        // Both rows of p1 get both descriptions, once each, also after a second reading.
        EXPECT_EQ(FieldValues(rows, 2), (Lines{"kinase|enzyme", "receptor", "kinase|enzyme", ""}));
        // A title the table has already adds to that field.
        EXPECT_EQ(FieldValues(rows, 1), (Lines{"np1|ABC", "np2|DEF", "np1|ABC", "np3"}));
        EXPECT_EQ(FieldValues(rows, 3), (Lines{"7q", "", "7q", ""}));
    }
    EXPECT_EQ(sink.texts.front(), "Reading Tarvex Annotation File...");
}

TEST(AnnotationFileTest, WithoutKeyColumnLinesGoToRowsInOrder) {
    const std::string file =
        WriteFile("plain.taf", "Name\tDesc\tMore\nA\ta\t1\nB\tb\t2\tignored\nC\tc\t3\n").string();
    KTableInfo rows;
    MakeRows(rows, {"p1", "p2"});
    const import::AnnotationOutcome outcome =
        import::ReadAnnotationFile(rows, file, "Probe", "", 0, ProgressLink());
    EXPECT_EQ(FieldTitles(rows), (Lines{"ID", "Name", "Desc", "More"}));
    EXPECT_EQ(FieldValues(rows, 1), (Lines{"A", "B"}));
    EXPECT_EQ(FieldValues(rows, 2), (Lines{"a", "b"}));
    EXPECT_EQ(
        import::AnnotationNote(outcome),
        "The annotation file plain.taf has no column \"Probe\", so its lines annotated the genes in their "
        "order, the first line below the titles the first gene (2 of the 2 genes).");
}

TEST(AnnotationFileTest, MissingFileAndCancel) {
    KTableInfo rows;
    MakeRows(rows, {"p1"});
    const import::AnnotationOutcome missing = import::ReadAnnotationFile(
        rows, (testing_support::TestTempDir() / "none.taf").string(), "Probe", "", 0, ProgressLink());
    EXPECT_EQ(rows.GetFieldCount(), 2);
    EXPECT_EQ(import::AnnotationNote(missing),
              "The annotation file none.taf could not be opened, so no gene was "
              "annotated.");
    const std::string file = WriteFile("c.taf", "Probe\tDesc\tX\np1\ta\t1\n").string();
    testing_support::StoppingSink stop(0);
    const import::AnnotationOutcome stopped =
        import::ReadAnnotationFile(rows, file, "Probe", "", 0, ProgressLink(&stop));
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(import::AnnotationNote(stopped), "");
}

// The archive's data set file as it is downloaded: the table below its description block, between its
// markers, found as the import finds it; its gene symbols reach the rows of the series matrix.
TEST(AnnotationFileTest, TheArchivesDataSetFileAnnotatesTheProbesOfItsPlatform) {
    testing_support::ArchiveFile archive;
    archive.byteOrderMark = archive.crlf = true;
    const std::string file = archive.Write(testing_support::TestTempDir() / "GDS9999.soft").string();
    import::AnnotationTable table;
    ASSERT_TRUE(table.Open(file));
    ASSERT_GE(table.Titles().size(), 2u);
    EXPECT_EQ(table.Titles()[0], "ID_REF");
    EXPECT_EQ(table.Titles()[1], "IDENTIFIER");
    int records = 0;
    while (table.NextRecord())
        ++records;
    EXPECT_EQ(records, archive.genes) << "the end marker and what follows it are no records";

    struct Case {
        const char* name;
        const char* gene;
        const char* spot;
    };
    for (const Case& c :
         {Case{"the probe ids as the gene ID", "ID_REF", ""},
          // The person's first choice: the probe ids are the spots of a merged file, whose
          // rows they key; the symbols are the genes.
          Case{"the probe ids as the spot ID, the symbols as the gene ID", "IDENTIFIER", "ID_REF"}}) {
        SCOPED_TRACE(c.name);
        KTableInfo rows;
        MakeProbeRows(rows, archive.genes);
        const import::AnnotationOutcome outcome =
            import::ReadAnnotationFile(rows, file, c.gene, c.spot, 0, ProgressLink());
        EXPECT_EQ(outcome.keyColumn, "ID_REF");
        EXPECT_EQ(outcome.matched, static_cast<std::uint32_t>(archive.genes));
        EXPECT_EQ(import::AnnotationNote(outcome), "") << "every gene is annotated";
        const int symbols = rows.FindField("IDENTIFIER");
        ASSERT_GE(symbols, 0);
        for (int i = 0; i < archive.genes; ++i)
            EXPECT_EQ(rows.GetField(symbols).values[static_cast<std::size_t>(i)],
                      testing_support::ArchiveFile::Symbol(i));
        EXPECT_EQ(rows.FindField("ID_REF"), -1) << "the key column is no field of its own";
        EXPECT_EQ(rows.GetFieldCount(), 2 + 1 + archive.samples);
    }
}

// What a join that does not annotate every row by its key tells, and that a key column matching no row
// adds no field.
TEST(AnnotationFileTest, AJoinOfFewOrNoRowsSaysHowManyAndByWhichColumn) {
    testing_support::ArchiveFile fewer;
    fewer.genes = 8;
    const std::string eight = fewer.Write(testing_support::TestTempDir() / "GDS9998.soft").string();
    const std::string archive =
        testing_support::ArchiveFile().Write(testing_support::TestTempDir() / "GDS9999.soft").string();
    std::string twoColumns = "ID_REF\tIDENTIFIER\n";
    for (int i = 0; i < 12; ++i)
        twoColumns +=
            testing_support::ArchiveFile::Probe(i) + "\t" + testing_support::ArchiveFile::Symbol(i) + "\n";
    const std::string pairs = WriteFile("symbols.taf", twoColumns).string();
    struct Case {
        const char* name;
        std::string file;
        const char* gene;
        const char* spot;
        std::uint32_t matched;
        int fieldsAdded;
        std::string note;
    };
    const Case cases[] = {
        {"a file of fewer probes", eight, "ID_REF", "", 8, 1 + 6,
         "The annotation file GDS9998.soft matched 8 of the 12 genes by its column \"ID_REF\"; the other "
         "genes "
         "have no annotation from it."},
        {"the symbols as the key", archive, "IDENTIFIER", "", 0, 0,
         "The annotation file GDS9999.soft matched none of the 12 genes by its column \"IDENTIFIER\", so it "
         "added "
         "nothing. Its column \"ID_REF\" holds the keys of 12 genes: choose that column as the gene ID "
         "column in "
         "the \"Gene Annotation File\" dialog."},
        {"fewer probes, the spot ID taken", eight, "IDENTIFIER", "ID_REF", 8, 1 + 6,
         "The annotation file GDS9998.soft matched 8 of the 12 genes by its column \"ID_REF\"; the other "
         "genes "
         "have no annotation from it. Its gene ID column \"IDENTIFIER\" matched none of them, so they were "
         "matched by its spot ID column."},
        {"two columns", pairs, "ID_REF", "", 0, 0,
         "The annotation file symbols.taf matched none of the 12 genes by its column \"ID_REF\", so it added "
         "nothing. Lines with fewer than 3 fields are passed over (12 of its lines): an annotation file "
         "holds "
         "the key column and at least two more columns."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTableInfo rows;
        MakeProbeRows(rows, 12);
        const import::AnnotationOutcome outcome =
            import::ReadAnnotationFile(rows, c.file, c.gene, c.spot, 0, ProgressLink());
        EXPECT_EQ(outcome.matched, c.matched);
        EXPECT_EQ(rows.GetFieldCount(), 2 + c.fieldsAdded);
        EXPECT_EQ(import::AnnotationNote(outcome), c.note);
    }
}

// The join as it is defined: the row field's present text split at "|"; the line's text appended, after a
// "|" when the field is not empty, unless it is one of those parts.
void JoinByDefinition(std::string& present, const std::string& text) {
    if (text.empty()) return;
    std::size_t p = 0;
    for (;;) {
        const std::size_t bar = present.find('|', p);
        if (present.compare(p, bar == std::string::npos ? std::string::npos : bar - p, text) == 0) return;
        if (bar == std::string::npos) break;
        p = bar + 1;
    }
    if (!present.empty()) present += '|';
    present += text;
}

// "" when the texts are equal, else the first entry that differs, shortened to where it differs.
std::string FirstDifference(const Lines& got, const Lines& expected) {
    if (got.size() != expected.size())
        return std::to_string(got.size()) + " entries, not " + std::to_string(expected.size());
    for (std::size_t r = 0; r < got.size(); ++r) {
        if (got[r] == expected[r]) continue;
        std::size_t at = 0;
        while (at < got[r].size() && at < expected[r].size() && got[r][at] == expected[r][at])
            ++at;
        const std::size_t from = at < 20 ? 0 : at - 20;
        return "entry " + std::to_string(r) + " from character " + std::to_string(from) + ": \"" +
               got[r].substr(from, 60) + "\", not \"" + expected[r].substr(from, 60) + "\"";
    }
    return "";
}

// A key on many lines gives the texts the definition gives, in the order of the lines, each once: texts
// that are the prefix of others, texts holding "|", texts that stand already in a field filled before,
// joined texts far longer than a line. The repeated keys are counted for the person.
TEST(AnnotationFileTest, AKeyOnManyLinesJoinsItsTextsOnceInTheirOrder) {
    CrtRandom random(94);
    SCOPED_TRACE("seed 94");
    const Lines keys = {"p1", "p2", "p3", "p4"};
    // p1 on most lines, p2 on some, p3 on one, p4 on none.
    const auto keyOf = [&](int n) { return n % 10 == 9 ? "p2" : n == 5 ? "p3" : "p1"; };
    const auto word = [&] {
        static const char* const kWords[] = {"t1",  "t10", "t1|t10", "kinase", "kinase 2",
                                             "x|y", "y",   "|",      ""};
        const int w = random.Next() % 12;
        return w < 9 ? std::string(kWords[w]) : "t" + std::to_string(random.Next() % 400);
    };
    std::string text = "Probe\tDesc\tSymbol\tName\n";
    std::vector<Lines> lines;
    for (int n = 0; n < 1000; ++n) {
        lines.push_back({keyOf(n), word(), word(), word()});
        text +=
            lines.back()[0] + "\t" + lines.back()[1] + "\t" + lines.back()[2] + "\t" + lines.back()[3] + "\n";
    }
    const std::string file = WriteFile("many.taf", text).string();
    KTableInfo rows;
    // p1 on two rows; "Name" filled before, with a text that a line repeats and one holding "|".
    MakeRows(rows, {"p1", "p2", "p1", "p3", "p4"});
    rows.SetValue(1, 0, "t1|kinase");
    rows.SetValue(1, 2, "");
    Lines desc(5), symbol(5), name = FieldValues(rows, 1);
    for (int pass = 0; pass < 2; ++pass) {
        // Read again, a text holding "|" is added again, as it is never one part; the others are not.
        SCOPED_TRACE(pass == 0 ? "first reading" : "the file read again");
        for (const Lines& l : lines)
            for (std::size_t r = 0; r < 5; ++r)
                if (FieldValues(rows, 0)[r] == l[0]) {
                    JoinByDefinition(desc[r], l[1]);
                    JoinByDefinition(symbol[r], l[2]);
                    JoinByDefinition(name[r], l[3]);
                }
        const import::AnnotationOutcome outcome =
            import::ReadAnnotationFile(rows, file, "Probe", "", 0, ProgressLink());
        EXPECT_EQ(FieldTitles(rows), (Lines{"ID", "Name", "Desc", "Symbol"}));
        ASSERT_GT(desc[0].size(), 1000u) << "the joined texts are long";
        EXPECT_EQ(FirstDifference(FieldValues(rows, 2), desc), "");
        EXPECT_EQ(FirstDifference(FieldValues(rows, 3), symbol), "");
        EXPECT_EQ(FirstDifference(FieldValues(rows, 1), name), "");
        EXPECT_EQ(outcome.repeatedKeys, 2u);
        EXPECT_EQ(
            import::AnnotationNote(outcome),
            "The annotation file many.taf matched 4 of the 5 genes by its column \"Probe\"; the other genes "
            "have no annotation from it. 2 of its keys stood on more than one line, such as \"p1\" on 899 "
            "lines: the texts of a key's lines are joined by \"|\" in the fields of its genes, each text "
            "once.");
    }
}

// The fields that key the rows keep their texts whatever the file's titles: a column titled like one goes to
// a field of its own, named in the note; a column titled like another field still adds to it.
TEST(AnnotationFileTest, TheFieldsThatKeyTheRowsKeepTheirTexts) {
    const std::string keyed = WriteFile("keyed.taf", "ID\tID_REF\tName\tSymbol\n"
                                                     "p1\tX-1\tone\tA\n"
                                                     "p2\tX-2\ttwo\tB\n"
                                                     "p3\tX-3\tthree\tC\n")
                                  .string();
    const std::string inOrder =
        WriteFile("plain.taf", "ID_REF\tName\tSymbol\nX-1\tone\tA\nX-2\ttwo\tB\nX-3\tthree\tC\n").string();
    struct Case {
        const char* name;
        std::string file;
        int tableKey;    // the table's own key field
        int rowKeyField; // the key field an import is about to set
        std::string note;
    };
    const std::string renamed =
        "Its column \"ID_REF\" has the title of a field that keys the genes, which the "
        "annotation never changes: its texts went to the field \"ID_REF (annotation)\".";
    const Case cases[] = {
        {"joined by the key field", keyed, 0, -1,
         "The annotation file keyed.taf annotated all 3 genes by its column \"ID\". " + renamed},
        {"joined by field 0 of a table not keyed yet", keyed, -1, -1,
         "The annotation file keyed.taf annotated all 3 genes by its column \"ID\". " + renamed},
        {"the lines in order", inOrder, 0, -1,
         "The annotation file plain.taf has no column \"ID\", so its lines annotated the genes in their "
         "order, "
         "the first line below the titles the first gene (3 of the 3 genes). " +
             renamed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTableInfo rows;
        rows.Resize(3);
        rows.AddField("ID_REF");
        rows.AddField("Name");
        for (std::size_t r = 0; r < 3; ++r) {
            rows.SetValue(0, r, "p" + std::to_string(r + 1));
            rows.SetValue(1, r, "n" + std::to_string(r + 1));
        }
        rows.SetKeyField(c.tableKey);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            const import::AnnotationOutcome outcome =
                import::ReadAnnotationFile(rows, c.file, "ID", "", 0, ProgressLink(), c.rowKeyField);
            EXPECT_EQ(FieldTitles(rows), (Lines{"ID_REF", "Name", "ID_REF (annotation)", "Symbol"}));
            EXPECT_EQ(FieldValues(rows, 0), (Lines{"p1", "p2", "p3"}));
            EXPECT_EQ(FieldValues(rows, 2), (Lines{"X-1", "X-2", "X-3"}));
            EXPECT_EQ(FieldValues(rows, 1), c.file == keyed ? (Lines{"n1|one", "n2|two", "n3|three"})
                                                            : (Lines{"one", "two", "three"}));
            EXPECT_EQ(rows.GetKeyFieldIndex(), c.tableKey);
            if (c.tableKey == 0) EXPECT_EQ(rows.FindKey("p2"), 1);
            EXPECT_EQ(import::AnnotationNote(outcome), c.note);
        }
    }
    {
        SCOPED_TRACE("the field an import is about to make the key");
        KTableInfo rows;
        rows.Resize(2);
        rows.AddField("Probe");
        rows.AddField("Symbol");
        for (std::size_t r = 0; r < 2; ++r) {
            rows.SetValue(0, r, "p" + std::to_string(r + 1));
            rows.SetValue(1, r, "S" + std::to_string(r + 1));
        }
        const std::string file =
            WriteFile("symbol.taf", "Probe\tSymbol\tName\np1\tA\tone\np2\tB\ttwo\n").string();
        const import::AnnotationOutcome outcome =
            import::ReadAnnotationFile(rows, file, "Probe", "", 0, ProgressLink(), 1);
        EXPECT_EQ(FieldTitles(rows), (Lines{"Probe", "Symbol", "Symbol (annotation)", "Name"}));
        EXPECT_EQ(FieldValues(rows, 1), (Lines{"S1", "S2"}));
        EXPECT_EQ(FieldValues(rows, 2), (Lines{"A", "B"}));
        ASSERT_EQ(outcome.renamed.size(), 1u);
        EXPECT_EQ(outcome.renamed[0].second, "Symbol (annotation)");
    }
}

} // namespace
