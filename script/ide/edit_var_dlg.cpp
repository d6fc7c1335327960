// The command list holds the programs of the variable's information record; a refill follows every edit
// and deletion, so a line never outlives its program.
#include "script/ide/edit_var_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <sstream>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/variable_info.h"
#include "script/ide/command_display.h"
#include "script/ide/edit_command_dlg.h"
#include "script/ide/variable_tree_ctrl.h"
#include "session/session.h"
#include "session/session_actions.h"

using platform::qt::SetControlId;

namespace {

const char* const kInitFazeRefusal = "You cannot change a command in the initialization-faze.";
const char* const kLastCommandRefusal =
    "You cannot delete the last command of in a variable, delete that variable instead.";

} // namespace

// Widgets are built and connected first, and the lists are filled last, because filling writes to
// the command list and the report display. The tree's first argument is the dialog itself, which
// is also the TreeNotifyTarget whose OnVariableSelected refills the commands.
EditVarDlg::EditVarDlg(session::Session& session, const std::vector<script::VariableRecord*>& variables,
                       script::VariableRecord* current, QWidget* parent)
    : ResizeDialog(parent), session_(session), current_(current) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Edit Variable");
    auto* layout = new QHBoxLayout(this);
    auto* variablesBox = new QGroupBox("Variables", this);
    SetControlId(variablesBox, kVariablesBoxId);
    auto* variablesLayout = new QVBoxLayout(variablesBox);
    tree_ = new VariableTreeCtrl(this, variablesBox);
    SetControlId(tree_, kTreeId);
    variablesLayout->addWidget(tree_);
    layout->addWidget(variablesBox, 2);

    auto* right = new QVBoxLayout;
    auto* commandsBox = new QGroupBox("Commands", this);
    SetControlId(commandsBox, kCommandsBoxId);
    auto* commandsLayout = new QVBoxLayout(commandsBox);
    commands_ = new QListWidget(commandsBox);
    SetControlId(commands_, kCommandsId);
    commands_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    commandsLayout->addWidget(commands_);
    right->addWidget(commandsBox, 1);
    auto* selectedBox = new QGroupBox("Selected Command", this);
    SetControlId(selectedBox, kSelectedBoxId);
    auto* selectedLayout = new QVBoxLayout(selectedBox);
    display_ = new QTextEdit(selectedBox);
    SetControlId(display_, kDisplayId);
    display_->setReadOnly(true);
    selectedLayout->addWidget(display_);
    right->addWidget(selectedBox, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* edit = new QPushButton("Edit >>", this);
    SetControlId(edit, kEditId);
    // A Qt dialog makes an auto-default button the default when it gets the focus. With that off
    // here and on Delete, Return in the command list still means Exit.
    edit->setAutoDefault(false);
    auto* remove = new QPushButton("Delete", this);
    SetControlId(remove, kDeleteId);
    remove->setAutoDefault(false);
    auto* exit = new QPushButton("Exit", this);
    SetControlId(exit, kExitId);
    exit->setDefault(true);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addWidget(exit);
    right->addLayout(buttons);
    layout->addLayout(right, 5);

    connect(edit, &QPushButton::clicked, this, &EditVarDlg::OnEdit);
    connect(remove, &QPushButton::clicked, this, &EditVarDlg::OnDelete);
    connect(exit, &QPushButton::clicked, this, &EditVarDlg::accept);
    // The row argument is dropped: the handler asks SelectedProgram again, which also checks that
    // the row is really selected.
    connect(commands_, &QListWidget::currentRowChanged, this, [this] { ShowSelectedCommand(); });
    resize(640, 360);

    tree_->SetVariables(variables, current_);
    FillCommands();
}

// The variable may be null; FillCommands then leaves the command list empty.
int EditVarDlg::OnVariableSelected(script::VariableRecord* variable) {
    current_ = variable;
    FillCommands();
    return 1;
}

