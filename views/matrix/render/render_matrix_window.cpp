// Draws the data-matrix window on a session made by a script into a PNG, so that anyone can look at it
// without a desktop: tarvex-render-matrix SCRIPT|SESSION.tvs PNG [LAYER].
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <iostream>
#include <sstream>
#include <tuple>

#include "foundation/progress_link.h"
#include "foundation/testing/own_temp_folder.h"
#include "platform/folders.h"
#include "script/core/error.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_document.h"
#include <QMenu>
#include <QPainter>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "session/updateable.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/matrix/menu_button.h"
#include "views/matrix/side_panes.h"
#include "views/matrix/strip_input.h"

using session::CurveItem;
using session::KSelection;
using session::Session;
using session::Updateable;

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    if (argc < 3) {
        std::cerr << "usage: tarvex-render-matrix SCRIPT|SESSION.tvs PNG [LAYER]\n";
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window keeps its pane sizes in the settings: a folder of its own, never the user's.
    QTemporaryDir settings;
    platform::SetFolder(platform::Folder::Config, settings.path().toStdString() + "/");
    script::InstallBuiltinFunctions();
    Session session;
    const std::string input = argv[1];
    if (input.size() > 4 && (input.ends_with(".tvs") || input.ends_with(".TVS"))) {
        // A saved session, as File > Load Session reads it: its stored results are shown as stored.
        const session::DocumentLoadResult loaded = session::LoadSessionDocument(session, input);
        if (!loaded.ok) {
            std::cerr << loaded.error << '\n';
            return 1;
        }
    } else {
        std::ifstream in(input, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) {
            std::cerr << "Could not read the script file " << input << ".\n";
            return 1;
        }
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        try {
            script::KProgram program = session.NewProgram();
            program.SetSource(text.str());
            program.Run(ProgressLink());
        } catch (const std::exception& e) {
            std::cerr << e.what() << '\n';
            return 1;
        }
    }
    const std::string layer = argc > 3 ? argv[3] : "standardised";
    if (!session.FindVariable(layer) || session.Subsets().empty()) {
        std::cerr << "The script made no layer " << layer << ".\n";
        return 1;
    }
    views::KDendrFrame window(session, session.FindVariable(layer), *session.CompleteSet());
    window.resize(1100, 900);
    window.show();
    // Two row profiles (the first two arrays) and one column profile (the first gene), so that the
    // profile panes show curves.
    const char* const profiles[] = {"Column(LAYER, 1)", "Column(LAYER, 2)", "Row(LAYER, 1)"};
    for (int k = 0; k < 3; ++k) {
        std::string source = profiles[k];
        source.replace(source.find("LAYER"), 5, "'" + layer + "'");
        script::KProgram program = session.NewProgram();
        try {
            program.SetSource(source);
        } catch (const std::exception&) {
            continue;
        }
        if (session.RunProfileProgram(program)) window.AddProfile(CurveItem(program, 0, false), k < 2);
    }
    app.processEvents();
    bool ok = window.grab().toImage().save(QString::fromLocal8Bit(argv[2]));
    // The row profiles moved to the right-hand panes, with their tab shown.
    {
        window.MoveRowProfiles(true);
        app.processEvents();
        QString right = QString::fromLocal8Bit(argv[2]);
        right.replace(".png", "-profiles-right.png");
        ok &= window.grab().toImage().save(right);
        window.MoveRowProfiles(false);
    }
    // Beside it, the same window showing the similarity matrix of the row tree.
    if (window.ShowView(3)) {
        app.processEvents();
        QString similar = QString::fromLocal8Bit(argv[2]);
        similar.replace(".png", "-similarity.png");
        ok &= window.grab().toImage().save(similar);
    }
    // And with the row strip's context menu open on a branch of the tree, shown by Show Dendrogram.
    window.ShowView(0);
    window.Commands().Execute(views::ID_SHOW_DENDROGRAM);
    if (Dendrogram* tree = window.RowDendrogram(); tree && tree->HasTree()) {
        DendroNode* branch = tree->Root();
        for (int i = 0; i < 3 && !branch->first->IsLeaf(); ++i) branch = branch->first.get();
        window.RowStrip()->SetCursor(tree, branch, 0);
        window.RowStrip()->update();
        app.processEvents();
        views::StripGeometry g = window.RowStrip()->Geometry();
        views::LayoutStripLevels(g);
        const QPoint at(branch->x + 4, static_cast<int>(branch->middleY * g.Scale()) - window.RowPos());
        std::unique_ptr<QMenu> menu(views::BuildStripMenu(window, false, window.RowStrip()));
        menu->popup(window.RowStrip()->mapToGlobal(at));
        app.processEvents();
        QImage picture = window.grab().toImage();
        QPainter painter(&picture);
        painter.drawPixmap(window.RowStrip()->mapTo(&window, at), menu->grab());
        painter.end();
        QString withMenu = QString::fromLocal8Bit(argv[2]);
        withMenu.replace(".png", "-menu.png");
        ok &= picture.save(withMenu);
    }
    // And the information-field panes with a selection, the groups and a grouping notice, in the values view.
    window.ShowView(0);
    if (KSelection* rows = session.GetSelection(true))
        for (std::size_t i = 0; i < rows->Size(); i += 5)
            rows->Toggle(i);
    session.BroadcastUpdate(&Updateable::GroupsChanged, true);
    window.SetCurrentCell(0, 16 * 3 + 2, 16 * 4 + 2, false);
    app.processEvents();
    QString fields = QString::fromLocal8Bit(argv[2]);
    fields.replace(".png", "-fields.png");
    ok &= window.grab().toImage().save(fields);
    // And thin, then dense columns: the current column's text as a label above the marker strip.
    for (const auto& [block, skip, suffix] :
         {std::tuple{3, 1, "-thin-columns.png"}, std::tuple{1, 2, "-dense-columns.png"}}) {
        window.Repr().GetColBlock().block = block;
        window.Repr().GetColBlock().skip = skip;
        window.Refresh();
        window.SetCurrentCell(0, 3 * block + 1, -1, false);
        app.processEvents();
        QString small = QString::fromLocal8Bit(argv[2]);
        small.replace(".png", suffix);
        ok &= window.grab().toImage().save(small);
    }
    // And the lower-left pane's view menu: a tree view per layer with a row tree, and the profiles.
    {
        window.Repr().GetColBlock().block = 16;
        window.Repr().GetColBlock().skip = 1;
        window.Refresh();
        views::KMenuButton* button = window.Side().rowAxis->Button();
        QMenu* menu = button->Menu();
        menu->popup(button->mapToGlobal(QPoint(0, 0)));
        app.processEvents();
        QImage picture = window.grab().toImage();
        QPainter painter(&picture);
        const QPixmap items = menu->grab();
        const QPoint at = button->mapTo(&window, QPoint(0, 0));
        painter.drawPixmap(at.x(), std::max(0, at.y() - items.height()), items);
        painter.end();
        menu->hide();
        QString trees = QString::fromLocal8Bit(argv[2]);
        trees.replace(".png", "-trees.png");
        ok &= picture.save(trees);
    }
    return ok ? 0 : 1;
}
