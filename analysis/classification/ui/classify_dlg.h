// "Classify" (707): the current classifier applied to a layer and a subset, its groups written over the
// current ones or not, a threshold percentage, and where its group profiles are shown.
#pragma once

#include "analysis/classification/ui/classifier_data_dlg.h"

class Classifier;

class ClassifyDlg : public ClassifierDataDlg {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 707,
        kIdDescription = 1101,
        kIdNoGroups = 1029,
        kIdOverwrite = 1060,
        kIdThreshold = 1007,
        kIdNoProfiles = 1033,
        kIdMainView = 1030,
        kIdPlotView = 1062,
    };

    // Without a classifier the dialog cancels itself when it opens.
    ClassifyDlg(const Classifier* classifier, session::Session& session, script::VariableRecord* currentSubset,
                script::VariableRecord* currentLayer, QWidget* parent = nullptr);

    // 0 no groups, 1 the classifier's groups overwrite the current ones.
    int groups = 0;
    // In percent of a score (ScorePercentage): 50 stands for a score of 0.5.
    float threshold = 50.0f;
    // 0 none, 1 in the main view (the other profiles removed), 2 in a plot view.
    int profiles = 1;

protected:
    void showEvent(QShowEvent* event) override;
    bool ControlsToFields() override;

private:
    const Classifier* classifier_;
};
