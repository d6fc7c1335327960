// Menus and windows carry the placeholders until they are shown; these put the user's words in.
#include "app/workbench/commands/row_col_terms_ui.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace frame {

namespace {

QString Terms(const QString& text) {
    std::string s = text.toStdString();
    ::ApplyRowColTerms(s);
    return QString::fromStdString(s);
}

void ApplyToActions(const QList<QAction*>& actions) {
    for (QAction* a : actions) {
        if (!a->text().isEmpty()) a->setText(Terms(a->text()));
        // The status bar and the tool tips show the same words as the menu.
        if (!a->statusTip().isEmpty()) a->setStatusTip(Terms(a->statusTip()));
        if (!a->toolTip().isEmpty()) a->setToolTip(Terms(a->toolTip()));
        if (!a->iconText().isEmpty()) a->setIconText(Terms(a->iconText()));
        if (QMenu* sub = a->menu()) {
            sub->setTitle(Terms(sub->title()));
            ApplyToActions(sub->actions());
        }
    }
}

} // namespace

void ApplyRowColTerms(QMenu& menu) {
    ApplyToActions(menu.actions());
}

void ApplyRowColTerms(QMenuBar& menu) {
    ApplyToActions(menu.actions());
}

void ApplyRowColTerms(QWidget& window) {
    if (!window.windowTitle().isEmpty()) window.setWindowTitle(Terms(window.windowTitle()));
    if (auto* label = qobject_cast<QLabel*>(&window)) label->setText(Terms(label->text()));
    if (auto* button = qobject_cast<QAbstractButton*>(&window)) button->setText(Terms(button->text()));
    if (auto* group = qobject_cast<QGroupBox*>(&window)) group->setTitle(Terms(group->title()));
    for (QObject* child : window.children())
        if (auto* w = qobject_cast<QWidget*>(child)) ApplyRowColTerms(*w);
}

} // namespace frame
