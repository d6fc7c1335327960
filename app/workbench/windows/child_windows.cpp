// A window is found from its view by walking up to its MDI child, so that a view never needs to know the
// frame it sits in.
#include "app/workbench/windows/child_windows.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/workbench/frame/main_frame.h"

namespace frame {

QMdiSubWindow* ActiveSubWindow() {
    CMainFrame* main = GetMainFrame();
    return main && main->MdiClient() ? main->MdiClient()->activeSubWindow() : nullptr;
}

QMdiSubWindow* SubWindowOf(const QWidget* widget) {
    for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
    return nullptr;
}

KToolBarFrameMessClass* ChildFrameOf(const QWidget* widget) {
    for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<KToolBarFrameMessClass*>(w)) return frame;
    return nullptr;
}

void BringToFront(QWidget& view, QWidget& focus) {
    if (QMdiSubWindow* sub = SubWindowOf(&view)) {
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
        sub->show();
    }
    focus.setFocus();
}

bool IsInFront(const QWidget& view) {
    QMdiSubWindow* sub = SubWindowOf(&view);
    return sub && sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub;
}

void CloseWindowOf(QWidget& view) {
    if (QMdiSubWindow* sub = SubWindowOf(&view)) sub->close();
    else if (KToolBarFrameMessClass* window = ChildFrameOf(&view)) window->close();
    else view.close();
}

} // namespace frame
