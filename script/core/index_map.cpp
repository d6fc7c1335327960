// INDEX values: key hashing, bucket splitting, lookups, and the printed form.
#include "script/core/index_map.h"

#include <algorithm>
#include <ostream>

#include "foundation/string_stream.h"

namespace script {

// Numbers distinct texts through a hash table and offers the table to scripts as a type with
// lookup, adding and printing. Add searches first, splits a bucket when the table is full enough,
// then inserts at the sorted place; a lookup hashes to one bucket and does a binary search there.
// Numbers start at 1, which leaves 0 to mean absent.
std::uint32_t KIndexMap::Hash(std::string_view key) {
    std::uint32_t h = 0;
    for (char c : key) {
        if (c == '\0') break;
        // The cast to signed char makes bytes above 127 count as negative on every platform;
        // overflow wraps in 32 bits. "ab" gives 5 * 97 + 98 = 583.
        h = 5u * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    return h;
}

std::size_t KIndexMap::BucketOf(std::uint32_t hash) const {
    std::size_t b = hash & mask_;
    // The masked bucket may not exist yet; its keys are then still in the bucket it will be split
    // from. With 3 buckets and mask 3, hash 583 gives 3, which becomes 3 - 2 = 1.
    if (b >= buckets_.size()) b -= (static_cast<std::size_t>(mask_) + 1) / 2;
    return b;
}

std::uint32_t KIndexMap::Find(std::string_view key) const {
    const auto& bucket = buckets_[BucketOf(Hash(key))];
    auto it = std::lower_bound(bucket.begin(), bucket.end(), key,
                               [](const auto& entry, std::string_view k) { return entry.first < k; });
    return it != bucket.end() && it->first == key ? it->second : 0;
}

// Adds bucket n and shares out the one bucket whose keys can belong there. From 2 buckets with
// mask 1, the mask becomes 3 and from is 2 - 2 = 0, so keys of bucket 0 with hash & 3 equal to 2
// move to bucket 2.
void KIndexMap::Split() {
    const std::size_t n = buckets_.size();
    buckets_.emplace_back();
    if (n + 1 > static_cast<std::size_t>(mask_) + 1) mask_ = mask_ * 2 + 1;
    const std::size_t from = n - (static_cast<std::size_t>(mask_) + 1) / 2;
    auto moving = std::move(buckets_[from]);
    buckets_[from].clear();
    // Visiting the entries in ascending order and appending keeps both buckets sorted, as the
    // binary searches require.
    for (auto& entry : moving)
        buckets_[BucketOf(Hash(entry.first))].push_back(std::move(entry));
}

std::uint32_t KIndexMap::Add(const std::string& key) {
    if (std::uint32_t n = Find(key)) return n;
    // Splitting comes before the bucket is chosen, because it can change where the key belongs.
    // The fifth key causes the first split: 4 >= 4 * 1.
    if (count_ >= 4 * buckets_.size()) Split();
    auto& bucket = buckets_[BucketOf(Hash(key))];
    auto it = std::lower_bound(bucket.begin(), bucket.end(), key,
                               [](const auto& entry, const std::string& k) { return entry.first < k; });
    const auto number = static_cast<std::uint32_t>(++count_);
    bucket.insert(it, {key, number});
    return number;
}

void KIndexMap::Clear() {
    buckets_.assign(1, {});
    mask_ = 0;
    count_ = 0;
}

std::vector<std::pair<std::string, std::uint32_t>> KIndexMap::Entries() const {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    out.reserve(count_);
    for (const auto& bucket : buckets_)
        out.insert(out.end(), bucket.begin(), bucket.end());
    return out;
}

std::string IndexKeyOf(const KObject& value) {
    if (value.type && value.type->IsSameType(GetType<std::string>()))
        return *CheckedRef<std::string>::Get(value);
    stringstr s;
    value.Print(s);
    return s.Text();
}

std::int32_t KIndexType::Length(const void* value) const {
    return value ? static_cast<std::int32_t>(static_cast<const KIndexMap*>(value)->Size()) : 0;
}

const KType* KIndexType::ElementType() const {
    return GetType<int>();
}

KObject& KIndexType::ElementAt(KObject& result, const KObject& index, void** cell) const {
    if (!*cell) ThrowUndefinedReference();
    const std::string key = IndexKeyOf(index);
    const KType* t = GetType<int>();
    result.type = t;
    result.value = t->NewValue();
    *static_cast<int*>(result.value) = static_cast<int>(static_cast<const KIndexMap*>(*cell)->Find(key));
    return result;
}

void KIndexType::Add(const KObject& source, void* destination) const {
    const std::string key = IndexKeyOf(source);
    if (!destination) ThrowUndefinedReference();
    static_cast<KIndexMap*>(destination)->Add(key);
}

std::ostream& KIndexType::PrintValue(std::ostream& os, const void* value) const {
    if (!value) return os;
    const auto& map = *static_cast<const KIndexMap*>(value);
    os << map.Size() << " :[";
    bool first = true;
    for (const auto& [key, number] : map.Entries()) {
        if (!first) os << ", ";
        first = false;
        os << '(' << key << ", " << number << ')';
    }
    return os << ']';
}

} // namespace script
