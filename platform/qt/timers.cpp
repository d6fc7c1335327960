// Window timers by id over QTimer.
#include "platform/qt/timers.h"

#include <algorithm>

#include <QTimer>

namespace platform::qt {

WindowTimers::WindowTimers(QObject* owner, Handler handler) : QObject(owner), handler_(std::move(handler)) {}

void WindowTimers::SetTimer(int id, int milliseconds) {
    // Indexing adds a null entry for a new id, and the reference lets the new timer go straight
    // into it.
    QTimer*& t = timers_[id];
    if (!t) {
        t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this, id] {
            if (handler_) handler_(id);
        });
    }
    t->start(std::max(0, milliseconds));
}

bool WindowTimers::KillTimer(int id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return false;
    it->second->stop();
    // Deletion waits for the event loop, so a handler can kill its own timer while that timer's
    // signal is still being delivered.
    it->second->deleteLater();
    timers_.erase(it);
    return true;
}

bool WindowTimers::IsRunning(int id) const {
    return timers_.count(id) != 0;
}

} // namespace platform::qt
