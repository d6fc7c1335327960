// The file sink's temporary files: a save replaces its target only when complete, and what killed saves
// left of a target goes at its next save, nothing else.
#include "foundation/byte_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Save(const fs::path& target, const std::string& text) {
    FileByteSink sink(target);
    std::string error;
    return sink.Write(text.data(), text.size()) && sink.Commit(&error);
}

// A save of another process that is killed half way through its writing.
void KilledSave(const fs::path& target, const std::string& text) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileByteSink sink(target);
        sink.Write(text.data(), text.size());
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(FileByteSink, TheTargetGetsExactlyWhatWasWrittenWhateverItsLength) {
    const fs::path folder = testing_support::TestTempDir();
    const fs::path target = folder / "values.txt";
    for (const std::size_t size : {0u, 1u, 29u, 30u, 31u, 100000u}) {
        SCOPED_TRACE(size);
        Write(target, "old");
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text += static_cast<char>('a' + i % 23);
        {
            FileByteSink sink(target);
            // Pieces of odd sizes, so that the writes fall across every boundary.
            for (std::size_t at = 0; at < text.size(); at += 7)
                ASSERT_TRUE(sink.Write(text.data() + at, std::min<std::size_t>(7, text.size() - at)));
            EXPECT_EQ(Read(target), "old") << "the target changed before the save was complete";
            std::string error;
            ASSERT_TRUE(sink.Commit(&error)) << error;
        }
        EXPECT_EQ(Read(target), text);
        EXPECT_EQ(Names(folder), std::set<std::string>{"values.txt"});
    }
}

