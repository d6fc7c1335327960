// Tests of the annotation join: keys on several rows, repeated reading, lines in order without a key, the
// table of an archive's file, and what the person is told of a join that matched few rows or none.
#include "import/engine/annotation_file.h"

#include <gtest/gtest.h>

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

} // namespace
