// Base64: the codec against published vectors, payload bytes in elements and on disk, and damaged payloads.
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "foundation/text_file.h"

namespace {

// Tests base64 at three levels: the one-shot codec, the streaming buffer, and the payloads that
// XML nodes write and read. Encode is the yardstick for the other two, since streamed text must
// equal what the codec makes of the same bytes in one call. A payload begins with a 4-byte
// little-endian count, which is encoded together with the data. Writers, nodes and files sit in
// inner scopes because their text is complete only once they are destroyed, innermost first.
std::string Encode(const std::string& bytes, unsigned flags) {
    std::size_t length = Base64EncodedLength(bytes.size(), flags);
    std::string out(length, '\0');
    EXPECT_TRUE(Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data(),
                             length, flags));
    // The length goes in as the room available and comes back as the characters written. The first
    // figure is an upper bound, 2 for no bytes at all, so the string is cut to what was used.
    out.resize(length);
    return out;
}

// Gives the text that body writes, without the XML declaration on the first line. The inner scope
// ends the writer before the text is taken.
std::string Write(const std::function<void(XmlWriter&)>& body) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        body(w);
    }
    return os.str().substr(os.str().find('\n') + 1);
}

// One full line of encoded text: 57 bytes make 57 / 3 * 4 = 76 characters, and zero bytes encode
// as the letter A.
std::string Line(char c = 'A') {
    return std::string(76, c);
}

} // namespace

TEST(Base64Codec, PublishedVectorsAndLineLayout) {
    // RFC 4648 section 10, and the line rules of the stored payloads.
    struct Case {
        std::string bytes;
        unsigned flags;
        std::string text;
    } cases[] = {
        {"", 0, ""},
        {"f", 0, "Zg=="},
        {"fo", 0, "Zm8="},
        {"foo", 0, "Zm9v"},
        {"foob", 0, "Zm9vYg=="},
        {"fooba", 0, "Zm9vYmE="},
        {"foobar", 0, "Zm9vYmFy"},
        {"f", kBase64NoPadding, "Zg"},
        {"fooba", kBase64NoPadding, "Zm9vYmE"},
        {std::string(57, '\0'), 0, Line() + "\r\n"},
        {std::string(58, '\0'), 0, Line() + "\r\nAA=="},
        {std::string(60, '\0'), 0, Line() + "\r\nAAAA"},
        {std::string(58, '\0'), kBase64NoLineBreaks, Line() + "AA=="},
        {std::string(114, '\0'), 0, Line() + "\r\n" + Line() + "\r\n"},
    };
    // A full line gets its CR LF even when no data follows, so 57 bytes end in a break while 58
    // end in the padded rest "AA==". Each text is also decoded again, which shows that breaks and
    // missing padding are accepted on the way back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Encode(c.bytes, c.flags), c.text);
        std::size_t length = c.bytes.size();
        // The filler differs from the zero bytes of the long cases, so a byte the decoder failed
        // to write would show.
        std::string back(length, '\x55');
        EXPECT_TRUE(Base64Decode(c.text.data(), c.text.size(), reinterpret_cast<unsigned char*>(back.data()),
                                 length));
        EXPECT_EQ(length, c.bytes.size());
        EXPECT_EQ(back, c.bytes);
    }
}

