// Tests of the internet functions against servers on the loopback address (http.server, pyftpdlib).
#include "script/runtime/internet_functions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

#include "script/runtime/testing/loopback_server.h"
#include "script/runtime/tests/library_test_support.h"

namespace {

using namespace testing_support;

// Records the status texts and cancels once a text containing `stopAt` was shown.
class RecordingSink : public CalculationInterfaceBase {
public:
    void SetRunning(bool running) override { running_ = running; }
    const std::atomic<bool>* RunningFlag() const override { return &running_; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string text) override {
        if (!stopAt.empty() && text.find(stopAt) != std::string::npos) running_ = false;
        texts.push_back(std::move(text));
    }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}
    std::vector<std::string> texts;
    std::string stopAt;

private:
    std::atomic<bool> running_{true};
};

struct NetEnvironment : RuntimeEnvironment {
    NetEnvironment() { Declare("FtpSession ftp;FtpSession other;string err;string text"); }
    // Runs with a progress link on the sink.
    std::string RunLinked(const std::string& text) {
        script::KProgram p = Compile(text);
        p.Run(ProgressLink(&sink));
        std::ostringstream os;
        if (script::KObject* r = p.GetResultValue()) r->Print(os);
        return os.str();
    }
    RecordingSink sink;
};

TEST(FtpPercentReportTest, ShowsEachPercentOnceOrEveryBlockForLargeFiles) {
    const auto shown = [](std::int64_t size) {
        FtpPercentReport report(size);
        std::vector<int> percents;
        for (std::int64_t done = 4096; done < size + 4096; done += 4096) {
            const int p = report.After(std::min(done, size));
            if (p >= 0) percents.push_back(p);
        }
        return percents;
    };
    const std::vector<int> small = shown(250000);
    ASSERT_FALSE(small.empty());
    EXPECT_EQ(small.front(), 1);
    EXPECT_EQ(small.back(), 99);
    for (std::size_t i = 1; i < small.size(); ++i)
        EXPECT_GT(small[i], small[i - 1]);
    EXPECT_EQ(shown(2000000).size(), (2000000 + 4095) / 4096);
    FtpPercentReport unknown(-1);
    EXPECT_EQ(unknown.After(4096), -1);
}

TEST(UrlTransferTest, FetchesLinesAndFilesAndReportsEveryFailure) {
    const fs::path folder = testing_support::TestTempDir();
    WriteBytes(folder / "three.txt", "one\r\ntwo\nthree");
    std::string binary;
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 7919) % 256);
    WriteBytes(folder / "data.bin", binary);
    TARVEX_START_SERVER(server, "http", folder.string());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    NetEnvironment env;

    EXPECT_EQ(env.Run("UrlGet(\"" + base + "three.txt\", err)"), "\"one~ltwo~lthree~l\"");
    EXPECT_EQ(env.Value<std::string>("err"), "");
    EXPECT_EQ(env.Run("UrlGet(\"" + base + "missing.txt\", err)"), "\"\"");
    EXPECT_NE(env.Value<std::string>("err").find("404"), std::string::npos) << env.Value<std::string>("err");

    const fs::path copy = folder / "copy.bin";
    EXPECT_EQ(env.Run("UrlGetFile(\"" + base + "data.bin\", " + Quoted(copy) + ", err)"), "1");
    EXPECT_EQ(ReadBytes(copy), binary);
    // A body shorter than announced is a failure, and the old file stays as it was.
    EXPECT_EQ(env.Run("UrlGetFile(\"" + base + "short\", " + Quoted(copy) + ", err)"), "0");
    EXPECT_FALSE(env.Value<std::string>("err").empty());
    EXPECT_EQ(ReadBytes(copy), binary);
    const fs::path nowhere = folder / "no" / "x.bin";
    EXPECT_EQ(env.Run("UrlGetFile(\"" + base + "data.bin\", " + Quoted(nowhere) + ", err)"), "0");
    EXPECT_EQ(env.Value<std::string>("err"), "Unable to create file '" + nowhere.string() + "'");
    // Cancelled: no file.
    env.sink.SetRunning(false);
    const fs::path cancelled = folder / "cancelled.bin";
    EXPECT_EQ(env.RunLinked("UrlGetFile(\"" + base + "data.bin\", " + Quoted(cancelled) + ", err)"), "0");
    EXPECT_FALSE(fs::exists(cancelled));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 3);

    env.refuse = true;
    EXPECT_NE(env.Error("UrlGet(\"" + base + "three.txt\", err)").find("refused"), std::string::npos);
}

