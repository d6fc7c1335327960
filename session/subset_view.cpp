// Subset views: entry/pixel arithmetic with collapsed bands (integer arithmetic throughout), the collapsed
// blocks and the profile groups with their value ranges.
#include "session/subset_view.h"

#include <algorithm>
#include <limits>

#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/subset.h"

namespace session {

namespace {

// Ranges start inverted, low at kFloatMax and high at its negative, so the first profile widened
// in sets both ends.
constexpr float kFloatMax = std::numeric_limits<float>::max();

// Pixels of a band edge given in hundredths of an entry.
int BandPixels(int hundredths, int block, int group) {
    // Multiplies before dividing to keep the fraction: 250 hundredths with block 16 and group 1
    // give 4000 / 100 = 40 pixels. Each division truncates, so other code must use the same order
    // to hit the same pixel.
    return hundredths * block / group / 100;
}

// Ranges narrower than this are widened, so a constant profile still gets a scale.
constexpr float kNarrowest = 1e-6f;

void Widen(float& low, float& high, const CurveItem& profile, std::span<const std::uint32_t> entries) {
    float lo = 0;
    float hi = 0;
    try {
        profile.GetRange(lo, hi, entries, false);
    } catch (const KError&) {
        // A profile whose program has no result yet has no range to give.
        return;
    }
    low = std::min(low, lo);
    high = std::max(high, hi);
}

// A range still inverted because no profile gave values also counts as narrow, and becomes -0.5 to
// 0.5.
void WidenIfNarrow(float& low, float& high) {
    if (high - low < kNarrowest) {
        low = -0.5f;
        high = 0.5f;
    }
}

bool ReadsHiddenVariable(const CurveItem& profile) {
    script::VariableList used;
    profile.GetProgram().GetUsedVariables(used);
    return std::any_of(used.begin(), used.end(), [](const script::VariableEntry& e) {
        return e.variable && script::IsInternalName(e.variable->name);
    });
}

} // namespace

// Blocks must be sorted by position, and one scan must pass rising pixels with the same cursor,
// because the cursor never moves back. With block 16, group 1 and a branch of 3 entries at
// position 2 whose band is 200 to 300, the band covers pixels 32 to 47: pixel 40 gives position 2
// and snaps to 32, pixel 50 gives position 5 and snaps to 48.
int PositionToEntry(std::span<const CollapsedEntry> blocks, std::size_t& cursor, int& pixel, int block,
                    int group, int positions) {
    if (pixel < 0) {
        pixel = 0;
        return 0;
    }
    int runFirst = 0;
    int runPixel = 0;
    // Resumes the plain run behind the last block passed: its first entry follows the collapsed
    // ones and its first pixel is the band's end.
    if (cursor > 0 && cursor <= blocks.size()) {
        const CollapsedEntry& before = blocks[cursor - 1];
        runFirst = before.position + before.block->EntryCount();
        runPixel = BandPixels(before.block->BandEnd(), block, group);
    }
    const auto inRun = [&]() {
        const int position = runFirst + (pixel - runPixel) * group / block;
        // Converts the position back to pixels, which moves pixel to the start of its cell.
        pixel = runPixel + (position - runFirst) * block / group;
        return position;
    };
    for (; cursor < blocks.size(); ++cursor) {
        const CollapsedEntry& b = blocks[cursor];
        const int start = BandPixels(b.block->BandStart(), block, group);
        const int end = BandPixels(b.block->BandEnd(), block, group);
        if (pixel < start) return inRun();
        // The cursor stays on this block, since the next pixel may lie in the same band.
        if (pixel < end) {
            pixel = start;
            return b.position;
        }
        runFirst = b.position + b.block->EntryCount();
        runPixel = end;
    }
    // Past the last position, pixel is left unsnapped.
    if (runFirst + (pixel - runPixel) * group / block >= positions) return positions;
    return inRun();
}

// Keeps pointers to the geometry and the subset handle, so both must outlive the view.
SubsetView::SubsetView(const SubsetViewGeometry& geometry, const KSubsetAccess& subset, SubsetViewHooks hooks)
    : geometry_(&geometry), subset_(&subset), hooks_(std::move(hooks)), groupMin_(kFloatMax),
      groupMax_(-kFloatMax), profileMin_(kFloatMax), profileMax_(-kFloatMax) {}

bool SubsetView::IsVertical() const {
    return geometry_->IsVertical();
}

// In a symmetric view the columns repeat the row axis, so the column getters here answer from the
// row side.
bool SubsetView::IsColAxisFlag() const {
    return symmetric_ ? geometry_->IsVertical() : geometry_->IsHorizontal();
}

AxisBlockSize SubsetView::GetRowBlock() const {
    return geometry_->RowBlock();
}

AxisBlockSize SubsetView::GetColBlock() const {
    return symmetric_ ? geometry_->RowBlock() : geometry_->ColumnBlock();
}

const KTableInfo* SubsetView::GetRowTable() const {
    return geometry_->RowTable();
}

const KTableInfo* SubsetView::GetColTable() const {
    return symmetric_ ? geometry_->RowTable() : geometry_->ColumnTable();
}

int SubsetView::GetColumnWidth() const {
    if (!symmetric_) return geometry_->ColumnBlock().block;
    const int row = geometry_->RowBlock().block;
    // Numbers need wider cells: a row block of 16 gives width 32, while one of 4 or less stays as
    // it is.
    return geometry_->ShowNumbers() && row > 4 ? 2 * row : row;
}

CurveList& SubsetView::GetProfiles(bool forceRowAxis) const {
    const bool flag = forceRowAxis || symmetric_ ? geometry_->IsVertical() : geometry_->IsHorizontal();
    return subset_->GetCurves(flag);
}

// Counts from the end of the last block that starts before the position. With block 16, group 1
// and 3 entries collapsed at position 2 with band end 300, position 7 gives 16 * (7 - 2 - 3) + 48
// = 80. The block's own first position is still measured from the run before it.
int SubsetView::BandedIndexToPosition(int position, int block, int group) const {
    const auto first = std::find_if(blocks_.begin(), blocks_.end(),
                                    [&](const CollapsedEntry& e) { return e.position >= position; });
    if (first == blocks_.begin()) return position * block / group;
    const CollapsedEntry& b = *(first - 1);
    return block * (position - b.position - b.block->EntryCount()) / group +
           block * b.block->BandEnd() / group / 100;
}

int SubsetView::BandedPositionToIndex(int pixel, int block, int group) const {
    const auto first = std::find_if(blocks_.begin(), blocks_.end(), [&](const CollapsedEntry& e) {
        return BandPixels(e.block->BandStart(), block, group) >= pixel;
    });
    if (first == blocks_.begin()) return pixel * group / block;
    const CollapsedEntry& b = *(first - 1);
    const int end = BandPixels(b.block->BandEnd(), block, group);
    // The distance is one more than the index of the block before, so a pixel in the band of block
    // 0 gives -1.
    if (pixel < end) return -static_cast<int>(first - blocks_.begin());
    // Inverse of BandedIndexToPosition: in its example, pixel 80 gives (80 - 48) / 16 + 2 + 3 = 7.
    return group * (pixel - end) / block + b.position + b.block->EntryCount();
}

int SubsetView::RowIndexToPosition(int position) const {
    const AxisBlockSize row = geometry_->RowBlock();
    return BandedIndexToPosition(position, row.block, row.group);
}

int SubsetView::ColIndexToPosition(int position) const {
    // Collapsed blocks lie on the row axis, so bands affect columns in a symmetric view alone.
    if (symmetric_) return BandedIndexToPosition(position, GetColumnWidth(), geometry_->RowBlock().group);
    const AxisBlockSize column = geometry_->ColumnBlock();
    return position * column.block / column.group;
}

int SubsetView::RowPositionToIndex(int pixel) const {
    // Pixel -1 gets a code beyond those of the bands. With 2 blocks the bands use -1 and -2, a
    // symmetric column gives -3 and a row -4.
    if (pixel == -1) return -(static_cast<int>(blocks_.size()) + 2);
    const AxisBlockSize row = geometry_->RowBlock();
    return BandedPositionToIndex(pixel, row.block, row.group);
}

int SubsetView::ColPositionToIndex(int pixel) const {
    if (symmetric_) {
        if (pixel == -1) return -(static_cast<int>(blocks_.size()) + 1);
        return BandedPositionToIndex(pixel, GetColumnWidth(), geometry_->RowBlock().group);
    }
    if (pixel == -1) return -1;
    const AxisBlockSize column = geometry_->ColumnBlock();
    return pixel * column.group / column.block;
}

const std::vector<std::uint32_t>& SubsetView::RowAxisEntries() const {
    const Subset& s = subset_->GetSubsetUnchecked();
    return geometry_->IsVertical() ? s.Rows().Entries() : s.Columns().Entries();
}

// Must choose the axis as GetProfiles(false) does, because UpdateProfileRange reads those profiles
// over these entries.
const std::vector<std::uint32_t>& SubsetView::ProfileAxisEntries() const {
    const Subset& s = subset_->GetSubsetUnchecked();
    const bool flag = symmetric_ ? geometry_->IsVertical() : geometry_->IsHorizontal();
    return flag ? s.Rows().Entries() : s.Columns().Entries();
}

// Stores the pointers, which must stay valid while the view holds them. Positions are indices in
// the current entry order, so a reordered subset needs this call again.
void SubsetView::SetCollapsedBlocks(std::span<CollapsedBlock* const> blocks) {
    blocks_.clear();
    const std::vector<std::uint32_t>& order = RowAxisEntries();
    for (CollapsedBlock* b : blocks) {
        const auto found = std::find(order.begin(), order.end(), b->FirstEntry());
        // A first entry not found in the order gets the position one past the end, and so sorts
        // last.
        const int position = static_cast<int>(found - order.begin());
        b->SetPosition(position);
        blocks_.push_back({position, b});
    }
    // The mapping functions search blocks_ from the front and rely on this order. Equal positions
    // are ordered by address, through std::less because the blocks may be unrelated objects.
    std::sort(blocks_.begin(), blocks_.end(), [](const CollapsedEntry& a, const CollapsedEntry& b) {
        return a.position != b.position ? a.position < b.position
                                        : std::less<const CollapsedBlock*>()(a.block, b.block);
    });
    for (CollapsedEntry& e : blocks_)
        e.block->RecomputeBand();
    for (ProfileGroup& g : groups_) {
        // Old marks are dropped before the hook fills the group for the new blocks.
        g.entries.clear();
        if (hooks_.fillGroup) hooks_.fillGroup(g, *this);
    }
    UpdateRanges();
}

// Refreshes first, so that the range is read from the updated profile.
void SubsetView::WidenGroupRange(ProfileGroup& group) {
    if (hooks_.refreshProfile) hooks_.refreshProfile(group.profile);
    Widen(groupMin_, groupMax_, group.profile, RowAxisEntries());
}

void SubsetView::AddProfileGroup(const CurveItem& profile) {
    groups_.push_back({profile, {}, 0});
    // This reference is used after the hooks return, so a hook must not add groups to the view:
    // growing the vector would invalidate it.
    ProfileGroup& g = groups_.back();
    if (hooks_.fillGroup) hooks_.fillGroup(g, *this);
    if (hooks_.refreshProfile) hooks_.refreshProfile(g.profile);
    // Read after the refresh, so that a run made by the hook is counted.
    g.runCounter = static_cast<std::int32_t>(g.profile.GetProgram().Info().ExecutionCounter);
    Widen(groupMin_, groupMax_, g.profile, RowAxisEntries());
}

void SubsetView::RemoveProfile(const CurveItem& profile, bool rows) {
    // Groups are built from the curves of the Vertical flag's axis, so removing a profile of the
    // other axis leaves them alone.
    if (rows == geometry_->IsVertical())
        std::erase_if(groups_, [&](const ProfileGroup& g) { return g.profile.SameProgram(profile); });
    subset_->GetCurves(rows).RemoveByProgram(profile);
    UpdateRanges();
}

void SubsetView::RebuildProfileGroups() {
    groups_.clear();
    // AddProfileGroup can only widen the range, so the old one has to be reset first.
    groupMin_ = kFloatMax;
    groupMax_ = -kFloatMax;
    for (const CurveItem& profile : subset_->GetCurves(geometry_->IsVertical()).Items())
        AddProfileGroup(profile);
    UpdateProfileRange();
}

// Reports without refreshing: the ranges stay as they were even when groups are dropped, until
// UpdateRanges or a rebuild.
bool SubsetView::CheckProfiles() {
    bool changed = false;
    const std::size_t before = groups_.size();
    std::erase_if(groups_, [](const ProfileGroup& g) { return ReadsHiddenVariable(g.profile); });
    if (groups_.size() != before) changed = true;
    for (const ProfileGroup& g : groups_)
        if (!g.profile.IsUpToDate()) changed = true;
    // Both lists are gone through even once a change is known, because RemoveUndefined also has to
    // clean the second. In a symmetric view they are the same list.
    for (CurveList* list : {&GetProfiles(false), &subset_->GetCurves(geometry_->IsVertical())}) {
        if (list->RemoveUndefined()) changed = true;
        if (!list->IsUpToDate()) changed = true;
    }
    return changed;
}

void SubsetView::UpdateGroupRange() {
    groupMin_ = kFloatMax;
    groupMax_ = -kFloatMax;
    for (ProfileGroup& g : groups_)
        WidenGroupRange(g);
    // Without groups the range stays inverted, minimum above maximum, which callers of
    // GetProfileMin and GetProfileMax must expect.
    if (!groups_.empty()) WidenIfNarrow(groupMin_, groupMax_);
}

void SubsetView::UpdateProfileRange() {
    profileMin_ = kFloatMax;
    profileMax_ = -kFloatMax;
    const CurveList& list = GetProfiles(false);
    // An empty list leaves this range inverted too, whereas a list whose profiles all fail to give
    // a range ends at -0.5 to 0.5.
    if (list.Empty()) return;
    const std::vector<std::uint32_t>& entries = ProfileAxisEntries();
    for (const CurveItem& profile : list.Items())
        Widen(profileMin_, profileMax_, profile, entries);
    WidenIfNarrow(profileMin_, profileMax_);
}

void SubsetView::UpdateRanges() {
    UpdateGroupRange();
    UpdateProfileRange();
}

} // namespace session
