/*
 * Collects the two parts missing from a condition on a profile and hands the finished text back in
 * `expression`. The constructor shows the profile read-only and fills both fields with the choices
 * stored last time. On OK, accept stores the new choices and extends `expression` in place; Cancel
 * does neither, so the caller must look at the dialog's result before using the text.
 */
#include "query/ui/profile_to_query_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/control_id.h"

using platform::qt::SetControlId;

ProfileToQueryDlg::ProfileToQueryDlg(const std::string& text, QWidget* parent)
    : QDialog(parent), expression(text) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Profile to Query");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* shown = new QLineEdit(QString::fromStdString(expression), this);
    SetControlId(shown, kExpressionId);
    shown->setReadOnly(true);
    // Setting the text leaves the cursor at its end; moving it to 0 shows the start of a long
    // expression.
    shown->setCursorPosition(0);
    form->addRow("Profile:", shown);
    comparison_ = new QComboBox(this);
    SetControlId(comparison_, kComparisonId);
    comparison_->setEditable(true);
    for (const char* c : kComparisons)
        comparison_->addItem(c);
    std::string remembered;
    ReadString("Comparison", remembered);
    // Adding the first item to an empty box makes it current. Index -1 undoes that, so the field
    // shows only the remembered text, which need not be one of the items.
    comparison_->setCurrentIndex(-1);
    comparison_->setEditText(QString::fromStdString(remembered));
    form->addRow("Comparison:", comparison_);
    value_ = new QLineEdit(this);
    SetControlId(value_, kValueId);
    ReadString("Value", remembered);
    value_->setText(QString::fromStdString(remembered));
    form->addRow("Value:", value_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, sizeHint().height());
}

void ProfileToQueryDlg::accept() {
    const std::string comparison = comparison_->currentText().toStdString();
    const std::string value = value_->text().toStdString();
    WriteString("Comparison", comparison);
    WriteString("Value", value);
    // With "p" as the profile, ">=" and "2" the result is "p>=2". Neither part is checked here.
    expression += comparison + value;
    QDialog::accept();
}
