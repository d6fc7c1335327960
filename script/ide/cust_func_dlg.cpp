// The storing dialog opens the tree at the function's present category path, adding categories that no
// function uses yet; "As Function..." registers the function only when the dialog ends with OK.
#include "script/ide/cust_func_dlg.h"

#include <algorithm>
#include <exception>
#include <memory>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QVBoxLayout>

#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/question.h"
#include "foundation/text_streams.h"
#include "platform/qt/control_id.h"
#include "script/core/custom_function.h"
#include "script/core/error.h"
#include "script/core/function_parser.h"
#include "script/core/function_table.h"
#include "script/ide/func_tree_ctrl.h"
#include "session/default_colours.h"
#include "session/session.h"

using platform::qt::SetControlId;

// Builds the controls only. The caller's presets, such as help and signature, are set after
// construction and reach the widgets in OnInitDialog. The scope goes straight to the category tree
// and is not kept by the dialog.
CustFuncDlg3::CustFuncDlg3(script::FunctionTable* scope, QWidget* parent) : ResizeDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Storing Function"));
    placementSaving = false;
    auto* layout = new QVBoxLayout(this);

    auto* syntax = new QGroupBox(tr("Syntax"), this);
    SetControlId(syntax, kSyntaxBoxId);
    auto* syntaxLayout = new QVBoxLayout(syntax);
    signatureText_ = new QLabel(syntax);
    SetControlId(signatureText_, kSignatureId);
    signatureText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    signatureText_->setWordWrap(true);
    syntaxLayout->addWidget(signatureText_);
    layout->addWidget(syntax);

    auto* helpBox = new QGroupBox(tr("Help"), this);
    SetControlId(helpBox, kHelpBoxId);
    auto* helpLayout = new QVBoxLayout(helpBox);
    helpEdit_ = new QLineEdit(helpBox);
    SetControlId(helpEdit_, kHelpId);
    helpLayout->addWidget(helpEdit_);
    layout->addWidget(helpBox);

    auto* categoryBox = new QGroupBox(tr("Category"), this);
    SetControlId(categoryBox, kCategoryBoxId);
    auto* categoryLayout = new QVBoxLayout(categoryBox);
    tree_ = new FuncClassTreeCtrl(scope, categoryBox);
    SetControlId(tree_, kCategoryTreeId);
    categoryLayout->addWidget(tree_);
    layout->addWidget(categoryBox, 1);
    // One open branch per level: opening a node closes its open siblings.
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // A top-level node has no parent item, so its siblings are the children of the tree's
        // invisible root. Collapsing them emits itemCollapsed, not itemExpanded, so this handler
        // does not call itself.
        QTreeWidgetItem* level = item->parent() ? item->parent() : tree_->invisibleRootItem();
        for (int i = 0; i < level->childCount(); ++i)
            if (level->child(i) != item) level->child(i)->setExpanded(false);
    });

    auto* bottom = new QHBoxLayout;
    storeAll_ = new QCheckBox(tr("Store in all sessions."), this);
    SetControlId(storeAll_, kStoreAllId);
    bottom->addWidget(storeAll_);
    bottom->addStretch(1);
    auto* ok = new QPushButton(tr("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    SetControlId(cancel, 2);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    connect(ok, &QPushButton::clicked, this, &CustFuncDlg3::accept);
    connect(cancel, &QPushButton::clicked, this, &CustFuncDlg3::reject);
    resize(380, 420);
}

// Moves the caller's values into the controls once, so help, signature, the tick and the
// categories must be set before the dialog runs; a later change to them does not reach the screen.
void CustFuncDlg3::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    tree_->Refill();
    signatureText_->setText(QString::fromStdString(signature));
    helpEdit_->setText(QString::fromStdString(help));
    storeAll_->setChecked(storeInAllSessions != 0);
    QTreeWidgetItem* node = nullptr;
    for (const script::CategoryEntry& entry : categories_) {
        if (entry.id == script::kCategoryNone) continue;
        // Each node is handed to the next call, starting with null for the outermost category: for
        // the path A, B the calls are (A, null) and then (B, node of A). The last node ends up
        // current, so OK without another click starts from it in StoreCategoryPath.
        node = tree_->CategoryNode(entry, node);
        tree_->setCurrentItem(node);
    }
    if (node) tree_->scrollToItem(node);
    if (Grip()) Grip()->hide();
}

