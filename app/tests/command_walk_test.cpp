// Every menu item, toolbar button and key of the frame and of each window kind, walked on a session with
// data: an enabled command must do something a person sees (a dialog or box, a window, a change of the
// session or of the windows, or a message in the status bar), and a command whose window is still to come
// must be disabled with its reason. Dialogs are closed as they appear, so that no command hangs the walk.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDockWidget>
#include <QHashFunctions>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/ui/partition_bars.h"
#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/ui/pca_frame.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/calculation_elements.h"
#include "app/workbench/current_subset.h"
#include "app/workbench/frame_commands.h"
#include "app/workbench/matrix_window_host.h"
#include "app/workbench/partition_window.h"
#include "app/workbench/pca_bars.h"
#include "app/workbench/plot_bars.h"
#include "app/workbench/print_commands.h"
#include "app/workbench/session_file_commands.h"
#include "app/workbench/toolbar_frame.h"
#include "app/workbench/toolbar_set.h"
#include "app/workbench/view_opening.h"
#include "dialogs/entry_list_ctrl.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/plots/plot_frame.h"
#include "views/print/print_preview_wnd.h"

namespace frame {
namespace command_walk_test {

using session::KSubsetAccess;
using session::Session;

const char* kWalkSession = R"(CreateSession(8, 5, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
integer i, j;
for i = 1 to 8 do {
    for j = 1 to 5 do { SetDataVal(l, i, j, Modulo(i * 7 + j * 3, 11) - 5) }
};
CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);
CalculateColDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);
)";

// Closes every dialog, box and popup menu that shows while a command runs, and counts them. The
// calculation's own dialog is left to end by itself.
class DialogCloser {
public:
    explicit DialogCloser(bool start = true) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        if (start) Start();
    }
    void Start() { timer_.start(5); }
    int Seen() const { return seen_; }
    const std::vector<std::string>& Names() const { return names_; }

private:
    void Tick() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || dynamic_cast<KCalcDlg*>(w)) continue;
            if (auto* menu = qobject_cast<QMenu*>(w)) {
                Note(w);
                menu->close();
            } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
                Note(w);
                // Escape first, as a person would; a dialog that refuses it is ended all the same.
                if (++ticks_[w] < 20) dialog->reject();
                else dialog->done(QDialog::Rejected);
            }
        }
    }
    void Note(QWidget* w) {
        if (!noted_.insert(w).second) return;
        ++seen_;
        names_.push_back(w->metaObject()->className() + std::string(" ") + w->objectName().toStdString() + " '" +
                         w->windowTitle().toStdString() + "'");
    }
    QTimer timer_;
    int seen_ = 0;
    std::set<QWidget*> noted_;
    std::map<QWidget*, int> ticks_;
    std::vector<std::string> names_;
};

