// The entry dialogs and their calls. The dialogs only collect; the calls are built here so that the
// opener, the tests and a script write the same text.
#include "dialogs/entries/entry_dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "dialogs/entries/index_list_ctrl.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/program_builder.h"
#include "session/session.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::Session;
using session::TableField;

using platform::qt::SetControlId;

namespace entry_calls {

// The function goes in first and its arguments follow in order, the pattern of all builders here;
// rows false and count 3 give ColAdd(3).
bool BuildAddProgram(script::KProgram& program, bool rows, int count) {
    script::ProgramBuilder builder(program);
    builder.PushFunction(rows ? "RowAdd" : "ColAdd");
    builder.PushInt(count);
    return builder.Finish();
}

bool BuildRemoveProgram(script::KProgram& program, bool rows, const std::vector<std::uint32_t>& entries) {
    // Without entries no call is built and the program is left as it came, so a removal call has
    // at least one argument.
    if (entries.empty()) return false;
    script::ProgramBuilder builder(program);
    builder.PushFunction(rows ? "RemoveRow" : "RemoveColumn");
    builder.Reserve(entries.size());
    // Entries count from 0 in the session and from 1 in scripts: entries 0 and 4 become
    // RemoveRow(1, 5).
    for (std::uint32_t e : entries)
        builder.PushInt(static_cast<int>(e) + 1);
    return builder.Finish();
}

std::string EntryKey(const KTableInfo& table, std::uint32_t entry) {
    const TableField& key = table.GetKeyField();
    // An entry beyond the key field's values gives an empty key instead of reading past the list.
    return entry < key.values.size() ? key.values[entry] : std::string();
}

// Compares the edited texts with the table as it is now and builds calls without running them; the
// result is empty when nothing was changed.
std::vector<script::KProgram> BuildEditPrograms(Session& session, bool rows, std::uint32_t entry,
                                                const std::vector<std::string>& texts) {
    const KTableInfo& table = *session.GetTableInfo(rows);
    std::vector<script::KProgram> out;
    const std::string key = EntryKey(table, entry);
    // The shorter side sets the limit: surplus texts are ignored, and fields without a text keep
    // their value.
    const int fields = std::min<int>(table.GetFieldCount(), static_cast<int>(texts.size()));
    for (int i = 0; i < fields; ++i) {
        const TableField& field = table.GetField(i);
        // A missing value counts as empty text, so a field that was blank and stays blank gives no
        // call.
        const std::string current = entry < field.values.size() ? field.values[entry] : std::string();
        if (texts[static_cast<std::size_t>(i)] == current) continue;
        script::KProgram program = session.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction(rows ? "RowSetField" : "ColSetField");
        builder.PushFunction(rows ? "RowIndex" : "ColIndex");
        builder.PushString(key);
        // Field numbers count from 1 in scripts too: a new text "x" for field 2 of the row with
        // key "g7" gives RowSetField(RowIndex("g7"), 3, "x").
        builder.PushInt(i + 1);
        builder.PushString(texts[static_cast<std::size_t>(i)]);
        // A call that cannot be finished is left out, and the remaining fields are still handled.
        if (builder.Finish()) out.push_back(program);
    }
    return out;
}

} // namespace entry_calls

namespace {

QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    // accept is virtual, so this connection reaches the accept of the dialog's own class, where
    // the input is checked before the dialog closes.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

void Warn(QWidget* parent, const std::string& text) {
    platform::qt::ShowBox(parent, text, message_box::Ok | message_box::IconWarning);
}

} // namespace

AddEntryDlg::AddEntryDlg(QWidget* parent) : QDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Add Entry");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Enter the number of entries to add:", this));
    edit_ = new QLineEdit(QString::number(count), this);
    SetControlId(edit_, kCountId);
    layout->addWidget(edit_);
    layout->addWidget(OkCancel(this));
    // The proposed number is selected, so typing replaces it.
    edit_->selectAll();
}

void AddEntryDlg::accept() {
    bool ok = false;
    // toInt refuses empty text, fractions and numbers outside the int range: " 12 " gives 12,
    // while "1.5" brings the message and leaves the dialog open.
    const int n = edit_->text().trimmed().toInt(&ok);
    if (!ok) {
        Warn(this, "Please enter an integer.");
        edit_->setFocus();
        return;
    }
    // Written after the check has passed, so a cancelled dialog leaves count at its starting
    // value.
    count = n;
    QDialog::accept();
}

