// The design table of the experiment design sequence: samples by kinds of information, edited in place,
// filled by dropped data files or by arrays of the experiment table, checked and saved as an *.XPS file.
#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "dialogs/dialog_setting.h"
#include "import/design/design_table.h"
#include "import/ui/conditional_showing.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class tqListCtrl;
struct EndLabelEdit;
class ArrayQueryDlg;

namespace import {
class ExperimentDesign;
class Format;
class Mapping;
} // namespace import

class ExperDesignDlg1 : public CondiontalShowing, public DialogSetting {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 872,
        kListId = 1034,
        kReadTitlesId = 1022,
        kDataDirId = 1010,
        kBrowseId = 1011,
        kKindId = 1069,
        kTitleLabelId = 1101,
        kNextColumnId = 103,
        kAddRowId = 1019,
        kDeleteRowId = 1020,
        kRowUpId = 1007,
        kRowDownId = 1008,
        kAddColumnId = 102,
        kDeleteColumnId = 105,
        kCopyColumnId = 106,
        kClearId = 1009,
        kSaveId = 1131,
        kDragDropId = 1105
    };
    ExperDesignDlg1(bool& modified, import::ExperimentDesign& design, const import::Format& format,
                    const import::Mapping* mapping, std::string initialSavePath, bool askToSave,
                    QWidget* parent = nullptr);
    ~ExperDesignDlg1() override;
    std::string SettingName() const override { return "ExperimentalDesign"; }

    // The *.XPS file that Save writes to without asking.
    std::string savePath;
    bool askToSave;

    // Tab-separated lines (the titles first, skipped) from the current row on, or appended when the
    // current row is the title row or none.
    void InsertRows(const std::vector<std::string>& lines);
    // Save: asks for a file when there is none, stores the table with its checks and writes the design.
    bool Save();
    // Stores the table into the design; with the checks, a failure is shown and gives false.
    bool StoreTable(bool validate);

    const import::DesignTable& Table() const { return table_; }
    tqListCtrl* List() const { return list_; }
    int CurrentColumn() const { return currentColumn_; }
    // Makes the column current: the kind shown is stored into the column that was current first.
    void SelectColumn(int column);
    // A dropped file in a cell, as a drop from the file manager places it.
    void DropFiles(int row, int column, const QStringList& files);
    ArrayQueryDlg* ArrayDialog() const { return arrays_.data(); }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill();
    bool FillFromDatabase();
    void ResetTable();
    void Render();
    void RenderColours();
    void RefreshLabels();
    void SetKind(int kind);
    void OnGridMessage(int message, int wParam, int lParam);
    void OnCommand(int id);
    void OnEndEdit(const EndLabelEdit& edit);
    void OnKindPopup();
    void OnCopyColumn();
    void OnBrowse();
    void OnDragDrop();
    void OnClear();
    void AddRow();
    void DeleteRow();
    void MoveRow(int by);
    void AddColumn();
    void DeleteColumn();
    void NextColumn();
    void Touch() { modified_ = true; }

    bool& modified_;
    import::ExperimentDesign& design_;
    const import::Format& format_;
    const import::Mapping* mapping_;
    import::DesignTable table_;
    int currentColumn_ = -1;
    bool filling_ = false;
    tqListCtrl* list_;
    QCheckBox* readTitles_;
    QLineEdit* dataDir_;
    QPushButton* browse_;
    QComboBox* kind_;
    QLabel* title_;
    QPointer<ArrayQueryDlg> arrays_;
};

// "Copy Column": the column a column is copied to, or a new one.
class CopyColDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 897, kLabelId = 1101, kTargetId = 1069 };
    CopyColDlg(const QString& title, const std::vector<std::string>& columns, QWidget* parent = nullptr);
    // After OK: the chosen entry minus one; -1 is a new column.
    int target = -1;

protected:
    void accept() override;

private:
    QComboBox* combo_;
};
