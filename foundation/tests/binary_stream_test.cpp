// Binary streams: stored bytes of values, strings and sequences, truncation, and damaged counts.
#include "foundation/binary_stream.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Pins the byte layout that BinaryWriter produces and BinaryReader accepts, using in-memory string
// streams. Hand-written byte lists are compared with the writer's output, or fed to the reader to
// stand for older and damaged data. One test passes the writer's output to the reader, and there
// the reads must follow the order of the writes, since the stream carries no type tags. Counts and
// string lengths take four bytes, lowest byte first.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

} // namespace

// In the ISO-8859-1 case, é becomes the single byte 0xE9, while € (U+20AC, decimal 8364) has no
// byte there and becomes the seven characters "&#8364;". The stored length counts the converted
// bytes, 1 + 7 = 8, not the five UTF-8 bytes passed in.
TEST(BinaryStream, StoredBytes) {
    struct Case {
        const char* name;
        std::function<void(BinaryWriter&)> write;
        std::string bytes;
    } cases[] = {
        {"string", [](BinaryWriter& w) { w.WriteString("abc"); }, Bytes({3, 0, 0, 0, 'a', 'b', 'c'})},
        {"empty string", [](BinaryWriter& w) { w.WriteCString(""); }, Bytes({0, 0, 0, 0})},
        {"string list",
         [](BinaryWriter& w) {
             // The list's count comes first, then each string with its own length, so the empty
             // one still takes four zero bytes.
             w.WriteStrings({"a", ""});
         },
         Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0})},
        {"float 1.0", [](BinaryWriter& w) { w.WriteValue(1.0f); }, Bytes({0, 0, 0x80, 0x3F})},
        {"int -2", [](BinaryWriter& w) { w.WriteValue(-2); }, Bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {"double array",
         [](BinaryWriter& w) {
             // The eight bytes of the double follow the four-byte count directly, with no padding
             // for alignment.
             const double d[] = {1.0};
             w.WriteArray(d, 1);
         },
         Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"char array",
         [](BinaryWriter& w) {
             const char c[] = {'x', 'y'};
             w.WriteArray(c, 2);
         },
         Bytes({2, 0, 0, 0, 'x', 'y'})},
        {"no bytes for length 0", [](BinaryWriter& w) { w.WriteBytes("zz", 0); }, ""},
        {"text as ISO-8859-1", [](BinaryWriter& w) { w.WriteString("\xC3\xA9\xE2\x82\xAC"); },
         Bytes({8, 0, 0, 0, 0xE9, '&', '#', '8', '3', '6', '4', ';'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream os;
        BinaryWriter w(os);
        c.write(w);
        // The writer is still alive here, so its bytes must reach the stream without waiting for
        // its destructor.
        EXPECT_EQ(os.str(), c.bytes);
    }
}

TEST(BinaryStream, ReadsBackAndTruncatesCStrings) {
    std::ostringstream os;
    BinaryWriter w(os);
    w.WriteString("abcdef");
    w.WriteValue(42);
    w.WriteVector(std::vector<float>{});
    w.WriteStrings({"x", "caf\xC3\xA9", "&#38; stays"});
    const std::vector<int> ints{1, -2, 3};
    w.WriteVector(ints);

    std::istringstream is(os.str());
    BinaryReader r(is);
    // Room for three characters and the terminator. The unread "def" must still be skipped, or the
    // next value would start inside the string.
    char buf[4];
    ASSERT_TRUE(r.ReadCString(buf, sizeof buf));
    EXPECT_STREQ(buf, "abc");
    int v = 0;
    ASSERT_TRUE(r.ReadValue(v));
    EXPECT_EQ(v, 42);
    // Starts filled to show that reading a zero count clears old elements.
    std::vector<float> empty{1.0f, 2.0f};
    ASSERT_TRUE(r.ReadVector(empty));
    EXPECT_TRUE(empty.empty());
    std::vector<std::string> strings;
    ASSERT_TRUE(r.ReadStrings(strings));
    EXPECT_EQ(strings, (std::vector<std::string>{"x", "caf\xC3\xA9", "&#38; stays"}));
    std::vector<int> back;
    ASSERT_TRUE(r.ReadVector(back));
    EXPECT_EQ(back, ints);
    EXPECT_FALSE(r.ReadValue(v));
}

TEST(BinaryStream, OldIso88591StringsReadAsUtf8) {
    std::istringstream is(Bytes({4, 0, 0, 0, 'c', 'a', 'f', 0xE9}));
    BinaryReader r(is);
    std::string s;
    ASSERT_TRUE(r.ReadString(s));
    EXPECT_EQ(s, "caf\xC3\xA9");
}

TEST(BinaryStream, DamagedCountsFailWithoutHugeAllocations) {
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(BinaryReader&)> read;
    } cases[] = {
        {"vector count beyond data", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0}),
         [](BinaryReader& r) {
             std::vector<int> v;
             // The count claims 4294967295 elements but two follow. Those two are kept, and
             // capacity stays within 16 MiB.
             EXPECT_FALSE(r.ReadVector(v));
             EXPECT_EQ(v, (std::vector<int>{1, 2}));
             EXPECT_LE(v.capacity() * sizeof(v[0]), 1u << 24);
         }},
        {"string length beyond data", Bytes({0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b'}),
         [](BinaryReader& r) {
             std::string s;
             EXPECT_FALSE(r.ReadString(s));
             EXPECT_EQ(s, "ab");
         }},
        {"string list count beyond data", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 'q'}),
         [](BinaryReader& r) {
             std::vector<std::string> v;
             EXPECT_FALSE(r.ReadStrings(v));
             EXPECT_EQ(v, std::vector<std::string>{"q"});
         }},
        {"array above capacity", Bytes({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}),
         [](BinaryReader& r) {
             // The third element lies beyond the capacity of 2 passed below, so 99 reveals a write
             // past the limit.
             int a[3] = {0, 0, 99};
             EXPECT_EQ(r.ReadArray(a, 2), 2u);
             EXPECT_EQ(a[0], 1);
             EXPECT_EQ(a[1], 2);
             EXPECT_EQ(a[2], 99);
             EXPECT_FALSE(r.Good());
         }},
        {"short value", Bytes({1, 2}),
         [](BinaryReader& r) {
             float f = 0;
             EXPECT_FALSE(r.ReadValue(f));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream is(c.bytes);
        BinaryReader r(is);
        c.read(r);
    }
}
