// Every menu item, toolbar button and key of the frame and of each window kind, walked on a session with
// data: an enabled command must do something a person sees (a dialog or box, a window, a change of the
// session or of the windows, or a message in the status bar), and a disabled one must have its reason in
// that window. Dialogs are closed as they appear, so that no command hangs the walk.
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
#include <QTextCursor>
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
#include "analysis/multivariate/ui/som_frame.h"
#include "analysis/multivariate/ui/time_ana_frame.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/calculation_elements.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/partition_window.h"
#include "app/workbench/windows/pca_bars.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/commands/print_commands.h"
#include "app/workbench/scripting/script_editor.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/windows/som_window.h"
#include "app/workbench/windows/time_window.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/windows/view_opening.h"
#include "dialogs/entry_list_ctrl.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "script/ide/syntax_edit_ctrl.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "session/table_info.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/plots/plot_3d.h"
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
        if (views::KDendrFrame* m = frame::MatrixInSubWindow(w)) {
            os << "  matrix view " << m->ShownView() << " cell " << m->Source().currentRow << ","
               << m->Source().currentCol << " right " << m->ProfilesRight() << " trees "
               << m->Commands().rowDendrogramsShown << m->Commands().columnDendrogramsShown << " cursors "
               << m->RowStrip()->cursor << "/" << m->ColStrip()->cursor << " selected "
               << m->GetSelectedProfile() << " sizes " << m->RowStripWidth() << "," << m->ColStripHeight()
               << "\n";
        }
        // The partition and PCA windows keep their state in what they draw.
        if (PartitionInSubWindow(w) || PcaInSubWindow(w)) os << "  drawn " << PixelsOf(inner) << "\n";
        // The components on the axes, which the Components bar marks.
        if (PCAFrame* pca = PcaInSubWindow(w))
            os << "  axes " << pca->X() << "," << pca->Y() << "," << pca->Z() << "\n";
        if (views::PlotFrame* p = PlotInSubWindow(w)) {
            const views::PlotSettings& ps = p->Settings();
            os << "  plot " << p->Kind() << " zoom " << p->ZoomCursor() << " " << ps.xZoom << "," << ps.yZoom
               << " labels " << ps.xLabel << "/" << ps.yLabel << " scales " << ps.xScale << "/" << ps.yScale
               << " grid " << ps.xGrid << ps.yGrid << " err " << ps.errorBars << " profiles "
               << p->Profiles().Size() << " current " << ps.currentProfile << " axes " << ps.xAxisProfile << "/"
               << ps.yAxisProfile << " entry " << ps.currentEntry << "\n";
            if (const views::Plot3DWnd* three = p->ThreeDWindow())
                os << "  3-D zoom " << three->Zoom() << " objects " << three->Scene().ObjectSize()
                   << " opacity " << three->Scene().Opacity() << "\n";
        }
        if (TimeAnaFrame* t = TimeInSubWindow(w)) {
            const views::PlotSettings& ps = t->Settings();
            os << "  time zoom " << t->ZoomCursor() << " " << ps.xZoom << "," << ps.yZoom << " scales "
               << ps.xScale << "/" << ps.yScale << " labels " << ps.xLabel << "/" << ps.yLabel << " axes "
               << ps.xAxisProfile << "/" << ps.yAxisProfile << " current " << ps.currentProfile << "\n";
        }
        if (SOMFrame* som = SomInSubWindow(w)) {
            const SOMView& v = som->View();
            os << "  map " << v.FirstX() << "," << v.FirstY() << " " << v.VisibleX() << "x" << v.VisibleY()
               << " cell " << v.CurrentX() << "," << v.CurrentY() << " mode " << som->DisplayMode()
               << " profile " << (som->WindowProfile() ? som->WindowProfile()->GetProgram().Counter() : -1)
               << "\n";
        }
        if (auto* editor = qobject_cast<SourceFrame*>(inner)) {
            const QTextCursor c = editor->Editor().textCursor();
            os << "  script " << qHash(editor->Editor().toPlainText()) << " selection " << c.selectionStart()
               << "," << c.selectionEnd() << " breakpoints ";
            for (char b : editor->BreakpointFlags())
                os << int(b);
            os << "\n";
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

// The window kinds the walk visits: none active (the frame's own bars), the data-matrix window, a plot in
// 2-D and in 3-D, a partition window, a PCA window, a self-organizing map, a time analysis, the script
// editor and the data-matrix window's print preview.
enum class Context { Frame, Matrix, Plot, Plot3D, Partition, Pca, Som, Time, ScriptEditor, Preview };

// Why a command stands disabled in a context of the walk. A command the walk finds disabled without a
// reason here is reported: a command greyed by mistake goes unseen by a walk of the enabled ones.
std::map<int, const char*> DisabledReasons(Context context) {
    std::map<int, const char*> r;
    const auto add = [&r](std::initializer_list<int> ids, const char* why) {
        for (int id : ids)
            r.emplace(id, why);
    };
    const bool matrix = context == Context::Matrix;
    const bool preview = context == Context::Preview;
    // What no context of the walk provides.
    add({32930}, "nothing was undone, so there is nothing to redo");
    add({33243}, "no custom toolbar has been made");
    add({33364, 33365, 33366, 33367, 33370, 33371, 33372, 33373}, "no window of that kind is open");
    if (context != Context::ScriptEditor) {
        add({32979, 32983, 33002, 33004, 33008, 57634, 57637, 57643},
            "a key of the script editor's text, and no editor is the active window");
    } else {
        add({636, 33073}, "the editor's text has nothing to redo, or nothing to undo yet");
        add({32981, 32982, 32983}, "no script is being debugged");
        add({33087}, "the editor belongs to no subset, so it has no main view");
    }
    if (context != Context::Pca) add({32931}, "the walk starts with nothing to undo");
    if (!preview)
        add({103, 109, 111, 201, 202, 203, 204, 308, 309, 33247, 33257, 33258, 33259},
            "a command or bar of the print preview, which is not shown");
    if (!matrix)
        add({810, 33471, 387, 393, 57680, 57681},
            "needs the data-matrix window: its current entry, its tree, its panes");
    else
        add({810, 33471}, "the data-matrix window has no current entry yet");
    if (matrix)
        add({388, 389, 399, 400, 405, 715, 716, 719, 720, 33019, 33020, 33021, 33022, 33501, 33503},
            "the tree's cursor stands on no branch (the root cannot be swapped, an UPGMA tree not rerooted)");
    if (matrix || context == Context::Plot || context == Context::Plot3D || context == Context::Time)
        add({438, 556, 557, 736, 33522, 10032, 733, 734, 33072}, "no profile is selected");
    if (matrix) add({33087}, "the data-matrix window is the main view itself");
    if (context == Context::Plot || context == Context::Time)
        add({483, 569, 33094, 33096, 33097, 33098, 33099, 33100, 33101, 33102}, "a command of the 3-D plot");
    if (context == Context::Plot3D) add({33094, 33102}, "the object size shows on diamonds and spheres only");
    if (context == Context::Plot)
        add({33065}, "the 3-D plot needs profiles, which the plot window has none of");
    if (context == Context::Time) add({33060}, "the plotted genes have no times");
    if (context != Context::Matrix && context != Context::Preview && context != Context::Frame)
        add({32799}, "only the data-matrix window has a print preview");
    if (context == Context::Pca)
        add({483, 569, 33094, 33096, 33097, 33098, 33099, 33100, 33101, 33102},
            "a command of the 3-D view, which is not shown");
    if (context == Context::Pca || context == Context::Partition || context == Context::Som)
        add({205}, "this window plots no selection");
    if (context == Context::Pca) add({33072}, "no profile is selected");
    if (preview)
        add({388,   399,   405,   33015, 33016, 33017, 33020, 33022, 33025, 33026, 33027, 33072, 33087,
             33244, 33245, 33246, 33248, 33249, 33250, 33251, 33252, 33253, 33254, 33255, 33256},
            "the data-matrix window's commands wait while its print preview is shown");
    if (context == Context::Frame)
        add({205,   206,   384,   385,   387,   388,   389,   393,   399,   400,   405,   406,   436,
             437,   438,   440,   455,   556,   557,   715,   716,   719,   720,   735,   736,   739,
             822,   846,   999,   32799, 33015, 33016, 33017, 33019, 33020, 33021, 33022, 33025, 33026,
             33027, 33071, 33072, 33087, 33501, 33503, 33522, 57649, 57650, 57651, 10032},
            "a command of a window, and none is open");
    return r;
}

// The plot's choices that exclude each other.
const std::vector<std::vector<int>>& RadioGroups() {
    static const std::vector<std::vector<int>> groups{
        {460, 461, 462, 463}, {485, 486, 487}, {491, 492}, {493, 494},
        // The display modes of the SOM and partition windows.
        {33044, 33045, 33046}};
    return groups;
}
bool IsRadioChoice(int id) {
    for (const std::vector<int>& group : RadioGroups())
        if (std::find(group.begin(), group.end(), id) != group.end()) return true;
    return false;
}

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
        // Arrays an hour apart, for the time analysis window.
        session::KTableInfo& arrays = *s.GetTableInfo(false);
        arrays.SetHasTimes(true);
        for (std::size_t c = 0; c < 5; ++c)
            arrays.SetTime(c, static_cast<std::int32_t>(3600 * c));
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
    QMdiSubWindow* SomChild() {
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (SomInSubWindow(w)) return w;
        return nullptr;
    }
    QMdiSubWindow* TimeChild() {
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (TimeInSubWindow(w)) return w;
        return nullptr;
    }
    QMdiSubWindow* EditorChild() {
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (qobject_cast<SourceFrame*>(w->widget())) return w;
        return nullptr;
    }
    // The context's own window: the one it keeps and makes active.
    QMdiSubWindow* OwnChild(Context context) {
        switch (context) {
        case Context::Plot:
        case Context::Plot3D:
            return PlotChild();
        case Context::Partition:
            return PartitionChild();
        case Context::Pca:
            return PcaChild();
        case Context::Som:
            return SomChild();
        case Context::Time:
            return TimeChild();
        case Context::ScriptEditor:
            return EditorChild();
        default:
            return nullptr;
        }
    }
    // A plot of three gene profiles in its 3-D form.
    void MakeThreeDPlot() {
        if (!PlotChild()) ASSERT_TRUE(OpenPlotView(*frame_, *Complete(), true));
        views::PlotFrame* plot = PlotInSubWindow(PlotChild());
        ASSERT_NE(plot, nullptr);
        frame_->MdiClient()->setActiveSubWindow(PlotChild());
        for (int row = static_cast<int>(plot->Profiles().Size()) + 1; row <= 3; ++row) {
            script::KProgram p = S().NewProgram();
            ASSERT_TRUE(p.SetSource("Row('expr', " + std::to_string(row) + ")"));
            p.Run(ProgressLink());
            session::ActionList actions;
            plot->AddProfile(session::CurveItem(p, static_cast<std::int32_t>(0x00AA0000 + row), false),
                             actions);
        }
        if (plot->Kind() != views::PlotFrame::k3D) frame_->RunCommand(views::PlotFrame::k3DCommand);
        ASSERT_EQ(plot->Kind(), views::PlotFrame::k3D);
    }
    // A time analysis of the genes with gene 1's course as the pattern.
    void MakeTimeWindow() {
        script::KProgram pattern = S().NewProgram();
        ASSERT_TRUE(pattern.SetSource("Row('expr', 1)"));
        pattern.Run(ProgressLink());
        testing_support::ScopedBoxAnswers yes({}, message_box::IdYes);
        ASSERT_TRUE(StartPatternTimeAnalysis(*frame_, pattern, *Complete(), S().FindVariable("expr"), true));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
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
        if (context == Context::Som && !SomChild()) {
            RunWithOk(428);
            ASSERT_TRUE(SomChild()) << "the SOM command opens the window";
        }
        if (context == Context::Time && !TimeChild()) {
            MakeTimeWindow();
            ASSERT_TRUE(TimeChild()) << "the time analysis opens its window";
        }
        if (context == Context::Plot3D) {
            MakeThreeDPlot();
            if (HasFatalFailure()) return;
        }
        if (context == Context::ScriptEditor && !EditorChild()) {
            ASSERT_TRUE(frame_->RunCommand(ID_EDIT_SCRIPT));
            ASSERT_TRUE(EditorChild()) << "Edit Script... opens the editor";
        }
        if (context == Context::ScriptEditor)
            if (SourceFrame* editor = qobject_cast<SourceFrame*>(EditorChild()->widget())) {
                // A script with a call and a name to act on, the caret on the name.
                if (editor->Editor().toPlainText().isEmpty()) editor->SetScript("CreateLayer(\"edited\")");
            }
        // Windows a command opened go; the context's stay.
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList()) {
            const bool keep = ChildOf(Matrix()) == w || w == OwnChild(context);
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
        case Context::Plot3D:
        case Context::Pca:
        case Context::Som:
        case Context::Time:
        case Context::ScriptEditor:
            frame_->MdiClient()->setActiveSubWindow(OwnChild(context));
            break;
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
        // What the preparation itself asks (a scale the values refuse) is answered and not counted.
        testing_support::ScopedBoxAnswers quiet({}, message_box::IdCancel);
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
        // A choice of the plot's or the map's menus acts when another of its group is the one chosen.
        if (context == Context::Plot || context == Context::Plot3D || context == Context::Time ||
            context == Context::Som || context == Context::Partition) {
            for (const std::vector<int>& group : RadioGroups())
                if (std::find(group.begin(), group.end(), id) != group.end())
                    for (int other : group)
                        if (other != id && frame_->RunCommand(other)) break;
        }
        // Reset Zoom acts on a zoomed plot with its zoom cursor on.
        views::PlotFrame* plot = context == Context::Time ? TimeInSubWindow(TimeChild())
                                 : context == Context::Plot || context == Context::Plot3D
                                     ? PlotInSubWindow(PlotChild())
                                     : nullptr;
        if (id == 744 && plot) {
            plot->SetZoomCursor(true);
            plot->SetZoom(0.25f, 0.25f, 0.5f, 0.5f);
        }
        // A profile becomes an axis when it is none yet.
        if ((id == 733 || id == 734) && plot && !plot->Profiles().Empty()) {
            plot->SetXAxisProfile(nullptr);
            plot->SetYAxisProfile(nullptr);
            // The last profile, which no window takes for an axis by itself.
            plot->Settings().currentProfile = &plot->Profiles().Items().back();
        }
        // The error opacity changes what the error bars show: they are on.
        if ((id == 33106 || id == 33107) && plot && !plot->Settings().errorBars) frame_->RunCommand(468);
        // The SOM's Current Entry to Profile takes the entry chosen in its Entries bar.
        if (context == Context::Som && id == 33345)
            if (const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(kSomToolBarKind);
                kind && kind->set)
                if (kind->set->Entries().size() > 5)
                    if (auto* bar = qobject_cast<QDockWidget*>(kind->set->Entries()[5].bar.data()))
                        if (auto* list = bar->findChild<EntryListCtrl*>();
                            list && !list->Model()->Entries().empty())
                            list->SelectEntry(list->Model()->Entries().front());
        if (context == Context::ScriptEditor)
            if (SourceFrame* editor = qobject_cast<SourceFrame*>(EditorChild()->widget())) {
                SyntaxEditCtrl& text = editor->Editor();
                // Cut, copy and delete act on a selection; undo on an edit; paste on text to paste.
                if (id == 57635 || id == 57634 || id == 32977) text.selectAll();
                if (id == 32931 || id == 57643) editor->InsertText(" ");
                if (id == 57637) QApplication::clipboard()->setText("1");
                // Clear Breakpoints clears one; Restore Session takes back what a debugging run changed.
                if (id == 32989) editor->ToggleBreakpointLine(0);
                if (id == 849) {
                    frame_->Calculations().BeginEditSnapshot();
                    script::KProgram made = S().NewProgram();
                    made.SetSource("CreateLayer(\"debugged\")");
                    made.Run(ProgressLink());
                }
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
        // A choice that is still the one in force: no other of its group could be chosen first (a
        // logarithmic scale over values that include 0), so choosing it changes nothing.
        if (IsRadioChoice(t.id) && t.action->isChecked()) return "chosen";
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
            // The window's own entry of the Views menu brings up the window already in front (the preview
            // stands in the data-matrix window; the 3-D plot's kind is the one it shows).
            const std::string own = context == Context::Pca         ? "> PCA View"
                                    : context == Context::Partition ? "> Partitioning View"
                                    : context == Context::Preview   ? "> Main View"
                                    : context == Context::Som       ? "> SOM View"
                                    : context == Context::Time      ? "> Time Analysis View"
                                    : context == Context::Plot3D    ? "> 3D Plot"
                                                                    : "";
            if (!own.empty() && t.where.size() > own.size() &&
                t.where.compare(t.where.size() - own.size(), own.size(), own) == 0)
                continue;
            const std::string seen = Try({t.id, action, t.where}, context);
            if (seen == "chosen") continue;
            if (seen == "disabled") {
                disabled.emplace(t.id, t.where);
                continue;
            }
            walked.insert(t.id);
            ++tried;
            EXPECT_FALSE(seen.empty()) << "enabled and silent";
        }
        // A command found disabled must be one the context has its reason to disable.
        const std::map<int, const char*> reasons = DisabledReasons(context);
        for (const auto& [id, where] : disabled)
            if (!reasons.count(id))
                ADD_FAILURE() << "disabled with no reason: " << where << " (" << id << ")";
        disabled.clear();
        return tried;
    }

    std::filesystem::path file_;
    std::filesystem::path program_, working_;
    // The commands found disabled in the walk, with where they were.
    std::multimap<int, std::string> disabled;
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

TEST_F(CommandWalkTest, EveryEnabledCommandOfTheThreeDPlotDoesSomethingASeenWay) {
    std::set<int> walked;
    SCOPED_TRACE("3-D plot");
    EXPECT_GT(Walk(Context::Plot3D, walked), 0) << "a walk that found nothing proves nothing";
    for (int id : {33096, 33100, 576})
        EXPECT_TRUE(walked.count(id)) << id;
}

TEST_F(CommandWalkTest, EveryEnabledCommandOfTheSomWindowDoesSomethingASeenWay) {
    std::set<int> walked;
    SCOPED_TRACE("SOM window");
    EXPECT_GT(Walk(Context::Som, walked), 0) << "a walk that found nothing proves nothing";
    for (int id : {33045, 434, 545})
        EXPECT_TRUE(walked.count(id)) << id;
}

TEST_F(CommandWalkTest, EveryEnabledCommandOfTheTimeWindowDoesSomethingASeenWay) {
    std::set<int> walked;
    SCOPED_TRACE("time analysis window");
    EXPECT_GT(Walk(Context::Time, walked), 0) << "a walk that found nothing proves nothing";
}

TEST_F(CommandWalkTest, EveryEnabledCommandOfTheScriptEditorDoesSomethingASeenWay) {
    std::set<int> walked;
    SCOPED_TRACE("script editor");
    EXPECT_GT(Walk(Context::ScriptEditor, walked), 0) << "a walk that found nothing proves nothing";
}

} // namespace command_walk_test
} // namespace frame
