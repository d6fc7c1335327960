// Dendrograms and partitionings written into the session document and read back, and damaged or
// foreign documents refused without harm.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "analysis/clustering/partitioning/partitioning_core.h"
#include "analysis/clustering/table_pairing.h"
#include "analysis/clustering/tests/tree_text.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace {

// Writes calculated trees to text with one object and reads them back with another, comparing the
// two. A first group of tests covers dendrograms, a second partitionings; both then feed in text
// cut short at regular steps, and text from a table with more rows than the one at hand. Tables
// are random but seeded, and expected values come from the object that wrote the text, so no test
// depends on particular numbers from the generator.
TablePairing RandomTable(std::int32_t rows, std::int32_t columns, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> value(0.0f, 1.0f);
    std::vector<Measurement> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    for (auto& c : cells)
        c = Measurement(value(rng), 0.1f);
    return TablePairing(cells, rows, columns, true);
}

std::string Written(const DendrogramCore& d) {
    std::ostringstream os;
    {
        // The inner scope ends the writer's life before the stream's text is taken, so nothing it
        // does on destruction can be missed.
        XmlWriter writer(os);
        d.WriteXml(writer, 17);
        writer.CloseAll();
    }
    return os.str();
}

std::string Written(const PartitioningCore& p) {
    std::ostringstream os;
    {
        XmlWriter writer(os);
        p.WriteXml(writer, 5, 9);
        writer.CloseAll();
    }
    return os.str();
}

bool ReadBack(const std::string& text, DendrogramCore& d, const PairingData& data) {
    std::istringstream is(text);
    XmlReader reader(is);
    std::int32_t last = -1;
    // The reader's own state is asked only after ReadXml succeeded; both must agree before the
    // text counts as read. The value stored in `last` is dropped here, so tests that need it read
    // by hand.
    return d.ReadXml(reader, data, last) && reader.Ok();
}

} // namespace

TEST(StoredDendrogram, RoundTripKeepsTreeVectorsAndMatrix) {
    TablePairing t = RandomTable(9, 5, 1);
    // Six of the nine rows, out of order, so that an entry's row number differs from its position
    // in the list. A reader that mixed up the two would be noticed.
    t.SetEntries({8, 1, 3, 0, 5, 2});
    DendrogramCore d(true);
    d.SetLinkage(clustering::kWard);
    // 0.125 is a power of two and exact in binary and in short decimal form, which lets the test
    // below compare it with EXPECT_EQ.
    d.SetMinCorr(0.125);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    // Calculate leaves these two for others to fill, so they are set by hand to give the round
    // trip something to carry.
    d.Root()->first->collapsed = true;
    d.Root()->first->bootstrap = 42;
    const std::string text = Written(d);
    EXPECT_NE(text.find("Cluster=\"1\""), std::string::npos);
    EXPECT_NE(text.find("<SimilarityMatrix"), std::string::npos);

    DendrogramCore back(true);
    std::istringstream is(text);
    XmlReader reader(is);
    // Starts at a value other than 17, so the check below proves that ReadXml stored it.
    std::int32_t last = -1;
    ASSERT_TRUE(back.ReadXml(reader, t, last)) << reader.ErrorText();
    EXPECT_EQ(last, 17);
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(TreeText(back.Root()), TreeText(d.Root()));
    EXPECT_EQ(BranchText(back.Root()), BranchText(d.Root()));
    EXPECT_TRUE(back.Root()->first->collapsed);
    EXPECT_EQ(back.Root()->first->bootstrap, 42);
    // 8 lies beyond the six positions 0 to 5, so finding it shows that leaves are known by their
    // row and not by their place in the entry list.
    EXPECT_NE(back.Root()->FindLeaf(8), nullptr);
    EXPECT_EQ(back.Entries(), d.Entries());
    EXPECT_EQ(back.Local(), d.Local());
    EXPECT_EQ(back.EndPoints(), d.EndPoints());
    EXPECT_EQ(back.Linkage(), clustering::kWard);
    EXPECT_EQ(back.MinCorr(), 0.125);
    EXPECT_EQ(back.Data().EntryCount(), 6);
    ASSERT_EQ(back.Matrix().Size(), 6);
    // This form of std::equal takes its length from the first range alone, hence the assert on the
    // size before it.
    EXPECT_TRUE(
        std::equal(back.Matrix().Cells().begin(), back.Matrix().Cells().end(), d.Matrix().Cells().begin()));
}

TEST(StoredDendrogram, WithoutMatrixOrWithoutTree) {
    TablePairing t = RandomTable(7, 4, 2);
    DendrogramCore large(true);
    large.SetLinkage(clustering::kUpgmaLargeN);
    ASSERT_TRUE(large.Calculate(t, ProgressLink()));
    const std::string text = Written(large);
    EXPECT_NE(text.find("Matrix=\"0\""), std::string::npos);
    EXPECT_EQ(text.find("SimilarityMatrix"), std::string::npos);
    DendrogramCore back(true);
    ASSERT_TRUE(ReadBack(text, back, t));
    EXPECT_EQ(TreeText(back.Root()), TreeText(large.Root()));
    EXPECT_FALSE(back.Matrix().HasCells());

    DendrogramCore empty(true);
    const std::string none = Written(empty);
    EXPECT_NE(none.find("Present=\"0\""), std::string::npos);
    // `back` still holds the tree read above. Reading a document that says no tree is present
    // succeeds and must also empty the target.
    ASSERT_TRUE(ReadBack(none, back, t));
    EXPECT_FALSE(back.HasTree());
}