TEST(Base64Codec, LengthsAndLimits) {
    // The figure has room for one line break more than there are full lines: 57 bytes give 76 + 2
    // * 2 = 80, no bytes give 2, one byte gives 4 + 2 = 6. Without padding it still counts whole
    // groups, 4 for the two characters of "Zg".
    EXPECT_EQ(Base64EncodedLength(57, 0), 80u);
    EXPECT_EQ(Base64EncodedLength(0, 0), 2u);
    EXPECT_EQ(Base64EncodedLength(1, 0), 6u);
    EXPECT_EQ(Base64EncodedLength(1, kBase64NoPadding | kBase64NoLineBreaks), 4u);

    // Three bytes need four characters, one more than the room offered.
    std::size_t small = 3;
    char out[8];
    EXPECT_FALSE(Base64Encode(reinterpret_cast<const unsigned char*>("abc"), 3, out, small, 0));
    EXPECT_FALSE(Base64Encode(nullptr, 3, out, small, 0));

    // Counting only, and a buffer too short: the count covers every byte, the buffer only what fits.
    const char text[] = "Zm9v\r\nYmFy";
    std::size_t length = 0;
    EXPECT_TRUE(Base64Decode(text, sizeof text - 1, nullptr, length));
    EXPECT_EQ(length, 6u);
    // Room for four of the six bytes is offered; the fifth element must keep its 0xEE, which shows
    // that nothing is written past the given length.
    unsigned char four[5] = {0, 0, 0, 0, 0xEE};
    length = 4;
    EXPECT_FALSE(Base64Decode(text, sizeof text - 1, four, length));
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(four), 4), "foob");
    EXPECT_EQ(four[4], 0xEE);
}

// The count in front is part of the encoded bytes, so an empty array still has a payload: four
// zero bytes, "AAAAAA==".
TEST(Base64Payload, ElementBytes) {
    struct Case {
        const char* name;
        std::function<void(XmlWriteNode&)> body;
        std::string expected;
    } cases[] = {
        {"empty float array", [](XmlWriteNode& n) { n.WriteArray(static_cast<const float*>(nullptr), 0); },
         "<A Encryption=\"BASE64\">\nAAAAAA==</A>\n"},
        {"57 bytes: one full line",
         [](XmlWriteNode& n) {
             // 53 bytes and the 4 of the count fill a line of 57 exactly. The count 53 is 35 00 00
             // 00 in hex, and its first three bytes give "NQAA".
             const std::string z(53, '\0');
             n.WriteArray(z.data(), z.size());
         },
         "<A Encryption=\"BASE64\">\nNQAA" + std::string(72, 'A') + "\r\n</A>\n"},
        {"58 bytes: a line and a padded rest",
         [](XmlWriteNode& n) {
             // One byte more leaves a single byte for the second line, "AA==", and no break
             // follows that short line.
             const std::string z(54, '\0');
             n.WriteArray(z.data(), z.size());
         },
         "<A Encryption=\"BASE64\">\nNgAA" + std::string(72, 'A') + "\r\nAA==</A>\n"},
        {"float 1.0", [](XmlWriteNode& n) { n.WriteVector(std::vector<float>{1.0f}); },
         // 01 00 00 00 00 00 80 3F
         "<A Encryption=\"BASE64\">\nAQAAAAAAgD8=</A>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Write([&](XmlWriter& w) {
                      XmlWriteNode a(w, "A");
                      c.body(a);
                  }),
                  c.expected);
    }
}

// The encoder ends its lines in CR LF itself, and the text file output then writes each LF as CR
// LF, so a payload line ends in CR CR LF on disk. Line ends outside the payload have a single CR.
TEST(Base64Payload, OnDiskLinesEndInCrCrLf) {
    const auto dir = std::filesystem::temp_directory_path() / "tarvex_base64_disk";
    std::filesystem::create_directories(dir);
    const auto path = dir / "p.xml";
    const std::vector<float> values(30, 0.0f);
    {
        TextFileOutput out(path);
        {
            XmlWriter w(out.Stream());
            XmlWriteNode a(w, "A");
            a.WriteVector(values);
        }
        // Commit comes after the inner scope, when the writer and its node have put out the end
        // tag.
        ASSERT_TRUE(out.Commit());
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // 124 bytes: two full lines, then 10 bytes as 14 characters and "==".
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<A Encryption=\"BASE64\">\r\n"
        "HgAA" +
        std::string(72, 'A') + "\r\r\n" + Line() + "\r\r\n" + std::string(14, 'A') + "==</A>\r\n";
    EXPECT_EQ(bytes, expected);

    std::vector<float> back;
    TextFileInput file(path);
    ASSERT_TRUE(file.IsOpen());
    // Reading the same file back shows that the doubled CR does not disturb the decoder.
    XmlReader r(file.Stream());
    {
        XmlReadNode a(r, "A");
        a.ReadVector(back);
    }
    EXPECT_TRUE(r.Ok()) << r.ErrorText();
    EXPECT_EQ(back, values);
    std::filesystem::remove_all(dir);
}

namespace {

// A document of every payload kind, read back from the given stored bytes.
struct Payloads {
    std::vector<float> floats;
    std::vector<int> ints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    // Floating-point values are compared without a tolerance, so a round trip has to keep them
    // exactly.
    bool operator==(const Payloads&) const = default;
};

// Writes the four payloads as children of Root in the order F, I, D, S, which ReadPayloads relies
// on. The braces close one child before the next opens; S has none because it is destroyed before
// root at the end of the scope anyway.
std::string WritePayloads(const Payloads& p) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        XmlWriteNode root(w, "Root");
        {
            XmlWriteNode n(w, "F");
            n.WriteVector(p.floats);
        }
        {
            XmlWriteNode n(w, "I");
            n.WriteVector(p.ints);
        }
        {
            XmlWriteNode n(w, "D");
            n.WriteArray(p.doubles.data(), p.doubles.size());
        }
        XmlWriteNode n(w, "S");
        n.WriteStrings(p.strings);
    }
    return os.str();
}

