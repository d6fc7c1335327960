// The import wizard's pages of the data source (the merged file, the format, the mapping) and of the
// experiment (the array files, the experiment parameters), and the design-file dialog.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "dialogs/dialog_setting.h"
#include "import/formats.h"
#include "import/ui/import_wizard_sheet.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace import {
class ExperimentDesign;
}

// Dialog 901: one text file of many arrays, and the structure it has.
class ImportWizMerged : public ImportWizPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 901, kFileId = 1007, kBrowseId = 1006, kCreateId = 1060, kSelectId = 1032,
                 kListId = 1034, kDescriptionId = 1061 };
    ImportWizMerged(ImportWizardSheet& sheet);
    bool IsApplicable() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    QListWidget* List() const { return list_; }

private:
    void ShowDescription();
    import::Formats formats_;
    QLineEdit* file_;
    QRadioButton* create_;
    QRadioButton* select_;
    QListWidget* list_;
    QPlainTextEdit* description_;
};

// Dialog 861: the format the data are in.
class ImportWizFormat : public ImportWizPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 861, kListId = 1034, kDescriptionId = 1061, kChangeId = 1007, kNewId = 1006 };
    ImportWizFormat(ImportWizardSheet& sheet, bool startedAtStartup);
    bool IsApplicable() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    QListWidget* List() const { return list_; }

private:
    void Rebuild();
    void ShowDescription();
    int SheetIndexOfSelection() const;
    void OnNewFormat();
    void OnChangeFormat();
    import::Formats formats_;
    QListWidget* list_;
    QPlainTextEdit* description_;
};

// Dialog 862: the mapping of the format's columns.
class ImportWizMapping : public ImportWizPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 862, kListId = 1034, kLabelId = 1101, kDescriptionId = 1061, kEditId = 1006,
                 kNewId = 1007 };
    ImportWizMapping(ImportWizardSheet& sheet, bool startedAtStartup);
    bool IsApplicable() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    QListWidget* List() const { return list_; }

private:
    void ShowDescription();
    void OnEdit();
    void OnNew();
    QString labelTemplate_;
    std::vector<int> indices_;
    QListWidget* list_;
    QLabel* label_;
    QPlainTextEdit* description_;
    QPushButton* edit_;
};

// Dialog 863: the arrays to import, by one of three ways.
class ImportWizExperiment : public ImportWizPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 863, kFirstOptionId = 1060, kSaveId = 1074 };
    ImportWizExperiment(ImportWizardSheet& sheet, bool startedAtStartup);
    bool IsApplicable() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    bool OnWizardFinish() override;
    // The array files into a new design; false when the file dialog was cancelled.
    bool SelectArrayFiles();

private:
    // Ways 1 and 2 end in the design dialogs, on the design the page has just made.
    bool RunDesignDialogs(int way, bool again, const std::string& initialPath);
    QButtonGroup* way_;
    QCheckBox* save_;
    // The design the dialogs were last finished on (its text), the way and the dialogs' save path: Next on
    // that way again while the design is unchanged (after Cancel at the question whether to save the session
    // the import replaces, or after a failed import) opens the dialogs on it with all that was typed, rather
    // than making a new design from the files.
    std::string finishedDesign_;
    int finishedWay_ = -1;
    std::string finishedPath_;
};

// The fields that the parameters page and the design-file dialog share.
struct ExperimentParameterControls {
    QLabel* format = nullptr;
    QLineEdit* name = nullptr;
    QComboBox* species = nullptr;
    QLineEdit* file = nullptr;
    QPushButton* browse = nullptr;
    QCheckBox* time = nullptr;
    QPushButton* annotation = nullptr;
};

// Dialog 881: the experiment's parameters for a single-file source.
class ImportWizFile : public ImportWizPage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 881, kFormatId = 1103, kNameId = 1062, kSpeciesId = 1069, kFileId = 1007,
                 kBrowseId = 1006, kTimeId = 1074, kAnnotateId = 702, kLoadId = 102, kSaveId = 103, kSaveAsId = 104 };
    ImportWizFile(ImportWizardSheet& sheet, bool startedAtStartup);
    bool IsApplicable() override;
    void OnSetActive() override;
    bool OnWizardNext() override;
    bool OnWizardFinish() override;
    // The fields into the sheet's design; false (with the message) without a file.
    bool ApplyParameters();
    bool Changed() const { return changed_; }

private:
    void OnLoad();
    // Writes the design to the design file, asking for one first when there is none; false when cancelled.
    bool SaveExperiment();
    ExperimentParameterControls c_;
    bool changed_ = false;
};

// Dialog 896 "Experimental Design": the parameters of an existing single-file design, saved on OK.
class ExperDesignFile : public QDialog, public DialogSetting {
    Q_OBJECT
public:
    enum : int { kTemplateId = 896 };
    ExperDesignFile(import::ExperimentDesign& design, QWidget* parent = nullptr);
    std::string SettingName() const override { return "ExperimentalDesignFile"; }
    bool ApplyParameters();
    // The file it saved; empty until it saves.
    std::string savedPath;

protected:
    void accept() override;

private:
    import::ExperimentDesign& design_;
    ExperimentParameterControls c_;
    bool changed_ = false;
};

// Dialog 934 "Save Merged File Format": the name of a structure just made.
class SaveMergedDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 934, kNameId = 1007 };
    explicit SaveMergedDlg(QWidget* parent = nullptr);
    std::string name;

protected:
    void accept() override;

private:
    QLineEdit* edit_;
};
