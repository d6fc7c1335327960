// Subset views: position/pixel mapping with collapsed bands, pixel scans, collapsed blocks and profile
// ranges.
#include <gtest/gtest.h>

#include "script/core/ref_table.h"
#include "session/subset.h"
#include "session/subset_view.h"
#include "session_test_support.h"

using session::AxisBlockSize;
using session::CollapsedBlock;
using session::CollapsedEntry;
using session::CurveItem;
using session::KSubsetAccess;
using session::KTableInfo;
using session::PositionToEntry;
using session::ProfileGroup;
using session::SubsetView;
using session::SubsetViewGeometry;
using session::SubsetViewHooks;

using namespace testing_support;

namespace {

// Checks how a subset view turns entry positions into pixels and back, with and without collapsed
// bands, and how it keeps its profile groups and their value ranges. The view gets its block sizes
// from the geometry stub and its entries from the subset, both held outside it, so a test can
// change the stub between two queries. Collapsed blocks are handed over as pointers, and the view
// writes their positions back into them. The last test needs programs that have run and curves
// marked up to date before groups are built from them.
class Geometry : public SubsetViewGeometry {
public:
    bool vertical = true;
    bool horizontal = false;
    bool numbers = false;
    AxisBlockSize row{16, 1};
    AxisBlockSize column{70, 1};
    bool IsVertical() const override { return vertical; }
    bool IsHorizontal() const override { return horizontal; }
    bool ShowNumbers() const override { return numbers; }
    AxisBlockSize RowBlock() const override { return row; }
    AxisBlockSize ColumnBlock() const override { return column; }
    const KTableInfo* RowTable() const override { return nullptr; }
    const KTableInfo* ColumnTable() const override { return nullptr; }
};

// Plain collapsed block that stores what the view assigns. The band passed to the constructor
// holds until the view calls RecomputeBand, which derives it from the position instead.
class Block : public CollapsedBlock {
public:
    Block(std::uint32_t first, int count, int start, int end)
        : first_(first), count_(count), start_(start), end_(end) {}
    std::uint32_t FirstEntry() const override { return first_; }
    int EntryCount() const override { return count_; }
    int Position() const override { return position_; }
    void SetPosition(int p) override { position_ = p; }
    int BandStart() const override { return start_; }
    int BandEnd() const override { return end_; }
    // Bands as wide as their entries, placed at their position.
    void RecomputeBand() override {
        // Bands are measured in hundredths of an entry: position 4 with 3 entries gives 400 to
        // 700, which at 16 pixels per entry covers pixels 64 to 112.
        start_ = 100 * position_;
        end_ = start_ + 100 * count_;
        ++recomputed;
    }
    // Counts the calls, so a test can tell that placing the block recomputed its band exactly
    // once.
    int recomputed = 0;

private:
    std::uint32_t first_;
    int count_;
    int start_;
    int end_;
    int position_ = 0;
};

// Twenty rows and five columns, all entries in their natural order, so an entry's index equals its
// position until a block is collapsed.
struct ViewFixture {
    KSubsetAccess subset;
    Geometry geometry;
    ViewFixture() {
        subset.GetSubsetUnchecked().Rows().InitAll(20);
        subset.GetSubsetUnchecked().Columns().InitAll(5);
    }
};

} // namespace

TEST(SubsetView, MappingWithoutCollapsedBlocks) {
    ViewFixture f;
    SubsetView view(f.geometry, f.subset);
    EXPECT_EQ(view.RowIndexToPosition(10), 160);
    // Pixels inside an entry round down: 165 / 16 gives 10, as 139 / 70 gives 1 for the columns.
    EXPECT_EQ(view.RowPositionToIndex(165), 10);
    EXPECT_EQ(view.ColIndexToPosition(2), 140);
    EXPECT_EQ(view.ColPositionToIndex(139), 1);
    // A pixel before the start has its own negative code, -1 for columns and -2 for rows when
    // there are no collapsed blocks. Each block lowers it by one, which keeps it apart from the
    // band codes.
    EXPECT_EQ(view.ColPositionToIndex(-1), -1);
    EXPECT_EQ(view.RowPositionToIndex(-1), -2);
    // The view was built before this change, so the new block size counts only because the view
    // asks the geometry again on each query: 10 * 16 / 4 = 40.
    f.geometry.row = {16, 4};
    // Four entries share a block of 16 pixels.
    EXPECT_EQ(view.RowIndexToPosition(10), 40);
    EXPECT_EQ(view.RowPositionToIndex(41), 10);
}