// Rebuilds the list and programs_ together, so that row n of the list stands for programs_[n].
// Pointers from SelectedProgram dangle after this call, so callers copy the program first.
void EditVarDlg::FillCommands(const script::KProgram* keep) {
    // clear() and setCurrentRow() would each fire currentRowChanged while the rows and programs_
    // disagree. The display is brought up to date by the explicit call at the end instead.
    const QSignalBlocker quiet(commands_);
    programs_.clear();
    commands_->clear();
    // Without command lines, only the margin of 10 remains.
    extent_ = 10;
    if (!current_) return;
    const script::VariableInfo* info = session_.GetVarInfo(current_);
    if (!info) return;
    programs_ = info->writers;
    extent_ = command_display::FillCommandList(commands_, programs_);
    // With 5 programs of which the first 2 are blocked, initial is 2 and the third row is chosen.
    // When all are blocked, or there are none, initial equals the size and no row is chosen.
    std::size_t initial = 0;
    for (const script::KProgram& p : programs_)
        if (p.Info().Blocked) ++initial;
    // The first command after those of the initialization phase, when they come first; the command just
    // edited stays the one shown, as it now reads.
    int row = initial < programs_.size() ? static_cast<int>(initial) : -1;
    if (keep)
        if (const auto at = std::find(programs_.begin(), programs_.end(), *keep); at != programs_.end())
            row = static_cast<int>(at - programs_.begin());
    if (row >= 0) commands_->setCurrentRow(row);
    ShowSelectedCommand();
}

// The flag is read before the refill, and the callers pass their own copy, since the refill
// empties programs_.
bool EditVarDlg::RefusedInInitFaze(const script::KProgram& program) {
    if (!program.Info().Blocked) return false;
    FillCommands();
    platform::qt::ShowBox(this, kInitFazeRefusal, message_box::Ok);
    return true;
}

// The result points into programs_ and holds only until the next FillCommands. It is null when
// nothing is selected.
const script::KProgram* EditVarDlg::SelectedProgram() const {
    const int row = commands_->currentRow();
    // In Qt an item can be current without being selected, so the row number alone is not enough.
    if (row < 0 || row >= static_cast<int>(programs_.size()) || !commands_->item(row)->isSelected()) return nullptr;
    return &programs_[static_cast<std::size_t>(row)];
}

void EditVarDlg::ShowSelectedCommand() {
    // Without a selected command the display keeps what it shows.
    if (const script::KProgram* p = SelectedProgram()) command_display::ShowReport(display_, *p);
}

void EditVarDlg::OnEdit() {
    const script::KProgram* selected = SelectedProgram();
    if (!selected) return;
    // A copy, because both the refusal and the refill below clear the vector that selected points
    // into.
    script::KProgram program = *selected;
    if (RefusedInInitFaze(program)) return;
    // The old text has to be printed before the editor runs; the undo action gets it as the text
    // from before the edit.
    std::ostringstream old;
    program.Print(old);
    EditCommandDlg editor(program, session_, this);
    const bool edited = editor.exec() == QDialog::Accepted;
    if (edited) {
        session_.InvalidateAfter(program);
        changed = true;
        actions.push_back(std::make_shared<session::EditScriptAction>(session_, program, old.str()));
    }
    // The refill also follows a cancelled edit, and passing the program keeps its row selected. It
    // comes before the callback, so the dialog already shows the new state when others are told.
    FillCommands(&program);
    if (edited && commandsChanged) commandsChanged();
}

void EditVarDlg::OnDelete() {
    if (!current_) return;
    const script::VariableInfo* info = session_.GetVarInfo(current_);
    if (!info) return;
    // This comes before the look at the selection, so a variable with one command gives the
    // message even when no row is selected.
    if (info->writers.size() == 1) {
        platform::qt::ShowBox(this, kLastCommandRefusal, message_box::Ok);
        return;
    }
    const script::KProgram* selected = SelectedProgram();
    if (!selected) return;
    script::KProgram program = *selected;
    if (RefusedInInitFaze(program)) return;
    // The action saves what it needs to put the program back while the program is still in the session.
    auto action = std::make_shared<session::DeleteScriptAction>(session_, std::vector<script::KProgram>{program});
    session_.RemoveProgram(program);
    actions.push_back(std::move(action));
    changed = true;
    FillCommands();
    if (commandsChanged) commandsChanged();
}

// Escape ends up here too. After a change the result is Accepted, so the caller can handle it like
// Exit; without one it is Rejected.
void EditVarDlg::reject() {
    if (changed)
        QDialog::accept();
    else
        QDialog::reject();
}
