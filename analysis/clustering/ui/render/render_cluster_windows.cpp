// Writes a picture of each clustering dialog and of the partition window in its three modes into the
// folder given, for a person to look at.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/clustering/ui/calc_part_dlg.h"
#include "analysis/clustering/ui/custom_simil_dlg.h"
#include "analysis/clustering/ui/dendro_calc_dlg.h"
#include "analysis/clustering/ui/part_split_dlg.h"
#include "analysis/clustering/ui/part_view.h"
#include "analysis/clustering/ui/partition_bars.h"
#include "analysis/clustering/ui/partition_frame.h"
#include "analysis/clustering/ui/tests/cluster_ui_fixture.h"
#include "foundation/testing/own_temp_folder.h"
#include "session/matrix_repr.h"
#include "session/subset.h"

namespace {

// Counts the pictures that could not be written. One failure does not stop the rest; main turns
// the count into the exit code at the end.
int failures = 0;

// The events are processed between show and grab, so that layout and pending paints are done
// before the picture is taken. The widget stays shown and belongs to the caller.
void Save(QWidget& w, const QString& file) {
    w.show();
    QApplication::processEvents();
    if (!w.grab().save(file)) {
        std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
        ++failures;
    }
}

} // namespace

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argc and argv, so argv[1] is the first
    // argument left. Without one, the folder is relative to the working directory.
    const QString folder = argc > 1 ? argv[1] : "pictures";
    QDir().mkpath(folder);
    auto session = testing_support::MakeClusterSession();
    {
        DendroCalcDlg dialog(*session, "Complete set", "expr", nullptr, true);
        Save(dialog, folder + "/cluster_analysis_398.png");
    }
    {
        CustomSimilDlg dialog(*session);
        dialog.functionName = "MySimilarity";
        dialog.extraArguments = "3, 0.5";
        Save(dialog, folder + "/custom_similarity_859.png");
    }
    {
        CalcPartDlg dialog(*session, "Complete set", "expr", nullptr, true);
        Save(dialog, folder + "/partitioning_583.png");
    }
    // The partitioning has to exist before the window is built, or there would be no split cells
    // to draw.
    testing_support::RunClusterScript(*session, "CalculatePart('Complete set', 'expr', 10, 3, 0.8, 0.05);");
    script::VariableRecord* subsetVariable = session->FindVariable("Complete set");
    const session::KSubsetAccess subset = *static_cast<session::KSubsetAccess*>(subsetVariable->Value());
    // Declared before the window, which gets its address, so that it is destroyed after it.
    session::Graph palettes;
    PartitionFrame window(true, subset, session->FindVariable("expr"), *session, &palettes);
    window.resize(760, 620);
    window.show();
    window.SetLayer(session->FindVariable("expr"));
    window.View().FitToSize();
    {
        PartSplitDlg dialog(window.Result());
        Save(dialog, folder + "/auto_split_590.png");
        PartManSplitDlg manual;
        Save(manual, folder + "/manual_split_598.png");
    }
    const char* modes[3] = {"values", "pie", "curves"};
    for (int mode = 0; mode < 3; ++mode) {
        // The three mode commands are consecutive, so the names in modes must stay in command
        // order: mode 1 is kFirstModeCommand + 1 and goes to partition_window_pie.png.
        window.SetViewMode(PartitionFrame::kFirstModeCommand + mode);
        Save(window, folder + QString("/partition_window_%1.png").arg(modes[mode]));
    }
    // A cell selected: the bars show its path, its members and the profile compared with.
    window.Result()->GetRoot()->selected = false;
    // The flags are written directly, which is why the root is cleared by hand first and Refresh
    // is called afterwards. An unsplit tree leaves nothing selected.
    if (window.Result()->GetRoot()->ChildCount() > 0) window.Result()->GetRoot()->GetChild(0)->selected = true;
    window.Refresh();
    window.OnCommand(448);
    PartInfoList info;
    info.resize(260, 160);
    info.Fill(&window);
    Save(info, folder + "/partition_information_bar.png");
    PartEntryList entries;
    entries.resize(220, 260);
    entries.SetFrame(&window);
    Save(entries, folder + "/partition_entries_bar.png");
    return failures == 0 ? 0 : 1;
}
