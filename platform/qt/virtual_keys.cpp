// Virtual-key codes as Qt keys.
#include "platform/qt/virtual_keys.h"

#include <QKeyEvent>

namespace platform::qt {

int QtKeyOfVirtualKey(unsigned code) {
    // Letters and digits share their numbers with Qt's keys.
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return static_cast<int>(code);
    // Both number ranges run without gaps, so the offset carries over: 119 is 7 past 112 and gives
    // Key_F1 + 7, which is Key_F8.
    if (code >= 112 && code <= 135) return Qt::Key_F1 + static_cast<int>(code - 112);
    // The keypad's digits are the digits.
    if (code >= 96 && code <= 105) return Qt::Key_0 + static_cast<int>(code - 96);
    switch (code) {
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 32: return Qt::Key_Space;
    case 33: return Qt::Key_PageUp;
    case 34: return Qt::Key_PageDown;
    case 35: return Qt::Key_End;
    case 36: return Qt::Key_Home;
    case 37: return Qt::Key_Left;
    case 38: return Qt::Key_Up;
    case 39: return Qt::Key_Right;
    case 40: return Qt::Key_Down;
    case 45: return Qt::Key_Insert;
    case 46: return Qt::Key_Delete;
    default: return 0;
    }
}

int ChordKeyOf(const QKeyEvent& event) {
    // Qt reports the keypad's Enter and Shift+Tab as keys of their own. Folding them here lets one
    // entry of a key map match either form.
    switch (event.key()) {
    case Qt::Key_Enter: return Qt::Key_Return;
    case Qt::Key_Backtab: return Qt::Key_Tab;
    default: return event.key();
    }
}

QKeySequence ChordSequence(int qtKey, bool shift, bool control, bool alt) {
    // 0 is also what QtKeyOfVirtualKey returns for an unknown code, so such a code gives an empty
    // chord. Without this check the modifiers alone would still make a sequence.
    if (qtKey == 0) return {};
    Qt::KeyboardModifiers m;
    if (shift) m |= Qt::ShiftModifier;
    if (control) m |= Qt::ControlModifier;
    if (alt) m |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(m, static_cast<Qt::Key>(qtKey)));
}

} // namespace platform::qt
