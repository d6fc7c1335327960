// Queued delivery of worker messages to a window, and window timers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QTest>
#include <QWidget>

#include "platform/qt/message_port.h"
#include "platform/qt/timers.h"

namespace platform::qt {
namespace {

// Counts the payloads alive, to show that every message frees its own.
struct CountedPayload : MessagePayload {
    // The counter is atomic because payloads are created on the worker and freed on the GUI
    // thread.
    static inline std::atomic<int> alive{0};
    CountedPayload() { ++alive; }
    ~CountedPayload() override { --alive; }
};

Message Counted(std::uint32_t id, std::int64_t value) {
    Message m = MakeMessage(id, nullptr, value);
    m.payload = std::make_unique<CountedPayload>();
    return m;
}

TEST(MessagePort, WorkerPostsArriveOnTheGuiThreadInOrder) {
    QWidget window;
    std::vector<std::int64_t> values;
    bool allOnGui = true;
    const auto gui = std::this_thread::get_id();
    auto target = QtMessageTarget::Create(&window, [&](Message& m) {
        // Once false this stays false, so a single message handled on a wrong thread is enough to
        // fail the test.
        allOnGui = allOnGui && std::this_thread::get_id() == gui;
        values.push_back(m.value);
        EXPECT_NE(m.payload, nullptr);
    });
    // The thread captures its own share of the target, which keeps it valid for as long as the
    // worker posts.
    std::thread worker([target] {
        for (int i = 0; i < 200; ++i)
            target->Post(Counted(0x2710, i));
        target->Post(MakeTextMessage(0x2720, nullptr, "done"));
    });
    // All 201 messages are posted before the event loop gets a turn, so they must wait in the
    // queue.
    worker.join();
    // Nothing is handled before the loop runs: the worker never calls into the window.
    EXPECT_TRUE(values.empty());
    // The count is 200 numbered messages plus the closing text. The loop gives up after about a
    // second instead of waiting forever.
    for (int i = 0; i < 200 && values.size() < 201; ++i)
        QTest::qWait(5);
    ASSERT_EQ(values.size(), 201u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(values[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(allOnGui);
    EXPECT_EQ(CountedPayload::alive, 0);
}

TEST(MessagePort, ClosedOrDestroyedWindowDropsMessagesWithTheirPayloads) {
    int handled = 0;
    std::shared_ptr<QtMessageTarget> target;
    {
        // The inner scope destroys the window while a message is still queued, and the target
        // outlives it through the outer pointer.
        QWidget window;
        target = QtMessageTarget::Create(&window, [&](Message&) { ++handled; });
        EXPECT_TRUE(target->IsAlive());
        EXPECT_TRUE(target->Post(Counted(1, 0)));
        EXPECT_EQ(CountedPayload::alive, 1);
    }
    // The pending message went with the window.
    EXPECT_EQ(CountedPayload::alive, 0);
    EXPECT_FALSE(target->IsAlive());
    // A refused message is still consumed, so its payload is freed although nobody handles it.
    EXPECT_FALSE(target->Post(Counted(1, 0)));
    EXPECT_EQ(CountedPayload::alive, 0);

    QWidget other;
    auto closing = QtMessageTarget::Create(&other, [&](Message&) { ++handled; });
    closing->Post(Counted(2, 0));
    // Closing also drops what was posted before it, even though this window is still alive.
    closing->Close();
    // The loop runs for a moment so that a message wrongly kept would have its chance to arrive.
    QTest::qWait(20);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(CountedPayload::alive, 0);
    EXPECT_FALSE(closing->Post(Counted(2, 0)));
}

TEST(MessagePort, TargetMayOutliveOrPredeceaseTheWindow) {
    auto window = std::make_unique<QWidget>();
    int handled = 0;
    auto target = QtMessageTarget::Create(window.get(), [&](Message&) { ++handled; });
    // This gives up only the test's share.
    target.reset();
    // The port stays with the window and is deleted with it; nothing is delivered any more.
    QTest::qWait(5);
    window.reset();
    EXPECT_EQ(handled, 0);
}

TEST(WindowTimers, FireByIdUntilKilled) {
    QWidget window;
    std::vector<int> fired;
    WindowTimers timers(&window, [&](int id) { fired.push_back(id); });
    // The first number is the id handed to the callback, the second the interval.
    timers.SetTimer(7, 5);
    EXPECT_TRUE(timers.IsRunning(7));
    for (int i = 0; i < 100 && fired.size() < 3; ++i)
        QTest::qWait(5);
    // One wait may let several ticks through, so the count can pass three.
    EXPECT_GE(fired.size(), 3u);
    EXPECT_EQ(fired[0], 7);
    EXPECT_TRUE(timers.KillTimer(7));
    // Killing a timer that no longer runs returns false and does no harm.
    EXPECT_FALSE(timers.KillTimer(7));
    const std::size_t count = fired.size();
    // The pause is several intervals long, so a timer still running would show up in the count.
    QTest::qWait(30);
    EXPECT_EQ(fired.size(), count);
}

} // namespace
} // namespace platform::qt
