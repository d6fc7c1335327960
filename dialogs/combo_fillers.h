// Filling combo boxes with the session's layers, subsets and groupings, reading the choice back, and two
// small dialogs: the picture size for the clipboard and a one-line text.
#pragma once

#include <string>

#include <QDialog>

class QComboBox;
class QLineEdit;
class QLabel;
namespace session {
class KLayerAccess;
class KSubsetAccess;
} // namespace session
namespace script {
class Calculator;
class KType;
class VariableRecord;
} // namespace script

// The variable record of the combo's selection; null when nothing is selected or there is no such combo.
script::VariableRecord* GetComboSelectionData(const QWidget* dialog, int comboId);
// The value of the selected layer (subset); null when nothing is selected. "Accessing undefined
// reference!" for a variable without a value.
session::KLayerAccess* GetSelectedLayer(const QWidget* dialog, int comboId);
session::KSubsetAccess* GetSelectedSubset(const QWidget* dialog, int comboId);

// The variables of the type not starting with "_", in name order; the first item whose text begins with
// `select` (case ignored) is selected, none when it matches nothing or is null.
void FillVariableCombo(QWidget* dialog, int comboId, const script::Calculator& session, const char* select,
                       const script::KType* type);
void FillLayerCombo(QWidget* dialog, int comboId, const script::Calculator& session, const char* select);
void FillSubsetCombo(QWidget* dialog, int comboId, const script::Calculator& session, const char* select);
// Only the groupings of one axis.
void FillGroupingCombo(QWidget* dialog, int comboId, const script::Calculator& session, const char* select,
                       bool rows);
// The same on the combo itself.
void FillVariableCombo(QComboBox* combo, const script::Calculator& session, const char* select,
                       const script::KType* type);
void SelectComboPrefix(QComboBox* combo, const char* select);

// The size of the picture copied to the clipboard; 1500 by 1500 each time it opens.
class ResolutionDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kWidthId = 1061, kHeightId = 1062 };
    explicit ResolutionDlg(QWidget* parent = nullptr);
    unsigned width = 1500;
    unsigned height = 1500;

protected:
    void accept() override;

private:
    QLineEdit* widthEdit_;
    QLineEdit* heightEdit_;
};

class CTextDialog : public QDialog {
    Q_OBJECT
public:
    enum : int { kPromptId = 1101, kEditId = 1051 };
    CTextDialog(const std::string& caption, const std::string& prompt, QWidget* parent = nullptr);
    std::string text;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    QLabel* prompt_;
    QLineEdit* edit_;
};

// Shows a CTextDialog with the text preset; on OK stores the entry and answers true.
bool AskText(const std::string& caption, std::string& text, QWidget* parent = nullptr);