void CustFuncDlg3::StoreCategoryPath() {
    QTreeWidgetItem* selected = tree_->currentItem();
    // In Qt the current item can be unselected, so both are checked. With no selection, or with a
    // node that is not a category, categories_ keeps the entries set before.
    if (!selected || !selected->isSelected() || !FuncClassTreeCtrl::IsCategoryNode(selected)) return;
    std::vector<script::CategoryEntry> path;
    for (QTreeWidgetItem* node = selected; node; node = node->parent()) {
        const int id = FuncClassTreeCtrl::CategoryIdOf(node);
        script::CategoryEntry entry = script::FunctionCategories().GetById(id);
        // A category that reached the tree from a function but not the set keeps the node's own name.
        if (entry.id != id) entry = script::CategoryEntry{id, false, node->text(0).toStdString()};
        path.push_back(entry);
    }
    // The walk went from the selected node up to the root, so C inside B inside A was gathered as
    // C, B, A. Reversed it is A, B, C, the order OnInitDialog needs to open the path.
    std::reverse(path.begin(), path.end());
    categories_ = std::move(path);
}

// Copies the controls back into the fields before the base class ends the dialog, since the caller
// reads the fields afterwards. Cancel does not pass here, so the presets stay unchanged.
void CustFuncDlg3::accept() {
    help = helpEdit_->text().toStdString();
    storeInAllSessions = storeAll_->isChecked() ? 1 : 0;
    StoreCategoryPath();
    ResizeDialog::accept();
}

// A parse error returns before the dialog is built. An exit that leaves the result alone reports
// kFailed, its initial value: a parser exception other than a syntax error, or a null function.
StoreFunctionOutcome StoreAsFunction(session::Session& session, const std::string& text, QWidget* parent,
                                     const RunCustFuncDialog& run) {
    StoreFunctionOutcome outcome;
    std::shared_ptr<script::CustomFunction> function;
    try {
        function =
            script::parser::ParseFunctionText(text.data(), text.data() + text.size(), session.UserScope());
    } catch (const ::SyntaxError& e) {
        outcome.result = StoreFunctionOutcome::kSyntaxError;
        outcome.errorStart = std::max<std::ptrdiff_t>(0, e.StartOffset(text.data()));
        outcome.errorEnd = std::max(outcome.errorStart, e.EndOffset(text.data()));
        // Limits the offset to the text length so the count below stays inside the string. For
        // "a\nb\nc" and offset 4, two line breaks precede the error, giving errorLine 2, which the
        // message shows as 3.
        const auto before = std::min<std::size_t>(static_cast<std::size_t>(outcome.errorStart), text.size());
        outcome.errorLine = static_cast<int>(
            std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(before), '\n'));
        auto lock = SyntaxStreamLock();
        SyntaxStream() << LoadResString(61284) << outcome.errorLine + 1 << "\n" << e.what() << std::endl;
        return outcome;
    } catch (const std::exception& e) {
        session::ShowErrorBox(e);
        return outcome;
    }
    if (!function) return outcome;

    CustFuncDlg3 dialog(&session.UserScope(), parent);
    dialog.signature = function->GetSignature();
    // An earlier function with the same signature supplies the presets, so storing a changed
    // version starts from its help and categories.
    if (script::FunctionPtr old = session.UserScope().FindSameSignature(*function)) {
        dialog.help = old->GetHelp();
        dialog.SetCategories(old->GetCategories());
    }
    const bool accepted = run ? run(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted) {
        function->Unlink();
        outcome.result = StoreFunctionOutcome::kCancelled;
        return outcome;
    }
    // Help and categories are set before registration and writing, so both work on the complete
    // function.
    function->SetComment(dialog.help);
    function->SetCategories(dialog.Categories());
    session.RegisterCustomFunction(function, dialog.storeInAllSessions != 0);
    // The write is tried whether or not the tick was set; the flag only goes to the registration
    // above. An empty path skips the write, and the outcome is still kStored.
    const std::filesystem::path file = session::Session::CustomFunctionsPath();
    std::string error;
    // The function stays registered for this session even when its file cannot be written; the person
    // hears of the failure.
    if (!file.empty() && !session.WriteCustomFunctionsFile(file, &error))
        ShowMessageBox(ArgMessageBox(error, message_box::Ok | message_box::IconWarning));
    outcome.result = StoreFunctionOutcome::kStored;
    return outcome;
}
