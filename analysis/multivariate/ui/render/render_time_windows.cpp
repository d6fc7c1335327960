// Writes a picture of the time analysis dialog (with and without a pattern, and its pattern editor) and of
// the time analysis window of the genes into the folder given, for a person to look at.
#include <QApplication>
#include <QPushButton>
#include <cmath>
#include <cstdio>

#include "analysis/multivariate/ui/render/render_support.h"
#include "analysis/multivariate/ui/time_ana_calc_dlg.h"
#include "analysis/multivariate/ui/time_ana_frame.h"
#include "foundation/testing/own_temp_folder.h"
#include "platform/qt/control_id.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/table_info.h"
#include "views/plots/pattern_matching_dlg.h"

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    QApplication app(argc, argv);
    const QString folder = render_support::StartPictures(argc, argv);
    views::RegisterPatternEditors();
    session::Session session;
    // 60 genes sampled at 12 times over a day; each peaks once, at one of five hours, with noise.
    const int genes = 60, arrays = 12;
    const bool made = render_support::MakeSession(session, genes, arrays, [](int r, int c) {
        const double hour = 2.0 * c;
        const double centre = 6.0 + 2.5 * (r % 5);
        return 3.0 * std::exp(-(hour - centre) * (hour - centre) / 18.0) + 0.25 * std::sin(r * 12.9898 + c * 78.233);
    });
    if (!made) return 1;
    session::KTableInfo& times = *session.GetTableInfo(false);
    times.SetHasTimes(true);
    for (int c = 0; c < arrays; ++c) times.SetTime(static_cast<std::size_t>(c), 2 * 3600 * c);
    if (session::KSelection* selection = session.GetSelection(true)) selection->Toggle(2);

    {
        TimeAnaCalcDlg dialog(true, session, "Complete set", "expr");
        render_support::Save(dialog, folder + "/time_dialog_714_empty.png");
        dialog.ChosenEditor()->Show(&dialog);
        auto* editor = dialog.findChild<views::PatternQueryEditDlg*>();
        if (editor) {
            editor->OnSelectionToPattern();
            editor->resize(760, 520);
            render_support::Save(*editor, folder + "/time_pattern_editor_521.png");
            editor->hide();
        }
        render_support::Save(dialog, folder + "/time_dialog_714.png");
    }
    if (!render_support::RunText(
            session,
            "CalculateTimeShift('Complete set', LayerByName(\"expr\"), Row(LayerByName(\"expr\"), 3))"))
        return 1;
    script::VariableRecord* subsetVariable = session.FindVariable("Complete set");
    const session::KSubsetAccess subset = *static_cast<session::KSubsetAccess*>(subsetVariable->Value());
    TimeAnaFrame window(true, subset, session.FindVariable("expr"), session);
    window.resize(820, 520);
    session::ActionList actions;
    window.SetLayer(session.FindVariable("expr"), actions);
    render_support::Save(window, folder + "/time_window.png");
    std::printf("%s\n", render_support::Failures() ? "some pictures failed" : "done");
    return render_support::Failures() || window.Profiles().Size() != 2 ? 1 : 0;
}
