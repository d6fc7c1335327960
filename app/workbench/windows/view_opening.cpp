/*
 * Opens result windows through the factories registered per view kind, or brings forward the one a
 * subset already has. A menu id enters at OnViewsCommand, which finds the current subset and
 * passes it to ActivateView; that settles on a layer holding the result and goes on to OpenView
 * when no window is open yet. OpenResultViews walks the registered kinds and calls OpenView
 * directly. The flag rows is false for the transposed form of a view, and a kind without that form
 * is forced to true before its window is looked up.
 */
#include "app/workbench/windows/view_opening.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/matrix_windows.h"
#include "script/core/view_kind_registry.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/updateable.h"

using session::KSubsetAccess;
using session::Session;
using session::SubsetLayer;
using session::Updateable;

namespace frame {
namespace {

// Null covers three cases that callers treat alike: no layer given, no pairing with that layer,
// and a pairing that is not a SubsetLayer.
SubsetLayer* PairingOf(KSubsetAccess& subset, script::VariableRecord* layer) {
    return layer ? dynamic_cast<SubsetLayer*>(subset.GetSubset().FindPairing(layer)) : nullptr;
}

// The MDI child that holds the view, also inside a child frame with toolbars.
QMdiSubWindow* ChildOf(CMainFrame& frame, Updateable* view) {
    // A view reaches its widget by a cast across its base classes, so a view that is no widget
    // yields null here and has no MDI child.
    auto* widget = dynamic_cast<QWidget*>(view);
    if (!widget) return nullptr;
    // For each child the walk climbs from the view to its ancestors, because the child's direct
    // content may be a frame around the view and not the view itself.
    for (QMdiSubWindow* w : frame.MdiClient()->subWindowList())
        for (QWidget* inner = widget; inner; inner = inner->parentWidget())
            if (w->widget() == inner) return w;
    return nullptr;
}

// A view's own Activate shows the view; the frame brings its MDI child to the front.
void BringToFront(CMainFrame& frame, Updateable* view) {
    view->Activate();
    if (QMdiSubWindow* child = ChildOf(frame, view)) frame.MdiClient()->setActiveSubWindow(child);
}

// A subset's data-matrix window that is not built yet is built before anything shows it.
void BuildIfDeferred(const KSubsetAccess& subset, int kind) {
    if (kind == Dendrogram::kTypeId) BuildMatrixWindowOf(subset);
}

// An unregistered kind counts as having no directions, so callers then fall back to rows = true.
bool HasDirections(int kind) {
    const std::optional<ViewKindRecord> record = ViewKindRegistry::Instance().Find(kind);
    return record && record->transposed;
}

} // namespace

script::VariableRecord* LayerForNewWindow(Session& session) {
    // The current layer counts only if its name still leads to the same record; one that is no
    // longer in the session, or whose name now belongs to another record, is passed over.
    if (script::VariableRecord* current = session.CurrentLayerVariable();
        current && session.FindVariable(current->name) == current)
        return current;
    script::VariableRecord* best = nullptr;
    std::uint32_t number = 0;
    for (const auto& layer : session.Layers()) {
        script::VariableRecord* v = layer->data.GetVariable();
        if (!v || v->name.rfind("__", 0) == 0) continue;
        // The test on best lets the first candidate in even with number 0. The strict comparison
        // keeps the earlier layer on a tie: numbers 2, 5, 5 give the first 5.
        if (!best || layer->layerNumber > number) {
            best = v;
            number = layer->layerNumber;
        }
    }
    return best;
}

bool NewChildMaximized(const CMainFrame& frame, bool consultSetting) {
    if (frame.IsTabbedMode() || frame.HoldsMaximize()) return true;
    // An active child decides alone, even when it is not maximized; the stored setting matters
    // only when no child is active.
    if (QMdiSubWindow* active = frame.MdiClient()->activeSubWindow()) return active->isMaximized();
    return consultSetting && frame.StoredMaximized();
}

Updateable* OpenView(CMainFrame& frame, int kind, KSubsetAccess& subset, script::VariableRecord* layer, bool rows) {
    const std::optional<ViewKindRecord> record = ViewKindRegistry::Instance().Find(kind);
    if (!record) return nullptr;
    if (!record->transposed) rows = true;
    BuildIfDeferred(subset, kind);
    if (Updateable* open = subset.FindAnalysisView(static_cast<std::uint32_t>(kind), rows)) {
        BringToFront(frame, open);
        return open;
    }
    // Read before the factory runs, so the answer comes from the windows already there and not
    // from the new one.
    const bool maximized = NewChildMaximized(frame, true);
    // Stands after the search for an open window, which can therefore still be activated in a
    // session without layers.
    if (frame.GetSession().Layers().empty()) return nullptr;
    // The new window takes the pane sizes the open ones have now.
    StorePaneSizes(frame);
    const bool direction = HasDirections(kind) ? rows : true;
    const SubsetWindowFactory onSubset = ViewKindRegistry::Instance().FindSubsetWindowFactory(kind);
    // A factory registered for subsets has precedence, since it receives the subset itself; the
    // plain window factory gets only direction, layer, session and frame.
    Updateable* view = onSubset ? onSubset(direction, subset, layer, &frame.GetSession(), &frame)
                       : record->windowFactory ? record->windowFactory(direction, layer, &frame.GetSession(), &frame)
                                               : nullptr;
    if (!view) return nullptr;
    QMdiSubWindow* child = ChildOf(frame, view);
    // A view outside any MDI child cannot be maximized, so it takes the other branch, where its
    // own Activate is what shows it.
    if (child && maximized)
        frame.ShowChildMaximized(child);
    else BringToFront(frame, view);
    return view;
}

void ActivateView(CMainFrame& frame, KSubsetAccess& subset, int kind, bool rows) {
    if (!HasDirections(kind)) rows = true;
    Session& session = frame.GetSession();
    script::VariableRecord* layer = session.CurrentLayerVariable();
    SubsetLayer* pairing = PairingOf(subset, layer);
    // The current layer stays the choice only if its pairing holds this kind in this direction;
    // otherwise the first pairing that does supplies the layer.
    if (!pairing || !pairing->HasResult(kind, rows)) {
        layer = nullptr;
        for (const auto& [variable, p] : subset.GetSubset().Pairings()) {
            auto* candidate = dynamic_cast<SubsetLayer*>(p.get());
            if (candidate && candidate->HasResult(kind, rows)) {
                layer = variable;
                break;
            }
        }
        // The data-matrix window needs no result: it shows the layer itself.
        if (!layer && kind == Dendrogram::kTypeId) layer = LayerForNewWindow(session);
        if (!layer) return;
    }
    BuildIfDeferred(subset, kind);
    if (Updateable* open = subset.FindAnalysisView(static_cast<std::uint32_t>(kind), rows)) {
        // The kind's factory moves an open window to the layer and shows it.
        const std::optional<ViewKindRecord> record = ViewKindRegistry::Instance().Find(kind);
        // The factory's return value is not needed: the window found above is the one brought to
        // the front. A kind without this factory is just brought forward on the layer it has.
        if (record && record->windowFactory) record->windowFactory(rows, layer, &session, &frame);
        BringToFront(frame, open);
        return;
    }
    OpenView(frame, kind, subset, layer, rows);
}

void OpenResultViews(CMainFrame& frame) {
    Session& session = frame.GetSession();
    KSubsetAccess* complete = session.CompleteSet();
    script::VariableRecord* layer = session.CurrentLayerVariable();
    SubsetLayer* pairing = complete ? PairingOf(*complete, layer) : nullptr;
    if (!pairing) return;
    ViewKindRegistry& kinds = ViewKindRegistry::Instance();
    for (int kind = 0; kind < kinds.Count(); ++kind) {
        const std::optional<ViewKindRecord> record = kinds.Find(kind);
        // Kinds without a menu entry are skipped even when the pairing holds a result for them.
        if (!record || !record->menu) continue;
        if (pairing->HasResult(kind, true)) OpenView(frame, kind, *complete, layer, true);
        if (record->transposed && pairing->HasResult(kind, false)) OpenView(frame, kind, *complete, layer, false);
    }
}

bool OnViewsCommand(CMainFrame& frame, int id) {
    const int kinds = ViewKindRegistry::Instance().Count();
    const int a = id - ID_VIEWS_FIRST;
    // With 10 kinds, offsets 0 to 9 are the kinds themselves, 10 is the gap and 11 to 20 are the
    // transposed kinds 0 to 9, so 20 is the last valid offset.
    if (a < 0 || a > 2 * kinds) return false;
    const bool rows = a < kinds;
    const int kind = rows ? a : a - kinds - 1;
    if (kind < 0) return true; // the separator's place
    Session& session = frame.GetSession();
    script::VariableRecord* current = session.CurrentSubsetVariable();
    // The id belongs to the submenu, so it counts as handled even when there is no subset to show.
    if (!current) return true;
    for (const KSubsetAccess& s : session.Subsets())
        if (s.GetVariable() == current) {
            // ActivateView takes a non-const reference while the loop yields const elements, hence
            // the copy.
            KSubsetAccess subset = s;
            ActivateView(frame, subset, kind, rows);
            break;
        }
    return true;
}

} // namespace frame
