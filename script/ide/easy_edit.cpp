// The Expression Builder fills its trees when it is first shown, so the caller can preset the expression
// after construction; the compile form keeps the dialog open on a text that does not compile.
#include "script/ide/easy_edit.h"

#include <exception>
#include <vector>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/text_streams.h"
#include "platform/qt/control_id.h"
#include "script/core/calculator.h"
#include "script/ide/func_tree_ctrl.h"
#include "script/ide/variable_tree_ctrl.h"

using platform::qt::SetControlId;

KEasyEdit::KEasyEdit(script::Calculator& calculator, const script::KType* filter, QWidget* parent)
    : ResizeDialog(parent), calculator_(calculator) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Expression Builder"));
    placementSaving = false;

    auto* grid = new QGridLayout(this);
    auto* expressionLabel = new QLabel(tr("Expression:"), this);
    SetControlId(expressionLabel, kExpressionLabelId);
    grid->addWidget(expressionLabel, 0, 0, 1, 2);
    edit_ = new QPlainTextEdit(this);
    SetControlId(edit_, kExpressionId);
    // Left, right and top: the edit keeps its height when the dialog grows.
    edit_->setFixedHeight(72);
    grid->addWidget(edit_, 1, 0, 1, 2);

    // OK and Cancel at the top right, beside the expression.
    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton(tr("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    SetControlId(cancel, 2);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 2, 2, 1);
    connect(ok, &QPushButton::clicked, this, &KEasyEdit::accept);
    connect(cancel, &QPushButton::clicked, this, &KEasyEdit::reject);

    auto* objects = new QLabel(tr("Objects:"), this);
    SetControlId(objects, kObjectsLabelId);
    grid->addWidget(objects, 2, 0);
    auto* functionsLabel = new QLabel(tr("Functions:"), this);
    SetControlId(functionsLabel, kFunctionsLabelId);
    grid->addWidget(functionsLabel, 2, 1, 1, 2);

    variables_ = new VariableTreeCtrl(this, this);
    SetControlId(variables_, kVariableTreeId);
    // Left, top and bottom: the variable tree keeps its width.
    variables_->setFixedWidth(190);
    grid->addWidget(variables_, 3, 0);
    functions_ = new FuncTreeCtrl(nullptr, filter, this, this);
    SetControlId(functions_, kFunctionTreeId);
    grid->addWidget(functions_, 3, 1, 1, 2);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    resize(520, 420);
}

void KEasyEdit::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    edit_->setPlainText(QString::fromStdString(expression));
    std::vector<script::VariableRecord*> list;
    calculator_.ListVariables(nullptr, list);
    variables_->SetVariables(list, nullptr);
    functions_->SetScope(&calculator_.BuiltinScope());
    functions_->Refill();
    edit_->setFocus();
}

int KEasyEdit::OnInsertText(const std::string& text) {
    // The insertion cannot be undone in the edit, as the builder's edit forgets its undo on insertion.
    edit_->setUndoRedoEnabled(false);
    edit_->insertPlainText(QString::fromStdString(text));
    edit_->setUndoRedoEnabled(true);
    edit_->setFocus();
    return 1;
}

void KEasyEdit::ReadExpression() {
    expression = edit_->toPlainText().toStdString();
}

void KEasyEdit::accept() {
    ReadExpression();
    ResizeDialog::accept();
}

KEasyEditCompile::KEasyEditCompile(script::Calculator& calculator, const script::KType* filter,
                                   QWidget* parent)
    : KEasyEdit(calculator, filter, parent), program(calculator.NewProgram()) {}

void KEasyEditCompile::accept() {
    ReadExpression();
    // Every try compiles into a program of its own: a text refused before leaves nothing behind, its
    // declarations least of all.
    script::KProgram trial = program.Renewed();
    try {
        trial.SetSource(expression);
    } catch (const std::exception& e) {
        auto lock = SyntaxStreamLock();
        SyntaxStream() << e.what() << std::endl;
        return;
    }
    if (accepts && !accepts(trial)) return;
    program = trial;
    ResizeDialog::accept();
}
