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
    if (auto* w = qobject_cast<QLabel*>(c))
        w->setText(text);
    else if (auto* w = qobject_cast<QLineEdit*>(c))
        w->setText(text);
    else if (auto* w = qobject_cast<QAbstractButton*>(c))
        w->setText(text);
    else if (auto* w = qobject_cast<QGroupBox*>(c))
        w->setTitle(text);
    else if (auto* w = qobject_cast<QComboBox*>(c))
        w->setCurrentText(text);
    else if (auto* w = qobject_cast<QPlainTextEdit*>(c))
        w->setPlainText(text);
    else if (auto* w = qobject_cast<QTextEdit*>(c))
        w->setPlainText(text);
    else
        c->setWindowTitle(text);
    return true;
}

} // namespace platform::qt
