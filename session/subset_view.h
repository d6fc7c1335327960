// A window's state on the subset it shows: the current cell, the collapsed dendrogram branches drawn as
// bands, the mapping between entry positions and pixels, and the profile groups with their value ranges.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "session/curve_list.h"

namespace session {

class CurveList;
class KSubsetAccess;
class KTableInfo;
class SubsetView;

// The cells along one screen axis: a block of `block` pixels holds `group` entries.
struct AxisBlockSize {
    int block = 16;
    int group = 1;
};

// What a subset view reads of the matrix's graphic parameters.
class SubsetViewGeometry {
public:
    virtual ~SubsetViewGeometry() = default;
    // The row table runs along the vertical (horizontal) screen axis.
    virtual bool IsVertical() const = 0;
    virtual bool IsHorizontal() const = 0;
    virtual bool ShowNumbers() const = 0;
    virtual AxisBlockSize RowBlock() const = 0;
    virtual AxisBlockSize ColumnBlock() const = 0;
    virtual const KTableInfo* RowTable() const = 0;
    virtual const KTableInfo* ColumnTable() const = 0;
};

// A collapsed dendrogram branch, kept by the dendrogram code. Bands are measured from the start of the
// axis in hundredths of an entry's extent.
class CollapsedBlock {
public:
    virtual ~CollapsedBlock() = default;
    // The session index of the branch's first entry.
    virtual std::uint32_t FirstEntry() const = 0;
    virtual int EntryCount() const = 0;
    virtual int Position() const = 0;
    virtual void SetPosition(int position) = 0;
    virtual int BandStart() const = 0;
    virtual int BandEnd() const = 0;
    virtual void RecomputeBand() = 0;
};

struct CollapsedEntry {
    int position = 0;
    CollapsedBlock* block = nullptr;
};

// A profile shown in the view's profile tab, the entries it marks and the program run it was filled at.
struct ProfileGroup {
    CurveItem profile;
    std::set<std::uint32_t> entries;
    std::int32_t runCounter = 0;
};

// The profile view's parts of the work: filling a group's entries, and bringing a profile up to date.
struct SubsetViewHooks {
    std::function<void(ProfileGroup& group, SubsetView& view)> fillGroup;
    std::function<void(CurveItem& profile)> refreshProfile;
};

// Scans the pixels of an axis while painting: the position at pixel (snapped to the start of that position
// or band), walking the blocks from cursor on; the number of positions at or beyond the end.
int PositionToEntry(std::span<const CollapsedEntry> blocks, std::size_t& cursor, int& pixel, int block,
                    int group, int positions);

class SubsetView {
public:
    SubsetView(const SubsetViewGeometry& geometry, const KSubsetAccess& subset, SubsetViewHooks hooks = {});

    int GetCurrentRow() const { return currentRow_; }
    int GetCurrentCol() const { return currentColumn_; }
    void SetCurrentRow(int row) { currentRow_ = row; }
    void SetCurrentCol(int column) { currentColumn_ = column; }
    void ClearCurrent() { currentRow_ = currentColumn_ = -1; }
    bool IsDataView() const { return dataView_; }
    void SetDataView(bool on) { dataView_ = on; }
    bool IsSymmetric() const { return symmetric_; }
    void SetSymmetric(bool on) { symmetric_ = on; }
    bool IsVertical() const;
    bool IsColAxisFlag() const;
    AxisBlockSize GetRowBlock() const;
    AxisBlockSize GetColBlock() const;
    const KTableInfo* GetRowTable() const;
    const KTableInfo* GetColTable() const;
    int GetColumnWidth() const;
    // The subset's profiles of the axis chosen by the Vertical flag (when forced or symmetric), else by
    // the Horizontal flag.
    CurveList& GetProfiles(bool forceRowAxis) const;
    float GetProfileMin(bool groups) const { return groups ? groupMin_ : profileMin_; }
    float GetProfileMax(bool groups) const { return groups ? groupMax_ : profileMax_; }

    int RowIndexToPosition(int position) const;
    int ColIndexToPosition(int position) const;
    // A position, or a negative code -(k + 1) for a pixel inside the band of collapsed block k.
    int RowPositionToIndex(int pixel) const;
    int ColPositionToIndex(int pixel) const;

    std::span<const CollapsedEntry> CollapsedBlocks() const { return blocks_; }
    void SetCollapsedBlocks(std::span<CollapsedBlock* const> blocks);

    const std::vector<ProfileGroup>& ProfileGroups() const { return groups_; }
    void AddProfileGroup(const CurveItem& profile);
    void RemoveProfile(const CurveItem& profile, bool rows);
    void RebuildProfileGroups();
    // True when a group or a profile list changed or is out of date; drops what refers to hidden variables.
    bool CheckProfiles();
    void UpdateRanges();

private:
    // The subset's entries along the view's row axis (rows when Vertical), and along the profile axis.
    const std::vector<std::uint32_t>& RowAxisEntries() const;
    const std::vector<std::uint32_t>& ProfileAxisEntries() const;
    int BandedIndexToPosition(int position, int block, int group) const;
    int BandedPositionToIndex(int pixel, int block, int group) const;
    void WidenGroupRange(ProfileGroup& group);
    void UpdateGroupRange();
    void UpdateProfileRange();

    const SubsetViewGeometry* geometry_;
    const KSubsetAccess* subset_;
    SubsetViewHooks hooks_;
    std::vector<CollapsedEntry> blocks_;
    std::vector<ProfileGroup> groups_;
    float groupMin_;
    float groupMax_;
    float profileMin_;
    float profileMax_;
    bool symmetric_ = false;
    bool dataView_ = false;
    int currentRow_ = -1;
    int currentColumn_ = -1;
};

} // namespace session
