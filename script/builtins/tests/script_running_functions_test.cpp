// Tests of script sources, runscript, WaitExecute and the trust state of programs from a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/question.h"
#include "foundation/testing/temp_dir.h"
#include "platform/folders.h"
#include "script/builtins/script_running_functions.h"
#include "script/builtins/script_source.h"
#include "script/builtins/script_trust.h"
#include "script/core/error.h"
#include "script/core/tests/script_test_support.h"
#include "session_fixture.h"

using session::Session;

namespace {

namespace fs = std::filesystem;
using testing_support::SessionFixture;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The start-up and program folders of the test, and a current folder of its own, all restored after it.
class Folders {
public:
    Folders() : root(testing_support::TestTempDir()), previous_(fs::current_path()) {
        startup = root / "startup";
        program = root / "program";
        current = root / "current";
        for (const fs::path& p : {startup, program, current})
            fs::create_directories(p);
        platform::SetFolder(platform::Folder::Startup, startup);
        platform::SetFolder(platform::Folder::Program, program);
        fs::current_path(current);
    }
    ~Folders() {
        fs::current_path(previous_);
        platform::SetFolder(platform::Folder::Startup, {});
        platform::SetFolder(platform::Folder::Program, {});
    }
    fs::path root, startup, program, current;

private:
    fs::path previous_;
};

struct RunScriptSession : SessionFixture {
    RunScriptSession() : SessionFixture(3, 2) {
        script::RegisterRunScriptFunction(s.UserScope(), &s);
        script::RegisterWaitExecuteFunction(s.BuiltinScope());
        x = s.CreateVariable(script::GetType<int>(), "x");
        y = s.CreateVariable(script::GetType<int>(), "y");
        *static_cast<int*>(y->Value()) = 41;
    }
    int X() { return *static_cast<int*>(x->Value()); }
    script::VariableRecord* x;
    script::VariableRecord* y;
};

TEST(ScriptSourceTest, SearchesTheScriptsFolderThenStartupThenProgramButNotTheCurrentFolder) {
    Folders folders;
    SessionFixture f(1, 1);
    Write(folders.current / "here.tqs", "current");
    Write(folders.program / "a.tqs", "program a");
    Write(folders.program / "b.tqs", "program b");
    Write(folders.startup / "a.tqs", "startup a");
    Write(folders.root / "own" / "a.tqs", "own a");
    Write(folders.program / "nul.tqs", std::string("before\0after", 12));
    EXPECT_EQ(script::LoadScriptSource("a.tqs", f.s).text, "startup a");
    EXPECT_EQ(script::LoadScriptSource("b.tqs", f.s).text, "program b");
    EXPECT_EQ(testing_support::ErrorOf([&] { script::LoadScriptSource("nul.tqs", f.s); }),
              "Syntax Error in line 1 of nul.tqs, at a NUL character:\nIllegal token found. A script is "
              "text, which "
              "holds no NUL character (byte 0); a file of UTF-16 text begins with its byte-order mark.\n");
    {
        const script::ScriptFolderScope own(folders.root / "own");
        const script::ScriptSource s = script::LoadScriptSource("a.tqs", f.s);
        EXPECT_EQ(s.text, "own a");
        EXPECT_TRUE(s.fromFile);
    }
    EXPECT_EQ(script::LoadScriptSource((folders.current / "here.tqs").string(), f.s).text, "current");
    EXPECT_EQ(testing_support::ErrorOf([&] { script::LoadScriptSource("here.tqs", f.s); }),
              "Unable to find the script \"here.tqs\".\n");
    EXPECT_EQ(testing_support::ErrorOf([&] { script::LoadScriptSource("", f.s); }), "Empty script name\n");
    f.s.AddScriptCode("stored.tqs", "stored text");
    const script::ScriptSource stored = script::LoadScriptSource("stored.tqs", f.s);
    EXPECT_EQ(stored.text, "stored text");
    EXPECT_FALSE(stored.fromFile);
    // While a session is read a missing script is no error.
    f.s.SetRemapActive(true);
    EXPECT_EQ(script::LoadScriptSource("gone.tqs", f.s).text, "");
    f.s.SetRemapActive(false);
}

TEST(RunScriptTest, RunsTheScriptWithItsArgumentsAndGivesItsString) {
    Folders folders;
    RunScriptSession f;
    Write(folders.startup / "hello.tqs", "commandline + \"|\" + GetScriptName");
    Write(folders.startup / "number.tqs", "x = y + 1; 5");
    EXPECT_EQ(f.Run("runscript(\"  hello.tqs\t\", \"a b\")"), "\"a b|hello.tqs\"");
    // An integer result leaves runscript's result empty, and the script's assignment reaches the session.
    EXPECT_EQ(f.Run("runscript(\"number.tqs\", \"go\")"), "\"\"");
    EXPECT_EQ(f.X(), 42);
    EXPECT_EQ(f.Run("runscript(\" \", \"a\")"), "error: Empty script name\n");
    EXPECT_EQ(f.Run("runscript(\"nope.tqs\", \"a\")"), "error: Unable to find the script \"nope.tqs\".");
}

TEST(RunScriptTest, EmptyArgumentsRunTheHeldProgramAgain) {
    Folders folders;
    RunScriptSession f;
    Write(folders.startup / "s.tqs", "commandline + \"1\"");
    f.s.CreateVariable(script::GetType<std::string>(), "args");
    f.s.CreateVariable(script::GetType<std::string>(), "out");
    auto& args = *static_cast<std::string*>(f.s.FindVariable("args")->Value());
    script::KProgram p = f.s.NewProgram();
    p.SetSource("out = runscript(\"s.tqs\", args)");
    const auto out = [&] { return *static_cast<std::string*>(f.s.FindVariable("out")->Value()); };
    args = "a";
    p.Run(ProgressLink());
    EXPECT_EQ(out(), "a1");
    // The file changes; an empty argument text reruns the held program without reading it.
    Write(folders.startup / "s.tqs", "commandline + \"2\"");
    args = "";
    p.Run(ProgressLink());
    EXPECT_EQ(out(), "a1");
    args = "b";
    p.Run(ProgressLink());
    EXPECT_EQ(out(), "b2");
    // The session keeps the first text it stored under the name.
    EXPECT_EQ(script::StoredScript(f.s, "s.tqs"), "commandline + \"1\"");
}

TEST(RunScriptTest, StoredTextStandsInForMissingOrDamagedFiles) {
    Folders folders;
    RunScriptSession f;
    f.s.AddScriptCode("kept.tqs", "\"ke\" + \"pt\"");
    EXPECT_EQ(f.Run("runscript(\"kept.tqs\", \"a\")"), "\"kept\"");
    Write(folders.startup / "kept.tqs", "\"broken");
    EXPECT_EQ(f.Run("runscript(\"kept.tqs\", \"a\")"), "\"kept\"");
    Write(folders.startup / "only.tqs", "\"broken");
    EXPECT_NE(f.Run("runscript(\"only.tqs\", \"a\")").find("error: "), std::string::npos);
}

// A script file run in a session as editors save it: with a UTF-8 mark, or as UTF-16 or UTF-32 with their
// mark, its whole text runs; a file holding a NUL character runs none of it and is refused with the line.
TEST(RunScriptTest, AScriptFileRunsWholeOrIsRefusedAtItsNul) {
    Folders folders;
    RunScriptSession f;
    const std::string text = "x = 1;\r\n// a step after the first\r\nx = x + 1;\r\n";
    const auto wide = [&](std::string mark, bool little, std::size_t width) {
        std::string bytes = std::move(mark);
        for (const char c : text) {
            std::string unit(width, '\0');
            unit[little ? 0 : width - 1] = c;
            bytes += unit;
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int line; // 0: runs
    } cases[] = {
        {"plain", text, 0},
        {"a UTF-8 mark", "\xEF\xBB\xBF" + text, 0},
        {"UTF-16LE with its mark", wide("\xFF\xFE", true, 2), 0},
        {"UTF-16BE with its mark", wide("\xFE\xFF", false, 2), 0},
        {"UTF-32LE with its mark", wide(std::string("\xFF\xFE\0\0", 4), true, 4), 0},
        {"UTF-16LE without its mark", wide("", true, 2), 1},
        {"a NUL after the first step", "x = 1;" + std::string(1, '\0') + "x = x + 1;\n", 1},
        {"a NUL in a comment", "x = 1;\n\n// a" + std::string(1, '\0') + "comment\nx = x + 1;\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(folders.startup / "s.tqs", c.bytes);
        *static_cast<int*>(f.x->Value()) = 0;
        const std::string result = f.Run("runscript(\"s.tqs\", \"" + std::string(c.name) + "\")");
        if (c.line == 0) {
            EXPECT_EQ(result.find("error"), std::string::npos) << result;
            EXPECT_EQ(f.X(), 2);
        } else {
            EXPECT_EQ(result,
                      "error: Syntax Error in line " + std::to_string(c.line) +
                          " of s.tqs, at a NUL character:\nIllegal token found. A script is text, which "
                          "holds no NUL character (byte 0); a file of UTF-16 text begins with its "
                          "byte-order mark.\n");
            EXPECT_EQ(f.X(), 0) << "a step of the script ran";
        }
    }
}

TEST(RunScriptTest, ReadingASessionCompilesWithoutRunning) {
    Folders folders;
    RunScriptSession f;
    Write(folders.startup / "dep.tqs", "x = y + 1; \"ran\"");
    script::KProgram p = f.s.NewProgram();
    p.SetSource("runscript(\"dep.tqs\", \"a\")");
    ASSERT_TRUE(f.s.AddProgram(p));
    script::ScriptRecordsOf(f.s)->For(p.Counter()).reads.push_back("y");
    f.s.SetRemapActive(true);
    EXPECT_TRUE(f.s.RunProgram(p));
    EXPECT_EQ(f.X(), 0);
    // Until the call site has run, the dependencies are the recorded ones.
    script::VariableList used;
    p.GetUsedVariables(used);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].variable, f.y);
    // A missing script does not stop the reading either.
    script::KProgram missing = f.s.NewProgram();
    missing.SetSource("runscript(\"gone.tqs\", \"a\")");
    EXPECT_TRUE(f.s.RunProgram(missing));
    f.s.SetRemapActive(false);
}

TEST(RunScriptTest, AfterARunTheScriptsOwnVariablesAreDeclared) {
    Folders folders;
    RunScriptSession f;
    Write(folders.startup / "dep.tqs", "integer t = y; x = t + 1");
    script::KProgram p = f.s.NewProgram();
    p.SetSource("runscript(\"dep.tqs\", \"a\")");
    p.Run(ProgressLink());
    EXPECT_EQ(f.X(), 42);
    script::VariableList used, assigned;
    p.GetUsedVariables(used);
    p.GetAssignedVariables(assigned);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].variable, f.y);
    ASSERT_EQ(assigned.size(), 1u);
    EXPECT_EQ(assigned[0].variable, f.x);
}

