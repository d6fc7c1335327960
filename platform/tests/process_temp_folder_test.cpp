// The program's own temporary folder: private, gone when the program ends, and what ended runs left is
// removed before it is made, while folders of running processes, links and other names stay.
#include "platform/process_temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/folders.h"

namespace {

namespace fs = std::filesystem;

class ProcessTempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = fs::path(::testing::TempDir()) /
                ("own-temp-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(temp_);
        fs::create_directories(temp_);
    }
    void TearDown() override {
        platform::SetFolder(platform::Folder::Temp, {});
        fs::remove_all(temp_);
    }
    // The id of a process that has ended and been reaped.
    static pid_t EndedProcess() {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return child;
    }
    fs::path Folder(pid_t pid, const std::string& unique = "a1B2c3") const {
        return temp_ / ("tarvex-orbo-" + std::to_string(pid) + "-" + unique);
    }
    static void Fill(const fs::path& folder) {
        fs::create_directories(folder / "pca-coordinates-1");
        std::ofstream(folder / "pca-coordinates-1" / "RESULT.TXT") << "g1\t(1.0,0.0)\n";
    }
    fs::path temp_;
};

TEST_F(ProcessTempFolderTest, ThePrivateFolderAndWhatItHoldsGoWhenTheProgramEnds) {
    // The run that makes the folder is a process of its own, which ends through exit() as a program does.
    EXPECT_EXIT(
        {
            platform::SetFolder(platform::Folder::Temp, temp_);
            std::string error;
            const fs::path own = platform::ProcessTempFolder(&error);
            if (own.empty() || own.parent_path() != temp_ || platform::ProcessTempFolder() != own)
                std::exit(2);
            struct stat st {};
            if (::lstat(own.c_str(), &st) != 0 || (st.st_mode & 0777) != 0700) std::exit(3);
            Fill(own);
            std::exit(fs::exists(own / "pca-coordinates-1" / "RESULT.TXT") ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_empty(temp_)) << fs::directory_iterator(temp_)->path();
}

TEST_F(ProcessTempFolderTest, OnlyFoldersOfEndedProcessesOfThisUserAreRemoved) {
    const pid_t ended = EndedProcess();
    const pid_t running = ::getppid();
    const fs::path left = Folder(ended), alive = Folder(running), mine = Folder(::getpid());
    Fill(left);
    Fill(alive);
    Fill(mine);
    // Names that only look alike, a file and a link of the kind's name stay.
    const fs::path shortName = Folder(ended, "abc"),
                   otherKind = temp_ / ("pca-coordinates-" + std::to_string(ended) + "-1");
    Fill(shortName);
    Fill(otherKind);
    const fs::path file = Folder(ended, "file00");
    std::ofstream(file) << "not a folder";
    const fs::path target = temp_ / "kept-target";
    Fill(target);
    const fs::path link = Folder(ended, "link00");
    fs::create_directory_symlink(target, link);

    EXPECT_EQ(platform::RemoveEndedProcessFolders(temp_), 1u);
    EXPECT_FALSE(fs::exists(left));
    for (const fs::path& kept :
         {alive, mine, shortName, otherKind, file, target / "pca-coordinates-1" / "RESULT.TXT"})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(platform::RemoveEndedProcessFolders(temp_ / "missing"), 0u);
}

} // namespace
