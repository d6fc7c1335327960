// How a window's command shows in its menus and on its bars, as the window's rule for the command states it.
#pragma once

#include <QAction>

namespace platform::qt {

struct CommandRule {
    bool ruled = false; // the window has a rule for the command
    bool enabled = true;
    bool checkable = false; // the item shows a check or radio mark
    bool checked = false;
};

// Gives the item the rule's state; false when the rule leaves the item alone.
inline bool ApplyCommandRule(const CommandRule& rule, QAction& action) {
    if (!rule.ruled) return false;
    action.setEnabled(rule.enabled);
    action.setCheckable(rule.checkable);
    if (rule.checkable) action.setChecked(rule.checked);
    return true;
}

} // namespace platform::qt
