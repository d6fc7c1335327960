// The dialogs that add, remove and edit the rows or columns of a session, and the script calls they stand
// for; their opener runs those calls as one undoable step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

#include "dialogs/resize_dialog.h"
#include "script/core/program.h"

class QLabel;
class QLineEdit;
class QSpinBox;
namespace session {
class KTableInfo;
class Session;
} // namespace session
class IndexListCtrl;

namespace entry_calls {

// RowAdd(count) or ColAdd(count); false when the call could not be built.
bool BuildAddProgram(script::KProgram& program, bool rows, int count);
// RemoveRow(n1, n2, ...) or RemoveColumn(...), with the entries numbered from 1 as scripts count them.
bool BuildRemoveProgram(script::KProgram& program, bool rows, const std::vector<std::uint32_t>& entries);
// The key text that names the entry in a program: its key field, or its internal name without one.
std::string EntryKey(const session::KTableInfo& table, std::uint32_t entry);
// One RowSetField(RowIndex(key), i + 1, text) (ColSetField, ColIndex) per field whose text differs from
// the entry's value, in field order; texts[i] is field i's edited text. The texts go in as they are typed
// (the printer escapes quotes).
std::vector<script::KProgram> BuildEditPrograms(session::Session& session, bool rows, std::uint32_t entry,
                                                const std::vector<std::string>& texts);

} // namespace entry_calls

// "Add Entry": how many entries to add.
class AddEntryDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 327, kCountId = 1007 };
    explicit AddEntryDlg(QWidget* parent = nullptr);
    int count = 1;

protected:
    void accept() override;

private:
    QLineEdit* edit_;
};

// "Remove Row" / "Remove Columns": the entries to remove, picked in a list of all entries.
class RemoveEntryDlg : public ResizeDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 325, kListId = 1034 };
    // `result` holds the entries to preselect and, after OK, the chosen ones.
    RemoveEntryDlg(std::vector<std::uint32_t>& result, std::vector<std::uint32_t> entries,
                   const session::KTableInfo& table, int captionId, QWidget* parent = nullptr);
    std::string SettingName() const override { return "RemoveEntry"; }
    IndexListCtrl* List() const { return list_; }

protected:
    void OnInitDialog() override;
    void accept() override;

private:
    IndexListCtrl* list_;
    std::vector<std::uint32_t>& result_;
    std::vector<std::uint32_t> entries_;
    const session::KTableInfo& table_;
};

// "Edit Entry": the information-field values of one entry, one line per field.
class EditEntry : public QDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 326,
        kFirstEditId = 1007,
        kFirstLabelId = 1087,
        kIconId = 1088,
        kIndexLabelId = 1089,
        // The edits made for the second and later fields: kMoreEditsId + field number.
        kMoreEditsId = 2000,
        kMoreLabelsId = 3000,
    };
    EditEntry(bool rows, const session::KTableInfo& table, std::uint32_t entry, session::Session& session,
              QWidget* parent = nullptr);
    // The edit of field i (null beyond the fields).
    QLineEdit* FieldEdit(int i) const;
    // The commands written on OK.
    std::vector<script::KProgram> programs;

protected:
    void accept() override;
    void showEvent(QShowEvent* event) override;

private:
    bool rows_;
    const session::KTableInfo& table_;
    std::uint32_t entry_;
    session::Session& session_;
    std::vector<QLineEdit*> edits_;
};
