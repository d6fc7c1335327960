// A session made by script for the statistics wizard: three genes over ten arrays, the arrays' default
// grouping "Array_group" with A = arrays 1-5 and B = arrays 6-10, the column grouping "one" with a single
// group, the grouping "few" with x = arrays 1-9 and y = array 10, the layers "expr" and "expr2" (the second
// its first plus a shift per array) and the subset "Complete set".
#pragma once

#include <memory>
#include <string>

#include <QPushButton>
#include <QTreeWidget>

#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "script/core/program.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "script/registration/builtin_registration.h"
#include "session/groups.h"
#include "session/session.h"

namespace testing_support {

inline const char* kStatWizardSession = R"(CreateSession(3, 10, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
ColGroupAdd("A");
ColGroupAdd("B");
integer c;
for c = 0 to 4 do ColGroupSetIdx(c, "A");
for c = 5 to 9 do ColGroupSetIdx(c, "B");
InitializeColGroup(one, 'Tarvex Session');
GroupAdd(one, "only");
for c = 0 to 9 do GroupSetIdx(one, c, "only");
InitializeColGroup(few, 'Tarvex Session');
GroupAdd(few, "x");
GroupAdd(few, "y");
for c = 0 to 8 do GroupSetIdx(few, c, "x");
GroupSetIdx(few, 9, "y");
CreateLayer("expr");
layer *l = LayerByName("expr");
SetRow(l, 1, MakeVector(5.1, 0, 4.8, 0, 6.0, 0, 5.7, 0, 5.3, 0, 6.2, 0, 5.9, 0, 6.8, 0, 6.1, 0, 7.0, 0));
SetRow(l, 2, MakeVector(2.3, 0, 1.1, 0, 4.8, 0, 3.3, 0, 2.9, 0, 3.9, 0, 0.4, 0, 2.2, 0, 2.6, 0, 3.1, 0));
SetRow(l, 3, MakeVector(10, 0, 12, 0, 11, 0, 13, 0, 9, 0, 10.5, 0, 11.5, 0, 9.5, 0, 12.5, 0, 14, 0));
CreateLayer("expr2");
layer *m = LayerByName("expr2");
SetRow(m, 1, MakeVector(5.3, 0, 4.7, 0, 6.4, 0, 5.6, 0, 5.9, 0, 6.1, 0, 6.3, 0, 6.6, 0, 6.5, 0, 7.4, 0));
SetRow(m, 2, MakeVector(2.0, 0, 1.9, 0, 4.1, 0, 3.5, 0, 2.2, 0, 4.4, 0, 1.0, 0, 2.0, 0, 3.3, 0, 2.9, 0));
SetRow(m, 3, MakeVector(10.2, 0, 11.1, 0, 11.9, 0, 12.6, 0, 9.4, 0, 10.1, 0, 12.2, 0, 9.9, 0, 12.4, 0, 13.1, 0));
)";

inline std::unique_ptr<session::Session> MakeStatWizardSession() {
    script::InstallBuiltinFunctions();
    auto session = std::make_unique<session::Session>();
    session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    // Groupings of the session, as the group dialog makes them; the script fills them.
    for (const char* name : {"one", "few"})
        if (script::VariableRecord* v = session->CreateVariable(script::GetType<session::Groups>(), name))
            session->InstallVariable(*v);
    script::KProgram program = session->NewProgram();
    program.SetSource(kStatWizardSession);
    program.Run(ProgressLink());
    return session;
}

// Selects the statistic of that display name in the wizard's tree; false when there is none.
inline bool ChooseStatistic(StatWizardSheet& wizard, const std::string& name) {
    QTreeWidget* tree = wizard.StatisticPage()->Tree();
    const QList<QTreeWidgetItem*> found =
        tree->findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) return false;
    tree->setCurrentItem(found.front());
    return true;
}

inline QPushButton* WizardButton(StatWizardSheet& wizard, int id) {
    return platform::qt::FindControl<QPushButton>(&wizard, id);
}

} // namespace testing_support
