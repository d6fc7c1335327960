// Desktop measures and the wait cursor.
#include "platform/qt/system.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

namespace platform::qt {

// Style and screen are asked anew on each call, so a change of either shows in the next answer.
// The cast demands a QApplication, since a plain core or GUI application has no widget style; the
// screen may still be absent and then measures 0.
int GetSystemMetrics(int index) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    QStyle* style = QApplication::style();
    const QScreen* screen = QGuiApplication::primaryScreen();
    using namespace gdi;
    switch (index) {
    case SM_CXSCREEN:
        return screen ? screen->geometry().width() : 0;
    case SM_CYSCREEN:
        return screen ? screen->geometry().height() : 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return style->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CXICON:
    case SM_CYICON:
        return style->pixelMetric(QStyle::PM_LargeIconSize);
    case SM_CXSMICON:
    case SM_CYSMICON:
        return style->pixelMetric(QStyle::PM_SmallIconSize);
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
        return style->pixelMetric(QStyle::PM_IndicatorWidth);
    default:
        return 0;
    }
}

// Override cursors form a stack. `shown_` records whether this object pushed one, so the
// destructor pops exactly that and leaves others alone.
WaitCursor::WaitCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (shown_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    if (shown_) QGuiApplication::restoreOverrideCursor();
}

} // namespace platform::qt
