// The layer dialogs' shared part. Nothing reaches the session before OK; what OK declares is taken back
// when the command cannot be written or is refused.
#include "dialogs/layer/layer_calc_dlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/combo_fillers.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"

using session::ActionList;
using session::KLayerAccess;
using session::Session;

using platform::qt::FindControl;
using platform::qt::SetControlId;

namespace layer_dlg {

// Drops line breaks from the end of the text before showing it, so a message such as "no such
// layer\n" leaves no blank line in the box. Breaks inside the text stay.
void Warn(QWidget* parent, const std::string& text) {
    std::string shown = text;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    platform::qt::ShowBox(parent, shown, message_box::Ok | message_box::IconWarning);
}

// The value is written only after the text has parsed, so a refused entry leaves the field as it
// was. An empty edit counts as no number. Parsing follows the C locale, whatever the system's
// settings: "1.5" is read and "1,5" is refused.
bool ReadFloat(QWidget* dialog, int editId, float& value) {
    auto* edit = FindControl<QLineEdit>(dialog, editId);
    // A dialog without this edit is not an error: the field keeps its value and the caller goes
    // on.
    if (!edit) return true;
    bool ok = false;
    const float v = edit->text().trimmed().toFloat(&ok);
    if (!ok) {
        Warn(dialog, "Please enter a number.");
        // The refused text is focused and selected, so that typing replaces it at once.
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = v;
    return true;
}

// Same contract as ReadFloat, but only whole decimal numbers pass: "3" is read, while "3.0" and an
// empty edit are refused.
bool ReadInt(QWidget* dialog, int editId, int& value) {
    auto* edit = FindControl<QLineEdit>(dialog, editId);
    if (!edit) return true;
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        Warn(dialog, "Please enter an integer.");
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = v;
    return true;
}

QDialogButtonBox* OkCancelButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    SetControlId(buttons->button(QDialogButtonBox::Ok), kIdOk);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), kIdCancel);
    // accept is virtual, so this connection reaches the override of a derived dialog, and OK runs
    // its checks before anything closes.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

namespace {
QString Terms(const QString& text) {
    std::string s = text.toStdString();
    ::ApplyRowColTerms(s);
    return QString::fromStdString(s);
}
} // namespace

// Walks the window and its child widgets recursively, rewriting the texts of labels, buttons and
// group boxes as well as window titles. Entries of combo boxes and line edits are left alone.
// Texts set after the walk are not replaced, so it has to run once the controls exist.
void ApplyRowColTerms(QWidget& window) {
    if (!window.windowTitle().isEmpty()) window.setWindowTitle(Terms(window.windowTitle()));
    if (auto* label = qobject_cast<QLabel*>(&window)) label->setText(Terms(label->text()));
    if (auto* button = qobject_cast<QAbstractButton*>(&window)) button->setText(Terms(button->text()));
    if (auto* group = qobject_cast<QGroupBox*>(&window)) group->setTitle(Terms(group->title()));
    for (QObject* child : window.children())
        if (auto* w = qobject_cast<QWidget*>(child)) ApplyRowColTerms(*w);
}

// The form returning int is tried first; when the lookup throws KError, the function is pushed by
// name alone.
void PushIntFunction(script::ProgramBuilder& builder, const char* name) {
    try {
        builder.PushFunctionByReturnType(name, script::GetType<int>());
    } catch (const KError&) {
        builder.PushFunction(name);
    }
}

QString FloatText(float value) {
    // Seven significant digits hide the noise of widening to double: 0.1f is about 0.10000000149
    // as a double but is shown as "0.1", and 90.0f as "90".
    return QString::number(static_cast<double>(value), 'g', 7);
}

} // namespace layer_dlg

// ------------------------------------------------------------------------------------------ KLayerCalcDlg

KLayerCalcDlg::KLayerCalcDlg(Session& session, int templateId, QWidget* parent)
    : QDialog(parent), session_(session), templateId_(templateId) {
    SetControlId(this, templateId);
    // Both start at the session's current layer, which may be null; SourceName copes with that.
    targetLayer = session.CurrentLayerVariable();
    sourceLayer = session.CurrentLayerVariable();
}

const std::string& KLayerCalcDlg::SourceName() const {
    // The static empty string lets the method return a reference even without a source. Otherwise
    // the reference is to the record's own name, so it must not outlive the record.
    static const std::string none;
    return sourceLayer ? sourceLayer->name : none;
}

