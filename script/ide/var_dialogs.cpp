// Both dialogs answer the tree's selection notice synchronously, as the tree expects of its owner.
#include "script/ide/var_dialogs.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/variable_info.h"
#include "script/core/variable_record.h"
#include "script/ide/command_display.h"
#include "script/ide/variable_tree_ctrl.h"
#include "session/session.h"

using platform::qt::SetControlId;

namespace {

// The string of the delete question.
constexpr std::uint32_t kStrDeleteVariableQuestion = 198;

// The connections name QDialog's slots, but the calls are virtual, so the accept() overrides below
// run on OK. An empty okText keeps the button's standard label.
QDialogButtonBox* OkCancel(QDialog* dialog, const QString& okText = {}) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* ok = box->button(QDialogButtonBox::Ok);
    SetControlId(ok, 1);
    SetControlId(box->button(QDialogButtonBox::Cancel), 2);
    ok->setDefault(true);
    if (!okText.isEmpty()) ok->setText(okText);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// The tree comes in as a child of the dialog and becomes a child of the box when the layout takes
// it. The ids 1101 and 1115 repeat kVariablesBoxId and kTreeId of both dialogs and must change
// with them.
QGroupBox* TreeBox(QWidget* owner, VariableTreeCtrl* tree) {
    auto* box = new QGroupBox("Variables", owner);
    SetControlId(box, 1101);
    auto* layout = new QVBoxLayout(box);
    SetControlId(tree, 1115);
    layout->addWidget(tree);
    return box;
}

} // namespace

// ------------------------------------------------------------------------------------------ comments

EditVarCommentDlg::EditVarCommentDlg(session::Session& session, const std::vector<script::VariableRecord*>& variables,
                                     script::VariableRecord* current, QWidget* parent)
    : ResizeDialog(parent), session_(session), current_(current) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Edit Variable Comment");
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    tree_ = new VariableTreeCtrl(this, this);
    lists->addWidget(TreeBox(this, tree_), 2);
    auto* commentBox = new QGroupBox("Commands", this);
    SetControlId(commentBox, kCommentBoxId);
    auto* commentLayout = new QVBoxLayout(commentBox);
    comment_ = new QPlainTextEdit(commentBox);
    SetControlId(comment_, kCommentId);
    commentLayout->addWidget(comment_);
    lists->addWidget(commentBox, 3);
    layout->addLayout(lists, 1);
    layout->addWidget(OkCancel(this));
    resize(560, 320);

    // Filling the tree sends no selection notice, because the tree keeps quiet while it refills.
    // So current_ stays what the caller passed and its comment is loaded by hand below. comment_
    // has to exist before the first notice, since OnVariableSelected writes to it.
    tree_->SetVariables(variables, nullptr);
    if (current_) {
        editing_ = true;
        comment_->setPlainText(QString::fromStdString(current_->comment));
    }
}

// editing_ turns true once a record's comment was loaded and stays true; current_ is null while a
// group or kind node is selected. Text typed during such a selection belongs to no record and is
// dropped.
void EditVarCommentDlg::StoreComment() {
    if (editing_ && current_) current_->comment = comment_->toPlainText().toStdString();
}

// Stores first, while current_ still names the variable being left. Moving from A to B writes the
// editor's text to A and then loads B's comment; with the steps swapped, A's text would land in B.
int EditVarCommentDlg::OnVariableSelected(script::VariableRecord* variable) {
    StoreComment();
    current_ = variable;
    if (current_) {
        editing_ = true;
        comment_->setPlainText(QString::fromStdString(current_->comment));
    } else {
        comment_->clear();
    }
    comment_->setFocus();
    return 1;
}

// The variable selected last gets no further notice, so its text is stored here. Cancel does not
// come this way: it drops what was typed since the last selection change, while comments stored
// earlier stay changed.
void EditVarCommentDlg::accept() {
    StoreComment();
    ResizeDialog::accept();
}

// ------------------------------------------------------------------------------------------ deletion

ChooseDeleteVarDlg::ChooseDeleteVarDlg(session::Session& session, const std::vector<script::VariableRecord*>& variables,
                                       script::VariableRecord* current, QWidget* parent)
    : ResizeDialog(parent), session_(session), current_(current) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Delete Variable");
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    tree_ = new VariableTreeCtrl(this, this);
    lists->addWidget(TreeBox(this, tree_), 2);
    auto* selectedBox = new QGroupBox("Selected Variable", this);
    SetControlId(selectedBox, kSelectedBoxId);
    auto* selectedLayout = new QVBoxLayout(selectedBox);
    display_ = new QTextEdit(selectedBox);
    SetControlId(display_, kDisplayId);
    display_->setReadOnly(true);
    selectedLayout->addWidget(display_);
    lists->addWidget(selectedBox, 3);
    layout->addLayout(lists, 1);
    layout->addWidget(OkCancel(this, "Remove Variable"));
    resize(560, 320);

    // The fill sends no notice here either, so the caller's variable is shown by the explicit call
    // that follows.
    tree_->SetVariables(variables, nullptr);
    ShowVariable();
}

int ChooseDeleteVarDlg::OnVariableSelected(script::VariableRecord* variable) {
    current_ = variable;
    ShowVariable();
    return 1;
}

void ChooseDeleteVarDlg::ShowVariable() {
    if (!current_) return;
    QString body;
    // Escaping has to come before line breaks become tags; the other way round the tags would be
    // escaped too and appear as text.
    if (!current_->comment.empty())
        body += "<b>Comment: </b>" + QString::fromStdString(current_->comment).toHtmlEscaped().replace('\n', "<br>") +
                "</p><p></p><p>";
    if (const script::VariableInfo* info = session_.GetVarInfo(current_))
        for (const script::KProgram& p : info->writers)
            body += command_display::ReportFragment(p) + "</p><p>";
    display_->setHtml(command_display::HtmlDocument(body));
}

void ChooseDeleteVarDlg::accept() {
    // current_ is null when the caller passed none or a group or kind node is selected. Ending
    // through reject keeps the caller from taking a null CurrentVariable() as its result.
    if (!current_) {
        ResizeDialog::reject();
        return;
    }
    ArgString question(LoadResString(kStrDeleteVariableQuestion));
    question.Arg(current_->name);
    // Only Yes closes the dialog. No and Cancel both return to it with the selection unchanged, so
    // another variable can be picked.
    if (platform::qt::ShowBox(this, question.Text(), message_box::YesNoCancel | message_box::IconQuestion) ==
        message_box::IdYes)
        ResizeDialog::accept();
}
