// The file sink's temporary files: what killed saves left of a target goes at its next save, nothing else.
#include "foundation/byte_sink.h"

#include <gtest/gtest.h>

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

bool Save(const fs::path& target, const std::string& text) {
    FileByteSink sink(target);
    std::string error;
    return sink.Write(text.data(), text.size()) && sink.Commit(&error);
}

TEST(FileByteSink, TheNextSaveRemovesWhatKilledSavesOfTheSameTargetLeft) {
    const fs::path folder = testing_support::TestTempDir();
    const fs::path target = folder / "run 1.tvs";
    Write(target, "old");
    // What a save killed half way leaves: the target's name, a dot and six letters or digits.
    Write(folder / "run 1.tvs.k1LL3d", std::string(100000, 'x'));
    Write(folder / "run 1.tvs.Zq0aB9", "also left");
    // Names a save never gives, another target's leftover, a folder and a link of the same form.
    const std::set<std::string> others = {
        "run 1.tvs.Ab12C",  "run 1.tvs.Ab12Cde", "run 1.tvs.Ab-12C", "run 1.tvs.Ab12Cd.bak",
        "run 2.tvs.Ab12Cd", "run 1.tvsAb12Cd",   "keep.txt"};
    for (const std::string& name : others)
        Write(folder / name, "not a leftover");
    fs::create_directory(folder / "run 1.tvs.F0ld3r");
    fs::create_symlink(folder / "keep.txt", folder / "run 1.tvs.L1nk00");

    // A save of the target still writing holds its temporary file: the other save leaves it alone.
    FileByteSink running(target);
    ASSERT_TRUE(running.IsOpen());
    ASSERT_TRUE(running.Write("first", 5));

    ASSERT_TRUE(Save(target, "second"));
    std::set<std::string> expected = others;
    expected.insert({"run 1.tvs", "run 1.tvs.F0ld3r", "run 1.tvs.L1nk00"});
    std::set<std::string> left = Names(folder);
    const auto temporary =
        std::find_if(left.begin(), left.end(), [&](const std::string& n) { return expected.count(n) == 0; });
    ASSERT_NE(temporary, left.end()) << "the running save's file went";
    EXPECT_EQ(temporary->size(), std::string("run 1.tvs.XXXXXX").size()) << *temporary;
    left.erase(temporary);
    EXPECT_EQ(left, expected);

    std::string error;
    EXPECT_TRUE(running.Commit(&error)) << error;
    EXPECT_EQ(Names(folder), expected);
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first");
}

} // namespace
