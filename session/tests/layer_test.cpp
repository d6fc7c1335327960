// Layers: storage growing with the session, discarding, copying, swapping, row access and the LAYER type.
#include <gtest/gtest.h>

#include "script/core/ref_table.h"
#include "session_test_support.h"

using session::kDiscardedLayerText;
using session::KLayerAccess;
using session::LayerData;

using namespace testing_support;

namespace {

// The raised message is this constant plus a line break, so the break is added here to compare
// against the whole text.
const std::string kDiscarded = std::string(kDiscardedLayerText) + "\n";

// Column numbers stay below 10 here, so each cell gets its own value: (0, 1) gives 1, (1, 0) gives
// 10 and (2, 1) gives 21. A pair that lands in the wrong place therefore shows up at once.
KElement Cell(std::uint32_t r, std::uint32_t c) {
    return KElement(static_cast<float>(10 * r + c), 0.5f);
}

} // namespace

TEST(LayerData, AddColumnsKeepsEveryPairAtItsCell) {
    LayerData d = MakeLayer(3, 2, Cell);
    // The wider row moves the old pairs: with a stride of 2 cell (1, 0) is pair 2, with a stride
    // of 3 it is pair 3. Adding room at the end without moving them would mix up the rows.
    d.AddColumns(1);
    ASSERT_EQ(d.Columns(), 3u);
    ASSERT_EQ(d.RowStride(), 3u);
    ASSERT_EQ(d.PairCount(), 9u);
    for (std::uint32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(d.At(r, 0), Cell(r, 0));
        EXPECT_EQ(d.At(r, 1), Cell(r, 1));
        EXPECT_EQ(d.At(r, 2), KElement::Absent());
    }
    // Rows are added behind the existing pairs and the stride stays 3, so 5 rows make 15 pairs and
    // only the new ones are missing.
    d.AddRows(2);
    ASSERT_EQ(d.PairCount(), 15u);
    EXPECT_EQ(d.At(2, 1), Cell(2, 1));
    EXPECT_EQ(d.At(4, 2), KElement::Absent());
}

