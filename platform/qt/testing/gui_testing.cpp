// Test helpers for the workbench.
#include "platform/qt/testing/gui_testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFont>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "platform/process.h"

namespace testing_support {

// Lets a test answer message boxes, drive modal dialogs and popup menus, and catch program starts
// with nobody at the screen. Two of the classes install a callback through a setter that returns
// the previous one and give that back when they end, so nested instances must end in reverse
// order. The polling classes look every 10 ms for the window in front, because a modal loop blocks
// its caller while timers still fire. They need a running QApplication, and each deletes its timer
// when it ends, since the timer's callback holds `this`.
ScopedBoxAnswers::ScopedBoxAnswers(std::vector<int> answers, int fallback)
    : answers_(std::move(answers)), fallback_(fallback) {
    previous_ = SetBoxInterceptor([this](const BoxRequest& r) -> std::optional<int> {
        std::lock_guard lock(mutex_);
        asked_.push_back(r);
        // With answers {6, 7} and fallback 1 the boxes get 6, 7, 1, 1 and so on; an empty list
        // gives the fallback from the first box on.
        return next_ < answers_.size() ? answers_[next_++] : fallback_;
    });
}

ScopedBoxAnswers::~ScopedBoxAnswers() {
    SetBoxInterceptor(std::move(previous_));
}

std::vector<BoxRequest> ScopedBoxAnswers::Asked() const {
    std::lock_guard lock(mutex_);
    // A copy made under the lock, so the caller can go through it while more boxes are recorded.
    return asked_;
}

std::size_t ScopedBoxAnswers::Count() const {
    std::lock_guard lock(mutex_);
    return asked_.size();
}

OnNextModal::OnNextModal(std::function<void(QWidget*)> act, int limitMs) : act_(std::move(act)) {
    timer_ = new QTimer;
    clock_.start();
    QObject::connect(timer_, &QTimer::timeout, [this, limitMs] {
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
            // Stopped before the action runs: an action that enters an event loop would otherwise
            // be called again by the next poll.
            timer_->stop();
            seen_ = true;
            act_(w);
        } else if (clock_.elapsed() > limitMs) {
            // Gives up without a word; Seen() stays false for the test to check.
            timer_->stop();
        }
    });
    timer_->start(10);
}

OnNextModal::~OnNextModal() {
    delete timer_;
}

OnNextPopup::OnNextPopup(std::function<void(QMenu&)> act, int limitMs) : act_(std::move(act)) {
    timer_ = new QTimer;
    clock_.start();
    QObject::connect(timer_, &QTimer::timeout, [this, limitMs] {
        // Other popups, such as the list of a combo box, fail the cast, and the polling goes on.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && menu->isVisible()) {
            timer_->stop();
            seen_ = true;
            act_(*menu);
        } else if (clock_.elapsed() > limitMs) {
            timer_->stop();
        }
    });
    timer_->start(10);
}

OnNextPopup::~OnNextPopup() {
    delete timer_;
}

void ChooseMenuItem(QMenu& menu, QAction* item) {
    if (!item) {
        menu.close();
        return;
    }
    // Return triggers the active item, so the item has to be made active first.
    menu.setActiveAction(item);
    QTest::keyClick(&menu, Qt::Key_Return);
}

ModalAnswers::ModalAnswers(std::vector<Action> actions, int limitMs) : actions_(std::move(actions)) {
    timer_ = new QTimer;
    clock_.start();
    QObject::connect(timer_, &QTimer::timeout, [this, limitMs] {
        // The number of texts doubles as the index of the next action.
        if (texts_.size() >= actions_.size() || clock_.elapsed() > limitMs) {
            timer_->stop();
            return;
        }
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        // The widget answered last may still be closing: it is not a new one.
        if (w == last_ && lastAlive_ && lastAlive_()) return;
        QPointer<QWidget> alive(w);
        last_ = w;
        // A new dialog can get the address of a deleted one. The QPointer turns null with the old
        // widget, so an equal address then counts as a new widget.
        lastAlive_ = [alive] { return !alive.isNull(); };
        auto* box = qobject_cast<QMessageBox*>(w);
        // Recorded before the action runs: the timer keeps polling in a loop the action opens, and
        // a dialog in there must get the next action, not this one again.
        texts_.push_back((box ? box->text() : w->windowTitle()).toStdString());
        const Action act = actions_[texts_.size() - 1];
        if (act) act(w);
    });
    timer_->start(10);
}

Walk& Walk::Then(std::string what, std::function<bool(QWidget*)> front, std::function<void(QWidget*)> act) {
    steps_.push_back({std::move(what), std::move(front), std::move(act)});
    return *this;
}

