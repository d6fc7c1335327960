// The k-nearest-neighbour classifier's dialog (742): layer, subset, orientation, the number of neighbours
// and the number of components of a reduction; the frame trains with them after OK.
#pragma once

#include "analysis/classification/ui/classifier_data_dlg.h"

class KnnDialog : public ClassifierDataDlg {
    Q_OBJECT
public:
    enum : int { kTemplateId = 742, kIdNeighbours = 1007, kIdComponents = 1010, kIdComponentLabel = 1125 };

    KnnDialog(session::Session& session, script::VariableRecord* currentSubset,
              script::VariableRecord* currentLayer, QWidget* parent = nullptr);

    int neighbours = 20;
    // 0 or at least the number of features: no reduction.
    int components = 0;

protected:
    bool ControlsToFields() override;
};