TEST(RunScriptTest, AReferenceToASessionVariableStandsForIt) {
    Folders folders;
    RunScriptSession f;
    Write(folders.startup / "ref.tqs", "integer *r = x; r = y + 1");
    script::KProgram p = f.s.NewProgram();
    p.SetSource("runscript(\"ref.tqs\", \"a\")");
    p.Run(ProgressLink());
    EXPECT_EQ(f.X(), 42);
    script::VariableList assigned;
    p.GetAssignedVariables(assigned);
    ASSERT_EQ(assigned.size(), 1u);
    EXPECT_EQ(assigned[0].variable, f.x);
}

TEST(RunScriptTest, ScriptsOnTheSessionNeedASession) {
    Folders folders;
    Session empty;
    script::RegisterRowColumnFunctions(empty.BuiltinScope(), &empty);
    script::RegisterRunScriptFunction(empty.UserScope(), &empty);
    Write(folders.startup / "grow.tqs", "RowAdd(1)");
    script::KProgram p = empty.NewProgram();
    p.SetSource("runscript(\"grow.tqs\", \"a\")");
    EXPECT_EQ(testing_support::ErrorOf([&] { p.Run(ProgressLink()); }),
              "This script cannot be run in an empty session.\n");
}

// A long statement is shown by its start, cut before a character of several bytes, never inside it.
TEST(ScriptErrorTextTest, ALongStatementIsCutAtTheStartOfACharacter) {
    const std::string lead(59, 'a');
    const std::string text = "x = 1;\n" + lead + "\xC3\xA9" + "bcd = 2;\ny = 3;";
    const std::ptrdiff_t at = 7;
    EXPECT_EQ(script::RunErrorText("boom", text, at, "s.tqs"),
              "Error in line 2 of s.tqs, at " + lead + "...:\nboom");
    const SyntaxError error(text.data() + at, text.data() + text.size(), "Bad.");
    EXPECT_EQ(script::SyntaxErrorText(error, text, "s.tqs"),
              "Syntax Error in line 2 of s.tqs, at " + lead + "...:\nBad.\n");
    // A statement that fits is shown whole.
    EXPECT_EQ(script::RunErrorText("boom", text, 77, ""), "Error in line 3, at y = 3;:\nboom");
}
TEST(WaitExecuteTest, StartsAnArgumentVectorAndWaits) {
    RunScriptSession f;
    const fs::path dir = testing_support::TestTempDir();
    EXPECT_EQ(f.Run("WaitExecute(\"true\")"), "true");
    EXPECT_EQ(f.Run("WaitExecute(\"/no/such/program\")"), "false");
    EXPECT_EQ(f.Run("WaitExecute(\"\")"), "false");
    // No shell: the semicolon is part of the first file name.
    const std::string a = (dir / "a").string(), b = (dir / "b").string();
    EXPECT_EQ(f.Run("WaitExecute(\"touch " + a + ";touch " + b + "\")"), "true");
    EXPECT_TRUE(fs::exists(dir / "a;touch"));
    EXPECT_TRUE(fs::exists(dir / "b"));
    EXPECT_FALSE(fs::exists(dir / "a"));
}

