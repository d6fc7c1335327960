// From the Interactive Script dialog to an extension module: the menus the dialog offers and the choices
// it hands to ExtensionModules::WriteExtensionModule.
#pragma once

#include <QAction>
#include <QList>
#include <vector>

#include "app/workbench/scripting/extension_modules.h"

namespace script {
class InteractScriptDlg;
}

namespace frame {

// The frame's menu first, then the menu of each window kind a module can attach to.
std::vector<QList<QAction*>> ExtensionDialogMenus(CMainFrame& frame);
// The dialog's results as the module writer takes them: entry 0 ("All") and one entry per window kind.
StoreExtensionChoices ChoicesOf(const script::InteractScriptDlg& dialog);

} // namespace frame
