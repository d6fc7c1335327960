/*
 * Builds one dialog in two forms, find or replace, and turns button clicks into signals without
 * searching anything itself. Requested carries which action was clicked, and its receiver then
 * reads the texts and options through the getters, which return the current state of the fields.
 * Closing is emitted before the dialog is hidden. Fields that belong to one form stay null in the
 * other, and the getters give a fixed answer for them.
 */
#include "script/ide/find_replace_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/qt/control_id.h"

using platform::qt::SetControlId;

FindReplaceDlg::FindReplaceDlg(bool replace, const QString& findWhat, const QString& replaceWith, QWidget* parent)
    : QDialog(parent), replace_(replace) {
    setObjectName(replace ? "ReplaceDialog" : "FindDialog");
    setWindowTitle(replace ? "Replace" : "Find");
    setModal(false);
    auto* grid = new QGridLayout(this);
    // A label's mnemonic works, and is drawn as one, only with the field it leads to.
    auto* findLabel = new QLabel("Fi&nd what:", this);
    grid->addWidget(findLabel, 0, 0);
    find_ = new QLineEdit(findWhat, this);
    SetControlId(find_, kFindWhatId);
    findLabel->setBuddy(find_);
    grid->addWidget(find_, 0, 1);
    // The grid row of the options: 1 in the find form, 2 when the replace field has taken row 1.
    int row = 1;
    if (replace) {
        auto* withLabel = new QLabel("Re&place with:", this);
        grid->addWidget(withLabel, 1, 0);
        with_ = new QLineEdit(replaceWith, this);
        SetControlId(with_, kReplaceWithId);
        withLabel->setBuddy(with_);
        grid->addWidget(with_, 1, 1);
        row = 2;
    }
    auto* options = new QVBoxLayout;
    word_ = new QCheckBox("Match &whole word only", this);
    SetControlId(word_, kWholeWordId);
    cased_ = new QCheckBox("Match &case", this);
    SetControlId(cased_, kMatchCaseId);
    options->addWidget(word_);
    options->addWidget(cased_);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(options);
    if (!replace) {
        auto* direction = new QGroupBox("Direction", this);
        auto* d = new QHBoxLayout(direction);
        // Both radio buttons share the group box as parent, which makes them exclusive in Qt.
        // Keeping only down_ is therefore enough: Up is chosen when it is unchecked.
        auto* up = new QRadioButton("&Up", direction);
        SetControlId(up, kUpId);
        down_ = new QRadioButton("&Down", direction);
        SetControlId(down_, kDownId);
        down_->setChecked(true);
        d->addWidget(up);
        d->addWidget(down_);
        bottom->addWidget(direction);
    }
    grid->addLayout(bottom, row, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    // Buttons stack in the order of the calls, so the order below is the order on screen.
    const auto button = [&](const char* text, int id) {
        auto* b = new QPushButton(text, this);
        SetControlId(b, id);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* next = button("&Find Next", kFindNextId);
    // Return in a text field starts a search, not a replacement.
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, [this] { emit Requested(kFindNext); });
    if (replace) {
        connect(button("&Replace", kReplaceId), &QPushButton::clicked, this, [this] { emit Requested(kReplace); });
        connect(button("Replace &All", kReplaceAllId), &QPushButton::clicked, this,
                [this] { emit Requested(kReplaceAll); });
    }
    connect(button("Cancel", kCancelId), &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch(1);
    // The button column spans all rows used: row + 1 is 2 in the find form and 3 in the replace
    // form.
    grid->addLayout(buttons, 0, 2, row + 1, 1);
}

QString FindReplaceDlg::FindWhat() const {
    return find_->text();
}
// Empty in the find form, which has no such field.
QString FindReplaceDlg::ReplaceWith() const {
    return with_ ? with_->text() : QString();
}
bool FindReplaceDlg::WholeWord() const {
    return word_->isChecked();
}
bool FindReplaceDlg::MatchCase() const {
    return cased_->isChecked();
}
// The replace form has no direction group, so down_ is null and the search goes down.
bool FindReplaceDlg::SearchDown() const {
    return !down_ || down_->isChecked();
}

void FindReplaceDlg::closeEvent(QCloseEvent* event) {
    emit Closing();
    QDialog::closeEvent(event);
}

// Cancel and Escape come this way. The signal goes out first, while the fields can still be read.
void FindReplaceDlg::reject() {
    emit Closing();
    QDialog::reject();
}
