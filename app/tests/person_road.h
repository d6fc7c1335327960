// What a person does at the frame, for the window tests: a menu item chosen with clicks through the menu
// bar and its popups, a tab of the strip clicked, the close box of the strip, the button of a message box.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/workbench/frame/mdi_tabs.h"

namespace person_road {

// A menu text as it reads on the screen: without the "&" marks and the shortcut column.
inline QString Plain(const QString& text) {
    QString t = text.section('\t', 0, 0);
    t.remove('&');
    return t.trimmed();
}

inline QAction* ItemNamed(const QList<QAction*>& items, const QString& text) {
    for (QAction* a : items)
        if (!a->isSeparator() && a->isVisible() && Plain(a->text()) == Plain(text)) return a;
    return nullptr;
}

// Clicks the menu of the bar. A menu the bar has no room for (a wide font on a small screen) is hidden
// behind the bar's extension button, whose popup runs a loop of its own: the menu opens below that button,
// where the person finds it.
inline void OpenTopMenu(QMenuBar& bar, QAction& top) {
    auto* extension = bar.findChild<QToolButton*>("qt_menubar_ext_button");
    const QRect at = bar.actionGeometry(&top);
    if (extension && extension->isVisible() && at.right() >= extension->geometry().left() && top.menu()) {
        top.menu()->popup(extension->mapToGlobal(QPoint(0, extension->height())));
        return;
    }
    QTest::mouseClick(&bar, Qt::LeftButton, {}, at.center());
}

// Clicks the popup path[0] of the window's menu bar, then down the items of `path`; the last item is
// chosen with a click, so that a dialog it opens runs its own modal loop. False (with the reason
// recorded) when an item is missing or greyed.
inline bool ChooseMenu(QMainWindow& window, const QStringList& path) {
    QMenuBar* bar = window.menuBar();
    QAction* top = ItemNamed(bar->actions(), path.value(0));
    if (!top || !top->menu()) {
        ADD_FAILURE() << "no menu " << path.value(0).toStdString();
        return false;
    }
    OpenTopMenu(*bar, *top);
    QMenu* menu = top->menu();
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) {
        ADD_FAILURE() << "menu " << path.value(0).toStdString() << " did not open";
        return false;
    }
    for (int i = 1; i < path.size(); ++i) {
        QAction* item = ItemNamed(menu->actions(), path[i]);
        if (!item || !item->isEnabled()) {
            ADD_FAILURE() << (item ? "greyed: " : "no item: ") << path[i].toStdString();
            menu->close();
            bar->setActiveAction(nullptr);
            return false;
        }
        const QPoint at = menu->actionGeometry(item).center();
        QTest::mouseMove(menu, at);
        if (QMenu* sub = item->menu()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            if (!QTest::qWaitFor([sub] { return sub->isVisible(); }, 2000)) {
                ADD_FAILURE() << "submenu " << path[i].toStdString() << " did not open";
                return false;
            }
            menu = sub;
            continue;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    }
    QApplication::processEvents();
    return true;
}

// Whether the item along `path` is offered (present and enabled) when its menu opens.
inline bool MenuOffers(QMainWindow& window, const QStringList& path) {
    QMenuBar* bar = window.menuBar();
    QAction* top = ItemNamed(bar->actions(), path.value(0));
    if (!top || !top->menu()) return false;
    QMenu* menu = top->menu();
    emit menu->aboutToShow();
    for (int i = 1; i < path.size(); ++i) {
        QAction* item = ItemNamed(menu->actions(), path[i]);
        if (!item) return false;
        if (i + 1 == path.size()) return item->isEnabled();
        if (!item->menu()) return false;
        menu = item->menu();
        emit menu->aboutToShow();
    }
    return true;
}

// Clicks the tab whose full title starts with `title`; false when the strip has none.
inline bool ClickTab(frame::CMDITabs& tabs, const QString& title) {
    for (int i = 0; i < tabs.count(); ++i)
        if (tabs.Titles().value(i).startsWith(title)) {
            // A tab beyond the strip's ends is brought in with its scroll buttons first.
            const auto inView = [&tabs, i] { return tabs.tabAt(tabs.tabRect(i).center()) == i; };
            for (int k = 0; !inView() && k < tabs.count(); ++k) {
                QToolButton* scroll = tabs.ScrollButton(i >= tabs.FirstShown());
                if (!scroll->isVisible() || !scroll->isEnabled()) break;
                QTest::mouseClick(scroll, Qt::LeftButton);
            }
            if (!inView()) {
                ADD_FAILURE() << "the tab " << title.toStdString() << " cannot be brought into the strip";
                return false;
            }
            QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(i).center());
            QApplication::processEvents();
            return true;
        }
    ADD_FAILURE() << "no tab " << title.toStdString() << " among " << tabs.Titles().join(", ").toStdString();
    return false;
}

// The red close box at the right end of the strip: it closes the active tab's window.
inline void ClickCloseBox(frame::CMDITabs& tabs) {
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.CloseBoxRect().center());
    QApplication::processEvents();
}

// Clicks the button with the answer id (message_box::IdNo, ...) of a message box that runs its modal loop.
inline void ClickBoxButton(QWidget* box, int answer) {
    auto* button = box ? box->findChild<QPushButton*>(QString::number(answer)) : nullptr;
    ASSERT_NE(button, nullptr) << "no button " << answer << " on " << (box ? box->objectName().toStdString() : "");
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace person_road
