// Dialog 674 "Edit Variable": the commands that assign a variable, each to be edited or deleted. Every
// change takes effect at once; its undo action is collected for the caller, who records them as one step.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialogs/resize_dialog.h"
#include "script/core/program.h"
#include "script/ide/tree_notify.h"
#include "session/action_manager.h"

namespace script {
class VariableRecord;
}
namespace session {
class Session;
}
class QListWidget;
class QPushButton;
class QTextEdit;
class VariableTreeCtrl;

class EditVarDlg : public ResizeDialog, public TreeNotifyTarget {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 674,
        kTreeId = 1115,
        kVariablesBoxId = 1101,
        kCommandsBoxId = 1102,
        kCommandsId = 1034,
        kSelectedBoxId = 1103,
        kDisplayId = 1139,
        kExitId = 1,
        kEditId = 1006,
        kDeleteId = 102,
    };

    EditVarDlg(session::Session& session, const std::vector<script::VariableRecord*>& variables,
               script::VariableRecord* current, QWidget* parent = nullptr);
    std::string SettingName() const override { return "EditVarDlg"; }

    // Results for the caller: whether a command was edited or deleted, and the undo actions in the
    // order they were made.
    bool changed = false;
    session::ActionList actions;
    // Called once an edit or a deletion has taken effect, so that what shows the session's commands
    // elsewhere follows while the dialog is open.
    std::function<void()> commandsChanged;

    script::VariableRecord* CurrentVariable() const { return current_; }
    // The horizontal extent the command lines need: the widest + 10 pixels.
    int HorizontalExtent() const { return extent_; }
    VariableTreeCtrl* Tree() const { return tree_; }

    int OnInsertText(const std::string&) override { return 1; }
    int OnVariableSelected(script::VariableRecord* variable) override;

    void OnEdit();
    void OnDelete();
    // Closing the window after a change ends as Exit does, so the changes made are recorded and
    // recalculated rather than left in the session without an undo step.
    void reject() override;

protected:
    // The size it opens with is the smallest it can be made.
    void OnInitDialog() override {
        ResizeDialog::OnInitDialog();
        RecordMinSize(this);
    }

private:
    // `keep`: the command to select again when it is still listed (the one just edited).
    void FillCommands(const script::KProgram* keep = nullptr);
    void ShowSelectedCommand();
    const script::KProgram* SelectedProgram() const;
    // A command of the initialization phase is refused (after a refill) with the message; true then.
    bool RefusedInInitFaze(const script::KProgram& program);

    session::Session& session_;
    script::VariableRecord* current_;
    VariableTreeCtrl* tree_;
    QListWidget* commands_;
    QTextEdit* display_;
    std::vector<script::KProgram> programs_;
    int extent_ = 10;
};
