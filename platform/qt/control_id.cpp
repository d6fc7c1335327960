// Control ids and the text of a control, whatever its kind.
#include "platform/qt/control_id.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace platform::qt {

int ControlId(const QObject* control) {
    bool ok = false;
    const int id = control ? control->objectName().toInt(&ok) : 0;
    return ok ? id : 0;
}

QString ControlText(const QWidget* c) {
    if (!c) return {};
    if (auto* w = qobject_cast<const QLabel*>(c)) return w->text();
    if (auto* w = qobject_cast<const QLineEdit*>(c)) return w->text();
    if (auto* w = qobject_cast<const QAbstractButton*>(c)) return w->text();
    if (auto* w = qobject_cast<const QGroupBox*>(c)) return w->title();
    if (auto* w = qobject_cast<const QComboBox*>(c)) return w->currentText();
    if (auto* w = qobject_cast<const QPlainTextEdit*>(c)) return w->toPlainText();
    if (auto* w = qobject_cast<const QTextEdit*>(c)) return w->toPlainText();
    return c->windowTitle();
}

bool SetControlText(QWidget* c, const QString& text) {
    if (!c) return false;
    if (auto* label = qobject_cast<QLabel*>(c))
        label->setText(text);
    else if (auto* line = qobject_cast<QLineEdit*>(c))
        line->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(c))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(c))
        group->setTitle(text);
    else if (auto* combo = qobject_cast<QComboBox*>(c))
        combo->setCurrentText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(c))
        plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(c))
        rich->setPlainText(text);
    else
        c->setWindowTitle(text);
    return true;
}

} // namespace platform::qt
