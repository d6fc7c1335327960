// Tests of the status, message, report, clipboard, temporary store, registry and mail functions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clipboard.h"
#include "foundation/question.h"
#include "platform/folders.h"
#include "library_test_support.h"
#include "script/runtime/mail_link.h"
#include "script/runtime/message_functions.h"

namespace {

using testing_support::RuntimeEnvironment;
namespace fs = std::filesystem;

class RecordingQuestions : public HeadlessQuestions {
public:
    int Ask(const std::string& text, std::uint32_t style) override {
        asked.push_back(text);
        styles.push_back(style);
        return message_box::IdOk;
    }
    bool ShowReport(const std::string& title, const std::string& text, const std::string& link) override {
        asked.push_back(title + "|" + text + "|" + link);
        return true;
    }
    std::vector<std::string> asked;
    std::vector<std::uint32_t> styles;
};

class RecordingSink : public testing_support::CancelSink {
public:
    void StatusText(std::string text) override { status.push_back(std::move(text)); }
    void ShowProgress(bool show) override { shown.push_back(show); }
    std::vector<std::string> status;
    std::vector<bool> shown;
};

class MemoryClipboard : public ClipboardTarget {
public:
    bool SetText(const std::string& t) override {
        text = t;
        return true;
    }
    std::optional<std::string> Text() override { return text; }
    std::optional<std::string> text;
};

std::string RunWith(RuntimeEnvironment& env, const std::string& text, CalculationInterfaceBase* sink) {
    script::KProgram p = env.Compile(text);
    p.Run(ProgressLink(sink));
    std::ostringstream os;
    if (script::KObject* r = p.GetResultValue()) r->Print(os);
    return os.str();
}

TEST(MessageTest, StatusAndMessagesGoToTheSinkAndTheQuestionTarget) {
    RuntimeEnvironment env;
    RecordingSink sink;
    RunWith(env, "setbusy(\"working\")", &sink);
    EXPECT_EQ(sink.status, std::vector<std::string>{"working"});
    RecordingQuestions questions;
    QuestionTarget* previous = SetQuestionTarget(&questions);
    RunWith(env, "message(\"done\"); ShowReport(\"Title\", \"text\", \"https://example.org\")", &sink);
    SetQuestionTarget(previous);
    EXPECT_EQ(questions.asked, (std::vector<std::string>{"done", "Title|text|https://example.org"}));
    EXPECT_EQ(questions.styles[0], static_cast<std::uint32_t>(message_box::Ok));
    // The progress window is hidden while each window is open.
    EXPECT_EQ(sink.shown, (std::vector<bool>{false, true, false, true}));
    // Headless, a report is not shown.
    EXPECT_EQ(env.Run("ShowReport(\"t\", \"x\", \"\")"), "false");
}

TEST(MessageTest, TheClipboardNeedsATargetAndTakesTextUpToItsFirstZero) {
    RuntimeEnvironment env;
    env.Declare("string st");
    env.Run("st = \"kept\"");
    EXPECT_EQ(env.Error("CopyClipBoard(st)"),
              "Unable to copy to the clipboard: the program is not running from a parent window\n");
    EXPECT_EQ(env.Error("PasteClipBoard(st)"),
              "Unable to paste from the clipboard: the program is not running from a parent window\n");
    MemoryClipboard clipboard;
    ClipboardTarget* previous = SetClipboardTarget(&clipboard);
    EXPECT_EQ(env.Run("PasteClipBoard(st)"), "0");
    EXPECT_EQ(env.Value<std::string>("st"), "kept");
    EXPECT_EQ(env.Run("CopyClipBoard(\"ab\" + int2bin(0, 1) + \"cd\")"), "1");
    EXPECT_EQ(clipboard.text, std::optional<std::string>("ab"));
    clipboard.text = "pasted";
    EXPECT_EQ(env.Run("PasteClipBoard(st)"), "1");
    EXPECT_EQ(env.Value<std::string>("st"), "pasted");
    SetClipboardTarget(previous);
}

TEST(MessageTest, TheTemporaryStoreIsSharedCaseSensitiveAndLocked) {
    RuntimeEnvironment env;
    EXPECT_EQ(env.Run("TempStore(\"Key\", \"upper\")"), "1");
    env.Run("TempStore(\"key\", \"lower\")");
    EXPECT_EQ(env.Run("TempRecall(\"Key\")"), "\"upper\"");
    const std::size_t size = script::TempStoreSize();
    EXPECT_EQ(env.Run("TempRecall(\"never stored\")"), "\"\"");
    EXPECT_EQ(script::TempStoreSize(), size);
    // Another session sees the same store.
    RuntimeEnvironment other;
    EXPECT_EQ(other.Run("TempRecall(\"key\")"), "\"lower\"");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                script::TempStorePut("thread" + std::to_string(t) + "-" + std::to_string(i % 50), "v");
                script::TempStoreGet("thread0-1");
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(script::TempStoreSize(), size + 200);
}

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() {
        platform::SetFolder(platform::Folder::Config, dir);
        env.Declare("string v; string big; integer i");
    }
    ~RegistryTest() override { platform::SetFolder(platform::Folder::Config, {}); }
    fs::path dir = testing_support::TestTempDir();
    RuntimeEnvironment env;
};

