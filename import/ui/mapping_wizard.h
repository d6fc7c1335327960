// The mapping wizard: which columns of a format become text fields of the rows, layers of value/error
// pairs (the principal channels and any further quantitation) and presence criteria.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "import/ui/dynamic_wizard.h"
#include "import/wizards/mapping_routes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// What is wrong with the mapping's name (empty when nothing is): asked when the name page is left.
using MappingNameCheck = std::function<std::string(const import::Mapping& mapping)>;

// Dialog 880: the mapping's name and description.
class ImportMappingPage0 : public MappingPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 880, kFormatId = 1101, kNameId = 1007, kDescriptionId = 1061 };
    ImportMappingPage0(const import::Format& format, import::Mapping& mapping, QWidget* parent = nullptr);
    bool IsApplicable() override { return true; }
    void OnSetActive() override;
    // A name the check refuses keeps the page, with the check's message.
    bool OnWizardNext() override;
    void SetNameCheck(MappingNameCheck check) { check_ = std::move(check); }

private:
    QLineEdit* name_;
    QPlainTextEdit* description_;
    MappingNameCheck check_;
    bool shown_ = false;
};

// Dialog 869: the text columns copied into row text fields, each under a title.
class ImportMappingPage4 : public ImportChoicesPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 869 };
    ImportMappingPage4(const import::Format& format, import::Mapping& mapping, QWidget* parent = nullptr);
    bool IsApplicable() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    std::string ChoicePrompt(int index) override;

private:
    bool shown_ = false;
};

// Dialog 868: the columns of the target and reference channels and their backgrounds.
class ImportMappingPage1 : public MappingPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 868, kTwoChannelsId = 1074, kBackgroundsId = 1022 };
    // The signal and error boxes of the four layers, in the order of PrincipalLayerNames.
    static constexpr int kSignalIds[4] = {1069, 1071, 1092, 1107};
    static constexpr int kErrorIds[4] = {1070, 1072, 1106, 1119};
    static constexpr const char* kNoValue = "Don't read value";

    ImportMappingPage1(const import::Format& format, import::Mapping& mapping, QWidget* parent = nullptr);
    bool IsApplicable() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    const import::PrincipalFlags& Flags() const { return flags_; }

private:
    void ApplyEnabling();
    import::PrincipalFlags flags_;
    QComboBox* signal_[4];
    QComboBox* error_[4];
    QCheckBox* twoChannels_;
    QCheckBox* backgrounds_;
    bool shown_ = false;
};

// Dialog 887: further quantitations, each a layer of its own with an optional error column.
class ImportMappingPage2 : public ImportChoicesPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 887, kErrorListId = 1126 };
    static constexpr const char* kNoError = "No error";
    ImportMappingPage2(const import::Format& format, import::Mapping& mapping, QWidget* parent = nullptr);
    bool IsApplicable() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    std::string ChoicePrompt(int index) override;
    QListWidget* Errors() const { return errors_; }

protected:
    void OnAdd() override;

private:
    QListWidget* errors_;
    bool shown_ = false;
};

// Dialog 870: criteria on quality-control columns that decide whether a layer's value is present.
class ImportMappingPage3 : public MappingPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 870, kLayerId = 1069, kColumnId = 1070, kCriterionId = 1061, kOverviewId = 1129,
                 kOverviewLabelId = 1125, kAddId = 1006, kDeleteId = 102 };
    ImportMappingPage3(const import::Format& format, import::Mapping& mapping, QWidget* parent = nullptr);
    bool IsApplicable() override;
    void OnSetActive() override;

private:
    void Refresh();
    import::ValueColumn* SelectedLayer();
    QComboBox* layer_;
    QComboBox* column_;
    QLineEdit* criterion_;
    QListWidget* overview_;
    QLabel* overviewLabel_;
    QString labelTemplate_;
};

class MappingImportWizard : public DynamicWizard {
    Q_OBJECT
public:
    // Edits the mapping in place; the name page is shown first when asked for, and leaving it asks the
    // name check when one is given.
    MappingImportWizard(const import::Format& format, import::Mapping& mapping, bool withNamePage,
                        QWidget* parent = nullptr, MappingNameCheck nameCheck = {});

    ImportMappingPage0* NamePage() const { return page0_; }
    ImportMappingPage4* TextFieldPage() const { return page4_; }
    ImportMappingPage1* PrincipalPage() const { return page1_; }
    ImportMappingPage2* AdditionalPage() const { return page2_; }
    ImportMappingPage3* PresencePage() const { return page3_; }

private:
    ImportMappingPage0* page0_;
    ImportMappingPage4* page4_;
    ImportMappingPage1* page1_;
    ImportMappingPage2* page2_;
    ImportMappingPage3* page3_;
};
