// Start-up in the order the program has always kept: folders, query kinds, splash, settings and words,
// the frame, the crash handler, the placement, then the command line.
#include "app/workbench/frame/application.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTimerEvent>
#include <algorithm>
#include <cctype>

#include "analysis/statistics/ui/stat_report_dialog.h"
#include "app/workbench/frame/crash_handler.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/startup_registrations.h"
#include "app/workbench/frame/version.h"
#include "foundation/row_column_words.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/questions.h"
#include "platform/profile.h"
#include "query/leaves/leaf_queries.h"
#include "query/query_registry.h"
#include "script/registration/builtin_registration.h"
#include "script/builtins/document_hooks.h"
#include "script/ui/script_dialog_window.h"
#include "script/ui/script_print_host.h"

namespace frame {

CommandLineFile ParseCommandLine(std::string tail) {
    CommandLineFile f;
    if (tail.empty()) return f;
    if (tail.back() == '"') tail.pop_back();
    if (!tail.empty() && tail.front() == '"') tail.erase(0, 1);
    f.path = tail;
    const auto dot = tail.rfind('.');
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : tail.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    if (ext == "TVS" || ext == "CPR") f.kind = CommandLineFile::Kind::Session;
    else if (ext == "TQS" || ext == "SVS") f.kind = CommandLineFile::Kind::Script;
    else f.kind = CommandLineFile::Kind::Other;
    return f;
}

namespace {
constexpr const char* kRecentSection = "Recent File List";
constexpr int kRecentCount = 4;
} // namespace

std::vector<std::string> RecentFileList() {
    std::vector<std::string> list;
    platform::Profile& profile = platform::AppProfile();
    for (int i = 1; i <= kRecentCount; ++i) {
        const std::string name = profile.GetProfileString(kRecentSection, "File" + std::to_string(i));
        if (!name.empty()) list.push_back(name);
    }
    return list;
}

void AddToRecentFileList(const std::string& path) {
    std::error_code ec;
    const std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    // The session's folder is where the file dialogs open next.
    platform::qt::RememberFolderOf(full);
    std::vector<std::string> list = RecentFileList();
    std::erase(list, full);
    list.insert(list.begin(), full);
    if (list.size() > kRecentCount) list.resize(kRecentCount);
    platform::Profile& profile = platform::AppProfile();
    platform::ProfileBatch batch(profile);
    for (int i = 1; i <= kRecentCount; ++i) {
        const std::string key = "File" + std::to_string(i);
        if (i <= static_cast<int>(list.size())) profile.WriteProfileString(kRecentSection, key, list[static_cast<std::size_t>(i - 1)]);
        else profile.DeleteValue(kRecentSection, key);
    }
}

IntroWnd::IntroWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("832");
    setAttribute(Qt::WA_DeleteOnClose);
    const QSize picture = PictureSize();
    setFixedSize(picture.width() + 4, picture.height() + 4);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + s.width() / 2 - picture.width() / 2, s.y() + s.height() / 2 - picture.height() / 2);
    }
    timer_ = startTimer(3000);
}

void IntroWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = PictureSize().width(), h = PictureSize().height();
    QSvgRenderer picture(QStringLiteral(":/icons/splash.svg"));
    picture.render(&p, QRectF(2, 2, w, h));
    // The raised two-pixel frame.
    p.setPen(Qt::white);
    p.drawLine(0, h + 3, 0, 0);
    p.drawLine(0, 0, w + 3, 0);
    p.setPen(QColor(192, 192, 192));
    p.drawLine(1, h + 2, 1, 1);
    p.drawLine(1, 1, w + 2, 1);
    p.setPen(Qt::black);
    p.drawLine(0, h + 3, w + 3, h + 3);
    p.drawLine(w + 3, h + 3, w + 3, 0);
    p.setPen(QColor(80, 80, 80));
    p.drawLine(1, h + 2, w + 2, h + 2);
    p.drawLine(w + 2, h + 2, w + 2, 1);
    // The version, outlined: four offsets in the light colour, then the text itself.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(18);
    font.setBold(true);
    font.setItalic(true);
    font.setStyleHint(QFont::SansSerif);
    p.setFont(font);
    const QString text = QStringLiteral("Version ") + QString::fromLatin1(kVersion);
    const int ascent = QFontMetrics(font).ascent();
    p.setPen(QColor(217, 110, 122));
    for (const QPoint& at : {QPoint(339, 368), QPoint(340, 367), QPoint(341, 368), QPoint(340, 369)})
        p.drawText(at.x(), at.y() + ascent, text);
    p.setPen(QColor(156, 24, 102));
    p.drawText(340, 368 + ascent, text);
}

void IntroWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && frameReady_) close();
}