TEST(SubsetView, CollapsedBandsShiftTheLaterPositions) {
    ViewFixture f;
    SubsetView view(f.geometry, f.subset);
    // One block at position 4 with 3 entries, its band from 400 to 700 hundredths.
    Block block(4, 3, 400, 700);
    CollapsedBlock* blocks[] = {&block};
    view.SetCollapsedBlocks(blocks);
    // Setting the blocks looks up the first entry in the subset's order and stores its position,
    // then recomputes the band from it.
    ASSERT_EQ(block.Position(), 4);
    EXPECT_EQ(block.recomputed, 1);
    struct Case {
        int position, pixel;
    } forward[] = {{2, 32}, {4, 64}, {7, 112}, {9, 144}};
    for (const Case& c : forward) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(view.RowIndexToPosition(c.position), c.pixel);
    }
    // Pixels 64 to 111 belong to the band and give code -1 instead of an index. Pixel 63 is the
    // last one of entry 3, and 112 is the first one of entry 7.
    struct Back {
        int pixel, index;
    } backward[] = {{63, 3}, {100, -1}, {111, -1}, {112, 7}, {130, 8}};
    for (const Back& c : backward) {
        SCOPED_TRACE(c.pixel);
        EXPECT_EQ(view.RowPositionToIndex(c.pixel), c.index);
    }

    // The blocks are passed in the wrong order on purpose: the view sorts them by position, and
    // the band codes count along that sorted order, from -1 downwards.
    Block second(12, 2, 0, 0);
    CollapsedBlock* two[] = {&second, &block};
    view.SetCollapsedBlocks(two);
    EXPECT_EQ(view.CollapsedBlocks()[0].block, &block);
    EXPECT_EQ(view.RowPositionToIndex(-1), -4);
    // The second band (positions 12 and 13, hundredths 1200 to 1400) is code -2.
    EXPECT_EQ(view.RowPositionToIndex(200), -2);

    // Entry 99 is not in the subset, so its block gets position 20, one past the last row.
    Block absent(99, 1, 0, 0);
    CollapsedBlock* missing[] = {&absent};
    view.SetCollapsedBlocks(missing);
    EXPECT_EQ(absent.Position(), 20);
}

TEST(SubsetView, SymmetricViewsUseTheRowAxisForColumns) {
    ViewFixture f;
    SubsetView view(f.geometry, f.subset);
    view.SetSymmetric(true);
    f.geometry.numbers = true;
    // With numbers shown, a 16 pixel block is widened to 32, while the 4 pixel block below keeps
    // its width.
    EXPECT_EQ(view.GetColumnWidth(), 32);
    f.geometry.row = {4, 1};
    EXPECT_EQ(view.GetColumnWidth(), 4);
    f.geometry.row = {16, 1};
    f.geometry.numbers = false;
    EXPECT_EQ(view.GetColumnWidth(), 16);
    Block block(4, 3, 400, 700);
    CollapsedBlock* blocks[] = {&block};
    view.SetCollapsedBlocks(blocks);
    // The row block applies here: 7 * 16 = 112, where the column block of 70 would give 490.
    EXPECT_EQ(view.ColIndexToPosition(7), 112);
    EXPECT_EQ(view.ColPositionToIndex(-1), -2);
    EXPECT_EQ(view.ColPositionToIndex(100), -1);
    EXPECT_EQ(view.GetColBlock().block, 16);
}

