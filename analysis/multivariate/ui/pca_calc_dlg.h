// "Principal Component Analysis" (dialog 416): the subset, layer and direction of a principal-components
// or discriminant analysis and its settings, which live in the result part of that choice; it writes
// the analysis's script call for the main frame's analysis road.
#pragma once

#include <QDialog>
#include <string>

#include "analysis/clustering/data_ana_program_maker.h"

class Pca;
class QCheckBox;
class QComboBox;
class QRadioButton;

namespace session {
class Session;
}

class PcaCalcDlg : public QDialog, public DataAnaMaker {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 416,
        kLayerId = 1069,
        kSubsetId = 1070,
        kRowsId = 1060,
        kColumnsId = 1032,
        kEntryMeanId = 101,
        kEntryRmsId = 102,
        kCharMeanId = 103,
        kCharRmsId = 104,
        kQuantitiesId = 201,
        kStandardizeId = 1074,
        kPrincipalId = 301,
        kDiscriminantId = 302,
        kVarianceId = 1022,
        kCovarianceId = 1023,
        kGroupingId = 1030,
    };
    // The subset and layer named are chosen first; `rows` the direction.
    PcaCalcDlg(bool rows, session::Session& session, const std::string& subset, const std::string& layer,
               QWidget* parent = nullptr);

    // The analysis's call: "CalculatePca" or "CalculateTransPca", or their discriminant forms with the
    // grouping, then the subset and layer and the part's settings.
    void MakeProgram(script::KProgram& program) override;
    // The part of the chosen subset, layer and direction; "Accessing undefined reference!" when a choice
    // holds no value.
    Pca* ChosenPart() const;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnInitDialog();
    void ReadChoices();
    void ShowPart(const Pca& part);
    void FillGroupings(const Pca* part);
    void EnableDiscriminant();

    session::Session& session_;
    std::string subsetName_, layerName_;
    bool initialised_ = false;
    QComboBox* layers_;
    QComboBox* subsets_;
    QRadioButton* rowsButton_;
    QRadioButton* columnsButton_;
    QCheckBox* entryMean_;
    QCheckBox* entryRms_;
    QCheckBox* charMean_;
    QCheckBox* charRms_;
    QCheckBox* quantities_;
    QCheckBox* standardize_;
    QRadioButton* principal_;
    QRadioButton* discriminant_;
    QCheckBox* variance_;
    QCheckBox* covariance_;
    QComboBox* groupings_;
};
