// The settings shown and changed here are those of the result part itself, so that reopening the dialog
// for the same subset, layer and direction shows the last choices, also after the session was saved.
#include "analysis/multivariate/ui/pca_calc_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analysis/multivariate/pca.h"
#include "dialogs/combo_fillers.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/session.h"
#include "session/subset_layer.h"
#include "session/table_info.h"

using platform::qt::SetControlId;

namespace {

// Runs a caption with placeholders such as "_GENES_" or "_CHAR_" through ApplyRowColTerms. That
// function edits the string in place, so the literal is copied first.
QString PcaCalcTerms(const char* text) {
    std::string s = text;
    ApplyRowColTerms(s);
    return QString::fromStdString(s);
}

} // namespace

// Builds the controls, connects them, and finishes with OnInitDialog, which fills them from the
// session. The named subset and layer are kept as strings because the combos are filled there and
// not here.
PcaCalcDlg::PcaCalcDlg(bool rows, session::Session& session, const std::string& subset, const std::string& layer,
                       QWidget* parent)
    : QDialog(parent), DataAnaMaker(Pca::kTypeId, rows), session_(session), subsetName_(subset), layerName_(layer) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle("Principal Component Analysis");
    auto* layout = new QVBoxLayout(this);

    auto* choice = new QGridLayout;
    layers_ = new QComboBox(this);
    subsets_ = new QComboBox(this);
    // The combo fillers and GetComboSelectionData are handed the dialog and a control id instead
    // of a widget pointer, so the ids must be set before OnInitDialog runs.
    SetControlId(layers_, kLayerId);
    SetControlId(subsets_, kSubsetId);
    choice->addWidget(new QLabel(tr("Layer:"), this), 0, 0);
    choice->addWidget(layers_, 0, 1);
    choice->addWidget(new QLabel(tr("Subset:"), this), 1, 0);
    choice->addWidget(subsets_, 1, 1);
    auto* basedOn = new QGroupBox(tr("Based on"), this);
    auto* basedLayout = new QVBoxLayout(basedOn);
    rowsButton_ = new QRadioButton(PcaCalcTerms("_GENES_"), basedOn);
    columnsButton_ = new QRadioButton(PcaCalcTerms("_CHARS_"), basedOn);
    SetControlId(rowsButton_, kRowsId);
    SetControlId(columnsButton_, kColumnsId);
    basedLayout->addWidget(rowsButton_);
    basedLayout->addWidget(columnsButton_);
    choice->addWidget(basedOn, 0, 2, 2, 1);
    choice->setColumnStretch(1, 1);
    layout->addLayout(choice);

    auto* scaling = new QHBoxLayout;
    // Makes one group with its two check boxes and hands them back through the pointer references,
    // so that the row and the column settings get the same layout. The lambda captures locals by
    // reference and may be used only while the constructor runs.
    const auto box = [&](const char* title, QCheckBox*& mean, int meanId, QCheckBox*& rms, int rmsId) {
        auto* group = new QGroupBox(PcaCalcTerms(title), this);
        auto* l = new QVBoxLayout(group);
        mean = new QCheckBox(tr("Subtract average"), group);
        rms = new QCheckBox(tr("Divide by RMS"), group);
        SetControlId(mean, meanId);
        SetControlId(rms, rmsId);
        l->addWidget(mean);
        l->addWidget(rms);
        scaling->addWidget(group);
    };
    box("_GENE_", entryMean_, kEntryMeanId, entryRms_, kEntryRmsId);
    box("_CHAR_", charMean_, kCharMeanId, charRms_, kCharRmsId);
    layout->addLayout(scaling);

    quantities_ = new QCheckBox(tr("Use quantitative values"), this);
    standardize_ = new QCheckBox(tr("Standardize components"), this);
    SetControlId(quantities_, kQuantitiesId);
    SetControlId(standardize_, kStandardizeId);
    layout->addWidget(quantities_);
    layout->addWidget(standardize_);

    auto* method = new QGroupBox(tr("Method"), this);
    auto* methodLayout = new QGridLayout(method);
    principal_ = new QRadioButton(tr("Principal components"), method);
    discriminant_ = new QRadioButton(tr("Discriminant analysis "), method);
    SetControlId(principal_, kPrincipalId);
    SetControlId(discriminant_, kDiscriminantId);
    variance_ = new QCheckBox(tr("Account for variances"), method);
    covariance_ = new QCheckBox(tr("Account for covariances"), method);
    SetControlId(variance_, kVarianceId);
    SetControlId(covariance_, kCovarianceId);
    groupings_ = new QComboBox(method);
    SetControlId(groupings_, kGroupingId);
    methodLayout->addWidget(principal_, 0, 0, 1, 2);
    methodLayout->addWidget(discriminant_, 1, 0, 1, 2);
    methodLayout->addWidget(new QLabel(tr("Grouping:"), method), 2, 0);
    methodLayout->addWidget(groupings_, 2, 1);
    methodLayout->addWidget(variance_, 3, 0, 1, 2);
    methodLayout->addWidget(covariance_, 4, 0, 1, 2);
    methodLayout->setColumnStretch(1, 1);
    layout->addWidget(method);
    auto* methods = new QButtonGroup(this);
    methods->addButton(principal_);
    methods->addButton(discriminant_);
    // A switch of method fires toggled twice, once for the button going off and once for the one
    // going on. This does no harm, as EnableDiscriminant derives everything from the present
    // state. The signal also comes when ShowPart checks a button from code.
    connect(principal_, &QRadioButton::toggled, this, [this] { EnableDiscriminant(); });
    connect(discriminant_, &QRadioButton::toggled, this, [this] { EnableDiscriminant(); });
    auto* directions = new QButtonGroup(this);
    directions->addButton(rowsButton_);
    directions->addButton(columnsButton_);
    // Connected to clicked and not toggled, so that the setChecked in OnInitDialog does not run
    // this before the combos have been read. ReadChoices has to come first, because ChosenPart
    // looks the part up by the stored direction. The groupings are filled again as they depend on
    // the direction; the check boxes keep what the person has set.
    connect(rowsButton_, &QRadioButton::clicked, this, [this] {
        try {
            ReadChoices();
            FillGroupings(ChosenPart());
        } catch (const std::exception& e) {
            platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
        }
    });
    connect(columnsButton_, &QRadioButton::clicked, this, [this] {
        try {
            ReadChoices();
            FillGroupings(ChosenPart());
        } catch (const std::exception& e) {
            platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
        }
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &PcaCalcDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PcaCalcDlg::reject);
    layout->addWidget(buttons);
    // Must stay last: it fills, checks and enables the controls made above.
    OnInitDialog();
}

void PcaCalcDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
}

// Brings the controls to their first state, once. The combos are filled before ReadChoices because
// it reads their selection, and the direction button is checked before it for the same reason.
void PcaCalcDlg::OnInitDialog() {
    if (initialised_) return;
    initialised_ = true;
    FillLayerCombo(this, kLayerId, session_, layerName_.c_str());
    FillSubsetCombo(this, kSubsetId, session_, subsetName_.c_str());
    (rows ? rowsButton_ : columnsButton_)->setChecked(true);
    // Stays null when the lookup throws or finds nothing; the dialog then opens with the settings
    // of a default-made Pca.
    Pca* part = nullptr;
    try {
        ReadChoices();
        part = ChosenPart();
    } catch (const std::exception&) {
        // The choices without a value are reported when the person presses OK.
    }
    if (part) ShowPart(*part);
    else {
        const Pca defaults;
        ShowPart(defaults);
    }
    // Runs after ReadChoices has set the direction, and takes a null part as well, in which case
    // the table's current grouping is proposed.
    FillGroupings(part);
    // Called outright, so that the enabled state does not depend on a toggled signal having come
    // from ShowPart.
    EnableDiscriminant();
}

// Copies the direction and both combo selections into the members inherited from DataAnaMaker.
// ChosenPart and MakeProgram work from those members and not from the controls, so call this after
// a change and before either of them.
void PcaCalcDlg::ReadChoices() {
    rows = rowsButton_->isChecked();
    layerChoice = GetComboSelectionData(this, kLayerId);
    subsetChoice = GetComboSelectionData(this, kSubsetId);
}

// Null when the choices have no pairing. The direction takes part in the lookup, so one subset and
// layer can lead to different parts for rows and for columns.
Pca* PcaCalcDlg::ChosenPart() const {
    session::SubsetLayer* pairing = ChosenPairing();
    return pairing ? Pca::Find(*pairing, rows) : nullptr;
}

// Copies the settings to the controls; accept does the reverse, so a new setting needs a line in
// both. Checking one method button unchecks the other through their button group. The grouping is
// left to FillGroupings.
void PcaCalcDlg::ShowPart(const Pca& part) {
    const PcaSettings& s = part.settings;
    entryMean_->setChecked(s.entryMean);
    entryRms_->setChecked(s.entryStdDev);
    charMean_->setChecked(s.charMean);
    charRms_->setChecked(s.charStdDev);
    quantities_->setChecked(s.quantities);
    standardize_->setChecked(s.stdComponents);
    (s.discriminant ? discriminant_ : principal_)->setChecked(true);
    variance_->setChecked(s.useVariance);
    covariance_->setChecked(s.useCovariance);
}

