// Records to rows and replicates: gene keys in first-seen order, full rows overflowing into "key(n)".
#include "import/engine/gene_spot_table.h"

#include <algorithm>

#include "foundation/arg_string.h"
#include "resources/string_ids.h"
#include "script/core/error.h"

namespace import {

namespace {

// Gives the records of a chip a row and a replicate position. AddRecordFields settles the record's
// number from its spot, if there is one, and passes the gene key to AssignRow, which stores the
// result in rowOfRecord_ and replicateOfRecord_. spotsSeen_ and replicatesUsed_ hold one entry per
// gene row and must grow together with genes_. Without a gene column just the spots are collected,
// and UseSpotsAsGenes turns them into rows afterwards.
constexpr const char* kNonUniqueSpot = "A non-unique spot ID was found. Spots should be unique!";

} // namespace

int IndexedKeys::Find(std::string_view text) const {
    const auto at = index_.find(text);
    return at == index_.end() ? -1 : at->second;
}

// A known text returns its old index, so adding a, b, a gives 0, 1, 0. The index is also the
// position in keys_, so the two containers must change together.
int IndexedKeys::Add(std::string_view text) {
    const auto at = index_.find(text);
    if (at != index_.end()) return at->second;
    const int index = static_cast<int>(keys_.size());
    index_.emplace(std::string(text), index);
    keys_.emplace_back(text);
    return index;
}

void IndexedKeys::Clear() {
    keys_.clear();
    index_.clear();
}

// Any count below 1 means averaging and is stored as -1, a value that the use counts, which climb
// from 0, do not meet.
GeneSpotTable::GeneSpotTable(int replicatesOnChip)
    : replicatesOnChip_(replicatesOnChip >= 1 ? replicatesOnChip : -1), averaging_(replicatesOnChip < 1) {}

// Replaces the earlier list. Empty parts are kept: "a||b" gives "a", "" and "b", so records with
// an empty gene key are skipped too.
void GeneSpotTable::SetSkipList(std::string_view skipGeneIds) {
    skipList_.clear();
    if (skipGeneIds.empty()) return;
    std::size_t p = 0;
    for (;;) {
        const std::size_t bar = skipGeneIds.find('|', p);
        skipList_.emplace_back(
            skipGeneIds.substr(p, bar == std::string_view::npos ? std::string_view::npos : bar - p));
        if (bar == std::string_view::npos) break;
        p = bar + 1;
    }
}

// The larger index decides for both columns; when neither is set, even a record without fields
// passes.
bool GeneSpotTable::HasKeyFields(std::size_t fieldCount) const {
    const int needed = std::max(geneColumn_, spotColumn_);
    return needed < 0 || static_cast<std::size_t>(needed) < fieldCount;
}

void GeneSpotTable::GrowRecords(std::size_t count) {
    if (rowOfRecord_.size() < count) {
        rowOfRecord_.resize(count, -1);
        replicateOfRecord_.resize(count, 0);
    }
}

bool GeneSpotTable::AddRecordFields(std::span<const std::string_view> fields, bool fromDatabase) {
    if (!HasKeyFields(fields.size())) throw ImportError(LoadResString(kStrRecordLacksKey));
    if (geneColumn_ < 0) {
        if (spotColumn_ < 0) {
            spots_.Add(std::to_string(spots_.Size() + 1));
            return true;
        }
        const std::string_view spot = fields[static_cast<std::size_t>(spotColumn_)];
        if (spots_.Find(spot) >= 0) throw KError(kNonUniqueSpot);
        spots_.Add(spot);
        return true;
    }

    const std::string key(fields[static_cast<std::size_t>(geneColumn_)]);
    int record = RecordCount();
    if (spotColumn_ >= 0) {
        const std::string_view spot = fields[static_cast<std::size_t>(spotColumn_)];
        if (fromDatabase) {
            // The same spot fetched again for another array: its row is known already.
            if (spots_.Find(spot) >= 0) return false;
            record = spots_.Add(spot);
        } else if (!spots_.Empty()) {
            // An annotation record keys the data file's record of its spot; other spots are not on the array.
            record = spots_.Find(spot);
            if (record < 0) return false;
        }
    }
    // Grown before the skip test, so a new record whose gene is skipped still has its entry, with
    // row -1.
    GrowRecords(static_cast<std::size_t>(record) + 1);
    if (std::find(skipList_.begin(), skipList_.end(), key) != skipList_.end()) return false;
    AssignRow(key, record);
    return true;
}

// With 2 replicates, the first two records of "A" fill row "A" as replicates 0 and 1. The third
// finds it full with seen at 2, and 2 / 2 names "A(1)"; the fourth has 3 / 2 = 1 and joins it as
// replicate 1; the fifth opens "A(2)".
int GeneSpotTable::AssignRow(const std::string& key, int record) {
    std::string t = key;
    int row;
    for (;;) {
        row = genes_.Find(t);
        // Stays empty for a row just added, which is harmless: that row has no replicates yet, so
        // the loop ends before the name is used.
        std::string candidate;
        if (row < 0) {
            row = genes_.Add(t);
            spotsSeen_.push_back(0);
            replicatesUsed_.push_back(0);
        } else {
            const unsigned seen = ++spotsSeen_[static_cast<std::size_t>(row)];
            if (replicatesOnChip_ >= 1)
                candidate = key + "(" + std::to_string(seen / static_cast<unsigned>(replicatesOnChip_)) + ")";
        }
        // A full row sends the record on to the next name; in averaging mode no row is ever full.
        if (replicatesUsed_[static_cast<std::size_t>(row)] != replicatesOnChip_) break;
        t = std::move(candidate);
    }
    const std::size_t r = static_cast<std::size_t>(record);
    // When averaging, the records of a gene share position 0 while replicatesUsed_ still counts
    // them.
    replicateOfRecord_[r] = averaging_ ? 0 : replicatesUsed_[static_cast<std::size_t>(row)];
    ++replicatesUsed_[static_cast<std::size_t>(row)];
    rowOfRecord_[r] = row;
    return row;
}

// The spots are copied before they are cleared, and record i becomes row i with one replicate
// used.
void GeneSpotTable::UseSpotsAsGenes() {
    genes_ = spots_;
    spots_.Clear();
    const std::size_t n = static_cast<std::size_t>(genes_.Size());
    rowOfRecord_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        rowOfRecord_[i] = static_cast<int>(i);
    replicateOfRecord_.assign(n, 0);
    spotsSeen_.assign(n, 0);
    replicatesUsed_.assign(n, 1);
}

// Spots collected without a gene column do not count until UseSpotsAsGenes has run.
bool GeneSpotTable::AnyRecordHasRow() const {
    return std::any_of(rowOfRecord_.begin(), rowOfRecord_.end(), [](int row) { return row >= 0; });
}

} // namespace import
