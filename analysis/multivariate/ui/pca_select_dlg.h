// "Selection" (dialog 423): the share of entries to select by one component or by the radius over all
// components, and how the selection combines with the present one.
#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;

class PCASelectDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 423,
        kPercentageId = 1007,
        kFirstWhatId = 1061,
        kFirstLogicId = 1032,
    };
    // `rows`: the caption names the row word, else the column word.
    PCASelectDlg(bool rows, QWidget* parent = nullptr);

    // 0 "Large X", 1 "Small X", 2 "Small radius", 3 "Large radius".
    int what = 0;
    // 0 "Replace", 1 "AND", 2 "OR".
    int logic = 0;
    double percentage = 50.0;

protected:
    void accept() override;

private:
    QLineEdit* percentage_;
    QRadioButton* what_[4];
    QRadioButton* logic_[3];
};