void IntroWnd::timerEvent(QTimerEvent* e) {
    if (!frameReady_ || e->timerId() != timer_) return;
    killTimer(timer_);
    close();
}

std::filesystem::path BaseApp::StartDir() {
    return platform::ProgramFolder();
}
std::filesystem::path BaseApp::GetStartupDir() {
    return platform::StartupFolder();
}
const char* BaseApp::GetVersion() {
    return kVersion;
}

CTarvexOrboApp::CTarvexOrboApp() = default;
CTarvexOrboApp::~CTarvexOrboApp() {
    if (splash_) splash_->close();
}

bool CTarvexOrboApp::InitInstance(const std::string& tail, bool splash) {
    // A save that meets the file-size limit is told and the session kept, as for a full disk.
    platform::KeepRunningAtFileSizeLimit();
    RegisterQueryPrototypes(ApplicationQueryRegistry());
    if (splash) {
        splash_ = new IntroWnd();
        splash_->show();
        splash_->repaint();
    }
    // The user's words for rows and columns.
    platform::Profile& profile = platform::AppProfile();
    RowColumnWords words;
    words.row = profile.GetProfileString(kRowColumnSection, kRowWordKey, "Gene");
    words.column = profile.GetProfileString(kRowColumnSection, kColumnWordKey, "Array");
    words.rows = profile.GetProfileString(kRowColumnSection, kRowsWordKey, "Genes");
    words.columns = profile.GetProfileString(kRowColumnSection, kColumnsWordKey, "Arrays");
    SetRowColumnWords(words);

    script::InstallBuiltinFunctions();
    script::InstallDocumentHooks();
    RegisterStartupKinds();

    frame_ = std::make_unique<CMainFrame>();
    if (!frame_->Create()) return false;
    // The engine's questions now come to the person as boxes over the frame.
    questions_ = std::make_unique<platform::qt::ScopedQtQuestions>(frame_.get());
    // Dialogs that scripts build open over the frame too.
    scriptDialogs_ = std::make_unique<quon::ScopedScriptDialogHost>(frame_.get());
    scriptPrinting_ = std::make_unique<script::ScopedScriptPrintHost>(frame_.get());
    // Reports that scripts show use the statistics report window.
    platform::qt::SetReportWindow([](QWidget* parent, const std::string& title, const std::string& text,
                                     const std::string& link) {
        Tstatreportdialog report(parent, text);
        report.title = title;
        report.linkTemplate = link;
        report.exec();
    });
    InstallCrashHandler(kAppTitle);
    if (splash_) splash_->SetFrameReady();

    if (profile.GetProfileInt("Settings", "Maximized", 1) != 0) {
        frame_->showMaximized();
    } else {
        const int left = profile.GetProfileInt("Settings", "ScreenLeft", 5);
        const int top = profile.GetProfileInt("Settings", "ScreenTop", 5);
        const int right = profile.GetProfileInt("Settings", "ScreenRight", 600);
        const int bottom = profile.GetProfileInt("Settings", "ScreenBottom", 400);
        // A stored size that makes no window is taken as damage: the default size instead.
        const int width = right - left > 50 ? right - left : 595;
        const int height = bottom - top > 50 ? bottom - top : 395;
        // The stored rectangle is the window's own, as SaveWindowPlacement writes it: what the window
        // manager puts around it (title bar, borders) is not part of it, or every start moves it by that.
        frame_->setGeometry(left, top, width, height);
        frame_->showNormal();
    }

    CommandLineFile file = ParseCommandLine(tail);
    // A name to open is the start-up folder's: the windows keep it, and the folder may change before they
    // use it.
    if (file.kind == CommandLineFile::Kind::Session || file.kind == CommandLineFile::Kind::Script) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(file.path, ec);
        if (!ec) file.path = absolute.lexically_normal().string();
    }
    switch (file.kind) {
    case CommandLineFile::Kind::None:
        if (profile.GetProfileInt("Settings", "StartWizard", 1) != 0) {
            wizardRequested_ = true;
            frame_->PostImportWizardRequest();
        }
        break;
    case CommandLineFile::Kind::Session:
        if (frame_->LoadSessionFile(file.path)) AddToRecentFileList(file.path);
        break;
    case CommandLineFile::Kind::Script: frame_->OpenScriptFile(file.path); break;
    case CommandLineFile::Kind::Other:
        frame_->statusBar()->showMessage(
            QString::fromStdString("Unrecognized file type " + file.path + "."), 8000);
        break;
    }
    return true;
}

int CTarvexOrboApp::ExitInstance() {
    if (frame_) frame_->SaveState();
    scriptPrinting_.reset();
    scriptDialogs_.reset();
    questions_.reset();
    platform::qt::SetReportWindow({});
    frame_.reset();
    return 0;
}

} // namespace frame
