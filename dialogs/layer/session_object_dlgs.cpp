// The new-layer formula is checked before the layer is declared: a formula that cannot fill a layer leaves
// nothing behind.
#include "dialogs/layer/session_object_dlgs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <sstream>

#include "dialogs/combo_fillers.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/element.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "script/ide/easy_edit.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::Session;

using platform::qt::FindControl;
using platform::qt::SetControlId;

namespace {

// Decides whether a compiled formula can serve as a layer's contents. A null type passes, which is
// how a program without a result type gets through, so callers that go on to use the type after a
// false answer know it is not null.
bool FillsALayer(const script::KType* type) {
    if (!type) return true;
    // The plain and the reference forms are compared separately because a formula naming a single
    // layer or cell may yield either one. A lookup that returns null is skipped by the test in the
    // loop.
    for (const script::KType* t : {script::GetType<KElement>(), script::GetType<KLayerAccess>(),
                                   script::GetRefType<KLayerAccess>(), script::GetRefType<KElement>()})
        if (t && type->IsSameType(t)) return true;
    // A plain number fills every cell with that measurement.
    const script::KType* element = script::GetType<KElement>();
    return element && element->IsConvertibleFrom(type);
}

// The Expression Builder over the session, preset with the formula; OK gives back its text.
bool RunExpressionBuilder(Session& session, QWidget* parent, std::string& text) {
    // The builder works on its own copy of the formula. The caller's text is written only after
    // OK, so a cancelled builder leaves it exactly as it was.
    KEasyEdit builder(session, nullptr, parent);
    builder.expression = text;
    if (builder.exec() != QDialog::Accepted) return false;
    text = builder.expression;
    return true;
}

} // namespace

// ------------------------------------------------------------------------------------------ KNewLayerDlg

KNewLayerDlg::KNewLayerDlg(Session& session, QWidget* parent) : KLayerCalcDlg(session, kTemplateId, parent) {
    setWindowTitle(tr("New Layer"));
    // A new layer has no existing target, so the base class's target choice is cleared here.
    // WriteProgram relies on the null targetLayer to fall back on the typed name.
    useCurrent = 0;
    targetLayer = nullptr;
    expressionProgram_ = session.NewProgram();
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        tr("Define a new layer by means of an ordinary mathematical expression composed of present "
           "layers. Use the expression builder to get help on available data and functions."),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    SetControlId(name_, layer_dlg::kIdName);
    form->addRow(tr("Name"), name_);
    expression_ = new QLineEdit(this);
    SetControlId(expression_, kIdExpression);
    expression_->setMinimumWidth(320);
    form->addRow(tr("Expression"), expression_);
    comment_ = new QLineEdit(this);
    SetControlId(comment_, kIdComment);
    form->addRow(tr("Comment"), comment_);
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    auto* builderButton = new QPushButton(tr("Expression Builder >>"), this);
    SetControlId(builderButton, kIdBuilder);
    row->addWidget(builderButton);
    row->addStretch(1);
    row->addWidget(layer_dlg::OkCancelButtons(this));
    layout->addLayout(row);
    connect(builderButton, &QPushButton::clicked, this, &KNewLayerDlg::OnExpressionBuilder);
}

void KNewLayerDlg::FieldsToControls() {
    name_->setText(QString::fromStdString(targetName));
    expression_->setText(QString::fromStdString(expression));
    comment_->setText(QString::fromStdString(comment));
}

// Only the name is trimmed. The formula keeps its blanks and trailing semicolons here, and
// WriteProgram strips them from its own copy when it builds the assignment.
void KNewLayerDlg::ControlsToFields() {
    targetName = name_->text().trimmed().toStdString();
    expression = expression_->text().toStdString();
    comment = comment_->text().toStdString();
}

// The fields are copied to the controls on the first show only. Hiding and showing the dialog
// again therefore keeps what the person has typed since.
void KNewLayerDlg::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        FieldsToControls();
    }
    KLayerCalcDlg::showEvent(event);
}

void KNewLayerDlg::OnExpressionBuilder() {
    // All three controls are read first, because FieldsToControls below rewrites all three.
    // Without this, a name or comment typed before opening the builder would be replaced by the
    // older field values.
    ControlsToFields();
    std::string text = expression;
    if (RunExpressionBuilder(GetSession(), this, text)) expression = text;
    FieldsToControls();
}

