// "Caption": the text of one axis caption; empty stands for the generated one.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace views {

class CaptionDlg : public QDialog {
public:
    enum : int { kDialogId = 900, kEditId = 1007 };
    explicit CaptionDlg(const std::string& caption, QWidget* parent = nullptr);
    std::string caption;

protected:
    void accept() override;

private:
    QLineEdit* edit_;
};

} // namespace views
