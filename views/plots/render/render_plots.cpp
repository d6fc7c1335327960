// Writes a picture of each plot kind into the folder given, for a person to look at: bars, lines with
// error bars and a current profile, a box plot, a line plot of many profiles summarised as boxes, and the
// scatter, MA and histogram plots of gene profiles, and the fold-change dialogs.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QDir>
#include <cstdio>
#include <string>

#include "dialogs/dialog_setting.h"
#include "dialogs/entries/index_list_ctrl.h"
#include "foundation/progress_link.h"
#include "foundation/testing/own_temp_folder.h"
#include "platform/profile.h"
#include "platform/qt/testing/xvfb_display.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/curve_list.h"
#include "session/default_colours.h"
#include "session/session.h"
#include "views/plots/lfc_dialogs.h"
#include "views/plots/plot_3d.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_view.h"
#include "views/plots/plot_wizard.h"
#include <filesystem>

namespace {

// 300 genes over 12 arrays: a rising trend with a wave that differs per gene.
const char* kSession = R"(CreateSession(300, 12, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
integer i, j;
for i = 1 to 300 do {
    for j = 1 to 12 do {
        SetDataVal(l, i, j, 0.25 * j + 0.4 * Modulo(i * 7 + j * 3, 11) - 2 + 0.01 * i);
        SetDataErr(l, i, j, 0.1 + 0.05 * Modulo(i + j, 4));
    }
}
)";

// Adds rows 1 to count of the layer as profiles, row i in default colour i. The action list is
// local, so whatever AddProfile records there is dropped on return.
void AddRows(views::PlotFrame& frame, session::Session& s, int count) {
    session::ActionList actions;
    // Refreshing is held back while the profiles go in and done once at the end; otherwise a call
    // with 260 rows could refresh the frame for each of them.
    frame.SetRefreshSuppressed(true);
    for (int i = 1; i <= count; ++i) {
        script::KProgram program = s.NewProgram();
        program.SetSource("Row(LayerByName(\"expr\"), " + std::to_string(i) + ")");
        program.Run(ProgressLink());
        const ColorRef colour = session::GetDefaultColourDark(static_cast<unsigned>(i));
        frame.AddProfile(session::CurveItem(program, static_cast<std::int32_t>(colour.Value()), false),
                         actions);
    }
    frame.SetRefreshSuppressed(false);
    frame.Refresh();
}

