// Neither dialog changes the session: the main frame switches the mode after they ended.
#include "script/ide/calc_mode_dlgs.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/qt/control_id.h"
#include "script/ide/command_display.h"
#include "script/ide/variable_tree_ctrl.h"
#include "session/session.h"

using platform::qt::SetControlId;

namespace {

// Builds the two calculation mode dialogs, which share this button row. EndInitFazeDlg lays out
// its texts and lists, then fills them once from the session, so later changes there do not show.
// ResetCalcFaze carries its answer in choice: showEvent sets the radio buttons from it and accept
// writes it back, so a cancelled dialog leaves it untouched.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    SetControlId(box->button(QDialogButtonBox::Ok), 1);
    SetControlId(box->button(QDialogButtonBox::Cancel), 2);
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    // The box only emits signals; without these connections its buttons would not close the
    // dialog.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

// The session is held by reference and must outlive the dialog.
EndInitFazeDlg::EndInitFazeDlg(session::Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Dynamic Calculation");
    auto* layout = new QVBoxLayout(this);
    auto* what = new QLabel("Enabling Dynamic Calculation means that you will be able to:\n - Create calculation "
                            "templates for later reuse on different data\n - Answer \"what-if\" questions by "
                            "consistently tracking changes through your session",
                            this);
    // The dialog's width is fixed, so the long text has to wrap to fit.
    what->setWordWrap(true);
    layout->addWidget(what);
    auto* backup = new QLabel("Your work up till now will be backuped and will serve as a starting point for any "
                              "recalculation: this is the initialization part of the session.\n A detailed "
                              "report of this backup is given below.",
                              this);
    backup->setWordWrap(true);
    layout->addWidget(backup);
    auto* lists = new QHBoxLayout;
    auto* variablesBox = new QGroupBox("Variables", this);
    SetControlId(variablesBox, kVariablesBoxId);
    auto* variablesLayout = new QVBoxLayout(variablesBox);
    tree_ = new VariableTreeCtrl(this, variablesBox);
    SetControlId(tree_, kTreeId);
    variablesLayout->addWidget(tree_);
    // Stretch 2 here against 5 for the commands shares the width in proportion: about 200 of 700
    // pixels go to the tree.
    lists->addWidget(variablesBox, 2);
    auto* commandsBox = new QGroupBox("Commands", this);
    SetControlId(commandsBox, kCommandsBoxId);
    auto* commandsLayout = new QVBoxLayout(commandsBox);
    commands_ = new QListWidget(commandsBox);
    SetControlId(commands_, kCommandsId);
    // The list is only a report, so its lines cannot be selected.
    commands_->setSelectionMode(QAbstractItemView::NoSelection);
    commandsLayout->addWidget(commands_);
    lists->addWidget(commandsBox, 5);
    // The only item with a stretch factor: the lists take the height that the texts and buttons
    // leave.
    layout->addLayout(lists, 1);
    layout->addWidget(OkCancel(this));
    // Not resizable: 339 x 223 dialog units.
    setFixedSize(640, 420);

    // variables_ holds plain pointers, so the records must stay alive while the dialog uses them.
    session_.ListVariables(variables_);
    tree_->SetVariables(variables_, nullptr);
    std::vector<script::KProgram> programs;
    session_.GetAllPrograms(programs);
    // Comes after the list is built because the lines are measured in its font; with no programs
    // the extent is 10, as in the member's default.
    extent_ = command_display::FillCommandList(commands_, programs);
}

ResetCalcFaze::ResetCalcFaze(QWidget* parent) : QDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Set Calculation Mode");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Dynamic Calculations are currently enabled. \nYou can now:", this));
    static_ = new QRadioButton("Go back to Static Calculations.", this);
    SetControlId(static_, kStaticId);
    reset_ = new QRadioButton("Reset the starting point for Dynamic Calculations.", this);
    SetControlId(reset_, kResetId);
    layout->addWidget(static_);
    layout->addWidget(reset_);
    layout->addWidget(OkCancel(this));
    // Keeps the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Matches the default of choice. Radio buttons with one parent exclude each other, so checking
    // one clears the other.
    reset_->setChecked(true);
}

// A caller may set choice between construction and opening, which the constructor's check mark
// cannot reflect.
void ResetCalcFaze::showEvent(QShowEvent* event) {
    // The buttons show the choice as it stands when the dialog opens.
    (choice == kBackToStatic ? static_ : reset_)->setChecked(true);
    QDialog::showEvent(event);
}

void ResetCalcFaze::accept() {
    // Stored before the base call, because that call emits the accepted signals and whoever
    // handles them may read choice.
    choice = static_->isChecked() ? kBackToStatic : kResetStart;
    QDialog::accept();
}
