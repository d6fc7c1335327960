// The frame is built as at start-up, laid out at a fixed size and grabbed; menus are grabbed on their own
// because they are windows of their own.
#include "app/workbench/windows/render_windows.h"
#include "app/workbench/scripting/script_editor.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <filesystem>
#include <iostream>

#include "analysis/statistics/ui/stat_report_dialog.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/pca_window.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/windows/plot_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/frame/undo_dialog.h"
#include "app/workbench/windows/view_opening.h"
#include "analysis/clustering/dendrogram/dendrogram.h"
#include "views/print/print_preview_wnd.h"
#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "session/action_manager.h"
#include "session/curve_list.h"
#include "session/default_colours.h"
#include "session/session.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "platform/folders.h"
#include "platform/profile.h"

using session::ActionImpl;
using session::Session;

namespace frame {

namespace {

// Starts the workbench, drives it through a fixed sequence of states and stores a grab of each as
// a PNG. RenderWindows runs the sequence and hands its widgets to Save, which processes pending
// events first so that layouts have settled before the grab; SaveToolbars composes a picture of
// its own from many small grabs. The steps after start-up share one main frame and one session, so
// each picture shows what the earlier steps left behind and their order matters.
bool Save(QWidget& w, const QString& path) {
    QApplication::processEvents();
    const bool ok = w.grab().save(path);
    std::cout << (ok ? "wrote " : "could not write ") << path.toStdString() << '\n';
    return ok;
}

// The label has no parent when it is returned, so the receiver has to take it over; both callers
// pass it straight to AddChild.
QWidget* ExampleChild(const QString& title) {
    auto* w = new QLabel(title);
    w->setAlignment(Qt::AlignCenter);
    w->setWindowTitle(title);
    w->setWindowIcon(QIcon(":/icons/tarvex-orbo.svg"));
    w->setStyleSheet("background: white; color: #888;");
    return w;
}

// Every button bar of the set, one under the other with its name, into one picture.
bool SaveToolbars(KToolBarSet& set, const QString& path) {
    // Two passes are needed: the size of the picture is known only when every bar has been
    // grabbed, so the grabs wait here until the canvas can be made.
    std::vector<std::pair<QString, QPixmap>> rows;
    int width = 0, height = 0;
    for (const KToolBarSet::Entry& e : set.Entries()) {
        // The cast gives null for a missing bar as well as for one that is not a QToolBar; both
        // are skipped, and so is a bar without actions, which would only leave an empty row.
        auto* bar = qobject_cast<QToolBar*>(e.bar.data());
        if (!bar || bar->actions().isEmpty()) continue;
        // A hidden bar is shown just for its grab and hidden again, so that later pictures of the
        // frame do not gain bars.
        const bool wasVisible = bar->isVisible();
        bar->show();
        bar->adjustSize();
        QApplication::processEvents();
        QPixmap picture = bar->grab();
        if (!wasVisible) bar->hide();
        rows.emplace_back(QString::fromStdString(e.name), picture);
        width = std::max(width, picture.width());
        height += picture.height() + 4;
    }
    const int labelWidth = 170;
    // Bars of 300 x 26 and 200 x 30 give a width of 300 and a height of 30 + 34 = 64, so an image
    // of 478 x 68; the rows start at 2 and 32 and the last gap ends at 66. With no bars at all a
    // blank strip of 178 x 4 is still written.
    QImage image(labelWidth + width + 8, height + 4, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    int y = 2;
    for (const auto& [name, picture] : rows) {
        painter.drawText(QRect(4, y, labelWidth - 8, picture.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
        painter.drawPixmap(labelWidth, y, picture);
        y += picture.height() + 4;
    }
    // Painting is ended explicitly because the painter would otherwise stay active on the image
    // while it is being saved.
    painter.end();
    const bool ok = image.save(path);
    std::cout << (ok ? "wrote " : "could not write ") << path.toStdString() << '\n';
    return ok;
}

} // namespace

// Needs an existing QApplication, since widgets are made here. Returns 1 if start-up or any
// attempted picture fails; pictures whose window could not be opened are left out without counting
// as failures.
int RenderWindows(const std::string& folderText) {
    const QString folder = QString::fromStdString(folderText);
    QDir().mkpath(folder);
    // Declared before the program so that it is destroyed after it: the folder is deleted with
    // this object, on the early return too.
    QTemporaryDir settings;
    // Both folders are redirected before the profile and the program are used, so that the writes
    // that follow land in the temporary place.
    platform::SetFolder(platform::Folder::Config, settings.path().toStdString() + "/");
    platform::SetFolder(platform::Folder::Startup, settings.path().toStdString() + "/data/");
    // The results are joined with &=, which still evaluates its right side when ok is already
    // false, so one failed picture does not keep the later ones from being drawn.
    bool ok = true;
    {
        IntroWnd splash;
        splash.show();
        ok &= Save(splash, folder + "/splash.png");
    }
    platform::AppProfile().WriteProfileInt("Settings", "StartWizard", 0);
    CTarvexOrboApp program;
    // Without a successful start there is no frame to work on, so the run ends with the splash as
    // the only picture tried.
    if (!program.InitInstance("", false)) return 1;
    CMainFrame& f = *program.Frame();
    f.showNormal();
    f.resize(1100, 720);
    ok &= Save(f, folder + "/frame-start.png");

    f.SwitchToSessionMenu();
    // Title and pane text are literals for the picture; no session file is opened, and the session
    // built further down is 40 x 12.
    f.SetFrameTitle("leukemia.tvs");
    f.SetPaneText(2, "Current subset: Complete Set: 100 x 24");
    f.UpdateCommandUI();
    ok &= Save(f, folder + "/frame-session.png");

    f.RunCommand(ID_TABBED_VIEW);
    for (const char* title : {"Main View - Complete Set", "PCA View - Complete Set",
                              "A window with a title too long to fit its tab in the strip"})
        f.AddChild(ExampleChild(title));
    ok &= Save(f, folder + "/frame-tabs.png");
    // More windows than the strip holds: the tabs keep the beginning of their titles and scroll.
    for (int i = 1; i <= 60; ++i)
        f.AddChild(ExampleChild(QString("Subset_%1: expressMatrix").arg(i)));
    ok &= Save(f, folder + "/frame-many-tabs.png");

    f.RunCommand(ID_MDI_VIEW);
    // The windows step diagonally: 0, 40, 80 and so on. In a frame 720 high, those from the
    // nineteenth on (18 x 40 = 720) start below its lower edge.
    int offset = 0;
    for (QMdiSubWindow* child : f.MdiClient()->subWindowList()) {
        child->showNormal();
        child->move(offset, offset);
        offset += 40;
    }
    ok &= Save(f, folder + "/frame-mdi.png");

    // The menu is found by its exact text, mnemonic included. If that text changes, nothing
    // matches and the picture is left out without an error.
    for (QAction* a : f.menuBar()->actions())
        if (a->menu() && a->text() == "&Edit") {
            QMenu* menu = a->menu();
            f.UpdateCommandUI();
            menu->adjustSize();
            // Shown with show() because exec() would wait for the user to close the menu.
            menu->show();
            ok &= Save(*menu, folder + "/menu-edit.png");
            menu->hide();
        }
    // A session with two layers and a subset: the layer and subset trees, and the windows they open.
    {
        // subWindowList returns a list of its own, so deleting the children does not disturb the
        // loop. The example windows have to go before the real session is pictured.
        for (QMdiSubWindow* child : f.MdiClient()->subWindowList()) delete child;
        Session& s = f.GetSession();
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram sessionProgram = s.NewProgram();
        sessionProgram.SetSource("CreateSession(40, 12, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session');"
                          "CreateLayer(\"expr\"); CreateLayer(\"norm\");");
        sessionProgram.Run(ProgressLink());
        // Values in the first layer, so that its window shows a heat map.
        script::KProgram fill = s.NewProgram();
        // Values rise with the column and repeat every seven rows, which gives the later
        // clustering some structure: row 1, column 1 gets 0.2 + 0.3 * 0 - 1 = -0.8, the lowest,
        // and row 2, column 12 gets 2.4 + 0.3 * 6 - 1 = 3.2, the highest.
        fill.SetSource("layer *l = LayerByName(\"expr\"); integer i, j;"
                       "for i = 1 to 40 do { for j = 1 to 12 do {"
                       " SetDataVal(l, i, j, 0.2 * j + 0.3 * Modulo(i * 5 + j * 2, 7) - 1); } }");
        fill.Run(ProgressLink());
        s.SetCurrentLayer(s.FindVariable("expr"));
        f.RunCommand(ID_TABBED_VIEW);
        f.RefreshSessionState();
        ok &= Save(f, folder + "/frame-trees.png");
        if (const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(0); kind && kind->set)
            ok &= SaveToolbars(*kind->set, folder + "/toolbars-matrix.png");
        // The dialog is given no actions; its entries are put into the list by hand, and row 1,
        // counted from 0, is the second of them.
        UndoDialog undo(std::deque<std::shared_ptr<ActionImpl>>{}, true, &f, QPoint(0, 0));
        undo.List()->addItems({"Change variable 'norm' name", "New program", "New program"});
        undo.List()->setCurrentRow(1);
        undo.show();
        ok &= Save(undo, folder + "/undo-list.png");

        // A plot window of four gene profiles beside the trees.
        if (PlotFrame* plot = OpenPlotView(f, *s.CompleteSet(), true)) {
            // Gathers what the four AddProfile calls report, so that they are recorded together as
            // one action; the list is moved from there and must not be used afterwards.
            session::ActionList actions;
            for (int i = 1; i <= 4; ++i) {
                script::KProgram profile = s.NewProgram();
                profile.SetSource("Row(LayerByName(\"expr\"), " + std::to_string(i) + ")");
                profile.Run(ProgressLink());
                const ColorRef colour = session::GetDefaultColourDark(static_cast<unsigned>(i));
                plot->AddProfile(session::CurveItem(profile, static_cast<std::int32_t>(colour.Value()), false), actions);
            }
            s.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
            QApplication::processEvents();
            ok &= Save(f, folder + "/frame-plot.png");
            if (const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(kPlotToolBarKind); kind && kind->set)
                ok &= SaveToolbars(*kind->set, folder + "/toolbars-plot.png");
        }
        // The data-matrix window of the clustered layer in its print preview: the Print Bar, the page
        // overview and the two object lists around the page.
        script::KProgram cluster = s.NewProgram();
        // The names must match the subset and layer made above. Rows and columns are both
        // clustered before the window opens on the result.
        cluster.SetSource("layer *l = LayerByName(\"expr\");"
                          "CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);"
                          "CalculateColDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);");
        cluster.Run(ProgressLink());
        for (QMdiSubWindow* child : f.MdiClient()->subWindowList()) delete child;
        QApplication::processEvents();
        f.RunCommand(ID_MDI_VIEW);
        // The new size stays for the PCA picture as well.
        f.resize(1280, 860);
        if (OpenView(f, Dendrogram::kTypeId, *s.CompleteSet(), s.FindVariable("expr"), true)) {
            if (QMdiSubWindow* child = f.MdiClient()->activeSubWindow()) child->showMaximized();
            QApplication::processEvents();
            ok &= Save(f, folder + "/frame-matrix.png");
            if (f.RunCommand(views::ID_PRINT_PREVIEW)) {
                // The docks and the tool bar lay themselves out over a few rounds of posted events.
                for (int round = 0; round < 5; ++round)
                    QApplication::processEvents();
                ok &= Save(f, folder + "/frame-print-preview.png");
                // The same command is given again to leave the preview, so that the PCA picture
                // does not start from it.
                f.RunCommand(views::ID_PRINT_PREVIEW);
            }
        }
        // The PCA window of the genes: the score and loading views side by side.
        script::KProgram pca = s.NewProgram();
        pca.SetSource("CalculatePca('Complete set', LayerByName(\"expr\"), pcaQuantFunc_1, pcaMeanRowFunc_0, "
                      "pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_0)");
        pca.Run(ProgressLink());
        for (QMdiSubWindow* child : f.MdiClient()->subWindowList()) delete child;
        QApplication::processEvents();
        if (OpenPcaWindow(f, *s.CompleteSet(), s.FindVariable("expr"), true)) {
            if (QMdiSubWindow* child = f.MdiClient()->activeSubWindow()) child->showMaximized();
            // Save processes events once more, so the maximized child gets four rounds to lay
            // itself out.
            for (int round = 0; round < 3; ++round)
                QApplication::processEvents();
            ok &= Save(f, folder + "/frame-pca.png");
        }
    }
    // The statistics report window over a selection report with links.
    {
        // A tilde and one digit form a mark, and the text follows directly: "~24.97494" is mark 2
        // and the value 4.97494. The sample figures agree with each other: 10 of 100 items give
        // the expected ratio 0.1, 8 of 20 gives 0.4 with a positive z-score, and 1 of 30 gives
        // 0.0333333 with a negative one.
        Tstatreportdialog report(&f,
                                 "~5Statistics report ~1\r\n\r\nGrouping :GO terms\r\n~3Subset:~1 Complete set\r\n\r\n"
                                 "~3Total number of items:~1 100\r\n~3Selected number of items:~1 10\r\n"
                                 "~3Expected ratio:~1 0.1\r\n\r\n"
                                 "~3Category~1\t~3Total~1\t~3Partial~1\t~3Ratio~1\t~3z-Score~1\t~3p-Value~1\r\n"
                                 "~6GO:0006915~1\t20\t8\t0.4\t~24.97494~1\t~46.56e-07~1\r\n"
                                 "~6GO:0008283~1\t30\t1\t0.0333333\t~2-1.44749~1\t0.147759\r\n"
                                 "~0Counts are memberships; an entry in two groups counts in both.");
        report.linkTemplate = "\"https://example.org/term/###\"";
        report.show();
        ok &= Save(report, folder + "/statistics-report.png");
    }
    // Comes before ExitInstance because it still draws with the running frame.
    ok &= RenderScriptEditorPictures(f, folder.toStdString());
    program.ExitInstance();
    return ok ? 0 : 1;
}

} // namespace frame
