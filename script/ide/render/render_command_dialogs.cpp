// Writes a picture of each command, calculation-mode and variable dialog into the folder given, for a
// person to look at.
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <cstdio>
#include <memory>

#include "foundation/progress_link.h"
#include "foundation/testing/own_temp_folder.h"
#include "platform/qt/control_id.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "script/ide/calc_mode_dlgs.h"
#include "script/ide/edit_command_dlg.h"
#include "script/ide/edit_var_dlg.h"
#include "script/ide/failed_command_dlg.h"
#include "script/ide/var_dialogs.h"
#include "script/ide/var_list_dialogs.h"
#include "script/ide/variable_tree_ctrl.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/session.h"

namespace {

// The dialog is shown without a modal loop, and the pending events are processed so that layout
// and painting take place before the picture is grabbed. A file that cannot be written is reported
// on stderr and gives false.
bool Save(QWidget& dialog, const QString& file) {
    dialog.show();
    QApplication::processEvents();
    if (dialog.grab().save(file)) return true;
    std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
    return false;
}

// The source is set first, so the session receives the program with its text already in place.
script::KProgram Add(session::Session& s, const char* text) {
    script::KProgram p = s.NewProgram();
    p.SetSource(text);
    s.AddProgram(p);
    return p;
}

} // namespace

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? argv[1] : "pictures";
    QDir().mkpath(folder);
    // The setup source below calls functions by name, so they are installed before it runs.
    script::InstallBuiltinFunctions();
    session::Session s;
    s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram setup = s.NewProgram();
    setup.SetSource("CreateSession(3, 2, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session');"
                    "CreateLayer(\"L\"); CreateLayer(\"M\");");
    // This run creates the layers L and M, which the commands for N refer to, so it comes before
    // them.
    setup.Run(ProgressLink());
    script::VariableRecord* n = s.CreateVariable(script::GetType<session::KLayerAccess>(), "N");
    s.InstallLayer(*n);
    // Two commands assign N, the second building on the first, so the dialogs have a variable with
    // more than one writer to show.
    script::KProgram first = Add(s, "N = L * 2");
    Add(s, "N = N + M");
    n->comment = "Twice the first layer, plus the second.";
    // The results are gathered with &=, which does not short-circuit: after a failed save the
    // remaining pictures are still made, and the exit code is 1.
    bool ok = true;
    std::vector<script::VariableRecord*> all;
    // The list is taken once, after N exists, and the dialogs below share its pointers; the
    // variables must therefore outlive those blocks.
    s.ListVariables(all);
    {
        // This dialog is pictured while the initialisation phase is still open; the phase is ended
        // further down, before the third command for N is added.
        EndInitFazeDlg dialog(s);
        ok &= Save(dialog, folder + "/end_init_faze.png");
    }
    {
        ResetCalcFaze dialog;
        ok &= Save(dialog, folder + "/reset_calc_faze.png");
    }
    s.EndInitialisationPhase();
    s.SetRecalcMode(0);
    Add(s, "N = N * 3");
    {
        EditVarDlg dialog(s, all, n);
        ok &= Save(dialog, folder + "/edit_var.png");
    }
    {
        EditVarCommentDlg dialog(s, all, nullptr);
        // The dialog was given no variable to start with, so N is selected in its tree by hand.
        dialog.Tree()->setCurrentItem(dialog.Tree()->FindVariable(n));
        ok &= Save(dialog, folder + "/edit_var_comment.png");
    }
    {
        ChooseDeleteVarDlg dialog(s, all, nullptr);
        dialog.Tree()->setCurrentItem(dialog.Tree()->FindVariable(n));
        ok &= Save(dialog, folder + "/choose_delete_var.png");
    }
    {
        FailedCommandDlg dialog(first, "Error: the layers 'L' and 'M' have different sizes.", true, false);
        ok &= Save(dialog, folder + "/failed_command.png");
    }
    {
        FailedCommandDlg dialog(first, "Error: division by zero.", false, false);
        ok &= Save(dialog, folder + "/failed_command_static.png");
    }
    {
        // A command of several statements whose failure has no step of its own to undo.
        script::KProgram several = Add(s, "integer k3 = 1; layer *q = LayerByName(\"L\"); k3");
        FailedCommandDlg dialog(several, "No object of type LAYER and name nothere was not found!", true, true);
        // Called before the save so that the picture shows the dialog in this state.
        dialog.WithoutUndo();
        ok &= Save(dialog, folder + "/failed_command_without_undo.png");
    }
    {
        EditCommandDlg dialog(first, s);
        ok &= Save(dialog, folder + "/edit_command.png");
    }
    {
        // The levels are given by hand: L is the starting point at 0, and N, which is calculated
        // from L, stands one level below at 1.
        script::DependencyList list;
        list.Append(s.FindVariable("L"), 0);
        list.Append(n, 1);
        DeleteVariables dialog("L", s, list);
        ok &= Save(dialog, folder + "/delete_variables.png");
    }
    {
        script::DependencyList list;
        for (script::VariableRecord* v : all)
            list.Append(v, 0);
        LockDialog dialog(list, s);
        // The callback is set before the row is toggled, so a lock request made by the toggle
        // reaches the session's calculator.
        dialog.lockRequest = [&s](script::VariableRecord& v, bool lock) { s.script::Calculator::SetVariableLocked(v, lock); };
        dialog.ToggleRow(0);
        ok &= Save(dialog, folder + "/lock_dialog.png");
    }
    return ok ? 0 : 1;
}
