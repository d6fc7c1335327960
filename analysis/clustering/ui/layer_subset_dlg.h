// The base of the analysis parameter dialogs: a layer chooser and a subset chooser, and with a direction
// choice the dialog that hands its answers to the main frame's analysis road as a program maker.
#pragma once

#include <string>

#include <QDialog>

#include "analysis/clustering/data_ana_program_maker.h"

class QComboBox;
class QGroupBox;
class QRadioButton;

namespace session {
class Session;
}
namespace script {
class VariableRecord;
}

// Combo 1069 holds the session's layers, combo 1070 its subsets; the names given preselect them.
class LayerSubsetDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kLayerComboId = 1069, kSubsetComboId = 1070, kLayerGroupId = 1071, kSubsetGroupId = 1072 };

    LayerSubsetDlg(int templateId, session::Session& session, std::string subsetName, std::string layerName,
                   QWidget* parent = nullptr);

    session::Session& GetSession() const { return session_; }
    // After OK: the chosen variables, or null when a chooser was empty.
    script::VariableRecord* subsetChoice = nullptr;
    script::VariableRecord* layerChoice = nullptr;

    QComboBox* LayerCombo() const { return layerCombo_; }
    QComboBox* SubsetCombo() const { return subsetCombo_; }

protected:
    // The two choosers in their groups, for the derived dialog's layout.
    QGroupBox* LayerGroup() const { return layerGroup_; }
    QGroupBox* SubsetGroup() const { return subsetGroup_; }
    // Fills and preselects the choosers.
    void FillChoosers();
    // The current selections of the two choosers (null for none).
    script::VariableRecord* SelectedLayer() const;
    script::VariableRecord* SelectedSubset() const;
    // Stores the selections as the choices; false when either chooser is empty.
    bool ReadChoosers();
    void accept() override;

    const std::string& PresetSubset() const { return subsetName_; }
    const std::string& PresetLayer() const { return layerName_; }

private:
    session::Session& session_;
    std::string subsetName_, layerName_;
    QGroupBox* layerGroup_;
    QGroupBox* subsetGroup_;
    QComboBox* layerCombo_;
    QComboBox* subsetCombo_;
};

// A layer-and-subset dialog with radio buttons 1060 (rows) and 1032 (columns) in a group "Based on"; its
// answers go to the maker the derived dialog keeps. The row and column words replace their placeholders
// in every text of the dialog once it is built.
class DataAnaDlg : public LayerSubsetDlg {
    Q_OBJECT
public:
    enum : int { kRowsRadioId = 1060, kColumnsRadioId = 1032, kBasedOnGroupId = 1073 };

    DataAnaDlg(int templateId, session::Session& session, std::string subsetName, std::string layerName,
               bool rows, QWidget* parent = nullptr);

    virtual DataAnaMaker& Maker() = 0;
    // The checked direction: rows when 1060 is checked.
    bool RowsChecked() const;
    // Direction, layer and subset into the maker.
    void ReadAnswers();

protected:
    QGroupBox* BasedOnGroup() const { return basedOn_; }
    // The placeholders of every text, then the direction preset; run by the derived dialog once its
    // controls exist.
    void FinishTexts();
    void accept() override;

private:
    QGroupBox* basedOn_;
    QRadioButton* rowsRadio_;
    QRadioButton* columnsRadio_;
    bool presetRows_;
};
