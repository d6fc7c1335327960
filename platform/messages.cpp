// The recording message queue.
#include "platform/messages.h"

#include <algorithm>

namespace platform {

// Takes the message by value, so one posted to a closed queue is freed with its payload when the
// call returns.
bool RecordingMessageQueue::Post(Message message) {
    {
        std::lock_guard lock(mutex_);
        if (!alive_) return false;
        messages_.push_back(std::move(message));
    }
    // Wakes all waiters, since each may want a different id, and does so after the lock is
    // released so that they need not wait for it.
    arrived_.notify_all();
    return true;
}

bool RecordingMessageQueue::IsAlive() const {
    std::lock_guard lock(mutex_);
    return alive_;
}

// Messages already recorded stay and can still be taken.
void RecordingMessageQueue::SetAlive(bool alive) {
    std::lock_guard lock(mutex_);
    alive_ = alive;
}

// Moves the messages, as their payloads cannot be copied.
std::vector<Message> RecordingMessageQueue::TakeAll() {
    std::lock_guard lock(mutex_);
    std::vector<Message> out(std::make_move_iterator(messages_.begin()),
                             std::make_move_iterator(messages_.end()));
    messages_.clear();
    return out;
}

std::vector<std::uint32_t> RecordingMessageQueue::Ids() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> ids;
    ids.reserve(messages_.size());
    for (const Message& m : messages_)
        ids.push_back(m.id);
    return ids;
}

std::size_t RecordingMessageQueue::Count(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(messages_.begin(), messages_.end(), [id](const Message& m) { return m.id == id; }));
}

// The test also runs before the first wait, so a message recorded earlier counts at once, but one
// already taken does not.
bool RecordingMessageQueue::WaitFor(std::uint32_t id, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] {
        return std::any_of(messages_.begin(), messages_.end(), [id](const Message& m) { return m.id == id; });
    });
}

} // namespace platform
