// The split dialogs.
#include "analysis/clustering/ui/part_split_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "analysis/clustering/partitioning/partitioning.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "platform/qt/control_id.h"

using platform::qt::SetControlId;

// Surrounding blanks are dropped, and the value is written only on success, so a caller's old
// value survives bad input.
bool ParseUnsignedField(const QString& text, std::uint32_t& value) {
    bool ok = false;
    // Parsed in 64 bits so that the range can be tested: 4294967295 passes, while 4294967296 is
    // refused instead of wrapping to 0.
    const qulonglong v = text.trimmed().toULongLong(&ok);
    if (!ok || v > 0xFFFFFFFFull) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

namespace {

// QString::toFloat reads the C locale, so the decimal sign is a point whatever the system's
// settings. The value is untouched on failure.
bool ParseFloatField(const QString& text, float& value) {
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    if (!ok) return false;
    value = v;
    return true;
}

// The dialog is the parent of both label and edit and deletes them; the returned pointer is only
// for access.
QLineEdit* AddField(QDialog* dialog, QGridLayout* grid, int row, const QString& label, int id) {
    grid->addWidget(new QLabel(label, dialog), row, 0);
    auto* edit = new QLineEdit(dialog);
    SetControlId(edit, id);
    edit->setFixedWidth(80);
    grid->addWidget(edit, row, 1);
    return edit;
}

} // namespace

// The maker takes its values from the part, and the fields show the maker's. The order of the
// edits matters: accept reads 0 and 1 as integers, 2 and 3 as floats.
PartSplitDlg::PartSplitDlg(Partitioning* part, QWidget* parent) : QDialog(parent), maker_(part) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Automatically Split in Partitions"));
    auto* grid = new QGridLayout(this);
    edits_[0] = AddField(this, grid, 0, tr("Max nr of partitions"), kMaxGroupsId);
    edits_[1] = AddField(this, grid, 1, tr("Min nr of members"), kMinEntriesId);
    edits_[2] = AddField(this, grid, 2, tr("Compactification ratio"), kReductionId);
    edits_[3] = AddField(this, grid, 3, tr("Separation ratio"), kSeparationId);
    grid->addWidget(layer_dlg::OkCancelButtons(this), 4, 0, 1, 2);
    edits_[0]->setText(QString::number(maker_.maxGroups));
    edits_[1]->setText(QString::number(maker_.minEntries));
    edits_[2]->setText(layer_dlg::FloatText(maker_.reductionFactor));
    edits_[3]->setText(layer_dlg::FloatText(maker_.minSeparation));
}

void PartSplitDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edits_[0]->setFocus();
    // With the text selected, the first key typed replaces the old value.
    edits_[0]->selectAll();
}

// The fields are parsed into a copy. If the first holds 5 and the second "x", the 5 goes away with
// the copy and the maker keeps its old four values. The warning leaves the focus on the first bad
// field.
void PartSplitDlg::accept() {
    PartSplitProgramMaker m = maker_;
    for (int i = 0; i < 2; ++i)
        if (!ParseUnsignedField(edits_[i]->text(), i == 0 ? m.maxGroups : m.minEntries)) {
            layer_dlg::Warn(this, "Please enter an unsigned integer.");
            edits_[i]->setFocus();
            return;
        }
    for (int i = 2; i < 4; ++i)
        if (!ParseFloatField(edits_[i]->text(), i == 2 ? m.reductionFactor : m.minSeparation)) {
            layer_dlg::Warn(this, "Please enter a number.");
            edits_[i]->setFocus();
            return;
        }
    maker_ = m;
    QDialog::accept();
}

PartManSplitDlg::PartManSplitDlg(QWidget* parent) : QDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Manually Split in Partitions"));
    auto* grid = new QGridLayout(this);
    edit_ = AddField(this, grid, 0, tr("Number of partitions"), kCountId);
    grid->addWidget(layer_dlg::OkCancelButtons(this), 1, 0, 1, 2);
    // The public count is shown as the start value, 2 from its initializer.
    edit_->setText(QString::number(count));
}

void PartManSplitDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edit_->setFocus();
    edit_->selectAll();
}

// The count changes only after a successful parse. The only bound applied here is the 32-bit
// range, so 0 is stored as well.
void PartManSplitDlg::accept() {
    std::uint32_t n = 0;
    if (!ParseUnsignedField(edit_->text(), n)) {
        layer_dlg::Warn(this, "Please enter an unsigned integer.");
        edit_->setFocus();
        return;
    }
    count = n;
    QDialog::accept();
}
