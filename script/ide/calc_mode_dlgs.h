// The dialogs of "Set Calculation Mode": 755 "Dynamic Calculation" (what enabling dynamic calculation
// backs up) and 812 "Set Calculation Mode" (back to static, or a new starting point).
#pragma once

#include <vector>

#include <QDialog>

#include "script/ide/tree_notify.h"

namespace script {
class VariableRecord;
}
namespace session {
class Session;
}
class QListWidget;
class QRadioButton;
class VariableTreeCtrl;

class EndInitFazeDlg : public QDialog, public TreeNotifyTarget {
    Q_OBJECT
public:
    enum : int { kTemplateId = 755, kVariablesBoxId = 1101, kTreeId = 1115, kCommandsBoxId = 1102, kCommandsId = 1034 };

    explicit EndInitFazeDlg(session::Session& session, QWidget* parent = nullptr);

    // The horizontal extent the command lines need: the widest + 10 pixels.
    int HorizontalExtent() const { return extent_; }
    VariableTreeCtrl* Tree() const { return tree_; }

    // The tree's selection is of no concern here.
    int OnInsertText(const std::string&) override { return 1; }

private:
    session::Session& session_;
    std::vector<script::VariableRecord*> variables_;
    VariableTreeCtrl* tree_;
    QListWidget* commands_;
    int extent_ = 10;
};

class ResetCalcFaze : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 812, kStaticId = 1060, kResetId = 1032 };
    enum Choice : int { kBackToStatic = 0, kResetStart = 1 };

    explicit ResetCalcFaze(QWidget* parent = nullptr);

    // 0 "Go back to Static Calculations.", 1 "Reset the starting point for Dynamic Calculations.".
    int choice = kResetStart;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRadioButton* static_;
    QRadioButton* reset_;
};