// The result and the table are held by reference and must outlive the dialog; the entry list is
// the dialog's own.
RemoveEntryDlg::RemoveEntryDlg(std::vector<std::uint32_t>& result, std::vector<std::uint32_t> entries,
                               const KTableInfo& table, int captionId, QWidget* parent)
    : ResizeDialog(parent), result_(result), entries_(std::move(entries)), table_(table) {
    SetControlId(this, kTemplateId);
    setWindowTitle(captionId == -1
                       ? QString("Remove Row")
                       : QString::fromStdString(LoadResString(static_cast<std::uint32_t>(captionId))));
    auto* layout = new QVBoxLayout(this);
    list_ = new IndexListCtrl(this);
    SetControlId(list_, kListId);
    layout->addWidget(list_);
    layout->addWidget(OkCancel(this));
    resize(420, 360);
    placementSaving = true;
}

void RemoveEntryDlg::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    RecordMinSize(this);
    // The dialog may become narrower than recorded: a width of 420 gives a minimum of 280. The
    // line needs the width that RecordMinSize has just recorded.
    minWidth = minWidth * 2 / 3;
    list_->SetEntries(table_, entries_, result_);
    RestorePlacement();
}

void RemoveEntryDlg::accept() {
    std::vector<std::uint32_t> chosen = list_->GetSelectedEntries();
    // An empty choice keeps the dialog open and the result untouched, so the caller gets at least
    // one entry after OK and its own list back after Cancel.
    if (chosen.empty()) {
        Warn(this, "Select a field.");
        return;
    }
    result_ = std::move(chosen);
    SavePlacement();
    QDialog::accept();
}

EditEntry::EditEntry(bool rows, const KTableInfo& table, std::uint32_t entry, Session& session,
                     QWidget* parent)
    : QDialog(parent), rows_(rows), table_(table), entry_(entry), session_(session) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Edit Entry");
    auto* grid = new QGridLayout(this);
    const QString internal = entry < table.InternalField().values.size()
                                 ? QString::fromStdString(table.InternalField().values[entry])
                                 : QString();
    auto* icon = new QLabel(this);
    SetControlId(icon, kIconId);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16));
    auto* index = new QLabel(QString("Internal index: %1").arg(internal), this);
    SetControlId(index, kIndexLabelId);
    grid->addWidget(index, 0, 1, 1, 2);
    // The icon marks the key field's line, or the internal index without a key field.
    const int key = table.GetKeyFieldIndex();
    const bool hasKey = key >= 0 && key < table.GetFieldCount();
    grid->addWidget(icon, hasKey ? key + 1 : 0, 0);
    for (int f = 0; f < table.GetFieldCount(); ++f) {
        const TableField& field = table.GetField(f);
        auto* label = new QLabel(QString::fromStdString(field.title), this);
        auto* edit = new QLineEdit(
            entry < field.values.size() ? QString::fromStdString(field.values[entry]) : QString(), this);
        // The first field has ids of its own and the later ones count up from a base: field 1 gets
        // label 3001 and edit 2001.
        SetControlId(label, f == 0 ? kFirstLabelId : kMoreLabelsId + f);
        SetControlId(edit, f == 0 ? kFirstEditId : kMoreEditsId + f);
        grid->addWidget(label, f + 1, 1);
        grid->addWidget(edit, f + 1, 2);
        // The position in this list is the field number; FieldEdit and accept both rely on it.
        edits_.push_back(edit);
    }
    grid->setColumnStretch(2, 1);
    grid->addWidget(OkCancel(this), table.GetFieldCount() + 1, 0, 1, 3);
}

QLineEdit* EditEntry::FieldEdit(int i) const {
    return i >= 0 && i < static_cast<int>(edits_.size()) ? edits_[static_cast<std::size_t>(i)] : nullptr;
}

void EditEntry::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The height follows the fields; only the width may grow.
    setMinimumWidth(width());
    // Done on showing, when all field lines are in the layout and the size hint counts them.
    setFixedHeight(sizeHint().height());
}

void EditEntry::accept() {
    std::vector<std::string> texts;
    texts.reserve(edits_.size());
    for (QLineEdit* e : edits_)
        texts.push_back(e->text().toStdString());
    // The calls are stored for the opener, not run here; unchanged texts leave the list empty and
    // the dialog still closes as accepted.
    programs = entry_calls::BuildEditPrograms(session_, rows_, entry_, texts);
    QDialog::accept();
}
