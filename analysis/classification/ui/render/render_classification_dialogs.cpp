// Writes a picture of each classification dialog and of a classification report into the folder given,
// for a person to look at.
#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "analysis/classification/classification_report.h"
#include "analysis/classification/knn_classifier.h"
#include "analysis/classification/ui/class_entries.h"
#include "analysis/classification/ui/classif_compl.h"
#include "analysis/classification/ui/classify_dlg.h"
#include "analysis/classification/ui/knn_dialog.h"
#include "analysis/classification/ui/neural_netw_dlg.h"
#include "analysis/classification/ui/svm_training_dlg.h"
#include "analysis/statistics/ui/stat_report_dialog.h"
#include "foundation/progress_link.h"
#include "foundation/testing/own_temp_folder.h"
#include "platform/qt/control_id.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/core/variable_record.h"
#include "script/registration/builtin_registration.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

namespace {

// Twelve probe sets over eight patients, ALL (1-4) and AML (5-8), with keys of both.
std::unique_ptr<session::Session> MakeSession() {
    // The script below calls functions such as CreateLayer by name, so the built-in ones are
    // installed before it runs.
    script::InstallBuiltinFunctions();
    auto session = std::make_unique<session::Session>();
    session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    std::ostringstream s;
    s << "CreateSession(12, 8, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
         "CreateLayer(\"expression\"); RowAddField(\"Probe\"); ColAddField(\"Patient\");";
    // Rows and fields count from 1 here. The keys run from 31317_at for row 1 (31300 + 17) to
    // 31504_at for row 12 (31300 + 204).
    for (int r = 1; r <= 12; ++r)
        s << " RowSetField(" << r << ", 1, \"" << 31300 + 17 * r << "_at\");";
    for (int c = 1; c <= 8; ++c)
        s << " ColSetField(" << c << ", 1, \"patient " << c << "\");";
    // ColGroupSetIdx counts the columns from 0, unlike ColSetField above: 0 to 3 are patients 1 to
    // 4 and go to ALL, 4 to 7 are patients 5 to 8 and go to AML.
    s << " RowSetKeyField(1); ColSetKeyField(1); ColGroupAdd(\"ALL\"); ColGroupAdd(\"AML\");"
         " integer c; for c = 0 to 3 do ColGroupSetIdx(c, \"ALL\"); for c = 4 to 7 do ColGroupSetIdx(c, \"AML\");"
         " ColSetGroupColor(1, 80, 20, 20); ColSetGroupColor(2, 20, 30, 80); 0";
    script::KProgram p = session->NewProgram();
    p.SetSource(s.str());
    // The script creates the layer, so the lookup and the values below have to wait until it has
    // run.
    p.Run(ProgressLink());
    auto* layer = static_cast<session::KLayerAccess*>(session->FindVariable("expression")->Value());
    // Fixed formulas instead of random numbers give the same data on each run. The values swing
    // around 6 by at most 1, and rows 0, 3, 6 and 9 get 1.2 more in the first four columns, which
    // sets ALL apart from AML. Row 0, column 0 becomes 6.0 + 0 + 1.2 = 7.2.
    for (std::uint32_t r = 0; r < 12; ++r)
        for (std::uint32_t c = 0; c < 8; ++c)
            layer->GetData().At(r, c) =
                KElement(static_cast<float>(6.0 + std::sin(r * 1.7 + c * 0.9) + (c < 4 && r % 3 == 0 ? 1.2 : 0.0)),
                         0.1f);
    return session;
}

} // namespace

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    QApplication app(argc, argv);
    // Without an argument the pictures go to a folder below the current directory; mkpath() also
    // creates missing parent folders.
    const QString folder = argc > 1 ? argv[1] : "pictures";
    QDir().mkpath(folder);
    std::unique_ptr<session::Session> session = MakeSession();
    script::VariableRecord* subset = session->FindVariable("Complete set");
    script::VariableRecord* layer = session->FindVariable("expression");

    KnnClassifier knn(false);
    knn.neighbours = 3;
    auto* complete = static_cast<session::KSubsetAccess*>(subset->Value());
    auto* data = static_cast<session::KLayerAccess*>(layer->Value());
    // The completion dialog, the classify dialog and the report below all show this classifier, so
    // it is trained before any of them is built.
    knn.Train(*session->GetCurrentGroups(false), data->GetData(), complete->GetSubset(),
              *session->GetTableInfo(true), ProgressLink());
    knn.fileName = "patients.CLS";

    int failures = 0;
    // Pending events are processed between showing and grabbing, so that the layout and the
    // painting are up to date in the picture. A file that cannot be written is reported and
    // counted but does not stop the others; the count decides the exit code at the end.
    const auto save = [&](QWidget& w, const char* name) {
        w.show();
        app.processEvents();
        const QString file = folder + "/" + name + ".png";
        if (!w.grab().save(file)) {
            std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
            ++failures;
        }
        w.hide();
    };
    {
        KnnDialog d(*session, subset, layer);
        save(d, "knn_dialog");
    }
    {
        NeuralNetwDlg d(*session, subset, layer);
        save(d, "neural_network_dialog");
    }
    {
        SvmTrainingDlg d(*session, subset, layer);
        save(d, "svm_training_radial");
        // click() is needed because the kernel page changes on the clicked signal, which
        // setChecked() does not send. Without it the second picture would still show the radial
        // page.
        platform::qt::FindControl<QRadioButton>(&d, SvmTrainingDlg::kIdPolynomial)->click();
        save(d, "svm_training_polynomial");
    }
    {
        ClassifCompl d(knn);
        save(d, "classification_complete");
    }
    {
        KnnClassifier loaded(false);
        // These keys are set by hand, without training. The session knows patients 1 to 8, so
        // "patient 9" and "patient 11" have no counterpart and the other three do, which gives the
        // dialog both cases to show.
        loaded.keys = {"patient 1", "patient 2", "patient 9", "patient 3", "patient 11"};
        ClassEntries d(loaded, *session->GetTableInfo(false));
        save(d, "classification_entries");
    }
    {
        ClassifyDlg d(&knn, *session, subset, layer);
        save(d, "classify_dialog");
    }
    {
        // The report of a classification of the patients with both group profiles.
        std::vector<RefTable> scores(knn.GetGroupCount());
        ClassificationReportInput input;
        input.classifier = &knn;
        input.layerName = "expression";
        input.subsetName = "Complete set";
        input.thresholdPercentage = 50.0f;
        input.entries = complete->GetSubset().Columns().Entries();
        input.table = session->GetTableInfo(false);
        // The profiles hold pointers to the elements of scores, so that vector has its full size
        // before the loop. Growing it here could move the tables and leave the earlier pointers
        // dangling. It also has to live as long as the input is used.
        for (std::size_t g = 0; g < knn.GetGroupCount(); ++g) {
            knn.ScoreEntries(scores[g], data->GetData(), complete->GetSubset(), g);
            input.profiles.push_back({knn.GetGroup(g).name, &scores[g]});
        }
        Tstatreportdialog d(nullptr, ClassificationReport(input));
        d.resize(560, 420);
        save(d, "classification_report");
    }
    return failures == 0 ? 0 : 1;
}
