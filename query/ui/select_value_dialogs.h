// The property editors of the value, error and string queries: dialog 314 "Value" (a layer, a subset and
// a range) and dialog 315 "Field" (a text, a field and how to match it). Their callers preset the fields,
// call Init before the run and read the fields back after OK.
#pragma once

#include <cstdint>
#include <string>

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QCheckBox;
namespace script {
class VariableRecord;
}
namespace session {
class Session;
}

class KSelectValueDialog : public QDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 314,
        kLayerGroupId = 1093,
        kLayerId = 1069,
        kSubsetGroupId = 1095,
        kSubsetId = 1070,
        kRangeGroupId = 1096,
        kRangeTextId = 1075,
        kMinimumId = 1007,
        kMaximumId = 1061,
        kMismatchesId = 1065,
    };
    // errors: the dialog edits an error query, whose range runs from 0 to the largest error.
    KSelectValueDialog(session::Session& session, bool errors, QWidget* parent = nullptr);

    // Fills the lists with the session's layers and subsets, selecting the preset ones, and shows the
    // range. KError "Accessing undefined reference!" when the layer or the subset chosen has no value.
    void Init();
    // The range text from the chosen layer and subset; with equal limits the limits become its ends.
    void UpdateRange();

    float minimum = 0.0f;
    float maximum = 0.0f;
    std::int32_t mismatches = 0;
    script::VariableRecord* layer = nullptr;
    script::VariableRecord* subset = nullptr;

protected:
    void accept() override;

private:
    // Reads the controls into the fields; false (the field kept) for an edit that holds no number.
    bool ReadControls();
    void OnSelectionChanged();

    session::Session& session_;
    bool errors_;
    QComboBox* layers_;
    QComboBox* subsets_;
    QLabel* range_;
    QLineEdit* minEdit_;
    QLineEdit* maxEdit_;
    QLineEdit* misEdit_;
};

// The line under the text of a "Field" dialog that says how the text is matched; it follows the regular
// expression box. Control id kStringMatchNoteId.
inline constexpr int kStringMatchNoteId = 1102;
QLabel* MakeStringMatchNote(QWidget* parent, QCheckBox* regularExpressions);

class KSelectStringDialog : public QDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 315,
        kTextGroupId = 1093,
        kTextId = 1007,
        kFieldGroupId = 1095,
        kFieldId = 1069,
        kCaseId = 1074,
        kRegexId = 1075,
    };
    explicit KSelectStringDialog(script::VariableRecord* table, QWidget* parent = nullptr);

    // Fills the field list after "All Fields" and selects field index + 1. KError "Accessing undefined
    // reference!" when the variable holds no table.
    void Init();

    int caseSensitive = 1;
    std::string text;
    // -1 for all fields; -2 when no entry is selected.
    std::int32_t fieldIndex = -1;
    int regularExpressions = 0;

protected:
    void accept() override;

private:
    script::VariableRecord* table_;
    QLineEdit* text_;
    QComboBox* fields_;
    QCheckBox* case_;
    QCheckBox* regex_;
};
