// Running a piece of work on the GUI thread from any thread.
#include "platform/qt/gui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace platform::qt {

// Work is called directly when no application exists or the caller is already on its thread;
// otherwise it is queued to the application object while the caller blocks.
bool OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool RunOnGuiThread(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call from the GUI thread to itself would deadlock.
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    if (QCoreApplication::closingDown()) return false;
    bool ran = false;
    QMetaObject::invokeMethod(
        app,
        [&] {
            work();
            ran = true;
        },
        Qt::BlockingQueuedConnection);
    return ran;
}

} // namespace platform::qt
