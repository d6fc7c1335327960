// The experiment design dialogs as one back-and-forth sequence over one design: the experiment
// information, for database formats the query over the experiment table and its SQL, and the design table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogs/dialog_setting.h"
#include "import/ui/conditional_showing.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class ExperDesignBd1Dlg;
class ExperDesignBd2Dlg;
class ExperDesignDlg1;

namespace import {
class ExperimentDesign;
class Format;
class Mapping;
} // namespace import

// Dialog 888: the experiment's name, organism, replicates and description.
class ExperDesignDlg0 : public CondiontalShowing, public DialogSetting {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 888,
        kFormatLabelId = 1103,
        kOrganismId = 1069,
        kNameId = 1065,
        kTimeId = 1074,
        kReplicatesId = 1066,
        kVariableId = 1032,
        kFixedId = 1060,
        kDescriptionId = 1007,
        kWeightedId = 1022,
        kAnnotationId = 703
    };
    ExperDesignDlg0(bool& modified, import::ExperimentDesign& design, const import::Format& format,
                    const import::Mapping* mapping, QWidget* parent = nullptr);
    std::string SettingName() const override { return "ExperimentalDesign"; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void ApplyModeRule();
    bool& modified_;
    import::ExperimentDesign& design_;
    const import::Format& format_;
    const import::Mapping* mapping_;
    QLabel* formatLine_;
    QComboBox* organism_;
    QLineEdit* name_;
    QCheckBox* time_;
    QSpinBox* replicates_;
    QRadioButton* variable_;
    QRadioButton* fixed_;
    QPlainTextEdit* description_;
    QCheckBox* weighted_;
};

class ExperimentDesignSequence {
public:
    // The dialogs edit the design in place; the format and mapping are the design's. The table dialog
    // saves to `initialSavePath` without asking, and offers to save on Finish when `askToSave`.
    ExperimentDesignSequence(import::ExperimentDesign& design, const import::Format& format,
                             const import::Mapping* mapping, std::string initialSavePath, bool askToSave,
                             QWidget* parent);
    ~ExperimentDesignSequence();

    // 1 when the table dialog was finished, 2 when the sequence was cancelled or left from its start.
    int Run();
    // The file the table dialog saved last, or the initial path.
    std::string SavePath() const;

    // Set by a dialog when the person changes the design.
    bool modified = false;

    ExperDesignDlg0& Information() const { return *dlg0_; }
    ExperDesignBd1Dlg& QueryBuilder() const { return *bd1_; }
    ExperDesignBd2Dlg& QueryText() const { return *bd2_; }
    ExperDesignDlg1& Table() const { return *dlg1_; }

private:
    std::unique_ptr<ExperDesignDlg0> dlg0_;
    std::unique_ptr<ExperDesignBd1Dlg> bd1_;
    std::unique_ptr<ExperDesignBd2Dlg> bd2_;
    std::unique_ptr<ExperDesignDlg1> dlg1_;
};

// The setup file when it holds the design as it stands; "" when it was not saved, or saved before a change,
// so that the import reads the design from its text rather than an older file or none.
std::string DesignFileHolding(const std::string& path, const import::ExperimentDesign& design);

// Fills an organism combo box with the names of the organisms file and selects `organism` when it is one
// of them (without regard to case).
void FillOrganismCombo(QComboBox* combo, const std::string& organism);
// A typed organism that the file lacks is added to it.
void RememberOrganism(const QComboBox* combo, const std::string& organism);
