// The key codes that module files and the Interactive Script dialog keep (the virtual-key numbers of the
// Windows keyboard: F1 is 112, Left 37) turned into Qt's keys, and key events read as the key maps hold them.
#pragma once

#include <QKeySequence>

class QKeyEvent;

namespace platform::qt {

// Qt's key for a stored virtual-key code; 0 for a code that names no key this keyboard layer knows.
int QtKeyOfVirtualKey(unsigned code);

// The key of an event as a key map holds it: the keypad's Enter is the Return key, Shift+Tab the Tab key.
int ChordKeyOf(const QKeyEvent& event);

// The chord as menus show it ("Ctrl+F8"); empty for a key of 0.
QKeySequence ChordSequence(int qtKey, bool shift, bool control, bool alt);

} // namespace platform::qt
