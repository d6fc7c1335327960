// Queued delivery of the engine's messages to a window on the GUI thread.
#include "platform/qt/message_port.h"

#include <QCoreApplication>

namespace platform::qt {

QEvent::Type MessageEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class QtMessageTarget::Port : public QObject {
public:
    Port(QObject* owner, std::shared_ptr<Link> link, Handler handler)
        : QObject(owner), link_(std::move(link)), handler_(std::move(handler)) {}
    ~Port() override {
        std::lock_guard lock(link_->mutex);
        if (link_->port == this) link_->port = nullptr;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != MessageEvent::EventType()) return QObject::event(e);
        bool open;
        {
            std::lock_guard lock(link_->mutex);
            open = link_->port == this;
        }
        // A handler must not throw into the event loop; it reports what goes wrong itself.
        if (open && handler_) handler_(static_cast<MessageEvent*>(e)->message);
        return true;
    }

private:
    std::shared_ptr<Link> link_;
    Handler handler_;
};

std::shared_ptr<QtMessageTarget> QtMessageTarget::Create(QObject* owner, Handler handler) {
    std::shared_ptr<QtMessageTarget> target(new QtMessageTarget());
    target->link_->port = new Port(owner, target->link_, std::move(handler));
    return target;
}

// The port stays with its owner, which deletes it; it only stops delivering.
QtMessageTarget::~QtMessageTarget() {
    Close();
}

bool QtMessageTarget::Post(Message message) {
    std::lock_guard lock(link_->mutex);
    if (!link_->port) return false;
    // Qt owns the event from here: delivered, or deleted with the port's pending events.
    QCoreApplication::postEvent(link_->port, new MessageEvent(std::move(message)));
    return true;
}

bool QtMessageTarget::IsAlive() const {
    std::lock_guard lock(link_->mutex);
    return link_->port != nullptr;
}

void QtMessageTarget::Close() {
    std::lock_guard lock(link_->mutex);
    link_->port = nullptr;
}

} // namespace platform::qt
