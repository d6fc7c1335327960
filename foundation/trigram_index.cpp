// Trigram index: 4-bit character codes hashed three at a time into 4096 buckets of text ids.
#include "foundation/trigram_index.h"

#include <algorithm>

#include "foundation/tsx_binfile.h"

// Keeps for each trigram hash the sorted ids of the texts it occurs in, so that a search can pass
// over texts that cannot match. Add and MayContain walk their text through the same
// ForEachTrigram, so equal passages reach equal buckets; different trigrams may share a bucket,
// which costs a needless search but hides no match. Compact empties crowded buckets and clears
// their used_ flag, and MayContain then ignores them. Save compacts before it writes, and Load
// replaces the buckets only after reading them all.
int ByteSet::Locate(std::uint8_t b) const {
    return static_cast<int>(std::lower_bound(bytes_.begin(), bytes_.end(), b) - bytes_.begin());
}

int ByteSet::Find(std::uint8_t b) const {
    const int pos = Locate(b);
    return pos < Count() && bytes_[static_cast<std::size_t>(pos)] == b ? pos : -1;
}

// Inserting at Locate's position keeps the order that the binary search relies on. A duplicate is
// not refused here; Add asks Find first.
void ByteSet::Insert(std::uint8_t b) {
    bytes_.insert(bytes_.begin() + Locate(b), b);
}

void ByteSet::Release() {
    std::vector<std::uint8_t>().swap(bytes_);
    bytes_.reserve(10);
}

void ByteSet::Assign(std::vector<std::uint8_t> bytes) {
    std::sort(bytes.begin(), bytes.end());
    bytes_ = std::move(bytes);
}

TrigramIndex::TrigramIndex() : buckets_(kBuckets), used_(kBuckets, 1) {}

// Upper and lower case share codes, and other characters collide too: 'a', 'p' and '0' all give 1.
int TrigramIndex::Code(unsigned char c) {
    if (c >= 'a' && c <= 'z') return (c - 'a') % 15 + 1;
    if (c >= 'A' && c <= 'Z') return (c - 'A') % 15 + 1;
    if (c >= '0' && c <= '9') return c - '0' + 1;
    return 0;
}

template <class F> void TrigramIndex::ForEachTrigram(std::string_view text, F&& f) {
    unsigned h = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A code fits in four bits and the mask drops the oldest one, so h holds just the last
        // three: "abc" gives 1, then 18, then 291 (0x123).
        h = static_cast<unsigned>(Code(static_cast<unsigned char>(text[i]))) + (4095u & (h << 4));
        if (i >= 2 && Code(static_cast<unsigned char>(text[i])) > 0 &&
            Code(static_cast<unsigned char>(text[i - 1])) > 0 &&
            Code(static_cast<unsigned char>(text[i - 2])) > 0)
            if (!f(static_cast<int>(h))) return;
    }
}

int TrigramIndex::Add(std::uint8_t id, std::string_view text) {
    if (id > largestId_) largestId_ = id;
    ForEachTrigram(text, [&](int h) {
        ByteSet& b = buckets_[static_cast<std::size_t>(h)];
        if (b.Find(id) < 0) b.Insert(id);
        return true;
    });
    return static_cast<int>(text.size());
}

bool TrigramIndex::MayContain(std::uint8_t id, std::string_view query) const {
    if (query.size() < 3) return true;
    bool may = true;
    ForEachTrigram(query, [&](int h) {
        // One used bucket without the id settles the answer, and returning false ends the walk.
        if (used_[static_cast<std::size_t>(h)] && buckets_[static_cast<std::size_t>(h)].Find(id) < 0)
            may = false;
        return may;
    });
    return may;
}

void TrigramIndex::Compact() {
    const int limit = largestId_ / 2;
    for (int h = 0; h < kBuckets; ++h) {
        ByteSet& b = buckets_[static_cast<std::size_t>(h)];
        // With a largest id of 9 the limit is 4, so a bucket of four ids is dropped.
        if (b.Count() >= limit) {
            b.Release();
            used_[static_cast<std::size_t>(h)] = 0;
        }
    }
}

int TrigramIndex::Save(TSXbinfile& file) {
    Compact();
    for (int h = 0; h < kBuckets; ++h) {
        const ByteSet& b = buckets_[static_cast<std::size_t>(h)];
        if (!used_[static_cast<std::size_t>(h)]) {
            if (!file.WriteInt(kDroppedBucket)) return 0;
            continue;
        }
        if (!file.WriteInt(b.Count()) || !file.BlockWrite(b.Bytes().data(), b.Bytes().size())) return 0;
    }
    return 1;
}

int TrigramIndex::Load(TSXbinfile& file) {
    std::vector<ByteSet> buckets(kBuckets);
    std::vector<std::uint8_t> used(kBuckets, 1);
    for (int h = 0; h < kBuckets; ++h) {
        std::int32_t n = 0;
        if (!file.ReadInt(n)) return 0;
        // The mark lies far above 256, so it cannot be mistaken for a count.
        if (n == kDroppedBucket) {
            used[static_cast<std::size_t>(h)] = 0;
            buckets[static_cast<std::size_t>(h)].Release();
            continue;
        }
        // 256 ids at most can share a bucket.
        if (n < 0 || n > 256 || n > file.BytesLeft()) return 0;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
        if (!file.BlockRead(bytes.data(), bytes.size())) return 0;
        buckets[static_cast<std::size_t>(h)].Assign(std::move(bytes));
    }
    buckets_ = std::move(buckets);
    used_ = std::move(used);
    return 1;
}
