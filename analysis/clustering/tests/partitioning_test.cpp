// Partitionings: cell statistics, the circle layout, k-means splits, the automatic procedure and the
// edits, on small tables with known answers.
#include "analysis/clustering/partitioning/partitioning_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <thread>
#include <atomic>

#include "analysis/clustering/table_pairing.h"
#include "analysis/clustering/tests/test_progress.h"
#include "script/core/error.h"

namespace {

// Lays the rows end to end in one flat cell array, so entry r, column c lands at r * columns + c.
// The list must hold at least one row, since rows[0] gives the column count, and each row must
// have that same length.
TablePairing Rows(std::vector<std::vector<Measurement>> rows) {
    std::vector<Measurement> cells;
    for (const auto& r : rows)
        cells.insert(cells.end(), r.begin(), r.end());
    return TablePairing(cells, static_cast<std::int32_t>(rows.size()),
                        static_cast<std::int32_t>(rows[0].size()), true);
}

// Blobs of `size` members around the given centres in two columns, spread 0.05.
TablePairing Blobs(std::vector<std::pair<float, float>> centres, int size, unsigned seed) {
    // A fixed seed makes each test's table the same from run to run with a given standard library.
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<std::vector<Measurement>> rows;
    // Rows are appended blob by blob, so blob b owns the entries b * size to b * size + size - 1.
    // Tests that compare member sets rely on this numbering.
    for (const auto& [cx, cy] : centres)
        for (int i = 0; i < size; ++i)
            rows.push_back({{cx + noise(rng), 0.0f}, {cy + noise(rng), 0.0f}});
    return Rows(rows);
}

// Compares cells without regard to order, because a group keeps its members sorted by distance to
// its average and not by index.
std::set<std::int32_t> MemberSet(const PartitioningGroup* g) {
    return {g->members.begin(), g->members.end()};
}

// Hangs a cell into the tree by hand, setting both links: the child's parent pointer and the
// parent's owning entry. It computes neither statistics nor layout and leaves the parent's members
// alone, so the caller passes indices the parent already has. The returned pointer shares
// ownership, which keeps the cell readable after an edit has taken it out of the tree.
std::shared_ptr<PartitioningGroup> Child(PartitioningCore& part, PartitioningGroup* parent,
                                         std::vector<std::int32_t> members) {
    auto child = std::make_shared<PartitioningGroup>(&part);
    child->parent = parent;
    child->members = std::move(members);
    parent->children.push_back(child);
    return child;
}

} // namespace

TEST(PartitioningStatistics, ErrorsCountTowardsTheSpread) {
    // Column 0: 1 and 3 with errors 0.5; column 1 absent everywhere.
    TablePairing t = Rows({{{1.0f, 0.5f}, {0.0f, -1.0f}}, {{3.0f, 0.5f}, {0.0f, -1.0f}}});
    // The constructor alone builds the root and its statistics; no Calculate is needed before
    // reading them.
    PartitioningCore part(true, t);
    const PartitioningGroup* root = part.GetRoot();
    EXPECT_FLOAT_EQ(root->average[0], 2.0f);
    // The values lie 1 either side of the mean 2, which gives a mean square of 1; the squared
    // error 0.25 is added, hence 1.25. The divisor is N, not N - 1.
    EXPECT_FLOAT_EQ(root->stdDevs[0], std::sqrt(1.25f));
    EXPECT_FLOAT_EQ(root->average[1], 0.0f);
    EXPECT_FLOAT_EQ(root->stdDevs[1], 0.0f);
    // S = sqrt(1.25) over D = 2 dimensions, the empty one included; variance N S^2.
    EXPECT_FLOAT_EQ(root->stdDev, std::sqrt(1.25f) / 2);
    EXPECT_FLOAT_EQ(root->variance, 2.5f);
    // The empty column's average 0 with spread 0 is inside the range too.
    EXPECT_FLOAT_EQ(part.GetMinimum(), 0.0f);
    EXPECT_FLOAT_EQ(part.GetMaximum(), 2.0f + std::sqrt(1.25f));
    EXPECT_EQ(part.Groups().size(), 1u);

    // Identical values with errors still spread.
    TablePairing same = Rows({{{4.0f, 1.0f}}, {{4.0f, 1.0f}}});
    PartitioningCore part2(true, same);
    // The deviations are all 0 here, so the whole spread comes from the error: sqrt(0 + 1 * 1) =
    // 1.
    EXPECT_FLOAT_EQ(part2.GetRoot()->stdDevs[0], 1.0f);
}

