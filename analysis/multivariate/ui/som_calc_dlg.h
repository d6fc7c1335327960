// "Self-Organizing Map" (dialog 430): the subset, layer and direction of a self-organizing map and its
// size; it writes the map's script call for the main frame's analysis road.
#pragma once

#include <QDialog>
#include <string>

#include "analysis/clustering/data_ana_program_maker.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace session {
class Session;
}

class SomCalcDlg : public QDialog, public DataAnaMaker {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 430,
        kRowsId = 1060,
        kColumnsId = 1032,
        kLayerId = 1069,
        kSubsetId = 1070,
        kXId = 1007,
        kYId = 1008,
    };
    // A map has at least one cell each way; the dialog allows up to 50.
    static constexpr int kMinDimension = 1;
    static constexpr int kMaxDimension = 50;

    SomCalcDlg(bool rows, session::Session& session, const std::string& subset, const std::string& layer,
               QWidget* parent = nullptr);

    // "CalculateSOM" or "CalculateColSOM" (subset, layer, x, y).
    void MakeProgram(script::KProgram& program) override;

    int xDimension = 5;
    int yDimension = 3;

protected:
    void accept() override;

private:
    session::Session& session_;
    QComboBox* layers_;
    QComboBox* subsets_;
    QRadioButton* rowsButton_;
    QRadioButton* columnsButton_;
    QLineEdit* x_;
    QLineEdit* y_;
};
