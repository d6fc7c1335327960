// The key programs run here, on the main thread, and are stored already calculated: what depends on a
// key is brought up to date by the session itself.
#include "app/workbench/key_field_commands.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>

#include "app/workbench/main_frame.h"
#include "script/core/program_builder.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/table_info.h"

namespace frame {

namespace {

// Folds a key index outside the table's fields into -1, the value that stands for the internal
// number. With three fields, 2 stays 2, while 3 becomes -1.
int CurrentKey(const KTableInfo& table) {
    const int k = table.GetKeyFieldIndex();
    return k >= 0 && k < table.GetFieldCount() ? k : -1;
}

// Entry 0 is the internal number, so field f sits at entry f + 1. A key of 2 selects entry 3, and
// a table without a key selects entry 0. OnSetKeyField subtracts the 1 again.
void FillChoices(QComboBox& box, const KTableInfo& table) {
    box.addItem("Internal number");
    for (int f = 0; f < table.GetFieldCount(); ++f) box.addItem(QString::fromStdString(table.GetField(f).title));
    box.setCurrentIndex(CurrentKey(table) + 1);
}

} // namespace

// A choice is a field index, or -1 for the internal number. Returns how many axes got a new key
// program: 0, 1 or 2.
int SetKeyFields(CMainFrame& frame, int rowChoice, int columnChoice) {
    Session& session = frame.GetSession();
    std::vector<script::KProgram> added;
    const auto axis = [&](bool rows, int choice, const char* function) {
        const KTableInfo& table = *session.GetTableInfo(rows);
        // An out-of-range or unchanged choice adds no program, so accepting the dialog untouched
        // leaves no undo step.
        if (choice < -1 || choice >= table.GetFieldCount() || choice == CurrentKey(table)) return;
        script::KProgram program = session.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction(function);
        // The script function gets the choice shifted by one: -1 is passed as 0, field 0 as 1.
        builder.PushInt(choice + 1);
        if (!builder.Finish()) return;
        // A failing run is shown by the session; that axis adds nothing.
        if (!session.RunProgramNow(program)) return;
        if (!session.AddProgram(program)) return;
        // Set after the run above has succeeded and the session has taken the program, so the
        // stored program counts as calculated.
        program.Info().UpToDate = true;
        added.push_back(program);
    };
    axis(true, rowChoice, "RowSetKeyField");
    axis(false, columnChoice, "ColSetKeyField");
    // Both axes go into a single action, so changing the two keys together is one undo step.
    if (!added.empty()) session.RecordAction(std::make_shared<NewScriptAction>(session, added));
    frame.UpdateCommandUI();
    return static_cast<int>(added.size());
}

void OnSetKeyField(CMainFrame& frame) {
    Session& session = frame.GetSession();
    QDialog dialog(&frame);
    dialog.setObjectName("303");
    dialog.setWindowTitle("Set Keys");
    auto* layout = new QFormLayout(&dialog);
    auto* rows = new QComboBox(&dialog);
    rows->setObjectName("1069");
    FillChoices(*rows, *session.GetTableInfo(true));
    auto* columns = new QComboBox(&dialog);
    columns->setObjectName("1070");
    FillChoices(*columns, *session.GetTableInfo(false));
    layout->addRow("Rows", rows);
    layout->addRow("Columns", columns);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return;
    SetKeyFields(frame, rows->currentIndex() - 1, columns->currentIndex() - 1);
}

} // namespace frame
