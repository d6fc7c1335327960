// The neural-network classifier's dialog (801): layer, subset, orientation, the training settings and the
// number of components, which every change of the subset or the orientation resets to the full number of
// features (no reduction).
#pragma once

#include "analysis/classification/ui/classifier_data_dlg.h"

class NeuralNetwDlg : public ClassifierDataDlg {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 801,
        kIdCycles = 1007,
        kIdComponents = 1010,
        kIdRate = 1061,
        kIdMomentum = 1062,
        kIdHidden = 1063,
        kIdComponentLabel = 1125,
    };

    NeuralNetwDlg(session::Session& session, script::VariableRecord* currentSubset,
                  script::VariableRecord* currentLayer, QWidget* parent = nullptr);

    int componentCount = 0;
    // -1: one hidden neuron per group; 0: no hidden layer.
    int hidden = 0;
    int cycles = 2000;
    float learningRate = 0.3f;
    float momentum = 0.3f;

protected:
    void UpdateComponentRange() override;
    bool ControlsToFields() override;
};
