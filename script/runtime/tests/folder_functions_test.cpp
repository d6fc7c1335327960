// Tests of the listing, copying, renaming, deleting, folder, unpacking, program and pause functions, on
// folders and archives the tests make (the archives with minizip and zlib).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/question.h"
#include "platform/folders.h"
#include "library_test_support.h"
#include "script/runtime/archive_unpack.h"
#include "script/runtime/folder_functions.h"

namespace {

using testing_support::Quoted;
using testing_support::ReadBytes;
using testing_support::RuntimeEnvironment;
using testing_support::WriteBytes;
namespace fs = std::filesystem;

// A zip archive of (name, content) items, names stored as given.
void MakeZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& items) {
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    // A failed ASSERT leaves only this helper, not the test that called it, which then goes on
    // with an incomplete archive.
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : items) {
        zip_fileinfo info{};
        // The fields run from seconds to year, and the month counts from 0, so 5 is June.
        info.tmz_date = {0, 30, 12, 15, 5, 2004};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

void MakeGzip(const fs::path& file, const std::string& content) {
    gzFile out = gzopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // gzwrite returns the number of uncompressed bytes it took, which is why the result is
    // compared with the content's size.
    ASSERT_EQ(gzwrite(out, content.data(), static_cast<unsigned>(content.size())),
              static_cast<int>(content.size()));
    // The compressed data is complete only once gzclose has flushed it, so its result is checked
    // as well.
    ASSERT_EQ(gzclose(out), Z_OK);
}

// The test runs in a folder of its own, restored afterwards.
class FolderTest : public ::testing::Test {
protected:
    // The old folder is read in the initializer list, before the body changes it. The current
    // folder belongs to the whole process, so without the restoring destructor later tests would
    // run in this one.
    FolderTest() : previous_(fs::current_path()) {
        fs::current_path(dir);
        env.Declare("string list; bool b; integer i; string name");
    }
    ~FolderTest() override { fs::current_path(previous_); }
    fs::path dir = testing_support::TestTempDir();
    RuntimeEnvironment env;

private:
    fs::path previous_;
};

TEST_F(FolderTest, ListingsGiveBareNamesJoinedByTab) {
    fs::create_directory(dir / "sub");
    for (const char* name : {"b.txt", "a.TXT", "c.txt", "d.dat"})
        WriteBytes(dir / name, "x");
    // The match ignores case, so a.TXT is found by *.txt, and the names come sorted and without
    // the folder given in the pattern.
    EXPECT_EQ(env.Run("FileGetList(" + Quoted(dir / "*.txt") + ", list)"), "1");
    EXPECT_EQ(env.Value<std::string>("list"), "a.TXT\tb.txt\tc.txt");
    // A pattern without a folder is looked up in the current folder. The subfolder is left out, as
    // this function lists files only.
    env.Run("FileGetList(\"*.*\", list)");
    EXPECT_EQ(env.Value<std::string>("list"), "a.TXT\tb.txt\tc.txt\td.dat");
    // The folder listing includes "." and "..", which a script walking the list has to skip.
    env.Run("FileGetDirList(" + Quoted(dir / "*") + ", list)");
    EXPECT_EQ(env.Value<std::string>("list"), ".\t..\tsub");
    // Without a match the variable is emptied; it does not keep the previous listing.
    env.Run("FileGetList(" + Quoted(dir / "*.none") + ", list)");
    EXPECT_EQ(env.Value<std::string>("list"), "");
}

TEST_F(FolderTest, RenamingNeverReplacesAndExplainsWhyItFailed) {
    WriteBytes(dir / "one.txt", "1");
    WriteBytes(dir / "two.txt", "2");
    EXPECT_EQ(env.Run("FileRename(\"one.txt\", \"three.txt\")"), "true");
    EXPECT_EQ(ReadBytes(dir / "three.txt"), "1");
    const std::string full = dir.string();
    // The message shows full paths although the script gave relative names. two.txt must keep its
    // "2", as a rename does not overwrite.
    EXPECT_EQ(
        env.Error("FileRename(\"three.txt\", \"two.txt\")"),
        "Error while renaming file\n" + full + "/three.txt\nto\n" + full +
            "/two.txt\nFile or directory specified by newname already exists or could not be created.\n");
    EXPECT_EQ(ReadBytes(dir / "two.txt"), "2");
    EXPECT_EQ(env.Error("FileRename(\"gone.txt\", " + Quoted(dir / "x.txt") + ")"),
              "Error while renaming file\n" + full + "/gone.txt\nto\n" + full +
                  "/x.txt\nFile or path specified by oldname not found. \n");
}

TEST_F(FolderTest, CopyDeleteAndCreateFolders) {
    WriteBytes(dir / "src.txt", "new");
    WriteBytes(dir / "dst.txt", "old");
    // The source is made read-only to show that the copy does not take over that permission:
    // dst.txt must stay writable by its owner.
    fs::permissions(dir / "src.txt", fs::perms::owner_read);
    EXPECT_EQ(env.Run("FileCopy(\"src.txt\", \"dst.txt\")"), "1");
    EXPECT_EQ(ReadBytes(dir / "dst.txt"), "new");
    EXPECT_NE(fs::status(dir / "dst.txt").permissions() & fs::perms::owner_write, fs::perms::none);
    // A missing source must fail before the target is touched, so the earlier copy survives.
    EXPECT_EQ(env.Run("FileCopy(\"missing.txt\", \"dst.txt\")"), "0");
    EXPECT_EQ(ReadBytes(dir / "dst.txt"), "new");
    EXPECT_EQ(env.Run("FileDelete(\"dst.txt\")"), "1");
    EXPECT_FALSE(fs::exists(dir / "dst.txt"));
    EXPECT_EQ(env.Run("FileDelete(\"dst.txt\")"), "0");
    EXPECT_EQ(env.Run("FileCreateDir(\"made\")"), "1");
    EXPECT_TRUE(fs::is_directory(dir / "made"));
    EXPECT_EQ(env.Run("FileCreateDir(\"made\")"), "0");
    // Only the last folder of a path is created, so a missing parent makes the call fail.
    EXPECT_EQ(env.Run("FileCreateDir(\"no/parent\")"), "0");
    // FileDelete removes files only; even an empty folder is refused.
    EXPECT_EQ(env.Run("FileDelete(\"made\")"), "0");
}

TEST_F(FolderTest, EveryChangeAsksTheTrustCheckFirst) {
    WriteBytes(dir / "keep.txt", "k");
    env.refuse = true;
    for (const char* call :
         {"FileCopy(\"keep.txt\", \"copy.txt\")", "FileRename(\"keep.txt\", \"moved.txt\")",
          "FileDelete(\"keep.txt\")", "FileCreateDir(\"folder\")", "execute(\"true\")",
          "Unzip(\"keep.txt\", \"out/\")"}) {
        SCOPED_TRACE(call);
        EXPECT_NE(env.Error(call).find("refused"), std::string::npos);
    }
    EXPECT_EQ(fs::directory_iterator(dir)->path().filename(), "keep.txt");
    EXPECT_EQ(ReadBytes(dir / "keep.txt"), "k");
    // Each of the six calls asked exactly once, including the start of a program.
    EXPECT_EQ(env.actions.size(), 6u);
}

TEST(ArchiveNameTest, NamesThatLeaveTheFolderAreRefused) {
    struct Case {
        const char* name;
        // The rule works on whole path parts, with both slashes as separators. "x..y" passes
        // because the dots are inside a name, while "sub/.." is refused though it would not climb
        // above the folder. A drive letter, a leading separator and an empty name are refused too.
        bool safe;
    } cases[] = {{"a.txt", true},      {"sub/b.txt", true},     {"sub\\c.txt", true}, {"x..y/z", true},
                 {"../evil", false},   {"a/../../evil", false}, {"..\\evil", false},  {"/etc/passwd", false},
                 {"\\windows", false}, {"C:/x", false},         {"c:x", false},       {"", false},
                 {"sub/..", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(script::IsSafeArchiveItemName(c.name), c.safe);
    }
}

// A copy or an unpacked file lands through a temporary file renamed into place: a pipe of the target's
// name, or a link to one, would be replaced by a regular file. Both are refused and stay as they were.
TEST_F(FolderTest, CopyingAndUnpackingLeaveAPipeOfTheTargetsName) {
    WriteBytes(dir / "src.txt", "new");
    fs::create_directory(dir / "out");
    ASSERT_EQ(::mkfifo((dir / "out" / "a.txt").c_str(), 0644), 0);
    // The link's target is relative to the link's own folder, so it leads to the pipe in out.
    fs::create_symlink("out/a.txt", dir / "to-pipe.txt");
    EXPECT_EQ(env.Run("FileCopy(\"src.txt\", \"out/a.txt\")"), "0");
    EXPECT_EQ(env.Run("FileCopy(\"src.txt\", \"to-pipe.txt\")"), "0");
    MakeZip(dir / "a.zip", {{"a.txt", "alpha"}, {"b.txt", "beta"}});
    // One refused item makes the result false, but the remaining items are still unpacked, as
    // b.txt shows.
    EXPECT_EQ(env.Run("Unzip(\"a.zip\", \"out\")"), "false");
    EXPECT_EQ(ReadBytes(dir / "out" / "b.txt"), "beta");
    // Only the type is looked at, because opening a pipe for reading would block until a writer
    // came.
    EXPECT_EQ(fs::status(dir / "out" / "a.txt").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(dir / "to-pipe.txt"));
    // The counts show that no temporary file stays behind: the pipe and b.txt in out, then
    // src.txt, out, to-pipe.txt and a.zip in the test folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
}

TEST_F(FolderTest, UnzipExtractsTheSafeItemsKeepsTheArchiveAndSaysIfAllArrived) {
    MakeZip(dir / "good.zip", {{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", std::string(200000, 'b')}});
    // The folder out does not exist yet; unpacking creates it.
    EXPECT_EQ(env.Run("Unzip(\"good.zip\", \"out\")"), "true");
    EXPECT_EQ(ReadBytes(dir / "out" / "a.txt"), "alpha");
    EXPECT_EQ(ReadBytes(dir / "out" / "sub" / "b.txt"), std::string(200000, 'b'));
    EXPECT_TRUE(fs::exists(dir / "good.zip"));
    // Unpacking again replaces what is there.
    WriteBytes(dir / "out" / "a.txt", "changed");
    EXPECT_EQ(env.Run("Unzip(\"good.zip\", \"out\")"), "true");
    EXPECT_EQ(ReadBytes(dir / "out" / "a.txt"), "alpha");
    // Stopping the calculation stops the unpacking, which then reports failure.
    testing_support::CancelSink stopped;
    // A false flag is how this sink says stop. It is set before the run, so the first item must
    // not appear either.
    stopped.flag = false;
    // Compiling and running are separate steps here so that the sink can be handed to the run
    // through ProgressLink.
    script::KProgram p = env.Compile("b = Unzip(\"good.zip\", \"stopped\")");
    p.Run(ProgressLink(&stopped));
    EXPECT_FALSE(env.Value<bool>("b"));
    EXPECT_FALSE(fs::exists(dir / "stopped" / "a.txt"));

    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "box");
    // "link/through.txt" has a harmless name, but box/link leads to outside. Checking names is
    // therefore not enough; links already in the target folder must be noticed as well.
    fs::create_directory_symlink(dir / "outside", dir / "box" / "link");
    MakeZip(dir / "evil.zip", {{"../escaped.txt", "e"},
                               {"/tmp/absolute-from-zip.txt", "a"},
                               {"link/through.txt", "t"},
                               {"fine.txt", "f"}});
    EXPECT_EQ(env.Run("Unzip(\"evil.zip\", \"box\")"), "false");
    EXPECT_EQ(ReadBytes(dir / "box" / "fine.txt"), "f");
    EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir / "outside" / "through.txt"));
    // The item with the absolute name is dropped altogether, not placed below box with its leading
    // slash removed.
    EXPECT_FALSE(fs::exists(dir / "box" / "tmp"));
    EXPECT_TRUE(fs::exists(dir / "evil.zip"));
}

TEST_F(FolderTest, UnzipOfAGzipFileDecompressesIntoTheFolderOnly) {
    fs::create_directory(dir / "dest");
    MakeGzip(dir / "data.txt.gz", "unpacked text");
    // A file beside the archive with the decompressed name is not the program's to replace.
    WriteBytes(dir / "data.txt", "beside");
    EXPECT_EQ(env.Run("Unzip(\"data.txt.gz\", \"dest/\")"), "true");
    EXPECT_EQ(ReadBytes(dir / "data.txt"), "beside");
    EXPECT_EQ(ReadBytes(dir / "dest" / "data.txt"), "unpacked text");
    // The unpacked text is the only entry, so no partial file was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "dest"), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(dir / "data.txt.gz"));
    // A file of that name in the folder is kept.
    WriteBytes(dir / "dest" / "data.txt", "mine");
    // Unlike the items of a zip archive, which replace what is there, an existing file is kept
    // here, and the result is still true.
    EXPECT_EQ(env.Run("Unzip(\"data.txt.gz\", \"dest/\")"), "true");
    EXPECT_EQ(ReadBytes(dir / "dest" / "data.txt"), "mine");

    WriteBytes(dir / "plain.txt", "not packed");
    // The explicit length keeps the zero byte: 4 escaped bytes, the 7 letters of "garbage" and the
    // literal's closing zero make 12.
    WriteBytes(dir / "broken.gz", std::string("\x1f\x8b\x08\x00garbage", 12));
    // The content is proper gzip, but the name has no ending to remove and so gives no name for
    // the result.
    MakeGzip(dir / "noextension", "x");
    MakeGzip(dir / "cut.txt.gz", std::string(100000, 'c'));
    const std::string whole = ReadBytes(dir / "cut.txt.gz");
    // A gzip file ends with 8 bytes of checksum and size, so cutting 12 also takes 4 bytes of
    // compressed data. Such damage shows only near the end, after output has begun, hence the
    // checks below for a leftover result or .part~ file.
    WriteBytes(dir / "cut.txt.gz", whole.substr(0, whole.size() - 12));
    for (const char* name : {"plain.txt", "broken.gz", "missing.zip", "noextension", "cut.txt.gz"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(env.Error(std::string("Unzip(\"") + name + "\", \"dest/\")"),
                  "Error reading zip file. Please unzip manually.\n");
    }
    EXPECT_EQ(ReadBytes(dir / "plain.txt"), "not packed");
    EXPECT_FALSE(fs::exists(dir / "broken"));
    EXPECT_FALSE(fs::exists(dir / "cut.txt"));
    EXPECT_FALSE(fs::exists(dir / "dest" / "cut.txt"));
    EXPECT_FALSE(fs::exists(dir / "dest" / "cut.txt.part~"));
}

TEST_F(FolderTest, ProgramsStartWithoutAShellAndExecuteAlwaysAnswersOne) {
    EXPECT_EQ(env.Run("execute(\"touch started.txt\")"), "1");
    // The program runs on its own after execute has answered, so the test looks for its file up to
    // 500 times at 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(dir / "started.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(dir / "started.txt"));
    // The answer is 1 even for a program that does not exist, so a script cannot tell from it
    // whether anything started.
    EXPECT_EQ(env.Run("execute(\"/no/such/program\")"), "1");
    EXPECT_EQ(env.Run("execute(\"touch a;touch b\")"), "1");
    // The question carries the command line as the script wrote it, semicolon included.
    EXPECT_EQ(env.actions.back().find("touch a;touch b") != std::string::npos, true);
}

TEST_F(FolderTest, SleepEndsWhenTheCalculationIsStopped) {
    // Zero and negative times return at once.
    EXPECT_EQ(env.Run("sleep(0)"), "0");
    EXPECT_EQ(env.Run("sleep(-20)"), "0");
    testing_support::CancelSink sink;
    // The stop is already set when the script starts, so the test finishes promptly only if the
    // sleep itself looks at the sink while waiting.
    sink.flag = false;
    script::KProgram p = env.Compile("sleep(100000000)");
    p.Run(ProgressLink(&sink));
}

TEST_F(FolderTest, FoldersOfTheProgram) {
    // These functions are added to the built-in ones by the test itself, which has to happen
    // before the calls below use them.
    script::RegisterFrameFolderFunctions(env.builtins);
    platform::SetFolder(platform::Folder::Startup, dir / "start");
    platform::SetFolder(platform::Folder::Program, dir / "program");
    // The current folder comes without a final slash; the other two end in one, so a script can
    // append a file name directly.
    EXPECT_EQ(env.Run("GetCurrentDir()"), "\"" + dir.string() + "\"");
    EXPECT_EQ(env.Run("GetStartupDir()"), "\"" + (dir / "start").string() + "/\"");
    EXPECT_EQ(env.Run("GetExeDir()"), "\"" + (dir / "program").string() + "/\"");
    // The settings are not part of the fixture and would outlast it, so they are cleared for the
    // tests that follow.
    platform::SetFolder(platform::Folder::Startup, {});
    platform::SetFolder(platform::Folder::Program, {});
}

// Answers the file prompt as a person would.
class FileChooser : public HeadlessQuestions {
public:
    bool PromptFileName(const std::string& title, std::string& name, bool multiple) override {
        // The incoming name is recorded before it is overwritten, which lets the test see the
        // start folder the script passed.
        asked = title + "|" + name + "|" + (multiple ? "many" : "one");
        // Cancelling leaves the name untouched; the script's variable must then keep its value
        // too.
        if (cancel) return false;
        // Several names come back in one string joined by tabs, the same form as the file
        // listings.
        name = multiple ? "/data/a.txt\t/data/b.txt" : "/data/a.txt";
        return true;
    }
    std::string asked;
    bool cancel = false;
};

TEST_F(FolderTest, TheFilePromptGoesToTheQuestionTarget) {
    env.Run("name = \"/data/\"");
    // No chooser is set yet, so the prompt is answered with false and name keeps "/data/", which
    // the chooser receives next.
    EXPECT_EQ(env.Run("FilePromptName(\"Pick\", name, true)"), "false");
    FileChooser chooser;
    QuestionTarget* previous = SetQuestionTarget(&chooser);
    EXPECT_EQ(env.Run("FilePromptName(\"Pick\", name, true)"), "true");
    EXPECT_EQ(chooser.asked, "Pick|/data/|many");
    EXPECT_EQ(env.Value<std::string>("name"), "/data/a.txt\t/data/b.txt");
    chooser.cancel = true;
    EXPECT_EQ(env.Run("FilePromptName(\"Pick\", name, false)"), "false");
    EXPECT_EQ(env.Value<std::string>("name"), "/data/a.txt\t/data/b.txt");
    // chooser is a local object, so the earlier target must be put back before it goes out of
    // scope. The checks above use EXPECT, which continues after a failure; an ASSERT could return
    // early and leave a dangling pointer.
    SetQuestionTarget(previous);
}

} // namespace
