// Writes pictures of script-built dialogs: every control kind in one dialog, and a dialog with its own
// buttons.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <cstdio>

#include "foundation/testing/own_temp_folder.h"
#include "script/builtins/family_registration.h"
#include "script/core/tests/script_test_support.h"
#include "script/runtime/print_functions.h"
#include "script/runtime/time_functions.h"
#include "script/ui/interact_script_dlg.h"
#include "script/ui/script_dialog_window.h"
#include "script/ui/script_print_host.h"

namespace {

// Instead of waiting for a person, the host photographs the window and closes it.
class PictureHost : public quon::ScriptDialogHost {
public:
    // The file name is copied into the host, and Show reads it only when the script reaches
    // DlgShow.
    explicit PictureHost(QString file) : file_(std::move(file)) {}
    // The window is shown without a parent and without an event loop of its own, so the call
    // returns as soon as the picture is saved. The 2 is the result that QtScriptDialogHost gives
    // for Cancel; accept and OnButton never run here, so no answers go back to the script.
    int Show(quon::Tvql_internal_dialog& dialog) override {
        quon::TvqlDialog window(dialog, nullptr);
        window.show();
        // Delivers the pending show, layout and paint events, so that the picture has the window
        // in its finished state.
        QApplication::processEvents();
        ok_ = window.grab().save(file_);
        return 2;
    }
    // Stays false when the script ends or throws before DlgShow, so Render reports that as a
    // failure too.
    bool ok_ = false;

private:
    QString file_;
};

bool Render(const QString& file, const std::string& script) {
    testing_support::ScriptEnvironment env;
    script::RegisterNamedConstants(env.builtins);
    script::RegisterDialogFunctions(env.builtins);
    script::RegisterTimeFunctions(env.builtins);
    PictureHost host(file);
    // The host lives on this function's stack, so the previous one has to be put back before
    // returning. That is done after the catch, which makes it happen for a script error as well.
    quon::ScriptDialogHost* previous = quon::SetScriptDialogHost(&host);
    try {
        env.Run(script);
    } catch (const std::exception& e) {
        // A script error is only printed here; the result still depends on whether a picture was
        // saved.
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), e.what());
    }
    quon::SetScriptDialogHost(previous);
    std::printf("%s %s\n", host.ok_ ? "wrote" : "FAILED", qPrintable(file));
    return host.ok_;
}

// A screen job's page in the preview, photographed once shown.
bool RenderPreview(const QString& file) {
    testing_support::ScriptEnvironment env;
    script::RegisterNamedConstants(env.builtins);
    script::RegisterPrintFunctions(env.builtins);
    script::ScopedScriptPrintHost host;
    bool ok = false;
    // The hook catches ok by reference and is given the preview dialog. It has to close the dialog
    // itself with accept, after the picture is taken, as nobody is there to press a button.
    host.Get().SetPreviewHook([&](QDialog* preview) {
        QApplication::processEvents();
        ok = preview->grab().save(file);
        preview->accept();
    });
    try {
        // The page imitates a small report. The filled bars end at y 359, one unit above the axis
        // drawn at y 360, and the three polygon points form a triangle that PrnPolygonDraw then
        // fills.
        env.Run("PrnStartScreen(600, 400); PrnFillRect(0, 0, 599, 40, 20, 40, 80); "
                "PrnTextstyle(\"Arial-Bold\", 22, 0, 100, 100, 100); PrnText(20, 28, \"Expression report\"); "
                "PrnTextstyle(\"Arial\", 14, 0, 0, 0, 0); PrnText(20, 70, \"Genes above the threshold\"); "
                "PrnTextRight(580, 70, \"3 of 12\"); PrnLinestyle(2, 0, 0, 0); PrnMoveto(40, 360); "
                "PrnLineto(560, 360); PrnMoveto(40, 360); PrnLineto(40, 100); "
                "PrnFillRect(80, 200, 140, 359, 100, 50, 0); PrnFillRect(180, 140, 240, 359, 0, 50, 100); "
                "PrnFillRect(280, 260, 340, 359, 30, 70, 30); PrnLinestyle(1, 0, 0, 0); "
                "PrnCircle(460, 220, 50, 90, 20, 20); PrnPolygonPoint(400, 340); PrnPolygonPoint(520, 340); "
                "PrnPolygonPoint(460, 290); PrnPolygonDraw(100, 80, 0); PrnEnd()");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), e.what());
    }
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

