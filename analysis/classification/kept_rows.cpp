// Training rows kept by their bits.
#include "analysis/classification/kept_rows.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "analysis/classification/classifier_threads.h"

namespace classification {

// Keeps each distinct row of floats once, in one flat array, and finds it again through a hash.
// Find looks a batch up on the threads, and Add then appends what was missing, using the hashes
// Find formed; FindSideBySide does the lookup for interleaved rows. The hash only narrows the
// search and the bits decide, so 0.0 and -0.0 make different rows, while a NaN matches the same
// NaN. Reset sets the row length and voids every slot given out before.
void KeptRows::Reset(std::size_t columns) {
    columns_ = columns;
    count_ = 0;
    std::vector<float>().swap(rows_);
    slotsByHash_.clear();
}

std::int64_t KeptRows::Lookup(const float* row, std::size_t stride, std::uint64_t hash) const {
    // Rows that collide are told apart by their bits.
    auto [begin, end] = slotsByHash_.equal_range(hash);
    for (auto it = begin; it != end; ++it) {
        const float* kept = Row(it->second);
        bool same = true;
        if (stride == 1) {
            same = std::memcmp(kept, row, columns_ * sizeof(float)) == 0;
        } else {
            // Kept rows are contiguous while the sought one has gaps: at stride 8 its element 2 is
            // row[16]. Comparing with memcmp, not ==, keeps to the bits.
            for (std::size_t c = 0; same && c < columns_; ++c)
                same = std::memcmp(kept + c, row + c * stride, sizeof(float)) == 0;
        }
        if (same) return it->second;
    }
    return -1;
}

void KeptRows::Find(std::size_t n, const RowOf& row, std::size_t stride, std::int64_t* slots,
                    std::uint64_t* hashes) const {
    // A chip's rows are megabytes of reading.
    ForRanges(n, 2 * columns_, [&](std::size_t begin, std::size_t end) {
        // Each i writes only its own slot and hash, so the ranges need no lock. Two equal new rows
        // both get -1 here; Add sorts that out.
        for (std::size_t i = begin; i < end; ++i) {
            const float* r = row(i);
            hashes[i] = RowHash(r, stride, columns_);
            slots[i] = Lookup(r, stride, hashes[i]);
        }
    });
}

void KeptRows::FindSideBySide(const float* data, std::size_t count, const char* consider,
                              std::int64_t* slots) const {
    const std::size_t blocks = (count + kLanes - 1) / kLanes, C = columns_;
    ForRanges(blocks, 4 * C * kLanes, [&](std::size_t begin, std::size_t end) {
        std::uint64_t hashes[kLanes];
        const float* candidate[kLanes];
        for (std::size_t k = begin; k < end; ++k) {
            const float* block = data + k * C * kLanes;
            // With 8 lanes and 19 rows there are 3 blocks, and the last has first = 16 and n = 3.
            const std::size_t first = k * kLanes, n = std::min(kLanes, count - first);
            HashSideBySide(block, C, hashes);
            // Each row against the one kept row of its hash, all in one pass; a hash that several kept rows
            // share is looked up row by row.
            bool any = false;
            for (std::size_t l = 0; l < kLanes; ++l) {
                candidate[l] = nullptr;
                // Lanes past the count only repeat a row and have no element in slots to write to.
                if (l >= n) continue;
                slots[first + l] = -1;
                if (!consider[first + l]) continue;
                auto [b, e] = slotsByHash_.equal_range(hashes[l]);
                if (b == e) continue;
                if (std::next(b) != e) {
                    slots[first + l] = Lookup(block + l, kLanes, hashes[l]);
                    continue;
                }
                candidate[l] = Row(b->second);
                // Provisional: the hash agrees, but the bits are compared only below, where a lane
                // whose bit in the mask is 0 goes back to -1.
                slots[first + l] = b->second;
                any = true;
            }
            if (!any) continue;
            const unsigned same = SameSideBySide(block, C, candidate);
            for (std::size_t l = 0; l < n; ++l)
                if (candidate[l] && !(same >> l & 1u)) slots[first + l] = -1;
        }
    });
}

void KeptRows::Add(std::size_t n, const RowOf& row, std::size_t stride, const std::uint64_t* hashes,
                   std::int64_t* slots) {
    std::size_t missing = 0;
    for (std::size_t i = 0; i < n; ++i)
        missing += slots[i] < 0;
    // Room for the whole batch at once, so the array moves at most once; pointers from an earlier
    // Row call may dangle afterwards.
    rows_.reserve((count_ + missing) * columns_);
    for (std::size_t i = 0; i < n; ++i) {
        if (slots[i] >= 0) continue;
        const float* r = row(i);
        // A row of this batch that came before it may be the same.
        slots[i] = Lookup(r, stride, hashes[i]);
        // For a batch A, B, A on an empty store the slots become 0, 1, 0: the second A finds the
        // first.
        if (slots[i] >= 0) continue;
        rows_.resize((count_ + 1) * columns_);
        float* to = rows_.data() + count_ * columns_;
        for (std::size_t c = 0; c < columns_; ++c)
            to[c] = r[c * stride];
        slotsByHash_.emplace(hashes[i], static_cast<std::uint32_t>(count_));
        slots[i] = static_cast<std::int64_t>(count_++);
    }
}

} // namespace classification
