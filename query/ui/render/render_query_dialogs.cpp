// Writes a picture of each query dialog into the folder given, for a person to look at.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <cstdio>
#include <memory>

#include "foundation/progress_link.h"
#include "foundation/testing/own_temp_folder.h"
#include "platform/qt/control_id.h"
#include "query/additional_queries.h"
#include "query/ui/additional_query_dlg.h"
#include "query/ui/profile_to_query_dlg.h"
#include "query/ui/query_dialog.h"
#include "query/ui/query_pages.h"
#include "query/ui/render/render_query_builder.h"
#include "query/ui/select_advanced_dlg.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace {

// Saves a picture of each query dialog as a PNG in the folder named by the first argument, or in
// "pictures" when there is none. One scripted session serves the dialogs opened here, and it
// outlives them because each is confined to its own block. The builder's pictures come last, over
// a session of their own. The exit code is 0 only if every picture was saved.
bool Save(QWidget& widget, const QString& file) {
    widget.show();
    QApplication::processEvents();
    if (widget.grab().save(file)) return true;
    std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
    return false;
}

std::unique_ptr<session::Session> MakeSession() {
    script::InstallBuiltinFunctions();
    auto session = std::make_unique<session::Session>();
    session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram program = session->NewProgram();
    program.SetSource(R"(CreateSession(4, 3, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
SetDataVal(l, 1, 1, -2); SetDataVal(l, 2, 2, 3); SetDataVal(l, 3, 3, 1.5); SetDataErr(l, 4, 1, 0.5);
RowAddField("Name"); RowAddField("Description");
)");
    program.Run(ProgressLink());
    // Made current after the script has created them: with no view given, the query pages take
    // their layer and subset from the session.
    session->SetCurrentLayer(session->FindVariable("expr"));
    session->SetCurrentSubset(session->FindVariable("Complete set"));
    return session;
}

} // namespace

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? argv[1] : "pictures";
    // The result isn't checked; if the folder can't be made, saving the pictures fails and is
    // reported there.
    QDir().mkpath(folder);
    bool ok = true;
    {
        ProfileToQueryDlg dialog("Column(LayerByName(\"expr\"), ColIndex(\"a1\"))");
        platform::qt::FindControl<QComboBox>(&dialog, ProfileToQueryDlg::kComparisonId)->setEditText(">=");
        platform::qt::FindControl<QLineEdit>(&dialog, ProfileToQueryDlg::kValueId)->setText("1.5");
        ok = Save(dialog, folder + "/profile_to_query.png") && ok;
    }
    auto session = MakeSession();
    // Added to the shared list before the additional queries dialog is built, so there is an entry
    // for it to show.
    RowAdditionalQueries().push_back(
        {"return \"TrivialQuery()\"", "Everything", "Selects every gene.\r\nA module's example."});
    {
        QueryDialog dialog(true, *session, nullptr, "Gene Query");
        // These set the pages' fields, not their controls; a page shows its fields again at every
        // opening.
        dialog.FieldPage().text = "kinase";
        dialog.StatisticsPage().expression = "not(RowValueQuery('Complete set','expr',0,5,1))";
        const char* names[] = {"field", "value", "error", "pattern", "fold_change", "statistics"};
        // The loop index picks both the page and its file name, so names must keep the page order:
        // page 0 gives query_dialog_field.png, page 5 query_dialog_statistics.png.
        for (int page = 0; page < 6; ++page) {
            dialog.lastPage = page;
            // Hiding makes the show() in Save a new opening, so the dialog can take up the
            // lastPage just set.
            dialog.hide();
            ok = Save(dialog, folder + "/query_dialog_" + names[page] + ".png") && ok;
        }
    }
    {
        AddionalQueryDlg dialog(true, *session);
        ok = Save(dialog, folder + "/additional_queries.png") && ok;
    }
    {
        SelectAdvanced dialog(*session, nullptr);
        dialog.expression = "RowValueQuery('Complete set','expr',-1,2,0)";
        ok = Save(dialog, folder + "/select_advanced.png") && ok;
    }
    // Called before ok is tested, so the builder's pictures are made even when one above failed.
    ok = RenderQueryBuilderPictures(folder) && ok;
    return ok ? 0 : 1;
}
