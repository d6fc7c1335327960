// Test helpers for the workbench: boxes answered without showing them, and modal dialogs driven while
// they run.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QWidget>

class QAction;
class QMenu;

#include "platform/qt/dialogs.h"

namespace testing_support {
using namespace platform::qt;

// While it lives, every message box is recorded and answered from the queue of answers (then with the
// fallback); nothing is shown.
class ScopedBoxAnswers {
public:
    explicit ScopedBoxAnswers(std::vector<int> answers = {}, int fallback = 1);
    ~ScopedBoxAnswers();
    ScopedBoxAnswers(const ScopedBoxAnswers&) = delete;
    ScopedBoxAnswers& operator=(const ScopedBoxAnswers&) = delete;

    std::vector<BoxRequest> Asked() const;
    std::size_t Count() const;

private:
    mutable std::mutex mutex_;
    std::vector<int> answers_;
    std::size_t next_ = 0;
    int fallback_;
    std::vector<BoxRequest> asked_;
    BoxInterceptor previous_;
};

// Calls `act` with the next modal widget once it is shown (polling the event loop), e.g. to click a
// button of a real box. Gives up after `limitMs` and then records that nothing came.
class OnNextModal {
public:
    explicit OnNextModal(std::function<void(QWidget*)> act, int limitMs = 10000);
    ~OnNextModal();
    bool Seen() const { return seen_; }

private:
    std::function<void(QWidget*)> act_;
    bool seen_ = false;
    class QTimer* timer_;
    QElapsedTimer clock_;
};

// Calls `act` with the next popup menu once it shows (a menu runs a loop of its own, as a modal dialog does).
// Gives up after `limitMs`.
class OnNextPopup {
public:
    explicit OnNextPopup(std::function<void(QMenu&)> act, int limitMs = 10000);
    ~OnNextPopup();
    OnNextPopup(const OnNextPopup&) = delete;
    OnNextPopup& operator=(const OnNextPopup&) = delete;
    bool Seen() const { return seen_; }

private:
    std::function<void(QMenu&)> act_;
    bool seen_ = false;
    class QTimer* timer_;
    QElapsedTimer clock_;
};
// Chooses the item of a menu that shows as a person does with the keyboard; a null item closes the menu.
void ChooseMenuItem(QMenu& menu, QAction* item);

// Answers the modal widgets that come up while it lives, one action each, in turn: a widget already answered
// is left to its action; once the actions are used up, later widgets are left alone. The text of every
// widget answered is kept (a message box's text, else the window title).
class ModalAnswers {
public:
    using Action = std::function<void(QWidget*)>;
    explicit ModalAnswers(std::vector<Action> actions, int limitMs = 30000);
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;
    std::size_t Answered() const { return texts_.size(); }
    const std::vector<std::string>& Texts() const { return texts_; }
    // Waits in the event loop until every action was used (at most `ms`); true when they were.
    bool WaitUntilDone(int ms = 20000);

private:
    std::vector<Action> actions_;
    std::vector<std::string> texts_;
    class QTimer* timer_;
    QElapsedTimer clock_;
    void* last_ = nullptr;
    std::function<bool()> lastAlive_;
};
// Clicks the button whose object name is the number: a message box's answer (message_box::IdYes, ...) or
// a dialog's control id.
ModalAnswers::Action ClickButton(int code);
// Accepts a file dialog with the name, as AcceptFileDialog.
ModalAnswers::Action AcceptFile(const std::string& name);
// A person's road through windows that each run their own modal loop: every step waits (polling the
// event loop) until the window in front answers its test, then acts on it from the event loop, so that
// a modal loop the act opens runs while the next step waits for its own window.
class Walk {
public:
    // `front` tests the active modal window; `act` acts on it. Steps run in the order given. Past the
    // limit the windows in front are closed one by one, so that a step that never comes fails the test
    // instead of holding it.
    Walk& Then(std::string what, std::function<bool(QWidget*)> front, std::function<void(QWidget*)> act);
    // A step on the modal window of that object name.
    Walk& On(std::string objectName, std::function<void(QWidget*)> act);
    void Start(int limitMs = 30000);
    ~Walk();
    bool Done() const { return next_ == steps_.size() && !pending_; }
    // The step still waited on, for a failure's message.
    std::string Waiting() const;

private:
    struct Step {
        std::string what;
        std::function<bool(QWidget*)> front;
        std::function<void(QWidget*)> act;
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool pending_ = false;
    QWidget* seen_ = nullptr;
    std::string stuckOn_;
    class QTimer* timer_ = nullptr;
    QElapsedTimer clock_;
};

// Clicks a button of a real message box by its answer (message_box::IdYes, IdNo, IdOk, ...).
void ClickBoxButton(QWidget* box, int answer);

// While it lives, no program is started: each start is refused and its argument vector kept.
class CaughtStarts {
public:
    CaughtStarts();
    ~CaughtStarts();
    CaughtStarts(const CaughtStarts&) = delete;
    CaughtStarts& operator=(const CaughtStarts&) = delete;

    std::vector<std::vector<std::string>> Taken() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> taken_;
    std::function<bool(const std::vector<std::string>&)> previous_;
};

// The windows' own interface text in one face that every machine of the project has (fonts-dejavu-core),
// whatever the desktop would choose. The faces the drawing code names resolve as on any desktop: a test
// that measures text asks the font that draws it. Called by the test programs once their application
// exists.
void UseTestFace();

// Answers a file dialog with `name` (a path, or quoted names in its folder) and accepts it. The name goes
// straight into the name field: once that field has the focus, QFileDialog::selectFile leaves it alone, and
// an accept then finds no name and keeps the dialog open.
void AcceptFileDialog(QWidget* dialog, const QString& name);

} // namespace testing_support
