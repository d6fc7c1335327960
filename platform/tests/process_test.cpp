// Starting programs: exit codes, arguments passed verbatim, working folder, closed descriptors,
// termination from another thread, command-line splitting and the desktop opener.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("process_" + std::to_string(::getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Binary reading brings NUL bytes and line breaks back unchanged. A file that cannot be opened
    // gives an empty text, which then fails the comparison in the test.
    static std::string Slurp(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path dir_;
};

} // namespace

TEST_F(ProcessTest, ExitCodes) {
    // A program ended by a signal reports 128 plus the signal's number, as shells do: SIGTERM is
    // 15, which gives 143. In the third case $$ is the shell's own process id, so it ends itself.
    struct Case {
        std::vector<std::string> argv;
        int code;
    } cases[] = {
        {{"sh", "-c", "exit 0"}, 0},
        {{"sh", "-c", "exit 7"}, 7},
        {{"sh", "-c", "kill -TERM $$"}, 128 + 15},
        {{"/bin/sh", "-c", "exit 255"}, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        std::string error;
        platform::Process p = platform::Process::Start(c.argv, &error);
        ASSERT_TRUE(p.Started()) << error;
        EXPECT_GT(p.Id(), 0);
        EXPECT_EQ(p.Wait(), c.code);
        // The system hands out the status of an ended child only once, so later calls must answer
        // from a stored code. Terminate refuses, because the process id may belong to another
        // program by now.
        EXPECT_EQ(p.Wait(), c.code);
        EXPECT_EQ(p.TryWait(), c.code);
        EXPECT_FALSE(p.Terminate());
    }
}

TEST_F(ProcessTest, ArgumentsArriveVerbatimWithoutAShell) {
    const std::filesystem::path out = dir_ / "args";
    // Each word would be changed by a shell: split at the blank or semicolon, run as a command,
    // expanded to file names or stripped of quotes. The empty word would vanish, and -n looks like
    // an option.
    const std::vector<std::string> args = {"a b;c",       "$(touch " + (dir_ / "pwned").string() + ")",
                                           "*",           "\"quoted\"",
                                           "back\\slash", "",
                                           "line\nbreak", "-n"};
    // The first word after the script becomes $0, here the output file, and the rest become $@.
    // printf ends each word with a NUL, which no argument can contain, so even the empty word and
    // the one with a line break stay distinct.
    std::vector<std::string> argv = {"sh", "-c", "printf '%s\\0' \"$@\" > \"$0\"", out.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::Process p = platform::Process::Start(argv);
    ASSERT_TRUE(p.Started());
    ASSERT_EQ(p.Wait(), 0);
    std::string expected;
    for (const auto& a : args)
        expected += a + '\0';
    EXPECT_EQ(Slurp(out), expected);
    // The file would exist if any shell had run the touch command inside the second word.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
}

TEST_F(ProcessTest, StartFailuresAreReported) {
    std::string error;
    platform::Process p = platform::Process::Start({"tarvex-no-such-program-here"}, &error);
    EXPECT_FALSE(p.Started());
    // A missing program is reported by Start itself, with its name in the text, and not later as
    // an exit code. The object that did not start then answers Wait with -1.
    EXPECT_NE(error.find("Cannot start tarvex-no-such-program-here"), std::string::npos) << error;
    EXPECT_EQ(p.Wait(), -1);
    EXPECT_FALSE(p.Terminate());
    error.clear();
    EXPECT_FALSE(platform::Process::Start({}, &error).Started());
    EXPECT_FALSE(error.empty());
    // Without the PATH search a bare name is taken as a path in the current folder.
    platform::StartOptions noSearch;
    noSearch.searchPath = false;
    EXPECT_FALSE(platform::Process::Start({"sh", "-c", "exit 0"}, nullptr, noSearch).Started());
}

TEST_F(ProcessTest, WorkingFolderAndClosedDescriptors) {
    platform::StartOptions opt;
    opt.workingFolder = dir_;
    platform::Process p = platform::Process::Start({"sh", "-c", "pwd -P > here"}, nullptr, opt);
    ASSERT_TRUE(p.Started());
    ASSERT_EQ(p.Wait(), 0);
    // pwd -P prints the path with its links resolved, so the expected folder is made canonical
    // too; the temporary folder may be reached through a link.
    EXPECT_EQ(Slurp(dir_ / "here"), std::filesystem::canonical(dir_).string() + "\n");

    // A descriptor of ours without close-on-exec must not reach the child.
    const int fd = ::open((dir_ / "secret").c_str(), O_CREAT | O_WRONLY, 0600);
    // Numbers 0 to 2 are the standard streams, which a child has in any case, so the probe below
    // would prove nothing with them.
    ASSERT_GE(fd, 3);
    // $$ is the id of the started shell, so the path looks among its own open descriptors. The
    // test command exits with 1 when the entry is missing, which is the result wanted here.
    const std::string probe = "test -e /proc/$$/fd/" + std::to_string(fd);
    platform::Process q = platform::Process::Start({"sh", "-c", probe});
    ASSERT_TRUE(q.Started());
    EXPECT_EQ(q.Wait(), 1);
    ::close(fd);
}

TEST_F(ProcessTest, TerminateEndsAWaitOnAnotherThread) {
    platform::Process p = platform::Process::Start({"sleep", "600"});
    ASSERT_TRUE(p.Started());
    EXPECT_FALSE(p.TryWait().has_value());
    // -100 is no code that Wait is expected to give, so a 1 at the end can only come from the
    // thread. The join before the check makes reading the variable free of a race.
    int code = -100;
    std::thread waiter([&] { code = p.Wait(); });
    // The argument is the exit code that the waiting thread then receives, in place of 128 plus
    // the signal's number.
    EXPECT_TRUE(p.Terminate(1));
    waiter.join();
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(p.Terminate(1));

    // A program killed by someone else reports the signal, not a Terminate code.
    platform::Process q = platform::Process::Start({"sh", "-c", "kill -KILL $$"});
    ASSERT_TRUE(q.Started());
    EXPECT_EQ(q.Wait(), 128 + 9);
}

TEST(SplitCommandLine, WindowsStyleQuoting) {
    // Backslashes are special only before a quote. An even run gives half as many and the quote
    // still opens or closes; an odd run gives half, rounded down, and a literal quote. So two
    // before a quote leave one and start a quoted part, three leave one and a quote character, and
    // two before a letter stay two.
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a  ", {"prog", "a"}},
        {"", {}},
        {"\"C:\\Program Files\\x.exe\" arg", {"C:\\Program Files\\x.exe", "arg"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a\\\\b", {"a\\\\b"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"x \"unterminated y", {"x", "unterminated y"}},
        {"$(rm -rf /) ; ls | cat", {"$(rm", "-rf", "/)", ";", "ls", "|", "cat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.words);
    }
}

TEST(JoinCommandLine, SplitGivesTheWordsBack) {
    // A word is quoted only when it is empty or holds a blank, a tab or a quote. Inside quotes a
    // backslash at the end is doubled, or it would escape the closing quote; outside them, as in
    // C:\dir\, it stays single.
    struct Case {
        std::vector<std::string> words;
        const char* line;
    } cases[] = {
        {{"in_b.XPS"}, "in_b.XPS"},
        {{"a", "two words", "c"}, "a \"two words\" c"},
        {{""}, "\"\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"C:\\dir\\", "x"}, "C:\\dir\\ x"},
        {{"end \\"}, "\"end \\\\\""},
        {{"a\\\"b"}, "\"a\\\\\\\"b\""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(platform::JoinCommandLine(c.words), c.line);
        // The round trip also keeps no words at all apart from one empty word, since the latter is
        // written as a pair of quotes.
        EXPECT_EQ(platform::SplitCommandLine(platform::JoinCommandLine(c.words)), c.words);
    }
}

TEST_F(ProcessTest, StartCommandLineRunsTheSplitWords) {
    platform::Process p = platform::StartCommandLine("sh -c \"exit 3\"");
    ASSERT_TRUE(p.Started());
    EXPECT_EQ(p.Wait(), 3);
}

TEST_F(ProcessTest, OpenWithDesktopHandsOneWordToXdgOpen) {
    // A stand-in opener on PATH records what it was given.
    const std::filesystem::path bin = dir_ / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path log = dir_ / "opened";
    {
        std::ofstream s(bin / "xdg-open");
        // The script logs the number of arguments along with the first one, so a target split at
        // its blanks would show as a count above 1.
        s << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log.string() << "'\n";
    }
    // The execute permission is needed for the PATH search to run the script.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
    const std::string cwd = std::filesystem::current_path().string();
    // Links and absolute paths pass unchanged. A relative name is put behind the current folder,
    // so one that begins with a dash cannot be read as an option by the opener.
    struct Case {
        const char* target;
        std::string expected;
    } cases[] = {
        {"https://example.org/a b?x=1&y=2", "https://example.org/a b?x=1&y=2"},
        {"-n report.pdf", cwd + "/-n report.pdf"},
        {"/data/file.tif", "/data/file.tif"},
        {"mailto:x@example.org", "mailto:x@example.org"},
    };
    std::string expected;
    for (const auto& c : cases) {
        platform::Process p = platform::OpenWithDesktop(c.target);
        ASSERT_TRUE(p.Started());
        // Waiting for each opener before the next start keeps the lines of the log in the order of
        // the cases.
        EXPECT_EQ(p.Wait(), 0);
        expected += "1|" + c.expected + "\n";
    }
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(Slurp(log), expected);
    std::string error;
    EXPECT_FALSE(platform::OpenWithDesktop("", &error).Started());
    EXPECT_FALSE(error.empty());
}

TEST_F(ProcessTest, AStartGuardSeesEveryStartAndCanRefuseIt) {
    std::vector<std::vector<std::string>> seen;
    // The guard gets the full argument list before anything starts, and false refuses the start.
    // SetStartGuard hands back the guard it replaces.
    platform::StartGuard previous = platform::SetStartGuard([&seen](const std::vector<std::string>& argv) {
        seen.push_back(argv);
        return argv[0] != "xdg-open";
    });
    std::string error;
    EXPECT_FALSE(platform::OpenWithDesktop("/data/file.txt", &error).Started());
    EXPECT_EQ(error, "Starting programs is switched off");
    platform::Process allowed = platform::Process::Start({"sh", "-c", "exit 4"});
    ASSERT_TRUE(allowed.Started());
    EXPECT_EQ(allowed.Wait(), 4);
    // The old guard goes back before the test ends, because this one holds a reference to the
    // local list.
    platform::SetStartGuard(std::move(previous));
    ASSERT_EQ(seen.size(), 2u);
    // The refused start is recorded too, which shows that OpenWithDesktop passes through the same
    // guard as Process::Start.
    EXPECT_EQ(seen[0], (std::vector<std::string>{"xdg-open", "/data/file.txt"}));
    EXPECT_EQ(seen[1][0], "sh");
}
