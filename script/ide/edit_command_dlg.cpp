// A new text is compiled into a scratch program first: the edited command changes only once the text
// compiled and the session took it, so a refused edit leaves the session as it was, and the command then
// takes the scratch program's compiled text rather than compiling it again over its old declarations.
#include "script/ide/edit_command_dlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <sstream>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "script/ide/command_display.h"
#include "script/ide/easy_edit.h"
#include "session/session.h"

using platform::qt::SetControlId;

EditCommandDlg::EditCommandDlg(script::KProgram program, session::Session& session, QWidget* parent)
    : QDialog(parent), program_(std::move(program)), session_(session) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Edit Command");
    auto* layout = new QVBoxLayout(this);
    auto* disguised = new QGroupBox("Disguised script", this);
    auto* disguisedLayout = new QVBoxLayout(disguised);
    display_ = new QTextEdit(disguised);
    SetControlId(display_, kDisplayId);
    display_->setReadOnly(true);
    disguisedLayout->addWidget(display_);
    layout->addWidget(disguised, 1);
    layout->addWidget(new QLabel("Edit the raw script.", this));
    auto* rawBox = new QGroupBox("Raw script", this);
    auto* rawLayout = new QVBoxLayout(rawBox);
    raw_ = new QPlainTextEdit(rawBox);
    SetControlId(raw_, kRawId);
    rawLayout->addWidget(raw_);
    layout->addWidget(rawBox, 1);
    auto* buttons = new QHBoxLayout;
    auto* builder = new QPushButton("Expression Builder >>", this);
    SetControlId(builder, kBuilderId);
    builder->setAutoDefault(false);
    buttons->addWidget(builder);
    buttons->addStretch(1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(box->button(QDialogButtonBox::Ok), kOkId);
    SetControlId(box->button(QDialogButtonBox::Cancel), kCancelId);
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->addWidget(box);
    layout->addLayout(buttons);
    connect(box, &QDialogButtonBox::accepted, this, &EditCommandDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &EditCommandDlg::reject);
    connect(builder, &QPushButton::clicked, this, &EditCommandDlg::OnExpressionBuilder);
    // Not resizable.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    display_->setFixedSize(440, 100);
    raw_->setFixedSize(440, 120);

    command_display::ShowReport(display_, program_);
    std::ostringstream source;
    program_.Print(source);
    raw_->setPlainText(QString::fromStdString(script::KProgram::StripCommandEnd(source.str())));
}

std::string EditCommandDlg::RawText() const {
    return raw_->toPlainText().toStdString();
}

void EditCommandDlg::OnExpressionBuilder() {
    // Functions of the command's result type: the declared one, else what its expression gives.
    KEasyEdit builder(session_, program_.ResultType(), this);
    builder.expression = RawText();
    if (builder.exec() == QDialog::Accepted) raw_->setPlainText(QString::fromStdString(builder.expression));
}

void EditCommandDlg::accept() {
    const std::string text = RawText();
    const auto warn = [this](const std::string& message) {
        platform::qt::ShowBox(this, message,
                              message_box::Ok | message_box::IconWarning | message_box::TopMost);
    };
    // Every try compiles into a program made as the command was (its number, its expected result type, so
    // that a text that changes it is refused): a refused try leaves nothing behind, not even a program
    // number, and the new text declares afresh what the old one declared.
    script::KProgram trial = program_.Renewed();
    try {
        trial.SetSource(text);
    } catch (const std::exception& e) {
        warn(e.what());
        return;
    } catch (...) {
        warn("Unknown exception occurred!");
        return;
    }
    if (check)
        if (const std::string refusal = check(trial); !refusal.empty()) {
            warn(refusal);
            return;
        }
    // The session tells the reason of a refusal itself. The new text is checked in place of the old one, so
    // that what the old text read is no circle of the new.
    if (!session_.ValidateProgram(trial, program_)) return;
    // What was checked is what the command becomes; what it assigns may have changed with its text.
    session_.TakeEditedText(program_, trial);
    QDialog::accept();
}
