// Tests of the message target: ownership of payloads, closed targets, posts from several threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/messages.h"

namespace {

using platform::Message;
using platform::RecordingMessageQueue;

// Counts how many payloads are alive, so a test sees that dropped and taken payloads are freed.
struct CountedPayload : platform::MessagePayload {
    // The counter is held by reference, so it must outlive every payload that counts on it.
    explicit CountedPayload(int& alive) : alive_(alive) { ++alive_; }
    ~CountedPayload() override { --alive_; }
    int& alive_;
};

TEST(MessagesTest, PayloadIsFreedWithTheMessageWhetherTakenOrDropped) {
    int alive = 0;
    {
        RecordingMessageQueue queue;
        Message m = platform::MakeMessage(10016);
        m.payload = std::make_unique<CountedPayload>(alive);
        EXPECT_TRUE(queue.Post(std::move(m)));
        EXPECT_EQ(alive, 1);

        // Closing the target refuses later posts but keeps what was already queued: message 10016
        // can still be taken below, while 10017 is lost.
        queue.SetAlive(false);
        Message dropped = platform::MakeMessage(10017);
        dropped.payload = std::make_unique<CountedPayload>(alive);
        EXPECT_FALSE(queue.Post(std::move(dropped)));
        EXPECT_EQ(alive, 1) << "a closed target must free the payload it refuses";
        EXPECT_FALSE(queue.IsAlive());

        std::vector<Message> taken = queue.TakeAll();
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].id, 10016u);
        // Taking moves the payload into the vector without freeing it. The count falls to 0 only
        // when the vector goes at the end of the block.
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(MessagesTest, TextPayloadReadsBackAndOtherPayloadsGiveNoText) {
    RecordingMessageQueue queue;
    // One variable serves twice, as the address that the message carries as its subject and as the
    // counter of its payload.
    int dummy = 0;
    queue.Post(platform::MakeTextMessage(10017, nullptr, "Division by zero."));
    Message other = platform::MakeMessage(10016, &dummy, 3);
    other.payload = std::make_unique<CountedPayload>(dummy);
    queue.Post(std::move(other));
    queue.Post(platform::MakeMessage(10001));

    std::vector<Message> m = queue.TakeAll();
    ASSERT_EQ(m.size(), 3u);
    ASSERT_NE(m[0].Text(), nullptr);
    EXPECT_EQ(*m[0].Text(), "Division by zero.");
    EXPECT_EQ(m[1].Text(), nullptr);
    EXPECT_EQ(m[1].subject, &dummy);
    EXPECT_EQ(m[1].value, 3);
    EXPECT_EQ(m[2].Text(), nullptr);
    // The first TakeAll emptied the queue, so nothing is handed out a second time.
    EXPECT_TRUE(queue.TakeAll().empty());
}

TEST(MessagesTest, PostsFromSeveralThreadsKeepEachSendersOrder) {
    RecordingMessageQueue queue;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> senders;
    // Each sender puts its index in the message id and 0 to 499 in the value, so a message tells
    // who sent it and when in that sender's order.
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&queue, t] {
            for (int i = 0; i < kEach; ++i)
                queue.Post(platform::MakeMessage(static_cast<std::uint32_t>(t), nullptr, i));
        });
    EXPECT_TRUE(queue.WaitFor(kThreads - 1));
    // The joins come before TakeAll, since only then are all 2000 posts certain to be in the
    // queue.
    for (std::thread& s : senders)
        s.join();

    std::vector<Message> m = queue.TakeAll();
    ASSERT_EQ(m.size(), static_cast<std::size_t>(kThreads * kEach));
    std::vector<std::int64_t> next(kThreads, 0);
    for (const Message& msg : m) {
        // The id is used as an index on the next line, so it is checked first with a fatal
        // assertion.
        ASSERT_LT(msg.id, static_cast<std::uint32_t>(kThreads));
        // Messages of different senders may mix in any way. next holds the value due from each
        // sender: after 0 and 1 from sender 2, next[2] is 2, and a lost, doubled or swapped
        // message breaks the match.
        EXPECT_EQ(msg.value, next[msg.id]++) << "sender " << msg.id;
    }
}

} // namespace
