// Tests of the annotation join: keys on several rows, repeated reading, lines in order without a key.
#include "import/engine/annotation_file.h"

#include <gtest/gtest.h>

#include "import/engine/tests/engine_test_support.h"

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
        EXPECT_TRUE(import::ReadAnnotationFile(rows, file, "Probe", 0, ProgressLink(&sink)));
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
    EXPECT_TRUE(import::ReadAnnotationFile(rows, file, "Probe", 0, ProgressLink()));
    EXPECT_EQ(FieldTitles(rows), (Lines{"ID", "Name", "Desc", "More"}));
    EXPECT_EQ(FieldValues(rows, 1), (Lines{"A", "B"}));
    EXPECT_EQ(FieldValues(rows, 2), (Lines{"a", "b"}));
}

TEST(AnnotationFileTest, MissingFileAndCancel) {
    KTableInfo rows;
    MakeRows(rows, {"p1"});
    EXPECT_TRUE(import::ReadAnnotationFile(rows, (testing_support::TestTempDir() / "none.taf").string(),
                                           "Probe", 0, ProgressLink()));
    EXPECT_EQ(rows.GetFieldCount(), 2);
    const std::string file = WriteFile("c.taf", "Probe\tDesc\tX\np1\ta\t1\n").string();
    testing_support::StoppingSink stop(0);
    EXPECT_FALSE(import::ReadAnnotationFile(rows, file, "Probe", 0, ProgressLink(&stop)));
}

} // namespace
