// Trigram index: codes, soundness of the filter against brute-force search, compaction and the file.
#include "foundation/trigram_index.h"

#include <gtest/gtest.h>

#include "foundation/testing/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/crt_random.h"
#include "foundation/tsx_binfile.h"

namespace {

// Checks that the filter can rule a text out but never rules out one that holds the query. Add
// files an id under the buckets of its text's trigrams, MayContain looks a query's trigrams up
// there, and Compact gives up buckets that too many ids share. Save and Load carry the buckets
// through a TSXbinfile, and the tests compare both the answers and the raw bucket bytes. ByteSet,
// the sorted id list inside a bucket, is tested last by itself.
int UsedNonEmpty(const TrigramIndex& t) {
    int n = 0;
    for (int h = 0; h < TrigramIndex::kBuckets; ++h)
        n += t.BucketUsed(h) && t.Bucket(h).Count() > 0;
    return n;
}

std::filesystem::path TempFile(const char* name) {
    return testing_support::TestTempDir() / name;
}

} // namespace

// Letters run from 1 to 15 and then start again, so 'o' is 15 while 'p' shares code 1 with 'a' and
// '0'. Such collisions can only let extra texts through. Code 0 marks a character that no trigram
// may span.
TEST(TrigramIndex, CharacterCodes) {
    struct Case {
        unsigned char c;
        int code;
    } cases[] = {{'a', 1}, {'o', 15}, {'p', 1}, {'z', 11}, {'A', 1},  {'Z', 11},
                 {'0', 1}, {'9', 10}, {'-', 0}, {' ', 0},  {0xE9, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(TrigramIndex::Code(c.c), c.code);
    }
}

// Add returns the text's length even when no trigram came of it, and the id still counts for
// LargestId. "zz" is too short to have a trigram, so nothing can rule a text out; "xyz" has one,
// and its bucket is empty.
TEST(TrigramIndex, ShortAndBrokenTextsAddNothing) {
    TrigramIndex t;
    EXPECT_EQ(t.Add(1, "ab"), 2);
    EXPECT_EQ(t.Add(2, "a-b-c"), 5);
    EXPECT_EQ(UsedNonEmpty(t), 0);
    EXPECT_EQ(t.LargestId(), 2);
    EXPECT_TRUE(t.MayContain(1, "zz"));
    EXPECT_FALSE(t.MayContain(1, "xyz"));
}

// Only one direction is asserted: a text that holds the query must pass, while a pass without a
// match is allowed. The fixed seed makes a failure repeatable.
TEST(TrigramIndex, NeverExcludesATextThatContainsTheQuery) {
    CrtRandom rng(4242);
    const char alphabet[] = "abcdefgh12 -";
    std::vector<std::string> texts(20);
    TrigramIndex t;
    for (std::size_t id = 0; id < texts.size(); ++id) {
        for (int i = 0; i < 60; ++i)
            texts[id] += alphabet[rng.Next() % 12];
        t.Add(static_cast<std::uint8_t>(id), texts[id]);
    }
    int excluded = 0;
    for (int q = 0; q < 2000; ++q) {
        std::string query;
        const int len = 1 + rng.Next() % 6;
        for (int i = 0; i < len; ++i)
            query += alphabet[rng.Next() % 12];
        for (std::size_t id = 0; id < texts.size(); ++id) {
            const bool may = t.MayContain(static_cast<std::uint8_t>(id), query);
            if (texts[id].find(query) != std::string::npos) {
                ASSERT_TRUE(may) << "seed 4242: text " << id << " holds \"" << query << "\"";
            }
            excluded += !may;
        }
    }
    // The filter must also do its job.
    EXPECT_GT(excluded, 10000);
}

TEST(TrigramIndex, CompactDropsUnselectiveBuckets) {
    TrigramIndex t;
    for (int id = 0; id <= 9; ++id)
        t.Add(static_cast<std::uint8_t>(id), "common");
    t.Add(10, "rarely");
    // Id 10 is ruled out now because the buckets of "common" hold just ids 0 to 9. Once those are
    // dropped they exclude nobody, so the same question turns true.
    EXPECT_FALSE(t.MayContain(10, "common"));
    t.Compact();
    // Eleven ids: every bucket with at least 10 / 2 = 5 of them goes; "rarely" keeps its own.
    EXPECT_TRUE(t.MayContain(10, "common"));
    EXPECT_TRUE(t.MayContain(3, "common"));
    EXPECT_FALSE(t.MayContain(3, "rarely"));
    EXPECT_TRUE(t.MayContain(10, "rarely"));
}

TEST(TrigramIndex, SaveAndLoadKeepTheAnswers) {
    TrigramIndex t;
    t.Add(0, "alpha beta gamma");
    t.Add(1, "delta epsilon");
    t.Add(7, "zeta eta theta 123");
    const auto path = TempFile("trigrams.bin");
    {
        TSXbinfile f;
        ASSERT_EQ(f.OpenWrite(path), 1);
        EXPECT_EQ(t.Save(f), 1);
    }
    // One integer per bucket plus one byte per stored id.
    std::size_t ids = 0;
    // A dropped bucket stores its marker integer and no ids, hence the 0.
    for (int h = 0; h < TrigramIndex::kBuckets; ++h)
        ids += t.BucketUsed(h) ? static_cast<std::size_t>(t.Bucket(h).Count()) : 0;
    EXPECT_EQ(std::filesystem::file_size(path), 4u * TrigramIndex::kBuckets + ids);

    TrigramIndex u;
    {
        TSXbinfile f;
        ASSERT_EQ(f.OpenRead(path), 1);
        EXPECT_EQ(u.Load(f), 1);
    }
    for (int h = 0; h < TrigramIndex::kBuckets; ++h) {
        ASSERT_EQ(u.BucketUsed(h), t.BucketUsed(h));
        ASSERT_EQ(u.Bucket(h).Bytes(), t.Bucket(h).Bytes());
    }
    for (const char* q : {"beta", "delta", "theta", "123", "gamma", "xyz"})
        for (std::uint8_t id : {0, 1, 7})
            EXPECT_EQ(u.MayContain(id, q), t.MayContain(id, q)) << q << " " << int(id);
    std::filesystem::remove(path);
}

// Load has to read everything before it replaces anything, since a failure must keep the ids added
// earlier. The 300 case supplies all 300 bytes, so only the range check can reject it; the last
// case starts with a valid entry and fails for want of the next bucket's integer.
TEST(TrigramIndex, BadFilesFailAndLeaveTheIndexAlone) {
    const auto path = TempFile("bad_trigrams.bin");
    auto write = [&](const std::vector<std::int32_t>& ints, std::size_t extraBytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (std::int32_t v : ints)
            for (int i = 0; i < 4; ++i)
                out.put(static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i)));
        for (std::size_t i = 0; i < extraBytes; ++i)
            out.put(1);
    };
    struct Case {
        const char* name;
        std::vector<std::int32_t> ints;
        std::size_t extra;
    } cases[] = {
        {"count above 256", {300}, 300},
        {"negative count", {-5}, 0},
        {"count beyond the data", {200}, 10},
        {"file ends after one bucket", {TrigramIndex::kDroppedBucket}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.ints, c.extra);
        TrigramIndex t;
        t.Add(5, "keepme");
        TSXbinfile f;
        ASSERT_EQ(f.OpenRead(path), 1);
        EXPECT_EQ(t.Load(f), 0);
        EXPECT_FALSE(t.MayContain(5, "other"));
        EXPECT_TRUE(t.MayContain(5, "keepme"));
    }
    std::filesystem::remove(path);
}

// Duplicates are kept, as the two 5s show. Locate gives the first position whose value is not
// smaller, so 6 lands at 4, before the 9; Find wants an exact match and gives -1 otherwise.
TEST(ByteSet, KeepsOrder) {
    ByteSet s;
    for (std::uint8_t b : {5, 1, 9, 5, 0, 255})
        s.Insert(b);
    EXPECT_EQ(s.Bytes(), (std::vector<std::uint8_t>{0, 1, 5, 5, 9, 255}));
    EXPECT_EQ(s.Locate(5), 2);
    EXPECT_EQ(s.Locate(6), 4);
    EXPECT_EQ(s.Locate(254), 5);
    EXPECT_EQ(s.Find(9), 4);
    EXPECT_EQ(s.Find(2), -1);
    s.Release();
    EXPECT_EQ(s.Count(), 0);
}