// Recomputes each member's squared distance from the table and checks that it never falls along
// the member list. Absent cells add nothing to the sum, as the entry without values shows.
TEST(PartitioningStatistics, MembersSortByDistanceToTheAverage) {
    std::mt19937 rng(50);
    std::normal_distribution<float> value(0.0f, 1.0f);
    std::vector<std::vector<Measurement>> rows(50, std::vector<Measurement>(4));
    for (auto& r : rows)
        for (auto& m : r)
            m = Measurement(value(rng), 0.0f);
    rows[7] = std::vector<Measurement>(4); // all absent: distance 0, still a member
    TablePairing t = Rows(rows);
    PartitioningCore part(true, t);
    const PartitioningGroup* root = part.GetRoot();
    ASSERT_EQ(root->members.size(), 50u);
    EXPECT_EQ(root->members[0], 7);
    double previous = -1;
    for (const std::int32_t m : root->members) {
        double d = 0;
        for (int c = 0; c < 4; ++c)
            if (rows[m][c].IsPresent()) d += std::pow(rows[m][c].value - root->average[c], 2.0);
        // The small allowance absorbs rounding between this sum and the distances the part sorted
        // by.
        EXPECT_GE(d, previous - 1e-9);
        previous = d;
    }
}

TEST(PartitioningStatistics, RangeCoversEveryLayerColumn) {
    // The subset takes column 1 only; column 0 keeps average 0 and pulls the range to 0.
    TablePairing t = Rows({{{9.0f, 0.0f}, {5.0f, 0.0f}}, {{9.0f, 0.0f}, {7.0f, 0.0f}}});
    t.SetOthers({1});
    PartitioningCore part(true, t);
    EXPECT_FLOAT_EQ(part.GetMinimum(), 0.0f);
    // Column 1 holds 5 and 7: average 6, spread 1, so the range ends at 6 + 1. The 9s of column 0
    // would raise it if they were counted.
    EXPECT_FLOAT_EQ(part.GetMaximum(), 7.0f);
    // Both calls have an answer on a fresh root: no group counts have been made yet, so the count
    // is 0, and a cell without a parent has index -1.
    EXPECT_EQ(part.GetRoot()->GroupCount(0), 0);
    EXPECT_EQ(part.GetRoot()->IndexInParent(), -1);

    // Cosine of the average (0, 6) with a one-element profile (a constant vector).
    RefTable constant(KElement(2.0f, 0.0f));
    part.GetRoot()->ProfileSimilarity(constant);
    // Only the subset's column may enter the cosine: 6 * 2 / (6 * 2) = 1, shown as 100. With
    // column 0 included it would be 12 / (6 * sqrt(8)), about 71.
    EXPECT_FLOAT_EQ(part.GetRoot()->similarity, 100.0f);
}

// Checks the circle sizes and positions against values worked out by hand, first for a lone root,
// then for two children and for six.
TEST(PartitionLayout, CirclesRingsAndBounds) {
    TablePairing t = Blobs({{0, 0}}, 6, 1);
    PartitioningCore part(true, t);
    const PartitionRect& lone = part.GetBounds();
    // A cell holding all the entries gets radius 100, and a lone root sits at the origin, so the
    // bounds are the square from -100 to 100.
    EXPECT_FLOAT_EQ(part.GetRoot()->radius, 100.0f);
    EXPECT_EQ((std::vector<int>{lone.left, lone.top, lone.right, lone.bottom}),
              (std::vector<int>{-100, -100, 100, 100}));

    PartitioningGroup* root = part.GetRoot();
    auto a = Child(part, root, {0, 1, 2});
    auto b = Child(part, root, {3, 4, 5});
    // Child only links the cells, so the layout has to be refreshed before radii and angles are
    // read.
    part.UpdateLayout();
    // Each child holds half of the entries: 100 * sqrt(ln(50 * 0.5 + 1) / ln(51)) = 91.03.
    EXPECT_NEAR(a->radius, 91.0f, 0.05f);
    // The ring runs through the children's centres, at the root's radius plus a child's: 100 + 91.
    EXPECT_NEAR(root->ringRadius, 191.0f, 0.05f);
    // Two touching circles of radius 91 on a ring of radius 191 lie asin(91 / 191) = 0.497 either
    // side of angle 0.
    EXPECT_NEAR(a->angle, -0.497f, 0.001f);
    EXPECT_NEAR(b->angle, 0.497f, 0.001f);
    // The children touch: their centres lie two radii apart.
    EXPECT_NEAR(std::hypot(a->x - b->x, a->y - b->y), a->radius + b->radius, 0.05f);
    EXPECT_EQ(part.Groups().size(), 3u);

    // One per cent of the entries.
    EXPECT_NEAR(100.0f * std::sqrt(std::log(50.0f * 0.01f + 1.0f) / std::log(51.0f)), 32.1f, 0.05f);

    // Six equal children around the whole circle, equal gaps.
    root->ClearChildren();
    // One entry per child makes the six circles equal, so neighbouring angles must differ by a
    // sixth of a turn, about 1.047.
    for (int i = 0; i < 6; ++i)
        Child(part, root, {i});
    part.UpdateLayout();
    for (int i = 1; i < 6; ++i)
        EXPECT_NEAR(root->GetChild(i)->angle - root->GetChild(i - 1)->angle, 6.2831855f / 6, 1e-4f);
}

