// The file sink's temporary files: a save replaces its target only when complete, and what killed saves
// left of a target goes at its next save, nothing else.
#include "foundation/byte_sink.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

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

TEST(FileByteSink, TheNextSaveRemovesWhatKilledSavesOfTheSameTargetLeftAndNothingElse) {
    const fs::path folder = testing_support::TestTempDir();
    const fs::path target = folder / "run 1.tvs";
    Write(target, "old");
    KilledSave(target, std::string(100000, 'x'));
    KilledSave(folder / "run 2.tvs", "another target's");
    const std::set<std::string> leftovers = [&] {
        std::set<std::string> names = Names(folder);
        names.erase("run 1.tvs");
        return names;
    }();
    ASSERT_EQ(leftovers.size(), 2u) << "each killed save leaves its file";
    const auto found = std::find_if(leftovers.begin(), leftovers.end(),
                                    [](const std::string& n) { return n.starts_with(".run 1.tvs."); });
    ASSERT_NE(found, leftovers.end()) << "a hidden file of the target's name";
    const std::string left = *found;

    // The person's own files: copies beside the target, names of the temporary files' form that the
    // program did not write, a copy of the leftover under another name, a folder and a link of the form.
    const std::set<std::string> own = {"run 1.tvs.backup",
                                       "run 1.tvs.2024Q4",
                                       "run 1.tvs.bak",
                                       "run 1.tvs.k1LL3d",
                                       "run 1.tvs.Zq0aB9",
                                       ".run 1.tvs.Ab12Cd.tarvex-saving",
                                       ".run 1.tvs.Ab12Cd.tarvex-saving.bak",
                                       "copy of the leftover",
                                       "keep.txt"};
    for (const std::string& name : own)
        Write(folder / name, "the person's");
    fs::copy_file(folder / left, folder / "copy of the leftover", fs::copy_options::overwrite_existing);
    fs::create_directory(folder / ".run 1.tvs.F0ld3r.tarvex-saving");
    fs::create_symlink(folder / left, folder / ".run 1.tvs.L1nk00.tarvex-saving");

    // A save of the target still writing holds its temporary file: the other save leaves it alone.
    FileByteSink running(target);
    ASSERT_TRUE(running.IsOpen());
    ASSERT_TRUE(running.Write("first", 5));

    ASSERT_TRUE(Save(target, "second"));
    std::set<std::string> expected = own;
    expected.insert({"run 1.tvs", ".run 1.tvs.F0ld3r.tarvex-saving", ".run 1.tvs.L1nk00.tarvex-saving"});
    for (const std::string& name : leftovers)
        if (name != left) expected.insert(name);
    std::set<std::string> names = Names(folder);
    const auto temporary = std::find_if(names.begin(), names.end(),
                                        [&](const std::string& n) { return expected.count(n) == 0; });
    ASSERT_NE(temporary, names.end()) << "the running save's file went";
    EXPECT_EQ(temporary->size(), left.size()) << *temporary;
    names.erase(temporary);
    EXPECT_EQ(names, expected);
    for (const std::string& name : own) {
        if (name == "copy of the leftover") continue;
        EXPECT_EQ(Read(folder / name), "the person's") << name;
    }

    std::string error;
    EXPECT_TRUE(running.Commit(&error)) << error;
    EXPECT_EQ(Names(folder), expected);
    EXPECT_EQ(Read(target), "first");
}

} // namespace
