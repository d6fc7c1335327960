// Stored query files: listing, round trips, names that would leave the folder, deletion and damaged files.
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/byte_sink.h"
#include "foundation/testing/failing_sink.h"
#include "foundation/testing/temp_dir.h"
#include "query/composite_query.h"
#include "query/leaves/range_query.h"
#include "query/leaves/string_query.h"
#include "query/stored_queries.h"
#include "query/tests/query_test_support.h"
#include "script/core/error.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Binary mode writes the bytes as given, without newline translation, and a file already there is
// truncated first.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Stream buffer iterators copy every byte, white space included, where the >> operator would skip
// it.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class StoredFixture : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::TestTempDir() / "queries";
        // Files left by an earlier test would show up in List(), so the folder is emptied first;
        // remove_all accepts a path that does not exist.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // A cell holds row + column: row 0 has 0 and 1, row 1 has 1 and 2, row 2 has 2 and 3. The
        // expected selections rest on these values.
        session.DeclareLayer("Data", 3, 2, [](auto r, auto c) { return KElement(float(r + c), 0.0f); });
        session.DeclareSubset("All", {0, 1, 2}, {0, 1});
        session.DeclareTable("Genes", 3, {{"a", "b", "c"}});
    }
    std::unique_ptr<quon::Tquery> AndOfValueAndString() {
        auto node = std::make_unique<quon::Tquery_and>();
        // Row 1 meets both leaves: its cells 1 and 2 lie between -0.5 and 2.5, and "b" is entry 1
        // of Genes. Row 2 has a cell of 3, outside the range.
        node->AddChild(std::make_unique<KValueQuery>(session.FindVariable("All"),
                                                     session.FindVariable("Data"), true, -0.5f, 2.5f, 0u));
        node->AddChild(std::make_unique<KStringQuery>(session.FindVariable("Genes"), "b", 0, true, false));
        return node;
    }
    fs::path folder;
    TestSession session;
};

TEST_F(StoredFixture, ListsQueryFilesInAnyCaseAndSkipsFolders) {
    WriteFile(folder / "a.QRY", "x");
    WriteFile(folder / "b.qry", "x");
    WriteFile(folder / "notes.txt", "x");
    // std::filesystem sees a leading dot as part of the stem, so ".QRY" has no extension at all;
    // it must not be listed as a query with an empty name.
    WriteFile(folder / ".QRY", "x");
    fs::create_directories(folder / "c.QRY");
    EXPECT_EQ(StoredQueries(folder).List(), (std::vector<std::string>{"a", "b"}));
    // A folder that does not exist counts as an empty list, not as an error.
    EXPECT_EQ(StoredQueries(folder / "missing").List(), (std::vector<std::string>{}));
}

TEST_F(StoredFixture, SavedTreeReadsBackInOrder) {
    const StoredQueries stored(folder);
    auto query = AndOfValueAndString();
    // Save only borrows the query, which stays owned here and is compared with the loaded tree
    // below.
    stored.Save("Mine", query.get());
    EXPECT_TRUE(fs::exists(folder / "Mine.QRY"));
    // rfind with position 0 can match only at the very start, so a result of 0 means the file
    // begins with the XML declaration.
    EXPECT_EQ(ReadFile(folder / "Mine.QRY").rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 0), 0u);
    auto back = quon::AsQuery(stored.Load("Mine", session));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ChildCount(), 2u);
    EXPECT_EQ(back->GetChild(0)->KindName(), "Value");
    EXPECT_EQ(back->GetChild(1)->KindName(), "String");
    EXPECT_EQ(Plain(*back), Plain(*query));
    // The loaded tree is also evaluated: of the entries 0 to 2 only row 1 passes both children.
    EXPECT_EQ(Selected(*back, 3), (std::vector<int>{1}));
    // Saving again replaces the file; a file with the extension in lower case is found under its name.
    stored.Save("Mine", nullptr);
    // A null query is stored as a file too and loads as null, which differs from a missing file,
    // where Load raises an error.
    EXPECT_EQ(stored.Load("Mine", session), nullptr);
    // After the rename only the lower-case file exists. Save must write to that one: a second file
    // "Other.QRY" beside it would leave two files for one name.
    fs::rename(folder / "Mine.QRY", folder / "Other.qry");
    stored.Save("Other", query.get());
    EXPECT_EQ(StoredQueries(folder).List(), (std::vector<std::string>{"Other"}));
    EXPECT_TRUE(stored.Load("Other", session));
}

