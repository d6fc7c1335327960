// The programs of an opened document, through the whole library of a session: what they may do is asked for,
// and what is refused is told with what they asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/question.h"
#include "foundation/testing/temp_dir.h"
#include "script/builtins/script_trust.h"
#include "script/registration/tests/registration_test_support.h"
#include "script/runtime/testing/loopback_server.h"
#include "session/session.h"

namespace {

namespace fs = std::filesystem;

// Answers the questions in turn, No after the answers given; remembers what was asked.
struct ScriptedAnswers : QuestionTarget {
    // Installs itself as the question target for as long as it lives and keeps the one it
    // displaced, so objects of this type must end in the reverse order of their making. The
    // answers are moved in before the target is set, because the members are initialised in the
    // order they are declared.
    explicit ScriptedAnswers(std::vector<int> answers)
        : answers_(std::move(answers)), previous_(SetQuestionTarget(this)) {}
    ~ScriptedAnswers() override { SetQuestionTarget(previous_); }
    // The question is recorded first, so the count already includes it: with answers Yes and No,
    // the first question reads index 0, the second index 1, and a third finds 3 <= 2 false and
    // gets No. A question nobody expected is thus refused, and shows in the size of the record.
    int Ask(const std::string& text, std::uint32_t) override {
        asked.push_back(text);
        return asked.size() <= answers_.size() ? answers_[asked.size() - 1] : message_box::IdNo;
    }
    // Declines without recording anything and leaves the caller's string as it was, so a prompt
    // does not show in the count of questions.
    bool Prompt(const std::string&, const std::string&, std::string&) override { return false; }
    std::vector<std::string> asked;

private:
    std::vector<int> answers_;
    QuestionTarget* previous_;
};

// The library is the base class, so it is installed before the session member is built and
// outlives it. One session serves a whole test, and what one run leaves in it is there for the
// next.
struct DocumentSession : testing_support::LibraryInstalled {
    std::string Run(const std::string& text) { return testing_support::RunText(s, text); }
    session::Session s;
    const fs::path folder = testing_support::TestTempDir();
};

// Adds the quotes and escapes nothing, so the same result serves as a literal in a script and as a
// name in an expected message. A text that itself holds a quote would not fit either use.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A redirection is a request to the host it leads to: allowed once the person allows that host for the
// file, whichever host the first request went to.
TEST(DocumentTrustTest, ARedirectionToAnotherHostIsAskedForAndARefusedHostStaysRefused) {
    DocumentSession d;
    std::ofstream(d.folder / "three.txt", std::ios::binary) << "one\ntwo\nthree";
    TARVEX_START_SERVER(first, "http", d.folder.string(), "127.0.0.1");
    // The second server has its own loopback address and not just another port, because permission
    // goes by host and the messages name the host without its port.
    TARVEX_START_SERVER(second, "http", d.folder.string(), "127.0.0.2");
    const std::string onward = "http://127.0.0.2:" + std::to_string(second.Port()) + "/three.txt";
    const std::string url = "http://127.0.0.1:" + std::to_string(first.Port()) + "/redirect?to=" + onward;
    const std::string get = "string err; UrlGet(" + Quoted(url) + ", err)";
    const std::string document = (d.folder / "brought.tvs").string();
    // The refusal names the address the redirection led to, not the one the script passed to
    // UrlGet.
    const std::string refused =
        "error: The programs that came with \"" + document + "\" may not fetch \"" + onward +
        "\" from the network: the host \"127.0.0.2\" was not allowed for that file.\n";
    {
        // Yes lets the first request out, No stops the redirection. One run of the script uses up
        // both answers, so a further question would get No and raise the count.
        ScriptedAnswers answers({message_box::IdYes, message_box::IdNo});
        script::MarkDocumentOpened(d.s, document);
        EXPECT_EQ(d.Run(get), refused);
        // An assertion that ends the test, since both entries are indexed below.
        ASSERT_EQ(answers.asked.size(), 2u);
        EXPECT_NE(answers.asked[0].find("want to fetch \"" + url + "\" from the network.\n"),
                  std::string::npos)
            << answers.asked[0];
        EXPECT_EQ(answers.asked[1],
                  "The programs that came with \"" + document + "\" want to fetch \"" + onward +
                      "\" from the network, on the host \"127.0.0.2\", which they were not allowed "
                      "to reach.\nAllow the programs of this file to reach that host?");
        // Refused without a new question, also when asked for directly; the allowed host is still reached.
        EXPECT_EQ(d.Run(get), refused);
        EXPECT_EQ(d.Run("string err; UrlGet(" + Quoted(onward) + ", err)"), refused);
        const std::string direct = "http://127.0.0.1:" + std::to_string(first.Port()) + "/three.txt";
        // The file has no line end after "three", yet the result shows one: each of the three
        // lines comes back followed by ~l.
        EXPECT_EQ(d.Run("string err; UrlGet(" + Quoted(direct) + ", err)"), "\"one~ltwo~lthree~l\"");
        // An address of another kind is not followed whatever the answers.
        const std::string toFile =
            "http://127.0.0.1:" + std::to_string(first.Port()) + "/redirect?to=file:///etc/passwd";
        // The closing "err" makes the error text the value of the run, so the reason can be
        // searched for.
        const std::string told = d.Run("string err; UrlGet(" + Quoted(toFile) + ", err); err");
        EXPECT_NE(told.find("no http or https address"), std::string::npos) << told;
        // Still two after five runs: the refused script twice, the refused host directly, the
        // allowed host directly and the redirection to a file.
        EXPECT_EQ(answers.asked.size(), 2u);
    }
    {
        // Another document: both hosts are asked for afresh, and allowed.
        ScriptedAnswers answers({message_box::IdYes, message_box::IdYes});
        // Same session and same hosts, but answers belong to the document: the host allowed before
        // is asked for again, and the one refused before can now be allowed.
        script::MarkDocumentOpened(d.s, (d.folder / "other.tvs").string());
        EXPECT_EQ(d.Run(get), "\"one~ltwo~lthree~l\"");
        EXPECT_EQ(d.Run(get), "\"one~ltwo~lthree~l\"");
        // The two questions come from the first run; the second run relies on the answers already
        // given.
        EXPECT_EQ(answers.asked.size(), 2u);
    }
}

// Every road out of the session is refused to a document's programs the person did not allow, before
// anything is done, and the refusal says whose programs were refused and what they asked for, each name as
// it stands (one holding "%2" too, or an empty one).
TEST(DocumentTrustTest, EveryRoadOutIsRefusedWithWhatTheDocumentsProgramsAskedFor) {
    DocumentSession d;
    d.s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    // Builds the layer and subset that the LayerToFile road needs, before a document is marked as
    // opened. The closing 1 is the value of the run, so getting it back shows that the statements
    // before it went through.
    ASSERT_EQ(
        d.Run("CreateSession(2, 2, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
              "CreateLayer(\"expr\"); 1"),
        "1");
    const std::string source = (d.folder / "plate%2.txt").string();
    std::ofstream(source, std::ios::binary) << "kept";
    const std::string out = (d.folder / "out.txt").string();
    const std::string box = (d.folder / "box").string();
    // The percent escapes must reach the message undecoded, and "%2F" also holds the "%2" that a
    // message filling numbered places could replace.
    const std::string url = "http://127.0.0.1:" + std::to_string(testing_support::UnusedLoopbackPort()) +
                            "/redirect?to=http%3A%2F%2Fexample.org%2F";
    const std::string mail = "SendMail(\"127.0.0.1\", \"lab.example.org\", \"me@lab.example.org\", "
                             "\"you@lab.example.org\", \"Plate 7\", \"done\")";
    // The action is worded to fit after both "may not " and "want to ", so one text checks the
    // refusal and the question. It also fixes what is told: a mail names recipient and server, a
    // registry value its full path without the data, a database connection its string with the
    // password masked.
    struct Road {
        std::string script;
        std::string action;
    } roads[] = {
        {"execute(\"tarvex-refused-program --now\")", "start the program \"tarvex-refused-program --now\""},
        {"WaitExecute(\"tarvex-refused-program\")", "start the program \"tarvex-refused-program\""},
        {"FILE f; FileOpenWrite(f, " + Quoted(out) + ")", "write the file " + Quoted(out)},
        {"FILE f; FileOpenAppend(f, " + Quoted(out) + ")", "write the file " + Quoted(out)},
        {"BINFILE b; BinFileOpenWrite(b, " + Quoted(out) + ")", "write the file " + Quoted(out)},
        {"BINFILE b; BinFileOpenAppend(b, " + Quoted(out) + ")", "write the file " + Quoted(out)},
        {"FileCopy(" + Quoted(source) + ", " + Quoted(out) + ")",
         "copy the file " + Quoted(source) + " to " + Quoted(out)},
        {"FileCopy(" + Quoted(source) + ", \"\")", "copy the file " + Quoted(source) + " to \"\""},
        {"FileRename(" + Quoted(source) + ", " + Quoted(out) + ")",
         "rename " + Quoted(source) + " to " + Quoted(out)},
        {"FileDelete(" + Quoted(source) + ")", "delete the file " + Quoted(source)},
        {"FileCreateDir(" + Quoted(box) + ")", "create the folder " + Quoted(box)},
        {"Unzip(" + Quoted(source) + ", " + Quoted(box) + ")",
         "unpack " + Quoted(source) + " into " + Quoted(box)},
        {"XMLNODE n; string err; n = XMLNodeReadString(\"<r/>\", err); XMLNodeToFile(n, " + Quoted(out) + ")",
         "write the file " + Quoted(out)},
        {"TABLE t; TableCreate(t, " + Quoted(out) + ", \"a\"); TableSave(t)",
         "write the file " + Quoted(out)},
        {"layer *l = LayerByName(\"expr\"); LayerToFile(l, 'Complete set', " + Quoted(out) + ")",
         "write the file " + Quoted(out)},
        {"RegistrySave(\"CURRENT_USER\", \"Software\\Lab\", \"Depth\", \"12\")",
         "write the registry value \"CURRENT_USER\\Software\\Lab\\Depth\""},
        {mail, "send a mail to \"you@lab.example.org\" through \"127.0.0.1\""},
        {"ODBC db; OdbcOpen(db, \"DSN=Lab;PWD=s3cret\", \"plates\")",
         "connect to the database \"DSN=Lab;PWD=******\""},
        {"string err; UrlGet(" + Quoted(url) + ", err)", "fetch " + Quoted(url) + " from the network"},
        {"string err; UrlGetFile(" + Quoted(url) + ", " + Quoted(out) + ", err)",
         "fetch " + Quoted(url) + " from the network"},
        {"FtpSession ftp; FtpConnect(ftp, \"127.0.0.1:21\", \"me\", \"s3cret\")",
         "connect to the FTP server \"127.0.0.1:21\""},
    };
    const std::string document = (d.folder / "run%2 of plate.tvs").string();
    for (const Road& road : roads) {
        SCOPED_TRACE(road.script);
        // Made anew in each round, so the count starts at zero for each road.
        ScriptedAnswers answers({message_box::IdNo});
        script::MarkProgramsTrusted(d.s);
        // The same document is opened again for each road, and each road must bring its own
        // question: the refusal of the round before must not answer for it.
        script::MarkDocumentOpened(d.s, document);
        EXPECT_EQ(d.Run(road.script), "error: The programs that came with \"" + document + "\" may not " +
                                          road.action + ": this was not allowed for that file.\n");
        // One question even for UrlGetFile, which would both fetch and write: the refused fetch
        // ends it before the file is asked about.
        ASSERT_EQ(answers.asked.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the question is not compared.
        EXPECT_EQ(answers.asked[0].rfind(
                      "The programs that came with \"" + document + "\" want to " + road.action + ".\n", 0),
                  0u)
            << answers.asked[0];
        // Nothing was done.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(box));
        // The roads share these paths, so the source must outlast the refused rename and delete
        // for the roads after them.
        EXPECT_TRUE(fs::exists(source));
    }
}

} // namespace
