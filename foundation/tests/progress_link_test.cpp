// Progress link: defaults of an empty link, forwarding to an attached sink, the cancel token.
#include "foundation/progress_link.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Exercises a ProgressLink while empty, attached, detached and reset. RecordingSink is the far
// end: it keeps what the link forwards for later comparison and owns the atomic flag that
// KeepGoing follows through RunningFlag. The link is given a plain pointer, so each test declares
// the sink before the link and the sink outlives it.
class RecordingSink : public CalculationInterfaceBase {
public:
    void SetRunning(bool r) override { running.store(r); }
    const std::atomic<bool>* RunningFlag() const override { return &running; }
    int ShowMessage(const ArgMessageBox& m) override {
        messages.push_back(m.Text());
        return message_box::IdYes;
    }
    void StatusText(std::string text) override { status.push_back(std::move(text)); }
    void ShowProgress(bool show) override { shows.push_back(show); }
    // Keeps only the pid, or 0 for null; the record itself is destroyed when the call returns.
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord> r) override { process = r ? r->pid : 0; }

    std::atomic<bool> running{true};
    std::vector<std::string> messages, status;
    std::vector<bool> shows;
    // Starts at a value that neither a null record (0) nor the test's pid (42) produces, so a call
    // that never arrived can be told apart.
    long process = -2;
};

} // namespace

TEST(ProgressLink, EmptyLinkDoesTheHarmlessDefault) {
    ProgressLink link;
    EXPECT_FALSE(link.IsAttached());
    EXPECT_TRUE(link.KeepGoing());
    EXPECT_EQ(link.ShowMessage(ArgMessageBox("Go on?", message_box::YesNo)), 0);
    link.SetStatusText("ignored");
    link.ShowProgress(false);
    link.SetProcess(std::make_unique<ExternalProcessRecord>());
}

TEST(ProgressLink, ForwardsToTheAttachedSink) {
    RecordingSink sink;
    ProgressLink link;
    link.Attach(&sink);
    ASSERT_TRUE(link.IsAttached());
    EXPECT_EQ(link.ShowMessage(ArgMessageBox("Delete %1?", message_box::YesNo).Arg("x")), message_box::IdYes);
    link.SetStatusText("step 1");
    link.ShowProgress(false);
    link.ShowProgress(true);
    link.SetProcess(std::make_unique<ExternalProcessRecord>(ExternalProcessRecord{42}));
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Delete x?"});
    EXPECT_EQ(sink.status, std::vector<std::string>{"step 1"});
    EXPECT_EQ(sink.shows, (std::vector<bool>{false, true}));
    EXPECT_EQ(sink.process, 42);
    // Null is forwarded as well and not swallowed: the recorded 42 must turn into 0.
    link.SetProcess(nullptr);
    EXPECT_EQ(sink.process, 0);

    link.Detach();
    link.SetStatusText("after detach");
    EXPECT_EQ(sink.status.size(), 1u);
}

TEST(ProgressLink, KeepGoingFollowsTheRunningFlag) {
    RecordingSink sink;
    ProgressLink link(&sink);
    EXPECT_TRUE(link.KeepGoing());
    sink.SetRunning(false);
    EXPECT_FALSE(link.KeepGoing());
    sink.SetRunning(true);
    EXPECT_TRUE(link.KeepGoing());
    // The flag is false once more, so the true after Reset cannot be left over from the step
    // before.
    sink.SetRunning(false);
    link.Reset();
    EXPECT_TRUE(link.KeepGoing());
}
