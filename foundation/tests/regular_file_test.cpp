// Tests of the whole-file reader: regular files only, no waiting on pipes, cancel between blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "foundation/progress_link.h"
#include "foundation/regular_file.h"
#include "foundation/testing/temp_dir.h"

namespace {

// Checks that ReadRegularFile returns a regular file whole, refuses everything else it is given
// here and stops when told to, with IsRegularFile agreeing on the same paths. StoppedSink serves
// the last part: its flag starts out false, so a ProgressLink to it asks for a stop from the
// beginning.
class StoppedSink : public CalculationInterfaceBase {
public:
    void SetRunning(bool running) override { running_ = running; }
    const std::atomic<bool>* RunningFlag() const override { return &running_; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string) override {}
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

private:
    std::atomic<bool> running_{false};
};

TEST(RegularFileTest, ReadsRegularFilesAndRefusesTheRest) {
    const auto dir = testing_support::TestTempDir();
    const auto file = dir / "data.txt";
    // Larger than one block, with a NUL inside: everything comes back byte for byte.
    std::string bytes(3u << 20, 'x');
    bytes[17] = '\0';
    bytes.back() = '\n';
    std::ofstream(file, std::ios::binary) << bytes;
    const auto fifo = dir / "pipe";
    // Nobody opens this pipe for writing, so a blocking open for reading would hang the test
    // rather than fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Filled beforehand, so a successful read must replace the text and not append to it.
    std::string content = "old";
    EXPECT_EQ(ReadRegularFile(file, content), FileReadResult::ok);
    EXPECT_EQ(content, bytes);
    struct Case {
        const char* name;
        std::filesystem::path path;
        FileReadResult expected;
    } cases[] = {
        {"endless device", "/dev/zero", FileReadResult::notRegular},
        {"pipe without writer", fifo, FileReadResult::notRegular},
        {"folder", dir, FileReadResult::notRegular},
        {"missing", dir / "missing.txt", FileReadResult::cannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled again for each case; otherwise an empty string could be left over from the case
        // before.
        content = "old";
        EXPECT_EQ(ReadRegularFile(c.path, content), c.expected);
        EXPECT_TRUE(content.empty());
        EXPECT_EQ(IsRegularFile(c.path), false);
    }
    EXPECT_TRUE(IsRegularFile(file));

    StoppedSink stopped;
    content = "old";
    // The same file was read without trouble above, so only the sink can cause this result.
    EXPECT_EQ(ReadRegularFile(file, content, ProgressLink(&stopped)), FileReadResult::cancelled);
    EXPECT_TRUE(content.empty());
}

} // namespace
