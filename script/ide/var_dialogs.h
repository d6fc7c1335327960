// The main frame's dialogs over the session's variables as a whole: 855 "Edit Variable Comment" and
// 856 "Delete Variable".
#pragma once

#include <string>
#include <vector>

#include "dialogs/resize_dialog.h"
#include "script/ide/tree_notify.h"

namespace script {
class VariableRecord;
}
namespace session {
class Session;
}
class QPlainTextEdit;
class QTextEdit;
class VariableTreeCtrl;

// Comments are written straight into the variable records, whenever the selection moves and at OK;
// there is no undo step for them.
class EditVarCommentDlg : public ResizeDialog, public TreeNotifyTarget {
    Q_OBJECT
public:
    enum : int { kTemplateId = 855, kTreeId = 1115, kVariablesBoxId = 1101, kCommentBoxId = 1102, kCommentId = 1007 };

    EditVarCommentDlg(session::Session& session, const std::vector<script::VariableRecord*>& variables,
                      script::VariableRecord* current, QWidget* parent = nullptr);
    std::string SettingName() const override { return "EditVarComment"; }

    script::VariableRecord* CurrentVariable() const { return current_; }
    VariableTreeCtrl* Tree() const { return tree_; }

    int OnInsertText(const std::string&) override { return 1; }
    int OnVariableSelected(script::VariableRecord* variable) override;
    void accept() override;

protected:
    // The size it opens with is the smallest it can be made.
    void OnInitDialog() override {
        ResizeDialog::OnInitDialog();
        RecordMinSize(this);
    }

private:
    void StoreComment();

    session::Session& session_;
    script::VariableRecord* current_;
    bool editing_ = false;
    VariableTreeCtrl* tree_;
    QPlainTextEdit* comment_;
};

// Picks the variable to delete, showing its comment and the commands that assign it; the main frame
// deletes once it ended with OK.
class ChooseDeleteVarDlg : public ResizeDialog, public TreeNotifyTarget {
    Q_OBJECT
public:
    enum : int { kTemplateId = 856, kTreeId = 1115, kVariablesBoxId = 1101, kSelectedBoxId = 1103, kDisplayId = 1139 };

    ChooseDeleteVarDlg(session::Session& session, const std::vector<script::VariableRecord*>& variables,
                       script::VariableRecord* current, QWidget* parent = nullptr);
    std::string SettingName() const override { return "ChooseDeleteVar"; }

    // The result for the caller.
    script::VariableRecord* CurrentVariable() const { return current_; }
    VariableTreeCtrl* Tree() const { return tree_; }

    int OnInsertText(const std::string&) override { return 1; }
    int OnVariableSelected(script::VariableRecord* variable) override;
    // "Remove Variable": asks first; without a variable it ends as Cancel.
    void accept() override;

protected:
    // The size it opens with is the smallest it can be made.
    void OnInitDialog() override {
        ResizeDialog::OnInitDialog();
        RecordMinSize(this);
    }

private:
    void ShowVariable();

    session::Session& session_;
    script::VariableRecord* current_;
    VariableTreeCtrl* tree_;
    QTextEdit* display_;
};
