// The settings profile: text that survives the file, case rules, integers, hand-written files, batches,
// and saving that never destroys a file it could not read.
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/byte_sink.h"
#include "platform/folders.h"

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps runs of other build trees on the same machine apart.
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("profile_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        file_ = dir_ / "profile.ini";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The bytes are read without any translation, so two results can be compared to see whether
    // the file changed.
    std::string Slurp() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteFile(const std::string& text) const {
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::filesystem::path dir_, file_;
};

} // namespace

TEST_F(ProfileTest, AnyTextSurvivesTheFile) {
    // These texts hold the marks that the file format itself uses, and serve below as section
    // names, keys and values alike. They must differ even when case is ignored, or one would
    // overwrite another.
    const std::string strange[] = {"",
                                   "plain",
                                   "  blanks at both ends\t",
                                   "key=value=more",
                                   "[not a section]",
                                   "; not a comment",
                                   "# nor this",
                                   "line\nbreak\r\nand \\ backslash \\n literal",
                                   std::string("nul\0byte", 8),
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e \xE2\x82\xAC",
                                   "trailing backslash\\",
                                   "\\x41 is not A"};
    {
        // The first profile is gone before the second one opens the file, so the values checked
        // below come from disk and not from memory.
        platform::Profile p(file_);
        for (std::size_t i = 0; i < std::size(strange); ++i) {
            const std::string& s = strange[i];
            ASSERT_TRUE(p.WriteProfileString("Sec " + s, "key " + s, s)) << p.LastError();
            // Here the text is the whole key, without a prefix to shield a leading bracket,
            // semicolon or blank, and once the key is empty. The index as value shows that no two
            // keys were mixed up.
            ASSERT_TRUE(p.WriteProfileString("Plain", s, std::to_string(i)));
        }
    }
    platform::Profile q(file_);
    for (std::size_t i = 0; i < std::size(strange); ++i) {
        const std::string& s = strange[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(q.GetProfileString("Sec " + s, "key " + s, "absent"), s);
        EXPECT_EQ(q.GetProfileString("Plain", s, "absent"), std::to_string(i));
    }
    // The 12 texts give 12 sections of their own, and Plain is the thirteenth.
    EXPECT_EQ(q.Sections().size(), std::size(strange) + 1);
    // No temporary file is left beside the profile.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(ProfileTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    platform::Profile p(file_);
    EXPECT_EQ(p.GetProfileString("Names", "Row", "Gene"), "Gene");
    // Asking with a default only returns the default; it does not store the value.
    EXPECT_FALSE(p.HasValue("Names", "Row"));
    ASSERT_TRUE(p.WriteProfileString("Settings", "StartWizard", "1"));
    // The write finds the entry in spite of the other case and replaces its value, but the names
    // stay as first written.
    ASSERT_TRUE(p.WriteProfileString("SETTINGS", "startwizard", "0"));
    EXPECT_EQ(p.GetProfileString("settings", "STARTWIZARD"), "0");
    EXPECT_EQ(p.Sections(), std::vector<std::string>{"Settings"});
    EXPECT_EQ(p.Keys("settings"), std::vector<std::string>{"StartWizard"});
    ASSERT_TRUE(p.WriteProfileInt("Settings", "Maximized", 1));
    ASSERT_TRUE(p.DeleteValue("settings", "STARTWIZARD"));
    EXPECT_FALSE(p.HasValue("Settings", "StartWizard"));
    EXPECT_TRUE(p.HasValue("Settings", "Maximized"));
    ASSERT_TRUE(p.WriteProfileString("Other", "k", "v"));
    ASSERT_TRUE(p.DeleteSection("OTHER"));
    // A second object reads the file afresh, so both the deleted value's neighbour and the deleted
    // section are checked as saved.
    platform::Profile q(file_);
    EXPECT_EQ(q.Sections(), std::vector<std::string>{"Settings"});
    EXPECT_EQ(q.GetProfileInt("Settings", "Maximized", 5), 1);
}

TEST_F(ProfileTest, Integers) {
    platform::Profile p(file_);
    ASSERT_TRUE(p.WriteProfileInt("S", "neg", -42));
    ASSERT_TRUE(p.WriteProfileInt("S", "min", INT_MIN));
    EXPECT_EQ(p.GetProfileString("S", "neg"), "-42");
    // Blanks and a plus in front are accepted and text after the digits is ignored. With no
    // digits, or a number outside the range of int, the default of 99 comes back and nothing is
    // clamped: 2147483647 still fits, 2147483648 does not.
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"12", 12},
                 {"-5", -5},
                 {"12abc", 12},
                 {" 7", 7},
                 {"+3", 3},
                 {"abc", 99},
                 {"", 99},
                 {"-", 99},
                 {"2147483647", INT_MAX},
                 {"2147483648", 99},
                 {"-2147483648", INT_MIN},
                 {"99999999999999999999", 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(p.WriteProfileString("S", "v", c.text));
        EXPECT_EQ(p.GetProfileInt("S", "v", 99), c.expected);
    }
    EXPECT_EQ(p.GetProfileInt("S", "absent", 5), 5);
    EXPECT_EQ(p.GetProfileInt("S", "min", 0), INT_MIN);
}

