// Messages from worker threads to a window: a target that takes posted messages with owned payloads, and
// the recording queue that tests (and headless runs) use as such a target.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// What a message carries beyond its id. The message owns it, so whoever ends up with the message (the
// receiver, or the queue that drops it) frees it; a sender never keeps a pointer to it.
class MessagePayload {
public:
    virtual ~MessagePayload() = default;
};

class TextPayload : public MessagePayload {
public:
    explicit TextPayload(std::string t) : text(std::move(t)) {}
    std::string text;
};

struct Message {
    std::uint32_t id = 0;
    // The object the message is about (a calculation, a result part), for the receiver to recognise; never
    // owned and never freed through the message. Null when the message is about nothing in particular.
    const void* subject = nullptr;
    // A small number: a flag or a count.
    std::int64_t value = 0;
    std::unique_ptr<MessagePayload> payload;

    // The text of a TextPayload; null for any other payload or none.
    const std::string* Text() const {
        const auto* t = dynamic_cast<const TextPayload*>(payload.get());
        return t ? &t->text : nullptr;
    }
};

inline Message MakeMessage(std::uint32_t id, const void* subject = nullptr, std::int64_t value = 0) {
    Message m;
    m.id = id;
    m.subject = subject;
    m.value = value;
    return m;
}
inline Message MakeTextMessage(std::uint32_t id, const void* subject, std::string text) {
    Message m = MakeMessage(id, subject);
    m.payload = std::make_unique<TextPayload>(std::move(text));
    return m;
}

// A window as a worker sees it. Post may be called from any thread and never waits for the receiver; the
// receiver handles messages on its own (GUI) thread in the order they were posted.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    // False when the target is gone; the message is then dropped with its payload.
    virtual bool Post(Message message) = 0;
    // Whether the window still exists; messages to a closed window are pointless.
    virtual bool IsAlive() const = 0;
};

// Keeps every posted message in order. Tests read them; a closed queue drops what is posted to it.
class RecordingMessageQueue : public MessageTarget {
public:
    bool Post(Message message) override;
    bool IsAlive() const override;
    // Closing stands for a closed window: later posts are dropped and IsAlive gives false.
    void SetAlive(bool alive);

    // Hands over the recorded messages and empties the queue.
    std::vector<Message> TakeAll();
    // The ids recorded so far, in order, without taking the messages.
    std::vector<std::uint32_t> Ids() const;
    std::size_t Count(std::uint32_t id) const;
    // Blocks until a message of that id has been recorded, or the time limit has passed (so that a test
    // whose sender never posts ends in a failure rather than hanging). True when it arrived.
    bool WaitFor(std::uint32_t id, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::deque<Message> messages_;
    bool alive_ = true;
};

} // namespace platform
