// Stored forms of information tables: the "Table" element with its checks, entry flags and text files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/program.h"
#include "script/core/session_lookup.h"
#include "session/table_info.h"
#include "session_test_support.h"

using session::KTableInfo;

using namespace testing_support;

namespace {

// The inner block ends the writer's life before the stream is read, so anything its destructor
// still puts out is part of the returned text.
std::string Written(const KTableInfo& t) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        t.WriteXml(w);
    }
    return os.str();
}

// Reads the text into t as it stands, so fields that t already has take part in the result. An
// empty return means success; otherwise it is the reader's error text, which the tests search for
// their message.
std::string ReadInto(KTableInfo& t, const std::string& text) {
    std::istringstream is(text);
    XmlReader r(is);
    t.ReadXml(r);
    return r.Ok() ? std::string() : r.ErrorText();
}

// Stands in for a session with fixed numbers of rows and columns. It knows no variables or
// programs, so a table read against it can learn nothing but the two sizes.
class Sizes : public SessionLookup {
public:
    Sizes(std::uint32_t rows, std::uint32_t columns) : rows_(rows), columns_(columns) {}
    std::uint32_t EntryCount(bool rows) const override { return rows ? rows_ : columns_; }
    script::VariableRecord* FindVariable(std::string_view) const override { return nullptr; }
    bool FindProgram(int, script::KProgram&) const override { return false; }

private:
    std::uint32_t rows_, columns_;
};

// Gives the table three entries and two fields whose texts are awkward to store: markup characters
// in a title and tabs in the values.
void FillGenes(KTableInfo& t) {
    t.Resize(3);
    t.SetEntryWord("Gene");
    t.SetFileName("genes.txt");
    t.SetPopupTemplate("Key: <:J:Internal Entry:>");
    t.AddField("Name");
    // The title holds &, < and >, which XML must escape, so a round trip shows both the escaping
    // and its reversal.
    t.AddField("Desc & <notes>");
    const char* names[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < 3; ++i) {
        t.SetValue(0, i, names[i]);
        t.SetValue(1, i, std::string("d\t") + names[i]);
    }
    // The key is set once the values a, b and c are in place, because a key field must hold
    // distinct values.
    t.SetKeyField(0);
    t.SetHasTimes(true);
    // 90061 seconds are 86400 + 3600 + 60 + 1, so each part of the formatted time is 1.
    t.SetTime(1, 90061);
}

