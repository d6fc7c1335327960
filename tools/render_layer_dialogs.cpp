// Writes a PNG of each Layer menu dialog and its neighbours on a small session, rendered offscreen, so that a
// person can look at them: render_layer_dialogs [folder] (default "layer-dialog-pictures").
#include <filesystem>
#include <iostream>
#include <string>

#include <QApplication>
#include <QWidget>

#include "dialogs/layer/annotation_dlgs.h"
#include "dialogs/layer/calc_time_dlg.h"
#include "dialogs/layer/clip_dlgs.h"
#include "dialogs/layer/rank_lowess_dlgs.h"
#include "dialogs/layer/session_object_dlgs.h"
#include "dialogs/layer/standard_dlgs.h"
#include "foundation/progress_link.h"
#include "foundation/testing/own_temp_folder.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

using session::Session;

namespace {
// Used unless the program gets a folder as its first argument.
std::filesystem::path g_folder = "layer-dialog-pictures";
// Set by a failed write and not reset, so that the exit code covers the whole run.
bool g_failed = false;

// Shows the dialog without running it modally, so no user has to close it. Pending events are
// handled before the grab, so that the picture has the finished layout.
void Save(QWidget& w, const std::string& name) {
    w.show();
    QApplication::processEvents();
    const auto file = g_folder / (name + ".png");
    if (!w.grab().save(QString::fromStdString(file.string()))) {
        std::cerr << "could not write " << file << "\n";
        g_failed = true;
    } else {
        std::cout << file.string() << "\n";
    }
    // Takes the dialog off the screen before the next one is built.
    w.hide();
}
} // namespace

// First builds a small session for the dialogs to read, then makes one dialog per block. The
// dialogs are only shown and none is accepted by this code.
int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    QApplication app(argc, argv);
    if (argc > 1) g_folder = argv[1];
    std::filesystem::create_directories(g_folder);
    // Has to precede the fill program, which is made up of calls to script functions such as
    // CreateSession and CreateLayer.
    script::InstallBuiltinFunctions();
    Session session;
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram fill = session.NewProgram();
    // A raw string, so the script's quotes need no escaping. It makes a session of 8 by 4 with two
    // layers and sets two values; the names expression and Complete set are looked up again below.
    fill.SetSource(R"(CreateSession(8, 4, "Gene", "Array"); MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expression"); CreateLayer("intensity"); RowAddField("Name"); RowAddField("Print tip");
layer *l = LayerByName("expression"); SetDataVal(l, 1, 1, -2); SetDataVal(l, 3, 2, 4);)");
    fill.Run(ProgressLink());
    // Possible only after the run, because the layer and the subset are variables that the script
    // creates.
    session.SetCurrentLayer(session.FindVariable("expression"));
    session.SetCurrentSubset(session.FindVariable("Complete set"));

    {
        KClipValueDlg d(session, 0.1f, 2.0f);
        // Filled in before saving, since Save shows the dialog and takes its picture in one go.
        d.targetName = "Layer_1";
        Save(d, "clip_values");
    }
    {
        ClipErrorDlg d(session, 1.0f, 0.0f);
        d.targetName = "Layer_1";
        Save(d, "clip_errors");
    }
    {
        StandardRowDlg d(session);
        d.targetName = "Layer_1";
        Save(d, "normalize_rows");
    }
    {
        StandardColDlg d(session);
        d.targetName = "Layer_1";
        Save(d, "normalize_columns");
    }
    {
        ImputeMissingDlg d(session);
        d.targetName = "Layer_1";
        Save(d, "impute");
    }
    {
        RankDlg d(session);
        d.targetName = "Layer_1";
        Save(d, "rank");
    }
    {
        LowessDlg d(session);
        d.targetName = "Layer_1";
        Save(d, "lowess");
    }
    {
        DiscardDlg d("expression", session);
        Save(d, "discard");
    }
    {
        KNewLayerDlg d(session);
        d.targetName = "Layer_1";
        Save(d, "new_layer");
    }
    {
        KSubsetDialog d(session);
        d.name = "Subset_1";
        Save(d, "new_subset");
    }
    {
        KSetKeyDlg d(session);
        Save(d, "set_keys");
    }
    {
        std::vector<script::KProgram> programs;
        for (const char* text : {"float a = 1;", "float b = 2;"}) {
            script::KProgram p = session.NewProgram();
            p.SetSource(text);
            // Entered by hand because these programs are never run here and so have no measured
            // time.
            p.Info().ExecutionTime = 123456000;
            programs.push_back(p);
        }
        CalcTimeDlg d(programs, session);
        Save(d, "calculation_time");
    }
    {
        import::ExperimentDesign design;
        import::Format format;
        // The dialog gets the address of the local format, which is declared before it and
        // therefore destroyed after it.
        TafDlg d(design, &format, nullptr);
        Save(d, "annotation_file");
    }
    {
        // Works on the gene table, to which the fill script added the fields Name and Print tip.
        EditPatternDlg d(*session.GetTableInfo(true), 0, 1.0f, 1.5f, 0.5f);
        Save(d, "pattern_values");
    }
    // The remaining pictures are still written after a failure; only the exit code tells of it.
    return g_failed ? 1 : 0;
}
