// The current layer and subset live twice, in the frame's graphic parameters and in the session; every
// operation here keeps the two equal.
#include "app/workbench/frame/current_subset.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <algorithm>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/windows/matrix_windows.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "app/workbench/frame/pane_sizes.h"
#include "app/workbench/windows/plot_frame.h"
#include "app/workbench/frame/session_bars.h"
#include "app/workbench/windows/view_opening.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "resources/string_ids.h"
#include "script/core/dependency_list.h"
#include "script/core/scope.h"
#include "script/core/variable_record.h"
#include "script/core/view_kind_registry.h"
#include "session/groups.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/view_registry.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/subset_navigator.h"

using session::ActionFrame;
using session::ActionList;
using session::AxisBlockLayout;
using session::ChangeVarNameAction;
using session::Groups;
using session::ImplicitAction;
using session::KSubsetAccess;
using session::Session;
using session::SessionActionFrame;
using session::Subset;
using session::SubsetLayer;
using session::Updateable;
using session::UpdateMessage;

namespace frame {
namespace {

// The frame side of the rename actions; a child of the frame, so it outlives the session's undo stack.
class FrameActions : public QObject, public SessionActionFrame {
public:
    // The object name is what ActionsOf finds this by. The class declares no meta-object of its
    // own, so a search by type alone would accept any child object of the frame.
    FrameActions(CMainFrame& frame) : QObject(&frame), SessionActionFrame(frame.GetSession()) {
        setObjectName("frameActions");
    }
};

ActionFrame& ActionsOf(CMainFrame& frame) {
    // Created on first use and found again afterwards, so all rename actions of one frame share
    // one object, which the frame deletes.
    if (auto* a = frame.findChild<FrameActions*>("frameActions", Qt::FindDirectChildrenOnly)) return *a;
    return *new FrameActions(frame);
}

// Finds the subset that belongs to a variable, or null if there is none. The result points at an
// element of the list it walks and not at a copy, so do not keep it past a change to the session's
// subsets.
const KSubsetAccess* SubsetOf(Session& session, const script::VariableRecord* variable) {
    if (!variable) return nullptr;
    for (const KSubsetAccess& s : session.Subsets())
        if (!s.IsEmpty() && s.GetVariable() == variable) return &s;
    return nullptr;
}

void RefreshTitle(views::KDendrFrame& view) {
    // Its window and its tab follow.
    view.setWindowTitle(view.Title());
}

void RefreshTabs(CMainFrame& frame) {
    if (frame.Tabs()) frame.Tabs()->Refresh();
}

// The session takes the typed name, or the person is told why it does not. Blanks around the text are not
// part of the name; a field left empty keeps the old name, as Escape does.
bool RenameInSession(CMainFrame& frame, script::VariableRecord& variable, const std::string& text) {
    // Copied, since the rename below overwrites variable.name and both the undo step and the
    // broadcast need the former name.
    const std::string old = variable.name;
    const std::string name = script::TrimBlanks(text);
    if (name.empty() || name == old) return false;
    Session& session = frame.GetSession();
    // Three ways lead to the warning at the end: a reason given here, a false from RenameVariable,
    // which is told as a name that exists already, and an exception. An empty or unchanged name
    // returns earlier, without a message.
    std::string refusal = session.RenameRefusal(variable, name);
    if (refusal.empty()) {
        try {
            if (session.RenameVariable(variable, name)) {
                // Recorded once the session took the name: a refused name leaves no step to undo.
                session.RecordAction(
                    std::make_shared<ChangeVarNameAction>(ActionsOf(frame), variable, variable.name, old));
                session.BroadcastRename(variable, old);
                return true;
            }
            refusal = ArgString(LoadResString(kStrVariableExists)).Arg(name).Text();
        } catch (const std::exception& e) {
            refusal = e.what();
        }
    }
    platform::qt::ShowBox(&frame, refusal, message_box::IconWarning);
    return false;
}

// What the frame itself shows of names follows a rename; the windows heard of it from the session.
void ShowRename(CMainFrame& frame, const std::string& oldName, const std::string& newName) {
    ShowInformationAfterRename(frame, oldName, newName);
    frame.ShowCurrentSubset();
    RefreshTabs(frame);
    frame.UpdateCommandUI();
}

void GroupsChanged(CMainFrame& frame, bool rows) {
    Session& session = frame.GetSession();
    Groups* groups = session.GetCurrentGroups(rows);
    const unsigned overlap = groups ? groups->GetMaxOverlap() : 0;
    // 10 units per group, and room for two more.
    AxisBlockLayout& block = rows ? frame.Graphics().RowBlock() : frame.Graphics().ColBlock();
    // An overlap of 3 gives (3 + 2) * 10 = 50 units, and an axis without groups gets 20. Set
    // before the broadcast, so that whoever redraws on it finds the new width.
    block.tab = static_cast<std::int32_t>((overlap + 2) * 10);
    session.BroadcastUpdate(UpdateMessage{UpdateMessage::ValuesChanged, rows});
    // Cleared after the broadcast, so that its receivers can still see the mark while they update.
    if (groups) groups->changed = false;
}

} // namespace

LayerBar* FindLayerBar(CMainFrame& frame) {
    return frame.findChild<LayerBar*>(QString(), Qt::FindDirectChildrenOnly);
}

SubsetNavControlBar* FindSubsetBar(CMainFrame& frame) {
    // The bar has no meta-object of its own, so findChild would take any docking bar for it.
    for (QObject* child : frame.children())
        if (auto* bar = dynamic_cast<SubsetNavControlBar*>(child)) return bar;
    return nullptr;
}

// Does nothing when the frame has no subset bar.
void RefreshSubsetTree(CMainFrame& frame, const KSubsetAccess& subset) {
    if (SubsetNavControlBar* bar = FindSubsetBar(frame))
        bar->Navigator().Refresh(&subset, bar->NavigatorOwner(), true);
}

// The frame is the context object of both connections, so they end with it and the captured
// reference is not used after the frame is gone. The label handler dereferences its layer, so
// labelEdited has to carry one.
void ConnectSessionBars(CMainFrame& frame, LayerBar* bar) {
    QObject::connect(bar, &LayerBar::selectionChanged, &frame,
                     [&frame](script::VariableRecord* layer) { OnLayerTreeSelChanged(frame, layer); });
    QObject::connect(bar, &LayerBar::labelEdited, &frame,
                     [&frame](script::VariableRecord* layer, const QString& text) {
                         OnLayerTreeEndLabelEdit(frame, *layer, text.toStdString());
                     });
}

// Sets the layer in both places and brings the bar and the tabs in line, but leaves the views
// alone; SelectLayer does those. A null layer is passed on as it is.
void NoteCurrentLayer(CMainFrame& frame, script::VariableRecord* layer) {
    frame.Graphics().SetLayer(layer);
    frame.GetSession().SetCurrentLayer(layer);
    // The Layer Window marks the layer the commands take.
    if (LayerBar* bar = FindLayerBar(frame)) bar->SelectQuietly(layer);
    RefreshTabs(frame);
}

// Also the subset's counterpart to NoteCurrentLayer: it opens and activates no window, which is
// left to SelectSubset.
void NoteCurrentSubset(CMainFrame& frame, script::VariableRecord* subset) {
    frame.Graphics().SetSubset(subset);
    frame.GetSession().SetCurrentSubset(subset);
    frame.ShowCurrentSubset();
    RefreshTabs(frame);
}

void ForEachMainView(CMainFrame& frame, const std::function<void(views::KDendrFrame&)>& operation) {
    // A copy, so the operation may add or remove subsets in the session without upsetting this
    // loop.
    const std::vector<KSubsetAccess> subsets = frame.GetSession().Subsets();
    for (const KSubsetAccess& s : subsets) {
        if (s.IsEmpty()) continue;
        // Subsets whose main view is not open, or is of another class, are passed over.
        if (auto* view = dynamic_cast<views::KDendrFrame*>(s.FindAnalysisView(Dendrogram::kTypeId, true)))
            operation(*view);
    }
}

void SelectSubset(CMainFrame& frame, const KSubsetAccess& subset) {
    Session& session = frame.GetSession();
    script::VariableRecord* layer = session.CurrentLayerVariable();
    // Without a current layer nothing changes at all, not even the current subset, because a main
    // view could not be opened for it. The check for an empty subset also has to come before the
    // GetSubsetUnchecked call below.
    if (!layer || subset.IsEmpty() || !subset.GetVariable()) return;
    Updateable* main = subset.FindAnalysisView(Dendrogram::kTypeId, true);
    RefreshSubsetTree(frame, subset);
    NoteCurrentSubset(frame, subset.GetVariable());
    std::ostringstream line;
    const Subset& s = subset.GetSubsetUnchecked();
    // The pane reads, after the text of the resource, for example "name: 120 x 8" for 120 rows and
    // 8 columns.
    line << LoadResString(61256) << subset.GetName() << ": " << s.Rows().Size() << " x "
         << s.Columns().Size();
    frame.SetPaneText(2, line.str());
    KSubsetAccess handle = subset;
    // An open main view is brought to the front; one is opened only if the subset has none, so
    // choosing the same subset again does not pile up windows.
    if (main) {
        main->Activate();
        if (QMdiSubWindow* sub = SubWindowOf(dynamic_cast<QWidget*>(main))) {
            frame.MdiClient()->setActiveSubWindow(sub);
            frame.KeepInFront(sub);
        }
    } else {
        OpenView(frame, Dendrogram::kTypeId, handle, layer, true);
    }
    frame.update();
}

void SelectLayer(CMainFrame& frame, script::VariableRecord* layer) {
    NoteCurrentLayer(frame, layer);
    ForEachMainView(frame, [layer](views::KDendrFrame& view) {
        // With no layer the views keep the one they have, yet they are still refreshed and their
        // titles set again.
        if (layer) view.SetLayer(layer);
        view.Refresh();
        RefreshTitle(view);
    });
    // These windows are told of a null layer too, unlike the main views above.
    ForEachDeferredWindow(frame, [layer](DeferredMatrixWindow& window) { window.SetLayer(layer); });
    if (LayerBar* bar = FindLayerBar(frame)) bar->SelectQuietly(layer);
    // NoteCurrentLayer has refreshed the tabs already, but the window titles they follow changed
    // after that.
    RefreshTabs(frame);
    RefreshInformationBar(frame);
}

void OnSubsetTreeSelChanged(CMainFrame& frame, script::VariableRecord* now,
                            script::VariableRecord* previous) {
    Session& session = frame.GetSession();
    // A selected variable that belongs to no subset changes nothing. With nothing selected, the
    // tree is shown again for the previous subset, or rebuilt as a whole if that one no longer
    // exists.
    if (now) {
        if (const KSubsetAccess* subset = SubsetOf(session, now)) SelectSubset(frame, *subset);
        return;
    }
    if (const KSubsetAccess* subset = SubsetOf(session, previous))
        RefreshSubsetTree(frame, *subset);
    else
        RefreshSubsetNavigator(frame);
}

bool OnSubsetTreeEndLabelEdit(CMainFrame& frame, script::VariableRecord& subset, const std::string& text) {
    // A copy, because ShowRename needs the former name after subset.name has changed.
    const std::string old = subset.name;
    const bool renamed = RenameInSession(frame, subset, text);
    // The tree shows the session's names: the new one, or the old one after a refusal.
    if (SubsetNavControlBar* bar = FindSubsetBar(frame)) {
        // Asked after the rename attempt, so the tree is built again around the subset it now
        // shows and in the direction it already had.
        const KSubsetAccess shown = bar->Navigator().Current();
        if (shown.IsEmpty())
            RefreshSubsetNavigator(frame);
        else
            bar->Navigator().Refresh(&shown, bar->NavigatorOwner(), bar->Navigator().Direction());
    }
    if (renamed) ShowRename(frame, old, subset.name);
    return renamed;
}

void OnLayerTreeSelChanged(CMainFrame& frame, script::VariableRecord* layer) {
    SelectLayer(frame, layer);
}

bool OnLayerTreeEndLabelEdit(CMainFrame& frame, script::VariableRecord& layer, const std::string& text) {
    const std::string old = layer.name;
    if (!RenameInSession(frame, layer, text)) return false;
    // The item takes the name from the session and not the typed text, which may have had blanks
    // around it.
    if (LayerBar* bar = FindLayerBar(frame))
        if (QTreeWidgetItem* item = bar->ItemOf(&layer)) item->setText(0, QString::fromStdString(layer.name));
    ShowRename(frame, old, layer.name);
    return true;
}

void RowGroupsChanged(CMainFrame& frame) {
    GroupsChanged(frame, true);
}

void ColumnGroupsChanged(CMainFrame& frame) {
    GroupsChanged(frame, false);
}

void StorePaneSizes(CMainFrame& frame) {
    PaneSizes& sizes = SharedPaneSizes();
    // The sizes are shared by all main views, so with several open the last one visited wins; with
    // none open the stored sizes stay as they are.
    ForEachMainView(frame, [&sizes](views::KDendrFrame& view) {
        sizes.xPane1 = view.RowStripWidth();
        sizes.yPane1 = view.ColStripHeight();
    });
}

PlotFrame* OpenPlotView(CMainFrame& frame, const KSubsetAccess& subset, bool rows) {
    // Asked before the factory creates the plot window, so that the new window cannot affect the
    // answer.
    const bool maximized = NewChildMaximized(frame, false);
    const QString subsetName = QString::fromStdString(subset.IsEmpty() ? std::string() : subset.GetName());
    const QString axis = rows ? QObject::tr("rows") : QObject::tr("columns");
    const PlotWindowFactory& factory = GetPlotWindowFactory();
    // An empty subset and a factory that was not set end in the same message as a factory that
    // fails, and the caller gets null.
    PlotFrame* plot = subset.IsEmpty() || !factory ? nullptr : factory(frame, subset, rows);
    if (!plot) {
        frame.statusBar()->showMessage(
            QObject::tr("%1: the plot view of the %2 could not be opened.").arg(subsetName, axis), 8000);
        return nullptr;
    }
    Updateable& view = plot->View();
    QMdiSubWindow* child = SubWindowOf(dynamic_cast<QWidget*>(&view));
    if (child && maximized) {
        frame.ShowChildMaximized(child);
    } else {
        view.Activate();
        if (child) frame.MdiClient()->setActiveSubWindow(child);
    }
    // Registered last, once the window is on show; a plot that could not be opened returned above
    // and is not added to the subset.
    subset.AddView(&view);
    return plot;
}

bool OnPlotViewCommand(CMainFrame& frame, int id) {
    // False means that the command belongs to someone else.
    if (id != ID_NEW_ROW_PLOT_VIEW && id != ID_NEW_COLUMN_PLOT_VIEW) return false;
    Session& session = frame.GetSession();
    const KSubsetAccess* subset = SubsetOf(session, session.CurrentSubsetVariable());
    // With no current subset the empty one is passed, and OpenPlotView then shows its status
    // message. The command counts as handled whether or not a plot came up.
    OpenPlotView(frame, subset ? *subset : KSubsetAccess::Empty(), id == ID_NEW_ROW_PLOT_VIEW);
    return true;
}

std::vector<std::string> DependentsOf(CMainFrame& frame, const std::string& name) {
    Session& session = frame.GetSession();
    std::vector<std::string> names;
    script::VariableRecord* v = session.FindVariable(name);
    if (!v) return names;
    // The list starts with the variable itself, so its own name is among the results; an unknown
    // name gives an empty vector.
    script::DependencyList list{v};
    session.CollectDependents(list, *v, true, true);
    for (const script::DependencyEntry& e : list)
        if (e.variable && std::find(names.begin(), names.end(), e.variable->name) == names.end())
            names.push_back(e.variable->name);
    return names;
}

bool DeleteVariableWithDependents(CMainFrame& frame, const std::string& name, ActionList* actions) {
    Session& session = frame.GetSession();
    if (!session.FindVariable(name)) return false;
    std::vector<std::string> names = DependentsOf(frame, name);
    // The variable counts itself, so a single name means that nothing depends on it and no
    // question is asked. With A and a dependent B there are two names, and both are listed.
    if (names.size() > 1) {
        std::string text = "These variables will be deleted:\n";
        for (const std::string& n : names)
            text += "\n" + n;
        if (platform::qt::ShowBox(&frame, text, message_box::OkCancel | message_box::IconWarning,
                                  "Warning: Deleting Multiple Variables!") != message_box::IdOk)
            return false;
    }
    // Only the chosen name is handed to the session; the longer list above serves the question.
    std::vector<std::string> chosen{name};
    ActionList fresh;
    try {
        session.DeleteVariables(chosen, actions ? *actions : fresh);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(&frame, e.what(), message_box::IconWarning);
        return false;
    }
    // A caller that passes its own list gets the steps in there and has to record them itself.
    // Otherwise they become one undo step here, and only after the deletion went through without
    // an exception.
    if (!actions) session.RecordAction(std::make_shared<ImplicitAction>(std::move(fresh)));
    // Results that depended on the deleted variables are brought up to date before the frame shows
    // the new state.
    frame.Calculations().RecalcOutOfDate();
    frame.RefreshSessionState();
    return true;
}

void UpdateViewsItems(CMainFrame& frame) {
    QMenuBar* bar = frame.menuBar();
    if (!bar) return;
    // A running calculation adds layers and results to the subsets as it goes: the items keep their state
    // until it has ended, when the frame updates them again.
    if (frame.Calculations().IsBusy()) return;
    Session& session = frame.GetSession();
    const KSubsetAccess* subset = SubsetOf(session, session.CurrentSubsetVariable());
    const ViewKindRegistry& kinds = ViewKindRegistry::Instance();
    const int n = kinds.Count();
    // One layer of the subset with a result of this kind is enough. Pairings that are not a
    // SubsetLayer do not count, and without a current subset the answer is no.
    const auto hasResult = [&](int kind, bool rows) {
        if (!subset) return false;
        for (const auto& [layer, pairing] : subset->GetSubsetUnchecked().Pairings())
            if (auto* p = dynamic_cast<SubsetLayer*>(pairing.get()); p && p->HasResult(kind, rows))
                return true;
        return false;
    };
    for (QAction* top : bar->actions()) {
        QMenu* window = top->menu();
        // The menus are found by their literal titles, the ampersand included, so a title changed
        // elsewhere must be changed here too.
        if (!window || window->title() != "&Window") continue;
        for (QAction* item : window->actions()) {
            QMenu* views = item->menu();
            if (!views || views->title() != "Views") continue;
            for (QAction* a : views->actions()) {
                const int a0 = a->data().toInt() - ID_VIEWS_FIRST;
                if (a->isSeparator() || a0 <= 0 || a0 > 2 * n) continue; // Main View is always there
                // The row views come first and the column views follow after n + 1. With n = 5,
                // offset 2 asks for rows of kind 2, and offset 8 for columns of kind 8 - 5 - 1 =
                // 2.
                a->setEnabled(a0 < n ? hasResult(a0, true) : hasResult(a0 - n - 1, false));
            }
        }
    }
}

} // namespace frame