TEST(StoredDendrogram, DamagedOrForeignDocumentsLeaveNoTree) {
    TablePairing t = RandomTable(12, 4, 3);
    DendrogramCore d(true);
    ASSERT_TRUE(d.Calculate(t, ProgressLink()));
    const std::string text = Written(d);

    // Every cut of the document: a clean refusal or, past the payloads, the full tree.
    for (std::size_t cut = 0; cut < text.size(); cut += 7) {
        SCOPED_TRACE(cut);
        // A new object for each cut, so a tree from an earlier, longer read can't hide a failure.
        // The first cut is the empty document.
        DendrogramCore back(true);
        if (ReadBack(text.substr(0, cut), back, t))
            EXPECT_EQ(TreeText(back.Root()), TreeText(d.Root()));
        else
            EXPECT_FALSE(back.HasTree());
    }
    // A session with fewer rows than the stored entries refer to.
    TablePairing smaller = RandomTable(5, 4, 4);
    DendrogramCore back(true);
    // The text describes twelve rows, while this pairing has only rows 0 to 4.
    EXPECT_FALSE(ReadBack(text, back, smaller));
    EXPECT_FALSE(back.HasTree());
}

TEST(StoredPartitioning, RoundTripAndUndefinedTrees) {
    TablePairing t = RandomTable(40, 3, 5);
    PartitioningCore p(true, t);
    p.SetParameters(4, 5, 0.9f, 0.05f);
    ASSERT_TRUE(p.Calculate(ProgressLink()));
    const std::string text = Written(p);
    // The attribute names are pinned letter for letter as the writer prints them; changing a
    // spelling there makes this test fail.
    EXPECT_NE(text.find("Mininmum=\""), std::string::npos);
    EXPECT_NE(text.find("IsGarbarge=\""), std::string::npos);

    PartitioningCore back(true, t);
    std::istringstream is(text);
    XmlReader reader(is);
    std::int32_t time = 0, last = 0;
    ASSERT_TRUE(back.ReadXml(reader, time, last)) << reader.ErrorText();
    EXPECT_EQ(time, 5);
    EXPECT_EQ(last, 9);
    EXPECT_EQ(back.Groups().size(), p.Groups().size());
    for (std::size_t i = 0; i < p.Groups().size(); ++i) {
        EXPECT_EQ(back.Groups()[i]->members, p.Groups()[i]->members);
        EXPECT_EQ(back.Groups()[i]->isGarbage, p.Groups()[i]->isGarbage);
        EXPECT_EQ(back.Groups()[i]->average, p.Groups()[i]->average);
        // Selection is checked against false and not against `p`: groups come back unselected.
        EXPECT_FALSE(back.Groups()[i]->selected);
    }
    // Attributes keep the digits the writer prints.
    EXPECT_NEAR(back.GetMinimum(), p.GetMinimum(), 1e-4);

    // A stored part without a tree keeps the one-cell tree the constructor made.
    PartitioningCore empty(true, t);
    // Clear removes the tree the constructor made, so that Written produces a part without one.
    empty.Clear();
    PartitioningCore keeps(true, t);
    std::istringstream none(Written(empty));
    XmlReader r2(none);
    ASSERT_TRUE(keeps.ReadXml(r2, time, last));
    // All 40 rows sit in a single undivided root. This differs from the dendrogram, where a
    // document without a tree empties the target.
    EXPECT_EQ(keeps.GetRoot()->members.size(), 40u);
    EXPECT_EQ(keeps.GetRoot()->ChildCount(), 0);

    // Every cut of the document: a clean refusal or the full tree.
    const std::string stored = Written(p);
    for (std::size_t cut = 0; cut < stored.size(); cut += 11) {
        SCOPED_TRACE(cut);
        PartitioningCore partial(true, t);
        std::istringstream in(stored.substr(0, cut));
        XmlReader r(in);
        // The constructor already gave `partial` a root, so HasRoot being false after a refusal
        // shows that a failed read drops that one too.
        if (partial.ReadXml(r, time, last))
            EXPECT_EQ(partial.Groups().size(), p.Groups().size());
        else
            EXPECT_FALSE(partial.HasRoot());
    }

    // Members beyond the session are refused.
    TablePairing smaller = RandomTable(20, 3, 6);
    PartitioningCore foreign(true, smaller);
    std::istringstream is3(text);
    XmlReader r3(is3);
    // The text holds members from 40 rows but this session has 20, so row 20 and above have no
    // counterpart.
    EXPECT_FALSE(foreign.ReadXml(r3, time, last));
    EXPECT_FALSE(foreign.HasRoot());
}
