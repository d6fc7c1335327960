// What is the same in making, finding and opening the windows of an analysis kind (PCA, SOM): the kind
// states its view, its host and its child frame, and these make and open them.
#pragma once

#include <QDialog>
#include <QMdiSubWindow>
#include <QPointer>
#include <cstddef>
#include <functional>
#include <memory>

#include "app/workbench/commands/analysis_commands.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "script/core/variable_record.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/updateable.h"

class MultivariateFrame;
class QComboBox;

namespace session {
class CurveItem;
}

namespace frame {

// The frame's current layer, then its current subset, become the window's where they differ.
void MakeAnalysisCurrent(CMainFrame& frame, script::VariableRecord* layer, script::VariableRecord* subset);
// The profile into the data-matrix window of the analysis window's subset, opened on its layer when none is open.
bool AddProfileToAnalysisMainView(CMainFrame& frame, const MultivariateFrame& window, const session::CurveItem& profile,
                                  bool overRows, session::ActionList& actions);
// The profile into a plot window of the analysis window's subset.
bool AddProfileToAnalysisPlotView(CMainFrame& frame, const MultivariateFrame& window, const session::CurveItem& profile,
                                  bool overRows, session::ActionList& actions);
// A calculation is running in the frame's session.
bool IsCalculating(CMainFrame& frame);

// What the hosts of the PCA and SOM windows answer alike. `Host` is the kind's host interface, `Window` the
// child frame that holds the kind's view.
template <class Host, class Window> class AnalysisWindowHost : public ChildHost<Host> {
public:
    AnalysisWindowHost(CMainFrame& frame, MultivariateFrame& view, QWidget* focus = nullptr)
        : ChildHost<Host>(view, focus), frame_(frame), view_(view) {}
    void SetWindow(Window* window) { window_ = window; }

    void MakeCurrent(script::VariableRecord* layer, script::VariableRecord* subset) override {
        MakeAnalysisCurrent(frame_, layer, subset);
    }
    void FillLayerBox() override {
        if (window_ && this->IsActiveWindow()) window_->FillLayerBox();
    }
    bool IsBusy() const override { return IsCalculating(frame_); }
    bool AddProfileToMainView(const session::CurveItem& profile, bool overRows, session::ActionList& actions) override {
        return AddProfileToAnalysisMainView(frame_, view_, profile, overRows, actions);
    }
    bool AddProfileToPlotView(const session::CurveItem& profile, bool overRows, session::ActionList& actions) override {
        return AddProfileToAnalysisPlotView(frame_, view_, profile, overRows, actions);
    }

protected:
    CMainFrame& frame_;
    QPointer<Window> window_;

private:
    MultivariateFrame& view_;
};

template <class View, class Window> struct MadeAnalysisWindow {
    View* view = nullptr;
    Window* window = nullptr;
};

// A new window of the kind on the subset, registered among the subset's views, not yet shown. Its set is
// reset where it is not yet defined, or defines fewer than the kind's `barCount` bars.
template <class View, class Host, class Window>
MadeAnalysisWindow<View, Window> MakeAnalysisWindow(CMainFrame& frame, const session::KSubsetAccess& subset,
                                                    script::VariableRecord* layer, bool rows, std::size_t barCount) {
    auto* view = new View(rows, subset, layer, frame.GetSession(), frame.Graphics());
    auto host = std::make_unique<Host>(frame, *view);
    Host* hostOf = host.get();
    view->SetHost(std::move(host));
    auto* window = new Window(view);
    window->setAttribute(Qt::WA_DeleteOnClose);
    hostOf->SetWindow(window);
    if (KToolBarSet* set = window->Set(); set && (!set->IsDefined() || set->Entries().size() < barCount))
        window->ResetToolBars();
    subset.AddAnalysisView(View::kViewKind, rows, view);
    return {view, window};
}

// The subset's window of the kind, brought to the front and moved to `layer` through `showLayer` where it is
// open; else a new one, shown, and handed to `opened`.
template <class View, class Host, class Window>
View* OpenAnalysisWindow(CMainFrame& frame, const session::KSubsetAccess& subset, script::VariableRecord* layer,
                         bool rows, std::size_t barCount, const std::function<void(View&, script::VariableRecord*)>& showLayer,
                         const std::function<void(View&)>& opened = {}) {
    if (subset.IsEmpty() || !subset.GetVariable()) return nullptr;
    if (auto* open = dynamic_cast<View*>(subset.FindAnalysisView(View::kViewKind, rows))) {
        if (layer && layer != open->LayerVariable()) showLayer(*open, layer);
        open->Activate();
        return open;
    }
    MadeAnalysisWindow<View, Window> made = MakeAnalysisWindow<View, Host, Window>(frame, subset, layer, rows, barCount);
    QMdiSubWindow* sub = made.window->Open(frame);
    if (sub) sub->show();
    made.view->Refresh();
    made.view->Activate();
    if (opened) opened(*made.view);
    return made.view;
}

// The session's subset that the variable holds, or null.
const session::KSubsetAccess* HeldSubset(session::Session& session, const script::VariableRecord* variable);
// A result of another layer: the open window of the kind on the current subset (else on any subset) moves to
// the layer and is given back; null when the variable holds no layer or no window is open.
session::Updateable* MoveOpenWindowToLayer(int viewKind, bool rows, script::VariableRecord* layer, session::Session& session);

// The kind's window factory: given a subset (a stored layout), the subset's open window or a new one from
// `make`, whose state follows; given a layer, the open window of the current subset (else of any subset)
// moves to it.
session::Updateable* AnalysisWindowFactory(
    int viewKind, bool rows, script::VariableRecord* variable, session::Session* session, MainFrame* mainFrame,
    const std::function<session::Updateable*(CMainFrame& frame, const session::KSubsetAccess& subset)>& make);

// The kind's window factories in the registry of view kinds: `factory` for a stored layout or a result, and
// `open` for a subset's window.
void RegisterAnalysisWindows(
    int typeId, session::Updateable* (*factory)(bool, script::VariableRecord*, session::Session*, MainFrame*),
    const std::function<session::Updateable*(CMainFrame& frame, const session::KSubsetAccess& subset,
                                             script::VariableRecord* layer, bool rows)>& open);

// The layer box lists the layers of the window's subset with a result of the kind in its direction (no
// internal ones), the window's layer chosen.
void FillAnalysisLayerBox(QComboBox& box, const MultivariateFrame& window, int viewKind);

// The kind's calculation dialog on the current subset and layer, and the calculation it describes; false
// without a current subset and layer, or when it was cancelled.
template <class Dialog> bool RunAnalysisDialog(CMainFrame& frame) {
    session::Session& session = frame.GetSession();
    script::VariableRecord* subset = session.CurrentSubsetVariable();
    script::VariableRecord* layer = session.CurrentLayerVariable();
    if (!subset || !layer) return false;
    Dialog dialog(true, session, subset->name, layer->name, &frame);
    if (dialog.exec() != QDialog::Accepted) return false;
    return RunAnalysis(frame, dialog);
}

} // namespace frame
