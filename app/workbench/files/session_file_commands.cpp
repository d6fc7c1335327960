// Nothing the person made is lost by these commands: a save that fails leaves the old file and the
// session's unsaved state, a Save As cancelled from the save prompt stops what asked, and a file that read
// only in part keeps the session marked as changed, so that the next save cannot pass for the original.
#include "app/workbench/files/session_file_commands.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmapCache>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QStatusBar>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/parallel.h"
#include "app/workbench/commands/key_field_commands.h"
#include "app/workbench/commands/query_commands.h"
#include "app/workbench/commands/subset_commands.h"
#include "app/workbench/files/file_filters.h"
#include "app/workbench/files/file_progress_dlg.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/frame/ui_streams.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/windows/session_window_layout.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/arg_string.h"
#include "foundation/byte_sink.h"
#include "foundation/debug_stream.h"
#include "foundation/latin1_text.h"
#include "foundation/message_box.h"
#include "foundation/process_heap.h"
#include "foundation/row_column_words.h"
#include "foundation/text_file.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "import/comparison/comparison_import.h"
#include "resources/string_ids.h"
#include "script/builtins/script_running_functions.h"
#include "script/builtins/script_trust.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/session_document.h"
#include "session/session_template.h"
#include "session/subset.h"
#include "session/updateable.h"

using session::ApplyTemplateFile;
using session::DocumentLoadResult;
using session::IsSessionModified;
using session::KSubsetAccess;
using session::LoadSessionDocument;
using session::MarkSessionModified;
using session::NewScriptAction;
using session::SaveSessionDocument;
using session::SaveTemplate;
using session::Session;
using session::TemplateExportRefusal;

