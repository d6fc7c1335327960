// Definition files: fixed entries first and never saved, custom entries saved by replacing the file,
// the lookups, the kind filter, damaged files, and the organisms file.
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/testing/failing_sink.h"
#include "import/formats.h"
#include "import/mappings.h"
#include "import/organism.h"
#include "scratch_folder.h"

namespace {

using import::DefinitionFolders;
using import::Format;
using import::Formats;
using import::Mapping;
using import::Mappings;
using testing_support::FileBytes;
using testing_support::WriteBytes;

// Custom keeps its default, under which SaveCustom writes the entry; a test that wants a fixed
// entry clears the flag itself.
Format MakeFormat(const std::string& name, int source, int fileType) {
    Format f;
    f.Name = name;
    f.Source = source;
    f.FileType = fileType;
    return f;
}

Mapping MakeMapping(const std::string& name, const std::string& format) {
    Mapping m;
    m.Name = name;
    m.Format = format;
    return m;
}

// Writes a list document as a shipped file would be: the writer's declaration, CR LF line ends.
void WriteList(const std::filesystem::path& path, const XmlStreamable& list) {
    std::string error;
    // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
    // function returning void.
    ASSERT_TRUE(import::WriteDefinitionFile(
        std::make_unique<FileByteSink>(path), [&](XmlWriter& w) { list.WriteXml(w); }, &error))
        << error;
}

class DefinitionFiles : public testing::Test {
protected:
    testing_support::ScratchFolder scratch;
    // Members are initialised in the order they are declared, so scratch has to stay above
    // folders, which asks it for both paths.
    DefinitionFolders folders{scratch.Folder("program"), scratch.Folder("data")};

    // "Shared" is in both files, with Source 0 in the fixed one and 2 in the custom one, so a test
    // can tell which of the two a lookup returned. Each file also holds one format of FileType 1
    // for the filter test.
    void WriteFixedAndCustomFormats() {
        Formats fixed;
        fixed.push_back(MakeFormat("Shared", 0, 0));
        fixed.push_back(MakeFormat("Merged fixed", 0, 1));
        WriteList(folders.fixed / "FixedTarvexFormats.xml", fixed);
        Formats custom;
        custom.push_back(MakeFormat("Mine", 1, 0));
        custom.push_back(MakeFormat("Shared", 2, 0));
        custom.push_back(MakeFormat("Merged mine", 0, 1));
        WriteList(folders.custom / "CustomTarvexFormats.xml", custom);
    }
};

// The mark after the name lets a single comparison check the order of the list and the Custom flag
// of each entry.
std::vector<std::string> Names(const Formats& list) {
    std::vector<std::string> names;
    for (const Format& f : list)
        names.push_back(f.Name + (f.Custom ? " (custom)" : ""));
    return names;
}

} // namespace

