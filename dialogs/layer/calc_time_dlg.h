// Before a slow dynamic recalculation: the commands with their last times, to untick those that should not
// run again (they join the session's fixed initialisation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

#include "script/core/program.h"

class QTreeWidget;
class QTreeWidgetItem;
class QLineEdit;
namespace script {
class Calculator;
}

// A whole number in two significant digits: "0.000" for 0, the integer up to 100000, else "1.2e5".
std::string TwoDigitText(long long value);

class CalcTimeDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 787, kIdTotal = 1007, kIdThreshold = 1061, kIdList = 1034 };
    // `programs` is replaced on OK by the unticked ones.
    CalcTimeDlg(std::vector<script::KProgram>& programs, script::Calculator& session,
                QWidget* parent = nullptr);

    const std::vector<std::uint8_t>& ExecuteFlags() const { return execute_; }
    // A click on row i's box, as the list reports it.
    void ToggleRow(int row);
    QString TotalText() const;

protected:
    void accept() override;

private:
    void UpdateTotal();
    std::vector<script::KProgram>& programs_;
    script::Calculator& session_;
    std::vector<std::uint8_t> execute_;
    QTreeWidget* list_;
    QLineEdit* total_;
    bool filling_ = false;
};
