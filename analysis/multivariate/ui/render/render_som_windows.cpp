// Writes a picture of the map dialog, of the map window in its three drawings (with and without a
// window profile, zoomed and printed) and of its bars into the folder given, for a person to look at.
#include <QApplication>
#include <QPainter>
#include <cmath>
#include <cstdio>

#include "analysis/multivariate/self_org_map.h"
#include "analysis/multivariate/ui/render/render_support.h"
#include "analysis/multivariate/ui/som_bars.h"
#include "analysis/multivariate/ui/som_calc_dlg.h"
#include "analysis/multivariate/ui/som_frame.h"
#include "foundation/testing/own_temp_folder.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset.h"

using render_support::Failures;
using render_support::RunText;
using render_support::Save;

// Fills a session with made-up expression data, trains a 6 by 4 map on it through the script call,
// and saves the windows that show the map as PNG files. The map must be calculated before the
// window is built, since the window's constructor looks up the finished result. The groups and the
// selection also come first, so that Refresh can count them per cell. A session or map that fails
// ends the run at once, while pictures that cannot be written are counted and decide the exit code
// at the end.
int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    QApplication app(argc, argv);
    const QString folder = render_support::StartPictures(argc, argv);
    session::Session session;
    // 240 genes over 16 arrays in four families of courses, with noise.
    const int genes = 240, arrays = 16;
    const bool made = render_support::MakeSession(session, genes, arrays, [](int r, int c) {
        const double t = c / double(arrays - 1);
        // The noise is a fixed function of row and column, so every run draws the same data. Its
        // amplitude grows with r % 7, from 0.35 to 0.35 * 2.2 = 0.77, so genes of one family still
        // differ.
        const double noise = 0.35 * std::sin(r * 12.9898 + c * 78.233);
        double v = 0;
        switch (r % 4) {
        case 0: v = 4 * t; break;
        case 1: v = 4 - 4 * t; break;
        case 2: v = 3 * std::sin(t * 3.14159); break;
        default: v = 1.5 + 1.5 * std::cos(t * 6.28318); break;
        }
        return v + noise * (1 + (r % 7) * 0.2);
    });
    if (!made) return 1;
    {
        SomCalcDlg dialog(true, session, "Complete set", "expr");
        Save(dialog, folder + "/som_dialog_430.png");
    }
    if (!RunText(session, "CalculateSOM('Complete set', LayerByName(\"expr\"), 6, 4)")) return 1;
    // Cells count from 1 in scripts, so (1, 1) here and (6, 4) below are opposite corners of the
    // map. A group that fails is reported by RunText but does not end the run.
    RunText(session, "GroupAdd(GroupByName(GetCurrentGroup(true)), \"Early\", GetSomQuery('Complete set', "
                     "LayerByName(\"expr\"), 1, 1))");
    RunText(session, "GroupAdd(GroupByName(GetCurrentGroup(true)), \"Late\", GetSomQuery('Complete set', "
                     "LayerByName(\"expr\"), 6, 4))");
    // Toggles 80 genes. As 3 and 4 share no factor, the steps 0, 3, 6, 9 fall into families 0, 3,
    // 2, 1, so each family gets 20.
    if (session::KSelection* selection = session.GetSelection(true))
        for (std::uint32_t e = 0; e < static_cast<std::uint32_t>(genes); e += 3) selection->Toggle(e);

    script::VariableRecord* subsetVariable = session.FindVariable("Complete set");
    // The variable exists because MakeSession succeeded, and its script made the complete set
    // under this name.
    const session::KSubsetAccess subset = *static_cast<session::KSubsetAccess*>(subsetVariable->Value());
    session::MatrixRepr graphics;
    graphics.Attach(session.GetTableInfo(true), session.GetTableInfo(false));
    SOMFrame window(true, subset, session.FindVariable("expr"), session, graphics);
    window.resize(900, 640);
    window.show();
    window.Refresh();
    const char* names[3] = {"values", "pies", "profiles"};
    for (int mode = 0; mode < 3; ++mode) {
        window.SetDisplayMode(mode);
        Save(window, folder + QString("/som_window_%1.png").arg(names[mode]));
    }
    // With the first cell's reference vector as the window profile.
    window.View().MoveCurrent(1, 2);
    const session::CurveItem profile = window.ReferenceProfile();
    // An undefined program means that the reference vector could not be fetched; the next pictures
    // are then drawn without a profile.
    if (profile.GetProgram().IsDefined()) window.AddProfile(profile, false);
    for (int mode = 0; mode < 3; ++mode) {
        window.SetDisplayMode(mode);
        Save(window, folder + QString("/som_window_%1_profile.png").arg(names[mode]));
    }
    window.SetDisplayMode(2);
    window.View().ZoomIn();
    Save(window, folder + "/som_window_zoomed.png");
    {
        QImage page(1200, 1200, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        // The same drawing routine that PrintMap uses, on a square as there, so the page can be
        // looked at without a printer.
        window.DrawImage(painter, 1200, 1200);
        // The painter has to let go of the image before it is saved.
        painter.end();
        if (!page.save(folder + "/som_window_printed.png")) ++Failures();
    }
    {
        SomCellOverview overview;
        overview.SetFrame(&window);
        overview.resize(200, 140);
        Save(overview, folder + "/som_cell_bar.png");
        SOMCurveDlg curves;
        curves.SetOwner(&window);
        curves.resize(260, 70);
        Save(curves, folder + "/som_profiles_bar.png");
    }
    std::printf("%s\n", Failures() ? "some pictures failed" : "done");
    return Failures() ? 1 : 0;
}
