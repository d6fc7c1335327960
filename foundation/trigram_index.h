// Trigram index: which alphanumeric trigrams occur in each of up to 256 texts, to skip hopeless searches.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class TSXbinfile;

// Bytes kept in ascending order.
class ByteSet {
public:
    ByteSet() { bytes_.reserve(100); }

    // The first position whose byte is not below b (the count when all are below).
    int Locate(std::uint8_t b) const;
    // The position of b, or -1.
    int Find(std::uint8_t b) const;
    // Inserts b at Locate's position.
    void Insert(std::uint8_t b);
    int Count() const { return static_cast<int>(bytes_.size()); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    // Empties the set and gives back its storage but for a few bytes.
    void Release();
    // Takes bytes as they are, putting them in order.
    void Assign(std::vector<std::uint8_t> bytes);

private:
    std::vector<std::uint8_t> bytes_;
};

class TrigramIndex {
public:
    static constexpr int kBuckets = 4096;
    // The file's mark of a dropped bucket.
    static constexpr std::int32_t kDroppedBucket = 99999999;

    TrigramIndex();

    // Records every alphanumeric trigram of the text under the id; returns the text's length.
    int Add(std::uint8_t id, std::string_view text);
    // False only when the text of the id certainly does not contain the query.
    bool MayContain(std::uint8_t id, std::string_view query) const;
    // Drops every bucket holding at least half of the largest id: such a bucket excludes too little.
    void Compact();
    // Compact, then the buckets; 1 on success, 0 when a write failed.
    int Save(TSXbinfile& file);
    // Reads what Save wrote; 1 on success. A count outside 0..256 or beyond the file's data gives 0 and
    // leaves the index as it was.
    int Load(TSXbinfile& file);

    // 1..15 for letters (alphabet position mod 15, plus 1), 1..10 for digits, 0 for every other byte.
    static int Code(unsigned char c);
    int LargestId() const { return largestId_; }
    bool BucketUsed(int h) const { return used_[static_cast<std::size_t>(h)] != 0; }
    const ByteSet& Bucket(int h) const { return buckets_[static_cast<std::size_t>(h)]; }

private:
    template <class F> static void ForEachTrigram(std::string_view text, F&& f);

    int largestId_ = 0;
    std::vector<ByteSet> buckets_;
    std::vector<std::uint8_t> used_;
};