// A server that lies about the length, or never ends the body: a clear failure, nothing taken for complete.
TEST(UrlTransferTest, AnImpossibleLengthAndAnEndlessBodyAreFailures) {
    const fs::path folder = testing_support::TestTempDir();
    TARVEX_START_SERVER(server, "http", folder.string());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    NetEnvironment env;
    EXPECT_EQ(env.Run("UrlGet(\"" + base + "overflow\", err)"), "\"\"");
    EXPECT_NE(env.Value<std::string>("err").find("99999999999999999999"), std::string::npos)
        << env.Value<std::string>("err");
    const fs::path copy = folder / "copy.txt";
    EXPECT_EQ(env.Run("UrlGetFile(\"" + base + "overflow\", " + Quoted(copy) + ", err)"), "0");
    EXPECT_FALSE(fs::exists(copy));

    env.Run("text = UrlGet(\"" + base + "endless\", err)");
    EXPECT_LE(env.Value<std::string>("text").size(), std::size_t{100} << 20);
    EXPECT_EQ(env.Value<std::string>("err"),
              "The contents of " + base + "endless are larger than 100 MB; UrlGetFile downloads them into a file.");
}

// A redirection within the host is followed; one to another host is put to the trust check as a first
// request to that host would be, and its refusal ends the call like that request's.
TEST(UrlTransferTest, ARedirectionToAnotherHostIsAskedForLikeAFirstRequestThere) {
    const fs::path folder = testing_support::TestTempDir();
    WriteBytes(folder / "three.txt", "one\r\ntwo\nthree");
    TARVEX_START_SERVER(server, "http", folder.string());
    const std::string port = std::to_string(server.Port());
    const std::string base = "http://127.0.0.1:" + port + "/";
    const std::string elsewhere = "http://localhost:" + port + "/three.txt";
    const std::string fetch = "fetch \"" + base + "redirect?to=" + elsewhere + "\" from the network";
    const std::string fetchElsewhere = "fetch \"" + elsewhere + "\" from the network";
    NetEnvironment env;

    EXPECT_EQ(env.Run("UrlGet(\"" + base + "redirect?to=/three.txt\", err)"), "\"one~ltwo~lthree~l\"");
    EXPECT_EQ(env.actions.size(), 1u);

    env.actions.clear();
    env.hosts.clear();
    EXPECT_EQ(env.Run("UrlGet(\"" + base + "redirect?to=" + elsewhere + "\", err)"), "\"one~ltwo~lthree~l\"");
    EXPECT_EQ(env.actions, (std::vector<std::string>{fetch, fetchElsewhere}));
    // Each request is checked for its own host, the port left aside.
    EXPECT_EQ(env.hosts, (std::vector<std::string>{"127.0.0.1", "localhost"}));

    env.refuseNaming = "\"http://localhost";
    env.actions.clear();
    EXPECT_EQ(env.Error("text = UrlGet(\"" + base + "redirect?to=" + elsewhere + "\", err)"),
              "refused: " + fetchElsewhere + "\n");
    EXPECT_EQ(env.Value<std::string>("text"), "");
    EXPECT_EQ(env.actions, (std::vector<std::string>{fetch, fetchElsewhere}));
    const fs::path copy = folder / "copy.txt";
    EXPECT_EQ(
        env.Error("UrlGetFile(\"" + base + "redirect?to=" + elsewhere + "\", " + Quoted(copy) + ", err)"),
        "refused: " + fetchElsewhere + "\n");
    EXPECT_FALSE(fs::exists(copy));

    // A redirection to nowhere is a failure, not an empty document.
    EXPECT_EQ(env.Run("UrlGet(\"" + base + "redirect?to=http://%5B\", err)"), "\"\"");
    EXPECT_FALSE(env.Value<std::string>("err").empty());
    // Only the web's own schemes are followed.
    EXPECT_EQ(env.Run("UrlGet(\"" + base + "redirect?to=file:///etc/passwd\", err)"), "\"\"");
    EXPECT_NE(env.Value<std::string>("err").find("no http or https address"), std::string::npos)
        << env.Value<std::string>("err");
}

