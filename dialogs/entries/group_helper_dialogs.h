// The small dialogs of the groups dialog: a group's look, the name of a new grouping, and the limits of
// groups made from an information field.
#pragma once

#include <string>

#include <QDialog>

#include "dialogs/resize_dialog.h"

namespace session {
class Group;
class KTableInfo;
class Session;
} // namespace session
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

// "Group Appearance": the group's colour and symbol (changed here) and the display mode of the group
// block (0 colour, 1 character, 2 coloured character, 3 name; read by the caller).
class GroupAppearDlg : public ResizeDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 338,
        kNameId = 1101,
        kColourListId = 207,
        kSymbolListId = 203,
        kFirstModeId = 1060
    };
    explicit GroupAppearDlg(session::Group& group, QWidget* parent = nullptr);
    std::string SettingName() const override { return "GroupAppear"; }
    int displayMode = 0;

protected:
    void OnInitDialog() override;
    void accept() override;

private:
    session::Group& group_;
    QListWidget* colours_;
    QListWidget* symbols_;
    QRadioButton* modes_[4];
};

// "New Grouping": a name, typed or picked from the axis's field titles.
class NewGrouping : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 894, kNameId = 1069, kCommentId = 1061 };
    NewGrouping(session::Session& session, bool rows, QWidget* parent = nullptr);
    std::string name;
    std::string comment;

protected:
    void accept() override;

private:
    QComboBox* names_;
    QLineEdit* comment_;
};

// "Generate Groups by Field": the field and the limits of GroupFromMaxField.
class GenGroupsField : public QDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 337,
        kMaxGroupsId = 1061,
        kMaxGroupsCheckId = 1022,
        kMinEntriesId = 1062,
        kMinEntriesCheckId = 1023,
        kMaxEntriesId = 1063,
        kMaxEntriesCheckId = 1024,
        kFieldId = 1069,
        kSeparatorId = 1007,
    };
    GenGroupsField(const session::KTableInfo& table, int field, QWidget* parent = nullptr);
    int maxGroups = 20;
    bool useMaxGroups = true;
    int field = 0;
    int minEntries = 10;
    bool useMinEntries = false;
    int maxEntries = 500;
    bool useMaxEntries = false;
    std::string separator;

protected:
    void accept() override;

private:
    void UpdateEnabled();
    QSpinBox* spins_[3];
    QCheckBox* checks_[3];
    QComboBox* fields_;
    QLineEdit* separator_;
};
