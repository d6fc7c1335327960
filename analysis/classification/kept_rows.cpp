// Training rows kept by their bits.
#include "analysis/classification/kept_rows.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "analysis/classification/classifier_threads.h"

namespace classification {

std::uint64_t RowHash(const float* row, std::size_t stride, std::size_t n) {
    // The chains in locals, so that they stay in registers.
    std::uint64_t h0 = 1469598103934665603ull, h1 = 1ull, h2 = 2ull, h3 = 3ull;
    auto bits = [&](std::size_t i) {
        std::uint32_t b;
        std::memcpy(&b, row + i * stride, sizeof b);
        return std::uint64_t{b};
    };
    constexpr std::uint64_t kPrime = 1099511628211ull;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        h0 = (h0 ^ bits(i)) * kPrime;
        h1 = (h1 ^ bits(i + 1)) * kPrime;
        h2 = (h2 ^ bits(i + 2)) * kPrime;
        h3 = (h3 ^ bits(i + 3)) * kPrime;
    }
    for (; i < n; ++i)
        h0 = (h0 ^ bits(i)) * kPrime;
    return ((h0 * 31 + h1) * 31 + h2) * 31 + h3 + n;
}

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
        for (std::size_t i = begin; i < end; ++i) {
            const float* r = row(i);
            hashes[i] = RowHash(r, stride, columns_);
            slots[i] = Lookup(r, stride, hashes[i]);
        }
    });
}

void KeptRows::FindSideBySide(const float* data, std::size_t count, std::size_t lanes, const char* consider,
                              std::int64_t* slots) const {
    const std::size_t blocks = (count + lanes - 1) / lanes, C = columns_;
    ForRanges(blocks, 4 * C * lanes, [&](std::size_t begin, std::size_t end) {
        std::vector<std::uint64_t> h(4 * lanes);
        std::vector<const float*> candidate(lanes);
        for (std::size_t k = begin; k < end; ++k) {
            const float* block = data + k * C * lanes;
            const std::size_t first = k * lanes, n = std::min(lanes, count - first);
            // RowHash of every row of the block, the chains of the rows side by side as they lie.
            for (std::size_t l = 0; l < lanes; ++l) {
                h[4 * l] = 1469598103934665603ull;
                h[4 * l + 1] = 1ull;
                h[4 * l + 2] = 2ull;
                h[4 * l + 3] = 3ull;
            }
            const std::size_t whole = C / 4 * 4;
            for (std::size_t c = 0; c < C; ++c) {
                const std::size_t chain = c < whole ? c % 4 : 0;
                const float* at = block + c * lanes;
                for (std::size_t l = 0; l < lanes; ++l) {
                    std::uint32_t bits;
                    std::memcpy(&bits, at + l, sizeof bits);
                    std::uint64_t& x = h[4 * l + chain];
                    x = (x ^ bits) * 1099511628211ull;
                }
            }
            // Each row against the one kept row of its hash, all in one pass; a hash that several kept rows
            // share is looked up row by row.
            bool any = false;
            for (std::size_t l = 0; l < n; ++l) {
                slots[first + l] = -1;
                candidate[l] = nullptr;
                if (!consider[first + l]) continue;
                const std::uint64_t hash =
                    ((h[4 * l] * 31 + h[4 * l + 1]) * 31 + h[4 * l + 2]) * 31 + h[4 * l + 3] + C;
                auto [b, e] = slotsByHash_.equal_range(hash);
                if (b == e) continue;
                if (std::next(b) != e) {
                    slots[first + l] = Lookup(block + l, lanes, hash);
                    continue;
                }
                candidate[l] = Row(b->second);
                slots[first + l] = b->second;
                any = true;
            }
            if (!any) continue;
            std::vector<char> same(n, 1);
            for (std::size_t c = 0; c < C; ++c) {
                const float* at = block + c * lanes;
                for (std::size_t l = 0; l < n; ++l)
                    if (candidate[l]) same[l] &= std::memcmp(candidate[l] + c, at + l, sizeof(float)) == 0;
            }
            for (std::size_t l = 0; l < n; ++l)
                if (candidate[l] && !same[l]) slots[first + l] = -1;
        }
    });
}

void KeptRows::Add(std::size_t n, const RowOf& row, std::size_t stride, const std::uint64_t* hashes,
                   std::int64_t* slots) {
    std::size_t missing = 0;
    for (std::size_t i = 0; i < n; ++i)
        missing += slots[i] < 0;
    rows_.reserve((count_ + missing) * columns_);
    for (std::size_t i = 0; i < n; ++i) {
        if (slots[i] >= 0) continue;
        const float* r = row(i);
        // A row of this batch that came before it may be the same.
        slots[i] = Lookup(r, stride, hashes[i]);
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
