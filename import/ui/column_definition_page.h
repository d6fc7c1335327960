// The column definition page: the first lines of the example file (or records of the values table) in a
// grid, a proposed kind for every column, and the controls that define each column.
#pragma once

#include <string>
#include <vector>

#include "import/ui/conditional_showing.h"
#include "import/wizards/column_proposal.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace quon {
class Tvql_internal_odbc;
}
namespace session {
class Session;
}

class ImportNewFormat2 : public CondiontalShowing {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 864,
        kGridId = 1034,
        kReadTitlesId = 1076,
        kFirstLineId = 1007,
        kTitleId = 1101,
        kTypeId = 1069,
        kDescriptionId = 1061,
        kQuantitationGroupId = 1102,
        kChannelId = 1070,
        kBackgroundId = 1071,
        kCharacterId = 1072,
        kTextGroupId = 1118,
        kTextKindId = 1030,
        kGoNextId = 1006,
        kNextCopyId = 1008,
        kResetId = 103,
        kAdvancedId = 102,
        kTableOnlyId = 1075,
        kTableNoteId = 1100
    };
    // In edit mode (a script's format dialog) the page stands alone: its buttons read "OK" and "Cancel".
    ImportNewFormat2(import::Format& format, quon::Tvql_internal_odbc& db, session::Session& session, bool editMode,
                     QWidget* parent = nullptr);
    bool IsApplicable() override;

    const import::ColumnPageState& State() const { return state_; }
    int CurrentColumn() const { return current_; }
    void SelectColumn(int column);
    QTableWidget* Grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void Fill();
    // The grid, the line controls and the note from the page's state.
    void ShowState();
    void ShowTableNote();
    void OnTableOnly(bool checked);
    bool RunScriptOnExample(std::vector<std::string>& names, int& firstLine);
    void RedrawRows();
    void RedrawHeaders();
    void RedrawColours();
    void ShowColumnControls();
    void StoreColumnControls();
    void StoreDescription();
    void OnGoNext(bool copy);
    void OnReset();
    void OnAdvanced();
    void ApplyLineControls();

    import::Format& format_;
    quon::Tvql_internal_odbc& db_;
    session::Session& session_;
    bool editMode_;
    bool filled_ = false;
    bool hadColumns_ = false;
    bool showing_ = false;
    import::ColumnPageState state_;
    import::TextPreview preview_;
    int current_ = -1;
    QTableWidget* grid_;
    QCheckBox* readTitles_;
    QSpinBox* firstLine_;
    QCheckBox* tableOnly_;
    QLabel* tableNote_;
    QLabel* title_;
    QComboBox* type_;
    QLineEdit* description_;
    QGroupBox* quantitation_;
    QComboBox* channel_;
    QComboBox* background_;
    QComboBox* character_;
    QGroupBox* text_;
    QComboBox* textKind_;
};
