// Tests of the definition texts: names listed, formats and mappings taken into the custom files.
#include "import/engine/definition_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/testing/temp_dir.h"
#include "script/core/error.h"

namespace {

// Sets up the two definition folders: the program's, holding one format named "Fixed one", and the
// user's, without custom files. The functions under test write to the latter.
class DefinitionTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders.fixed = testing_support::TestTempDir() / "program";
        folders.custom = testing_support::TestTempDir() / "data";
        std::filesystem::create_directories(folders.fixed);
        std::filesystem::create_directories(folders.custom);
        // Custom files left in the folder would add their definitions to the expected lists.
        // Without them, the first text added also has to create its file.
        std::filesystem::remove(folders.custom / import::kCustomFormatsFile);
        std::filesystem::remove(folders.custom / import::kCustomMappingsFile);
        import::Formats fixed;
        fixed.push_back(NamedFormat("Fixed one"));
        std::ofstream(folders.fixed / import::kFixedFormatsFile) << import::XmlText(fixed);
    }
    static import::Format NamedFormat(const std::string& name, const std::string& description = "") {
        import::Format f;
        f.Name = name;
        f.Description = description;
        return f;
    }
    static import::Mapping NamedMapping(const std::string& name, const std::string& format) {
        import::Mapping m;
        m.Name = name;
        m.Format = format;
        return m;
    }
    // Gives an empty string when the file does not exist, so compare it with known content.
    std::string CustomFile(const char* file) const {
        std::ifstream in(folders.custom / file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    import::DefinitionFolders folders;
};

TEST_F(DefinitionTextsTest, FormatsReplacedByNameOrAppended) {
    import::AddFormatText(import::XmlText(NamedFormat("Mine", "first")), folders);
    import::AddFormatText(import::XmlText(NamedFormat("Other")), folders);
    import::AddFormatText(import::XmlText(NamedFormat("Mine", "second")), folders);
    import::Formats formats;
    // Three texts were added but two custom formats remain: the second "Mine" took the place of
    // the first, ahead of "Other". The fixed format is listed before them.
    ASSERT_TRUE(formats.Load(folders));
    EXPECT_EQ(import::FormatNames(formats), "Fixed one\tMine\tOther");
    EXPECT_EQ(formats.Find("Mine").Description, "second");

    // A text that does not read changes nothing.
    const std::string before = CustomFile(import::kCustomFormatsFile);
    try {
        import::AddFormatText("<Format Name=\"x\"><Broken", folders);
        // FAIL records the failure and returns from the test. It throws nothing, so the handler
        // below does not catch it.
        FAIL() << "accepted";
    } catch (const KError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("\nError in format format."), std::string::npos) << text;
        // Some text must precede this line of the message. The check before it is needed too,
        // since a failed search returns npos, which is also greater than 0.
        EXPECT_GT(text.find("\nError in format format."), 0u);
    }
    EXPECT_EQ(CustomFile(import::kCustomFormatsFile), before);
}

TEST_F(DefinitionTextsTest, MappingsIdentifiedByNameAndFormat) {
    import::AddMappingText(import::XmlText(NamedMapping("M", "A")), folders);
    import::AddMappingText(import::XmlText(NamedMapping("M", "B")), folders);
    import::AddMappingText(import::XmlText(NamedMapping("N", "b")), folders);
    import::AddMappingText(import::XmlText(NamedMapping("M", "A")), folders);
    import::Mappings mappings;
    ASSERT_TRUE(mappings.Load(folders));
    // Four texts leave three mappings. (M, A) came twice and was replaced, while (M, B) shares
    // just the name and stays separate.
    ASSERT_EQ(mappings.size(), 3u);
    // The mappings of a format, compared without regard to case.
    EXPECT_EQ(import::MappingNamesOf(mappings, "B"), "M\tN");
    EXPECT_EQ(import::MappingNamesOf(mappings, "a"), "M");
    // A format without mappings gives an empty text, not an error.
    EXPECT_EQ(import::MappingNamesOf(mappings, "C"), "");
    EXPECT_THROW(import::AddMappingText("<Mapping", folders), KError);
    try {
        import::AddMappingText("garbage", folders);
    } catch (const KError& e) {
        EXPECT_STREQ(e.what(), "Error in profile format.\n");
    }
}

TEST_F(DefinitionTextsTest, DamagedCustomFileIsNotOverwritten) {
    // Breaks off inside a tag, so the file cannot be parsed.
    const std::string damaged =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Formats>\n<Format Name=\"a\"";
    std::ofstream(folders.custom / import::kCustomFormatsFile) << damaged;
    // The text added is valid; the failure is due to the existing file. Writing a fresh one would
    // lose whatever the user could still recover from it.
    EXPECT_THROW(import::AddFormatText(import::XmlText(NamedFormat("New")), folders), KError);
    EXPECT_EQ(CustomFile(import::kCustomFormatsFile), damaged);
}

TEST(DefinitionTextsPlainTest, DeclarationAndText) {
    EXPECT_EQ(import::XmlDeclarationText(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
    // The tag is left open so that the check covers the declaration and the root's name but not
    // what follows them.
    EXPECT_EQ(import::XmlText(import::Formats()).rfind(import::XmlDeclarationText() + "<Formats", 0), 0u);
}

} // namespace