// Whether a command changed a layer is told by its fingerprint: a copy has the same one, and any change of
// one pair's bits, of the shape or of the discarded state gives another.
TEST(LayerData, AFingerprintChangesWithAnyPairAndWithTheShape) {
    const LayerData original = MakeLayer(3, 4, Cell);
    LayerData copy;
    copy.CopyFrom(original);
    EXPECT_EQ(copy.Fingerprint(), original.Fingerprint());
    struct Change {
        const char* name;
        void (*apply)(LayerData&);
    };
    // Two of these changes are easy to miss. Cell (0, 0) holds 0, and -0.0f compares equal to it,
    // so only its bits differ. Exchanging 1 and 10 keeps the same set of pairs, so the fingerprint
    // has to depend on their order. The resized shape still has 12 pairs.
    const Change changes[] = {
        {"a value", [](LayerData& d) { d.At(2, 3).value += 1.0f; }},
        {"an error", [](LayerData& d) { d.At(0, 0).error = 0.25f; }},
        {"a pair made missing", [](LayerData& d) { d.At(1, 2) = KElement::Absent(); }},
        {"the sign of a zero", [](LayerData& d) { d.At(0, 0).value = -0.0f; }},
        {"two pairs exchanged", [](LayerData& d) { std::swap(d.At(0, 1), d.At(1, 0)); }},
        {"the same pairs in another shape", [](LayerData& d) { d.Resize(4, 3); }},
        {"discarded", [](LayerData& d) { d.Discard(); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Each change starts from a new copy, so no case rests on the one before it.
        LayerData changed;
        changed.CopyFrom(original);
        c.apply(changed);
        EXPECT_NE(changed.Fingerprint(), original.Fingerprint());
    }
}

TEST(LayerData, DiscardKeepsOneMissingRowThatFollowsTheShape) {
    LayerData d = MakeLayer(3, 2, Cell);
    d.Discard();
    EXPECT_TRUE(d.IsDiscarded());
    EXPECT_EQ(d.PairCount(), 2u);
    // A stride of 0 leads every row to the one kept row: cell (2, 1) is pair 2 * 0 + 1 = 1.
    EXPECT_EQ(d.RowStride(), 0u);
    EXPECT_EQ(d.At(2, 1), KElement::Absent());
    // Single cells still answer as missing, but asking for the values as a whole is an error.
    EXPECT_EQ(ErrorOf([&] { d.GetValues(); }), kDiscarded);
    // The shape grows to 7 rows and 4 columns as for any layer, while the storage grows with the
    // columns only, from 2 pairs to 4.
    d.AddColumns(2);
    d.AddRows(4);
    EXPECT_EQ(d.Rows(), 7u);
    EXPECT_EQ(d.Columns(), 4u);
    EXPECT_EQ(d.PairCount(), 4u);
    RefTable row;
    // Row 6 is the last of the 7 rows and has no pairs of its own; it comes from the kept row.
    // Length answers -1 here, not the number of entries.
    d.GetRow(row, 6);
    EXPECT_EQ(row.Length(), -1);
    EXPECT_FALSE(row.At(3).IsPresent());
    EXPECT_EQ(row.entryIndex, 6);
}

TEST(LayerData, CopyFromTakesTheDiscardedStateBothWays) {
    LayerData present = MakeLayer(3, 2, Cell);
    LayerData discarded = MakeLayer(3, 2, Cell);
    discarded.Discard();

    LayerData target = MakeLayer(3, 2, Cell);
    // The target already has the source's shape, so only the state differs. CopyFrom returns the
    // bytes of the stored pairs: one row of 2 when discarded, all 6 when present.
    EXPECT_EQ(target.CopyFrom(discarded), 2 * sizeof(KElement));
    EXPECT_TRUE(target.IsDiscarded());
    EXPECT_EQ(target.PairCount(), 2u);

    EXPECT_EQ(target.CopyFrom(present), 6 * sizeof(KElement));
    EXPECT_FALSE(target.IsDiscarded());
    // The stride has to come back from 0 to 2 with the pairs, or all rows would still lead to the
    // first one.
    EXPECT_EQ(target.RowStride(), 2u);
    EXPECT_EQ(target.At(2, 1), Cell(2, 1));

    LayerData other = MakeLayer(1, 4, Cell);
    target.CopyFrom(other);
    EXPECT_EQ(target.Rows(), 1u);
    EXPECT_EQ(target.Columns(), 4u);
    EXPECT_EQ(target.At(0, 3), Cell(0, 3));
}

TEST(LayerData, SwapMovesContentsAndDiscardedStateButNotTheVariable) {
    LayerEnvironment env;
    KLayerAccess& a = env.DeclareLayer("A", 2, 2, Cell);
    KLayerAccess& b = env.DeclareLayer("B", 3, 1, Cell);
    b.GetData().Discard();
    // Kept only to be compared: after the swap B must hold this same address, which shows that the
    // storage is handed over and not copied.
    const KElement* storage = a.GetData().RawPairs();
    a.GetData().Swap(b.GetData());
    EXPECT_TRUE(a.GetData().IsDiscarded());
    EXPECT_EQ(a.GetData().Rows(), 3u);
    EXPECT_FALSE(b.GetData().IsDiscarded());
    EXPECT_EQ(b.GetData().RawPairs(), storage);
    EXPECT_EQ(b.GetData().At(1, 1), Cell(1, 1));
    // The link to the variable stays with each side. If it were exchanged too, the data reached
    // through A would report the name B.
    EXPECT_EQ(a.GetData().GetVariable()->name, "A");
    EXPECT_EQ(b.GetData().GetVariable()->name, "B");
}

TEST(LayerData, RowsAndColumnsAsVectorsWithRangeErrors) {
    LayerData d = MakeLayer(3, 2, Cell);
    RefTable v;
    d.GetRow(v, 2);
    ASSERT_EQ(v.Count(), 2u);
    EXPECT_EQ(v.At(1), Cell(2, 1));
    // The same vector is used again: it goes from 2 entries to 3, and its entryIndex now tells the
    // column.
    d.GetColumn(v, 1);
    ASSERT_EQ(v.Count(), 3u);
    EXPECT_EQ(v.At(2), Cell(2, 1));
    EXPECT_EQ(v.entryIndex, 1);
    // Rows count from 0 here, so 3 is the first index outside. The message gives the number of
    // rows, not the index asked for.
    EXPECT_EQ(ErrorOf([&] { d.GetRow(v, 3); }),
              "Overflow error: you tried to access beyond  the last row number 3.\n");
    EXPECT_EQ(ErrorOf([&] { d.GetColumn(v, 2); }),
              "Overflow error: you tried to access beyond  the last column number 2.\n");
}

TEST(LayerAccess, EmptyHandleAndFixedRange) {
    KLayerAccess empty = KLayerAccess::Empty();
    EXPECT_EQ(ErrorOf([&] { empty.GetData(); }), "Accessing undefined reference!\n");
    // A layer made by default has data of its own, of size 0 x 0, unlike Empty(), whose GetData
    // fails.
    KLayerAccess layer;
    layer.SetFixedRange(true, -2.0f, 3.0f);
    // Switching the fixed range off ignores the limits passed with it: -2 and 3 stay, 7 and 9 are
    // dropped.
    layer.SetFixedRange(false, 7.0f, 9.0f);
    EXPECT_FALSE(layer.HasFixedRange());
    EXPECT_EQ(layer.GetRangeMin(), -2.0f);
    EXPECT_EQ(layer.GetRangeMax(), 3.0f);
    // Copying the handle shares the data, so a resize through one is seen through the other.
    KLayerAccess shared = layer;
    shared.GetData().Resize(2, 2);
    EXPECT_EQ(layer.GetData().PairCount(), 4u);
}

TEST(LayerType, PrintLengthAndIndexing) {
    LayerEnvironment env;
    const script::KType* type = script::GetType<KLayerAccess>();
    script::OwnedObject fresh(type);
    EXPECT_EQ(Printed(fresh), "LAYER size : 0x0");
    EXPECT_EQ(type->Length(fresh.value), 0);

    env.DeclareLayer("Values", 1200, 8);
    script::VariableRecord* v = env.variables.FindVariable("Values");
    EXPECT_EQ(Printed(v->content), "LAYER: Values, size : 1200x8");
    // For a layer the length is the number of cells, 1200 * 8, although its elements are rows.
    EXPECT_EQ(type->Length(v->Value()), 9600);
    EXPECT_EQ(std::string(type->ElementType()->TypeName()), "VECTOR");

    env.DeclareLayer("L", 3, 2, Cell);
    script::VariableRecord* l = env.variables.FindVariable("L");
    // Script indices count from 1: index 3 reads row 2, whose second entry is 21. Index 0 lies
    // before the first row but gets the same message as 4.
    struct Case {
        int index;
        std::string error;
    } cases[] = {{1, ""},
                 {3, ""},
                 {0, "Overflow error: you tried to access beyond  the last row number 3.\n"},
                 {4, "Overflow error: you tried to access beyond  the last row number 3.\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        script::OwnedObject index(script::GetType<int>());
        *static_cast<int*>(index.value) = c.index;
        script::OwnedObject row;
        const std::string error = ErrorOf([&] { l->content.Element(row, index); });
        EXPECT_EQ(error, c.error);
        // Only an index that was accepted leaves a row to look into.
        if (error.empty()) {
            const auto& t = *static_cast<const RefTable*>(row.value);
            EXPECT_EQ(t.At(1), Cell(static_cast<std::uint32_t>(c.index - 1), 1));
        }
    }
}

TEST(LayerType, CopyValueSharesAndCopyContentsDuplicates) {
    LayerEnvironment env;
    const script::KType* type = script::GetType<KLayerAccess>();
    KLayerAccess& a = env.DeclareLayer("A", 2, 2, Cell);
    script::OwnedObject shared(type);
    type->CopyValue(&a, shared.Cell());
    // Equality of handles means the same data, not equal contents: the copy below holds the same
    // pair at (1, 1) and still compares unequal.
    EXPECT_TRUE(*static_cast<KLayerAccess*>(shared.value) == a);
    script::OwnedObject copy(type);
    EXPECT_EQ(type->CopySized(&a, copy.Cell()), 4 * sizeof(KElement));
    auto& c = *static_cast<KLayerAccess*>(copy.value);
    EXPECT_FALSE(c == a);
    EXPECT_EQ(c.GetData().At(1, 1), Cell(1, 1));
    // Resetting gives this handle new, empty data. Clearing the shared data instead would empty A
    // as well.
    type->ResetValue(shared.Cell());
    EXPECT_EQ(static_cast<KLayerAccess*>(shared.value)->GetData().PairCount(), 0u);
    EXPECT_EQ(a.GetData().PairCount(), 4u);
}
