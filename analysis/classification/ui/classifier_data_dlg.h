// The part the classifier dialogs share: the layer and the subset to work on (combos 1069 and 1070), for
// the training dialogs also the orientation (1032 rows, 1033 columns are the entries) and the label that
// shows the subset's number of features in its "%1".
#pragma once

#include <string>

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QRadioButton;
namespace session {
class Session;
} // namespace session
namespace script {
class VariableRecord;
} // namespace script

class ClassifierDataDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kIdOk = 1, kIdCancel = 2, kIdLayer = 1069, kIdSubset = 1070, kIdRows = 1032, kIdColumns = 1033 };

    // What the opener reads after OK.
    script::VariableRecord* layer = nullptr;
    script::VariableRecord* subset = nullptr;
    // 0: the rows are the entries to classify, 1: the columns.
    int orientation = 0;

    // The number of features of the subset selected now in the orientation chosen now (its columns for
    // rows as entries); 0 without a selection.
    int FeatureCount() const;

protected:
    ClassifierDataDlg(session::Session& session, script::VariableRecord* currentSubset,
                      script::VariableRecord* currentLayer, int templateId, QWidget* parent);

    // The "Layer" and "Subset" groups side by side, and the "Orientation" group when asked.
    QLayout* MakeDataGroups(bool withOrientation);
    // Label `labelId` with the text "Number of components in training (1-%1): " and edit `editId` in a
    // group "Dimensional reduction"; the label keeps its text as the template of its %1.
    QGroupBox* MakeReductionGroup(int labelId, int editId);
    // OK and Cancel at the bottom right.
    QLayout* MakeButtons(const QString& okText = QString());
    // Fills the combos, puts the person's row and column words into every text, and fills the label.
    void Initialise();
    // The label's %1 becomes the feature count; called when the subset or the orientation changes.
    virtual void UpdateComponentRange();
    // The orientation as the radios show it.
    int ShownOrientation() const;
    // The dialog's own fields from its controls; false (with the reason shown) keeps it open.
    virtual bool ControlsToFields() { return true; }
    void accept() override;

    session::Session& session_;
    script::VariableRecord* givenSubset_;
    script::VariableRecord* givenLayer_;
    QLabel* componentLabel_ = nullptr;
    std::string componentTemplate_;

private:
    QComboBox* layerCombo_ = nullptr;
    QComboBox* subsetCombo_ = nullptr;
    QRadioButton* rows_ = nullptr;
    QRadioButton* columns_ = nullptr;
};