TEST(SubsetView, PixelScanSnapsToPositionsAndBands) {
    Block block(4, 3, 400, 700);
    // No view places this block, so the test sets the position itself to match the entry in the
    // list.
    block.SetPosition(4);
    const CollapsedEntry blocks[] = {{4, &block}};
    struct Case {
        int pixel;
        int position;
        int snapped;
    } cases[] = {{-5, 0, 0},    {35, 2, 32},   {70, 4, 64},   {111, 4, 64},
                 {120, 7, 112}, {150, 9, 144}, {500, 20, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        // Both cursor and pixel are changed by the call, so each case starts with fresh copies.
        std::size_t cursor = 0;
        int pixel = c.pixel;
        EXPECT_EQ(PositionToEntry(blocks, cursor, pixel, 16, 1, 20), c.position);
        EXPECT_EQ(pixel, c.snapped);
    }
    // The cursor walks on: after the band, a scan from it continues past the band.
    std::size_t cursor = 0;
    int pixel = 120;
    PositionToEntry(blocks, cursor, pixel, 16, 1, 20);
    EXPECT_EQ(cursor, 1u);
    pixel = 128;
    EXPECT_EQ(PositionToEntry(blocks, cursor, pixel, 16, 1, 20), 8);
}

TEST(SubsetView, ProfileRangesAndHiddenVariables) {
    LayerEnvironment env;
    script::VariableRecord* flat = env.variables.DeclareVariable(script::GetType<RefTable>(), "flat");
    static_cast<RefTable*>(flat->Value())->Set(19, 2.5f, 0);
    for (std::size_t i = 0; i < 19; ++i)
        static_cast<RefTable*>(flat->Value())->Set(i, 2.5f, 0);
    script::VariableRecord* steep = env.variables.DeclareVariable(script::GetType<RefTable>(), "steep");
    for (std::size_t i = 0; i < 20; ++i)
        static_cast<RefTable*>(steep->Value())->Set(i, static_cast<float>(i), 0);
    ViewFixture f;
    // Profiles over the rows of a vertical view: the row profiles feed the groups.
    script::KProgram flatProgram = env.Compile("flat");
    flatProgram.Run(ProgressLink());
    f.subset.GetCurves(true).AddVariable(flatProgram, 0, false)->MarkUpToDate();
    int filled = 0;
    SubsetViewHooks hooks;
    // Stands in for the code that fills a group; the rebuild must call it once for the single
    // curve.
    hooks.fillGroup = [&](ProfileGroup& g, SubsetView&) {
        ++filled;
        g.entries.insert(3);
    };
    SubsetView view(f.geometry, f.subset, hooks);
    view.RebuildProfileGroups();
    ASSERT_EQ(view.ProfileGroups().size(), 1u);
    EXPECT_EQ(filled, 1);
    // The rebuild leaves the minimum at the data value; the widened range appears after
    // UpdateRanges.
    EXPECT_EQ(view.GetProfileMin(true), 2.5f);
    // The 1e-6 test of the recomputed ranges widens a constant profile's range.
    view.UpdateRanges();
    EXPECT_EQ(view.GetProfileMin(true), -0.5f);
    EXPECT_EQ(view.GetProfileMax(true), 0.5f);

    script::KProgram steepProgram = env.Compile("steep");
    steepProgram.Run(ProgressLink());
    CurveItem steepItem(steepProgram, 0, false);
    steepItem.MarkUpToDate();
    // This curve goes straight into the view and not into the subset's curves. The range then
    // spans both groups, 0 to 19, with the constant 2.5 inside it.
    view.AddProfileGroup(steepItem);
    view.UpdateRanges();
    EXPECT_EQ(view.GetProfileMin(true), 0.0f);
    EXPECT_EQ(view.GetProfileMax(true), 19.0f);
    // The column profiles of a vertical view are empty: their range stays at the float limits.
    EXPECT_EQ(view.GetProfileMin(false), std::numeric_limits<float>::max());

    EXPECT_FALSE(view.CheckProfiles());
    // The new name makes the variable a hidden one. CheckProfiles then drops its group and reports
    // the change, leaving the flat profile.
    env.variables.RenameVariable("steep", "__000002__steep");
    EXPECT_TRUE(view.CheckProfiles());
    EXPECT_EQ(view.ProfileGroups().size(), 1u);
    // The item is found by what it describes, since this is a new object, and it is removed from
    // the subset's curves as well as from the view.
    view.RemoveProfile(CurveItem(flatProgram, 0, false), true);
    EXPECT_TRUE(view.ProfileGroups().empty());
    EXPECT_TRUE(f.subset.GetCurves(true).Empty());
}