// Reads the children in the order WritePayloads wrote them, with a step of the iterator between
// siblings. Errors are collected after the nodes have closed, so what closing them reports is
// included.
Payloads ReadPayloads(std::istream& is, std::string& errors, std::size_t doubleCapacity = 1000) {
    Payloads p;
    XmlReader r(is);
    {
        XmlReadNode root(r, "Root");
        XmlNodeIterator it(r);
        {
            XmlReadNode n(r, "F");
            n.ReadVector(p.floats);
        }
        it.Next();
        {
            XmlReadNode n(r, "I");
            n.ReadVector(p.ints);
        }
        it.Next();
        {
            XmlReadNode n(r, "D");
            // ReadArray fills storage the caller provides and does not grow it, so the vector is
            // first made as large as the capacity and then cut to the number of values read.
            p.doubles.resize(doubleCapacity);
            p.doubles.resize(n.ReadArray(p.doubles.data(), p.doubles.size()));
        }
        it.Next();
        XmlReadNode n(r, "S");
        n.ReadStrings(p.strings);
    }
    errors = r.ErrorText();
    return p;
}

// Builds test data whose sizes all follow from n. The doubles number at most 39, well under the
// default capacity of ReadPayloads, and the largest integer used, about 39999 * 7919 = 316752081,
// fits an int.
Payloads Sample(std::size_t n) {
    Payloads p;
    for (std::size_t i = 0; i < n; ++i) {
        p.floats.push_back(static_cast<float>(i) * 0.37f - 5.0f);
        p.ints.push_back(static_cast<int>(i * 7919) - 1000);
    }
    for (std::size_t i = 0; i < n % 40; ++i)
        p.doubles.push_back(1.0 / (1.0 + static_cast<double>(i)));
    // The texts cover an empty string, a letter within ISO-8859-1, the euro sign outside it, and a
    // literal "&#38;" that must come back as those five characters and not as an ampersand.
    p.strings = {"", "Gene 1", "caf\xC3\xA9", "\xE2\x82\xAC and &#38; literal", std::string(n % 300, 'x')};
    return p;
}

} // namespace