TEST_F(StoredFixture, NamesStayInsideTheFolder) {
    // The store sits one level down, so "../escape" would land in the fixture's own folder, where
    // the check after the loop looks for it.
    const StoredQueries stored(folder / "inner");
    fs::create_directories(folder / "inner");
    // Both kinds of slash are refused on every platform, although a backslash is an ordinary file
    // name character on POSIX systems.
    for (const char* name : {"", ".", "..", "../escape", "a/b", "a\\b", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(StoredQueries::IsValidName(name));
        EXPECT_NE(ErrorOf([&] { stored.Save(name, nullptr); }).find("is not a name for a stored query"),
                  std::string::npos);
        EXPECT_NE(ErrorOf([&] { stored.Load(name, session); }), "");
        EXPECT_NE(ErrorOf([&] { stored.Delete(name); }), "");
    }
    EXPECT_FALSE(fs::exists(folder / "escape.QRY"));
    // Spaces and a dot inside the name are allowed; only the names "." and ".." are refused for
    // their dots.
    EXPECT_TRUE(StoredQueries::IsValidName("My query 2.v1"));
}

TEST_F(StoredFixture, FailedDeleteIsReported) {
    const StoredQueries stored(folder);
    EXPECT_NE(
        ErrorOf([&] { stored.Delete("absent"); }).find("The stored query \"absent\" could not be deleted"),
        std::string::npos);
    stored.Save("present", nullptr);
    // An empty text from ErrorOf means that the call raised nothing.
    EXPECT_EQ(ErrorOf([&] { stored.Delete("present"); }), "");
    EXPECT_FALSE(fs::exists(folder / "present.QRY"));
}

TEST_F(StoredFixture, FailedWriteIsAnError) {
    // The document is small enough to reach the sink in one buffered write.
    auto query = AndOfValueAndString();
    // The sink is handed over by unique_ptr while the query is only borrowed. The sink's own
    // reason has to appear after the name, so the person learns why the write failed.
    EXPECT_NE(ErrorOf([&] {
                  StoredQueries::SaveTo(
                      std::make_unique<testing_support::FailingSink>(1, nullptr, "disk full"), query.get(),
                      "q");
              }).find("The query could not be stored in \"q\": disk full"),
              std::string::npos);
}

// Every cut of a sound file, and a few garbled ones, end in a query or a clear error.
TEST_F(StoredFixture, DamagedFilesGiveClearErrors) {
    auto query = AndOfValueAndString();
    auto outer = std::make_unique<quon::Tquery_or>();
    // The move leaves `query` empty; from here on the AND node is reached only through `outer`.
    outer->AddChild(std::move(query));
    outer->AddChild(session.Build("SetQuery(1, 3)").Release());
    const std::string sound = Document(outer.get());
    std::size_t errors = 0;
    // The cuts run from the empty text to one byte short of the whole document, so the sound file
    // itself is never among them.
    for (std::size_t cut = 0; cut < sound.size(); ++cut) {
        std::istringstream in(sound.substr(0, cut));
        try {
            StoredQueries::LoadFrom(in, session, "cut");
        } catch (const KError& e) {
            // Only KError is caught, so an exception of another type escapes the loop and fails
            // the test.
            EXPECT_NE(std::string(e.what()).find("The stored query file \"cut\" is damaged"),
                      std::string::npos);
            ++errors;
        }
    }
    // A cut inside the last end tags may still read completely; most cuts must fail.
    EXPECT_GT(errors, sound.size() * 9 / 10);
    // The damage sits at different levels: no XML at all, an end tag that closes Composed while
    // the inner Query is still open, encoded contents, and a regular expression with unclosed
    // groups.
    const char* garbled[] = {
        "",
        "not xml at all",
        "<Query Name=\"AND\"><Composed><Query Name=\"ALL\"></Composed></Query>",
        "<Query Name=\"Selection\"><IndexQuery Encryption=\"BASE64\">////</IndexQuery></Query>",
        "<Query Name=\"Limit Fold Change\"><PatternQuery "
        "Encryption=\"BASE64\">/////w==</PatternQuery></Query>",
        "<Query Name=\"String\"><StringQuery UseRegularExpr=\"1\">(((</StringQuery></Query>",
        "<Query Name=\"Pattern\"><PatternQuery Dirty=\"0\"><VectorData "
        "Encryption=\"BASE64\">AP//</VectorData>"
        "</PatternQuery></Query>",
    };
    for (const char* bytes : garbled) {
        SCOPED_TRACE(bytes);
        std::istringstream in(bytes);
        EXPECT_NE(ErrorOf([&] {
                      StoredQueries::LoadFrom(in, session, "garbled");
                  }).find("The stored query file \"garbled\" is damaged"),
                  std::string::npos);
    }
    // A missing file gets a message of its own, apart from the one for damaged files.
    EXPECT_NE(ErrorOf([&] { StoredQueries(folder).Load("absent", session); }).find("could not be opened"),
              std::string::npos);
}

} // namespace