// Gives each frame the same 860 by 540 pixels, then shows it and lets the pending events run, so
// layout and painting are done before the grab.
bool Save(views::PlotFrame& frame, const QString& file) {
    frame.resize(860, 540);
    frame.show();
    QApplication::processEvents();
    if (!frame.grab().save(file)) {
        std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    // The 3-D plot draws with OpenGL: without a display, on a server of its own where Mesa draws.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // This must happen before QApplication is built, because Qt connects to the display in its
        // constructor. An unset and an empty DISPLAY count alike. If the server does not start,
        // only a message is printed here and the program goes on.
        std::string error;
        if (!testing_support::StartXvfbDisplay(error)) std::fprintf(stderr, "3-D plot: %s\n", error.c_str());
    }
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? argv[1] : "pictures";
    QDir().mkpath(folder);
    script::InstallBuiltinFunctions();
    session::Session s;
    s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram setup = s.NewProgram();
    setup.SetSource(kSession);
    setup.Run(ProgressLink());
    // Refers to the set made by the setup script, so it must follow setup.Run. The frames below
    // share this reference and the session, which both outlive them.
    const session::KSubsetAccess& all = *s.CompleteSet();
    bool ok = true;
    {
        // The last argument goes with the programs: true where the profiles are rows of the layer,
        // with 12 values each, and false where they are columns, with 300 values each.
        views::PlotFrame bars(all, s, true);
        bars.OnPlotKind(33058);
        AddRows(bars, s, 3);
        bars.SetCurrentEntry(4);
        bars.OnCommand(490);
        ok = Save(bars, folder + "/bar_plot.png") && ok;
    }
    {
        views::PlotFrame lines(all, s, true);
        AddRows(lines, s, 5);
        lines.OnCommand(468);
        lines.SetCurrentEntry(6);
        // Two steps past the first item is the third profile, row 3. Dereferencing the iterator
        // and taking the address gives a pointer to the item in the list itself, not to a copy.
        lines.ToggleCurrentProfile(&*std::next(lines.Profiles().Items().begin(), 2));
        ok = Save(lines, folder + "/line_plot.png") && ok;
    }
    {
        views::PlotFrame boxes(all, s, true);
        boxes.OnPlotKind(33062);
        AddRows(boxes, s, 40);
        ok = Save(boxes, folder + "/box_plot.png") && ok;
    }
    {
        views::PlotFrame many(all, s, true);
        // No plot kind is chosen here, so the frame keeps the one it starts with; the 260 profiles
        // alone set this picture apart.
        AddRows(many, s, 260);
        many.ToggleCurrentProfile(&many.Profiles().Items().front());
        ok = Save(many, folder + "/line_plot_summary.png") && ok;
    }
    {
        views::PlotFrame logs(all, s, true);
        logs.OnCommand(494);
        logs.OnCommand(490);
        session::ActionList actions;
        // Takes rows 40, 90 and 140 in default colours 3, 4 and 5. In row 40 a value cannot be
        // below 0.25 + 0 - 2 + 0.4 = -1.35; times 10 plus 25 that gives 11.5, so the values stay
        // above zero, as a logarithmic scale needs.
        for (int i = 0; i < 3; ++i) {
            script::KProgram program = s.NewProgram();
            // Positive values over two decades.
            program.SetSource("Row(LayerByName(\"expr\"), " + std::to_string(40 + 50 * i) + ") * 10 + 25");
            program.Run(ProgressLink());
            const ColorRef colour = session::GetDefaultColourDark(static_cast<unsigned>(3 + i));
            logs.AddProfile(session::CurveItem(program, static_cast<std::int32_t>(colour.Value()), false),
                            actions);
        }
        ok = Save(logs, folder + "/line_plot_log_scale.png") && ok;
    }
    {
        views::PlotFrame genes(all, s, false);
        genes.OnPlotKind(33058);
        session::ActionList actions;
        script::KProgram program = s.NewProgram();
        // One column gives one bar value for each of the 300 genes.
        program.SetSource("Column(LayerByName(\"expr\"), 3)");
        program.Run(ProgressLink());
        genes.AddProfile(
            session::CurveItem(program, static_cast<std::int32_t>(ColorRef(0, 90, 160).Value()), false),
            actions);
        ok = Save(genes, folder + "/bar_plot_many_entries.png") && ok;
    }
    {
        // Gene profiles: 300 points per array, the first array as x axis.
        const auto columns = [&](views::PlotFrame& frame, std::initializer_list<int> which) {
            // The counterpart of AddRows for columns, again with a single refresh at the end. The
            // colour follows the column number, so a column looks the same in each picture made
            // through this helper. The order of the list matters: the scatter plot takes the first
            // profile as x axis when none has been chosen.
            session::ActionList actions;
            frame.SetRefreshSuppressed(true);
            for (int j : which) {
                script::KProgram program = s.NewProgram();
                program.SetSource("Column(LayerByName(\"expr\"), " + std::to_string(j) + ")");
                program.Run(ProgressLink());
                const ColorRef colour = session::GetDefaultColourDark(static_cast<unsigned>(j));
                frame.AddProfile(session::CurveItem(program, static_cast<std::int32_t>(colour.Value()), false),
                                 actions);
            }
            frame.SetRefreshSuppressed(false);
            frame.Refresh();
        };
        views::PlotFrame scatter(all, s, false);
        scatter.OnPlotKind(views::PlotFrame::kFirstKindCommand + views::PlotFrame::kScatter);
        // Column 1 becomes the x axis, and columns 4 and 9 each give a set of points.
        columns(scatter, {1, 4, 9});
        scatter.SetCurrentEntry(12);
        ok = Save(scatter, folder + "/scatter_plot.png") && ok;

        views::PlotFrame ma(all, s, false);
        ma.OnPlotKind(views::PlotFrame::kFirstKindCommand + views::PlotFrame::kMa);
        // Written straight into the settings before the profiles are added, so that the refresh at
        // the end of the helper already takes the error bars into account.
        ma.Settings().errorBars = true;
        // Exactly two profiles, because MaPlot::GetRange picks the y axis by itself only then.
        // With a third one the plot would ask for a choice.
        columns(ma, {2, 3});
        ok = Save(ma, folder + "/ma_plot.png") && ok;

        views::PlotFrame histo(all, s, false);
        histo.OnPlotKind(views::PlotFrame::kFirstKindCommand + views::PlotFrame::kHisto);
        columns(histo, {1, 6, 12});
        ok = Save(histo, folder + "/histogram_plot.png") && ok;

        views::PlotFrame three(all, s, false);
        // Here the profiles go in first and the kind is changed afterwards, the reverse of the
        // frames above.
        columns(three, {1, 4, 9, 12});
        three.OnPlotKind(views::PlotFrame::k3DCommand);
        three.SetCurrentEntry(12);
        ok = Save(three, folder + "/plot_3d.png") && ok;
        // The commands act on the frame just saved, so the second picture has the same profiles as
        // the first.
        three.OnCommand(576);
        three.OnCommand(483);
        three.OnCommand(33099);
        ok = Save(three, folder + "/plot_3d_black_fog_spheres.png") && ok;
        // Without a 3-D window the printed picture is left out and does not count as a failure.
        if (views::Plot3DWnd* wnd = three.ThreeDWindow()) {
            QImage printed(1200, 900, QImage::Format_RGB32);
            // A new QImage has undefined pixels. The grey fill gives them a value and shows up
            // wherever RenderTo paints nothing.
            printed.fill(Qt::gray);
            {
                // The inner block ends the painter before the image is saved; a paint device
                // should not be used otherwise while a painter is active on it.
                QPainter painter(&printed);
                wnd->RenderTo(painter, 1200, 900);
            }
            ok = printed.save(folder + "/plot_3d_printed.png") && ok;
        }
    }
    {
        // The dialogs are grabbed directly, since Save takes only a PlotFrame. They keep their own
        // size and print no message on failure.
        views::LfcPropertiesDlg properties(true, s, s.FindVariable("expr"), s.FindVariable("Complete set"));
        properties.show();
        QApplication::processEvents();
        ok = properties.grab().save(folder + "/lfc_properties_dialog.png") && ok;
        views::LfcViewDlg viewer(all, "expr", true, s);
        viewer.placementSaving = false;
        viewer.show();
        QApplication::processEvents();
        ok = viewer.grab().save(folder + "/lfc_view_dialog.png") && ok;
    }
    {
        // The wizard remembers its choices; these runs keep them out of the user's settings.
        platform::Profile scratch(std::filesystem::path(folder.toStdString()) / "plot_wizard_settings.ini");
        // The store is set before the wizard is built, so its pages find the scratch settings from
        // the start.
        DialogSetting::SetStore(&scratch);
        views::PlotWizardSheet wizard(s, s.FindVariable("Complete set"), s.FindVariable("expr"));
        wizard.resize(640, 480);
        wizard.show();
        // Puts the wizard on its first page, so that the page shown and names[0] agree.
        wizard.restart();
        const char* names[] = {"type", "entries", "layer", "appearance"};
        // Each round pictures the current page and then moves on, except on the last page, which
        // has no next one. QWizard::next asks the page's validatePage first and stays where it is
        // when that returns false.
        for (int page = 0; page < 4; ++page) {
            QApplication::processEvents();
            ok = wizard.grab().save(folder + "/plot_wizard_" + names[page] + ".png") && ok;
            if (page == 0) wizard.next();
            if (page == 1) {
                // Three entries are selected after the page's picture is taken, so the picture
                // shows the page as it opens, and the following pages work with these rows.
                wizard.entries->List()->SelectRows({0, 3, 5});
                wizard.next();
            }
            if (page == 2) wizard.next();
        }
        // The store is a plain pointer to scratch, which ends with this block, so it is taken back
        // first.
        DialogSetting::SetStore(nullptr);
    }
    return ok ? 0 : 1;
}