TEST(Base64Payload, LongPayloadsAreTheCodecsTextAndReadBack) {
    // Every byte value, over many encoder blocks and reader refills: the streamed text is the one-shot
    // codec's (its last line without a break), and it reads back to the same bytes.
    std::string bytes(700001, '\0');
    // A fixed seed gives the same bytes on each run. The unsigned arithmetic wraps by design, and
    // the byte is taken from the upper bits because the low bits of such a generator repeat
    // quickly.
    std::uint32_t state = 12345;
    for (char& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<char>(state >> 23);
    }
    const std::string text = Write([&](XmlWriter& w) {
        XmlWriteNode a(w, "A");
        a.WriteArray(bytes.data(), bytes.size());
    });
    // Rebuilds the stored form by hand, lowest byte of the count first. The 700005 bytes are 12280
    // full lines and a rest of 45, so the codec's text ends without a break, as the element's
    // does.
    std::string counted(4, '\0');
    const auto n = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        counted[static_cast<std::size_t>(i)] = static_cast<char>(n >> (8 * i));
    counted += bytes;
    EXPECT_EQ(text, "<A Encryption=\"BASE64\">\n" + Encode(counted, 0) + "</A>\n");
    // The document is put together from the codec's text, so reading is tested apart from the
    // writer.
    std::istringstream is("<A Encryption=\"BASE64\">\n" + Encode(counted, 0) + "</A>\n");
    XmlReader r(is);
    XmlReadNode a(r, "A");
    std::string back(bytes.size(), '\0');
    EXPECT_EQ(a.ReadArray(back.data(), back.size()), bytes.size());
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(back, bytes);
}

TEST(Base64Payload, PiecesOfAnySizeGiveTheTextOfTheWhole) {
    // Large pieces are encoded straight from the caller's bytes, small ones held: either way the lines
    // fall every 57 bytes of the whole, and only the last is short.
    const std::size_t pieces[] = {1, 56, 57, 58, 114, 3, 57 * 1024, 57 * 1024 + 5, 20000, 0, 7, 57 * 2048 + 1,
                                  2};
    std::string all;
    std::ostringstream target;
    {
        // The buffer has to carry a started line from one piece to the next. The first six pieces
        // add up to 289 bytes, five lines and 4 bytes over, so the first large piece begins in the
        // middle of a line.
        base64buf buffer(target.rdbuf());
        std::ostream os(&buffer);
        std::uint32_t state = 81;
        for (std::size_t n : pieces) {
            std::string piece(n, '\0');
            for (char& b : piece) {
                state = state * 1103515245u + 12345u;
                b = static_cast<char>(state >> 23);
            }
            os.write(piece.data(), static_cast<std::streamsize>(n));
            all += piece;
        }
        os.flush();
    }
    // All pieces together are 253776 bytes, which leaves 12 for the last line, so neither text
    // ends in a break.
    EXPECT_EQ(target.str(), Encode(all, 0));
}

TEST(Base64Payload, RoundTripsThroughStringsAndTextFiles) {
    for (std::size_t n : {0u, 1u, 14u, 19u, 57u, 1000u, 40000u}) {
        SCOPED_TRACE(n);
        const Payloads p = Sample(n);
        const std::string doc = WritePayloads(p);
        std::string errors;
        {
            std::istringstream is(doc);
            EXPECT_EQ(ReadPayloads(is, errors), p);
            EXPECT_EQ(errors, "");
        }
        // As stored on disk, with CR LF for every line end...
        std::string crlf;
        // The payload lines already hold CR LF from the encoder, so they get a second CR here,
        // just as in a file on disk.
        for (char c : doc) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        auto file = TextFileInput::FromBytes(crlf);
        EXPECT_EQ(ReadPayloads(file->Stream(), errors), p);
        EXPECT_EQ(errors, "");
        // ...and with every CR removed, as a tool with LF line ends might leave it.
        std::string lf;
        for (char c : doc)
            if (c != '\r') lf += c;
        auto lfFile = TextFileInput::FromBytes(lf);
        EXPECT_EQ(ReadPayloads(lfFile->Stream(), errors), p);
        EXPECT_EQ(errors, "");
    }
}

