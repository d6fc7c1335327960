// Helpers of the import windows' tests: definition folders, settings and files of the test's own, a
// session with the built-in library, and modal windows driven while they run.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "dialogs/dialog_setting.h"
#include "foundation/progress_link.h"
#include "foundation/testing/temp_dir.h"
#include "import/formats.h"
#include "import/mappings.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/table_info.h"
#include "session/tests/session_cells.h"

namespace testing_support {

// Calls `act` once a visible top-level window of that object name shows (polling the event loop). `act`
// may open further windows; other watchers keep watching meanwhile.
class WhenShown {
public:
    WhenShown(QString name, std::function<void(QWidget*)> act, int limitMs = 15000)
        : name_(std::move(name)), act_(std::move(act)) {
        timer_ = std::make_unique<QTimer>();
        clock_.start();
        QObject::connect(timer_.get(), &QTimer::timeout, [this, limitMs] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == name_) {
                    timer_->stop();
                    seen_ = true;
                    act_(w);
                    return;
                }
            if (clock_.elapsed() > limitMs) timer_->stop();
        });
        timer_->start(10);
    }
    bool Seen() const { return seen_; }

private:
    QString name_;
    std::function<void(QWidget*)> act_;
    std::unique_ptr<QTimer> timer_;
    QElapsedTimer clock_;
    bool seen_ = false;
};

template <class T = QWidget> T* Find(const QObject* owner, int id) {
    T* found = platform::qt::FindControl<T>(owner, id);
    EXPECT_NE(found, nullptr) << "no control " << id;
    return found;
}

inline void Click(const QObject* owner, int id) {
    if (auto* b = Find<QAbstractButton>(owner, id)) b->click();
}

inline void Type(const QObject* owner, int id, const std::string& text) {
    QWidget* w = Find(owner, id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(QString::fromStdString(text));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) plain->setPlainText(QString::fromStdString(text));
    else if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setEditText(QString::fromStdString(text));
    else if (auto* spin = qobject_cast<QSpinBox*>(w)) spin->setValue(std::stoi(text));
}

// Chooses the entry of a combo box as a person does (the handlers of "activated" run).
inline void Choose(const QObject* owner, int id, int index) {
    if (auto* combo = Find<QComboBox>(owner, id)) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The folders and settings of each test: the definition files, the organisms file and the dialog
// settings in a fresh folder.
class ImportUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool installed = [] {
            script::InstallBuiltinFunctions();
            return true;
        }();
        (void)installed;
        dir_ = TestTempDir();
        for (const char* sub : {"startup", "program", "data"})
            std::filesystem::create_directories(dir_ / sub);
        platform::SetFolder(platform::Folder::Startup, dir_ / "startup");
        platform::SetFolder(platform::Folder::Program, dir_ / "program");
        profile_ = std::make_unique<platform::Profile>(dir_ / "profile.ini");
        DialogSetting::SetStore(profile_.get());
        session_ = std::make_unique<session::Session>();
    }
    void TearDown() override {
        session_.reset();
        DialogSetting::SetStore(nullptr);
        profile_.reset();
        platform::SetFolder(platform::Folder::Startup, {});
        platform::SetFolder(platform::Folder::Program, {});
    }

    std::filesystem::path Data(const std::string& name) const { return dir_ / "data" / name; }
    // A file of the test's data folder (import/ui/tests/data) copied in.
    std::filesystem::path Fixture(const std::string& name) const {
        const std::filesystem::path to = Data(name);
        std::filesystem::copy_file(std::filesystem::path(TARVEX_TEST_DATA) / "tests" / "data" / name, to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    session::Session& S() { return *session_; }

    // Runs program text in a session (the test's own by default); the result printed or the error's text.
    static std::string Run(session::Session& s, const std::string& text) {
        try {
            script::KProgram p = s.NewProgram();
            p.SetSource(text);
            p.Run(ProgressLink());
            std::ostringstream os;
            if (script::KObject* r = p.GetResultValue()) r->Print(os);
            return os.str();
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    }

    std::filesystem::path dir_;
    std::unique_ptr<platform::Profile> profile_;
    std::unique_ptr<session::Session> session_;
};

} // namespace testing_support
