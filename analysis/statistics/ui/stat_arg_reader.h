// The Statistics Wizard's parameter pages: one page per statistic, which asks the layers, the groups and
// the options of its statistic and writes the statistic's call (and, for group tests, the permutation
// template) for the population chosen on the wizard's first page. The page kind of the statistic says
// which call is written; the three page classes are the three layouts.
#pragma once

#include <memory>
#include <string>

#include <QWizardPage>

#include "analysis/statistics/stat_wizard_statistics.h"
#include "dialogs/dialog_setting.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class StatWizardSheet;

namespace session {
class Session;
} // namespace session

class StatArgReader : public QWizardPage, public DialogSetting {
    Q_OBJECT
public:
    enum : int {
        kLayerId = 1069,
        kSecondLayerId = 1070,
        kPercentileGroupId = 1102,
        kPercentileTextId = 1101,
        kPercentileId = 1007,
        kOutputGroupId = 1073,
        kTestValueId = 1060,
        kPValueId = 1032,
        kSimulatedId = 1074,
        kExtraParametersId = 1006,
        kGroupsGroupId = 1102,
        kGroupingId = 1030,
        kGroup1Id = 1070,
        kGroup2Id = 1071,
        kWeightedId = 1022,
    };
    std::string SettingName() const override { return "StatWizard"; }

    const stat_wizard::Statistic& Statistic() const { return statistic_; }
    // The category code that places the page in the statistic tree.
    int ResultKind() const { return statistic_.Kind(); }
    // 844, 845 or 895.
    virtual int DialogId() const = 0;

    // True when the page's input allows the statistic; shows why not otherwise.
    virtual bool Validate();
    // Writes the expression and the template from the page's fields; the expression is empty when a choice
    // is missing.
    void BuildExpression();
    const std::string& Expression() const { return written_.expression; }
    const stat_wizard::Written& Written() const { return written_; }
    // The output choice: p-values (true) or test values.
    bool PValueOutput() const { return pValue_; }

    // Module statistics: runs the script that gives the extra arguments ("Extra Parameters >>").
    void RunExtraParameterScript();
    bool ScriptHasRun() const { return scriptRan_; }
    const std::string& ExtraArguments() const { return extraArgs_; }

    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override;
    int nextId() const override;

protected:
    StatArgReader(StatWizardSheet& sheet, session::Session& session, stat_wizard::Statistic statistic,
                  const std::string& layer);

    // The layer list, the output choice, "Simulated" and the extra-parameter button, in the page's layout.
    void AddLayerGroup(QVBoxLayout* layout, bool secondLayer);
    void AddOutputAndOptions(QVBoxLayout* layout);
    // Dialog initialisation: the lists filled from the page's fields.
    virtual void InitDialog();
    // The controls into the fields; false (with the reason shown) when an entry is not valid.
    virtual bool ReadControls();
    virtual void FillChoice(stat_wizard::Choice& choice) const;
    // The choices the statistic cannot do without are made.
    virtual bool InputComplete() const;
    virtual void WriteSettings();
    // The name of the combo's selection; empty without one.
    static std::string Chosen(const QComboBox* combo);

    StatWizardSheet& sheet_;
    session::Session& session_;
    stat_wizard::Statistic statistic_;
    stat_wizard::Written written_;
    std::string layer_;
    bool simulated_ = false;
    bool pValue_ = true;
    bool scriptRan_ = false;
    std::string extraArgs_;

    QComboBox* layerCombo_ = nullptr;
    QComboBox* layer2Combo_ = nullptr;
    QGroupBox* outputGroup_ = nullptr;
    QRadioButton* testValue_ = nullptr;
    QRadioButton* pValueButton_ = nullptr;
    QCheckBox* simulatedBox_ = nullptr;
    QPushButton* extraButton_ = nullptr;
};

// Dialog 844: descriptive statistics (with the percentile where it has one), one-layer tests and paired
// tests (with the second layer).
class StatPairedTestReader : public StatArgReader {
    Q_OBJECT
public:
    StatPairedTestReader(StatWizardSheet& sheet, session::Session& session, stat_wizard::Statistic statistic,
                         const std::string& layer);
    int DialogId() const override { return 844; }
    float Percentile() const { return percentile_; }

protected:
    void InitDialog() override;
    bool ReadControls() override;
    void FillChoice(stat_wizard::Choice& choice) const override;
    bool InputComplete() const override;
    void WriteSettings() override;

private:
    std::string layer2_;
    float percentile_ = 50.0f;
    QGroupBox* percentileGroup_ = nullptr;
    QLineEdit* percentileEdit_ = nullptr;
};

// Dialog 845: two-group tests, the groups chosen by name with "All other groups" as the second.
class StatIndepTestReader : public StatArgReader {
    Q_OBJECT
public:
    StatIndepTestReader(StatWizardSheet& sheet, session::Session& session, stat_wizard::Statistic statistic,
                        const std::string& layer);
    int DialogId() const override { return 845; }
    bool Validate() override;
    // Fills both group lists from the chosen grouping (also run on every change of the grouping).
    void OnGroupingChanged();

    static constexpr const char* kAllOtherGroups = "All other groups";

protected:
    void InitDialog() override;
    bool ReadControls() override;
    void FillChoice(stat_wizard::Choice& choice) const override;
    bool InputComplete() const override;

private:
    bool weighted_ = false;
    QCheckBox* weightedBox_ = nullptr;
    QComboBox* groupingCombo_ = nullptr;
    QComboBox* group1Combo_ = nullptr;
    QComboBox* group2Combo_ = nullptr;
};

// Dialog 895: tests over all groups of a grouping.
class GroupReader : public StatArgReader {
    Q_OBJECT
public:
    GroupReader(StatWizardSheet& sheet, session::Session& session, stat_wizard::Statistic statistic,
                const std::string& layer);
    int DialogId() const override { return 895; }
    bool Validate() override;

protected:
    void InitDialog() override;
    void FillChoice(stat_wizard::Choice& choice) const override;
    bool InputComplete() const override;

private:
    QComboBox* groupingCombo_ = nullptr;
};

// The page of a statistic, of the class its page kind asks for.
std::unique_ptr<StatArgReader> MakeStatArgReader(StatWizardSheet& sheet, session::Session& session,
                                                 const stat_wizard::Statistic& statistic,
                                                 const std::string& layer);