TEST(Base64Payload, DamagedPayloads) {
    // Encodes the bytes exactly as given, so a case can put a false count in front. The sibling B
    // gives the reader something behind the damaged element.
    auto payloadDoc = [](const std::string& bytes) {
        std::size_t length = Base64EncodedLength(bytes.size(), 0);
        std::string text(length, '\0');
        Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text.data(), length,
                     0);
        text.resize(length);
        return "<A Encryption=\"BASE64\">\n" + text + "</A>\n<B/>\n";
    };
    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    struct Case {
        const char* name;
        std::string doc;
        std::function<void(XmlReadNode&)> read;
        const char* error;
    } cases[] = {
        {"count beyond the data", payloadDoc(le32(5) + std::string(8, '\1')),
         [](XmlReadNode& n) {
             // Five integers are announced but 8 bytes follow, enough for two.
             std::vector<int> v;
             n.ReadVector(v);
             EXPECT_LE(v.size(), 2u);
         },
         "Error : Unable to read vector.\n occured at:A.\n"},
        {"huge count, little data", payloadDoc(le32(0xFFFFFFFFu) + std::string(8, '\1')),
         [](XmlReadNode& n) {
             // The count would call for almost 16 GiB of floats. The limit of 16 MiB on the
             // capacity shows that storage must follow the data that arrives, not the announced
             // count.
             std::vector<float> v;
             n.ReadVector(v);
             EXPECT_LE(v.capacity() * sizeof(v[0]), 1u << 24);
         },
         "Error : Unable to read vector.\n occured at:A.\n"},
        {"huge string length", payloadDoc(le32(1) + le32(0xFFFFFFF0u) + "abc"),
         [](XmlReadNode& n) {
             // One string is announced with a length of nearly 4 GiB, and three characters follow.
             std::vector<std::string> v;
             n.ReadStrings(v);
         },
         "Error : Unable to read vector.\n occured at:A.\n"},
        {"array beyond capacity", payloadDoc(le32(4) + std::string(16, '\2')),
         [](XmlReadNode& n) {
             // The fourth slot stands for memory behind the caller's storage.
             int block[4] = {0, 0, 0, 77};
             // Four values are stored for three slots: the slots are filled and 3 is returned, but
             // the reader still reports an error because data was left over.
             EXPECT_EQ(n.ReadArray(block, 3), 3u);
             EXPECT_EQ(block[3], 77);
         },
         "Error : Unable to read array.\n occured at:A.\n"},
        {"no payload at all", "<A/>\n<B/>\n",
         [](XmlReadNode& n) {
             // Old contents must not survive a failed read and pass for data, so the vector ends
             // up empty.
             std::vector<int> v{1, 2};
             n.ReadVector(v);
             EXPECT_TRUE(v.empty());
         },
         "Error : Unable to read vector.\n occured at:A.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream is(c.doc);
        XmlReader r(is);
        {
            XmlReadNode a(r, "A");
            c.read(a);
        }
        EXPECT_FALSE(r.Ok());
        // Only the start is compared, as the error text may go on after the place it names.
        EXPECT_EQ(r.ErrorText().substr(0, std::string(c.error).size()), c.error) << r.ErrorText();
    }
}

TEST(Base64Payload, FailingReaderIsLeftAloneAndTrailingTextSkipped) {
    {
        std::istringstream is("<X/>\n<A Encryption=\"BASE64\">\nAQAAAAcAAAA=</A>\n");
        XmlReader r(is);
        { XmlReadNode wrong(r, "Y"); }
        const std::string before = r.ErrorText();
        // The payload would read as the single integer 7. Since the reader has already failed on
        // the wrong name, the 9 must stay and no second complaint about the vector may be added.
        std::vector<int> v{9};
        {
            XmlReadNode a(r, "A");
            a.ReadVector(v);
        }
        EXPECT_EQ(v, std::vector<int>{9});
        EXPECT_EQ(r.ErrorText().find("Unable"), std::string::npos);
        EXPECT_EQ(r.ErrorText().substr(0, before.size()), before);
    }
    {
        // The words after the padding are not payload. They have to be skipped up to the end tag,
        // or the iterator would not find B next.
        std::istringstream is(
            "<R>\n<A Encryption=\"BASE64\">\nAQAAAAcAAAA= trailing words</A>\n<B/>\n</R>\n");
        XmlReader r(is);
        std::vector<int> v;
        {
            XmlReadNode root(r, "R");
            XmlNodeIterator it(r);
            {
                XmlReadNode a(r, "A");
                a.ReadVector(v);
            }
            it.Next();
            XmlReadNode b(r, "B");
        }
        EXPECT_TRUE(r.Ok()) << r.ErrorText();
        EXPECT_EQ(v, std::vector<int>{7});
    }
}