// An address whose user name and password look like a host ("http://127.0.0.1:P1@localhost:P2/"): the trust
// check is asked about the address as the transfer reads it, which names the host it reaches, and no
// password shows.
TEST(UrlTransferTest, TheTrustCheckNamesTheHostTheAddressReaches) {
    const fs::path folder = testing_support::TestTempDir();
    WriteBytes(folder / "three.txt", "one\r\ntwo\nthree");
    TARVEX_START_SERVER(server, "http", folder.string());
    const std::string port = std::to_string(server.Port());
    const std::string decoy = std::to_string(testing_support::UnusedLoopbackPort());
    NetEnvironment env;

    EXPECT_EQ(env.Run("UrlGet(\"http://127.0.0.1:" + decoy + "@localhost:" + port + "/three.txt\", err)"),
              "\"one~ltwo~lthree~l\"");
    EXPECT_EQ(env.Value<std::string>("err"), "");
    const fs::path copy = folder / "copy.txt";
    EXPECT_EQ(env.Run("UrlGetFile(\"http://reader:s3cret@127.0.0.1:" + port + "/three.txt\", " +
                      Quoted(copy) + ", err)"),
              "1");
    EXPECT_EQ(ReadBytes(copy), "one\r\ntwo\nthree");
    ASSERT_EQ(env.actions.size(), 3u);
    EXPECT_EQ(env.actions[0], "fetch \"http://localhost:" + port + "/three.txt\" from the network");
    EXPECT_EQ(env.actions[1], "fetch \"http://127.0.0.1:" + port + "/three.txt\" from the network");
    EXPECT_EQ(env.hosts[0], "localhost");
    EXPECT_EQ(env.hosts[1], "127.0.0.1");
}

TEST(UrlTransferTest, AnUnreachableServerGivesNothingAndTheReason) {
    NetEnvironment env;
    const std::string port = std::to_string(testing_support::UnusedLoopbackPort());
    EXPECT_EQ(env.Run("UrlGet(\"http://127.0.0.1:" + port + "/\", err)"), "\"\"");
    EXPECT_FALSE(env.Value<std::string>("err").empty());
    EXPECT_EQ(env.Run("UrlGet(\"file:///etc/passwd\", err)"), "\"\"");
    EXPECT_FALSE(env.Value<std::string>("err").empty());
}

TEST(FtpTest, ANewSessionHasNoConnection) {
    NetEnvironment env;
    for (const char* call : {"FtpChangeDir(ftp, \"x\")", "FtpPutFile(ftp, \"a\", \"b\")",
                             "FtpDelFile(ftp, \"a\")", "FtpGetFile(ftp, \"a\", \"b\")"})
        EXPECT_EQ(env.Run(call), "0") << call;
    EXPECT_EQ(env.Run("FtpGetCurrDir(ftp)"), "\"\"");
    EXPECT_EQ(env.Run("FtpFindFiles(ftp, \"*\")"), "\"\"");
}

