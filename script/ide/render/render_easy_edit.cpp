// Writes a PNG of the Expression Builder, the function-storing dialog and the variable lists on a small
// session, rendered offscreen, so that a person can look at them: render_easy_edit [folder].
#include <filesystem>
#include <iostream>
#include <string>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "foundation/progress_link.h"
#include "foundation/testing/own_temp_folder.h"
#include "script/core/function_category.h"
#include "script/core/program.h"
#include "script/core/type_registry.h"
#include "script/core/variable_info.h"
#include "script/ide/cust_func_dlg.h"
#include "script/ide/easy_edit.h"
#include "script/ide/func_tree_ctrl.h"
#include "script/ide/list_ctrls.h"
#include "script/ide/variable_tree_ctrl.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace {
// Relative to the working directory; a first command-line argument replaces it before the folder
// is created.
std::filesystem::path g_folder = "easy-edit-pictures";
// Raised by a picture that could not be written and read at the end of main, so one failure leaves
// the other pictures to be made and still gives exit code 1.
bool g_failed = false;

void Save(QWidget& w, const std::string& name) {
    w.show();
    // Layout and paint events queued by show() run here, before grab() draws the widget into the
    // picture.
    QApplication::processEvents();
    const auto file = g_folder / (name + ".png");
    if (!w.grab().save(QString::fromStdString(file.string()))) {
        std::cerr << "could not write " << file << "\n";
        g_failed = true;
    } else {
        std::cout << file.string() << "\n";
    }
    w.hide();
}

// Opens the first two levels, so the picture shows leaves.
void OpenTop(QTreeWidget& tree) {
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        tree.topLevelItem(i)->setExpanded(true);
        // All top-level items open, but only the first one also opens its first child.
        if (i == 0 && tree.topLevelItem(i)->childCount() > 0)
            tree.topLevelItem(i)->child(0)->setExpanded(true);
    }
}
} // namespace

int main(int argc, char** argv) {
    // What Qt and the windows put in the temporary folder goes with the program.
    testing_support::UseOwnTempFolder();
    // Qt needs the application object before the first widget is built, so this comes ahead of all
    // dialogs and lists.
    QApplication app(argc, argv);
    if (argc > 1) g_folder = argv[1];
    std::filesystem::create_directories(g_folder);
    script::InstallBuiltinFunctions();
    session::Session session;
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram fill = session.NewProgram();
    // The layer "expression" and the set "Complete set" are looked up again by name for the
    // dependencies list, so a renaming here must be repeated there.
    fill.SetSource(R"(CreateSession(8, 4, "Gene", "Array"); MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expression"); CreateLayer("intensity"); RowAddField("Name");)");
    fill.Run(ProgressLink());
    session.CreateVariable(script::GetType<int>(), "count");
    session.CreateVariable(script::GetType<std::string>(), "label");
    script::KProgram values = session.NewProgram();
    // The variable is created before this program runs, so the assignment finds it; "label" gets
    // no value here.
    values.SetSource("count = 3;");
    session.AddProgram(values);
    session.RunProgramNow(values);

    {
        KEasyEdit d(session, nullptr);
        // The bracket after log is left open on purpose of the picture: the builder is shown
        // holding an unfinished expression, which is never run here.
        d.expression = "'expression' * 2 + log(";
        // Shown before its trees are opened; the show() inside Save then does nothing on the
        // visible window. The enclosing block destroys each widget before the next one is built.
        d.show();
        OpenTop(*d.VariableTree());
        OpenTop(*d.FunctionTree());
        Save(d, "expression_builder");
    }
    {
        KEasyEditCompile d(session, script::GetType<std::string>());
        d.expression = "substring('label', 1, 3)";
        d.show();
        d.VariableTree()->expandAll();
        OpenTop(*d.FunctionTree());
        Save(d, "expression_builder_strings");
    }
    {
        CustFuncDlg3 d(&session.UserScope());
        d.signature = "float Twice(float 'x')";
        d.help = "Doubles a value.";
        d.SetCategories({script::Category(script::kCategoryMathematics)});
        Save(d, "storing_function");
    }
    {
        VarListCtrl list;
        list.InitColumns();
        list.SetVariables(&session.VariableScope());
        list.resize(480, 240);
        Save(list, "variable_list");
    }
    {
        DependenciesListCtrl list;
        // The columns are bit flags, joined with "or" into one choice.
        list.SetColumns(dependency_columns::Level | dependency_columns::Time | dependency_columns::Script |
                        dependency_columns::LockIcon | dependency_columns::UndeletableIcon);
        script::DependencyList rows;
        rows.Append(session.FindVariable("count"), 0);
        rows.Append(session.FindVariable("expression"), 1);
        rows.Append(session.FindVariable("Complete set"), 1);
        // The lookup can give null, hence the test. The lock is set before the list receives its
        // rows, so that the lock column has a locked variable to show.
        if (script::VariableInfo* info = session.GetVarInfo(session.FindVariable("count")))
            info->locked = true;
        list.SetVariables(rows, &session);
        list.resize(520, 140);
        Save(list, "dependencies_list");
    }
    return g_failed ? 1 : 0;
}
