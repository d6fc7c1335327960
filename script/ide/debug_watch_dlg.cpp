/*
 * Evaluates a typed expression as a program of its own and prints the result into a read-only
 * field. Evaluate runs when the dialog opens and on a click of Update; it passes the text and the
 * scope to EvaluateIn, which compiles, runs and prints. Errors come back as exceptions, which
 * Evaluate shows in a box. The scope is a plain pointer that the dialog does not delete, so it
 * must stay alive as long as expressions are evaluated.
 */
#include "script/ide/debug_watch_dlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <sstream>

#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/program.h"
#include "script/core/scope.h"

using platform::qt::SetControlId;

DebugWatchDlg::DebugWatchDlg(script::Scope* scope, const std::string& expression, QWidget* parent)
    : ResizeDialog(parent), scope_(scope) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Evaluate");
    auto* layout = new QVBoxLayout(this);
    auto* exprBox = new QGroupBox("Expression", this);
    SetControlId(exprBox, kExpressionBoxId);
    auto* exprLayout = new QVBoxLayout(exprBox);
    expression_ = new QLineEdit(QString::fromStdString(expression), exprBox);
    SetControlId(expression_, kExpressionId);
    exprLayout->addWidget(expression_);
    layout->addWidget(exprBox);
    auto* valueBox = new QGroupBox("Value", this);
    SetControlId(valueBox, kValueBoxId);
    auto* valueLayout = new QVBoxLayout(valueBox);
    value_ = new QPlainTextEdit(valueBox);
    SetControlId(value_, kValueId);
    value_->setReadOnly(true);
    valueLayout->addWidget(value_);
    layout->addWidget(valueBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* update = new QPushButton("Update", this);
    SetControlId(update, kUpdateId);
    update->setDefault(true);
    auto* exit = new QPushButton("Exit", this);
    SetControlId(exit, 1);
    buttons->addWidget(update);
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    connect(update, &QPushButton::clicked, this, &DebugWatchDlg::Evaluate);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    resize(360, 240);
}

// Evaluates the expression given to the constructor, so its value appears without a click.
void DebugWatchDlg::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    Evaluate();
}

QString DebugWatchDlg::ValueText() const {
    return value_->toPlainText();
}
QString DebugWatchDlg::Expression() const {
    return expression_->text();
}
void DebugWatchDlg::SetExpression(const QString& text) {
    expression_->setText(text);
}

// Builds a new program on each call, so the program of an earlier expression is not reused.
std::string DebugWatchDlg::EvaluateIn(script::Scope* scope, const std::string& expression) {
    script::KProgram program = script::KProgram::Create(scope, 0, nullptr, "", "");
    program.SetSource(expression);
    program.Run(ProgressLink());
    std::ostringstream os;
    // A program without a result, or whose result lacks a type or a value, prints nothing and
    // gives an empty string.
    if (const script::KObject* result = program.GetResultValue(); result && result->type && result->value)
        result->type->PrintValue(os, result->value);
    return os.str();
}

void DebugWatchDlg::Evaluate() {
    const std::string text = expression_->text().toStdString();
    // An empty field leaves the value shown last in place.
    if (text.empty()) return;
    try {
        value_->setPlainText(QString::fromStdString(EvaluateIn(scope_, text)));
    } catch (const std::exception& e) {
        // The old value belongs to an earlier evaluation, so it is removed before the box opens.
        value_->clear();
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
    }
}
