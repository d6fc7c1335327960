// The application: its folders, settings, splash window, main frame and the file named on the command line.
#pragma once

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform::qt {
class ScopedQtQuestions;
}
namespace quon {
class ScopedScriptDialogHost;
}
namespace script {
class ScopedScriptPrintHost;
}

namespace frame {

class CMainFrame;

// What the command line asks for.
struct CommandLineFile {
    enum class Kind { None, Session, Script, Other };
    Kind kind = Kind::None;
    std::string path;
};
// The tail taken as one file name: a closing quote removed, an opening quote skipped; the extension after
// the last dot (not the first character) compared without case: TVS and CPR sessions, TQS and SVS scripts.
CommandLineFile ParseCommandLine(std::string tail);

// The splash: our own picture with the version, shown at least until the frame exists, then closed at the
// next tick of its 3-second timer or at the first click.
class IntroWnd : public QWidget {
    Q_OBJECT
public:
    IntroWnd();
    void SetFrameReady() { frameReady_ = true; }
    bool FrameReady() const { return frameReady_; }
    static QSize PictureSize() { return QSize(546, 390); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    int timer_ = 0;
    bool frameReady_ = false;
};

// The recent-file list of 4 entries ("Recent File List", File1 newest): the name goes to the front, an
// earlier entry of the same name is dropped.
void AddToRecentFileList(const std::string& path);
std::vector<std::string> RecentFileList();

class BaseApp {
public:
    // The folder of the program file and the start-up (data) folder, each ending in a separator.
    static std::filesystem::path StartDir();
    static std::filesystem::path GetStartupDir();
    static const char* GetVersion();
};

class CTarvexOrboApp : public BaseApp {
public:
    CTarvexOrboApp();
    ~CTarvexOrboApp();
    // The start-up in its order; false when the frame could not be built. `tail` is the command line.
    bool InitInstance(const std::string& tail, bool splash = true);
    int ExitInstance();
    CMainFrame* Frame() const { return frame_.get(); }
    IntroWnd* Splash() const { return splash_; }
    // Whether the start-up asked for the import wizard.
    bool WizardRequested() const { return wizardRequested_; }

private:
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<platform::qt::ScopedQtQuestions> questions_;
    std::unique_ptr<quon::ScopedScriptDialogHost> scriptDialogs_;
    std::unique_ptr<script::ScopedScriptPrintHost> scriptPrinting_;
    QPointer<IntroWnd> splash_;
    bool wizardRequested_ = false;
};

} // namespace frame
