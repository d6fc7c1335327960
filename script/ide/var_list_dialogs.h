// The variable-list dialogs of the main frame: 328 confirms a deletion that takes dependent variables
// along; 332 locks and unlocks variables.
#pragma once

#include <functional>
#include <string>

#include "dialogs/resize_dialog.h"
#include "script/core/dependency_list.h"

namespace session {
class Session;
}
class DependenciesListCtrl;
class QLabel;
class QTreeWidgetItem;

// "Yes" ends with OK, "No" with Cancel; nothing is deleted here.
class DeleteVariables : public ResizeDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 328, kTextId = 1090, kListId = 1034, kIconId = 1092, kYesId = 1, kNoId = 2 };

    DeleteVariables(const std::string& name, session::Session& session, const script::DependencyList& list,
                    QWidget* parent = nullptr);
    std::string SettingName() const override { return "DeleteVariables"; }

    DependenciesListCtrl* List() const { return list_; }
    QString Text() const;

protected:
    // The size it opens with is the smallest it can be made.
    void OnInitDialog() override {
        ResizeDialog::OnInitDialog();
        RecordMinSize(this);
    }

private:
    QLabel* text_;
    DependenciesListCtrl* list_;
};

class LockDialog : public ResizeDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 332, kBoxId = 1093, kListId = 1034, kToggleId = 1100, kExitId = 1 };
    // The overlay a row shows once toggled.
    enum Overlay : int { kNoOverlay = 0, kLockOverlay = 1 };

    LockDialog(const script::DependencyList& list, session::Session& session, QWidget* parent = nullptr);
    std::string SettingName() const override { return "LockDialog"; }

    // The main frame's answer to a lock request (variable, wanted state: true lock, false unlock); the
    // dialog reads the variable's lock flag afterwards.
    std::function<void(script::VariableRecord& variable, bool lock)> lockRequest;

    DependenciesListCtrl* List() const { return list_; }
    void OnToggle();
    void ToggleRow(int row);
    int RowOverlay(int row) const;

protected:
    // The size it opens with is the smallest it can be made.
    void OnInitDialog() override {
        ResizeDialog::OnInitDialog();
        RecordMinSize(this);
    }

private:
    session::Session& session_;
    DependenciesListCtrl* list_;
};
