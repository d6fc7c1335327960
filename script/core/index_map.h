// The script type INDEX: distinct key texts numbered 1, 2, ... in the order of first addition.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/core/type_templates.h"

namespace script {

// A linear-hashing table that grows one bucket at a time; keys stand in ascending order in a bucket.
class KIndexMap {
public:
    KIndexMap() : buckets_(1) {}

    // The key's number, or 0 when it is absent.
    std::uint32_t Find(std::string_view key) const;
    // Adds the key with the next number when it is new; gives its number.
    std::uint32_t Add(const std::string& key);
    void Clear();
    std::size_t Size() const { return count_; }
    std::size_t BucketCount() const { return buckets_.size(); }
    // Entries in the table's order: bucket by bucket, ascending within a bucket.
    std::vector<std::pair<std::string, std::uint32_t>> Entries() const;

    static std::uint32_t Hash(std::string_view key);

private:
    std::size_t BucketOf(std::uint32_t hash) const;
    void Split();

    std::vector<std::vector<std::pair<std::string, std::uint32_t>>> buckets_;
    std::uint32_t mask_ = 0;
    std::size_t count_ = 0;
};

class KIndexType : public KConcreteType<KIndexMap> {
public:
    std::int32_t Length(const void* value) const override;
    bool HasLength() const override { return true; }
    const KType* IndexType() const override { return nullptr; }
    const KType* ElementType() const override;
    // A new integer holding the key's number, or 0; a lookup never adds a key.
    KObject& ElementAt(KObject& result, const KObject& index, void** cell) const override;
    void Add(const KObject& source, void* destination) const override;
    const char* TypeName() const override { return "INDEX"; }
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

// The key of a value: a string's text, else the value's printed form.
std::string IndexKeyOf(const KObject& value);

} // namespace script