// A directory that lives as long as the object and is deleted with all its contents. Its name
// joins the run's random seed and the running test's name. Construct it inside a test body, since
// current_test_info() is null when no test is running.
class TempDir {
public:
    TempDir() {
        path_ = std::filesystem::temp_directory_path() /
                ("tarvex_session_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Binary mode keeps "\r\n" as written on platforms whose text mode would translate it. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string FileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

} // namespace

TEST(TableXml, RoundTripKeepsFieldsTimesKeyAndTexts) {
    KTableInfo source;
    FillGenes(source);
    KTableInfo back;
    ASSERT_EQ(ReadInto(back, Written(source)), "");
    EXPECT_EQ(back.Count(), 3u);
    EXPECT_EQ(back.EntryWord(), "Gene");
    EXPECT_EQ(back.FileName(), "genes.txt");
    EXPECT_EQ(back.PopupTemplate(), "Key: <:J:Internal Entry:>");
    ASSERT_EQ(back.GetFieldCount(), 2);
    EXPECT_EQ(back.GetField(1).title, "Desc & <notes>");
    EXPECT_EQ(back.GetField(1).values, source.GetField(1).values);
    EXPECT_EQ(back.GetKeyFieldIndex(), 0);
    // Looking a value up shows that the key works after reading, beyond its field number having
    // been restored: "c" is the value of entry 2.
    EXPECT_EQ(back.FindKey("c"), 2);
    EXPECT_TRUE(back.HasTimes());
    EXPECT_EQ(back.GetTime(1), 90061);
    EXPECT_EQ(back.TimeField().values[1], "001d 01:01:01");
    // Internal names are the zero-based entry numbers padded to four digits, so the third entry is
    // "0002".
    EXPECT_EQ(back.InternalField().values[2], "0002");
}

TEST(TableXml, EmptyTableStoresTheLargestSizeAndAlwaysATimeElement) {
    KTableInfo empty;
    const std::string text = Written(empty);
    // Size holds the entry count less one. For three entries it is 2, and for none 0 - 1 wraps
    // round in 32 bits to 4294967295; reading adds the one back and arrives at 0.
    EXPECT_NE(text.find("<Table Size=\"4294967295\" Name=\"\" Filename=\"\">"), std::string::npos) << text;
    // "Time" with Value 0 and a payload of count 0.
    EXPECT_NE(text.find("<Time Value=\"0\" Encryption=\"BASE64\">\nAAAAAA==</Time>"), std::string::npos)
        << text;
    KTableInfo back;
    // Reading adds to the fields a table has and does not clear them, so this one must still be
    // there although the stored table has none.
    back.AddField("Kept");
    ASSERT_EQ(ReadInto(back, text), "");
    EXPECT_EQ(back.Count(), 0u);
    EXPECT_EQ(back.GetFieldCount(), 1);
}

TEST(TableXml, FieldsAlreadyPresentStayInFront) {
    KTableInfo source;
    FillGenes(source);
    KTableInfo back;
    back.AddField("Before");
    ASSERT_EQ(ReadInto(back, Written(source)), "");
    ASSERT_EQ(back.GetFieldCount(), 3);
    EXPECT_EQ(back.GetField(0).title, "Before");
    // The stored table has no values for this field. When reading brings the count to three, its
    // entries are filled with the internal name and "_internal".
    EXPECT_EQ(back.GetField(0).values[2], "0002_internal");
    EXPECT_EQ(back.GetField(1).title, "Name");
}

TEST(TableXml, DamagedSizesAreReaderErrors) {
    KTableInfo good;
    FillGenes(good);
    const std::string text = Written(good);
    // Swaps the first occurrence of a piece of the good document. The piece must be there: with no
    // match, find gives npos and replace throws std::out_of_range.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // The first field's payload for two values "a", "b" instead of three.
    KTableInfo two;
    two.Resize(2);
    two.AddField("Name");
    two.SetValue(0, 0, "a");
    two.SetValue(0, 1, "b");
    const std::string twoText = Written(two);
    // The payload runs from just after the line break that follows the opening tag up to the
    // closing tag. Both searches take the first match, so this is the "Name" field.
    const std::string twoPayload =
        twoText.substr(twoText.find("\n", twoText.find("<TextField ")) + 1,
                       twoText.find("</TextField>") - twoText.find("\n", twoText.find("<TextField ")) - 1);
    const std::string threePayload =
        text.substr(text.find("\n", text.find("<TextField ")) + 1,
                    text.find("</TextField>") - text.find("\n", text.find("<TextField ")) - 1);
    // Each case spoils one number or payload and expects its own message. Because Size is the
    // count less one, 4000000000 asks for 4000000001 entries, 3 asks for 4, and 1 asks for 2 while
    // the stored times still number 3. With rowTable set, the table is tied to the session's rows
    // and its count must match theirs.
    struct Case {
        const char* name;
        std::string document;
        bool rowTable;
        std::string error;
    } cases[] = {
        {"size beyond every session", replaced("Size=\"2\"", "Size=\"4000000000\""), false,
         "A table of the session cannot hold 4000000001 entries; it holds at most 4194304."},
        {"size of another session", replaced("Size=\"2\"", "Size=\"3\""), true,
         "The table has 4 entries where the session has 3."},
        {"field shorter than the entries", replaced(threePayload, twoPayload), false,
         "The field \"Name\" holds 2 values for 3 entries."},
        {"times of fewer entries", replaced("Size=\"2\"", "Size=\"1\""), false,
         "The table holds 3 times for 2 entries."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTableInfo t;
        if (c.rowTable) t.SetAxis(true);
        // Rows and columns differ, so "the session has 3" in the message proves that the row count
        // was the one asked for.
        Sizes sizes(3, 5);
        // The scope is declared after the sizes it refers to and is therefore destroyed before
        // them. It has to be in place while ReadInto runs.
        ScopedSessionLookup scope(sizes);
        const std::string error = ReadInto(t, c.document);
        EXPECT_NE(error.find("Error : " + c.error), std::string::npos) << error;
        // A failed read leaves the table empty, with no entries and no half-read fields.
        EXPECT_EQ(t.Count(), 0u);
        EXPECT_EQ(t.GetFieldCount(), 0);
    }
}

TEST(TableXml, RepeatedKeyValuesDropTheKey) {
    KTableInfo source;
    FillGenes(source);
    // The key is taken off before the second "a" is set, and the stored text is then altered to
    // claim field 0 as key. Reading thus meets a key field with the values a, b, a.
    source.SetKeyField(-1);
    source.SetValue(0, 2, "a");
    std::string text = Written(source);
    // 8 is the length of Key="-1" with its quotes.
    text.replace(text.find("Key=\"-1\""), 8, "Key=\"0\"");
    KTableInfo back;
    const std::string error = ReadInto(back, text);
    EXPECT_NE(error.find("Error : The key: a was not unique in keyfield Name."), std::string::npos) << error;
    // The repeated value costs the table its key, and lookups then go by the internal names:
    // "0001" is entry 1.
    EXPECT_EQ(back.GetKeyFieldIndex(), -1);
    EXPECT_EQ(back.FindKey("0001"), 1);
}

TEST(TableXml, EntryFlagsSetTheCountAndTheInternalNames) {
    std::ostringstream os;
    {
        XmlWriter w(os);
        // The node is declared after the writer, so it is destroyed first and its element ends
        // while the writer still exists.
        XmlWriteNode node(w, "Entries");
        const unsigned char flags[] = {1, 1, 1, 0, 1};
        node.WriteArray(flags, 5);
    }
    KTableInfo t;
    std::istringstream is(os.str());
    XmlReader r(is);
    {
        // ReadEntryFlags expects its caller to have opened the element, whereas ReadXml is handed
        // the bare reader.
        XmlReadNode node(r, "Entries");
        t.ReadEntryFlags(r);
    }
    ASSERT_TRUE(r.Ok()) << r.ErrorText();
    EXPECT_EQ(t.Count(), 3u);
    EXPECT_EQ(t.EntryFlags().size(), 5u);
    EXPECT_EQ(t.InternalField().values, (std::vector<std::string>{"0000", "0001", "0002"}));
}

TEST(TableText, SaveAndLoadRoundTrip) {
    TempDir dir;
    KTableInfo t;
    t.SetFileName((dir.Path() / "table.txt").string());
    t.AddField("Id");
    // An empty title is a valid one; it leaves nothing after the tab in the header line.
    t.AddField("");
    t.AppendRow();
    t.AppendRow();
    t.SetValue(0, 0, "g1");
    t.SetValue(1, 0, "x y");
    t.SetValue(0, 1, "g2");
    t.SaveText();
    // Cells are parted by tabs and lines end in "\r\n". Entry 1 of the second field was not set
    // and is written as an empty cell, so its line still ends with the tab.
    EXPECT_EQ(FileText(dir.Path() / "table.txt"), "Id\t\r\ng1\tx y\r\ng2\t\r\n");

    KTableInfo back;
    back.LoadText(dir.Path() / "table.txt");
    ASSERT_EQ(back.GetFieldCount(), 2);
    EXPECT_EQ(back.GetField(1).title, "");
    // The final line end starts no extra row.
    EXPECT_EQ(back.GetField(0).values, (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(back.GetField(1).values, (std::vector<std::string>{"x y", ""}));
    // Loading also makes the path the table's file name.
    EXPECT_EQ(back.FileName(), (dir.Path() / "table.txt").string());
}

TEST(TableText, ErrorsKeepTheRowsReadSoFar) {
    TempDir dir;
    {
        std::ofstream out(dir.Path() / "bad.txt", std::ios::binary);
        // The second data line has three cells for two columns. Plain "\n" line ends are read as
        // well as the "\r\n" that SaveText writes.
        out << "A\tB\n1\t2\n3\t4\t5\n6\t7\n";
    }
    KTableInfo t;
    EXPECT_EQ(ErrorOf([&] { t.LoadText(dir.Path() / "bad.txt"); }), "Invalid format during loading.\n");
    // The cells that fitted before the surplus one are kept, hence the "3", but the line after it
    // is not read.
    EXPECT_EQ(t.GetField(0).values, (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(ErrorOf([&] { t.LoadText(dir.Path() / "missing.txt"); }), "Invalid file name.\n");
}

TEST(TableText, WithoutAFileNameTheEntryWordNamesTheFile) {
    TempDir dir;
    const auto previous = std::filesystem::current_path();
    // A table without a file name is saved under its entry word in the current directory, so the
    // test moves into its own directory first.
    std::filesystem::current_path(dir.Path());
    KTableInfo t;
    t.SetEntryWord("Gene");
    t.AddField("Name");
    t.SaveText();
    // Go back before the checks and before TempDir deletes the directory, which some systems
    // refuse while it is the current one.
    std::filesystem::current_path(previous);
    EXPECT_EQ(FileText(dir.Path() / "Gene.txt"), "Name\r\n");
    KTableInfo u;
    // Saving does not create missing folders; it reports the name as invalid.
    u.SetFileName((dir.Path() / "no_such_folder" / "x.txt").string());
    EXPECT_EQ(ErrorOf([&] { u.SaveText(); }), "Invalid file name.\n");
}
