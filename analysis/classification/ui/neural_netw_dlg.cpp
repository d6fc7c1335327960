// The neural-network dialog.
#include "analysis/classification/ui/neural_netw_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/layer/layer_calc_dlg.h"
#include "platform/qt/control_id.h"

using platform::qt::FindControl;
using platform::qt::SetControlId;

namespace {

// Collects the training settings of a neural network. The constructor creates the edits through
// NeuralEdit(), which gives them the ids they are later found by, fills them from the fields and
// calls Initialise(). Both Initialise() and later changes of the subset or the orientation lead to
// UpdateComponentRange(), which overwrites the number of components with the feature count. OK
// leads to ControlsToFields(), which reads the five numbers back.
QLineEdit* NeuralEdit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    edit->setMaximumWidth(80);
    return edit;
}

} // namespace

NeuralNetwDlg::NeuralNetwDlg(session::Session& session, script::VariableRecord* currentSubset,
                             script::VariableRecord* currentLayer, QWidget* parent)
    : ClassifierDataDlg(session, currentSubset, currentLayer, kTemplateId, parent) {
    setWindowTitle(tr("Neural Network Classifier"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(MakeDataGroups(true));
    auto* settings = new QGroupBox(tr("Settings"), this);
    auto* grid = new QGridLayout(settings);
    grid->addWidget(new QLabel(tr("Number of cycles"), settings), 0, 0);
    grid->addWidget(NeuralEdit(settings, kIdCycles), 0, 1);
    grid->addWidget(new QLabel(tr("Learning rate"), settings), 0, 3);
    grid->addWidget(NeuralEdit(settings, kIdRate), 0, 4);
    grid->addWidget(new QLabel(tr("Hidden Layers"), settings), 1, 0);
    grid->addWidget(NeuralEdit(settings, kIdHidden), 1, 1);
    grid->addWidget(new QLabel(tr("Momentum"), settings), 1, 3);
    grid->addWidget(NeuralEdit(settings, kIdMomentum), 1, 4);
    grid->setColumnMinimumWidth(2, 16);
    grid->setColumnStretch(2, 1);
    layout->addWidget(settings);
    layout->addWidget(MakeReductionGroup(kIdComponentLabel, kIdComponents));
    layout->addLayout(MakeButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The components edit is left out here, as Initialise() fills it by way of
    // UpdateComponentRange().
    FindControl<QLineEdit>(this, kIdCycles)->setText(QString::number(cycles));
    FindControl<QLineEdit>(this, kIdRate)->setText(layer_dlg::FloatText(learningRate));
    FindControl<QLineEdit>(this, kIdHidden)->setText(QString::number(hidden));
    FindControl<QLineEdit>(this, kIdMomentum)->setText(layer_dlg::FloatText(momentum));
    Initialise();
}

// A number typed by the user does not survive this call. With a subset of 12 rows and 8 columns,
// rows as entries put 8 into the edit, and a switch to columns replaces it with 12.
void NeuralNetwDlg::UpdateComponentRange() {
    ClassifierDataDlg::UpdateComponentRange();
    // A new subset or orientation starts without a reduction.
    componentCount = FeatureCount();
    if (auto* edit = FindControl<QLineEdit>(this, kIdComponents)) edit->setText(QString::number(componentCount));
}

bool NeuralNetwDlg::ControlsToFields() {
    // The chain ends at the first edit that is refused, and the fields behind it keep their old
    // values.
    return layer_dlg::ReadInt(this, kIdComponents, componentCount) &&
           layer_dlg::ReadFloat(this, kIdRate, learningRate) && layer_dlg::ReadInt(this, kIdCycles, cycles) &&
           layer_dlg::ReadFloat(this, kIdMomentum, momentum) && layer_dlg::ReadInt(this, kIdHidden, hidden);
}
