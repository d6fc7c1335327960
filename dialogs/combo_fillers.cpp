// Combo fillers and the small dialogs.
#include "dialogs/combo_fillers.h"

#include <vector>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/subset.h"

using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;

using platform::qt::FindControl;
using platform::qt::SetControlId;

namespace {
// Fills combo boxes with script variables, reads the chosen one back, and implements two small
// dialogs. Each combo item carries the address of its variable record as item data; the fill
// functions put it there and the selection functions cast it back, so the item's text serves only
// display and the prefix search. The layer, subset and by-id fillers end in the one that takes the
// combo itself, while the grouping filler repeats its steps with a filter on the axis. The dialogs
// copy their edits into public members only when accepted, and callers read those members
// afterwards.
constexpr int kRecordRole = Qt::UserRole;

// An index outside the items yields an invalid variant, which converts to 0, so the result is then
// null.
script::VariableRecord* RecordOf(const QComboBox* combo, int index) {
    return reinterpret_cast<script::VariableRecord*>(combo->itemData(index, kRecordRole).value<quintptr>());
}

// addItem stores its second argument under Qt::UserRole, so kRecordRole must stay that role. The
// items hold bare pointers: the combo does not own the records, and a record must outlive its
// item.
void AddRecords(QComboBox* combo, const std::vector<script::VariableRecord*>& list) {
    for (auto* record : list)
        combo->addItem(QString::fromStdString(record->name),
                       QVariant::fromValue(reinterpret_cast<quintptr>(record)));
}
} // namespace

// Null leaves the current selection alone, whereas a prefix without a match clears it. The first
// match in item order wins: with the items "base", "Layer1" and "layer2", "lay" selects "Layer1".
void SelectComboPrefix(QComboBox* combo, const char* select) {
    if (!select) return;
    const QString prefix = QString::fromUtf8(select);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    combo->setCurrentIndex(-1);
}

void FillVariableCombo(QComboBox* combo, const script::Calculator& session, const char* select,
                       const script::KType* type) {
    // The overload by id passes on whatever FindControl gives, so a null combo is dropped here.
    if (!combo) return;
    // Clearing, filling and selecting would send index changes to connected slots. The block holds
    // them back until the function returns, so a caller that needs the new choice must read it
    // itself.
    const QSignalBlocker block(combo);
    combo->clear();
    std::vector<script::VariableRecord*> list;
    session.ListVariables(type, list);
    AddRecords(combo, list);
    // Qt makes the first item added to an empty combo current. Without this reset a null select,
    // which SelectComboPrefix ignores, would leave that item chosen.
    combo->setCurrentIndex(-1);
    SelectComboPrefix(combo, select);
}

void FillVariableCombo(QWidget* dialog, int comboId, const script::Calculator& session, const char* select,
                       const script::KType* type) {
    FillVariableCombo(FindControl<QComboBox>(dialog, comboId), session, select, type);
}

void FillLayerCombo(QWidget* dialog, int comboId, const script::Calculator& session, const char* select) {
    FillVariableCombo(dialog, comboId, session, select, script::GetType<KLayerAccess>());
}

void FillSubsetCombo(QWidget* dialog, int comboId, const script::Calculator& session, const char* select) {
    FillVariableCombo(dialog, comboId, session, select, script::GetType<KSubsetAccess>());
}

// The axis belongs to the value, not to its type, so the records are listed by type first and then
// sifted by isRow, which keeps their order.
void FillGroupingCombo(QWidget* dialog, int comboId, const script::Calculator& session, const char* select,
                       bool rows) {
    auto* combo = FindControl<QComboBox>(dialog, comboId);
    if (!combo) return;
    const QSignalBlocker block(combo);
    combo->clear();
    std::vector<script::VariableRecord*> list, axis;
    session.ListVariables(script::GetType<Groups>(), list);
    for (auto* record : list) {
        // The unchecked cast rests on ListVariables having been asked for the Groups type.
        const auto* groups = static_cast<const Groups*>(record->Value());
        if (groups->isRow == rows) axis.push_back(record);
    }
    AddRecords(combo, axis);
    combo->setCurrentIndex(-1);
    SelectComboPrefix(combo, select);
}

