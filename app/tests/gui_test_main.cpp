// The workbench tests run under one QApplication on the offscreen platform, with the settings and data
// folders in a temporary folder so that no test reads or writes the user's. The same program serves as
// the crash tests' question helper and as another process saving a file.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>

#include "app/tests/crash_test_helper.h"
#include "app/tests/held_save_helper.h"
#include "app/workbench/frame/crash_handler.h"
#include "foundation/testing/own_temp_folder.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/qt/testing/gui_testing.h"

namespace {

void EmptyFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// Each test starts from settings of its own, as on a fresh desktop: what an earlier test of the program
// left in the settings and data folders (the profile, the toolbar layout, stored files) is gone, so the
// tests hold in any order and in one process. The working folder is the one the program started in: the
// program moves it to a folder a person chose (a loaded session's, a run script's), which a test removes.
class FreshSettings : public ::testing::EmptyTestEventListener {
public:
    explicit FreshSettings(std::filesystem::path qtConfig)
        : qtConfig_(std::move(qtConfig)), working_(std::filesystem::current_path()) {}
    void OnTestStart(const ::testing::TestInfo&) override {
        std::error_code ignored;
        std::filesystem::current_path(working_, ignored);
        EmptyFolder(platform::ConfigFolder());
        EmptyFolder(platform::StartupFolder());
        EmptyFolder(qtConfig_);
        platform::AppProfile().Load();
    }

private:
    std::filesystem::path qtConfig_;
    std::filesystem::path working_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kTestCrashHelperOption) == 0) return RunTestCrashHelper(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kTestCrashChildOption) == 0) return RunTestCrashChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kTestHeldSaveOption) == 0) return RunTestHeldSave(argc, argv);
    // A test that crashed starts the program's question helper, which is this program: it tells where the
    // report is and ends, rather than running every test a second time.
    if (argc > 2 && std::strcmp(argv[1], frame::kCrashHelperOption) == 0) {
        std::fprintf(stderr, "A test crashed; its report is %s\n", argv[2]);
        return 1;
    }
    // The helpers above share the temporary folder of the tests that started them.
    testing_support::UseOwnTempFolder();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir folders;
    // Qt's own settings (the file dialogs' last folder) stay in the temporary folder too.
    ::setenv("XDG_CONFIG_HOME", (folders.path().toStdString() + "/qt").c_str(), 1);
    platform::SetFolder(platform::Folder::Config, folders.path().toStdString() + "/config/");
    platform::SetFolder(platform::Folder::Startup, folders.path().toStdString() + "/data/");
    QApplication app(argc, argv);
    testing_support::UseTestFace();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings(folders.path().toStdString() + "/qt"));
    return RUN_ALL_TESTS();
}