// The file's modification time set `seconds` back.
void Age(const fs::path& file, int seconds) {
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    const struct timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec - seconds, info.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The killed saves leave their files in every state a save goes through: written half way (still marked),
// written whole with the document's head in place of the mark (killed in its last moments, just before the
// rename: a whole copy of the document), and made but not yet written (empty). The next save of the target
// removes them all, and nothing of the person's or of another target.
TEST(FileByteSink, TheNextSaveRemovesWhatKilledSavesOfTheSameTargetLeftAndNothingElse) {
    const fs::path folder = testing_support::TestTempDir();
    const fs::path target = folder / "run 1.tvs";
    Write(target, "old");
    const std::string document =
        "<?xml version=\"1.0\"?>\n<Tarvex>" + std::string(100000, 'x') + "</Tarvex>\n";
    KilledSave(target, document);
    KilledSave(folder / "run 2.tvs", "another target's");
    std::set<std::string> leftovers = Names(folder);
    leftovers.erase("run 1.tvs");
    ASSERT_EQ(leftovers.size(), 2u) << "each killed save leaves its file";
    const auto found = std::find_if(leftovers.begin(), leftovers.end(),
                                    [](const std::string& n) { return n.starts_with(".run 1.tvs."); });
    ASSERT_NE(found, leftovers.end()) << "a hidden file of the target's name";
    const std::string marked = *found;
    // Another, killed after it had put the document's head in place of the mark.
    const std::string whole = ".run 1.tvs.Wh0le1.tarvex-saving";
    fs::copy_file(folder / marked, folder / whole);
    {
        std::fstream file(folder / whole, std::ios::in | std::ios::out | std::ios::binary);
        file.write(document.data(), 64);
    }
    ASSERT_EQ(Read(folder / whole), document);
    // One killed between its creation and its lock, a while ago.
    Write(folder / ".run 1.tvs.3mpty0.tarvex-saving", "");
    Age(folder / ".run 1.tvs.3mpty0.tarvex-saving", 3600);

    // The person's own files: copies beside the target, names near the temporary files' form, a copy of
    // the leftover under another name, a folder and a link of the form.
    std::set<std::string> own = {"run 1.tvs.backup",
                                 "run 1.tvs.2024Q4",
                                 "run 1.tvs.bak",
                                 "run 1.tvs.k1LL3d",
                                 "run 1.tvs.Zq0aB9",
                                 ".run 1.tvs.Ab12C.tarvex-saving",
                                 ".run 1.tvs.Ab12Cde.tarvex-saving",
                                 ".run 1.tvs.Ab-2Cd.tarvex-saving",
                                 ".run 1.tvs.Ab12Cd.tarvex-saving.bak",
                                 ".run 1.tvs.bak.Ab12Cd.tarvex-saving",
                                 "run 1.tvs.Ab12Cd.tarvex-saving",
                                 "copy of the leftover",
                                 "keep.txt"};
    for (const std::string& name : own)
        Write(folder / name, "the person's");
    // Another user's file of the form (only root can give one away).
    if (::geteuid() == 0) {
        const fs::path others = folder / ".run 1.tvs.0th3rs.tarvex-saving";
        Write(others, "the person's");
        ASSERT_EQ(::chown(others.c_str(), 4242, 4242), 0);
        own.insert(others.filename().string());
    }
    fs::copy_file(folder / whole, folder / "copy of the leftover", fs::copy_options::overwrite_existing);
    fs::create_directory(folder / ".run 1.tvs.F0ld3r.tarvex-saving");
    fs::create_symlink(folder / whole, folder / ".run 1.tvs.L1nk00.tarvex-saving");
    // An empty one of just now may be a save being born, which locks it the next moment.
    Write(folder / ".run 1.tvs.b0rn00.tarvex-saving", "");

    ASSERT_TRUE(Save(target, "second"));
    std::set<std::string> expected = own;
    expected.insert({"run 1.tvs", ".run 1.tvs.F0ld3r.tarvex-saving", ".run 1.tvs.L1nk00.tarvex-saving",
                     ".run 1.tvs.b0rn00.tarvex-saving"});
    for (const std::string& name : leftovers)
        if (!name.starts_with(".run 1.tvs.")) expected.insert(name);
    EXPECT_EQ(Names(folder), expected);
    for (const std::string& name : own) {
        if (name == "copy of the leftover") continue;
        EXPECT_EQ(Read(folder / name), "the person's") << name;
    }
    EXPECT_EQ(Read(folder / "copy of the leftover"), document);
    EXPECT_EQ(Read(target), "second");
}

// A save of another process that writes, says so on `ready` and waits for a byte on `go`: 'c' commits.
pid_t HeldSave(const fs::path& target, const std::string& text, int& ready, int& go) {
    int toParent[2], toChild[2];
    if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(toParent[0]);
        ::close(toChild[1]);
        FileByteSink sink(target);
        const char said = sink.IsOpen() && sink.Write(text.data(), text.size()) ? 'w' : 'f';
        char order = 0;
        if (::write(toParent[1], &said, 1) != 1 || ::read(toChild[0], &order, 1) != 1) ::_exit(2);
        std::string error;
        ::_exit(order == 'c' && sink.Commit(&error) ? 0 : 1);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    ready = toParent[0];
    go = toChild[1];
    return child;
}

TEST(FileByteSink, ASecondSaveOfTheSameTargetIsToldWhileTheFirstIsUnderWay) {
    const fs::path folder = testing_support::TestTempDir();
    const fs::path target = folder / "shared.tvs";
    Write(target, "old");
    int ready = -1, go = -1;
    const pid_t first = HeldSave(target, "the first process's session", ready, go);
    ASSERT_GT(first, 0);
    char said = 0;
    ASSERT_EQ(::read(ready, &said, 1), 1);
    ASSERT_EQ(said, 'w');

    // Another process, and a second save in the same one.
    int ready2 = -1, go2 = -1;
    const pid_t second = HeldSave(target, "the second process's session", ready2, go2);
    ASSERT_GT(second, 0);
    ASSERT_EQ(::read(ready2, &said, 1), 1);
    EXPECT_EQ(said, 'f') << "the second process opened its save";
    ASSERT_EQ(::write(go2, "c", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    {
        FileByteSink sink(target);
        EXPECT_FALSE(sink.IsOpen());
        EXPECT_EQ(sink.LastError(), "Another save of \"" + target.string() + "\" is under way.");
        std::string error;
        EXPECT_FALSE(sink.Write("x", 1));
        EXPECT_FALSE(sink.Commit(&error));
        EXPECT_EQ(error, sink.LastError());
    }
    // Another target in the same folder is not held up.
    EXPECT_TRUE(Save(folder / "other.tvs", "other"));
    EXPECT_EQ(Read(target), "old");

    ASSERT_EQ(::write(go, "c", 1), 1);
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const int fd : {ready, go, ready2, go2})
        ::close(fd);
    EXPECT_EQ(Read(target), "the first process's session");
    EXPECT_EQ(Names(folder), (std::set<std::string>{"other.tvs", "shared.tvs"}));
    // Once it is done, the next save goes through.
    EXPECT_TRUE(Save(target, "later"));
    EXPECT_EQ(Read(target), "later");
}

// A save through a symbolic link writes the file the link names, its temporary file beside that file, and
// the link stays; so does a chain of links, and a link to a file not yet there. Links that go round are
// refused before anything is written.
TEST(FileByteSink, ASaveThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
    const fs::path folder = testing_support::TestTempDir();
    fs::create_directory(folder / "real");
    Write(folder / "real" / "data.tvs", "old");
    fs::create_symlink("real/data.tvs", folder / "s.tvs");
    fs::create_symlink(folder / "s.tvs", folder / "chain.tvs");
    fs::create_symlink("real/new.tvs", folder / "new.tvs");
    {
        FileByteSink sink(folder / "s.tvs");
        ASSERT_TRUE(sink.IsOpen()) << sink.LastError();
        ASSERT_TRUE(sink.Write("first", 5));
        EXPECT_EQ(Names(folder), (std::set<std::string>{"chain.tvs", "new.tvs", "real", "s.tvs"}))
            << "the temporary file stands beside the file the link names";
        EXPECT_EQ(Names(folder / "real").size(), 2u);
        std::string error;
        ASSERT_TRUE(sink.Commit(&error)) << error;
    }
    EXPECT_TRUE(fs::is_symlink(folder / "s.tvs"));
    EXPECT_EQ(Read(folder / "real" / "data.tvs"), "first");
    ASSERT_TRUE(Save(folder / "chain.tvs", "second"));
    EXPECT_TRUE(fs::is_symlink(folder / "chain.tvs"));
    EXPECT_TRUE(fs::is_symlink(folder / "s.tvs"));
    EXPECT_EQ(Read(folder / "real" / "data.tvs"), "second");
    ASSERT_TRUE(Save(folder / "new.tvs", "made"));
    EXPECT_TRUE(fs::is_symlink(folder / "new.tvs"));
    EXPECT_EQ(Read(folder / "real" / "new.tvs"), "made");
    EXPECT_EQ(Names(folder / "real"), (std::set<std::string>{"data.tvs", "new.tvs"}));

    // A save through the link and one of the file itself are saves of one file.
    {
        FileByteSink held(folder / "real" / "data.tvs");
        ASSERT_TRUE(held.IsOpen());
        FileByteSink second(folder / "s.tvs");
        EXPECT_FALSE(second.IsOpen());
        EXPECT_EQ(second.LastError(),
                  "Another save of \"" + (folder / "s.tvs").string() + "\" is under way.");
    }

    fs::create_symlink("round-b.tvs", folder / "round-a.tvs");
    fs::create_symlink("round-a.tvs", folder / "round-b.tvs");
    FileByteSink round(folder / "round-a.tvs");
    EXPECT_FALSE(round.IsOpen());
    EXPECT_NE(round.LastError().find("Unable to create \"" + (folder / "round-a.tvs").string() + "\""),
              std::string::npos)
        << round.LastError();
    EXPECT_EQ(Names(folder),
              (std::set<std::string>{"chain.tvs", "new.tvs", "real", "round-a.tvs", "round-b.tvs", "s.tvs"}));
}

// A target that exists and is no regular file, named straight or at the end of links, is refused before
// anything is written: the pipe, device or folder stays what it was and nothing appears beside it.
TEST(FileByteSink, ATargetThatIsNoRegularFileIsRefusedAndLeftAsItIs) {
    const fs::path folder = testing_support::TestTempDir();
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
    fs::create_directory(folder / "folder");
    fs::create_symlink("pipe", folder / "to pipe.tvs");
    fs::create_symlink("to pipe.tvs", folder / "to link.tvs");
    fs::create_symlink(folder / "folder", folder / "to folder.tvs");
    struct Case {
        const char* name;
        fs::path target, file;
    };
    std::vector<Case> cases = {
        {"a pipe", folder / "pipe", folder / "pipe"},
        {"a link to a pipe", folder / "to pipe.tvs", folder / "pipe"},
        {"links to a pipe", folder / "to link.tvs", folder / "pipe"},
        {"a folder", folder / "folder", folder / "folder"},
        {"a link to a folder", folder / "to folder.tvs", folder / "folder"},
    };
    // A device only where the save could not replace it if the check failed: never as root.
    if (::geteuid() != 0) {
        fs::create_symlink("/dev/null", folder / "to null.tvs");
        cases.push_back({"a link to a device", folder / "to null.tvs", "/dev/null"});
    }
    const std::set<std::string> before = Names(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected =
            c.target == c.file ? "Unable to save \"" + c.target.string() + "\": it is not a regular file."
                               : "Unable to save \"" + c.target.string() + "\": it is a link to \"" +
                                     c.file.string() + "\", which is not a regular file.";
        {
            FileByteSink sink(c.target);
            EXPECT_FALSE(sink.IsOpen());
            EXPECT_EQ(sink.LastError(), expected);
            std::string error;
            EXPECT_FALSE(sink.Write("x", 1));
            EXPECT_FALSE(sink.Commit(&error));
            EXPECT_EQ(error, expected);
        }
        EXPECT_EQ(Names(folder), before);
    }
    EXPECT_EQ(fs::status(folder / "pipe").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(folder / "folder"));
    EXPECT_TRUE(fs::is_empty(folder / "folder"));

    // What stands under the name is looked at again when the save is complete: a pipe put in the
    // target's place meanwhile stays, and the save tells so.
    const fs::path target = folder / "later.tvs";
    Write(target, "old");
    FileByteSink sink(target);
    ASSERT_TRUE(sink.IsOpen()) << sink.LastError();
    ASSERT_TRUE(sink.Write("new", 3));
    fs::remove(target);
    ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    std::string error;
    EXPECT_FALSE(sink.Commit(&error));
    EXPECT_EQ(error, "Unable to save \"" + target.string() + "\": it is not a regular file.");
    EXPECT_EQ(fs::status(target).type(), fs::file_type::fifo);
    std::set<std::string> after = before;
    after.insert("later.tvs");
    EXPECT_EQ(Names(folder), after);
}

// What killed saves of a target left also goes without a save, where the program starts up; a held one
// stays, and so does every other file.
TEST(FileByteSink, LeftoversGoWithoutASaveOnlyWhenNoSaveHoldsThem) {
    const fs::path folder = testing_support::TestTempDir();
    const fs::path target = folder / "settings.ini";
    Write(target, "old");
    KilledSave(target, "a killed one's");
    Write(folder / "settings.ini.bak", "the person's");
    int ready = -1, go = -1;
    const pid_t held = HeldSave(folder / "other.ini", "held", ready, go);
    ASSERT_GT(held, 0);
    char said = 0;
    ASSERT_EQ(::read(ready, &said, 1), 1);
    ASSERT_EQ(said, 'w');
    ASSERT_EQ(Names(folder).size(), 4u);
    const std::set<std::string> kept = [&] {
        std::set<std::string> names = Names(folder);
        for (auto it = names.begin(); it != names.end();)
            it = it->starts_with(".settings.ini.") ? names.erase(it) : std::next(it);
        return names;
    }();

    RemoveLeftoverSaves(target);
    EXPECT_EQ(Names(folder), kept);
    RemoveLeftoverSaves(folder / "other.ini");
    EXPECT_EQ(Names(folder), kept) << "the running save's file went";

    ASSERT_EQ(::write(go, "c", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(held, &status, 0), held);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(ready);
    ::close(go);
    EXPECT_EQ(Read(folder / "other.ini"), "held");
    EXPECT_EQ(Read(target), "old");
}

// Names longer than a temporary file's name can hold in full: two targets alike in their first 240
// characters are two saves, each of the longest name the file system takes saves, and one target is
// still one save.
TEST(FileByteSink, LongNamesAlikeInTheirBeginningAreTwoTargets) {
    const fs::path folder = testing_support::TestTempDir();
    const std::string common(240, 'n');
    const fs::path first = folder / (common + "-first.tvs"), second = folder / (common + "-other.tvs");
    const fs::path longest = folder / std::string(NAME_MAX, 'l');
    {
        FileByteSink a(first);
        ASSERT_TRUE(a.IsOpen()) << a.LastError();
        FileByteSink b(second);
        ASSERT_TRUE(b.IsOpen()) << b.LastError();
        FileByteSink again(first);
        EXPECT_FALSE(again.IsOpen());
        EXPECT_EQ(again.LastError(), "Another save of \"" + first.string() + "\" is under way.");
        std::string error;
        ASSERT_TRUE(a.Write("a", 1) && a.Commit(&error)) << error;
        ASSERT_TRUE(b.Write("b", 1) && b.Commit(&error)) << error;
    }
    ASSERT_TRUE(Save(longest, "l"));
    EXPECT_EQ(Read(first), "a");
    EXPECT_EQ(Read(second), "b");
    EXPECT_EQ(Read(longest), "l");
    EXPECT_EQ(Names(folder).size(), 3u);
}

} // namespace