script::VariableRecord* GetComboSelectionData(const QWidget* dialog, int comboId) {
    auto* combo = FindControl<QComboBox>(dialog, comboId);
    if (!combo || combo->currentIndex() < 0) return nullptr;
    return RecordOf(combo, combo->currentIndex());
}

// The cast is unchecked, so the combo must have been filled with layers, as FillLayerCombo does; a
// record of another type would give a pointer to the wrong class.
KLayerAccess* GetSelectedLayer(const QWidget* dialog, int comboId) {
    auto* record = GetComboSelectionData(dialog, comboId);
    return record ? static_cast<KLayerAccess*>(record->Value()) : nullptr;
}

KSubsetAccess* GetSelectedSubset(const QWidget* dialog, int comboId) {
    auto* record = GetComboSelectionData(dialog, comboId);
    return record ? static_cast<KSubsetAccess*>(record->Value()) : nullptr;
}

ResolutionDlg::ResolutionDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Resolution"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Please enter the size of the picture to copy to the clipboard."), this));
    auto* row = new QHBoxLayout;
    // The member initialisers have run by now, so the edits open with 1500. Assigning width or
    // height after construction does not reach them.
    widthEdit_ = new QLineEdit(QString::number(width), this);
    heightEdit_ = new QLineEdit(QString::number(height), this);
    SetControlId(widthEdit_, kWidthId);
    SetControlId(heightEdit_, kHeightId);
    auto* by = new QLabel(tr("&by"), this);
    by->setBuddy(heightEdit_);
    row->addWidget(widthEdit_);
    row->addWidget(by);
    row->addWidget(heightEdit_);
    row->addWidget(new QLabel(tr("pixels"), this));
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &ResolutionDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ResolutionDlg::reject);
    layout->addWidget(buttons);
    widthEdit_->selectAll();
}

// Both numbers are checked before either member changes, and the base accept is reached only then,
// so bad input leaves the dialog open with width and height as they were.
void ResolutionDlg::accept() {
    bool okW = false, okH = false;
    const qulonglong w = widthEdit_->text().trimmed().toULongLong(&okW);
    const qulonglong h = heightEdit_->text().trimmed().toULongLong(&okH);
    // toULongLong reads 64 bits, so 4294967296 parses but must be refused here, or the cast to a
    // 32-bit unsigned below would make it 0. A typed 0 passes.
    if (!okW || !okH || w > 0xFFFFFFFFull || h > 0xFFFFFFFFull) {
        platform::qt::ShowBox(this, "Please enter an unsigned integer.",
                              message_box::Ok | message_box::IconWarning);
        (okW ? heightEdit_ : widthEdit_)->setFocus();
        return;
    }
    width = static_cast<unsigned>(w);
    height = static_cast<unsigned>(h);
    QDialog::accept();
}

CTextDialog::CTextDialog(const std::string& caption, const std::string& prompt, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(QString::fromStdString(prompt), this);
    SetControlId(prompt_, kPromptId);
    edit_ = new QLineEdit(this);
    SetControlId(edit_, kEditId);
    prompt_->setBuddy(edit_);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTextDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTextDialog::reject);
    layout->addWidget(buttons);
    // The height hint counts the prompt, edit and buttons, so it is taken after the layout is
    // filled.
    resize(360, sizeHint().height());
}

// The edit is loaded at show time, not in the constructor, so a caller can set text between
// construction and exec, as AskText does.
void CTextDialog::showEvent(QShowEvent* event) {
    edit_->setText(QString::fromStdString(text));
    edit_->selectAll();
    edit_->setFocus();
    QDialog::showEvent(event);
}

void CTextDialog::accept() {
    text = edit_->text().toStdString();
    QDialog::accept();
}

// The dialog works on its own copy, so Cancel leaves the caller's string untouched.
bool AskText(const std::string& caption, std::string& text, QWidget* parent) {
    CTextDialog dialog(caption, "", parent);
    dialog.text = text;
    if (dialog.exec() != QDialog::Accepted) return false;
    text = dialog.text;
    return true;
}
