// The frame brought in line with the session after a change (a command, an undo, a finished calculation).
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <algorithm>
#include <exception>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "app/workbench/frame/session_bars.h"
#include "app/workbench/windows/matrix_windows.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "script/core/variable_info.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/updateable.h"
#include "session/view_registry.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/subset_navigator.h"

using session::AxisBlockLayout;
using session::Groups;
using session::KSubsetAccess;
using session::KTableInfo;
using session::Session;
using session::Subset;
using session::SubsetIndexSet;
using session::Updateable;
using session::UpdateMessage;

namespace frame {
namespace {

bool IsInternal(const script::VariableRecord* v) {
    return v && v->name.rfind("__", 0) == 0;
}

// Window updates stay off while the frame is rebuilt, and come back however the refresh ends.
class UpdateLock {
public:
    explicit UpdateLock(QWidget& w) : w_(w), was_(w.updatesEnabled()) { w_.setUpdatesEnabled(false); }
    ~UpdateLock() { w_.setUpdatesEnabled(was_); }

private:
    QWidget& w_;
    bool was_;
};

// The newest layer that may be current: the highest layer number, internal layers left out.
script::VariableRecord* NewestLayer(const Session& s) {
    script::VariableRecord* best = nullptr;
    std::uint32_t number = 0;
    for (const auto& layer : s.Layers()) {
        script::VariableRecord* v = layer->data.GetVariable();
        if (!v || IsInternal(v)) continue;
        if (!best || layer->layerNumber > number) {
            best = v;
            number = layer->layerNumber;
        }
    }
    return best;
}

const KSubsetAccess* NewestSubset(const Session& s) {
    const KSubsetAccess* best = nullptr;
    for (const KSubsetAccess& subset : s.Subsets()) {
        if (subset.IsEmpty() || !subset.GetVariable() || IsInternal(subset.GetVariable())) continue;
        if (!best || subset.SubsetNumber() > best->SubsetNumber()) best = &subset;
    }
    return best;
}

// An order program whose result is no vector leaves its axis as it was; the other subsets are still
// ordered and the refresh goes on.
void ApplyOrders(const KSubsetAccess& subset) {
    Subset& sets = subset.GetSubsetUnchecked();
    for (SubsetIndexSet* axis : {&sets.Columns(), &sets.Rows()}) {
        try {
            axis->ApplyOrder();
        } catch (const std::exception& e) {
            DebugStream() << "Ordering " << (subset.GetVariable() ? subset.GetName() : std::string()) << ": "
                          << e.what() << '\n';
        }
    }
}

} // namespace

void CMainFrame::RefreshSessionState() {
    {
        // A command that made many subsets opens a window for each: the frame follows them once, at the end.
        ChildUpdateHold hold(*this);
        UpdateLock lock(*this);
        try {
            Session& s = *session_;
            LayerBar* layerBar = FindLayerBar(*this);
            if (s.Layers().empty()) {
                NoteCurrentSubset(*this, nullptr);
                NoteCurrentLayer(*this, nullptr);
                const std::vector<KSubsetAccess> subsets = s.Subsets();
                for (const KSubsetAccess& subset : subsets) {
                    if (subset.IsEmpty()) continue;
                    subset.CloseAllViews();
                    // Its window opens again with the first layer (a redo of the step that took them all),
                    // as it opened when the session got its first layer.
                    subset.Impl().mainViewOpened = false;
                }
                if (layerBar) layerBar->RemoveGone(s);
                if (!mdi_->activeSubWindow())
                    if (SubsetNavControlBar* bar = FindSubsetBar(*this)) bar->Navigator().ClearTree();
            } else {
                for (const KSubsetAccess& subset : std::vector<KSubsetAccess>(s.Subsets()))
                    if (!subset.IsEmpty()) subset.CloseInvalidViews();
                for (const bool rows : {true, false}) {
                    KTableInfo* table = s.GetTableInfo(rows);
                    if (table && table->IsChanged()) {
                        s.BroadcastUpdate(UpdateMessage{UpdateMessage::EntriesChanged, rows});
                        table->SetChanged(false);
                    }
                }
                for (const bool rows : {true, false}) {
                    Groups* groups = s.GetCurrentGroups(rows);
                    if (groups && groups->changed)
                        rows ? RowGroupsChanged(*this) : ColumnGroupsChanged(*this);
                }

                // The current layer: kept unless a layer was added (the newest then takes over).
                script::VariableRecord* before = s.CurrentLayerVariable();
                bool added = false;
                if (layerBar) {
                    layerBar->RemoveGone(s);
                    // The tree lists the layers in the session's order: one given back by an undo goes
                    // where it was.
                    int row = 0;
                    for (const auto& layer : s.Layers()) {
                        script::VariableRecord* v = layer->data.GetVariable();
                        if (!v || IsInternal(v)) continue;
                        if (QTreeWidgetItem* item = layerBar->ItemOf(v)) {
                            row = layerBar->Tree()->indexOfTopLevelItem(item) + 1;
                            continue;
                        }
                        const script::VariableInfo* info = s.GetVarInfo(v);
                        layerBar->AddItem(*v, info && info->locked, row++);
                        added = true;
                    }
                    layerBar->RefreshLockStates(s);
                } else {
                    // Without the tree the layer count tells whether one was added.
                    added = s.Layers().size() > knownLayers_;
                }
                knownLayers_ = s.Layers().size();
                script::VariableRecord* current = IsInternal(before) ? nullptr : before;
                bool exists = false;
                for (const auto& layer : s.Layers())
                    exists = exists || (current && layer->data.GetVariable() == current);
                script::VariableRecord* layer = !added && exists ? current : NewestLayer(s);
                const bool layerChanged = layer != before || graphics_->LayerRecord() != layer;

                // Order programs that ran since the last refresh rearrange their axes, columns first.
                for (const KSubsetAccess& subset : s.Subsets())
                    if (!subset.IsEmpty()) ApplyOrders(subset);

                // The current subset: kept unless a subset is new (the newest then takes over).
                script::VariableRecord* subsetBefore = s.CurrentSubsetVariable();
                const auto wantsWindow = [&s, layer](const KSubsetAccess& subset) {
                    return !s.IsLoading() && layer && !IsInternal(subset.GetVariable());
                };
                std::vector<KSubsetAccess> unseen;
                for (const KSubsetAccess& subset : s.Subsets())
                    if (!subset.IsEmpty() && subset.GetVariable() && !subset.Impl().mainViewOpened)
                        unseen.push_back(subset);
                // Many new windows open unbuilt, behind a maximized one or beside one that is not, and each
                // is built when it comes to the front; a few are built at once, which costs them some
                // milliseconds each.
                const bool deferred = std::count_if(unseen.begin(), unseen.end(), wantsWindow) > kBuiltWindowsAtOnce;
                const bool behindMaximized = NewChildMaximized(*this, true);
                const bool newSubset = !unseen.empty();
                bool opened = false;
                for (KSubsetAccess& subset : unseen) {
                    subset.Impl().mainViewOpened = true;
                    if (!wantsWindow(subset)) continue;
                    opened = true;
                    if (deferred)
                        OpenDeferredMatrixWindow(*this, subset, layer, {}, behindMaximized);
                    else
                        OpenView(*this, Dendrogram::kTypeId, subset, layer, true);
                }
                const KSubsetAccess* chosen = nullptr;
                if (!newSubset && subsetBefore && !IsInternal(subsetBefore))
                    for (const KSubsetAccess& subset : s.Subsets())
                        if (!subset.IsEmpty() && subset.GetVariable() == subsetBefore) chosen = &subset;
                if (!chosen) chosen = NewestSubset(s);
                const bool subsetChanged = !chosen || chosen->GetVariable() != subsetBefore;

                // Windows opened here came to the front in turn: the current subset's is put back on top
                // even when it stays current.
                if (!layerChanged && layer) {
                    if (!subsetChanged && chosen && !opened) {
                        if (QMdiSubWindow* active = mdi_->activeSubWindow()) active->setFocus();
                        RefreshSubsetTree(*this, *chosen);
                    } else if (chosen) {
                        SelectSubset(*this, *chosen);
                    }
                } else {
                    SelectLayer(*this, layer);
                    if (chosen && (subsetChanged || opened || !s.CurrentSubsetVariable()))
                        SelectSubset(*this, *chosen);
                    if (chosen)
                        if (Updateable* main = chosen->FindAnalysisView(Dendrogram::kTypeId, true))
                            main->Activate();
                }
                if (!chosen) NoteCurrentSubset(*this, nullptr);
                // A data-matrix window whose layer went shows the current one.
                ForEachMainView(*this, [layer](views::KDendrFrame& view) {
                    if (layer && !view.ShownLayer()) view.SetLayer(layer);
                    view.Refresh();
                    // Its window and its tab follow.
                    view.setWindowTitle(view.Title());
                });
                ForEachDeferredWindow(*this, [layer](DeferredMatrixWindow& window) { window.Follow(layer); });
            }
        } catch (const std::exception& e) {
            // A refresh that fails ends here; the frame stays usable.
            DebugStream() << "Refresh of the frame: " << e.what() << '\n';
        }
    }
    try {
        ShowCurrentSubset();
        RefreshSubsetNavigator(*this);
        RefreshInformationBar(*this);
    } catch (const std::exception& e) {
        DebugStream() << "Refresh of the frame: " << e.what() << '\n';
    }
    // The undo memory's limit took old steps to keep the newest: the person is told, not left to find out.
    if (const std::size_t dropped = session_->TakeDroppedSteps(); dropped > 0)
        statusBar()->showMessage(dropped == 1 ? QString("The undo memory is full: the oldest step was dropped.")
                                              : QString("The undo memory is full: the %1 oldest steps were dropped.")
                                                    .arg(dropped),
                                 10000);
    if (tabbed_ && tabs_) tabs_->Refresh();
    LayOutTabs();
    UpdateCommandUI();
}

void CMainFrame::ShowCurrentSubset() {
    Session& s = *session_;
    std::ostringstream line;
    KSubsetAccess* current = s.CurrentSubsetVariable() ? s.CurrentSubset() : nullptr;
    if (current && s.CurrentSubsetVariable()) {
        const Subset& subset = current->GetSubsetUnchecked();
        line << LoadResString(61256) << s.CurrentSubsetVariable()->name << ": " << subset.Rows().Size() << " x "
             << subset.Columns().Size();
    } else {
        line << LoadResString(193);
    }
    SetPaneText(2, line.str());
}

// The block layouts are shared by every data window; each lays its axes out again at once.
void CMainFrame::Zoom(bool verticalAxis, bool in) {
    AxisBlockLayout& layout = graphics_->GetBlock(verticalAxis);
    if (in)
        layout.ZoomIn();
    else
        layout.ZoomOut();
    ForEachMainView(*this, [](views::KDendrFrame& view) { view.Refresh(); });
    UpdateCommandUI();
}

void CMainFrame::FlipMatrix() {
    graphics_->Transpose();
    // Every data window exchanges its own axes with the frame's.
    GetSession().BroadcastUpdate(&Updateable::MatrixFlipped);
    // Pane 4 shows the flip icon exactly while the matrix is flipped.
    UpdateCommandUI();
}

} // namespace frame
