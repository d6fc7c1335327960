/*
 * Asks which share of the rows or columns to select, by what measure, and how to combine the
 * outcome with the present selection. The constructor builds the controls around the starting
 * percentage, and accept copies their state into percentage, what and logic once the number has
 * been read. The caller reads these three after the dialog was accepted; cancelling leaves them
 * unchanged. The radio buttons are stored by index, so their order is part of the contract with
 * PCAFrame::SelectFromComponent.
 */
#include "analysis/multivariate/ui/pca_select_dlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"

PCASelectDlg::PCASelectDlg(bool rows, QWidget* parent) : QDialog(parent) {
    using platform::qt::SetControlId;
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QString::fromStdString((rows ? RowWord(false) : ColumnWord(false)) + " Selection"));
    auto* layout = new QVBoxLayout(this);

    auto* share = new QHBoxLayout;
    share->addWidget(new QLabel(tr("Select"), this));
    // The field starts with the member's initial value, so the default percentage is set in one
    // place.
    percentage_ = new QLineEdit(QString::number(percentage), this);
    SetControlId(percentage_, kPercentageId);
    percentage_->setValidator(new QDoubleValidator(percentage_));
    percentage_->setMaximumWidth(80);
    share->addWidget(percentage_);
    share->addWidget(new QLabel(tr("% of the entries with"), this));
    share->addStretch(1);
    layout->addLayout(share);

    auto* whatBox = new QGroupBox(tr("What"), this);
    auto* whatGrid = new QGridLayout(whatBox);
    // Texts and pictures are paired by index, and the index is what the caller receives. "Small
    // radius" is 2, which SelectFromComponent turns into "SmallRadius"; reordering one list alone
    // would select something else.
    const char* whatTexts[4] = {"Large X", "Small X", "Small radius", "Large radius"};
    // The pictures beside the choices: 609, 608, 610 and 611.
    const char* pictures[4] = {"609_large-x", "608_small-x", "610_small-radius", "611_large-radius"};
    auto* whatGroup = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        what_[i] = new QRadioButton(tr(whatTexts[i]), whatBox);
        SetControlId(what_[i], kFirstWhatId + i);
        whatGroup->addButton(what_[i], i);
        auto* picture = new QLabel(whatBox);
        picture->setPixmap(QIcon(QString(":/icons/%1.svg").arg(pictures[i])).pixmap(32, 32));
        whatGrid->addWidget(picture, i, 0);
        whatGrid->addWidget(what_[i], i, 1);
    }
    // One button is checked from the start and the group is exclusive, so accept finds exactly one
    // choice. The logic buttons below work the same way, with "Replace" as the default.
    what_[0]->setChecked(true);
    layout->addWidget(whatBox);

    auto* logicBox = new QGroupBox(tr("Logic"), this);
    auto* logicRow = new QHBoxLayout(logicBox);
    const char* logicTexts[3] = {"Replace", "AND", "OR"};
    auto* logicGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        logic_[i] = new QRadioButton(tr(logicTexts[i]), logicBox);
        SetControlId(logic_[i], kFirstLogicId + i);
        logicGroup->addButton(logic_[i], i);
        logicRow->addWidget(logic_[i]);
    }
    logic_[0]->setChecked(true);
    layout->addWidget(logicBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &PCASelectDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PCASelectDlg::reject);
    layout->addWidget(buttons);
}

// Takes the place of QDialog's own accept. If the text is not a number, the dialog stays open with
// the focus in the field, and no member has been changed yet.
void PCASelectDlg::accept() {
    bool ok = false;
    const double value = percentage_->text().trimmed().toDouble(&ok);
    if (!ok) {
        platform::qt::ShowBox(this, "Please enter a number.", message_box::Ok | message_box::IconWarning);
        percentage_->setFocus();
        return;
    }
    percentage = value;
    for (int i = 0; i < 4; ++i)
        if (what_[i]->isChecked()) what = i;
    for (int i = 0; i < 3; ++i)
        if (logic_[i]->isChecked()) logic = i;
    QDialog::accept();
}
