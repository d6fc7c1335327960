// Dialog 710 "Failure": a command failed during recalculation; undo, edit or remove it.
#pragma once

#include <string>

#include <QDialog>

#include "script/core/program.h"

class QPlainTextEdit;
class QPushButton;
class QTextEdit;

class FailedCommandDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 710,
        kDisplayId = 1139,
        kReasonId = 1007,
        kUndoId = 1,
        kEditId = 2,
        kRemoveId = 1006,
    };
    // What DoModal gives: undo the last action, edit (or do nothing, or the window closed), remove.
    enum Result : int { kUndo = 1, kEdit = 2, kRemove = 100 };

    FailedCommandDlg(script::KProgram program, std::string reason, bool canEdit, bool canRemove,
                     QWidget* parent = nullptr);

    void reject() override { done(kEdit); }
    // There is no step of the failed command's own to undo: "Undo last action" is off, and Return gives what
    // the second button gives, which leaves the session as it is.
    void WithoutUndo();

private:
    script::KProgram program_;
    QPushButton* undo_;
    QPushButton* edit_;
    QTextEdit* display_;
    QPlainTextEdit* reason_;
};