// Picks the grouping to preselect: first the one the part was given before, then the current
// grouping of the table in the chosen direction. With neither, the filler gets a null name.
void PcaCalcDlg::FillGroupings(const Pca* part) {
    std::string select;
    if (part && part->GroupVariable())
        select = part->GroupVariable()->name;
    else if (const session::KTableInfo* table = session_.GetTableInfoConst(rows))
        if (table->CurrentGroupsVariable()) select = table->CurrentGroupsVariable()->name;
    FillGroupingCombo(this, kGroupingId, session_, select.empty() ? nullptr : select.c_str(), rows);
}

// The controls are greyed but keep their values, and accept stores those values for principal
// components too, so they are there again when the method is switched back.
void PcaCalcDlg::EnableDiscriminant() {
    const bool on = discriminant_->isChecked();
    variance_->setEnabled(on);
    covariance_->setEnabled(on);
    groupings_->setEnabled(on);
}

// Works in the order read, look up, check, store. Each refusal returns before the settings are
// touched and before QDialog::accept, so the dialog stays open and the part stays as it was.
void PcaCalcDlg::accept() {
    Pca* part = nullptr;
    try {
        ReadChoices();
        part = ChosenPart();
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
        return;
    }
    if (!part) {
        platform::qt::ShowBox(this, "Accessing undefined reference!", message_box::Ok | message_box::IconWarning);
        return;
    }
    script::VariableRecord* grouping = GetComboSelectionData(this, kGroupingId);
    // The discriminant call names its grouping; without one there is nothing to discriminate.
    if (discriminant_->isChecked() && !grouping) {
        platform::qt::ShowBox(this, "Please choose the grouping of the discriminant analysis.",
                              message_box::Ok | message_box::IconWarning);
        groupings_->setFocus();
        return;
    }
    // A grouping the calculation would refuse is refused here, before anything is recorded.
    if (discriminant_->isChecked()) {
        try {
            // Refusal comes as an exception, whose text is shown. The cast is unchecked and holds
            // only while the grouping combo lists nothing but variables whose value is a Groups.
            part->CheckDiscriminantGroups(static_cast<const session::Groups*>(grouping->Value()));
        } catch (const std::exception& e) {
            std::string text = e.what();
            while (!text.empty() && text.back() == '\n') text.pop_back();
            platform::qt::ShowBox(this, text, message_box::Ok | message_box::IconWarning);
            groupings_->setFocus();
            return;
        }
    }
    // A reference into the part itself: from here on the stored settings change, and MakeProgram
    // reads them from there.
    PcaSettings& s = part->settings;
    s.entryMean = entryMean_->isChecked();
    s.entryStdDev = entryRms_->isChecked();
    s.charMean = charMean_->isChecked();
    s.charStdDev = charRms_->isChecked();
    s.quantities = quantities_->isChecked();
    s.stdComponents = standardize_->isChecked();
    s.discriminant = discriminant_->isChecked();
    s.useVariance = variance_->isChecked();
    s.useCovariance = covariance_->isChecked();
    // The part gets both the groups and the variable holding them. FillGroupings uses the
    // variable's name to preselect it next time. Null for both clears the grouping.
    part->SetGroups(grouping ? static_cast<session::Groups*>(grouping->Value()) : nullptr, grouping);
    QDialog::accept();
}

// Writes the call from the part's stored settings and not from the check boxes, so it belongs
// after a successful accept. Throws an undefined-reference error when the part, subset or layer is
// missing.
void PcaCalcDlg::MakeProgram(script::KProgram& program) {
    Pca* part = ChosenPart();
    if (!part || !subsetChoice || !layerChoice) script::ThrowUndefinedReference();
    script::ProgramBuilder builder(program);
    if (part->settings.discriminant) {
        // The form that names its grouping: subset, layer, five flags, the grouping and two more flags.
        builder.PushFunctionTaking(rows ? "CalculateDiscrAna" : "CalculateTransDiscrAna", 10);
    } else {
        builder.PushFunction(rows ? "CalculatePca" : "CalculateTransPca");
    }
    builder.PushVariable(subsetChoice->name);
    builder.PushVariable(layerChoice->name);
    // The order of pushing is the order of the script function's arguments: subset and layer
    // first, then the part's own. For the discriminant form the part must supply eight, which with
    // the two names makes the ten announced above.
    part->PushArguments(builder);
    builder.Finish();
}