// Compiles the text into the caller's program and reports the outcome as a string, so it can run
// without a dialog. An empty result means success, and compiled then holds the formula ready for
// use. Compile errors are returned as text and do not leave as exceptions.
std::string KNewLayerDlg::CheckExpression(Session& session, const std::string& text,
                                          script::KProgram& compiled) {
    compiled = session.NewProgram();
    try {
        compiled.SetSource(text);
    } catch (const std::exception& e) {
        return e.what();
    }
    // ResultType is not null inside this branch, since FillsALayer accepts null. The message below
    // depends on that when it asks for the type's name.
    if (!FillsALayer(compiled.ResultType())) {
        std::ostringstream message;
        std::ostringstream source;
        compiled.Print(source);
        std::string printed = source.str();
        // The printed program can end in semicolons and line breaks, which would split the
        // sentence that quotes it. For example, "A + B;\n" is quoted as "A + B".
        while (!printed.empty() && (printed.back() == '\n' || printed.back() == ';'))
            printed.pop_back();
        message << LoadResString(61253) << printed;
        // What was wanted and what came: the text alone leaves the person guessing.
        message << LoadResString(61254) << ' ' << script::GetType<KLayerAccess>()->TypeName() << " or "
                << script::GetType<KElement>()->TypeName() << ", not " << compiled.ResultType()->TypeName();
        return message.str();
    }
    return {};
}

void KNewLayerDlg::accept() {
    // accept can run before the dialog was ever shown, when a caller has set the fields directly.
    // Filling the controls first keeps those values, as ControlsToFields would otherwise overwrite
    // them with the blank line edits.
    if (!initialised_) {
        initialised_ = true;
        FieldsToControls();
    }
    ControlsToFields();
    bool empty = QString::fromStdString(expression).trimmed().isEmpty();
    if (empty) {
        // An empty formula is allowed after a question. Cancel closes the whole dialog, No returns
        // to it for more typing, and Yes carries on to declare the layer without a formula.
        const int answer = platform::qt::ShowBox(this, LoadResString(195),
                                                 message_box::YesNoCancel | message_box::IconQuestion);
        if (answer == message_box::IdCancel) {
            reject();
            return;
        }
        if (answer != message_box::IdYes) return;
        // A fresh program replaces whatever an earlier press of OK compiled. Otherwise a formula
        // that has since been erased could still be the one WriteProgram acts on.
        expressionProgram_ = session_.NewProgram();
    } else {
        const std::string problem = CheckExpression(session_, expression, expressionProgram_);
        if (!problem.empty()) {
            layer_dlg::Warn(this, problem);
            return;
        }
    }
    // Reached only when the formula compiled to a fitting type or was knowingly left empty. If
    // Commit returns false the dialog stays open with its entries intact.
    if (Commit()) QDialog::accept();
}

