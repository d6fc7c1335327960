// The custom similarity dialog.
#include "analysis/clustering/ui/custom_simil_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/layer/layer_calc_dlg.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/function_table.h"
#include "script/core/type_registry.h"
#include "script/ide/func_tree_ctrl.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

using platform::qt::SetControlId;

// Lets the user pick a script function that computes the similarity matrix, and type its extra
// arguments. The public strings functionName and extraArguments carry the answers both ways:
// showEvent copies them into the edits on first showing, and accept copies the edits back. In
// between, OnInsertText looks up a function by name, shows the signatures that fit and puts the
// name into the edit, or clears it with a warning. Cancelling leaves both strings as they were.
CustomSimilDlg::CustomSimilDlg(session::Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Custom Similarity"));
    auto* functionGroup = new QGroupBox(tr("Function"), this);
    auto* functionLayout = new QVBoxLayout(functionGroup);
    auto* explain = new QLabel(tr("Provide a function which calculates the similarity matrix. This function must "
                                  "return the integer value 'CustomSimil' and have a subset and a layer as the "
                                  "first two arguments."),
                               functionGroup);
    explain->setWordWrap(true);
    functionLayout->addWidget(explain);
    function_ = new QLineEdit(functionGroup);
    SetControlId(function_, kFunctionEditId);
    functionLayout->addWidget(function_);

    auto* syntaxGroup = new QGroupBox(tr("Syntax"), this);
    auto* syntaxLayout = new QVBoxLayout(syntaxGroup);
    syntax_ = new QLabel(tr("No function selected"), syntaxGroup);
    SetControlId(syntax_, kSyntaxId);
    syntax_->setWordWrap(true);
    syntax_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    syntax_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    syntaxLayout->addWidget(syntax_, 1);

    auto* argumentsGroup = new QGroupBox(tr("Extra Arguments"), this);
    auto* argumentsLayout = new QVBoxLayout(argumentsGroup);
    auto* argumentsText = new QLabel(tr("Provide the extra arguments here the selected function needs (apart from "
                                        "layer and subset) in a comma-separated way."),
                                     argumentsGroup);
    SetControlId(argumentsText, kArgumentsTextId);
    argumentsText->setWordWrap(true);
    argumentsLayout->addWidget(argumentsText);
    arguments_ = new QLineEdit(argumentsGroup);
    SetControlId(arguments_, kArgumentsEditId);
    argumentsLayout->addWidget(arguments_);

    // The scope and the content of the tree come later, in showEvent.
    tree_ = new FuncTreeCtrl(nullptr, nullptr, this, this);
    SetControlId(tree_, kTreeId);

    auto* grid = new QGridLayout(this);
    grid->addWidget(functionGroup, 0, 0);
    grid->addWidget(syntaxGroup, 1, 0);
    grid->addWidget(argumentsGroup, 2, 0);
    grid->addWidget(tree_, 0, 1, 3, 1);
    grid->addWidget(layer_dlg::OkCancelButtons(this), 3, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    // Spare height goes to the syntax row, whose text grows with the number of matching overloads.
    grid->setRowStretch(1, 1);
    // 362 x 231 dialog units.
    resize(640, 400);
}

void CustomSimilDlg::showEvent(QShowEvent* event) {
    // Qt sends a show event each time the dialog is shown again. Without this flag a second one
    // would overwrite what the user typed with the initial strings and refill the tree.
    if (!filled_) {
        filled_ = true;
        function_->setText(QString::fromStdString(functionName));
        arguments_->setText(QString::fromStdString(extraArguments));
        tree_->SetScope(&session_.UserScope());
        tree_->Refill();
    }
    QDialog::showEvent(event);
}

// Gathers all overloads of the name visible from the user scope and keeps those whose first two
// parameters fit. Their signatures and help texts are joined, so several matches are listed
// together. The result is 1 whether or not one fits.
int CustomSimilDlg::OnInsertText(const std::string& name) {
    script::FunctionList overloads;
    session_.UserScope().CollectOverloads(name, overloads);
    const script::KType* subset = script::GetType<session::KSubsetAccess>();
    const script::KType* layer = script::GetType<session::KLayerAccess>();
    std::string text;
    bool met = false;
    for (const script::FunctionPtr& f : overloads) {
        // The order matters: a subset first, a layer second; the result is not looked at.
        if (!f || f->ParameterCount() < 2) continue;
        const script::KType* first = f->GetParameter(0);
        const script::KType* second = f->GetParameter(1);
        // Further parameters are not examined: (subset, layer, integer) passes, while (layer,
        // subset) is skipped, as is an overload with one parameter.
        if (!first || !second || !first->IsSameType(subset) || !second->IsSameType(layer)) continue;
        met = true;
        text += f->GetSignature() + "\n" + f->GetHelp() + "\n";
        function_->setText(QString::fromStdString(name));
        function_->setFocus();
    }
    // Set even without a match, when the text is empty, so the syntax of an earlier choice doesn't
    // stay on display.
    syntax_->setText(QString::fromStdString(text));
    if (!met) {
        // Drops the name of an earlier choice too, so OK after a mismatch doesn't return a
        // function the user has moved away from.
        function_->clear();
        platform::qt::ShowBox(this,
                              ArgString("The function %1 does not match the requierements").Arg(name).Text(),
                              message_box::Ok | message_box::IconWarning);
    }
    return 1;
}

void CustomSimilDlg::accept() {
    // The strings are filled before the base call ends the dialog, so the caller finds them ready.
    // Only the name is trimmed; the arguments stay as typed.
    functionName = function_->text().trimmed().toStdString();
    extraArguments = arguments_->text().toStdString();
    QDialog::accept();
}
