// The program's folders: XDG defaults, environment overrides, settings by the program and the desktop.
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class FoldersTest : public ::testing::Test {
protected:
    // The process id and the test's name keep the folders of parallel runs apart. The variables
    // are cleared so that the settings of the machine cannot change a result.
    void SetUp() override {
        root_ = std::filesystem::path(::testing::TempDir()) /
                ("folders_" + std::to_string(::getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "home");
        for (const char* v :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR", "TARVEX_STARTUP_DIR",
              "TARVEX_PROGRAM_DIR", "TARVEX_TEMP_DIR", "TARVEX_DESKTOP_DIR", "TARVEX_CONFIG_DIR"}) {
            const char* old = std::getenv(v);
            // The optional keeps a variable that was not set apart from one set to an empty text,
            // so TearDown can unset the first and write back the second.
            saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
            ::unsetenv(v);
        }
        // HOME is the only variable given a new value, so the defaults below it are made inside
        // root_ and not in the real home folder.
        Set("HOME", (root_ / "home").string());
    }
    void TearDown() override {
        // A folder set by the program belongs to the process and not to the fixture. An empty path
        // takes the setting back, so the next test starts from the defaults.
        for (auto which : {platform::Folder::Startup, platform::Folder::Program, platform::Folder::Temp,
                           platform::Folder::Desktop, platform::Folder::Config})
            platform::SetFolder(which, {});
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::filesystem::remove_all(root_);
    }
    static void Set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
    static std::string Slash(const std::filesystem::path& p) { return p.string() + "/"; }

    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace

TEST_F(FoldersTest, XdgDefaultsEndInASeparatorAndAreCreated) {
    const auto home = root_ / "home";
    EXPECT_EQ(platform::StartupFolder().string(), Slash(home / ".local/share/Norvane/Tarvex Orbo"));
    EXPECT_EQ(platform::ConfigFolder().string(), Slash(home / ".config/Norvane/Tarvex Orbo"));
    EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/Norvane/Tarvex Orbo"));
    // The mask leaves only the nine permission bits, and these must be 0700: the owner has full
    // access, group and others none.
    EXPECT_EQ(std::filesystem::status(home / ".config/Norvane/Tarvex Orbo").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // The defaults were already asked for in this process, so these checks also show that a change
    // of the variables takes effect on the next call.
    Set("XDG_DATA_HOME", (root_ / "data").string());
    Set("XDG_CONFIG_HOME", (root_ / "cfg").string());
    EXPECT_EQ(platform::StartupFolder().string(), Slash(root_ / "data/Norvane/Tarvex Orbo"));
    EXPECT_EQ(platform::ConfigFolder().string(), Slash(root_ / "cfg/Norvane/Tarvex Orbo"));
    // Relative XDG values are ignored.
    Set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(platform::StartupFolder().string(), Slash(home / ".local/share/Norvane/Tarvex Orbo"));

    // A bare file name appends directly.
    EXPECT_EQ((platform::StartupFolder() / "palettes.qxd").string(),
              (home / ".local/share/Norvane/Tarvex Orbo/palettes.qxd").string());
}

TEST_F(FoldersTest, ProgramSettingWinsOverEnvironmentWhichWinsOverDefault) {
    // The link names the running test binary. parent_path leaves no separator at the end, so the
    // expected text adds one.
    const std::string exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(platform::ProgramFolder().string(), exeDir + "/");

    struct Case {
        platform::Folder which;
        const char* env;
    } cases[] = {{platform::Folder::Startup, "TARVEX_STARTUP_DIR"},
                 {platform::Folder::Program, "TARVEX_PROGRAM_DIR"},
                 {platform::Folder::Temp, "TARVEX_TEMP_DIR"},
                 {platform::Folder::Desktop, "TARVEX_DESKTOP_DIR"},
                 {platform::Folder::Config, "TARVEX_CONFIG_DIR"}};
    // Each round climbs from the environment to the program's setting and back. Clearing the
    // setting must bring the environment's folder into view again, which shows that it was only
    // covered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        Set(c.env, (root_ / "env").string());
        EXPECT_EQ(platform::GetFolder(c.which).string(), Slash(root_ / "env"));
        platform::SetFolder(c.which, root_ / "set");
        EXPECT_EQ(platform::GetFolder(c.which).string(), Slash(root_ / "set"));
        platform::SetFolder(c.which, {});
        EXPECT_EQ(platform::GetFolder(c.which).string(), Slash(root_ / "env"));
        ::unsetenv(c.env);
    }
}

TEST_F(FoldersTest, TemporaryFolder) {
    EXPECT_EQ(platform::TempFolder().string(), "/tmp/");
    Set("TMPDIR", root_.string());
    EXPECT_EQ(platform::TempFolder().string(), Slash(root_));
    // A TMPDIR that names no existing folder is passed over in favour of the default.
    Set("TMPDIR", (root_ / "missing").string());
    EXPECT_EQ(platform::TempFolder().string(), "/tmp/");
}

TEST_F(FoldersTest, DesktopFromUserDirsThenHomeDesktopElseNone) {
    const auto home = root_ / "home";
    // SetUp made only an empty home, so neither source names a desktop yet and the result is an
    // empty path.
    EXPECT_TRUE(platform::DesktopFolder().empty());
    std::filesystem::create_directories(home / "Desktop");
    EXPECT_EQ(platform::DesktopFolder().string(), Slash(home / "Desktop"));

    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(home / "Bureau");
    {
        // The block closes the stream, which puts the text on disk before DesktopFolder reads it.
        std::ofstream u(home / ".config/user-dirs.dirs");
        // The reader has to pass over the comment and the documents entry, strip the quotes and
        // replace $HOME by the home folder. Both Desktop and Bureau exist here, so the result
        // shows that the configured one wins.
        u << "# written by "
             "xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
    }
    EXPECT_EQ(platform::DesktopFolder().string(), Slash(home / "Bureau"));
    // A configured folder that does not exist falls back to ~/Desktop.
    std::filesystem::remove(home / "Bureau");
    EXPECT_EQ(platform::DesktopFolder().string(), Slash(home / "Desktop"));
}
