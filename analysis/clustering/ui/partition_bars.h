// The contents of the partition window's three docking bars: the path from the root to the selected cell
// ("Information"), the window profile ("Profiles") and the selected cell's members ("Entries"). One of
// each serves every partition window; each remembers the window it shows only weakly, so a closed window
// is never reached.
#pragma once

#include <QPointer>
#include <QTreeWidget>
#include <QWidget>

#include "dialogs/resize_dialog.h"

class EntryListCtrl;
class PartitionFrame;
class QLineEdit;
class QPushButton;

class PartInfoList : public QTreeWidget {
    Q_OBJECT
public:
    enum : int { kId = 447 };
    explicit PartInfoList(QWidget* parent = nullptr);
    // The rows of the window's one selected cell: Level, Members, Compact. ratio and Stdev from the root
    // down; empty without a single selected cell.
    void Fill(PartitionFrame* frame);

private:
    QPointer<PartitionFrame> frame_;
};

// Dialog 447: the colour swatch 1006 and the profile's program 1061.
class PartCurveDlg : public ResizeDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 447, kSwatchId = 1006, kProgramId = 1061 };
    explicit PartCurveDlg(QWidget* parent = nullptr);
    std::string SettingName() const override { return "PartitionCurve"; }
    void Refresh(PartitionFrame* frame);
    class QPlainTextEdit* ProgramEdit() const { return program_; }

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<PartitionFrame> frame_;
    QPushButton* swatch_;
    class QPlainTextEdit* program_;
};

class PartEntryList : public QWidget {
    Q_OBJECT
public:
    explicit PartEntryList(QWidget* parent = nullptr);
    // Binds the window and shows its one selected cell's members.
    void SetFrame(PartitionFrame* frame);
    void FillEntries();
    PartitionFrame* Frame() const { return frame_; }
    EntryListCtrl* List() const { return list_; }

private:
    QPointer<PartitionFrame> frame_;
    EntryListCtrl* list_;
};
