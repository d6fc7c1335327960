// Keeps a drag going while the button is held with the pointer past a view's edge, so the window scrolls
// on its own: the step runs again every 50 ms until it no longer scrolls, the pointer comes back inside
// or the button is released.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace views {

class DragRepeat {
public:
    static constexpr int kIntervalMs = 50;

    DragRepeat() {
        timer_.setInterval(kIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!step_ || !step_()) Stop();
        });
    }
    // After each drag move: `outside` whether the pointer is past the edge the view scrolls along; `step`
    // moves the current entry once more beyond that edge and tells whether the window scrolled.
    void Follow(bool outside, std::function<bool()> step) {
        if (!outside) {
            Stop();
            return;
        }
        step_ = std::move(step);
        if (!timer_.isActive()) timer_.start();
    }
    void Stop() {
        timer_.stop();
        step_ = nullptr;
    }
    bool Active() const { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<bool()> step_;
};

} // namespace views
