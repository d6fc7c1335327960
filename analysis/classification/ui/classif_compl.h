// "Classification Complete" (705), shown after every training: the risk of each group, where to show the
// groups' predictions as profiles, and whether to save the classifier.
#pragma once

#include <QDialog>

class Classifier;

class ClassifCompl : public QDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 705,
        kIdRisks = 1034,
        kIdNoProfiles = 1032,
        kIdMainView = 1029,
        kIdPlotView = 1062,
        kIdSave = 1074,
    };

    explicit ClassifCompl(const Classifier& classifier, QWidget* parent = nullptr);

    // 0 no profiles, 1 in the main view (the other profiles removed), 2 in a plot view.
    int profiles = 1;
    bool save = false;

protected:
    void accept() override;
};
