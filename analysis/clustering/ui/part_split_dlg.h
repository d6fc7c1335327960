// The split dialogs of the partition window: the four parameters of the automatic partitioning, and the
// number of cells a manual split makes.
#pragma once

#include <cstdint>

#include <QDialog>

#include "analysis/clustering/partitioning/partition_programs.h"

class QLineEdit;
class Partitioning;

// "Automatically Split in Partitions": shows the part's parameters; on OK its maker writes the
// CalculatePart call that the main frame's analysis road runs. The dialog never changes the part.
class PartSplitDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 590, kMaxGroupsId = 1129, kMinEntriesId = 1130, kReductionId = 1131, kSeparationId = 1132 };

    PartSplitDlg(Partitioning* part, QWidget* parent = nullptr);

    PartSplitProgramMaker& Maker() { return maker_; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    PartSplitProgramMaker maker_;
    QLineEdit* edits_[4];
};

// "Manually Split in Partitions": the number of cells, 2 at first.
class PartManSplitDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 598, kCountId = 1007 };

    explicit PartManSplitDlg(QWidget* parent = nullptr);
    std::uint32_t count = 2;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    QLineEdit* edit_;
};

// The text of an unsigned count as typed; false (and the dialog's warning) for anything else.
bool ParseUnsignedField(const QString& text, std::uint32_t& value);
