// Asking a person: the headless answers, installed targets, and the syntax stream's warning per flush.
#include "foundation/question.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/text_streams.h"

namespace {

// Checks who answers a question and with what. Recorder plays the person and notes each text and
// style, and Installed makes it the program-wide target for the length of a test. ShowMessageBox
// and a flushed KSyntaxStream both end up in its Ask, while CautiousAnswer and HeadlessQuestions
// are called directly. Status texts take a separate sink.
struct Recorder : QuestionTarget {
    std::vector<std::pair<std::string, std::uint32_t>> asked;
    int answer = message_box::IdYes;
    int Ask(const std::string& text, std::uint32_t style) override {
        asked.emplace_back(text, style);
        return answer;
    }
    bool Prompt(const std::string&, const std::string&, std::string& value) override {
        value = "typed";
        return true;
    }
};

struct Installed {
    Recorder r;
    // Declared after r, so the recorder is fully built before its address is installed.
    QuestionTarget* old;
    Installed() : old(SetQuestionTarget(&r)) {}
    // Runs before r is destroyed, also when an ASSERT leaves the test early, so the target does
    // not keep pointing to a dead recorder.
    ~Installed() { SetQuestionTarget(old); }
};

} // namespace

TEST(Questions, HeadlessAnswersChangeNothing) {
    using namespace message_box;
    // Icon bits must not disturb the choice: YesNo | IconQuestion still gives IdNo.
    struct Case {
        std::uint32_t style;
        int answer;
    } cases[] = {{Ok, IdOk}, {OkCancel, IdCancel}, {YesNo | IconQuestion, IdNo}, {YesNoCancel, IdCancel},
                 {RetryCancel, IdCancel}, {AbortRetryIgnore | IconError, IdAbort}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(CautiousAnswer(c.style), c.answer);
    }
    std::string v = "kept";
    HeadlessQuestions h;
    EXPECT_FALSE(h.Prompt("t", "x", v));
    EXPECT_EQ(v, "kept");
}

TEST(Questions, InstalledTargetGetsFilledTextAndStyle) {
    Installed in;
    const int b = ShowMessageBox(ArgMessageBox("Delete %1?", message_box::YesNo).Arg("x"));
    EXPECT_EQ(b, message_box::IdYes);
    ASSERT_EQ(in.r.asked.size(), 1u);
    EXPECT_EQ(in.r.asked[0].first, "Delete x?");
    EXPECT_EQ(in.r.asked[0].second, message_box::YesNo);
}

TEST(Questions, SyntaxStreamShowsOneWarningPerFlush) {
    Installed in;
    KSyntaxStream s;
    s << "Undeclared identifier" << '"' << "foo" << '"' << ".\n" << std::flush;
    s << std::flush;  // nothing collected: no box
    // std::endl adds its newline before it flushes, so the box shows "second\n".
    s << "second" << std::endl;
    ASSERT_EQ(in.r.asked.size(), 2u);
    EXPECT_EQ(in.r.asked[0].first, "Undeclared identifier\"foo\".\n");
    EXPECT_EQ(in.r.asked[0].second, message_box::Ok | message_box::IconWarning);
    EXPECT_EQ(in.r.asked[1].first, "second\n");
}

TEST(StatusText, GoesToTheInstalledSink) {
    std::vector<std::string> seen;
    StatusSink old = SetStatusSink([&](const std::string& t) { seen.push_back(t); });
    ShowStatusText("Calculating...");
    // The lambda refers to seen, so the old sink must be back before seen goes out of scope.
    SetStatusSink(old);
    EXPECT_EQ(seen, std::vector<std::string>{"Calculating..."});
}
