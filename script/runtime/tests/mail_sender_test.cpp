// Tests of mail sending against a local SMTP server (aiosmtpd) that records what it receives.
#include "script/runtime/mail_sender.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "script/runtime/mail_link.h"
#include "script/runtime/testing/loopback_server.h"
#include "script/runtime/tests/library_test_support.h"

namespace {

using namespace testing_support;

// "SendMail" in scripts goes to the test server's port through the real conversation.
struct MailEnvironment : RuntimeEnvironment {
    explicit MailEnvironment(int port) {
        previous = script::InstallMailSender([port](const std::string& server, const std::string& domain,
                                                    const std::string& sender, const std::string& receiver,
                                                    const std::string& subject, const std::string& text,
                                                    std::string& error, const script::MailKeepGoing& keepGoing) {
            return ::SendMail(server, domain, sender, receiver, subject, text, error,
                              static_cast<std::uint16_t>(port), keepGoing);
        });
        Declare("string text");
    }
    ~MailEnvironment() { script::InstallMailSender(previous); }
    script::MailSender previous;
};

std::string Call(const std::string& subject) {
    return "SendMail(\"127.0.0.1\", \"lab.example.org\", \"me@lab.example.org\", \"you@lab.example.org\", " +
           subject + ", text)";
}

TEST(MailSenderTest, TheServerReceivesTheEnvelopeHeadersAndTextIntact) {
    const fs::path folder = testing_support::TestTempDir();
    TARVEX_START_SERVER(server, "smtp", folder.string());
    MailEnvironment env(server.Port());
    env.Run("text = \"Run done.\" + newline + \".\" + newline + \".. two\" + newline + \"end\"");
    EXPECT_EQ(env.Run(Call("\"Run\" + newline + \"finished\"")), "1");
    const std::string mail = ReadBytes(folder / "mail-1.txt");
    EXPECT_NE(mail.find("HELO lab.example.org\nMAIL FROM me@lab.example.org\nRCPT TO you@lab.example.org\n"),
              std::string::npos)
        << mail;
    EXPECT_NE(
        mail.find("From: me@lab.example.org\r\nTo: you@lab.example.org\r\nSubject: Runfinished\r\nDate: "),
        std::string::npos)
        << mail;
    // A line of a single full stop arrives as it was and does not end the text early.
    EXPECT_NE(mail.find("\r\n\r\nRun done.\r\n.\r\n.. two\r\nend"), std::string::npos) << mail;

    // SMTP lines hold at most 998 characters: the longest text is many lines.
    std::string longest;
    for (int i = 0; i < 75; ++i)
        longest += std::string(99, 'x') + "\n";
    env.Value<std::string>("text") = longest;
    EXPECT_EQ(env.Run(Call("\"full\"")), "1");
    EXPECT_TRUE(fs::exists(folder / "mail-2.txt"));
    env.Run("text = text + \"x\"");
    EXPECT_EQ(env.Error(Call("\"over\"")), "SendMail: message is too long\n");
    EXPECT_FALSE(fs::exists(folder / "mail-3.txt"));
}

TEST(MailSenderTest, ARefusedReceiverIsAFailureWithTheServersReason) {
    const fs::path folder = testing_support::TestTempDir();
    TARVEX_START_SERVER(server, "smtp", folder.string(), "refuse");
    MailEnvironment env(server.Port());
    env.Run("text = \"x\"");
    EXPECT_EQ(env.Error(Call("\"s\"")),
              "SendMail error: the server refused RCPT TO: 550 5.1.1 no such user here\n");
    EXPECT_FALSE(fs::exists(folder / "mail-1.txt"));
}

TEST(MailSenderTest, ConnectionFailuresNameTheOperationAndTheSocketError) {
    std::string error;
    EXPECT_EQ(SendMail("127.0.0.1", "d", "a@b", "c@d", "s", "t", error,
                       static_cast<std::uint16_t>(testing_support::UnusedLoopbackPort())),
              0);
    EXPECT_EQ(error, "SendMail error: Connect error #10061 : The attempt to connect was forcefully rejected");
    error.clear();
    EXPECT_EQ(SendMail("no-such-host.invalid", "d", "a@b", "c@d", "s", "t", error), 0);
    EXPECT_EQ(error.rfind("SendMail error: GetHostByName error #1100", 0), 0u) << error;
    EXPECT_EQ(
        CBlockingSocketException("GetHostByName", CBlockingSocketException::CodeOfLookup(EAI_NONAME)).what(),
        std::string("GetHostByName error #11001 : Authoritative Answer Host not found"));
    EXPECT_EQ(CBlockingSocketException("Close", 0).GetErrorMessage(), "Close error");
}

// A server that takes the connection and never speaks: the wait for its greeting ends after its time, and at
// once when the calculation is stopped.
TEST(MailSenderTest, ASilentServerIsWaitedForAMinuteAtMostAndAStopEndsTheWait) {
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const auto port = ntohs(address.sin_port);

    std::string error;
    EXPECT_EQ(SendMail("127.0.0.1", "d", "a@b", "c@d", "s", "t", error, port, {}, 1), 0);
    EXPECT_EQ(error, "SendMail error: the server did not answer within 1 seconds");

    error.clear();
    int asked = 0;
    EXPECT_EQ(SendMail("127.0.0.1", "d", "a@b", "c@d", "s", "t", error, port, [&] { return ++asked < 3; }), 0);
    EXPECT_EQ(error, "SendMail error: stopped before the server accepted the mail");
    EXPECT_EQ(asked, 3);
    ::close(listening);
}

TEST(MailSenderTest, TheDateCarriesTheOffsetInForceThen) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    const struct {
        const char* zone;
        std::time_t when;
        const char* date;
    } cases[] = {
        {"UTC0", 0, "Thu, 01 Jan 1970 00:00:00 +0000"},
        {"EST5", 0, "Wed, 31 Dec 1969 19:00:00 -0500"},
        // 2004-07-01 12:00 UTC, in summer time two hours east of UTC.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1088683200, "Thu, 01 Jul 2004 14:00:00 +0200"},
        {"IST-5:30", 0, "Thu, 01 Jan 1970 05:30:00 +0530"},
    };
    for (const auto& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(MailDateText(c.when), c.date) << c.zone;
    }
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