// Works in a fixed order: declare the new layer if one is wanted, write the command into program,
// then have the session check it. Each later failure goes through takeBack, so the person can
// correct the entry and press OK again.
bool KLayerCalcDlg::Commit() {
    script::VariableRecord* declared = nullptr;
    script::VariableRecord* previousTarget = targetLayer;
    if (useCurrent == 0) {
        try {
            declared = session_.CreateVariable(script::GetType<KLayerAccess>(), targetName);
        } catch (const std::exception& e) {
            // Nothing has been declared yet, so there is nothing to take back here.
            layer_dlg::Warn(this, e.what());
            return false;
        }
        if (!declared) {
            layer_dlg::Warn(this, "Please enter a name for the new layer.");
            return false;
        }
        declared->comment = Description();
        session_.InstallLayer(*declared);
        // Must be set before WriteProgram runs, because PushTarget takes the new layer's name from
        // targetLayer.
        targetLayer = declared;
    }
    // A layer declared here that gets no command is given up again: nothing of this attempt stays.
    const auto takeBack = [&] {
        // A fresh program replaces the half-written or refused one, so the opener cannot pick up
        // its remains.
        program = session_.NewProgram();
        // Restored before the deletion below, so that targetLayer does not go on pointing at the
        // record being removed.
        targetLayer = previousTarget;
        if (!declared) return;
        std::vector<std::string> names{declared->name};
        ActionList discarded;
        session_.DeleteVariables(names, discarded);
    };
    try {
        program = session_.NewProgram();
        WriteProgram(program);
        // Only a defined program is checked. One that WriteProgram left undefined skips the check,
        // and Commit still answers true.
        if (program.IsDefined() && !session_.ValidateProgram(program)) {
            takeBack();
            return false;
        }
    } catch (const std::exception& e) {
        layer_dlg::Warn(this, e.what());
        takeBack();
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------------ StatLayerDlg

StatLayerDlg::StatLayerDlg(Session& session, int templateId, bool hasSubsetList, QWidget* parent)
    : KLayerCalcDlg(session, templateId, parent) {
    // Changes the base's default of 0: unless "New layer" is clicked, Commit declares nothing.
    useCurrent = 1;
    statisticsSubset = session.CurrentSubsetVariable();
    // Without a current subset the complete set stands in, provided it exists and is not empty.
    // Otherwise statisticsSubset stays null and SubsetName gives an empty name.
    if (!statisticsSubset && session.CompleteSet() && !session.CompleteSet()->IsEmpty())
        statisticsSubset = session.CompleteSet()->GetVariable();

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* apply = new QGroupBox(tr("Apply to"), this);
    auto* applyLayout = new QVBoxLayout(apply);
    sourceList_ = new QComboBox(apply);
    SetControlId(sourceList_, layer_dlg::kIdSourceList);
    sourceList_->setMinimumWidth(150);
    applyLayout->addWidget(sourceList_);
    top->addWidget(apply);

    auto* store = new QGroupBox(tr("Store results in"), this);
    auto* storeLayout = new QGridLayout(store);
    newLayer_ = new QRadioButton(tr("New layer"), store);
    SetControlId(newLayer_, layer_dlg::kIdNewLayer);
    current_ = new QRadioButton(tr("Current"), store);
    SetControlId(current_, layer_dlg::kIdCurrent);
    name_ = new QLineEdit(store);
    SetControlId(name_, layer_dlg::kIdName);
    storeLayout->addWidget(newLayer_, 0, 0);
    storeLayout->addWidget(current_, 0, 1);
    storeLayout->addWidget(name_, 1, 0, 1, 2);
    top->addWidget(store);
    layout->addLayout(top);

    // Without the list subsetList_ stays null, which is what the later tests of it rely on; the
    // subset chosen above then remains in force.
    if (hasSubsetList) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(tr("Statistics based on:"), this));
        subsetList_ = new QComboBox(this);
        SetControlId(subsetList_, layer_dlg::kIdSubsetList);
        subsetList_->setMinimumWidth(150);
        row->addWidget(subsetList_, 1);
        layout->addLayout(row);
    }
    // Placed ahead of the stretch and the buttons, so controls that derived constructors add to
    // Body() later still appear above OK and Cancel.
    body_ = new QVBoxLayout;
    layout->addLayout(body_);
    layout->addStretch(1);
    layout->addWidget(layer_dlg::OkCancelButtons(this));

    // clicked comes from the person's action and not from setChecked, so OnInitDialog can check
    // "Current" without running OnCurrent.
    connect(newLayer_, &QRadioButton::clicked, this, &StatLayerDlg::OnNewLayer);
    connect(current_, &QRadioButton::clicked, this, &StatLayerDlg::OnCurrent);
    connect(sourceList_, &QComboBox::currentIndexChanged, this, &StatLayerDlg::OnSourceSelection);
}