TEST_F(RegistryTest, ValuesAreSavedAndReadUnderTheFiveRootsInAnyCase) {
    env.Run("v = \"old\"");
    EXPECT_EQ(env.Run("RegistryRead(\"current_user\", \"Software\\Tarvex\", \"Depth\", v)"), "0");
    EXPECT_EQ(env.Value<std::string>("v"), "");
    EXPECT_EQ(env.Run("RegistrySave(\"current_user\", \"Software\\Tarvex\\New\", \"Depth\", \"12\")"), "1");
    EXPECT_EQ(env.Run("RegistryRead(\"CURRENT_User\", \"software\\tarvex\\new\", \"Depth\", v)"), "1");
    EXPECT_EQ(env.Value<std::string>("v"), "12");
    EXPECT_EQ(env.Run("RegistryRead(\"local_machine\", \"Software\\Tarvex\\New\", \"Depth\", v)"), "0");
    for (const char* root : {"classes_root", "users", "CURRENT_CONFIG", "Local_Machine"}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(env.Run(std::string("RegistrySave(\"") + root +
                          "\", \"k\", \"n\", \"multi\" + newline + \"line\")"),
                  "1");
        EXPECT_EQ(env.Run(std::string("RegistryRead(\"") + root + "\", \"k\", \"n\", v)"), "1");
        EXPECT_EQ(env.Value<std::string>("v"), "multi\nline");
    }
    EXPECT_TRUE(fs::exists(dir / "registry.ini"));
    EXPECT_EQ(env.Error("RegistryRead(\"machine\", \"k\", \"n\", v)"), "Invalid registry root key\n");
    EXPECT_EQ(env.Error("RegistrySave(\"hkey_users\", \"k\", \"n\", \"x\")"), "Invalid registry root key\n");
}

TEST_F(RegistryTest, AValueThatDoesNotFitTheReadBufferReadsAsMissing) {
    env.Run("big = \"\"; for i = 1 to 1998 do big = big + \"x\"");
    EXPECT_EQ(env.Run("RegistrySave(\"users\", \"k\", \"fits\", big)"), "1");
    EXPECT_EQ(env.Run("RegistryRead(\"users\", \"k\", \"fits\", v)"), "1");
    EXPECT_EQ(env.Value<std::string>("v").size(), 1998u);
    env.Run("big = big + \"y\"");
    EXPECT_EQ(env.Run("RegistrySave(\"users\", \"k\", \"long\", big)"), "1");
    EXPECT_EQ(env.Run("RegistryRead(\"users\", \"k\", \"long\", v)"), "0");
    EXPECT_EQ(env.Value<std::string>("v"), "");
    env.refuse = true;
    EXPECT_NE(env.Error("RegistrySave(\"users\", \"k\", \"fits\", \"changed\")").find("refused"),
              std::string::npos);
    env.refuse = false;
    env.Run("RegistryRead(\"users\", \"k\", \"fits\", v)");
    EXPECT_EQ(env.Value<std::string>("v").size(), 1998u);
}

TEST(MailTest, SendMailHandsTheSixTextsToTheSenderAndRaisesItsError) {
    RuntimeEnvironment env;
    const std::string call = "SendMail(\"smtp.example.org\", \"lab.example.org\", \"me@lab\", \"you@lab\", "
                             "\"Run done\", \"All well\")";
    script::MailSender previous = script::InstallMailSender({});
    EXPECT_EQ(env.Error(call), "SendMail error: this program has no mail sender\n");
    std::vector<std::string> seen;
    std::string failure;
    script::InstallMailSender([&](const std::string& server, const std::string& domain,
                                  const std::string& sender, const std::string& receiver,
                                  const std::string& subject, const std::string& text, std::string& error,
                                  const script::MailKeepGoing&) {
        seen = {server, domain, sender, receiver, subject, text};
        error = failure;
        return failure.empty() ? 1 : 0;
    });
    EXPECT_EQ(env.Run(call), "1");
    EXPECT_EQ(seen, (std::vector<std::string>{"smtp.example.org", "lab.example.org", "me@lab", "you@lab",
                                              "Run done", "All well"}));
    failure = "SendMail error: 550 mailbox unavailable";
    EXPECT_EQ(env.Error(call), "SendMail error: 550 mailbox unavailable\n");
    seen.clear();
    env.refuse = true;
    EXPECT_NE(env.Error(call).find("refused"), std::string::npos);
    EXPECT_TRUE(seen.empty());
    EXPECT_NE(env.actions.back().find("you@lab"), std::string::npos);
    script::InstallMailSender(previous);
}

} // namespace
