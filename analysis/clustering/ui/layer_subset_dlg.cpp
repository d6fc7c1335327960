// The choosers of the analysis dialogs.
#include "analysis/clustering/ui/layer_subset_dlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/combo_fillers.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "platform/qt/control_id.h"
#include "session/session.h"

using platform::qt::SetControlId;

LayerSubsetDlg::LayerSubsetDlg(int templateId, session::Session& session, std::string subsetName,
                               std::string layerName, QWidget* parent)
    : QDialog(parent), session_(session), subsetName_(std::move(subsetName)), layerName_(std::move(layerName)) {
    SetControlId(this, templateId);
    layerGroup_ = new QGroupBox(tr("Layer"), this);
    SetControlId(layerGroup_, kLayerGroupId);
    layerCombo_ = new QComboBox(layerGroup_);
    // The fillers and GetComboSelectionData address the combo by this id, so it has to be set
    // before FillChoosers runs.
    SetControlId(layerCombo_, kLayerComboId);
    (new QVBoxLayout(layerGroup_))->addWidget(layerCombo_);
    subsetGroup_ = new QGroupBox(tr("Subset"), this);
    SetControlId(subsetGroup_, kSubsetGroupId);
    subsetCombo_ = new QComboBox(subsetGroup_);
    SetControlId(subsetCombo_, kSubsetComboId);
    (new QVBoxLayout(subsetGroup_))->addWidget(subsetCombo_);
    // The names are long in imported sessions; the list shows them whole.
    for (QComboBox* combo : {layerCombo_, subsetCombo_}) {
        // The width follows 16 characters plus an icon and not the longest entry, so one long name
        // does not stretch the dialog.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(16);
    }
    FillChoosers();
}

void LayerSubsetDlg::FillChoosers() {
    // The combo fillers select by prefix; an exact name is preferred where several begin with it.
    FillLayerCombo(this, kLayerComboId, session_, layerName_.c_str());
    FillSubsetCombo(this, kSubsetComboId, session_, subsetName_.c_str());
    // With "Data" preset and both "Data2" and "Data" listed, a prefix match could land on "Data2";
    // the exact search then moves the selection to "Data". Without an exact match the filler's
    // selection stands.
    for (auto [combo, name] : {std::pair{layerCombo_, &layerName_}, std::pair{subsetCombo_, &subsetName_}}) {
        const int exact = combo->findText(QString::fromStdString(*name), Qt::MatchExactly);
        if (exact >= 0) combo->setCurrentIndex(exact);
    }
}

script::VariableRecord* LayerSubsetDlg::SelectedLayer() const {
    return GetComboSelectionData(this, kLayerComboId);
}

script::VariableRecord* LayerSubsetDlg::SelectedSubset() const {
    return GetComboSelectionData(this, kSubsetComboId);
}

// Both choices are stored before the test, so a null in one does not leave an old value in the
// other.
bool LayerSubsetDlg::ReadChoosers() {
    layerChoice = SelectedLayer();
    subsetChoice = SelectedSubset();
    return layerChoice && subsetChoice;
}

// The result of ReadChoosers is not used: OK closes the dialog even with an empty chooser, and the
// caller has to test the choices for null.
void LayerSubsetDlg::accept() {
    ReadChoosers();
    QDialog::accept();
}

DataAnaDlg::DataAnaDlg(int templateId, session::Session& session, std::string subsetName, std::string layerName,
                       bool rows, QWidget* parent)
    : LayerSubsetDlg(templateId, session, std::move(subsetName), std::move(layerName), parent), presetRows_(rows) {
    basedOn_ = new QGroupBox(tr("Based on"), this);
    SetControlId(basedOn_, kBasedOnGroupId);
    // The two texts are placeholders until FinishTexts puts in the row and column words.
    rowsRadio_ = new QRadioButton("_GENES_", basedOn_);
    SetControlId(rowsRadio_, kRowsRadioId);
    columnsRadio_ = new QRadioButton("_CHARS_", basedOn_);
    SetControlId(columnsRadio_, kColumnsRadioId);
    auto* layout = new QVBoxLayout(basedOn_);
    layout->addWidget(rowsRadio_);
    layout->addWidget(columnsRadio_);
    rowsRadio_->setChecked(rows);
    columnsRadio_->setChecked(!rows);
}

// ApplyRowColTerms goes through the whole dialog, so controls added after this call would keep
// their placeholders. The direction is then set again from the preset.
void DataAnaDlg::FinishTexts() {
    layer_dlg::ApplyRowColTerms(*this);
    rowsRadio_->setChecked(presetRows_);
    columnsRadio_->setChecked(!presetRows_);
}

bool DataAnaDlg::RowsChecked() const {
    return rowsRadio_->isChecked();
}

// The choices go both to the maker and to the public fields, so either can be read after OK. A
// null selection is passed on as null.
void DataAnaDlg::ReadAnswers() {
    DataAnaMaker& maker = Maker();
    maker.rows = RowsChecked();
    maker.layerChoice = layerChoice = SelectedLayer();
    maker.subsetChoice = subsetChoice = SelectedSubset();
}

// Skips LayerSubsetDlg::accept, since ReadAnswers stores the choices itself. QDialog::accept sends
// its signals before the answers are read: code after exec() sees them, a slot connected directly
// to accepted() does not yet.
void DataAnaDlg::accept() {
    QDialog::accept();
    ReadAnswers();
}