// A grab's pixels as a number: the same picture gives the same number on every grab.
std::size_t PixelsOf(QWidget* w) {
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    return qHashBits(image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
}

// What a person can see of the frame, its windows and the session, as one text: a command that changes
// none of it and shows nothing did nothing.
std::string Fingerprint(CMainFrame& f) {
    std::ostringstream os;
    Session& s = f.GetSession();
    os << "undo " << s.UndoStack().size() << " redo " << s.RedoStack().size() << " modified "
       << session::IsSessionModified(s) << " mode " << s.GetRecalcMode() << " init " << s.IsInitialisationPhase()
       << "\n";
    std::vector<script::KProgram> programs;
    s.GetAllPrograms(programs);
    os << "programs " << programs.size() << "\n";
    std::vector<script::VariableRecord*> variables;
    s.ListVariables(variables);
    std::set<std::string> names;
    for (script::VariableRecord* v : variables) names.insert(v->name);
    for (const std::string& n : names) os << n << ",";
    os << "\n";
    for (bool rows : {true, false}) {
        if (session::KSelection* sel = s.GetSelection(rows)) os << "sel " << sel->CountSelected() << " ";
        if (session::Groups* g = s.GetCurrentGroups(rows)) os << "groups " << g->order.size() << " ";
        os << "named " << s.NamedCurves(rows).Size() << " ";
    }
    os << "current " << (s.CurrentLayerVariable() ? s.CurrentLayerVariable()->name : "-") << " "
       << (s.CurrentSubsetVariable() ? s.CurrentSubsetVariable()->name : "-") << "\n";
    for (const KSubsetAccess& subset : s.Subsets()) {
        if (subset.IsEmpty()) continue;
        const session::Subset& sub = subset.GetSubsetUnchecked();
        os << "subset " << subset.GetName() << " " << sub.Rows().Size() << "x" << sub.Columns().Size() << " order ";
        for (std::uint32_t e : sub.Rows().Entries()) os << e << ".";
        os << "|";
        for (std::uint32_t e : sub.Columns().Entries()) os << e << ".";
        os << " curves " << subset.GetCurves(true).Size() << "/" << subset.GetCurves(false).Size() << "\n";
    }
    session::MatrixRepr& g = f.Graphics();
    os << "repr " << g.vertical << g.horizontal << " " << g.rowLayout.block << "/" << g.rowLayout.skip << " "
       << g.columnLayout.block << "/" << g.columnLayout.skip << " numbers " << g.showNumbers << " " << g.precision
       << " palettes " << g.valuePalette << "/" << g.errorPalette << " sim " << g.minimalSimilarity << "\n";
    const views::ProfileSwitches& sw = views::SharedProfileSwitches();
    os << "switches " << sw.errorBars << sw.grid << sw.highlightAxis << sw.numbers << "\n";
    os << "frame " << f.isVisible() << " tabbed " << f.IsTabbedMode() << " title " << f.windowTitle().toStdString()
       << "\n";
    // The preview keeps its zoom, page and picture size in what it draws.
    if (views::PrintPreviewWnd* preview = ActivePreview(f)) os << "preview " << PixelsOf(preview) << "\n";
    QMdiArea* mdi = f.MdiClient();
    for (QMdiSubWindow* w : mdi->subWindowList()) {
        const QRect r = w->geometry();
        os << "child " << w->windowTitle().toStdString() << " " << w->isMaximized() << w->isMinimized()
           << w->isVisible() << " " << r.x() << "," << r.y() << "," << r.width() << "," << r.height()
           << (w == mdi->activeSubWindow() ? " active" : "") << "\n";
        QWidget* inner = w->widget();
        if (auto* m = dynamic_cast<views::KDendrFrame*>(inner)) {
            os << "  matrix view " << m->ShownView() << " cell " << m->Source().currentRow << ","
               << m->Source().currentCol << " right " << m->ProfilesRight() << " trees "
               << m->Commands().rowDendrogramsShown << m->Commands().columnDendrogramsShown << " cursors "
               << m->RowStrip()->cursor << "/" << m->ColStrip()->cursor << " selected "
               << m->GetSelectedProfile() << " sizes " << m->RowStripWidth() << "," << m->ColStripHeight()
               << "\n";
        }
        // The partition and PCA windows keep their state in what they draw.
        if (PartitionInSubWindow(w) || PcaInSubWindow(w)) os << "  drawn " << PixelsOf(inner) << "\n";
        if (views::PlotFrame* p = PlotInSubWindow(w)) {
            const views::PlotSettings& ps = p->Settings();
            os << "  plot " << p->Kind() << " zoom " << p->ZoomCursor() << " " << ps.xZoom << "," << ps.yZoom
               << " labels " << ps.xLabel << "/" << ps.yLabel << " scales " << ps.xScale << "/" << ps.yScale
               << " grid " << ps.xGrid << ps.yGrid << " err " << ps.errorBars << " profiles "
               << p->Profiles().Size() << " current " << ps.currentProfile << " axes " << ps.xAxisProfile << "/"
               << ps.yAxisProfile << " entry " << ps.currentEntry << "\n";
        }
    }
    for (QDockWidget* d : f.findChildren<QDockWidget*>()) os << "dock " << d->objectName().toStdString() << d->isVisible() << d->isFloating() << " ";
    os << "\n";
    for (QToolBar* t : f.findChildren<QToolBar*>()) os << "bar " << t->objectName().toStdString() << t->isVisible() << " ";
    os << "\n";
    for (QAction* a : f.findChildren<QAction*>())
        if (a->isCheckable()) os << a->objectName().toStdString() << ":" << a->isChecked() << " ";
    os << "\n";
    if (const QMimeData* clip = QApplication::clipboard()->mimeData()) {
        os << "clipboard " << clip->formats().join(",").toStdString() << " " << clip->text().size() << " "
           << clip->data("image/png").size() << "\n";
    }
    // The frame's own focus child: offscreen, the window need not be the active one.
    if (QWidget* focus = f.focusWidget())
        os << "focus " << focus->metaObject()->className() << " " << static_cast<const void*>(focus) << "\n";
    return os.str();
}

// One command to try: its action (a menu item, a button or a key of the frame) or a key chord of the kind.
struct Trial {
    int id = 0;
    QAction* action = nullptr;
    std::string where;
};

class CommandWalkTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        frame_->resize(1200, 900);
        frame_->show();
        // One file per test: the walks run side by side and must not load each other's sessions.
        file_ = std::filesystem::temp_directory_path() /
                ("command_walk_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "_" + std::to_string(QCoreApplication::applicationPid()) + ".tvs");
        // The program's own folder, and the working folder with it, must stay as installed: nothing any
        // command writes may land there.
        program_ = std::filesystem::temp_directory_path() /
                   ("command_walk_program_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                    std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::create_directories(program_);
        platform::SetFolder(platform::Folder::Program, program_);
        working_ = std::filesystem::current_path();
        std::filesystem::current_path(program_);
        BuildSession();
        ASSERT_FALSE(HasFatalFailure());
        // The session goes back to this file whenever a command took away what the walk needs.
        std::string error;
        ASSERT_TRUE(frame_->EmergencySave(file_, &error)) << error;
        frame_->FileCommands().SetDialogAnswer({});
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove(file_, ec);
        WorkbenchTest::TearDown();
        if (!program_.empty()) {
            std::filesystem::current_path(working_, ec);
            platform::SetFolder(platform::Folder::Program, {});
            for (const auto& entry : std::filesystem::directory_iterator(program_, ec))
                ADD_FAILURE() << "written into the program's folder: " << entry.path().filename().string();
            std::filesystem::remove_all(program_, ec);
        }
    }

    Session& S() { return frame_->GetSession(); }

    void BuildSession() {
        Session& s = S();
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = s.NewProgram();
        program.SetSource(kWalkSession);
        program.Run(ProgressLink());
        frame_->SwitchToSessionMenu();
        frame_->RefreshSessionState();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        ASSERT_TRUE(Matrix()) << "the data-matrix window of the complete set";
    }

    KSubsetAccess* Complete() { return S().CompleteSet(); }
    views::KDendrFrame* Matrix() {
        KSubsetAccess* c = Complete();
        return c ? dynamic_cast<views::KDendrFrame*>(c->FindAnalysisView(Dendrogram::kTypeId, true)) : nullptr;
    }
    QMdiSubWindow* ChildOf(QWidget* view) {
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (w->widget() == view || (view && w->widget() && w->widget()->isAncestorOf(view))) return w;
        return nullptr;
    }
    QMdiSubWindow* PlotChild() {
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (PlotInSubWindow(w)) return w;
        return nullptr;
    }
    QMdiSubWindow* PartitionChild() {
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (PartitionInSubWindow(w)) return w;
        return nullptr;
    }
    QMdiSubWindow* PcaChild() {
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (PcaInSubWindow(w)) return w;
        return nullptr;
    }
    // Runs an analysis command from the data-matrix window and answers its dialog with OK.
    void RunWithOk(int id) {
        frame_->MdiClient()->setActiveSubWindow(ChildOf(Matrix()));
        frame_->UpdateCommandUI();
        // Whatever shows after the dialog (a question, a failed calculation) is answered and told.
        testing_support::ScopedBoxAnswers boxes({}, message_box::IdYes);
        DialogCloser after(false);
        testing_support::OnNextModal ok([&after](QWidget* d) {
            QTest::mouseClick(platform::qt::FindControl<QPushButton>(d, 1), Qt::LeftButton);
            after.Start();
        });
        frame_->RunCommand(id);
        EXPECT_TRUE(ok.Seen()) << id;
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        for (const platform::qt::BoxRequest& b : boxes.Asked()) ADD_FAILURE() << id << " asked: " << b.text;
        for (const std::string& n : after.Names()) ADD_FAILURE() << id << " then showed " << n;
    }

    // The window kinds the walk visits: none active (the frame's own bars), the data-matrix window, a plot,
    // a partition window, a PCA window and the data-matrix window's print preview.
    enum class Context { Frame, Matrix, Plot, Partition, Pca, Preview };

    // Puts the frame back into the context: the session with its data, the windows the context needs, and
    // no window a command opened.
    void Restore(Context context) {
        Session& s = S();
        const bool intact = s.FindVariable("expr") && Complete() && s.RowCount() * s.ColumnCount() != 0 &&
                            frame_->isVisible();
        if (!frame_->isVisible()) frame_->show();
        // A preview a command opened is closed, as a person closes it before the next command.
        LeavePrintPreview(*frame_);
        if (!intact) {
            session::MarkSessionModified(s);
            testing_support::ScopedBoxAnswers no({message_box::IdNo}, message_box::IdNo);
            ASSERT_TRUE(frame_->LoadSessionFile(file_));
            ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        }
        if (!Matrix()) {
            KSubsetAccess complete = *Complete();
            OpenView(*frame_, Dendrogram::kTypeId, complete, s.FindVariable("expr"), true);
        }
        ASSERT_TRUE(Matrix());
        if (context == Context::Plot && !PlotChild()) {
            ASSERT_TRUE(OpenPlotView(*frame_, *Complete(), true));
        }
        if (context == Context::Partition && !PartitionChild()) {
            RunWithOk(584);
            ASSERT_TRUE(PartitionChild()) << "Partitioning... opens the window";
        }
        if (context == Context::Pca && !PcaChild()) {
            RunWithOk(421);
            ASSERT_TRUE(PcaChild()) << "the PCA command opens the window";
        }
        // Windows a command opened go; the context's stay.
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList()) {
            const bool keep = ChildOf(Matrix()) == w || (context == Context::Plot && w == PlotChild()) ||
                              (context == Context::Partition && w == PartitionChild()) ||
                              (context == Context::Pca && w == PcaChild());
            if (!keep) w->close();
        }
        QTest::qWait(5);
        switch (context) {
        case Context::Frame:
            for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList()) w->close();
            QTest::qWait(5);
            break;
        case Context::Matrix: frame_->MdiClient()->setActiveSubWindow(ChildOf(Matrix())); break;
        case Context::Plot: frame_->MdiClient()->setActiveSubWindow(PlotChild()); break;
        case Context::Partition: frame_->MdiClient()->setActiveSubWindow(PartitionChild()); break;
        case Context::Pca: frame_->MdiClient()->setActiveSubWindow(PcaChild()); break;
        case Context::Preview:
            frame_->MdiClient()->setActiveSubWindow(ChildOf(Matrix()));
            frame_->UpdateCommandUI();
            {
                // The preview asks whether to keep the page layout of the last one.
                testing_support::ScopedBoxAnswers keep;
                ASSERT_TRUE(RunPrintCommand(*frame_, views::ID_PRINT_PREVIEW));
            }
            ASSERT_NE(ActivePreview(*frame_), nullptr);
            break;
        }
        // A changed session makes New, Load and Exit ask first; the walk answers Cancel.
        session::MarkSessionModified(s);
        frame_->statusBar()->clearMessage();
        frame_->UpdateCommandUI();
    }

    // The menu items, buttons and keys shown in the current context.
    std::vector<Trial> Trials() {
        std::vector<Trial> out;
        std::set<QAction*> taken;
        std::function<void(QMenu*, const std::string&)> visit = [&](QMenu* menu, const std::string& path) {
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                const std::string here = path + " > " + a->text().toStdString();
                if (a->menu()) {
                    // Filled when it opens, as a person opens it.
                    emit a->menu()->aboutToShow();
                    visit(a->menu(), here);
                } else if (taken.insert(a).second) {
                    out.push_back({a->data().toInt(), a, "menu " + here});
                }
            }
        };
        for (QAction* top : frame_->menuBar()->actions())
            if (top->menu()) {
                emit top->menu()->aboutToShow();
                visit(top->menu(), top->text().toStdString());
            }
        if (KToolBarSet* set = KToolBarSet::ShownSet(frame_))
            for (const KToolBarSet::Entry& e : set->Entries())
                if (auto* bar = qobject_cast<QToolBar*>(e.bar.data()))
                    for (QAction* a : bar->actions())
                        if (!a->isSeparator() && taken.insert(a).second)
                            out.push_back({a->data().toInt(), a, "button of " + e.name});
        for (QAction* a : frame_->actions())
            if (a->property("accelerator").toBool() && taken.insert(a).second)
                out.push_back({a->data().toInt(), a, "key " + a->shortcut().toString().toStdString()});
        return out;
    }

    // Some commands have something to act on only when the state asks for it; they get it first.
    void Prepare(int id, Context context) {
        QMdiArea* mdi = frame_->MdiClient();
        if (id == ID_ARRANGE_ICONS && !mdi->subWindowList().isEmpty()) {
            if (frame_->IsTabbedMode()) frame_->LeaveTabbedMode();
            // A minimized window moved away from the row of icons: the command puts it back.
            QMdiSubWindow* icon = mdi->subWindowList().front();
            icon->showMinimized();
            icon->move(150, 90);
        }
        // The branch buttons move a cursor that stands on a branch with somewhere to go.
        if (views::KDendrFrame* m = Matrix(); m && context == Context::Matrix) {
            const bool columns = id == views::ID_COL_GO_LEFT || id == views::ID_COL_GO_RIGHT || id == views::ID_COL_GO_UP;
            const bool rows = id == views::ID_GO_LEFT || id == views::ID_GO_RIGHT || id == views::ID_GO_UP;
            if (Dendrogram* tree = columns ? m->ColDendrogram() : rows ? m->RowDendrogram() : nullptr) {
                DendroNode* at = tree->Root();
                if ((id == views::ID_GO_UP || id == views::ID_COL_GO_UP) && at && at->first) at = at->first.get();
                (columns ? m->ColStrip() : m->RowStrip())->SetCursor(tree, at, 0);
            }
        }
        // A choice of the plot's menus acts when another of its group is the one chosen.
        if (context == Context::Plot) {
            static const std::vector<std::vector<int>> groups{
                {460, 461, 462, 463}, {485, 486, 487}, {491, 492}, {493, 494}};
            for (const std::vector<int>& group : groups)
                if (std::find(group.begin(), group.end(), id) != group.end())
                    for (int other : group)
                        if (other != id && frame_->RunCommand(other)) break;
        }
        // Reset Zoom acts on a zoomed plot with its zoom cursor on.
        if (id == 744 && context == Context::Plot)
            if (views::PlotFrame* p = PlotInSubWindow(PlotChild())) {
                p->SetZoomCursor(true);
                p->SetZoom(0.25f, 0.25f, 0.5f, 0.5f);
            }
        if ((id == ID_CASCADE || id == ID_TILE) && frame_->IsTabbedMode()) frame_->LeaveTabbedMode();
        // The cells start at their largest size: zooming in needs a zoom out before it.
        if (id == ID_ZOOM_IN_X || id == ID_ZOOM_IN_Y) frame_->Zoom(id == ID_ZOOM_IN_Y, false);
        if (id == ID_TOOLBARS_RESET)
            if (KToolBarSet* set = KToolBarSet::ShownSet(frame_)) set->ToggleBar(1);
        if (id == ID_MDI_VIEW && !frame_->IsTabbedMode()) frame_->EnterTabbedMode();
        if (id == ID_TABBED_VIEW && frame_->IsTabbedMode()) frame_->LeaveTabbedMode();
        // A view of the Views menu is brought to the front from another window.
        if (id >= ID_VIEWS_FIRST && id < ID_VIEWS_FIRST + 40 && context == Context::Matrix) {
            if (!PlotChild()) OpenPlotView(*frame_, *Complete(), true);
            mdi->setActiveSubWindow(PlotChild());
        }
        if (context == Context::Partition) {
            // A view mode acts when another is shown.
            if (id == 33044 || id == 33045 || id == 33046) frame_->RunCommand(id == 33044 ? 33045 : 33044);
            // The entry's profile needs a current entry, and storing needs the window's profile.
            if (id == 33345 || id == 33072)
                if (PartEntryList* list = PartitionEntryList(); list && !list->List()->Model()->Entries().empty()) {
                    list->List()->SelectEntry(list->List()->Model()->Entries().front());
                    if (id == 33072) frame_->RunCommand(33345);
                }
        }
        // The axis commands take the component chosen in the Components bar: one on no axis yet.
        if (context == Context::Pca && id >= 251 && id <= 253)
            if (PCAFrame* pca = PcaInSubWindow(PcaChild()); pca && pca->HasValidResult())
                for (int c = 0; c < static_cast<int>(pca->Result()->K); ++c)
                    if (c != pca->X() && c != pca->Y() && c != pca->Z()) {
                        pca->SetSelectedComponent(c);
                        break;
                    }
        frame_->statusBar()->clearMessage();
        frame_->UpdateCommandUI();
    }

    // The windows a person sees besides the frame (a window a command left open).
    static int VisibleWindows() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu*>(w)) ++n;
        return n;
    }

    // Runs the trial and tells what a person saw; empty when nothing.
    std::string Try(Trial t, Context context) {
        Prepare(t.id, context);
        // Preparing may have made another window active, and with it another menu: take its item.
        QAction* now = nullptr;
        for (const Trial& shown : Trials())
            if (shown.id == t.id && shown.where == t.where) now = shown.action;
        if (!now) return "disabled";
        t.action = now;
        if (!t.action->isEnabled()) return "disabled";
        const std::string before = Fingerprint(*frame_);
        const int windows = VisibleWindows();
        testing_support::ScopedBoxAnswers boxes({}, message_box::IdCancel);
        testing_support::CaughtStarts starts;
        DialogCloser closer;
        t.action->trigger();
        testing_support::WaitForCalculations(*frame_, 30000, 10);
        QTest::qWait(10);
        std::string seen;
        if (boxes.Count()) seen += "box '" + boxes.Asked().front().text + "' ";
        if (closer.Seen()) seen += "dialog " + closer.Names().front() + " ";
        if (!frame_->PaneText(0).isEmpty()) seen += "status '" + frame_->PaneText(0).toStdString() + "' ";
        if (VisibleWindows() != windows) seen += "top-level window ";
        if (Fingerprint(*frame_) != before) seen += "state ";
        // Only the commands that hand a file to the desktop start a program; the walk starts none.
        const bool opens = context == Context::Pca && (t.id == 105 || t.id == 106);
        for (const std::vector<std::string>& argv : starts.Taken()) {
            std::string line;
            for (const std::string& a : argv) line += a + " ";
            if (opens && argv.size() == 2 && argv[0] == "xdg-open") seen += "opened " + argv[1] + " ";
            else ADD_FAILURE() << "started a program: " << line;
        }
        return seen;
    }

    // Returns how many commands of the context were enabled and tried.
    int Walk(Context context, std::set<int>& walked) {
        int tried = 0;
        Restore(context);
        if (HasFatalFailure()) return tried;
        for (const Trial& t : Trials()) {
            if (t.id == 0) continue;
            Restore(context);
            if (HasFatalFailure()) return tried;
            // The trial's action may have gone with a rebuilt menu: take the one now shown under its id.
            QAction* action = nullptr;
            for (const Trial& now : Trials())
                if (now.id == t.id && now.where == t.where) action = now.action;
            if (!action) continue;
            SCOPED_TRACE(t.where + " (" + std::to_string(t.id) + ")");
            if (const char* reason = PendingReason(t.id)) {
                EXPECT_FALSE(action->isEnabled());
                if (!action->property("accelerator").toBool()) {
                    EXPECT_EQ(action->statusTip().toStdString(), reason);
                }
                continue;
            }
            // The window's own entry of the Views menu brings up the window already in front (the preview
            // stands in the data-matrix window).
            const std::string own = context == Context::Pca         ? "> PCA View"
                                    : context == Context::Partition ? "> Partitioning View"
                                    : context == Context::Preview   ? "> Main View"
                                                                    : "";
            if (!own.empty() && t.where.size() > own.size() &&
                t.where.compare(t.where.size() - own.size(), own.size(), own) == 0)
                continue;
            const std::string seen = Try({t.id, action, t.where}, context);
            if (seen == "disabled") continue;
            walked.insert(t.id);
            ++tried;
            EXPECT_FALSE(seen.empty()) << "enabled and silent";
        }
        return tried;
    }

    std::filesystem::path file_;
    std::filesystem::path program_, working_;
};