TEST(FtpTest, WalksListsDownloadsUploadsAndDeletes) {
    const fs::path root = testing_support::TestTempDir() / "site";
    fs::create_directories(root / "sub");
    WriteBytes(root / "a.txt", "alpha");
    WriteBytes(root / "b.txt", "beta");
    WriteBytes(root / "c.csv", "gamma");
    std::string big(250000, 'x');
    WriteBytes(root / "sub" / "big.dat", big);
    TARVEX_START_SERVER(server, "ftp", root.string(), "scientist", "s3cret");
    const std::string address = "\"127.0.0.1:" + std::to_string(server.Port()) + "\"";
    NetEnvironment env;
    const fs::path local = testing_support::TestTempDir() / "local";
    fs::create_directories(local);

    EXPECT_NE(env.Error("FtpConnect(ftp, " + address + ", \"scientist\", \"wrong\")"), "");
    EXPECT_EQ(env.Run("FtpGetCurrDir(ftp)"), "\"\"");
    ASSERT_EQ(env.RunLinked("FtpConnect(ftp, " + address + ", \"scientist\", \"s3cret\")"), "1");
    EXPECT_EQ(env.sink.texts.front(), "Connectting to127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(env.sink.texts.back(), "");
    EXPECT_EQ(env.Run("FtpGetCurrDir(ftp)"), "\"/\"");
    EXPECT_EQ(env.Run("FtpFindFiles(ftp, \"*.txt\")"), "\"a.txt~tb.txt\"");

    EXPECT_EQ(env.Run("FtpChangeDir(ftp, \"nope\")"), "0");
    EXPECT_EQ(env.Run("FtpChangeDir(ftp, \"sub\")"), "1");
    EXPECT_EQ(env.Run("FtpGetCurrDir(ftp)"), "\"/sub\"");
    env.sink.texts.clear();
    EXPECT_EQ(env.RunLinked("FtpGetFile(ftp, \"big.dat\", " + Quoted(local / "big.dat") + ")"), "1");
    EXPECT_EQ(ReadBytes(local / "big.dat"), big);
    ASSERT_GE(env.sink.texts.size(), 2u);
    EXPECT_EQ(env.sink.texts.front(), "Opening big.dat");
    EXPECT_EQ(env.sink.texts.back(), "big.dat: 99 % transferred...");
    EXPECT_EQ(env.Error("FtpGetFile(ftp, \"none.dat\", " + Quoted(local / "none.dat") + ")"),
              "Unable to open remote file none.dat\n");
    EXPECT_FALSE(fs::exists(local / "none.dat"));
    // A cancelled download answers 0 and leaves no file.
    env.sink.stopAt = "transferred";
    EXPECT_EQ(env.RunLinked("FtpGetFile(ftp, \"big.dat\", " + Quoted(local / "stopped.dat") + ")"), "0");
    EXPECT_FALSE(fs::exists(local / "stopped.dat"));

    WriteBytes(local / "up.txt", "uploaded");
    EXPECT_EQ(env.Run("FtpPutFile(ftp, " + Quoted(local / "up.txt") + ", \"../up.txt\")"), "1");
    EXPECT_EQ(ReadBytes(root / "up.txt"), "uploaded");
    EXPECT_EQ(env.Run("FtpPutFile(ftp, " + Quoted(local / "missing.txt") + ", \"m.txt\")"), "0");
    EXPECT_EQ(env.Run("FtpDelFile(ftp, \"/a.txt\")"), "1");
    EXPECT_FALSE(fs::exists(root / "a.txt"));
    EXPECT_EQ(env.Run("FtpDelFile(ftp, \"/a.txt\")"), "0");
    // A name cannot smuggle a second command onto the control connection.
    EXPECT_EQ(env.Run("FtpDelFile(ftp, \"x\" + newline + \"DELE /b.txt\")"), "0");
    EXPECT_TRUE(fs::exists(root / "b.txt"));

    env.refuse = true;
    EXPECT_NE(env.Error("FtpDelFile(ftp, \"/b.txt\")").find("refused"), std::string::npos);
    env.refuse = false;
    env.Run("FtpClose(ftp)");
    EXPECT_EQ(env.Run("FtpChangeDir(ftp, \"/\")"), "0");
}

} // namespace
