// Window timers by id: each id fires its handler every interval until it is killed, on the GUI thread.
#pragma once

#include <functional>
#include <map>

#include <QObject>

class QTimer;

namespace platform::qt {

class WindowTimers : public QObject {
public:
    using Handler = std::function<void(int id)>;
    WindowTimers(QObject* owner, Handler handler);

    // Starts the timer, or restarts it with the new interval when the id runs already.
    void SetTimer(int id, int milliseconds);
    // False when no timer of that id runs.
    bool KillTimer(int id);
    bool IsRunning(int id) const;

private:
    Handler handler_;
    std::map<int, QTimer*> timers_;
};

} // namespace platform::qt
