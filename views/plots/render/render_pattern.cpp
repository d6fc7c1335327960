// Writes pictures of the time plot, the pattern editor and the arrange sheet's "By Pattern" page into the
// folder given, for a person to look at.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "dialogs/entries/arrange_pattern_page.h"
#include "dialogs/entries/arrange_sheet.h"
#include "foundation/progress_link.h"
#include "foundation/testing/own_temp_folder.h"
#include "platform/qt/control_id.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/curve_list.h"
#include "session/default_colours.h"
#include "session/session.h"
#include "session/table_info.h"
#include "views/plots/pattern_matching_dlg.h"
#include "views/plots/plot_frame.h"

namespace {

// 40 genes over 8 time points: a rise and fall whose peak moves with the gene.
const char* kSession = R"(CreateSession(40, 8, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
integer i, j;
for i = 1 to 40 do {
    for j = 1 to 8 do {
        SetDataVal(l, i, j, 2 * Sin(0.4 * j + 0.15 * i) + 0.05 * i);
        SetDataErr(l, i, j, 0.2 + 0.05 * Modulo(i + j, 3));
    }
}
)";

// Runs the source at once in a new program of the session and hands that program back by value.
// Callers either keep it as a profile or a pattern, or drop it, as main does with kSession, which
// is run only for what it changes in the session.
script::KProgram Run(session::Session& s, const std::string& source) {
    script::KProgram p = s.NewProgram();
    p.SetSource(source);
    p.Run(ProgressLink());
    return p;
}

// Shows the widget and lets Qt deliver the waiting layout and paint events before the grab, so the
// picture has the final sizes. A failed write is reported and returned as false, not thrown.
bool Save(QWidget& w, const QString& file) {
    w.show();
    QApplication::processEvents();
    if (!w.grab().save(file)) {
        std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? argv[1] : "pictures";
    QDir().mkpath(folder);
    // Has to come before the first script, since kSession already calls functions such as
    // CreateSession and Sin.
    script::InstallBuiltinFunctions();
    views::RegisterPatternEditors();
    session::Session s;
    s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    Run(s, kSession);
    // Uneven sampling over three days: hours 0, 2, 4, 8, 12, 24, 48 and 72.
    session::KTableInfo* columns = s.GetTableInfo(false);
    // The times are handed over in seconds: hour 2 becomes 7200 and hour 72 becomes 259200.
    columns->SetHasTimes(true);
    const int hours[8] = {0, 2, 4, 8, 12, 24, 48, 72};
    for (std::size_t j = 0; j < 8; ++j)
        columns->SetTime(j, hours[j] * 3600);
    // The script creates the complete set, so this dereference must stay after the run of
    // kSession.
    const session::KSubsetAccess& all = *s.CompleteSet();
    bool ok = true;
    {
        views::PlotFrame time(all, s, true);
        time.OnPlotKind(views::PlotFrame::kFirstKindCommand + views::PlotFrame::kTime);
        session::ActionList actions;
        // Takes rows 5, 10, 15 and 20. The loop counter, not the row number, picks the default
        // colour.
        for (int i = 1; i <= 4; ++i) {
            const ColorRef colour = session::GetDefaultColourDark(static_cast<unsigned>(i));
            time.AddProfile(
                session::CurveItem(Run(s, "Row(LayerByName(\"expr\"), " + std::to_string(i * 5) + ")"),
                                   static_cast<std::int32_t>(colour.Value()), false),
                actions);
        }
        time.SetCurrentEntry(3);
        time.resize(860, 540);
        // Save stands before "&& ok" so that an earlier failure does not skip this picture through
        // short-circuiting.
        ok = Save(time, folder + "/time_plot.png") && ok;
    }
    {
        views::PatternMatchingDlg dialog(all, "expr", s, true);
        // The two vectors agree at every odd place (0, 1, 2, 1.5, 0.5, 0, -0.5, -1) and differ
        // only in some of the numbers between.
        dialog.TakePrograms(
            Run(s, "MakeVector(0, 0.5, 1, 0.8, 2, 0.5, 1.5, 0.4, 0.5, 1, 0, 0.3, -0.5, 0.5, -1, 0.6)"),
            Run(s, "MakeVector(0, 0.3, 1, 0.4, 2, 1, 1.5, 0.4, 0.5, 0.5, 0, 0.3, -0.5, 0.2, -1, 0.6)"));
        dialog.manual = true;
        dialog.SelectPoint(2);
        dialog.Refresh();
        ok = Save(dialog, folder + "/pattern_matching.png") && ok;
        // Same dialog, same pattern: only the renderer changes, and Refresh runs again before the
        // second grab.
        dialog.Plot().SetRenderer(1);
        dialog.Refresh();
        ok = Save(dialog, folder + "/pattern_matching_time.png") && ok;
    }
    {
        Arrangesheet sheet(true, -1, s, *s.CompleteSet(), "expr", "Arrange Gene", nullptr, 3);
        sheet.show();
        sheet.resize(560, 440);
        QApplication::processEvents();
        // The cast is not checked at run time, so index 3 must remain the ArrangePage4 page if
        // pages are added or reordered.
        auto* page = static_cast<ArrangePage4*>(sheet.PageAt(3));
        page->OnEditPattern();
        // The editor is looked up as a child of the page. If none is found, the picture is still
        // taken, without a pattern.
        if (auto* editor = page->findChild<views::PatternQueryEditDlg*>()) {
            editor->TakePrograms(Run(s, "Row(LayerByName(\"expr\"), 10)"),
                                 Run(s, "Row(LayerByName(\"expr\"), 10)"));
            editor->manual = false;
            editor->Refresh();
            // Leaves the editor through its own button, as a user would, so the button's handler
            // runs before the sheet is pictured.
            platform::qt::FindControl<QPushButton>(editor, views::PatternMatchingDlg::kExitId)->click();
        }
        ok = Save(sheet, folder + "/arrange_by_pattern.png") && ok;
    }
    return ok ? 0 : 1;
}
