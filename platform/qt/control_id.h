// Control and command ids: a control's id is its object name, so windows and tests find it by number.
#pragma once

#include <QString>
#include <QWidget>

namespace platform::qt {

inline QString ControlName(int id) {
    return QString::number(id);
}
inline void SetControlId(QObject* control, int id) {
    control->setObjectName(ControlName(id));
}
// The control's id; 0 when its name is no number.
int ControlId(const QObject* control);

// The child of `parent` with that id, or null.
template <class T = QWidget> T* FindControl(const QObject* parent, int id) {
    return parent ? parent->findChild<T*>(ControlName(id)) : nullptr;
}

// The text a control shows (label, edit, button, group box, combo's current text); a window's title.
QString ControlText(const QWidget* control);
// Sets what ControlText reads; false for a kind of control that has no text.
bool SetControlText(QWidget* control, const QString& text);

} // namespace platform::qt
