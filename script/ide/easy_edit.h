// The Expression Builder: an expression edited beside the session's variables and the script functions, and
// its form that also compiles the text into a program.
#pragma once

#include <functional>
#include <string>

#include "dialogs/resize_dialog.h"
#include "script/core/program.h"
#include "script/ide/tree_notify.h"

class QPlainTextEdit;
class FuncTreeCtrl;
class VariableTreeCtrl;

namespace script {
class Calculator;
class KType;
} // namespace script

// A double click in either tree puts the variable's quoted name or the function's name in place of the
// selected text; OK hands the expression back to the caller.
class KEasyEdit : public ResizeDialog, public TreeNotifyTarget {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 319,
        kExpressionId = 1014,
        kExpressionLabelId = 1100,
        kObjectsLabelId = 1101,
        kFunctionsLabelId = 1102,
        kVariableTreeId = 1115,
        kFunctionTreeId = 1128,
    };

    // `filter`: only functions of that result type are listed (null: all). The calculator is not owned.
    KEasyEdit(script::Calculator& calculator, const script::KType* filter, QWidget* parent = nullptr);
    std::string SettingName() const override { return "EasyEdit"; }

    // Preset by the caller; the result after OK.
    std::string expression;

    int OnInsertText(const std::string& text) override;
    // Selecting a variable changes nothing here.
    int OnVariableSelected(script::VariableRecord*) override { return 1; }

    VariableTreeCtrl* VariableTree() const { return variables_; }
    FuncTreeCtrl* FunctionTree() const { return functions_; }
    QPlainTextEdit* ExpressionEdit() const { return edit_; }

protected:
    void OnInitDialog() override;
    void accept() override;
    // Reads the edit into `expression`.
    void ReadExpression();
    script::Calculator& calculator_;

private:
    QPlainTextEdit* edit_;
    VariableTreeCtrl* variables_;
    FuncTreeCtrl* functions_;
};

// The builder whose OK compiles the expression into a new program of the calculator; a text that does not
// compile, or that the caller's check refuses, keeps the dialog open with the text as it is.
class KEasyEditCompile : public KEasyEdit {
    Q_OBJECT
public:
    KEasyEditCompile(script::Calculator& calculator, const script::KType* filter, QWidget* parent = nullptr);
    // The compiled program after OK, as the check saw it; not stored in the session.
    script::KProgram program;
    // The caller's check of the compiled program before the dialog ends: false keeps the dialog open, and
    // the check has told the person why.
    std::function<bool(const script::KProgram& candidate)> accepts;

protected:
    void accept() override;
};
