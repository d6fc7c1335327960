// Damaged documents: stored truncated and garbled files, and every cut and many byte flips of a good one,
// read by a document reader of every kind of content; each read ends cleanly with an error or success.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "foundation/base64.h"
#include "foundation/matrix2d.h"
#include "foundation/text_file.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace {

// Builds one small document in memory, damages it, and checks that reading it back always yields a
// verdict. WriteSample turns a Sample into stored bytes and ReadSample turns bytes back into a
// Sample plus error text. ExpectCleanVerdict wraps ReadSample for input that may or may not still
// be readable. The cut and byte-flip tests start from the document of Good, while the
// parameterized test takes its bytes from stored files.
struct Sample {
    int version = 0;
    std::vector<float> layer;
    std::vector<std::string> names;
    std::string program;
    std::vector<int> items;
    bool operator==(const Sample& o) const {
        return version == o.version && layer == o.layer && names == o.names && program == o.program &&
               items == o.items;
    }
};

std::string WriteSample(const Sample& s) {
    // The inner scope closes the nodes and the writer before the stream's text is taken; otherwise
    // the end tags could be missing.
    std::ostringstream os;
    {
        XmlWriter w(os);
        XmlWriteNode root(w, "Session");
        root.WriteAttribute("Version", s.version);
        {
            XmlWriteNode l(w, "Layer");
            l.WriteVector(s.layer);
        }
        {
            XmlWriteNode n(w, "Names");
            n.WriteStrings(s.names);
        }
        {
            XmlWriteNode p(w, "Program");
            p.WriteAttribute("SizeHint", static_cast<unsigned>(s.program.size()));
            p.WriteText(s.program);
        }
        // The matrix is not part of Sample, so the comparison never sees it; it only gives the
        // reader one more kind of content to parse.
        Matrix2D<double> m(2, 2);
        for (int i = 0; i < 4; ++i)
            m.Data()[i] = i;
        m.Write(w);
        XmlWriteNode items(w, "Items");
        for (int v : s.items) {
            XmlWriteNode item(w, "Item");
            item.WriteAttribute("v", v);
        }
    }
    // As stored on disk.
    std::string crlf;
    // Each LF gains a CR, so "a\nb" is stored as four bytes; the text input has to undo this for
    // the program text to compare equal.
    for (char c : os.str()) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// The entry point a fuzzer can feed: stored bytes in, what was read and the reader's verdict out.
bool ReadSample(const std::string& bytes, Sample& s, std::string& errors) {
    auto in = TextFileInput::FromBytes(bytes);
    XmlReader r(in->Stream());
    {
        // The root node must go out of scope before the verdict is taken, because closing nodes
        // can still add errors.
        XmlReadNode root(r, "Session");
        root.ReadAttribute("Version", s.version);
        for (XmlNodeIterator it(r); it.More(); it.Next()) {
            const std::string name(r.PendingName());
            if (name == "Layer") {
                XmlReadNode n(r, name);
                n.ReadVector(s.layer);
            } else if (name == "Names") {
                XmlReadNode n(r, name);
                n.ReadStrings(s.names);
            } else if (name == "Program") {
                XmlReadNode n(r, name);
                unsigned hint = 0;
                // In a damaged document the hint can be missing or any number, so ReadText must
                // still stop at the end tag.
                n.ReadAttribute("SizeHint", hint);
                s.program = n.ReadText(hint);
            } else if (name == "Matrix2D") {
                Matrix2D<double> m;
                m.Read(r);
            } else if (name == "Items") {
                XmlReadNode n(r, name);
                for (XmlNodeIterator items(r); items.More(); items.Next()) {
                    XmlReadNode item(r, "Item");
                    // An item whose value is missing or does not convert is still added, as 0.
                    int v = 0;
                    item.ReadAttribute("v", v);
                    s.items.push_back(v);
                }
            } else {
                r.SkipElement();
            }
        }
    }
    errors = r.ErrorText();
    return r.Ok();
}

void ExpectCleanVerdict(const std::string& bytes) {
    Sample s;
    std::string errors;
    // Success is a valid outcome too: a flipped digit can leave a well-formed document with
    // another value.
    if (!ReadSample(bytes, s, errors)) {
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.rfind("Error : ", 0), 0u) << errors;
    }
    // Whatever was read is bounded by what the bytes could hold.
    EXPECT_LE(s.layer.size() * sizeof(float), bytes.size());
    // A damaged count must not inflate the result: 1000 stored bytes allow at most 250 names.
    EXPECT_LE(s.names.size() * 4, bytes.size());
}

Sample Good() {
    Sample s;
    s.version = 3;
    // Most thirds have no exact binary form, so a layer stored with rounding would fail the exact
    // comparison.
    for (int i = 0; i < 40; ++i)
        s.layer.push_back(static_cast<float>(i) / 3.0f);
    s.names = {"Gene 1", "caf\xC3\xA9", ""};
    // Leading blanks, a line end and the characters & and < each need care in storing to come back
    // unchanged.
    s.program = "  x = 1;\n  y = x & 2 < 3";
    s.items = {4, -5, 6};
    return s;
}

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(TARVEX_TEST_DATA) /
                                                             "tests" / "corpus" / "xml"))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting keeps the test order stable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(XmlCorpus, GoodDocumentReadsBack) {
    const Sample good = Good();
    Sample s;
    std::string errors;
    ASSERT_TRUE(ReadSample(WriteSample(good), s, errors)) << errors;
    EXPECT_EQ(s, good);
}

TEST(XmlCorpus, EveryCutEndsCleanly) {
    const std::string bytes = WriteSample(Good());
    // Lengths run from the empty document to one byte short of the whole.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        ExpectCleanVerdict(bytes.substr(0, n));
    }
}

TEST(XmlCorpus, ByteFlipsEndCleanly) {
    const std::string bytes = WriteSample(Good());
    const unsigned seed = 20240611;
    // The generator's sequence is fixed by the standard, but each round depends on the draws
    // before it, so repeating one means running from round 0.
    std::mt19937 rng(seed);
    SCOPED_TRACE(seed);
    const char interesting[] = {'<', '>', '"', '/', '=', '&', '\r', '\n', ' ', '\0', '\xFF', 'A'};
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = bytes;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            const std::size_t at = rng() % damaged.size();
            // The array has no terminator, so sizeof counts exactly its 12 characters, the listed
            // zero byte included.
            damaged[at] = rng() % 2 ? interesting[rng() % sizeof interesting] : static_cast<char>(rng());
        }
        SCOPED_TRACE(round);
        ExpectCleanVerdict(damaged);
    }
}

class XmlCorpusFile : public ::testing::TestWithParam<std::string> {};

TEST_P(XmlCorpusFile, StoredDamagedFileEndsCleanly) {
    std::ifstream in(std::filesystem::path(TARVEX_TEST_DATA) / "tests" / "corpus" / "xml" / GetParam(),
                     std::ios::binary);
    ASSERT_TRUE(in.is_open());
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    Sample s;
    std::string errors;
    // Each stored file is damaged: the reader must say so.
    EXPECT_FALSE(ReadSample(bytes, s, errors));
    EXPECT_EQ(errors.rfind("Error : ", 0), 0u) << errors;
    ExpectCleanVerdict(bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, XmlCorpusFile, ::testing::ValuesIn(CorpusFiles()), [](const auto& file) {
    std::string n = file.param;
    // Test names may hold only letters, digits and underscores, so "a-b.xml" becomes "a_b_xml";
    // file names differing only in punctuation would collide.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});
