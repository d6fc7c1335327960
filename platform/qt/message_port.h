// The engine's message target delivered as queued Qt events: a worker posts from any thread, the window
// handles the message on the GUI thread, and a message to a closed window is dropped with its payload.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QEvent>
#include <QObject>

#include "platform/messages.h"

namespace platform::qt {

// The event that carries one posted message; it owns the message and so its payload.
class MessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    explicit MessageEvent(Message posted) : QEvent(EventType()), message(std::move(posted)) {}
    Message message;
};

// Posts go to a receiver object on the GUI thread; the handler is called there in posting order. The
// target is shared with the workers (they may outlive the window), so the window holds it through a
// shared pointer and the receiver detaches it when it is destroyed.
class QtMessageTarget : public MessageTarget {
public:
    using Handler = std::function<void(Message&)>;

    // `owner` is the window the messages are for: the port dies with it. Call on the GUI thread.
    static std::shared_ptr<QtMessageTarget> Create(QObject* owner, Handler handler);
    ~QtMessageTarget() override;

    bool Post(Message message) override;
    bool IsAlive() const override;
    // Stops delivery now (a window closing before its object is destroyed).
    void Close();

private:
    class Port;
    // Shared by the target and its port, so that either may go first on its own thread.
    struct Link {
        std::mutex mutex;
        Port* port = nullptr;
    };
    QtMessageTarget() = default;

    std::shared_ptr<Link> link_ = std::make_shared<Link>();
};

} // namespace platform::qt