// Follows a split into two from the member order through the seeds to the finished cells, then
// tries cell counts that cannot or should not divide.
TEST(PartitionSplit, TwoGroupsInOneDimension) {
    TablePairing t = Rows(
        {{{0.0f, 0.0f}}, {{0.1f, 0.0f}}, {{0.2f, 0.0f}}, {{10.0f, 0.0f}}, {{10.1f, 0.0f}}, {{10.2f, 0.0f}}});
    PartitioningCore part(true, t);
    RecordingProgress progress;
    part.GetRoot()->Split(2, progress.Link());
    ASSERT_EQ(part.GetRoot()->ChildCount(), 2);
    // The root's members are ordered by distance to the mean 5.1: 0.2, 10, 0.1, 10.1, 0, 10.2.
    // Seeds: from 0.2 the farthest is 10.2, from there 0 (farther than 0.2), from there 10.2 again:
    // cluster 0 is seeded with 10.2, cluster 1 with 0, and the ordering puts the second first.
    EXPECT_EQ(part.GetRoot()->members, (std::vector<std::int32_t>{2, 3, 1, 4, 0, 5}));
    EXPECT_EQ(MemberSet(part.GetRoot()->GetChild(0)), (std::set<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(MemberSet(part.GetRoot()->GetChild(1)), (std::set<std::int32_t>{3, 4, 5}));
    // The new cells come with their own statistics: (0 + 0.1 + 0.2) / 3 = 0.1.
    EXPECT_NEAR(part.GetRoot()->GetChild(0)->average[0], 0.1f, 1e-6f);
    EXPECT_EQ(progress.texts.front(), "Spliting depth 1: 0% completed.");

    // More cells than members changes nothing; zero cells removes the children.
    part.GetRoot()->Split(7, ProgressLink());
    // Seven cells cannot be filled from six members, so the two children of the earlier split
    // stay.
    EXPECT_EQ(part.GetRoot()->ChildCount(), 2);
    part.GetRoot()->Split(0, ProgressLink());
    EXPECT_EQ(part.GetRoot()->ChildCount(), 0);

    // A cell without members sends no text.
    auto empty = Child(part, part.GetRoot(), {});
    RecordingProgress quiet;
    // The cell has no members and is asked for no children, so there is no progress to report.
    empty->Split(0, quiet.Link());
    EXPECT_TRUE(quiet.texts.empty());
}

// With all distances equal to 0 the seed search still has to return a usable index; a search that
// accepted only distances above 0 would find none.
TEST(PartitionSplit, SeedsOfIdenticalMembers) {
    TablePairing t = Rows({{{5.0f, 0.0f}}, {{5.0f, 0.0f}}, {{5.0f, 0.0f}}, {{5.0f, 0.0f}}, {{5.0f, 0.0f}}});
    PartitioningCore part(true, t);
    PartitioningGroup* root = part.GetRoot();
    root->Split(1, ProgressLink());
    // Starting at -1, which is no valid index, shows that the search really wrote its answer.
    std::int32_t x = -1;
    double d = 0;
    root->FindFarthest(0, x, d);
    // The starting member itself is passed over, so the first other one wins the tie.
    EXPECT_EQ(x, 1);
    EXPECT_EQ(d, 0.0);
    root->FindMaxMin({0, 1}, x, d);
    // Each member's smallest distance to the two seeds is 0, and the first one is kept even though
    // it is a seed itself.
    EXPECT_EQ(x, 0);
}

TEST(AutoSplit, SeparatedBlobsBecomeCells) {
    TablePairing t = Blobs({{0, 0}, {10, 0}, {0, 10}}, 12, 2);
    PartitioningCore part(true, t);
    ASSERT_TRUE(part.Calculate(ProgressLink()));
    EXPECT_TRUE(part.IsValid());
    const PartitioningGroup* root = part.GetRoot();
    ASSERT_EQ(root->ChildCount(), 3);
    // A set of sets, so neither the order of the children nor the order of their members matters.
    std::set<std::set<std::int32_t>> cells;
    for (int i = 0; i < 3; ++i) {
        const PartitioningGroup* c = root->GetChild(i);
        EXPECT_FALSE(c->isGarbage);
        cells.insert(MemberSet(c));
    }
    std::set<std::set<std::int32_t>> blobs;
    for (int b = 0; b < 3; ++b) {
        std::set<std::int32_t> s;
        // Blob 1, for example, owns the entries 12 to 23, following the order in which Blobs
        // appends its rows.
        for (int i = 0; i < 12; ++i)
            s.insert(b * 12 + i);
        blobs.insert(s);
    }
    EXPECT_EQ(cells, blobs);
    // Every leaf is small, garbage, or could not be divided further.
    std::vector<PartitioningGroup*> all;
    // CollectAll is called through a non-const pointer; the cast is allowed because the part
    // itself is not const.
    const_cast<PartitioningGroup*>(root)->CollectAll(all);
    // Each child must be strictly smaller than its parent. A child holding all of its parent's
    // members would mean a division that got nowhere and could repeat without end.
    for (auto* g : all)
        for (const auto& child : g->children)
            EXPECT_LT(child->members.size(), g->members.size());
}

TEST(AutoSplit, IdenticalMembersAndSmallCellsStayLeaves) {
    // Twenty members are well above the default minimum of 8, so here it is their being identical,
    // and not their number, that prevents a division.
    std::vector<std::vector<Measurement>> same(20, {{1.0f, 0.0f}, {2.0f, 0.0f}});
    TablePairing t = Rows(same);
    PartitioningCore part(true, t);
    ASSERT_TRUE(part.Calculate(ProgressLink()));
    EXPECT_EQ(part.GetRoot()->ChildCount(), 0);

    // The blobs are far apart, so only the size keeps this table whole: a cell with exactly
    // minEntries members is not divided.
    TablePairing few = Blobs({{0, 0}, {5, 5}}, 4, 3);
    PartitioningCore small(true, few);
    ASSERT_TRUE(small.Calculate(ProgressLink()));
    EXPECT_EQ(small.GetRoot()->ChildCount(), 0); // 8 members, minEntries 8
}

TEST(AutoSplit, MinEntriesBelowOneIsAnError) {
    TablePairing t = Blobs({{0, 0}}, 10, 4);
    PartitioningCore part(true, t);
    const std::string text = "The minimum number of members of a partition must be at least 1.\n";
    try {
        part.SetParameters(10, 0, 0.8f, 0.05f);
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below cannot swallow it.
        FAIL();
    } catch (const KError& e) {
        EXPECT_EQ(e.what(), text);
    }
    // The refused call must leave the earlier setting, here the default 8, in place.
    EXPECT_EQ(part.minEntries, 8);
    try {
        // Passing the values straight to the group does not go through SetParameters, so the same
        // check has to hold on this path too.
        part.GetRoot()->AutoSplit(10, 0, 0.8f, 0.05f, ProgressLink());
        FAIL();
    } catch (const KError& e) {
        EXPECT_EQ(e.what(), text);
    }
}

namespace {

// A sink that tries the window's edits in the middle of a calculation.
class MeddlingProgress : public RecordingProgress {
public:
    explicit MeddlingProgress(PartitioningCore& part) : part_(part) {}
    void StatusText(std::string text) override {
        // The flag can only go from true to false: once a call is let through, the && chain stops
        // at its first operand and no later text sets it back. Each edit has to return false, and
        // the part has to report itself as not valid.
        refused = refused && !part_.IsValid() && !part_.InitRoot() &&
                  !part_.DeleteChildren(part_.GetRoot()) && !part_.CollectGarbage() &&
                  !part_.SplitCell(part_.GetRoot(), 2, ProgressLink());
        // Counted so that the test can tell refused edits from a calculation that never sent a
        // text.
        ++calls;
        RecordingProgress::StatusText(std::move(text));
    }
    bool refused = true;
    int calls = 0;

private:
    PartitioningCore& part_;
};

} // namespace

TEST(AutoSplit, EditsAreRefusedWhileACalculationRuns) {
    TablePairing t = Blobs({{0, 0}, {10, 0}}, 12, 5);
    PartitioningCore part(true, t);
    MeddlingProgress meddler(part);
    ASSERT_TRUE(part.Calculate(meddler.Link()));
    EXPECT_GT(meddler.calls, 0);
    EXPECT_TRUE(meddler.refused);
    EXPECT_TRUE(part.IsValid());
    // The same call that was refused during the run is accepted once Calculate has returned.
    EXPECT_TRUE(part.DeleteChildren(part.GetRoot()));

    RecordingProgress stop(2);
    // With this sink Calculate still returns true, but the part is left as an undivided root with
    // all 24 entries, two blobs of 12, and no half-built tree.
    ASSERT_TRUE(part.Calculate(stop.Link()));
    EXPECT_EQ(part.GetRoot()->ChildCount(), 0);
    EXPECT_EQ(part.GetRoot()->members.size(), 24u);
}

TEST(AutoSplit, AReaderOnAnotherThreadSeesNoTreeOrAWholeOne) {
    // A window paints on its own thread while calculations run: each look under a guard finds the part
    // busy or every cell with members of the table.
    TablePairing t = Blobs({{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 20}, {20, 5}}, 300, 9);
    PartitioningCore part(true, t);
    part.SetParameters(6, 4, 0.8f, 0.01f);
    // Atomic because one thread sets it while the other polls it.
    std::atomic<bool> done{false};
    std::thread calculations([&] {
        for (int i = 0; i < 200; ++i)
            part.Calculate(ProgressLink());
        done.store(true);
    });
    // Touched by the reading thread alone, so a plain int is enough.
    int wrong = 0;
    while (!done.load()) {
        {
            // The guard is held for the whole walk over the cells, and the inner block ends it
            // before the sleep, so the calculating thread is not held up meanwhile. When it tests
            // false the part is busy and the tree must not be walked.
            const PartitioningCore::ReadGuard guard(part);
            if (guard)
                for (const PartitioningGroup* cell : part.Groups())
                    for (const std::int32_t m : cell->members)
                        wrong += m < 0 || m >= 1800;
        }
        // As a window paints: now and then, not all the time.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    // The thread uses part and done by reference, so it has to end before they go out of scope;
    // after this the last result can be checked without a race.
    calculations.join();
    EXPECT_EQ(wrong, 0);
    const PartitioningCore::ReadGuard after(part);
    EXPECT_TRUE(after);
    EXPECT_GT(part.Groups().size(), 1u);
}

TEST(PartitionEdits, MergeAndCollectGarbage) {
    TablePairing t = Blobs({{0, 0}}, 9, 6);
    PartitioningCore part(true, t);
    PartitioningGroup* root = part.GetRoot();
    auto a = Child(part, root, {0, 1, 2});
    auto b = Child(part, root, {3, 4, 5});
    auto c = Child(part, root, {6, 7, 8});
    Child(part, a.get(), {0});
    // With nothing selected the merge succeeds and leaves all three cells as they are.
    ASSERT_TRUE(part.MergeSelected(root));
    EXPECT_EQ(root->ChildCount(), 3);
    // The selected cells are not neighbours: c is pooled into a, the first of them, and b moves up
    // to the second place. The old child of a goes too, since it split the members a had before.
    a->selected = true;
    c->selected = true;
    ASSERT_TRUE(part.MergeSelected(root));
    ASSERT_EQ(root->ChildCount(), 2);
    EXPECT_EQ(root->GetChild(0), a.get());
    EXPECT_EQ(MemberSet(a.get()), (std::set<std::int32_t>{0, 1, 2, 6, 7, 8}));
    EXPECT_EQ(a->ChildCount(), 0);

    // Two garbage cells, one nested: pooled into the first; the single remaining child's children
    // move up.
    a->isGarbage = true;
    auto inner = Child(part, b.get(), {3});
    auto innerGarbage = Child(part, b.get(), {4, 5});
    innerGarbage->isGarbage = true;
    // Entries 4 and 5 move from innerGarbage into a and also leave their parent b. That leaves b
    // with inner as its single child; inner has no children to move up, so b ends as a leaf
    // holding entry 3.
    ASSERT_TRUE(part.CollectGarbage());
    EXPECT_EQ(MemberSet(a.get()), (std::set<std::int32_t>{0, 1, 2, 6, 7, 8, 4, 5}));
    EXPECT_EQ(b->ChildCount(), 0);
    EXPECT_EQ(MemberSet(b.get()), (std::set<std::int32_t>{3}));
}

TEST(PartitionEdits, CountsSelectionAndCopies) {
    TablePairing t = Blobs({{0, 0}, {4, 4}}, 5, 7);
    PartitioningCore part(true, t);
    PartitioningGroup* root = part.GetRoot();
    auto a = Child(part, root, {0, 1, 2, 3, 4});
    auto b = Child(part, root, {5, 6, 7, 8, 9});
    part.UpdateLayout();
    b->selected = true;
    std::vector<PartitioningGroup*> chosen;
    part.GetSelectedGroups(chosen);
    EXPECT_EQ(chosen, (std::vector<PartitioningGroup*>{b.get()}));

    // One flag per entry of the table: 0, 5 and 6 are set, so one falls in a, two in b and all
    // three in the root.
    const std::vector<std::uint8_t> flags{1, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    part.CountSelected(flags);
    EXPECT_EQ(root->selectedCount, 3);
    EXPECT_EQ(a->selectedCount, 1);
    EXPECT_EQ(b->selectedCount, 2);

    // Entry 0 in groups 0 and 2, entry 6 in group 1.
    const std::vector<std::vector<std::int32_t>> groups{{0, 2}, {}, {}, {}, {}, {}, {1}, {}, {}, {}};
    // The callback returns a view into the local vectors, which outlive the call. The last
    // argument is the number of groups and sets the length of groupCounts.
    part.CountGroupMembership(
        [&](std::int32_t e) { return std::span<const std::int32_t>(groups[static_cast<std::size_t>(e)]); },
        3);
    EXPECT_EQ(root->groupCounts, (std::vector<std::int32_t>{1, 1, 1}));
    // Entry 0 counts twice here, once for each of its groups, which with entry 6 makes 3
    // memberships but only 2 grouped members.
    EXPECT_EQ(root->memberships, 3);
    EXPECT_EQ(root->groupedMembers, 2);
    EXPECT_EQ(b->GroupCount(1), 1);
    // Group indices run from 0 to 2; one beyond them answers 0.
    EXPECT_EQ(b->GroupCount(3), 0);
    EXPECT_EQ(b->IndexInParent(), 1);

    PartitioningCore copy(true, t);
    copy.CopyFrom(part);
    ASSERT_EQ(copy.GetRoot()->ChildCount(), 2);
    // The copied cells must point to their new part, or they would keep referring to the one they
    // came from.
    EXPECT_EQ(copy.GetRoot()->GetChild(1)->owner, &copy);
    EXPECT_EQ(MemberSet(copy.GetRoot()->GetChild(1)), MemberSet(b.get()));
    EXPECT_EQ(copy.Groups().size(), 3u);
    // The group counts are not carried over; a copy that needs them has to count again.
    EXPECT_EQ(copy.GetRoot()->GetChild(1)->groupCounts.size(), 0u);
}

namespace {

// A result part that is its own pairing, as the session's part will be.
class SelfPairedPart : public PairingData, public PartitioningCore {
public:
    // The base classes are built before table_, so the core receives a pairing that cannot be read
    // yet. The root is therefore made by InitRoot in the body, when table_ is in place; building
    // it earlier would read a member that does not exist yet.
    explicit SelfPairedPart(TablePairing table)
        : PartitioningCore(true, *this, false), table_(std::move(table)) {
        InitRoot();
    }
    MeasurementGrid Values() const override { return table_.Values(); }
    std::span<const std::int32_t> EntryIndices() const override { return table_.EntryIndices(); }
    std::span<const std::int32_t> OtherIndices() const override { return table_.OtherIndices(); }

private:
    TablePairing table_;
};

} // namespace

TEST(PartitioningStatistics, APartThatIsItsOwnPairing) {
    SelfPairedPart part(Blobs({{0, 0}, {3, 3}}, 10, 8));
    ASSERT_TRUE(part.HasRoot());
    EXPECT_EQ(part.GetRoot()->members.size(), 20u);
    // Each blob of 10 becomes one cell, so the values are read correctly through the part's own
    // overrides.
    ASSERT_TRUE(part.Calculate(ProgressLink()));
    EXPECT_EQ(part.GetRoot()->ChildCount(), 2);
}