namespace frame {

namespace {

constexpr const char* kSavePrompt = "The session has been changed. Do you want to save?";
constexpr const char* kComparisonNotice =
    "The comparison file you loaded will be saved\n as a Tarvex Orbo Session (*.TVS) file.";

SessionFileCommands::DialogAnswer& DialogSeam() {
    static SessionFileCommands::DialogAnswer answer;
    return answer;
}

SessionFileCommands::SinkWrapper& SinkSeam() {
    static SessionFileCommands::SinkWrapper wrapper;
    return wrapper;
}

// A save or load that ends within this time shows no window: the wait cursor is enough.
constexpr int kSaveWindowDelayMs = 400;
// How often a load lets the window follow its progress and its Cancel be pressed.
constexpr std::chrono::milliseconds kLoadPumpInterval{50};

SessionFileCommands::ReadPace& ReadPaceSeam() {
    static SessionFileCommands::ReadPace pace;
    return pace;
}

// The frame's regular command updates ask the session; they wait while it is read.
struct CommandUpdatesPaused {
    explicit CommandUpdatesPaused(CMainFrame& frame) : frame_(frame) { frame_.PauseCommandUpdates(true); }
    ~CommandUpdatesPaused() { frame_.PauseCommandUpdates(false); }
    CMainFrame& frame_;
};

SessionFileCommands::Recalculator& RecalcSeam() {
    static SessionFileCommands::Recalculator recalc;
    return recalc;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The wait cursor while a file is read or written, put back however the command ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

struct ResettingFlag {
    explicit ResettingFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ResettingFlag() { flag_ = false; }
    bool& flag_;
};

// The elements after the session's own, each read by its owner when present; others are passed over.
void ReadTrailingSections(XmlReader& reader, const std::function<bool(XmlReader&, std::string_view)>& read) {
    while (reader.Ok()) {
        if (reader.PendingName().empty() && !reader.NextChild()) return;
        const std::string name(reader.PendingName());
        if (name.empty()) return;
        if (!read(reader, name)) reader.SkipElement();
    }
}

// Deleted by the event loop after what was to be deleted before it, in the order asked: it then gives what
// they held back to the system.
class FreedMemoryGivenBack : public QObject {
public:
    explicit FreedMemoryGivenBack(QObject* parent) : QObject(parent) {}
    ~FreedMemoryGivenBack() override { foundation::GiveFreedMemoryBack(); }
};

// The windows of the session all go, thousands as one: the frame follows once, at the end, the strip lets
// go of all its tabs at once, and no window comes to the front on the way, which would show it maximized
// only to close it too. A subset's window is deleted as it stands: closed first, it would be hidden, each
// of its widgets told, and wait for the event loop, while every later step that visits the frame's widgets
// visited all of its too. Other windows (script editors) are asked to close, and may refuse.
void CloseSessionWindows(CMainFrame& frame) {
    Session& s = frame.GetSession();
    const CMainFrame::ChildUpdateHold hold(frame);
    QMdiArea* mdi = frame.MdiClient();
    // The window in front leaves the front as it would for another one (its print preview ends).
    if (KToolBarFrameMessClass* active = frame.ActiveToolBarFrame()) active->Deactivated();
    const QSignalBlocker quiet(mdi);
    if (mdi) mdi->setActiveSubWindow(nullptr);
    if (frame.Tabs()) frame.Tabs()->Clear();
    QList<QPointer<QMdiSubWindow>> going;
    const auto take = [&going](session::Updateable* view) {
        QMdiSubWindow* sub = SubWindowOf(dynamic_cast<QWidget*>(view));
        if (sub) going.append(sub);
        return sub != nullptr;
    };
    for (const KSubsetAccess& subset : s.Subsets()) {
        if (subset.IsEmpty()) continue;
        auto& analysis = subset.Impl().analysisViews;
        for (auto it = analysis.begin(); it != analysis.end();)
            it = take(it->second) ? analysis.erase(it) : std::next(it);
        auto& views = subset.Impl().views;
        for (auto it = views.begin(); it != views.end();)
            it = take(*it) ? views.erase(it) : std::next(it);
    }
    // The area gives the front to the window activated before the one that goes: taken in the order they
    // were activated, the newest last, none comes to the front on the way.
    if (mdi) {
        QSet<QMdiSubWindow*> taken;
        for (const QPointer<QMdiSubWindow>& sub : going)
            taken.insert(sub.data());
        QList<QPointer<QMdiSubWindow>> ordered;
        for (QMdiSubWindow* sub : mdi->subWindowList(QMdiArea::ActivationHistoryOrder))
            if (taken.remove(sub)) ordered.append(sub);
        for (QMdiSubWindow* sub : taken)
            ordered.append(sub);
        going = std::move(ordered);
    }
    for (const QPointer<QMdiSubWindow>& sub : going)
        delete sub.data();
    // What has no window of its own in the area (a window not built yet) closes as it does.
    for (const KSubsetAccess& subset : std::vector<KSubsetAccess>(s.Subsets()))
        if (!subset.IsEmpty()) subset.CloseAllViews();
    if (!mdi) return;
    mdi->closeAllSubWindows();
    const QList<QMdiSubWindow*> open = mdi->subWindowList();
    const QSet<QMdiSubWindow*> kept(open.begin(), open.end());
    QList<QPointer<QMdiSubWindow>> closed;
    for (QObject* o : mdi->viewport()->children())
        if (auto* child = qobject_cast<QMdiSubWindow*>(o); child && !kept.contains(child))
            closed.append(child);
    for (const QPointer<QMdiSubWindow>& child : closed)
        delete child.data();
}

} // namespace

SessionFileCommands::SessionFileCommands(CMainFrame& frame) : frame_(frame) {}

SessionFileCommands::DialogAnswer SessionFileCommands::SetDialogAnswer(DialogAnswer answer) {
    return std::exchange(DialogSeam(), std::move(answer));
}

void SessionFileCommands::SetRecalculator(Recalculator recalculate) {
    RecalcSeam() = std::move(recalculate);
}

void SessionFileCommands::Recalculate(CMainFrame& frame, std::function<void()> after) {
    if (RecalcSeam()) {
        RecalcSeam()(frame, std::move(after));
        return;
    }
    frame.Calculations().RecalcSession(std::move(after));
}

std::optional<std::string> SessionFileCommands::AskFile(const platform::qt::FileDialogRequest& request) {
    if (DialogSeam()) return DialogSeam()(request);
    const auto result = platform::qt::RunFileDialog(&frame_, request);
    if (!result || result->files.empty()) return std::nullopt;
    return result->files.front();
}

bool SessionFileCommands::Handle(int id) {
    switch (id) {
    case ID_NEW_SESSION: NewSession(); return true;
    case ID_LOAD_SESSION: LoadSession(); return true;
    case ID_SAVE: SaveSession(); return true;
    case ID_SAVE_AS: SaveSessionAs(); return true;
    case ID_EXPORT_TEMPLATE: ExportTemplate(); return true;
    case ID_APPLY_TEMPLATE: ApplyTemplate(); return true;
    case ID_RUN_SCRIPT: RunScript(); return true;
    case ID_EXPORT_REPORT: ExportReport(); return true;
    case ID_EXPORT_SCRIPT: ExportScript(); return true;
    case ID_SET_KEY_FIELD: OnSetKeyField(frame_); return true;
    case ID_EDIT_SUBSET: OnEditSubset(frame_); return true;
    default: return false;
    }
}

bool SessionFileCommands::QuerySaveSession() {
    if (!IsSessionModified(frame_.GetSession())) return true;
    const int answer = platform::qt::ShowBox(
        &frame_, kSavePrompt, message_box::YesNoCancel | message_box::IconQuestion | message_box::TopMost,
        "Tarvex Orbo");
    if (answer == message_box::IdNo) return true;
    if (answer != message_box::IdYes) return false;
    // Yes promises the session is kept: a cancelled Save As or a failed save stops the caller.
    return SaveSession();
}

void SessionFileCommands::BindGraphics() {
    Session& s = frame_.GetSession();
    frame_.Graphics().Attach(s.GetTableInfo(true), s.GetTableInfo(false));
}

void SessionFileCommands::ResetSession() {
    Session& s = frame_.GetSession();
    // The windows show the old session's subsets; they go first.
    CloseSessionWindows(frame_);
    s.Reset();
    // What the old session's document recorded of its scripts belongs to programs that have gone.
    if (const std::shared_ptr<script::ScriptRecords> records = script::ScriptRecordsOf(s)) records->Clear();
    frame_.Graphics().Reset();
    // The clustering keeps freed blocks for the next run of the same size; a new session has no use for them.
    clustering::ReleaseKeptBlocks();
    // The pictures drawn for the windows that have gone (their icons in each state, the style's pieces at
    // their sizes) are kept for reuse up to a limit; the next windows draw their own.
    QPixmapCache::clear();
    // What the windows and the session held goes back to the system, now and once more when the event loop
    // has deleted what waited for it (the windows not built yet, which hold their subsets till then).
    foundation::GiveFreedMemoryBack();
    (new FreedMemoryGivenBack(&frame_))->deleteLater();
}

bool SessionFileCommands::RefuseWhileRunning() {
    // A background calculation (the start-up script) works on the session: it cannot be replaced now.
    if (!frame_.GetSession().IsRunning()) return false;
    frame_.statusBar()->showMessage(QObject::tr("A calculation is running; try again when it has finished."), 8000);
    return true;
}

void SessionFileCommands::NewSession() {
    if (RefuseWhileRunning() || !QuerySaveSession()) return;
    RebuildEmptySession();
    frame_.SwitchToSessionMenu();
    frame_.UpdateCommandUI();
}

void SessionFileCommands::RebuildEmptySession() {
    {
        ResettingFlag flag(resetting_);
        ResetSession();
        Session& s = frame_.GetSession();
        s.RecordCreation(session::kNewSessionName, 0, 0, RowWord(false), ColumnWord(false), false);
        // A damaged or cut file marked the old session as changed; the new one has nothing to save.
        s.SetIncompleteLoad(false);
        script::MarkProgramsTrusted(s);
        BindGraphics();
    }
    title_.clear();
    comparison_ = false;
    Session& s = frame_.GetSession();
    frame_.SetFrameTitle(LoadResString(kStrNamelessSession));
    frame_.ShowMainToolbars();
    // The layer tree, the subset navigator and the information bar follow the empty session; pane 2 names
    // its complete set.
    frame_.RefreshSessionState();
    frame_.SetPaneText(2, ArgString("Current subset: %1: %2 x %3")
                              .Arg(s.CompleteSet() && !s.CompleteSet()->IsEmpty() ? s.CompleteSet()->GetName()
                                                                                   : std::string("Complete set"))
                              .Arg(std::to_string(s.RowCount()))
                              .Arg(std::to_string(s.ColumnCount()))
                              .Text());
}

void SessionFileCommands::ResetForImport() {
    {
        ResettingFlag flag(resetting_);
        DeleteQueryDialogs(frame_);
        ResetSession();
        BindGraphics();
    }
    title_.clear();
    path_.clear();
    comparison_ = false;
    // Not saved yet: named as every unsaved session is.
    frame_.SetFrameTitle(LoadResString(kStrNamelessSession));
}

void SessionFileCommands::SetDocument(std::string title, std::filesystem::path path, bool comparison) {
    title_ = std::move(title);
    path_ = std::move(path);
    comparison_ = comparison;
}

void SessionFileCommands::LoadSession() {
    if (!QuerySaveSession()) return;
    platform::qt::FileDialogRequest request;
    request.title = "Load Session";
    request.filter = filters::List({filters::kSession, filters::kComparison, filters::kAllFiles});
    request.defaultExtension = "TVS";
    const std::optional<std::string> file = AskFile(request);
    if (!file) return;
    LoadSessionFile(*file);
    AddToRecentFileList(*file);
}

void SessionFileCommands::AfterLoad(const std::string& fileName) {
    Session& s = frame_.GetSession();
    title_ = fileName;
    comparison_ = false;
    frame_.SetFrameTitle(fileName);
    frame_.SwitchToSessionMenu();
    frame_.SetPaneText(0, "");
    s.SetRecalcMode(0);
    // The frame follows the session once its programs are computed: the layer and subset trees, the status
    // panes, and a data-matrix window for every subset the stored layout did not open. The window the
    // layout made active stays so.
    QPointer<CMainFrame> frame(&frame_);
    QPointer<QMdiSubWindow> active = frame_.MdiClient()->activeSubWindow();
    Recalculate(frame_, [frame, active] {
        if (frame && active) frame->MdiClient()->setActiveSubWindow(active);
    });
    frame_.UpdateCommandUI();
}

bool SessionFileCommands::LoadSessionFile(const std::filesystem::path& path) {
    if (RefuseWhileRunning()) return false;
    const std::string fileName = path.filename().string();
    if (!std::filesystem::is_regular_file(path)) {
        platform::qt::ShowBox(&frame_, ArgString("Invalid filename: %1.").Arg(path.string()).Text(),
                              message_box::IconWarning);
        return false;
    }
    // They refer to the old session's contents.
    DeleteQueryDialogs(frame_);
    ResettingFlag flag(resetting_);
    {
        WaitCursor wait;
        ResetSession();
        // The layer tree and the subsets show nothing of the old session while the file is read.
        frame_.RefreshSessionState();
        frame_.SetPaneText(0, "Loading " + fileName + "...\n");
        frame_.SetPaneText(2, "\n");
    }
    Session& session = frame_.GetSession();
    bool sectionsThrew = false;
    std::string sectionError;
    std::string layoutDamage;
    DocumentLoadResult result;
    {
        WaitCursor wait;
        const CommandUpdatesPaused paused(frame_);
        // The reading stays on this thread, where the file's scripts may ask and its layout opens windows.
        // A long one shows its progress: between blocks the window is drawn and its Cancel heard, while
        // it keeps the frame from being used.
        ReadProgress progress;
        const std::atomic<bool> done{false};
        std::unique_ptr<FileProgressDlg> window;
        const auto started = std::chrono::steady_clock::now();
        auto pumped = started;
        progress.tick = [&] {
            if (ReadPaceSeam()) ReadPaceSeam()();
            const auto now = std::chrono::steady_clock::now();
            if (now - pumped < kLoadPumpInterval) return;
            if (!window) {
                if (now - started < std::chrono::milliseconds(kSaveWindowDelayMs)) return;
                window = std::make_unique<FileProgressDlg>(&frame_, FileProgressDlg::Work::Loading,
                                                           QString::fromStdString(fileName), progress.read,
                                                           progress.total, progress.cancel, done);
                QApplication::changeOverrideCursor(Qt::BusyCursor);
                // A file opened at start-up: the picture of the start stays on top and would hide Cancel.
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->windowType() == Qt::SplashScreen && top->isVisible()) top->close();
                window->show();
            }
            window->Update();
            QCoreApplication::processEvents();
            pumped = std::chrono::steady_clock::now();
        };
        result = LoadSessionDocument(
            session, path,
            [&](XmlReader& reader) {
                // What follows opens the stored windows; the progress goes on between them.
                BindGraphics();
                try {
                    ReadTrailingSections(reader, [&](XmlReader& r, std::string_view name) {
                        if (name == "GraphicParameters")
                            frame_.Graphics().ReadXml(r, session.QueryView());
                        else if (name == "MdiWindows" || name == "Subset")
                            layoutDamage += ReadWindowLayout(frame_, r);
                        else
                            return false;
                        return true;
                    });
                } catch (const std::exception& e) {
                    sectionsThrew = true;
                    sectionError = e.what();
                }
            },
            &progress);
    }
    if (result.cancelled) {
        // The old session was put away before the reading began: what is left is a new one.
        RebuildEmptySession();
        path_.clear();
        frame_.SwitchToSessionMenu();
        frame_.UpdateCommandUI();
        frame_.statusBar()->showMessage(
            QObject::tr("Loading cancelled: %1 was not opened.").arg(QString::fromStdString(fileName)), 8000);
        return false;
    }
    if (!result.ok && !result.partial && session.SessionVariable() == nullptr)
        return LoadComparisonFile(path, result.error);
    // A stored layout stands for the windows: the refresh after the recalculation opens no data-matrix
    // window beside it.
    if (!frame_.MdiClient()->subWindowList().isEmpty())
        for (const KSubsetAccess& subset : session.Subsets())
            if (!subset.IsEmpty()) subset.Impl().mainViewOpened = true;
    BindGraphics();
    path_ = path;
    AfterLoad(fileName);
    // What did not read is told, and the session stays marked as changed so that Save asks first.
    std::string problem = result.error;
    if (!layoutDamage.empty()) problem += (problem.empty() ? "" : "\n") + layoutDamage;
    if (sectionsThrew) problem += (problem.empty() ? "" : "\n") + sectionError;
    if (!problem.empty()) {
        MarkSessionModified(session);
        platform::qt::ShowBox(&frame_, problem, message_box::IconWarning);
    }
    return true;
}

bool SessionFileCommands::LoadComparisonFile(const std::filesystem::path& path, const std::string& whyNotSession) {
    Session& session = frame_.GetSession();
    const std::string fileName = path.filename().string();
    int palette = -1;
    try {
        WaitCursor wait;
        session.Reset();
        palette = import::ComparisonImport(session, path);
    } catch (const std::exception& e) {
        DebugStream() << e.what() << "\n";
        // Why the file is not a session document is what the person needs to know.
        platform::qt::ShowBox(&frame_, whyNotSession, message_box::IconWarning);
        resetting_ = false;
        // The frame stays as it was, around an empty new session.
        RebuildEmptySession();
        frame_.UpdateCommandUI();
        return false;
    }
    BindGraphics();
    if (palette >= 0) frame_.Graphics().valuePalette = palette - 1;
    path_ = path;
    // A later Save writes a session beside the comparison file, never over it.
    comparison_ = true;
    if (Lower(path.extension().string()) == ".cpr") path_.replace_extension(".TVS");
    else path_ += ".TVS";
    title_ = path_.filename().string();
    frame_.SetFrameTitle(fileName);
    frame_.SwitchToSessionMenu();
    frame_.SetPaneText(0, "");
    // Nothing of it is saved yet.
    MarkSessionModified(session);
    // Once computed, the windows of what the import produced open, and the complete set's comes to the front.
    QPointer<CMainFrame> frame(&frame_);
    Recalculate(frame_, [frame] {
        if (!frame) return;
        OpenResultViews(*frame);
        if (KSubsetAccess* complete = frame->GetSession().CompleteSet())
            if (!complete->IsEmpty())
                if (session::Updateable* main = complete->FindAnalysisView(Dendrogram::kTypeId, true)) main->Activate();
    });
    frame_.UpdateCommandUI();
    return true;
}

bool SessionFileCommands::WriteDocument(const std::filesystem::path& path, std::string* error) {
    return SaveSessionDocument(frame_.GetSession(), path, error, [this](XmlWriter& writer) {
        frame_.Graphics().WriteXml(writer);
        WriteWindowLayout(frame_, writer);
    });
}

void SessionFileCommands::SetSinkWrapper(SinkWrapper wrapper) {
    SinkSeam() = std::move(wrapper);
}

void SessionFileCommands::SetReadPace(ReadPace pace) {
    ReadPaceSeam() = std::move(pace);
}

bool SessionFileCommands::WriteDocumentWithProgress(const std::filesystem::path& path, std::string* error,
                                                    bool* cancelled) {
    // The frame's own sections read windows, which only this thread may touch: they are written here
    // first, and the worker puts their bytes where they belong.
    std::ostringstream frameSections;
    {
        XmlWriter sections(frameSections);
        frameSections.str({});
        // A writer whose element is open and has content writes a child exactly as the document's would.
        sections.OpenElement("Tarvex");
        sections.EndStartTag();
        frameSections.str({});
        frame_.Graphics().WriteXml(sections);
        WriteWindowLayout(frame_, sections);
    }
    std::string sectionBytes = frameSections.str();
    // The writer above closed its element on destruction; only the children belong to the document.
    const std::string rootEnd = "</Tarvex>\n";
    if (sectionBytes.size() >= rootEnd.size() &&
        sectionBytes.compare(sectionBytes.size() - rootEnd.size(), rootEnd.size(), rootEnd) == 0)
        sectionBytes.resize(sectionBytes.size() - rootEnd.size());

    WriteProgress progress;
    std::unique_ptr<ByteSink> sink = std::make_unique<FileByteSink>(path);
    if (SinkSeam()) sink = SinkSeam()(std::move(sink));
    sink = std::make_unique<ProgressByteSink>(std::move(sink), progress);
    std::atomic<bool> done{false};
    bool ok = false;
    std::string failure;
    Session& session = frame_.GetSession();
    std::thread worker([&] {
        try {
            ok = SaveSessionDocument(session, std::move(sink), path, &failure, [&sectionBytes](XmlWriter& writer) {
                writer.EndStartTag();
                writer.Stream().write(sectionBytes.data(), static_cast<std::streamsize>(sectionBytes.size()));
            });
        } catch (const std::exception& e) {
            failure = e.what();
        }
        done = true;
    });
    {
        WaitCursor wait;
        for (int waited = 0; !done && waited < kSaveWindowDelayMs; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!done) {
        FileProgressDlg window(&frame_, FileProgressDlg::Work::Saving, QString::fromStdString(path.filename().string()),
                               progress.written, 0, progress.cancel, done);
        window.exec();
    }
    worker.join();
    // A Cancel pressed once the new file stood came too late: the save is done, and is told so.
    if (cancelled) *cancelled = !ok && progress.cancel.load();
    if (error) *error = failure;
    return ok;
}

bool SessionFileCommands::SaveSession() {
    if (title_.empty()) return SaveSessionAs();
    if (comparison_) {
        platform::qt::ShowBox(&frame_, kComparisonNotice, message_box::Ok);
        comparison_ = false;
        frame_.SetFrameTitle(title_);
    }
    if (!frame_.GetSession().SessionVariable()) return false;
    std::string error;
    bool cancelled = false;
    const bool ok = WriteDocumentWithProgress(path_, &error, &cancelled);
    if (cancelled) {
        frame_.statusBar()->showMessage(
            QObject::tr("Saving cancelled: %1 is as it was before.").arg(QString::fromStdString(path_.filename().string())),
            8000);
        return false;
    }
    if (!ok) {
        platform::qt::ShowBox(&frame_, error, message_box::IconWarning);
        return false;
    }
    frame_.UpdateCommandUI();
    return true;
}

bool SessionFileCommands::SaveSessionAs() {
    platform::qt::FileDialogRequest request;
    request.save = true;
    request.title = "Save Session As";
    request.filter = filters::List({filters::kSession});
    request.defaultExtension = "TVS";
    request.mustExist = false;
    const std::optional<std::string> file = AskFile(request);
    if (!file) return false;
    const std::filesystem::path chosen = platform::qt::WithDefaultExtension(*file, "TVS");
    const std::string oldTitle = title_;
    const std::filesystem::path oldPath = path_;
    const QString oldWindowTitle = frame_.windowTitle();
    title_ = chosen.stem().string();
    path_ = chosen;
    // The frame names the file as a Load of it would: by its name with its extension.
    frame_.SetFrameTitle(chosen.filename().string());
    if (!SaveSession()) {
        // Nothing was written: the session still belongs to its old file, if it had one.
        title_ = oldTitle;
        path_ = oldPath;
        frame_.setWindowTitle(oldWindowTitle);
        return false;
    }
    AddToRecentFileList(chosen.string());
    return true;
}

bool SessionFileCommands::EmergencySave(const std::filesystem::path& path, std::string* error) {
    comparison_ = false;
    path_ = path;
    return WriteDocument(path, error);
}

void SessionFileCommands::ExportTemplate() {
    Session& session = frame_.GetSession();
    const std::string refusal = TemplateExportRefusal(session);
    if (!refusal.empty()) {
        platform::qt::ShowBox(&frame_, refusal, message_box::Ok);
        return;
    }
    platform::qt::FileDialogRequest request;
    request.save = true;
    request.title = "Export Template";
    request.initialName = title_.substr(0, title_.find('.'));
    request.filter = filters::List({filters::kTemplate});
    request.defaultExtension = "TPL";
    request.mustExist = false;
    const std::optional<std::string> file = AskFile(request);
    if (!file) return;
    std::string error;
    bool ok;
    {
        WaitCursor wait;
        ok = SaveTemplate(session, platform::qt::WithDefaultExtension(*file, "TPL"), &error,
                          [this](XmlWriter& writer) { WriteWindowLayout(frame_, writer); });
    }
    if (!ok) platform::qt::ShowBox(&frame_, error, message_box::IconWarning);
}

void SessionFileCommands::ApplyTemplate() {
    platform::qt::FileDialogRequest request;
    request.title = "Apply Template";
    request.filter = filters::List({filters::kTemplate});
    request.defaultExtension = "TPL";
    const std::optional<std::string> file = AskFile(request);
    if (!file) return;
    const std::filesystem::path path = *file;
    DocumentLoadResult result;
    std::string layoutError;
    const std::string status = frame_.PaneText(0).toStdString();
    {
        ResettingFlag flag(resetting_);
        WaitCursor wait;
        frame_.SetPaneText(0, "Loading " + path.filename().string() + "...\n");
        result = ApplyTemplateFile(frame_.GetSession(), path, [&](XmlReader& reader) {
            try {
                ReadTrailingSections(reader, [&](XmlReader& r, std::string_view name) {
                    if (name != "MdiWindows" && name != "Subset") return false;
                    layoutError += ReadWindowLayout(frame_, r);
                    return true;
                });
            } catch (const std::exception& e) {
                layoutError += e.what();
            }
        });
    }
    if (!result.ok) {
        // Nothing was applied: the status says what it said before.
        frame_.SetPaneText(0, status);
        platform::qt::ShowBox(&frame_, result.error, message_box::IconWarning | message_box::TopMost);
        return;
    }
    Recalculate(frame_);
    frame_.SetPaneText(0, "");
    if (!layoutError.empty()) platform::qt::ShowBox(&frame_, layoutError, message_box::IconWarning);
    frame_.UpdateCommandUI();
}

void SessionFileCommands::RunScript() {
    const QString folder = QDir::currentPath();
    platform::qt::FileDialogRequest request;
    request.title = "Run Script";
    request.filter = filters::List({filters::kScript, filters::kLinkedScript});
    request.defaultExtension = "TQS";
    request.initialName = BaseApp::StartDir().string();
    const std::optional<std::string> file = AskFile(request);
    QDir::setCurrent(folder);
    if (!file) return;
    RunScriptFileCommand(frame_, *file);
}

bool RunScriptFileCommand(CMainFrame& frame, const std::string& path, script::KProgram* started) {
    script::KProgram program = frame.GetSession().NewProgram();
    try {
        script::ProgramBuilder builder(program);
        builder.PushFunction("runscript");
        builder.PushString(path);
        builder.PushString("");
        if (!builder.Finish()) throw KError("runscript could not be called.");
    } catch (const std::exception& e) {
        platform::qt::ShowBox(&frame, e.what(), message_box::IconWarning);
        return false;
    }
    // A script before it runs, not only once it has: what it may write (anything) is kept for the undo
    // and for an interrupted run.
    program.Info().IsScript = true;
    if (started) *started = program;
    QPointer<CMainFrame> owner(&frame);
    const std::string name = std::filesystem::path(path).filename().string();
    return frame.Calculations().RunCommand(program, true, [owner, program, name] {
        // Only a run that ended well has a result to show, and it ends what an earlier failure told.
        if (!owner || !program.Info().UpToDate) return;
        owner->ClearScriptFailure();
        if (const script::KObject* result = script::ScriptResultOf(program))
            owner->SetPaneText(0, ScriptResultLine(name, script::ScriptResultText(*result)));
    });
}

std::string ScriptResultLine(const std::string& scriptName, const std::string& result) {
    // The status bar holds one line: line ends and tabs become blanks, and a long result is cut.
    constexpr std::size_t kLongest = 200;
    std::string text = scriptName + ": ";
    bool blank = false;
    for (char c : result) {
        if (c == '\r' || c == '\n' || c == '\t') {
            if (!blank) text += ' ';
            blank = true;
            continue;
        }
        blank = false;
        text += c;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return ShortenedUtf8(text, kLongest);
}

bool RunCommandProgram(CMainFrame& frame, script::KProgram& program) {
    Session& session = frame.GetSession();
    if (!session.AddProgram(program)) {
        platform::qt::ShowBox(&frame, "The command could not be added to the session.", message_box::IconWarning);
        return false;
    }
    // The person started it: what it does outside the session is theirs, and only what it does.
    script::MarkProgramTrusted(session, program.Counter());
    session.RecordAction(std::make_shared<NewScriptAction>(session, std::vector<script::KProgram>{program}));
    bool ran;
    {
        WaitCursor wait;
        // A failing run is told by the session's own error report.
        ran = session.RunProgram(program);
    }
    // What the script made (layers, subsets, trees) shows at once, as after any command.
    frame.RefreshSessionState();
    return ran;
}

} // namespace frame
