// "Evaluate": computes an expression in the debug program's scope and shows the printed value.
#pragma once

#include <string>

#include "dialogs/resize_dialog.h"

class QLineEdit;
class QPlainTextEdit;

namespace script {
class Scope;
}

class DebugWatchDlg : public ResizeDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 860, kExpressionBoxId = 1101, kExpressionId = 1007, kValueBoxId = 1103,
                 kValueId = 1065, kUpdateId = 1006 };

    DebugWatchDlg(script::Scope* scope, const std::string& expression, QWidget* parent = nullptr);
    std::string SettingName() const override { return "DebugWatchDlg"; }

    // Compiles and runs the expression in the scope; an error is shown and empties the value.
    void Evaluate();
    QString ValueText() const;
    QString Expression() const;
    void SetExpression(const QString& text);

    // The printed value of the expression in the scope; raises the compiler's or the run's error.
    static std::string EvaluateIn(script::Scope* scope, const std::string& expression);

protected:
    void OnInitDialog() override;

private:
    script::Scope* scope_;
    QLineEdit* expression_;
    QPlainTextEdit* value_;
};
