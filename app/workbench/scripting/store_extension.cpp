// From the Interactive Script dialog to an extension module.
#include "app/workbench/scripting/store_extension.h"

#include <QMenuBar>

#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "script/ui/interact_script_dlg.h"

namespace frame {

// Carries the menus and choices of the script dialog in one shared numbering: position 0 is the
// program's own menu on the way in and the "All" choice on the way out, and position kind + 1
// belongs to window kind `kind`. ExtensionDialogMenus reads the live menus and ChoicesOf copies
// the finished dialog.
std::vector<QList<QAction*>> ExtensionDialogMenus(CMainFrame& frame) {
    std::vector<QList<QAction*>> menus;
    // The program's main menu, also when the dialog is opened from the script editor, whose own menu the
    // frame shows then.
    const QMenuBar* main = frame.SessionMenuBar() ? frame.SessionMenuBar() : frame.menuBar();
    menus.push_back(main ? main->actions() : QList<QAction*>());
    for (int kind = 0; kind < kModuleWindowKinds; ++kind) {
        const ToolBarKind* k = ToolBarKindRegistry::Instance().Find(kind);
        const QMenuBar* menu = k && k->set ? k->set->Menu() : nullptr;
        // A kind without a tool bar set or menu still gets an empty list, so the kinds after it
        // keep their position.
        menus.push_back(menu ? menu->actions() : QList<QAction*>());
    }
    return menus;
}

StoreExtensionChoices ChoicesOf(const script::InteractScriptDlg& dialog) {
    StoreExtensionChoices c;
    c.moduleFileName = dialog.moduleName;
    c.keyCode = static_cast<unsigned>(dialog.keyCode);
    c.shift = dialog.shift;
    c.control = dialog.control;
    c.alt = dialog.alt;
    c.picture = dialog.picture;
    c.picturePath = dialog.pictureName;
    const auto choice = [&](std::size_t i) {
        ExtensionMenuChoice m;
        // A dialog with fewer windows than positions yields a default choice instead of a read
        // past the end: with three windows, kind 2 asks for index 3 and gets the default.
        if (i < dialog.windows.size()) {
            m.selected = dialog.windows[i].active;
            m.name = dialog.windows[i].menuPath;
            m.insertBefore = dialog.windows[i].insertBefore;
        }
        return m;
    };
    c.allWindows = choice(0);
    for (int kind = 0; kind < kModuleWindowKinds; ++kind)
        c.kinds.push_back(choice(static_cast<std::size_t>(kind) + 1));
    return c;
}

} // namespace frame