const std::string& StatLayerDlg::SubsetName() const {
    static const std::string none;
    return statisticsSubset ? statisticsSubset->name : none;
}

void StatLayerDlg::showEvent(QShowEvent* event) {
    // A dialog can be shown more than once; InitDialog's flag keeps a second showing from
    // resetting the choices.
    InitDialog();
    KLayerCalcDlg::showEvent(event);
}

// Kept out of the constructor because a virtual call there would not reach the OnInitDialog of the
// derived class.
void StatLayerDlg::InitDialog() {
    if (initialised_) return;
    // Set before the call, so a nested InitDialog returns at once.
    initialised_ = true;
    OnInitDialog();
}

void StatLayerDlg::OnInitDialog() {
    FillLayerCombo(this, layer_dlg::kIdSourceList, session_,
                   sourceLayer ? sourceLayer->name.c_str() : nullptr);
    if (subsetList_)
        FillSubsetCombo(this, layer_dlg::kIdSubsetList, session_,
                        statisticsSubset ? statisticsSubset->name.c_str() : nullptr);
    // Keeps the proposed new name before the edit is overwritten with the source's name;
    // OnNewLayer brings it back.
    rememberedName_ = targetName;
    current_->setChecked(true);
    name_->setEnabled(false);
    name_->setText(QString::fromStdString(SourceName()));
    // The dialog opens on "Current" even if the opener had set useCurrent to 0.
    useCurrent = 1;
    layer_dlg::ApplyRowColTerms(*this);
}

void StatLayerDlg::OnNewLayer() {
    name_->setEnabled(true);
    name_->setText(QString::fromStdString(rememberedName_));
    useCurrent = 0;
}

void StatLayerDlg::OnCurrent() {
    name_->setEnabled(false);
    name_->setText(QString::fromStdString(SourceName()));
    useCurrent = 1;
}

// With "Current" the shown name and targetName follow the source; with "New layer" the typed name
// is left alone. A selection without a record keeps the previous source.
void StatLayerDlg::OnSourceSelection() {
    // Changes signalled before InitDialog has begun are ignored.
    if (!initialised_) return;
    if (script::VariableRecord* record = GetComboSelectionData(this, layer_dlg::kIdSourceList))
        sourceLayer = record;
    if (useCurrent) {
        name_->setText(QString::fromStdString(SourceName()));
        targetName = SourceName();
    }
    OnSourceChanged();
}

bool StatLayerDlg::ControlsToFields() {
    targetName = name_->text().trimmed().toStdString();
    return true;
}

// The order matters: controls are read into fields first, then the source and subset are taken
// from their lists, and only then do Validate and Commit see a complete set of choices. Any
// refusal returns without closing the dialog.
void StatLayerDlg::accept() {
    // Needed when a caller drives the dialog without showing it; the lists would otherwise not
    // have been filled.
    InitDialog();
    if (!ControlsToFields()) return;
    if (script::VariableRecord* record = GetComboSelectionData(this, layer_dlg::kIdSourceList))
        sourceLayer = record;
    if (!sourceLayer) {
        layer_dlg::Warn(this, "Please select a layer.");
        return;
    }
    if (useCurrent) targetLayer = sourceLayer;
    if (subsetList_)
        if (script::VariableRecord* record = GetComboSelectionData(this, layer_dlg::kIdSubsetList))
            statisticsSubset = record;
    // Commit runs only after Validate has agreed, so a refused choice never declares a layer.
    if (Validate() && Commit()) QDialog::accept();
}

void StatLayerDlg::PushTarget(script::ProgramBuilder& builder) const {
    // With "Current", or without a target, the source is also the target. For a new layer, Commit
    // has already pointed targetLayer at the declared record.
    builder.PushVariable(useCurrent || !targetLayer ? SourceName() : targetLayer->name);
}

void StatLayerDlg::PushSource(script::ProgramBuilder& builder) const {
    builder.PushVariable(SourceName());
}

void StatLayerDlg::PushSubset(script::ProgramBuilder& builder) const {
    // The name is empty when there is neither a chosen subset nor a fallback.
    builder.PushVariable(SubsetName());
}
