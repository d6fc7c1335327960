// A grouping made as a person makes it in the groups dialog: Create New Grouping..., then Add new... with
// the entries selected in the views, answered through each dialog's own buttons.
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

#include "app/workbench/frame/main_frame.h"
#include "foundation/message_box.h"
#include "dialogs/combo_fillers.h"
#include "dialogs/entries/group_dlg.h"
#include "dialogs/entries/group_helper_dialogs.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"

namespace testing_support {

// Edit Groups... of the rows (32961) or the columns (32962): a new grouping `grouping` holding one group
// `group` of the selected entries. False (with the step that never came recorded) when the road broke.
inline bool MakeGroupingOfTheSelection(frame::CMainFrame& frame, bool rows, const std::string& grouping,
                                       const std::string& group) {
    Walk walk;
    const auto groupsDialog = [](QWidget* w) { return dynamic_cast<GroupDlg*>(w) != nullptr; };
    const auto named = [](const char* title) { return [title](QWidget* w) { return w->windowTitle() == title; }; };
    walk.Then("the groups dialog", groupsDialog,
              [](QWidget* d) { platform::qt::FindControl<QPushButton>(d, GroupDlg::kNewGroupingId)->click(); })
        .Then("the new grouping's name", named("New Grouping"),
              [grouping](QWidget* w) {
                  platform::qt::FindControl<QComboBox>(w, NewGrouping::kNameId)
                      ->setCurrentText(QString::fromStdString(grouping));
                  QTest::mouseClick(platform::qt::FindControl<QPushButton>(w, 1), Qt::LeftButton);
              })
        .Then("the groups dialog again", groupsDialog,
              [](QWidget* d) { platform::qt::FindControl<QPushButton>(d, GroupDlg::kAddId)->click(); })
        .Then("the group's name", named("Group Name"),
              [group](QWidget* w) {
                  platform::qt::FindControl<QLineEdit>(w, CTextDialog::kEditId)->setText(QString::fromStdString(group));
                  QTest::mouseClick(platform::qt::FindControl<QPushButton>(w, 1), Qt::LeftButton);
              })
        .Then("the question about the selection", [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
              [](QWidget* box) { ClickBoxButton(box, message_box::IdYes); })
        .Then("the groups dialog at the end", groupsDialog,
              [](QWidget* d) { QTest::mouseClick(platform::qt::FindControl<QPushButton>(d, 1), Qt::LeftButton); });
    walk.Start();
    if (!frame.RunCommand(rows ? 32961 : 32962)) {
        ADD_FAILURE() << "Edit Groups... did not run";
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (!walk.Done() && clock.elapsed() < 30000)
        QTest::qWait(5);
    if (!walk.Done()) ADD_FAILURE() << "waiting for " << walk.Waiting();
    return walk.Done();
}

} // namespace testing_support
