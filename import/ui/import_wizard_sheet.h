// The import wizard: the road from a data file (or a database, or an earlier design) to a finished
// experiment design, which the main frame turns into the import call of a session. The wizard itself
// runs no import.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "dialogs/dialog_setting.h"
#include "import/ui/dynamic_wizard.h"
#include "import/wizards/import_wizard_state.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class ImportWizardSheet;
class ImportWizMerged;
class ImportWizFormat;
class ImportWizMapping;
class ImportWizExperiment;
class ImportWizFile;

namespace session {
class Session;
}

// The base of the wizard's pages: its settings live under "ImportWizard".
class ImportWizPage : public DynamicPage, public DialogSetting {
    Q_OBJECT
public:
    ImportWizPage(ImportWizardSheet& sheet, bool startedAtStartup, int templateId, QString headerTitle,
                  QString headerSubtitle);
    std::string SettingName() const override { return "ImportWizard"; }
    DynamicWizard* GetSheet() const override;
    ImportWizardSheet& Sheet() const { return sheet_; }

protected:
    ImportWizardSheet& sheet_;
};

// Dialog 794: the welcome of the wizard opened at start-up.
class ImportWizWelcome : public ImportWizPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 794, kPictureId = 839, kDontShowId = 1074 };
    ImportWizWelcome(ImportWizardSheet& sheet);
    bool IsApplicable() override;
    void OnSetActive() override;
    void OnKillActive() override;

private:
    QCheckBox* dontShow_;
};

// Dialog 788: what the person wants to start with.
class ImportWizType : public ImportWizPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 788, kFirstOptionId = 1033 };
    ImportWizType(ImportWizardSheet& sheet, bool startedAtStartup);
    bool IsApplicable() override { return true; }
    void OnSetActive() override;
    bool OnWizardNext() override;
    int Chosen() const;
    void Choose(int option);

private:
    bool ExistingDesignRoad();
    // Edits the sheet's design with the design-file dialog or the design sequence; false when not confirmed.
    bool EditDesign(const std::string& initialPath);
    QRadioButton* options_[5];
    QLabel* firstLines_[5];
    QLabel* secondLines_[5];
    bool shown_ = false;
};

// A page that never takes part: the calculation runs outside the wizard.
class ImportWizCalculation : public ImportWizPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 791 };
    ImportWizCalculation(ImportWizardSheet& sheet, bool startedAtStartup);
    bool IsApplicable() override { return false; }
};

class ImportWizardSheet : public DynamicWizard {
    Q_OBJECT
public:
    // `openSession` is the main frame's open-session command (its own file dialog and loading).
    ImportWizardSheet(QWidget* mainFrame, session::Session& session, bool startedAtStartup,
                      std::function<void()> openSession = {});
    ~ImportWizardSheet() override;

    import::ImportWizardState& State() { return state_; }
    const import::ImportWizardState& State() const { return state_; }
    session::Session& GetSession() const { return session_; }
    bool StartedAtStartup() const { return state_.startedAtStartup; }
    void OpenSession() const {
        if (openSession_) openSession_();
    }

    // Asked before the wizard ends with an import into a new session, which replaces the open one; false
    // keeps the wizard on its page with all it holds.
    void SetReplaceCheck(std::function<bool()> mayReplace) { mayReplace_ = std::move(mayReplace); }
    void accept() override;

    // The choices into section "Import": the listed format, the chosen mapping, the design file.
    void SaveChoices();
    // The design from an experimental setup file; false with the message shown.
    bool LoadDesignFile(const std::string& path);

    ImportWizWelcome* Welcome() const { return welcome_; }
    ImportWizType* TypePage() const { return type_; }
    ImportWizMerged* MergedPage() const { return merged_; }
    ImportWizFormat* FormatPage() const { return format_; }
    ImportWizMapping* MappingPage() const { return mapping_; }
    ImportWizExperiment* ExperimentPage() const { return experiment_; }
    ImportWizFile* FilePage() const { return file_; }

private:
    session::Session& session_;
    std::function<void()> openSession_;
    std::function<bool()> mayReplace_;
    import::ImportWizardState state_;
    ImportWizWelcome* welcome_;
    ImportWizType* type_;
    ImportWizMerged* merged_;
    ImportWizFormat* format_;
    ImportWizMapping* mapping_;
    ImportWizExperiment* experiment_;
    ImportWizFile* file_;
    ImportWizCalculation* calculation_;
};