TEST_F(DefinitionFiles, FixedFormatsComeFirstAndOnlyCustomOnesAreSaved) {
    WriteFixedAndCustomFormats();
    Formats formats;
    std::string errors;
    ASSERT_TRUE(formats.Load(folders, &errors)) << errors;
    // WriteFixedAndCustomFormats builds the entries of both lists alike and sets no Custom flag,
    // so the difference seen here comes from the file an entry was read from.
    EXPECT_EQ(Names(formats), (std::vector<std::string>{"Shared", "Merged fixed", "Mine (custom)",
                                                        "Shared (custom)", "Merged mine (custom)"}));
    // On a clash of names the fixed format, which comes first, is found.
    EXPECT_FALSE(formats.Find("Shared").Custom);
    EXPECT_EQ(formats.Find("Shared").Source, 0);
    // The index counts over the joined list: two fixed formats come first, so the first custom one
    // has index 2. Names are compared with case, and an unknown one gives -1.
    EXPECT_EQ(formats.IndexOf("Mine"), 2);
    EXPECT_EQ(formats.IndexOf("mine"), -1);
    EXPECT_FALSE(formats.Contains("Absent"));
    try {
        formats.Find("Absent");
        // Reached only if Find returns instead of throwing; without it the test would pass with no
        // exception at all.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Error in mapping: format not found!");
    }

    formats.push_back(MakeFormat("New", 0, 2));
    std::string error;
    ASSERT_TRUE(formats.SaveCustom(folders, &error)) << error;
    Formats again;
    ASSERT_TRUE(again.Load(folders, &errors)) << errors;
    // Had SaveCustom written the fixed formats too, they would come back a second time, marked as
    // custom.
    EXPECT_EQ(Names(again),
              (std::vector<std::string>{"Shared", "Merged fixed", "Mine (custom)", "Shared (custom)",
                                        "Merged mine (custom)", "New (custom)"}));
    // The shipped file is never written, and the custom one holds text-mode line ends.
    const std::string custom = FileBytes(folders.custom / "CustomTarvexFormats.xml");
    EXPECT_EQ(custom.find("Merged fixed"), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this tests how the
    // file begins.
    EXPECT_EQ(custom.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Formats>\r\n", 0), 0u);
}

TEST_F(DefinitionFiles, KindFilterKeepsListOrder) {
    WriteFixedAndCustomFormats();
    Formats formats;
    formats.Load(folders);
    // Filter 1 picks the two formats of FileType 1, one from each file, in the order of the full
    // list.
    EXPECT_EQ(Names(Formats(formats, 1)), (std::vector<std::string>{"Merged fixed", "Merged mine (custom)"}));
    // The three formats of FileType 0 differ in Source: filter 3 takes "Mine" with 1 and the
    // custom "Shared" with 2, but leaves out the fixed "Shared" with 0.
    EXPECT_EQ(Names(Formats(formats, 3)), (std::vector<std::string>{"Mine (custom)", "Shared (custom)"}));
    EXPECT_TRUE(Formats(formats, 7).empty());
}

TEST_F(DefinitionFiles, MissingFilesAreNoErrorAndAnEmptySaveWritesAnEmptyList) {
    Formats formats;
    // This entry must be gone after Load, which shows that loading replaces the list even when
    // there is no file to read.
    formats.push_back(MakeFormat("stale", 0, 0));
    std::string errors;
    EXPECT_TRUE(formats.Load(folders, &errors));
    EXPECT_TRUE(formats.empty());
    EXPECT_TRUE(errors.empty());
    // Unknown folders read nothing and write nothing.
    EXPECT_TRUE(formats.Load(DefinitionFolders{}, &errors));
    std::string error;
    // Loading from unknown folders succeeds with nothing read, but saving there has to fail with a
    // text, since the user's entries would otherwise be lost without notice.
    EXPECT_FALSE(formats.SaveCustom(DefinitionFolders{}, &error));
    EXPECT_FALSE(error.empty());

    formats.push_back(MakeFormat("fixed", 0, 0));
    // With its only entry marked as fixed, the list has nothing to save, yet the file is still
    // written, with an empty root element.
    formats.back().Custom = false;
    ASSERT_TRUE(formats.SaveCustom(folders, &error)) << error;
    EXPECT_EQ(FileBytes(folders.custom / "CustomTarvexFormats.xml"),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Formats/>\r\n");
}

TEST_F(DefinitionFiles, MappingsAreFoundByNameAndFormat) {
    Mappings fixed;
    // Both files use the mapping name "Standard", each for another format, so only name and format
    // together pick out one mapping.
    fixed.push_back(MakeMapping("Standard", "GenePix"));
    WriteList(folders.fixed / "FixedTarvexMappings.xml", fixed);
    Mappings custom;
    custom.push_back(MakeMapping("Standard", "ScanArray"));
    WriteList(folders.custom / "CustomTarvexMappings.xml", custom);

    Mappings mappings;
    ASSERT_TRUE(mappings.Load(folders));
    ASSERT_EQ(mappings.size(), 2u);
    EXPECT_FALSE(mappings[0].Custom);
    EXPECT_TRUE(mappings[1].Custom);
    EXPECT_TRUE(mappings.Find("Standard", "ScanArray").Custom);
    EXPECT_TRUE(mappings.Contains("Standard", "GenePix"));
    EXPECT_FALSE(mappings.Contains("Standard", "Other"));
    // Contains answers false for an unknown pair, whereas Find throws, so a caller unsure of the
    // pair has to ask first.
    EXPECT_THROW(mappings.Find("Standard", "Other"), std::out_of_range);

    mappings.push_back(MakeMapping("Extra", "GenePix"));
    std::string error;
    ASSERT_TRUE(mappings.SaveCustom(folders, &error)) << error;
    Mappings again;
    again.Load(folders);
    // Two mappings were loaded and one added; a fixed mapping saved by mistake would make this
    // four.
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[2].Name, "Extra");
    EXPECT_EQ(FileBytes(folders.fixed / "FixedTarvexMappings.xml").find("Extra"), std::string::npos);
}

TEST_F(DefinitionFiles, DamagedCustomFileKeepsWhatWasReadAndSaysWhere) {
    WriteFixedAndCustomFormats();
    const auto path = folders.custom / "CustomTarvexFormats.xml";
    std::string bytes = FileBytes(path);
    // Cut the file inside its second format.
    const std::size_t second = bytes.find("<Format ", bytes.find("<Format ") + 1);
    WriteBytes(path, bytes.substr(0, second + 40));
    Formats formats;
    std::string errors;
    EXPECT_FALSE(formats.Load(folders, &errors));
    // Load reports failure but keeps what it has: both fixed formats, from the undamaged file, and
    // "Mine", which was complete before the cut. The cut format itself is not added.
    EXPECT_EQ(Names(formats), (std::vector<std::string>{"Shared", "Merged fixed", "Mine (custom)"}));
    EXPECT_NE(errors.find("CustomTarvexFormats.xml"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Error : "), std::string::npos) << errors;
}

// "Read the table only" is 0 or 1: any other text is a damaged file, told as such, not read as either.
TEST_F(DefinitionFiles, ATableOnlyFlagOtherThanZeroOrOneIsADamagedFile) {
    Formats custom;
    custom.push_back(MakeFormat("Archive table", 0, 1));
    // Setting the flag makes the writer store "1", which gives the loop below a known piece of
    // text to exchange.
    custom.back().SkipDescription = true;
    WriteList(folders.custom / "CustomTarvexFormats.xml", custom);
    const std::string bytes = FileBytes(folders.custom / "CustomTarvexFormats.xml");
    const std::string flag = "SkipDescription=\"1\"";
    // Without this check a missing flag would make find return npos, and the replace below would
    // throw instead of showing the document.
    ASSERT_NE(bytes.find(flag), std::string::npos) << bytes;
    // Only the exact texts "0" and "1" pass. The others cover a wrong number, a sign, a word, a
    // number too large for a double, no text, and a leading blank.
    for (const char* stored : {"0", "1", "2", "-1", "yes", "1e999", "", " 1"}) {
        SCOPED_TRACE(stored);
        // Each round starts again from the untouched bytes, since the flag text is gone once it
        // has been replaced.
        std::string changed = bytes;
        changed.replace(changed.find(flag), flag.size(), std::string("SkipDescription=\"") + stored + "\"");
        WriteBytes(folders.custom / "CustomTarvexFormats.xml", changed);
        Formats formats;
        std::string errors;
        const bool flagText = std::string(stored) == "0" || std::string(stored) == "1";
        // flagText is the expected result of the load as well as the choice between the checks
        // that follow.
        ASSERT_EQ(formats.Load(folders, &errors), flagText) << errors;
        if (flagText) {
            ASSERT_EQ(formats.size(), 1u);
            EXPECT_EQ(formats[0].SkipDescription, std::string(stored) == "1");
            continue;
        }
        EXPECT_NE(errors.find("CustomTarvexFormats.xml"), std::string::npos) << errors;
        // The message quotes the stored text as it stands, so the blank in " 1" shows up and an
        // empty value appears as two quotation marks.
        EXPECT_NE(errors.find("Attribute \"SkipDescription\" must be 0 or 1, not \"" + std::string(stored) + "\"."),
                  std::string::npos)
            << errors;
    }
}

TEST_F(DefinitionFiles, AFailedSaveLeavesTheOldFileAsItWas) {
    Formats formats;
    formats.push_back(MakeFormat("Old", 0, 0));
    ASSERT_TRUE(formats.SaveCustom(folders));
    const auto path = folders.custom / "CustomTarvexFormats.xml";
    const std::string old = FileBytes(path);
    // The 200 added formats make the new content far longer than the old, so a file replaced in
    // part could not pass for the old one.
    for (int i = 0; i < 200; ++i)
        formats.push_back(MakeFormat("New " + std::to_string(i), 0, 0));

    bool saved = false;
    int failures = 0;
    // Each round moves the failure point on by one and saves again, until a save gets through. The
    // limit only ends the loop should that never happen, and the check of saved after it then
    // fails.
    for (int failAt = 1; !saved && failAt < 1000; ++failAt) {
        SCOPED_TRACE(failAt);
        std::string error;
        // The failing sink wraps a real file sink on the same path, so what is tested is the
        // effect on the stored file.
        saved = formats.SaveCustom(
            std::make_unique<testing_support::FailingSink>(failAt, std::make_unique<FileByteSink>(path)),
            &error);
        if (!saved) {
            ++failures;
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(FileBytes(path), old);
            // No temporary file stays behind.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folders.custom),
                                    std::filesystem::directory_iterator()),
                      1);
        }
    }
    EXPECT_TRUE(saved);
    // Without at least one failed save, the checks inside the loop would never have run.
    EXPECT_GT(failures, 0);
    Formats back;
    back.Load(folders);
    // The last save went through whole: the old format and the 200 new ones.
    EXPECT_EQ(back.size(), 201u);
}

TEST_F(DefinitionFiles, OrganismsComeFromTheDataFolderOnceSaved) {
    import::Organisms shipped;
    // At this point only the fixed folder has an organisms file, so the first load has to fall
    // back on it.
    shipped.push_back({});
    shipped.back().ScientificName = "Homo sapiens";
    WriteList(folders.fixed / "TarvexOrganisms.xml", shipped);

    import::Organisms organisms;
    ASSERT_TRUE(organisms.Load(folders));
    ASSERT_EQ(organisms.size(), 1u);
    EXPECT_TRUE(organisms.Contains("Homo sapiens"));
    EXPECT_FALSE(organisms.Contains("homo sapiens"));
    EXPECT_THROW(organisms.Find("Mus musculus"), std::out_of_range);

    organisms.push_back({});
    organisms.back().ScientificName = "Mus musculus";
    ASSERT_TRUE(organisms.Save(folders));
    EXPECT_TRUE(std::filesystem::exists(folders.custom / "TarvexOrganisms.xml"));
    // Save writes the data folder's file and leaves the shipped one without the new organism.
    EXPECT_EQ(FileBytes(folders.fixed / "TarvexOrganisms.xml").find("Mus"), std::string::npos);
    import::Organisms again;
    ASSERT_TRUE(again.Load(folders));
    // Once the data folder has a file, it is read in place of the shipped one. Were the two joined
    // as for formats, "Homo sapiens" would be there twice and the lists would differ.
    EXPECT_EQ(again, organisms);
}