Walk& Walk::On(std::string objectName, std::function<void(QWidget*)> act) {
    // Made before the string is moved into the step below.
    const QString name = QString::fromStdString(objectName);
    return Then(
        std::move(objectName), [name](QWidget* w) { return w->objectName() == name; }, std::move(act));
}

void Walk::Start(int limitMs) {
    // Starting again renews the timer and the clock but keeps next_, so the walk goes on from the
    // step it had reached.
    delete timer_;
    timer_ = new QTimer;
    clock_.start();
    QObject::connect(timer_, &QTimer::timeout, [this, limitMs] {
        if (pending_) return;
        QWidget* front = QApplication::activeModalWidget();
        if (next_ >= steps_.size()) {
            timer_->stop();
            return;
        }
        if (clock_.elapsed() > limitMs) {
            // A step that never came must not leave a modal loop waiting for ever: what is in front is
            // closed, and the walk stays undone for the test to report.
            if (front) {
                // One window is closed per poll, from the front backwards; the name kept is that
                // of the last one closed.
                stuckOn_ = front->objectName().toStdString();
                if (auto* dialog = qobject_cast<QDialog*>(front))
                    dialog->reject();
                else
                    front->close();
            } else {
                timer_->stop();
            }
            return;
        }
        // A window is acted on once it has been in front for two polls, laid out and shown.
        if (!front || !front->isVisible() || !steps_[next_].front(front)) {
            seen_ = nullptr;
            return;
        }
        if (seen_ != front) {
            seen_ = front;
            return;
        }
        // Cleared so that the next step counts two polls of its own, even on the same window.
        seen_ = nullptr;
        pending_ = true;
        // Moved on before the act runs, so that polls inside a loop the act opens look for the
        // following step.
        const std::size_t step = next_++;
        QPointer<QWidget> target(front);
        // Acted on from the event loop: the act may open a modal loop of its own and stay in it.
        QTimer::singleShot(0, front, [this, step, target] {
            // Cleared before the act, not after it: the act may stay in a modal loop, where the
            // polls have to go on.
            pending_ = false;
            if (target) steps_[step].act(target);
        });
    });
    timer_->start(10);
}

ModalAnswers::~ModalAnswers() {
    delete timer_;
}

bool ModalAnswers::WaitUntilDone(int ms) {
    QElapsedTimer t;
    t.start();
    // Counts the actions begun, not those that have returned.
    while (texts_.size() < actions_.size() && t.elapsed() < ms)
        QTest::qWait(10);
    return texts_.size() >= actions_.size();
}

ModalAnswers::Action ClickButton(int code) {
    return [code](QWidget* w) {
        if (auto* button = w->findChild<QAbstractButton*>(QString::number(code))) button->click();
    };
}

ModalAnswers::Action AcceptFile(const std::string& name) {
    return [name](QWidget* w) { AcceptFileDialog(w, QString::fromStdString(name)); };
}

Walk::~Walk() {
    delete timer_;
}

std::string Walk::Waiting() const {
    // With the steps used up, a queued act that has not begun is still named.
    std::string what =
        next_ < steps_.size() ? steps_[next_].what : std::string(pending_ ? "the last act" : "nothing");
    if (!stuckOn_.empty()) what += " (closed the window \"" + stuckOn_ + "\" in front instead)";
    return what;
}

void ClickBoxButton(QWidget* box, int answer) {
    if (auto* button = box->findChild<QAbstractButton*>(QString::number(answer)))
        QTest::mouseClick(button, Qt::LeftButton);
}

CaughtStarts::CaughtStarts() {
    previous_ = platform::SetStartGuard([this](const std::vector<std::string>& argv) {
        std::lock_guard lock(mutex_);
        taken_.push_back(argv);
        return false;
    });
}

CaughtStarts::~CaughtStarts() {
    platform::SetStartGuard(std::move(previous_));
}

std::vector<std::vector<std::string>> CaughtStarts::Taken() const {
    std::lock_guard lock(mutex_);
    return taken_;
}

void CaughtStarts::Clear() {
    std::lock_guard lock(mutex_);
    taken_.clear();
}

void UseTestFace() {
    QApplication::setFont(QFont("DejaVu Sans", 9));
}

void AcceptFileDialog(QWidget* dialog, const QString& name) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    if (!files) return;
    files->selectFile(name);
    if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit")) edit->setText(name);
    // QFileDialog hides accept() as protected; the call through QDialog is allowed and, being
    // virtual, still runs the file dialog's own.
    static_cast<QDialog*>(files)->accept();
}

} // namespace testing_support