TEST_F(CommandWalkTest, EveryEnabledCommandOfTheFrameAndItsWindowsDoesSomethingASeenWay) {
    std::set<int> walked;
    const std::vector<std::pair<Context, const char*>> contexts{
        {Context::Matrix, "data-matrix window"}, {Context::Plot, "plot window"}, {Context::Frame, "frame"}};
    for (const auto& [context, name] : contexts) {
        SCOPED_TRACE(name);
        Walk(context, walked);
        if (HasFatalFailure()) return;
    }
    // The walk reached the commands of all three: a walk that found nothing proves nothing.
    for (int id : {int(ID_ABOUT), int(ID_SETTINGS), int(ID_ZOOM_IN_X), 33058, 384, 33015})
        EXPECT_TRUE(walked.count(id)) << id;
}

// The windows of the analyses and the print preview, each walked on a session of its own.
TEST_F(CommandWalkTest, EveryEnabledCommandOfThePartitionWindowDoesSomethingASeenWay) {
    std::set<int> walked;
    SCOPED_TRACE("partition window");
    EXPECT_GT(Walk(Context::Partition, walked), 0) << "a walk that found nothing proves nothing";
}

TEST_F(CommandWalkTest, EveryEnabledCommandOfThePcaWindowDoesSomethingASeenWay) {
    std::set<int> walked;
    SCOPED_TRACE("PCA window");
    EXPECT_GT(Walk(Context::Pca, walked), 0) << "a walk that found nothing proves nothing";
    for (int id : {105, 251, 560, 999}) EXPECT_TRUE(walked.count(id)) << id;
}

TEST_F(CommandWalkTest, EveryEnabledCommandOfThePrintPreviewDoesSomethingASeenWay) {
    std::set<int> walked;
    SCOPED_TRACE("print preview");
    EXPECT_GT(Walk(Context::Preview, walked), 0) << "a walk that found nothing proves nothing";
    EXPECT_TRUE(walked.count(views::ID_PREVIEW_ZOOM_IN));
}

} // namespace command_walk_test
} // namespace frame