TEST_F(ProfileTest, HandWrittenFiles) {
    // The line before any section is dropped. The header without its bracket opens no section, yet
    // it ends the one before, so lost=1 does not land in Names. The second names header continues
    // the first section in spite of its case, and its row replaces the earlier Row, which gives
    // Probe2.
    WriteFile("stray=before any section\r\n"
              "; comment\r\n"
              "[Names]\r\n"
              "Row = Probe \r\n"
              "  Column=Sample\r\n"
              "no equals sign here\r\n"
              "[Broken\r\n"
              "lost=1\r\n"
              "[names]\r\n"
              "Rows=Probes\r\n"
              "row=Probe2\r\n");
    platform::Profile p(file_);
    EXPECT_EQ(p.Sections(), std::vector<std::string>{"Names"});
    EXPECT_EQ(p.GetProfileString("Names", "Row"), "Probe2");
    EXPECT_EQ(p.GetProfileString("Names", "Column"), "Sample");
    EXPECT_EQ(p.GetProfileString("Names", "Rows"), "Probes");
    EXPECT_FALSE(p.HasValue("Names", "lost"));
    EXPECT_FALSE(p.HasValue("Names", "stray"));
}

TEST_F(ProfileTest, BatchesSaveOnce) {
    platform::Profile p(file_);
    ASSERT_TRUE(p.WriteProfileString("A", "x", "1"));
    const std::string before = Slurp();
    {
        platform::ProfileBatch batch(p);
        p.WriteProfileString("A", "y", "2");
        p.WriteProfileString("B", "z", "3");
        // Inside the batch the writes change only the values in memory. The file is saved when the
        // batch object goes at the end of the block, which is why the next profile is opened after
        // it.
        EXPECT_EQ(Slurp(), before);
    }
    platform::Profile q(file_);
    EXPECT_EQ(q.GetProfileString("A", "y"), "2");
    EXPECT_EQ(q.GetProfileString("B", "z"), "3");
}

// Every window that closes writes its pane sizes: the same values again leave the file alone.
TEST_F(ProfileTest, AValueWrittenAsItStandsLeavesTheFileAlone) {
    platform::Profile p(file_);
    ASSERT_TRUE(p.WriteProfileInt("Windows", "XPane1", 185));
    // With the file gone, any save would show by making it again. The profile still holds its
    // values in memory.
    std::filesystem::remove(file_);
    EXPECT_TRUE(p.WriteProfileInt("Windows", "XPane1", 185));
    // The comparison ignores the case of the names, and the integer 185 is held as the text 185,
    // so this counts as the same value too.
    EXPECT_TRUE(p.WriteProfileString("windows", "xpane1", "185"));
    EXPECT_FALSE(std::filesystem::exists(file_)) << "saved again for a value it held";
    // A value that differs is saved at once, and the missing file is made anew.
    EXPECT_TRUE(p.WriteProfileInt("Windows", "XPane1", 200));
    EXPECT_EQ(platform::Profile(file_).GetProfileInt("Windows", "XPane1", 0), 200);
}

TEST_F(ProfileTest, UnreadableFilesAreNotWrittenOver) {
    // Larger than any profile: refused on reading, and then never replaced.
    {
        std::ofstream big(file_, std::ios::binary);
        big << "[A]\nx=1\n";
        // The 8 bytes above plus kMaxFileSize semicolons exceed the limit by 8. The content is
        // otherwise well formed, one section and a comment, so only the size can be the reason for
        // the refusal.
        big << std::string(platform::Profile::kMaxFileSize, ';');
    }
    const auto size = std::filesystem::file_size(file_);
    platform::Profile p(file_);
    // The constructor has no result to return, so a failed read is reported through LastError.
    EXPECT_FALSE(p.LastError().empty());
    EXPECT_FALSE(p.WriteProfileString("A", "x", "2"));
    // Held but not saved: the same value again is no success.
    EXPECT_FALSE(p.WriteProfileString("A", "x", "2"));
    EXPECT_FALSE(p.Save());
    EXPECT_EQ(std::filesystem::file_size(file_), size);
    EXPECT_NE(p.LastError().find("not written over"), std::string::npos);

    // A save that cannot even make its temporary file fails and reports why.
    platform::Profile q(dir_ / "file-not-folder" / "profile.ini");
    // A plain file now stands where the profile's folder would have to be, so neither the folder
    // nor a file in it can be made.
    std::ofstream(dir_ / "file-not-folder") << "x";
    EXPECT_FALSE(q.WriteProfileString("A", "x", "1"));
    EXPECT_FALSE(q.LastError().empty());
}

