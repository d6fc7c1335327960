// Tests of the gene and spot table: rows, replicates, skipped keys, spots and annotation records.
#include "import/engine/gene_spot_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/core/error.h"

namespace {

using Record = std::vector<std::string>;

// The state a table should reach. The rows and replicates have one entry per record, in the order
// of the records, and a row of -1 marks a record without one.
struct Expected {
    std::vector<std::string> genes;
    std::vector<int> rows;
    std::vector<int> replicates;
};

void ExpectTable(const import::GeneSpotTable& t, const Expected& e) {
    EXPECT_EQ(t.Genes().Keys(), e.genes);
    EXPECT_EQ(t.RowOfRecord(), e.rows);
    EXPECT_EQ(t.ReplicateOfRecord(), e.replicates);
}

TEST(GeneSpotTableTest, RowsAndReplicatesByKey) {
    const struct {
        // With n replicates per row, a key's records fill n places before a new row opens. For n =
        // 2, five G records go to rows 0, 0, 1, 1, 2. Keys are counted separately: in "three per
        // row" the fourth A opens A(1), which is row 2 because B already holds row 1. Values below
        // 1 keep one row per key.
        const char* name;
        int replicatesOnChip;
        std::vector<std::string> keys;
        Expected expected;
    } cases[] = {
        {"one per row", 1, {"G", "G", "G"}, {{"G", "G(1)", "G(2)"}, {0, 1, 2}, {0, 0, 0}}},
        {"two per row",
         2,
         {"G", "G", "G", "G", "G"},
         {{"G", "G(1)", "G(2)"}, {0, 0, 1, 1, 2}, {0, 1, 0, 1, 0}}},
        {"averaged", 0, {"G", "G", "G", "G", "G"}, {{"G"}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"weighted", -1, {"G", "H", "G"}, {{"G", "H"}, {0, 1, 0}, {0, 0, 0}}},
        {"interleaved",
         1,
         {"A", "B", "A", "B", "A"},
         {{"A", "B", "A(1)", "B(1)", "A(2)"}, {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}}},
        {"three per row",
         3,
         {"A", "B", "A", "A", "A"},
         {{"A", "B", "A(1)"}, {0, 1, 0, 0, 2}, {0, 0, 1, 2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        import::GeneSpotTable t(c.replicatesOnChip);
        // The gene key's field comes first, then the spot ID's; -1 means that there is none.
        t.SetColumns(0, -1);
        for (const std::string& key : c.keys)
            EXPECT_TRUE(t.AddRecord(Record{key, "1.0"}, false));
        ExpectTable(t, c.expected);
        EXPECT_EQ(t.Averaging(), c.replicatesOnChip < 1);
    }
}

TEST(GeneSpotTableTest, SkippedKeysKeepTheirRecordsWithoutRow) {
    import::GeneSpotTable t(1);
    t.SetColumns(1, -1);
    // The bar separates the keys to skip. AddRecord answers false for them but still counts the
    // record, so that the row list stays aligned with the lines of the data.
    t.SetSkipList("Blank|Empty");
    EXPECT_TRUE(t.AddRecord(Record{"x", "A"}, false));
    EXPECT_FALSE(t.AddRecord(Record{"x", "Empty"}, false));
    EXPECT_TRUE(t.AddRecord(Record{"x", "B"}, false));
    EXPECT_FALSE(t.AddRecord(Record{"x", "Blank"}, false));
    ExpectTable(t, {{"A", "B"}, {0, -1, 1, -1}, {0, 0, 0, 0}});
    EXPECT_TRUE(t.AnyRecordHasRow());
}

TEST(GeneSpotTableTest, SpotsWithoutGeneKeysBecomeRows) {
    import::GeneSpotTable numbered(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(numbered.AddRecord(Record{"v"}, false));
    // With neither key the records are counted but have no row until UseSpotsAsGenes numbers them
    // from 1.
    EXPECT_FALSE(numbered.AnyRecordHasRow());
    numbered.UseSpotsAsGenes();
    ExpectTable(numbered, {{"1", "2", "3"}, {0, 1, 2}, {0, 0, 0}});
    EXPECT_TRUE(numbered.Spots().Empty());

    import::GeneSpotTable named(2);
    named.SetColumns(-1, 0);
    EXPECT_TRUE(named.AddRecord(Record{"s1"}, false));
    EXPECT_TRUE(named.AddRecord(Record{"s2"}, false));
    try {
        // Refused without a trace: the table checked below still has two records.
        named.AddRecord(Record{"s1"}, false);
        FAIL() << "a repeated spot was taken";
    } catch (const KError& e) {
        EXPECT_STREQ(e.what(), "A non-unique spot ID was found. Spots should be unique!\n");
    }
    named.UseSpotsAsGenes();
    ExpectTable(named, {{"s1", "s2"}, {0, 1}, {0, 0}});
}

TEST(GeneSpotTableTest, DatabaseLeavesRepeatedSpotsOut) {
    import::GeneSpotTable t(0);
    t.SetColumns(1, 0);
    EXPECT_TRUE(t.AddRecord(Record{"s1", "G"}, true));
    EXPECT_TRUE(t.AddRecord(Record{"s2", "G"}, true));
    // The last argument, true, marks records from a database, where a spot returns once for each
    // array it is on. The repeat is left out without an error and without a record, so H becomes
    // record 2.
    EXPECT_FALSE(t.AddRecord(Record{"s1", "G"}, true));
    EXPECT_TRUE(t.AddRecord(Record{"s3", "H"}, true));
    ExpectTable(t, {{"G", "H"}, {0, 0, 1}, {0, 0, 0}});
    EXPECT_EQ(t.Spots().Find("s3"), 2);
}

TEST(GeneSpotTableTest, AnnotationRecordsKeyTheDataFilesSpots) {
    import::GeneSpotTable t(1);
    // The first pass knows the spots alone; the gene keys arrive in the second.
    t.SetColumns(-1, 0);
    for (const char* spot : {"s1", "s2", "s3"})
        t.AddRecord(Record{spot, "1"}, false);
    // The annotation file: gene key in field 0, spot ID in field 1, in an order of its own.
    t.SetColumns(0, 1);
    EXPECT_TRUE(t.AddRecord(Record{"B", "s3"}, false));
    // The data has no spot s9, so its gene C must not open a row.
    EXPECT_FALSE(t.AddRecord(Record{"C", "s9"}, false));
    EXPECT_TRUE(t.AddRecord(Record{"A", "s1"}, false));
    // Rows follow the annotation's order, so B is row 0 and belongs to record 2, spot s3. Spot s2
    // was not annotated and keeps -1.
    ExpectTable(t, {{"B", "A"}, {1, -1, 0}, {0, 0, 0}});
}

TEST(GeneSpotTableTest, RecordsWithoutTheirKeyFieldAreRefused) {
    import::GeneSpotTable t(1);
    // A gene key in field 2 needs records of at least three fields, counting from 0.
    t.SetColumns(2, 0);
    EXPECT_FALSE(t.HasKeyFields(2));
    EXPECT_TRUE(t.HasKeyFields(3));
    EXPECT_THROW(t.AddRecord(Record{"s1", "x"}, false), import::ImportError);
    // The check comes before anything is stored, so the short record is not counted.
    EXPECT_EQ(t.RecordCount(), 0);
}

} // namespace
