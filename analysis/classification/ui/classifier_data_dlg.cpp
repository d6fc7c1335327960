// The layer, subset and orientation part of the classifier dialogs.
#include "analysis/classification/ui/classifier_data_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/combo_fillers.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "foundation/arg_string.h"
#include "platform/qt/control_id.h"
#include "script/core/variable_record.h"
#include "session/session.h"
#include "session/subset.h"

using platform::qt::SetControlId;

// Supplies what dialogs for choosing a layer, a subset and optionally an orientation have in
// common. A derived constructor lays out the parts built by the Make methods and calls
// Initialise() last, which fills the combos and the label. After that, a changed subset or
// orientation runs the virtual UpdateComponentRange(). OK runs accept(), which checks the
// selections, lets the derived ControlsToFields() read its own controls and only then sets layer,
// subset and orientation. Parts that were not asked for leave their pointers null, and the later
// methods test for that.
ClassifierDataDlg::ClassifierDataDlg(session::Session& session, script::VariableRecord* currentSubset,
                                     script::VariableRecord* currentLayer, int templateId, QWidget* parent)
    : QDialog(parent), session_(session), givenSubset_(currentSubset), givenLayer_(currentLayer) {
    SetControlId(this, templateId);
}

QLayout* ClassifierDataDlg::MakeDataGroups(bool withOrientation) {
    auto* column = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    auto* layerBox = new QGroupBox(tr("Layer"), this);
    auto* layerLayout = new QVBoxLayout(layerBox);
    layerCombo_ = new QComboBox(layerBox);
    SetControlId(layerCombo_, kIdLayer);
    layerCombo_->setMinimumContentsLength(12);
    layerLayout->addWidget(layerCombo_);
    auto* subsetBox = new QGroupBox(tr("Subset"), this);
    auto* subsetLayout = new QVBoxLayout(subsetBox);
    subsetCombo_ = new QComboBox(subsetBox);
    SetControlId(subsetCombo_, kIdSubset);
    subsetCombo_->setMinimumContentsLength(14);
    subsetLayout->addWidget(subsetCombo_);
    top->addWidget(layerBox);
    top->addWidget(subsetBox, 1);
    column->addLayout(top);
    // currentIndexChanged is also sent when code changes the index, so this can run while
    // Initialise() is still filling the combo.
    connect(subsetCombo_, &QComboBox::currentIndexChanged, this, [this] { UpdateComponentRange(); });

    if (withOrientation) {
        auto* box = new QGroupBox(tr("Orientation"), this);
        auto* layout = new QHBoxLayout(box);
        auto* group = new QButtonGroup(box);
        rows_ = new QRadioButton("_GENE_", box);
        columns_ = new QRadioButton("_CHAR_", box);
        SetControlId(rows_, kIdRows);
        SetControlId(columns_, kIdColumns);
        group->addButton(rows_);
        group->addButton(columns_);
        layout->addWidget(rows_, 1);
        layout->addWidget(columns_, 1);
        column->addWidget(box);
        // clicked answers the user and not setChecked(), so the radio set in Initialise() does not
        // come through here.
        connect(rows_, &QRadioButton::clicked, this, [this] { UpdateComponentRange(); });
        connect(columns_, &QRadioButton::clicked, this, [this] { UpdateComponentRange(); });
    }
    return column;
}

QGroupBox* ClassifierDataDlg::MakeReductionGroup(int labelId, int editId) {
    auto* box = new QGroupBox(tr("Dimensional reduction"), this);
    auto* layout = new QHBoxLayout(box);
    // The first update replaces the %1 in the label's text, so later updates need this copy to
    // start from.
    componentTemplate_ = "Number of components in training (1-%1): ";
    componentLabel_ = new QLabel(QString::fromStdString(componentTemplate_), box);
    SetControlId(componentLabel_, labelId);
    auto* edit = new QLineEdit(box);
    SetControlId(edit, editId);
    edit->setMaximumWidth(70);
    layout->addWidget(componentLabel_, 1);
    layout->addWidget(edit);
    return box;
}

QLayout* ClassifierDataDlg::MakeButtons(const QString& okText) {
    auto* row = new QHBoxLayout;
    QDialogButtonBox* buttons = layer_dlg::OkCancelButtons(this);
    if (!okText.isEmpty()) buttons->button(QDialogButtonBox::Ok)->setText(okText);
    row->addStretch(1);
    row->addWidget(buttons);
    return row;
}

void ClassifierDataDlg::Initialise() {
    FillLayerCombo(this, kIdLayer, session_, givenLayer_ ? givenLayer_->name.c_str() : nullptr);
    FillSubsetCombo(this, kIdSubset, session_, givenSubset_ ? givenSubset_->name.c_str() : nullptr);
    // rows_ speaks for both radios: MakeDataGroups() creates the two together or, without an
    // orientation, neither.
    if (rows_) (orientation == 1 ? columns_ : rows_)->setChecked(true);
    layer_dlg::ApplyRowColTerms(*this);
    // Called explicitly because the steps above need not have sent a signal. From a derived
    // constructor's body this already reaches that class's override, so the controls the override
    // uses should exist before Initialise() is called.
    UpdateComponentRange();
}

int ClassifierDataDlg::ShownOrientation() const {
    // A dialog without the orientation radios has a null columns_ and gets 0, the rows.
    return columns_ && columns_->isChecked() ? 1 : 0;
}

int ClassifierDataDlg::FeatureCount() const {
    const session::KSubsetAccess* access = nullptr;
    try {
        // A failure here only means that there is no count to show, so it becomes 0. accept()
        // makes the same call and shows the message to the user.
        access = GetSelectedSubset(this, kIdSubset);
    } catch (const std::exception&) {
        return 0;
    }
    if (!access || access->IsEmpty()) return 0;
    const session::Subset& s = access->GetSubset();
    // The features are the other dimension than the entries.
    return static_cast<int>(ShownOrientation() == 1 ? s.Rows().Size() : s.Columns().Size());
}

void ClassifierDataDlg::UpdateComponentRange() {
    if (!componentLabel_) return;
    ArgString text(componentTemplate_);
    text.Arg(FeatureCount());
    componentLabel_->setText(QString::fromStdString(text.Text()));
}

void ClassifierDataDlg::accept() {
    // Without a layer or a subset there is nothing to work on: the dialog stays open.
    script::VariableRecord* chosenLayer = GetComboSelectionData(this, kIdLayer);
    script::VariableRecord* chosenSubset = GetComboSelectionData(this, kIdSubset);
    if (!chosenLayer || !chosenSubset) return;
    // Both calls are made for their exceptions alone; the results are not used.
    try {
        // A listed variable without a value is refused by name.
        GetSelectedLayer(this, kIdLayer);
        GetSelectedSubset(this, kIdSubset);
    } catch (const std::exception& e) {
        layer_dlg::Warn(this, e.what());
        return;
    }
    const int shown = ShownOrientation();
    // The derived class has its say before the shared fields change, so a refused entry leaves
    // layer, subset and orientation as they were.
    if (!ControlsToFields()) return;
    layer = chosenLayer;
    subset = chosenSubset;
    orientation = shown;
    QDialog::accept();
}
