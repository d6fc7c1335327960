// The partitioning dialog.
#include "analysis/clustering/ui/calc_part_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "analysis/clustering/partitioning/partitioning.h"
#include "dialogs/layer/layer_calc_dlg.h"

// Lays out the choosers inherited from the base dialog, with the direction group on the left
// beside layer and subset, and lets OK through only when a layer and a subset are chosen.
CalcPartDlg::CalcPartDlg(session::Session& session, const std::string& subsetName, const std::string& layerName,
                         QWidget* parent, bool rows)
    : DataAnaDlg(kTemplateId, session, subsetName, layerName, rows, parent), maker_(Partitioning::kTypeId, rows) {
    setWindowTitle(tr("Partitioning"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(BasedOnGroup(), 0, 0, 2, 1);
    grid->addWidget(LayerGroup(), 0, 1);
    grid->addWidget(SubsetGroup(), 1, 1);
    grid->addWidget(layer_dlg::OkCancelButtons(this), 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    FinishTexts();
}

void CalcPartDlg::accept() {
    // Both choosers must name something; otherwise the OK is ignored.
    if (!SelectedLayer() || !SelectedSubset()) return;
    // Closing is left to the base class, so returning before this call keeps the dialog open.
    DataAnaDlg::accept();
}
