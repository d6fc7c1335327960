// "Selection to group": a group of the axis's current grouping and what to do with the selected entries;
// and the menu of the groups that the toolbar buttons of the same commands drop down.
#pragma once

#include <QDialog>
#include <QMenu>

#include "script/core/program.h"

namespace session {
class Groups;
class Group;
class KSelection;
} // namespace session
class QListWidget;
class QRadioButton;

class SelToGroupDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 621, kListId = 201, kFirstActionId = 1060 };
    // Actions: 0 add to the group, 1 replace all groups by it, 2 remove from it, 3 remove from all groups.
    SelToGroupDlg(session::Groups& grouping, const session::KSelection& selection, QWidget* parent = nullptr);
    int action = 0;
    session::Group* group = nullptr;
    // Builds the call of the action into `program`, with the grouping variable `groupingName` first and a
    // copy of the selection's query last; false when nothing was built (no group for actions 0 to 2).
    bool BuildProgram(script::KProgram& program, const std::string& groupingName) const;

protected:
    void accept() override;

private:
    session::Groups& grouping_;
    const session::KSelection& selection_;
    QListWidget* list_;
    QRadioButton* actions_[4];
};

// The builder behind the dialog, for the toolbar's drop-down as well: GroupAddTo, GroupReplaceBy,
// ClearOneGroup or GroupClear (which takes no group name).
bool BuildSelectionToGroupCall(script::KProgram& program, int action, const std::string& groupingName,
                               const std::string& groupName, const session::KSelection& selection);

class GroupMenu : public QMenu {
    Q_OBJECT
public:
    explicit GroupMenu(QWidget* parent = nullptr);
    // Group i (from 1, in collection order) has id i; "None" has the number of groups + 20.
    void Build(const session::Groups& grouping);
    // The id of an action of this menu.
    static int IdOf(const QAction* action);
};
