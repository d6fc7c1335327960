// The k-nearest-neighbour dialog.
#include "analysis/classification/ui/knn_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "dialogs/layer/layer_calc_dlg.h"
#include "platform/qt/control_id.h"

using platform::qt::FindControl;
using platform::qt::SetControlId;

// Collects the number of neighbours and of components for training, besides the layer, subset and
// orientation handled by the base class. The constructor writes the fields into the edits and
// finishes with Initialise(). On OK the base class's accept() calls ControlsToFields(), which
// turns the texts back into the fields and keeps the dialog open when one of them is refused.
KnnDialog::KnnDialog(session::Session& session, script::VariableRecord* currentSubset,
                     script::VariableRecord* currentLayer, QWidget* parent)
    : ClassifierDataDlg(session, currentSubset, currentLayer, kTemplateId, parent) {
    // The caption ends in a space, as the program has always shown it.
    setWindowTitle(tr("k-Nearest Neighbour Classifier "));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(MakeDataGroups(true));
    auto* settings = new QGroupBox(tr("Settings"), this);
    auto* grid = new QGridLayout(settings);
    grid->addWidget(new QLabel(tr("Number of neighbours"), settings), 0, 0);
    auto* k = new QLineEdit(settings);
    SetControlId(k, kIdNeighbours);
    k->setMaximumWidth(70);
    grid->addWidget(k, 0, 1);
    grid->setColumnStretch(0, 1);
    layout->addWidget(settings);
    layout->addWidget(MakeReductionGroup(kIdComponentLabel, kIdComponents));
    layout->addLayout(MakeButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    k->setText(QString::number(neighbours));
    FindControl<QLineEdit>(this, kIdComponents)->setText(QString::number(components));
    Initialise();
}

// The && stops at the first refusal: when the neighbours cannot be read, the components edit is
// not looked at.
bool KnnDialog::ControlsToFields() {
    return layer_dlg::ReadInt(this, kIdNeighbours, neighbours) && layer_dlg::ReadInt(this, kIdComponents, components);
}