// Turns the checked formula into the assignment that fills the layer. With no formula the target
// is left untouched, and a program whose result cannot fill a layer is passed on as it stands,
// without an assignment.
void KNewLayerDlg::WriteProgram(script::KProgram& target) {
    if (!expressionProgram_.IsDefined()) return;
    if (!FillsALayer(expressionProgram_.ResultType())) {
        target = expressionProgram_;
        return;
    }
    try {
        // The assignment goes by text, so the program reads as the person wrote it.
        std::string text = expression;
        // A trailing terminator is dropped so that the text can stand as the right side of the
        // assignment. For example, "A + B; " becomes "A + B". The stripping works on a copy, so
        // the expression field keeps the person's own text.
        while (!text.empty() && (text.back() == ';' || text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        const script::VariableRecord* layer = targetLayer;
        std::ostringstream source;
        // The name is printed in quoted form because a layer name need not be a plain identifier.
        // An existing layer's own name takes precedence over the typed one.
        script::PrintQuotedName(source, layer ? layer->name : targetName);
        source << " = " << text;
        target.SetSource(source.str());
    } catch (const std::exception& e) {
        // The target is replaced before the error goes on, so the caller is not left holding a
        // partly compiled assignment. The exception is rethrown as a KError with the same text.
        target = session_.NewProgram();
        throw KError(e.what());
    }
}

// ------------------------------------------------------------------------------------------ KSubsetDialog

KSubsetDialog::KSubsetDialog(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("New Subset "));
    // Read before the controls are filled, so the last accepted parent choice replaces the default
    // of 1 (the complete set) when a setting was stored.
    ReadValue("Parent", parentChoice);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* nameEdit = new QLineEdit(this);
    SetControlId(nameEdit, kIdName);
    form->addRow(tr("Name"), nameEdit);
    layout->addLayout(form);
    auto* parentBox = new QGroupBox(tr("Parent"), this);
    auto* parentLayout = new QVBoxLayout(parentBox);
    auto* group = new QButtonGroup(this);
    auto* current = new QRadioButton(tr("Child of the current subset"), parentBox);
    SetControlId(current, kIdCurrentParent);
    auto* complete = new QRadioButton(tr("Child of the complete set"), parentBox);
    SetControlId(complete, kIdCompleteParent);
    group->addButton(current);
    group->addButton(complete);
    parentLayout->addWidget(current);
    parentLayout->addWidget(complete);
    layout->addWidget(parentBox);
    layout->addWidget(new QLabel(tr("Comment"), this));
    auto* commentEdit = new QPlainTextEdit(this);
    SetControlId(commentEdit, kIdComment);
    commentEdit->setMaximumHeight(80);
    layout->addWidget(commentEdit);
    layout->addWidget(layer_dlg::OkCancelButtons(this));
}

// Unlike the new-layer dialog, this one refills its controls from the fields on every show, so a
// caller can change the fields between two showings.
void KSubsetDialog::showEvent(QShowEvent* event) {
    FindControl<QLineEdit>(this, kIdName)->setText(QString::fromStdString(name));
    FindControl<QRadioButton>(this, parentChoice == 0 ? kIdCurrentParent : kIdCompleteParent)
        ->setChecked(true);
    FindControl<QPlainTextEdit>(this, kIdComment)->setPlainText(QString::fromStdString(comment));
    QDialog::showEvent(event);
}

void KSubsetDialog::accept() {
    name = FindControl<QLineEdit>(this, kIdName)->text().trimmed().toStdString();
    parentChoice = FindControl<QRadioButton>(this, kIdCurrentParent)->isChecked() ? 0 : 1;
    comment = FindControl<QPlainTextEdit>(this, kIdComment)->toPlainText().toStdString();
    script::VariableRecord* created = nullptr;
    try {
        // A thrown error and a null result are treated alike. Both end in the same warning with
        // the name in it, and the dialog stays open so that another name can be tried.
        created = session_.CreateVariable(script::GetType<KSubsetAccess>(), name);
    } catch (const std::exception&) {
        created = nullptr;
    }
    if (!created) {
        // Every refusal reads as the program has always put it.
        platform::qt::ShowBox(this, ArgString(LoadResString(61245)).Arg(name).text,
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    created->comment = comment;
    subsetVariable = created;
    // The choice is stored only once the subset exists, so a cancelled or refused attempt does not
    // change the preset for next time.
    WriteValue("Parent", parentChoice);
    QDialog::accept();
}

// ------------------------------------------------------------------------------------------ KSetKeyDlg

namespace {
// Item 0 stands for the internal number, so field f sits at item f + 1. A table whose key is field
// 2 opens on item 3, and a key index outside the field range falls back to item 0.
// KSetKeyDlg::accept undoes this shift.
void FillKeyChoices(QComboBox& box, const KTableInfo& table) {
    box.addItem(QObject::tr("Internal number"));
    for (int f = 0; f < table.GetFieldCount(); ++f)
        box.addItem(QString::fromStdString(table.GetField(f).title));
    const int key = table.GetKeyFieldIndex();
    box.setCurrentIndex(key >= 0 && key < table.GetFieldCount() ? key + 1 : 0);
}
} // namespace

KSetKeyDlg::KSetKeyDlg(Session& session, QWidget* parent) : QDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Set Keys"));
    auto* layout = new QVBoxLayout(this);
    auto* rowsBox = new QGroupBox("_GENES_", this);
    auto* rowsLayout = new QVBoxLayout(rowsBox);
    auto* rows = new QComboBox(rowsBox);
    SetControlId(rows, kIdRows);
    // The session's table information is dereferenced without a test, so both tables must exist
    // before this dialog is constructed.
    FillKeyChoices(*rows, *session.GetTableInfo(true));
    rowsLayout->addWidget(rows);
    auto* columnsBox = new QGroupBox("_CHARS_", this);
    auto* columnsLayout = new QVBoxLayout(columnsBox);
    auto* columns = new QComboBox(columnsBox);
    SetControlId(columns, kIdColumns);
    FillKeyChoices(*columns, *session.GetTableInfo(false));
    columnsLayout->addWidget(columns);
    layout->addWidget(rowsBox);
    layout->addWidget(columnsBox);
    layout->addWidget(layer_dlg::OkCancelButtons(this));
    // Runs after both group boxes are in place, since their titles are still the placeholders
    // _GENES_ and _CHARS_ that have to be turned into the session's own words.
    layer_dlg::ApplyRowColTerms(*this);
    resize(300, sizeHint().height());
}

void KSetKeyDlg::accept() {
    // Subtracting 1 reverses the shift made in FillKeyChoices: item 3 gives field 2, and item 0
    // gives -1 for the internal number. Applying the keys is left to the opener, as only the two
    // indices are recorded here.
    rowKey = FindControl<QComboBox>(this, kIdRows)->currentIndex() - 1;
    columnKey = FindControl<QComboBox>(this, kIdColumns)->currentIndex() - 1;
    QDialog::accept();
}
