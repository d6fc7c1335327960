// The Statistics Wizard: the population (rows or columns of a subset), the statistic from a tree of four
// categories, its parameters, then for tests a multiple-testing procedure with or without permutations and,
// when the opener asks for it, a comparison with a value. It computes nothing: after Finish the opener
// takes the expression and runs it.
#pragma once

#include <string>
#include <vector>

#include <QWizard>
#include <QWizardPage>

#include "analysis/statistics/stat_wizard_statistics.h"
#include "dialogs/dialog_setting.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class StatArgReader;
class StatWizardSheet;

namespace session {
class KGraphicRepr;
class Session;
} // namespace session

// Dialog 842.
class StatWiz1 : public QWizardPage, public DialogSetting {
    Q_OBJECT
public:
    enum : int { kRowsId = 1060, kColumnsId = 1032, kSubsetListId = 1069 };
    explicit StatWiz1(StatWizardSheet& sheet);
    std::string SettingName() const override { return "StatWizard"; }
    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override;
    int nextId() const override;

private:
    StatWizardSheet& sheet_;
    QRadioButton* rows_;
    QRadioButton* columns_;
    QListWidget* subsets_;
};

// Dialog 843.
class StatWizType : public QWizardPage, public DialogSetting {
    Q_OBJECT
public:
    enum : int { kTreeId = 1115, kDescriptionId = 1007 };
    explicit StatWizType(StatWizardSheet& sheet);
    std::string SettingName() const override { return "StatWizard"; }
    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override;
    int nextId() const override;
    // The statistic index of the selected item; -1 for none or a category.
    int SelectedStatistic() const;
    QTreeWidget* Tree() const { return tree_; }

private:
    void ShowDescription();

    StatWizardSheet& sheet_;
    QTreeWidget* tree_;
    QPlainTextEdit* description_;
    bool filled_ = false;
};

// Dialog 851.
class StatWizMultiple : public QWizardPage, public DialogSetting {
    Q_OBJECT
public:
    enum : int {
        kProcedureListId = 1034,
        kDescriptionId = 1007,
        kPermutationId = 1074,
        kPermutationCountId = 1061
    };
    explicit StatWizMultiple(StatWizardSheet& sheet);
    std::string SettingName() const override { return "StatWizard"; }
    void initializePage() override;
    bool validatePage() override;
    int nextId() const override;

private:
    void OnSelection();

    StatWizardSheet& sheet_;
    QListWidget* procedures_;
    QPlainTextEdit* description_;
    QCheckBox* permutation_;
    QSpinBox* count_;
};

// Dialog 857.
class StatWizComp : public QWizardPage, public DialogSetting {
    Q_OBJECT
public:
    enum : int { kStatisticTextId = 1101, kOperatorId = 1069, kValueId = 1007 };
    explicit StatWizComp(StatWizardSheet& sheet);
    std::string SettingName() const override { return "StatWizard"; }
    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return -1; }

private:
    StatWizardSheet& sheet_;
    QLabel* statistic_;
    QComboBox* operator_;
    QLineEdit* value_;
};

class StatWizardSheet : public QWizard, public DialogSetting {
    Q_OBJECT
public:
    // The wizard's buttons carry the ids of the Windows wizard buttons.
    enum : int { kBackId = 12323, kNextId = 12324, kFinishId = 12325, kCancelId = 2 };
    enum PageId : int {
        kPopulationPage = 0,
        kStatisticPage = 1,
        kMultipleTestingPage = 2,
        kComparePage = 3,
        kFirstParameterPage = 10
    };

    // `view`: the layer and the subset the wizard starts from. `orientation`: 0 for a statistic of each
    // row, 1 of each column; `populationChoice`: the other orientation may be chosen; `compareMode`: the
    // compare page ends the wizard.
    StatWizardSheet(session::Session& session, const session::KGraphicRepr* view, QWidget* parent,
                    int orientation, bool populationChoice, bool compareMode);
    // The same with the layer's and the subset's names.
    StatWizardSheet(session::Session& session, const std::string& layer, const std::string& subset,
                    QWidget* parent, int orientation, bool populationChoice, bool compareMode);
    std::string SettingName() const override { return "StatWizard"; }

    // After Finish: the expression, and the orientation chosen on the population page.
    const std::string& Expression() const { return expression_; }
    int Orientation() const { return orientation_; }

    session::Session& GetSession() const { return session_; }
    bool PopulationChoice() const { return populationChoice_; }
    bool CompareMode() const { return compareMode_; }
    const std::string& OpenerSubset() const { return openerSubset_; }
    // The population page's choice.
    const std::string& Subset() const { return subset_; }
    void SetPopulation(int orientation, const std::string& subset);

    const std::vector<stat_wizard::Statistic>& Statistics() const { return statistics_; }
    const std::vector<stat_wizard::TestingProcedure>& Procedures() const { return procedures_; }
    StatArgReader* Reader(std::size_t index) const { return readers_[index]; }
    std::size_t ReaderCount() const { return readers_.size(); }
    // The chosen statistic's page; null before one is chosen.
    StatArgReader* CurrentReader() const;
    void SetCurrentStatistic(int index) { current_ = index; }
    // The result so far; each step replaces it with its own.
    void SetExpression(std::string expression) { expression_ = std::move(expression); }

    StatWiz1* PopulationPage() const { return population_; }
    StatWizType* StatisticPage() const { return type_; }
    StatWizMultiple* MultipleTestingPage() const { return multiple_; }
    StatWizComp* ComparePage() const { return compare_; }

private:
    void Build(const std::string& layer);

    session::Session& session_;
    std::string openerSubset_;
    int orientation_;
    bool populationChoice_;
    bool compareMode_;
    std::string subset_;
    std::string expression_;
    int current_ = -1;
    std::vector<stat_wizard::Statistic> statistics_;
    std::vector<stat_wizard::TestingProcedure> procedures_;
    std::vector<StatArgReader*> readers_;
    StatWiz1* population_ = nullptr;
    StatWizType* type_ = nullptr;
    StatWizMultiple* multiple_ = nullptr;
    StatWizComp* compare_ = nullptr;
};
