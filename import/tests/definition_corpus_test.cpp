// Damaged definition and setup files: stored truncated and garbled files, every cut and many byte flips of
// good documents, read by each definition reader; every read ends cleanly, the damaged ones with an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include "foundation/text_file.h"
#include "import/experiment_design.h"
#include "import/formats.h"
#include "import/mappings.h"
#include "import/organism.h"
#include "import/xml_text.h"

namespace {

// The factory gives a test a fresh object for each read, so nothing left over from one document
// can change the outcome of the next.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<XmlStreamable>()> make;
};

// The order is shared with GoodDocuments: the tests read docs[k] with Kinds()[k], so a new kind
// has to go into the same place in both lists.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"Formats", [] { return std::make_unique<import::Formats>(); }},
        {"Mappings", [] { return std::make_unique<import::Mappings>(); }},
        {"Organisms", [] { return std::make_unique<import::Organisms>(); }},
        {"ExperimentDesign", [] { return std::make_unique<import::ExperimentDesign>(); }},
    };
    return kinds;
}

struct Outcome {
    bool ok;
    std::string error;
};

// Reads stored bytes as the definition files are read: text mode, then the XML reader.
Outcome ReadStored(const std::string& bytes, XmlStreamable& object) {
    auto in = TextFileInput::FromBytes(bytes);
    XmlReader reader(in->Stream());
    object.ReadXml(reader);
    // A read counts as good only when the reader and its stream are both in order; the error text
    // is handed on either way.
    return {reader.Ok() && reader.StreamOk(), reader.ErrorText()};
}

std::string Stored(const XmlStreamable& object) {
    std::string bytes;
    TextFileOutput out(std::make_unique<StringByteSink>(bytes));
    {
        // The inner block destroys the writer before Commit, so anything its destructor still
        // writes goes out ahead of the commit.
        XmlWriter w(out.Stream());
        object.WriteXml(w);
    }
    out.Commit();
    return bytes;
}

// One good document of each kind, with every optional part present.
std::vector<std::string> GoodDocuments() {
    import::Formats formats;
    for (int source = 0; source < 3; ++source) {
        import::Format f;
        f.Name = "F" + std::to_string(source);
        f.Source = source;
        f.FileType = source == 0 ? 1 : 0;
        f.ExperimentColumns = {1, 2};
        f.DataColumns.resize(2);
        formats.push_back(f);
    }
    import::Mappings mappings;
    mappings.push_back({});
    mappings[0].TextColumns.resize(1);
    mappings[0].ValueColumns.resize(1);
    mappings[0].ValueColumns[0].Presences.resize(2);
    import::Organisms organisms;
    organisms.push_back({});
    organisms[0].InfoNames = {"a", "b"};
    organisms[0].InfoValues = {"1", "2"};
    import::ExperimentDesign design;
    // A whole format document becomes the text of one element here, so the design also holds
    // escaped markup for the cuts and flips to hit.
    design.Format = import::WriteXmlText(formats[0]);
    design.Descriptions.resize(2);
    design.Descriptions[0].Contents = {"x", "y"};
    design.SessionVars = {{"v", "1"}};
    return {Stored(formats), Stored(mappings), Stored(organisms), Stored(design)};
}

std::vector<std::filesystem::path> CorpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TARVEX_TEST_DATA) / "tests" / "corpus"))
        files.push_back(entry.path());
    // A directory iterator gives entries in no fixed order; sorting keeps the order of the test
    // cases the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

class StoredCorpus : public testing::TestWithParam<std::filesystem::path> {};

} // namespace

TEST_P(StoredCorpus, EveryReaderFailsCleanly) {
    // Binary mode hands over the stored bytes unchanged; the text-mode handling is left to
    // ReadStored.
    std::ifstream in(GetParam(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        auto object = kind.make();
        Outcome outcome;
        ASSERT_NO_THROW(outcome = ReadStored(bytes, *object));
        // Each corpus file has to fail with each of the four readers, so a document that is good
        // for even one kind cannot go into the folder.
        EXPECT_FALSE(outcome.ok);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StoredCorpus, testing::ValuesIn(CorpusFiles()),
                         [](const testing::TestParamInfo<std::filesystem::path>& param) {
                             std::string name = param.param.stem().string();
                             // Test names may hold only letters, digits and underscores, and must
                             // be unique: "a-b.xml" and "a_b.xml" would both become "a_b" and
                             // clash.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(DefinitionCorpus, EveryCutOfAGoodDocumentFails) {
    const std::vector<std::string> docs = GoodDocuments();
    for (std::size_t k = 0; k < docs.size(); ++k) {
        SCOPED_TRACE(Kinds()[k].name);
        const std::string& doc = docs[k];
        {
            auto object = Kinds()[k].make();
            // The uncut document has to read well first, or the failures of its cuts would prove
            // nothing.
            const Outcome whole = ReadStored(doc, *object);
            ASSERT_TRUE(whole.ok) << whole.error;
        }
        // The last root end tag begins at the final "</".
        const std::size_t lastEnd = doc.rfind("</");
        // Cut 0 is the empty document, and the cut at lastEnd lacks just the root end tag and what
        // follows it. Cuts inside that tag are not tried.
        for (std::size_t cut = 0; cut <= lastEnd; ++cut) {
            auto object = Kinds()[k].make();
            const Outcome outcome = ReadStored(doc.substr(0, cut), *object);
            EXPECT_FALSE(outcome.ok) << "cut at " << cut;
        }
    }
}

TEST(DefinitionCorpus, ByteFlipsNeverBreakTheReaders) {
    const std::vector<std::string> docs = GoodDocuments();
    const unsigned seed = 4711;
    // The standard fixes the output of mt19937, and the plain remainder avoids distributions,
    // whose results differ between libraries, so the seed in the trace is enough to repeat a
    // failure.
    std::mt19937 random(seed);
    const char replacements[] = {'<', '>', '/', '"', '=', '&', '\0', '\n', 'x', '\xFF'};
    for (std::size_t k = 0; k < docs.size(); ++k) {
        SCOPED_TRACE(testing::Message() << Kinds()[k].name << ", seed " << seed);
        for (int round = 0; round < 400; ++round) {
            std::string doc = docs[k];
            // Two flips can hit the same byte, or put in the character already there, so a
            // document may stay good. That is why the outcome is not checked, only that nothing is
            // thrown.
            for (int flips = 0; flips < 3; ++flips)
                doc[random() % doc.size()] = replacements[random() % sizeof replacements];
            auto object = Kinds()[k].make();
            EXPECT_NO_THROW(ReadStored(doc, *object)) << "round " << round;
        }
    }
}