bool RenderInteractScript(const QString& file) {
    // The menus are declared before the dialog and so are destroyed after it; the dialog is given
    // plain pointers to their actions.
    QMenu fileMenu("&File"), editMenu("&Edit");
    fileMenu.addAction("&New");
    fileMenu.addAction("&Open...");
    fileMenu.addAction("E&xit");
    editMenu.addAction("&Copy");
    script::InteractScriptDlg dialog({{fileMenu.menuAction(), editMenu.menuAction()}}, nullptr);
    // Child widgets are found by their control number as object name; 1008 is kModuleId, the
    // module name field.
    dialog.findChild<QLineEdit*>("1008")->setText("Normalise.mod");
    // The path names an item that the File menu above does not hold, while the second argument
    // names its existing E&xit entry. Each doubled backslash in the literals is a single
    // separator.
    dialog.RestoreMenuChoice("&File\\Run normalisation", "\\E&xit");
    dialog.show();
    QApplication::processEvents();
    const bool ok = dialog.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

// The first argument names the folder for the pictures; without it they go to "pictures" under the
// working directory. The exit code is 0 only when all four pictures were written.
int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pictures");
    QDir().mkpath(dir);
    // One dialog with the control kinds and their starting values: "multi" holds two TAB-separated
    // items, so two rows are marked, and "node" is the TAB-joined path of a tree item. The three
    // integers after the title-like texts are never answers, since the host closes the window
    // unanswered.
    bool ok = Render(dir + "/script_dialog_controls.png",
                     "DIALOG d; string name = \"Ada\"; string pw = \"secret\"; string notes = \"Line one\"; "
                     "integer log = 1; string sel = \"beta\"; string multi = \"alpha\" + tab + \"gamma\"; "
                     "string drop = \"gamma\"; string radio = \"beta\"; string node = \"Samples\" + tab + \"Liver\"; "
                     "TIME t; TmFill(t, 2004, 2, 29, 13, 5, 9); "
                     "string items = \"alpha\" + tab + \"beta\" + tab + \"gamma\"; "
                     "DlgAddFrame(d, \"Person\", 10, 10, 300, 150); "
                     "DlgAddText(d, \"Name:\", 20, 30, 80, 20); DlgAddEdit(d, name, 100, 28, 200, 22); "
                     "DlgAddText(d, \"Password:\", 20, 60, 80, 20); DlgAddPassword(d, pw, 100, 58, 200, 22); "
                     "DlgAddEdit(d, notes, 100, 88, 200, 60); "
                     "DlgAddCheck(d, \"Write a log\", log, 20, 170, 200, 20); "
                     "DlgAddList(d, items, sel, 20, 200, 120, 70, \"LIST\"); "
                     "DlgAddList(d, items, multi, 160, 200, 120, 70, \"MULTI\"); "
                     "DlgAddList(d, items, drop, 20, 285, 120, 24, \"DROP\"); "
                     "DlgAddList(d, items, radio, 20, 320, 270, 22, \"RADIOHOR\"); "
                     "DlgAddTree(d, \"<Branch>Samples<Branch>Liver</Branch><Branch>Lung</Branch>"
                     "<Branch>Controls</Branch></Branch>\", node, 330, 10, 160, 150); "
                     "DlgAddRect(d, 330, 170, 60, 30, 100, 50, 0); DlgAddRect(d, 400, 170, 60, 30, 0, 40, 90); "
                     "DlgAddDate(d, t, 20, 355, 270, 24); "
                     "DlgAddBitmap(d, \"missing.tif\", \"BORDER\", 330, 210, 160, 100); "
                     "DlgShow(d, \"Script dialog\", 520, 440)");
    // Render stands to the left of && so that it is always called; with ok first, one failed
    // picture would keep the later ones from being written. This dialog has its own buttons and
    // therefore shows no OK or Cancel.
    ok = Render(dir + "/script_dialog_buttons.png",
                "DIALOG d; DlgAddText(d, \"Save the changes?\", 20, 20, 260, 20); "
                "DlgAddButton(d, \"Save\", 10, 20, 60, 80, 25); DlgAddButton(d, \"Discard\", 20, 110, 60, 80, 25); "
                "DlgShow(d, \"Question\", 300, 130)") && ok;
    ok = RenderInteractScript(dir + "/interact_script_dialog.png") && ok;
    ok = RenderPreview(dir + "/script_print_preview.png") && ok;
    return ok ? 0 : 1;
}
