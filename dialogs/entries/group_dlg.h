// The groups dialog: the groupings of one axis and their groups, changed through group script calls that
// run at once; their undo steps are collected for the opener to record as one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialogs/resize_dialog.h"
#include "script/core/program.h"
#include "session/action_manager.h"

namespace session {
struct AxisBlockLayout;

class Groups;
class Group;
class KTableInfo;
class Session;
} // namespace session
class QCheckBox;
class QComboBox;
class QTreeWidget;

class GroupDlg : public ResizeDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 31002,
        kGroupingId = 1069,
        kNewGroupingId = 1009,
        kDeleteGroupingId = 1010,
        kOverlapId = 1074,
        kListId = 1034,
        kAddId = 1006,
        kDeleteId = 102,
        kRenameId = 103,
        kEditQueryId = 1008,
        kAppearanceId = 1105,
        kFromFieldId = 702,
    };
    GroupDlg(session::Session& session, bool rows, QWidget* parent = nullptr);
    std::string SettingName() const override { return "GroupDlg"; }

    // Collected for the opener: the undo steps and the programs that ran.
    session::ActionList actions;
    std::vector<script::KProgram> programs;
    // The group block beside the data: its width (10 x largest overlap + 20) and display mode.
    int blockWidth = 30;
    int displayMode = 0;
    // Told after every change the views must show.
    std::function<void()> refreshDisplay;
    // The axis' group block in the graphic parameters: its width ("Tab") and display mode ("Group") are
    // read now and written back on every change the views are told of.
    void SetGroupBlock(session::AxisBlockLayout* block);

    // Adds the program to the session, collects its undo step when asked, runs it and marks the grouping's
    // programs up to date; false (with the reason shown) when it is refused or fails.
    bool ExecuteProgram(script::KProgram& program, bool record);
    session::Groups* Shown() const { return groups_; }
    std::string ShownName() const;

    // The actions of the buttons, for the buttons and the tests.
    void OnAddGroup();
    void OnDeleteGroups();
    void OnRenameGroup();
    void OnEditGroupQuery();
    void OnAppearance();
    void OnCreateFromField();
    void CreateGroupsFromField(int field);
    void OnCreateGrouping();
    void OnDeleteGrouping();
    void OnOverlap();
    void OnGroupingChanged();
    void FillGroupList();

protected:
    void OnInitDialog() override;

private:
    session::Group* SelectedGroup() const;
    std::vector<int> SelectedRows() const;
    void SetCurrentGrouping();
    void FillGroupingCombo();
    void Refresh();
    void UpdateBlockWidth();

    session::Session& session_;
    session::AxisBlockLayout* block_ = nullptr;
    bool rows_;
    const session::KTableInfo& table_;
    session::Groups* groups_;
    QComboBox* groupings_;
    QCheckBox* overlap_;
    QTreeWidget* list_;
};