// The ids of this process's children whose command is `name`.
std::vector<pid_t> Children(const std::string& name) {
    std::vector<pid_t> found;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        pid_t pid = 0, parent = 0;
        std::string command;
        char state = 0;
        if (!(stat >> pid >> command >> state >> parent)) continue;
        if (parent == ::getpid() && command == "(" + name + ")" && state != 'Z') found.push_back(pid);
    }
    return found;
}

TEST(WaitExecuteTest, StoppingTheCalculationEndsTheProgram) {
    RunScriptSession f;
    script::KProgram p = f.s.NewProgram();
    p.SetSource("WaitExecute(\"sleep 120\")");
    testing_support::CancelSink sink;
    std::thread worker([&] { p.Run(ProgressLink(&sink)); });
    // Stop only once the program runs; then the wait ends without the two minutes.
    std::vector<pid_t> sleeping;
    while ((sleeping = Children("sleep")).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sink.flag = false;
    worker.join();
    EXPECT_EQ(*static_cast<bool*>(p.GetResultValue()->value), true);
    EXPECT_TRUE(Children("sleep").empty());
}

struct AnsweringQuestions : QuestionTarget {
    explicit AnsweringQuestions(int answer) : answer_(answer), previous_(SetQuestionTarget(this)) {}
    ~AnsweringQuestions() override { SetQuestionTarget(previous_); }
    int Ask(const std::string& text, std::uint32_t style) override {
        ++asked;
        lastText = text;
        lastStyle = style;
        if (whileAsked) whileAsked();
        if (asked <= static_cast<int>(answers.size())) return answers[static_cast<std::size_t>(asked - 1)];
        return answer_;
    }
    bool Prompt(const std::string&, const std::string&, std::string&) override { return false; }
    int asked = 0;
    std::string lastText;
    std::uint32_t lastStyle = 0;
    std::function<void()> whileAsked;
    // The answers to the first questions, in turn; the fixed answer after them.
    std::vector<int> answers;

private:
    int answer_;
    QuestionTarget* previous_;
};

TEST(ScriptTrustTest, ProgramsFromAFileAskOnceBeforeStartingPrograms) {
    const std::string refused = "error: The programs that came with \"x.tvs\" may not start the program "
                                "\"true\": this was not allowed "
                                "for that file.\n";
    {
        RunScriptSession f;
        AnsweringQuestions no(message_box::IdNo);
        script::TrustOf(f.s)->DocumentOpened("x.tvs");
        EXPECT_FALSE(script::TrustOf(f.s)->IsTrusted());
        EXPECT_EQ(f.Run("WaitExecute(\"true\")"), refused);
        EXPECT_EQ(f.Run("WaitExecute(\"true\")"), refused);
        EXPECT_EQ(no.asked, 1);
        EXPECT_EQ(no.lastStyle, message_box::YesNo | message_box::IconWarning);
        EXPECT_NE(no.lastText.find("\"x.tvs\" want to start the program \"true\""), std::string::npos);
        // Told again about the refused file (a reader runs its scripts twice): still refused, not asked.
        script::MarkDocumentOpened(f.s, "x.tvs");
        EXPECT_EQ(f.Run("WaitExecute(\"true\")"), refused);
        EXPECT_EQ(no.asked, 1);
        // Another file asks again; a new session is trusted.
        script::MarkDocumentOpened(f.s, "y.tvs");
        EXPECT_NE(f.Run("WaitExecute(\"true\")"), "true");
        EXPECT_EQ(no.asked, 2);
        script::MarkProgramsTrusted(f.s);
        EXPECT_EQ(f.Run("WaitExecute(\"true\")"), "true");
    }
    {
        RunScriptSession f;
        AnsweringQuestions yes(message_box::IdYes);
        script::TrustOf(f.s)->DocumentOpened("x.tvs");
        EXPECT_EQ(f.Run("WaitExecute(\"true\")"), "true");
        EXPECT_EQ(f.Run("WaitExecute(\"true\")"), "true");
        EXPECT_EQ(yes.asked, 1);
        EXPECT_TRUE(script::TrustOf(f.s)->IsTrusted());
    }
    {
        // Headless, and told to trust every file: no question.
        RunScriptSession f;
        AnsweringQuestions no(message_box::IdNo);
        script::ScriptTrust::TrustEveryFile(true);
        script::TrustOf(f.s)->DocumentOpened("x.tvs");
        EXPECT_EQ(f.Run("WaitExecute(\"true\")"), "true");
        script::ScriptTrust::TrustEveryFile(false);
        EXPECT_EQ(no.asked, 0);
    }
    // The headless answer is no.
    RunScriptSession f;
    script::TrustOf(f.s)->DocumentOpened("x.tvs");
    EXPECT_EQ(f.Run("WaitExecute(\"true\")"), refused);
}

// A command the person starts after opening a file is trusted on its own; the file's programs stay refused.
TEST(ScriptTrustTest, APersonsCommandIsTrustedAloneAndLiftsNothingForTheFilesPrograms) {
    RunScriptSession f;
    AnsweringQuestions no(message_box::IdNo);
    // Refusals are reported through the same target; only the questions count here.
    int asked = 0;
    no.whileAsked = [&] { asked += no.lastText.find(" want to ") != std::string::npos; };
    script::TrustOf(f.s)->DocumentOpened("x.tvs");
    auto runs = [&](script::KProgram program) {
        const bool ran = f.s.RunProgram(program);
        return ran && program.GetResultValue() && *static_cast<bool*>(program.GetResultValue()->value);
    };
    script::KProgram stored = f.s.NewProgram();
    stored.SetSource("WaitExecute(\"true\")");
    EXPECT_FALSE(runs(stored));
    EXPECT_EQ(asked, 1);

    script::KProgram command = f.s.NewProgram();
    command.SetSource("WaitExecute(\"true\")");
    script::MarkProgramTrusted(f.s, command.Counter());
    EXPECT_TRUE(runs(command));
    EXPECT_TRUE(runs(command));
    // The next run of the file's program is refused as before, without a question.
    EXPECT_FALSE(runs(stored));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(script::TrustOf(f.s)->IsTrusted());
    // Opening another file takes the trust of earlier commands back: their numbers may come again.
    script::TrustOf(f.s)->DocumentOpened("y.tvs");
    EXPECT_FALSE(runs(command));
}

TEST(ScriptTrustTest, TheStateStaysReadableWhileThePersonIsAskedAndAnswersCountForTheirFile) {
    script::ScriptTrust trust;
    AnsweringQuestions yes(message_box::IdYes);
    trust.DocumentOpened("x.tvs");
    // The thread that shows the question reads the state meanwhile.
    yes.whileAsked = [&] { EXPECT_EQ(trust.File(), "x.tvs"); };
    trust.Require("write a file");
    EXPECT_TRUE(trust.IsTrusted());
    // Another file opened while the person was asked about the first: the yes is not for it.
    trust.DocumentOpened("x.tvs");
    yes.whileAsked = [&] { trust.DocumentOpened("y.tvs"); };
    EXPECT_THROW(trust.Require("write a file"), KError);
    EXPECT_FALSE(trust.IsTrusted());
    EXPECT_EQ(trust.File(), "y.tvs");
    yes.whileAsked = nullptr;
    trust.Require("write a file");
    EXPECT_TRUE(trust.IsTrusted());
    EXPECT_EQ(yes.asked, 3);
}

// On the network the answer is per file and host: the first yes lets the file's programs act and reach the
// host they asked for; each other host is asked for once, and a host refused stays refused.
TEST(ScriptTrustTest, TheNetworkIsAllowedPerFileAndHost) {
    script::ScriptTrust trust;
    AnsweringQuestions ask(message_box::IdNo);
    ask.answers = {message_box::IdYes, message_box::IdNo, message_box::IdYes};
    trust.DocumentOpened("run%2.tvs");
    const std::string toB = "fetch \"http://b/x?to=http%3A%2F%2Fc\" from the network";
    trust.Require("fetch \"http://a/\" from the network", "a");
    EXPECT_NE(ask.lastText.find("\"run%2.tvs\" want to fetch \"http://a/\" from the network.\n"),
              std::string::npos)
        << ask.lastText;
    trust.Require("fetch \"http://a/y\" from the network", "a");
    trust.Require("write the file \"out.txt\"");
    EXPECT_EQ(ask.asked, 1);

    const auto refusal = [&](const std::string& action, const std::string& host) {
        try {
            trust.Require(action, host);
        } catch (const KError& e) {
            return std::string(e.what());
        }
        return std::string("allowed");
    };
    const std::string refusedB = "The programs that came with \"run%2.tvs\" may not " + toB +
                                 ": the host \"b\" was not allowed for that file.\n";
    EXPECT_EQ(refusal(toB, "b"), refusedB);
    EXPECT_EQ(ask.lastText, "The programs that came with \"run%2.tvs\" want to " + toB +
                                ", on the host \"b\", which they were not allowed to reach.\n"
                                "Allow the programs of this file to reach that host?");
    EXPECT_EQ(refusal(toB, "b"), refusedB);
    EXPECT_EQ(ask.asked, 2);
    EXPECT_EQ(refusal("fetch \"http://c/\" from the network", "c"), "allowed");
    EXPECT_EQ(refusal("fetch \"http://c/z\" from the network", "c"), "allowed");
    EXPECT_EQ(ask.asked, 3);
    EXPECT_TRUE(trust.IsTrusted());

    // Another file starts afresh: its first question is the file's own, and its hosts are its own.
    trust.DocumentOpened("y.tvs");
    EXPECT_EQ(
        refusal("fetch \"http://c/\" from the network", "c"),
        "The programs that came with \"y.tvs\" may not fetch \"http://c/\" from the network: this was not "
        "allowed for that file.\n");
    EXPECT_EQ(ask.asked, 4);
    EXPECT_NE(refusal("fetch \"http://a/\" from the network", "a").find("this was not allowed"),
              std::string::npos);
    EXPECT_EQ(ask.asked, 4);
}

// A script that carries another file's refusal asks for that file even when the session's own file was
// allowed, and a second run under the answer given asks nothing more.
TEST(ScriptTrustTest, AMarkedScriptAsksForItsFileAfterTheSessionsFileWasAllowed) {
    script::ScriptTrust trust;
    AnsweringQuestions ask(message_box::IdNo);
    ask.answers = {message_box::IdYes};
    trust.DocumentOpened("x.tvs");
    trust.Require("write the file \"out.txt\"");
    ASSERT_TRUE(trust.IsTrusted());
    trust.ProgramRunsFile(7, "exported.tqs", {1, 2});
    EXPECT_FALSE(trust.IsTrusted());
    EXPECT_EQ(trust.File(), "exported.tqs");
    EXPECT_THROW(trust.Require("start the program \"touch\""), KError);
    EXPECT_EQ(ask.asked, 2);
    EXPECT_NE(ask.lastText.find("\"exported.tqs\" want to start the program"), std::string::npos);
    trust.ProgramRunsFile(7, "exported.tqs", {1, 2});
    EXPECT_THROW(trust.Require("start the program \"touch\""), KError);
    EXPECT_EQ(ask.asked, 2);
}

// The programs of a file allowed host by host do not reach other hosts unasked once a marked script runs
// beside them; the person's own programs keep acting.
TEST(ScriptTrustTest, AMarkedScriptFreesNoFileProgramOfItsHosts) {
    script::ScriptTrust trust;
    AnsweringQuestions ask(message_box::IdNo);
    ask.answers = {message_box::IdYes};
    trust.DocumentOpened("x.tvs");
    trust.TrustProgram(3);
    {
        const script::Calculator::ThreadRunsProgram runs(1);
        trust.Require("fetch \"http://a/\" from the network", "a");
    }
    trust.ProgramRunsFile(7, "exported.tqs", {1, 3});
    {
        const script::Calculator::ThreadRunsProgram runs(1);
        EXPECT_THROW(trust.Require("fetch \"http://b/\" from the network", "b"), KError);
    }
    EXPECT_EQ(ask.asked, 2);
    const script::Calculator::ThreadRunsProgram runs(3);
    trust.Require("fetch \"http://b/\" from the network", "b");
    EXPECT_EQ(ask.asked, 2);
}

} // namespace
