// Test helpers for the workbench.
#include "platform/qt/testing/gui_testing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "platform/process.h"

namespace testing_support {

ScopedBoxAnswers::ScopedBoxAnswers(std::vector<int> answers, int fallback)
    : answers_(std::move(answers)), fallback_(fallback) {
    previous_ = SetBoxInterceptor([this](const BoxRequest& r) -> std::optional<int> {
        std::lock_guard lock(mutex_);
        asked_.push_back(r);
        return next_ < answers_.size() ? answers_[next_++] : fallback_;
    });
}

ScopedBoxAnswers::~ScopedBoxAnswers() {
    SetBoxInterceptor(std::move(previous_));
}

std::vector<BoxRequest> ScopedBoxAnswers::Asked() const {
    std::lock_guard lock(mutex_);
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
            timer_->stop();
            seen_ = true;
            act_(w);
        } else if (clock_.elapsed() > limitMs) {
            timer_->stop();
        }
    });
    timer_->start(10);
}

OnNextModal::~OnNextModal() {
    delete timer_;
}

ModalAnswers::ModalAnswers(std::vector<Action> actions, int limitMs) : actions_(std::move(actions)) {
    timer_ = new QTimer;
    clock_.start();
    QObject::connect(timer_, &QTimer::timeout, [this, limitMs] {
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
        lastAlive_ = [alive] { return !alive.isNull(); };
        auto* box = qobject_cast<QMessageBox*>(w);
        texts_.push_back((box ? box->text() : w->windowTitle()).toStdString());
        const Action act = actions_[texts_.size() - 1];
        if (act) act(w);
    });
    timer_->start(10);
}

ModalAnswers::~ModalAnswers() {
    delete timer_;
}

bool ModalAnswers::WaitUntilDone(int ms) {
    QElapsedTimer t;
    t.start();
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

void AcceptFileDialog(QWidget* dialog, const QString& name) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    if (!files) return;
    files->selectFile(name);
    if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit")) edit->setText(name);
    static_cast<QDialog*>(files)->accept();
}

} // namespace testing_support