TEST_F(ProfileTest, AppProfileLivesInTheSettingsFolder) {
    // The folder is set before AppProfile is asked for, so the profile is made in the test's
    // folder and not among the user's own settings.
    platform::SetFolder(platform::Folder::Config, dir_ / "cfg");
    platform::Profile& p = platform::AppProfile();
    EXPECT_EQ(p.File(), dir_ / "cfg" / "profile.ini");
    // Both calls give the same object, so callers share one set of values in memory and cannot
    // overwrite each other's changes from separate copies.
    EXPECT_EQ(&p, &platform::AppProfile());
    ASSERT_TRUE(p.WriteProfileString("Settings", "k", "v"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "cfg" / "profile.ini"));
    platform::SetFolder(platform::Folder::Config, {});
}

namespace {

// The names in the profile's folder.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to allow a comparison with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// A start of another process that is killed while it saves the profile.
void KilledSave(const std::filesystem::path& file) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child is killed with the sink still open. SIGKILL runs no destructors, so nothing
        // finishes the save or removes the sink's temporary file.
        FileByteSink sink(file);
        const std::string text = "[Settings]\nStartWizard=0\n";
        sink.Write(text.data(), text.size());
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Ending by a signal proves that the kill took effect; a child that reached _exit would have
    // ended normally.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
}

} // namespace

TEST_F(ProfileTest, TheNextStartRemovesWhatAKilledStartLeftOfItsSave) {
    WriteFile("[Settings]\nStartWizard=1\n");
    KilledSave(file_);
    // The profile is written once more so that its content is known, whatever the killed save did
    // to it.
    WriteFile("[Settings]\nStartWizard=1\n");
    // This name also begins with the profile's name but is no leftover of a save, so the clean-up
    // must spare it.
    std::ofstream(dir_ / "profile.ini.backup") << "[Settings]\n";
    ASSERT_EQ(Names(dir_).size(), 3u) << "the killed save left its file";
    // Constructing the profile is enough to remove the leftover; no write is needed.
    platform::Profile next(file_);
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"profile.ini", "profile.ini.backup"}));
    // 1 comes from the profile itself, while 0 would be the text of the killed save and 7 the
    // default.
    EXPECT_EQ(next.GetProfileInt("Settings", "StartWizard", 7), 1);
}

TEST_F(ProfileTest, APipeInTheFilesPlaceIsNeverReplaced) {
    const std::filesystem::path pipe = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // Named by the profile through a link, or put in its place after it was read.
    std::filesystem::create_symlink("pipe", dir_ / "linked.ini");
    // A pipe without a writer blocks whoever opens it for reading in the usual way, so a profile
    // that simply opened its file would hang here.
    platform::Profile linked(dir_ / "linked.ini");
    EXPECT_FALSE(linked.WriteProfileString("A", "x", "1"));
    platform::Profile p(file_);
    ASSERT_TRUE(p.WriteProfileString("A", "x", "1")) << p.LastError();
    // The profile has read and saved a regular file before the pipe takes its place. The check
    // therefore has to be made at each save, since what was found on loading no longer holds.
    std::filesystem::remove(file_);
    ASSERT_EQ(::mkfifo(file_.c_str(), 0644), 0);
    EXPECT_FALSE(p.WriteProfileString("A", "x", "2"));
    EXPECT_NE(p.LastError().find("Unable to save \"" + file_.string() + "\": it is not a regular file."),
              std::string::npos)
        << p.LastError();
    // The type is looked at after the failed write, because a save that renames a new file into
    // place would have turned the pipe into a regular file.
    EXPECT_EQ(std::filesystem::status(file_).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
    // The exact list shows that the refused saves left no temporary file behind and that the link
    // is still there.
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"linked.ini", "pipe", "profile.ini"}));
}
