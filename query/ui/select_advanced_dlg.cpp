// The custom query's expression dialog and the check of query expressions.
#include "query/ui/select_advanced_dlg.h"

#include <sstream>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "foundation/arg_string.h"
#include "foundation/text_streams.h"
#include "platform/qt/control_id.h"
#include "platform/qt/system.h"
#include "query/query_type.h"
#include "query/ui/query_builder_window.h"
#include "script/core/type.h"
#include "script/core/variable_record.h"
#include "script/ide/easy_edit.h"
#include "session/matrix_repr.h"
#include "session/session.h"

using platform::qt::SetControlId;

// Turns typed text into a compiled program that gives a query, and runs the dialog in which a
// custom query's expression is edited. One check compiles the text and compares the program's
// result type with the query type; the warning variant and the dialog's OK both go through it. The
// dialog holds its text twice, in the edit and in the expression string: showing it copies the
// string into the edit, while the statistics wizard and OK copy the edit back. The caller's
// program is replaced only after OK.
bool CompileQueryExpression(const std::string& text, script::KProgram& program, std::string& message) {
    try {
        if (!program.SetSource(text)) {
            // Nothing to compile: the expression is empty.
            message = LoadResString(61253) + text + LoadResString(61254) + "QUERY";
            return false;
        }
    } catch (const std::exception& e) {
        message = e.what();
        return false;
    }
    const script::KType* query = QueryType();
    const script::KType* result = program.ResultType();
    // A result of the query type itself passes, and so does one the query type can be converted
    // from. A null query type or a null result type falls through to the message below.
    if (query && result && (result->IsSameType(query) || query->IsConvertibleFrom(result))) return true;
    std::ostringstream source;
    program.Print(source);
    message = LoadResString(61253) + script::KProgram::StripCommandEnd(source.str()) + LoadResString(61254) +
              (query ? query->TypeName() : "QUERY");
    return false;
}

bool CompileQueryExpressionOrWarn(const std::string& text, script::KProgram& program) {
    std::string message;
    if (CompileQueryExpression(text, program, message)) return true;
    // The lock lives until the function returns, so the message and its line end are written under
    // it as one piece.
    auto lock = SyntaxStreamLock();
    SyntaxStream() << message << std::endl;
    return false;
}

QueryExpressionLayout MakeQueryExpressionLayout(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    auto* prompt = new QLabel(QObject::tr("Enter an expression that gives a query:"), owner);
    SetControlId(prompt, 1101);
    layout->addWidget(prompt);
    auto* edit = new QPlainTextEdit(owner);
    SetControlId(edit, SelectAdvanced::kExpressionId);
    layout->addWidget(edit, 1);
    auto* row = new QHBoxLayout;
    auto* builder = new QPushButton(QObject::tr("Expression Builder >>"), owner);
    SetControlId(builder, SelectAdvanced::kExpressionBuilderId);
    auto* statistics = new QPushButton(QObject::tr("Statistics Builder>> "), owner);
    SetControlId(statistics, SelectAdvanced::kStatisticsBuilderId);
    row->addWidget(builder);
    row->addWidget(statistics);
    // What the caller adds to the row lands after this stretch and so sits at the right, as the
    // dialog's OK and Cancel do.
    row->addStretch(1);
    layout->addLayout(row);
    return {edit, builder, statistics, row};
}

void RunQueryExpressionBuilder(session::Session& session, QPlainTextEdit* edit) {
    KEasyEdit builder(session, QueryType(), edit->window());
    builder.expression = edit->toPlainText().toStdString();
    // A cancelled builder leaves the edit as it was. After OK the whole document is replaced,
    // which also clears the edit's undo history.
    if (builder.exec() == QDialog::Accepted) edit->setPlainText(QString::fromStdString(builder.expression));
}

bool EditCustomQueryProgram(session::Session& session, session::KGraphicRepr* view,
                            script::KProgram& program) {
    SelectAdvanced dialog(session, view);
    std::ostringstream text;
    program.Print(text);
    dialog.expression = script::KProgram::StripCommandEnd(text.str());
    if (dialog.exec() != QDialog::Accepted) return false;
    // The dialog gives Accepted only after its accept() has compiled the text, so its program
    // matches the text by now.
    program = dialog.program;
    return true;
}

void InstallCustomQueryEditor() {
    quon::QueryLeafEditors().custom = [](QWidget*, session::Session& session, quon::BuilderContext&,
                                         script::KProgram& program) {
        return EditCustomQueryProgram(session, nullptr, program);
    };
}

SelectAdvanced::SelectAdvanced(session::Session& s, session::KGraphicRepr* v, QWidget* parent)
    : QDialog(parent), program(s.NewProgram()), session(&s), view(v) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Statistics Query"));
    const QueryExpressionLayout layout = MakeQueryExpressionLayout(this);
    edit_ = layout.edit;
    connect(layout.builder, &QPushButton::clicked, this,
            [this] { RunQueryExpressionBuilder(*session, edit_); });
    connect(layout.statistics, &QPushButton::clicked, this, &SelectAdvanced::OnStatisticsBuilder);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    // accept is virtual, so naming QDialog's slot still reaches SelectAdvanced::accept and its
    // check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout.row->addWidget(buttons);
    resize(460, 220);
}

void SelectAdvanced::showEvent(QShowEvent* event) {
    // The text is loaded here and not in the constructor, so a caller can set expression between
    // construction and exec().
    edit_->setPlainText(QString::fromStdString(expression));
    QDialog::showEvent(event);
}

void SelectAdvanced::OnStatisticsBuilder() {
    expression = edit_->toPlainText().toStdString();
    StatWizardSheet wizard(*session, view, this, 0, true, true);
    if (wizard.exec() == QDialog::Accepted) InsertStatistic(wizard.Expression());
}

void SelectAdvanced::InsertStatistic(const std::string& call) {
    // textCursor() gives a copy of the cursor, but inserting through it changes the document. With
    // "A+B" in the edit and B selected, inserting X gives "A+X"; with nothing selected X goes in
    // at the caret.
    edit_->textCursor().insertText(QString::fromStdString(call));
    expression = edit_->toPlainText().toStdString();
}

void SelectAdvanced::accept() {
    expression = edit_->toPlainText().toStdString();
    // Returning before QDialog::accept keeps the dialog open with the text still in the edit.
    if (!CompileQueryExpressionOrWarn(expression, program)) return;
    {
        // The enclosing block ends the wait cursor before the dialog closes.
        platform::qt::WaitCursor wait;
        // The run's own failure reaches the warning stream; the query keeps the compiled program.
        script::KProgram run = program;
        session->RunProgram(run);
    }
    QDialog::accept();
}
