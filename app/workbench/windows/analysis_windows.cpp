/*
 * Connects the analysis windows to the session: it finds, opens or re-targets them and carries
 * their layer, subset and profiles back to the frame. A kind registers two factories, one that
 * starts from a script variable and one that gets the subset and layer directly. In the first, the
 * variable's type decides the path: a subset yields its open window or a new one, while a layer
 * only moves a window that is already open. Windows are looked up through the subsets by view kind
 * and direction, so the subsets serve as the record of what is open.
 */
#include "app/workbench/windows/analysis_windows.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <vector>

#include "analysis/multivariate/ui/multivariate_frame.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/commands/profile_commands.h"
#include "app/workbench/windows/view_opening.h"
#include "session/curve_list.h"
#include "session/session_actions.h"
#include "script/core/view_kind_registry.h"
#include "session/subset_layer.h"

#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/session.h"

using session::KSubsetAccess;
using session::Session;
using session::Updateable;

namespace frame {

namespace {

// False for a null variable, one without a value and one without a type, so callers need no checks
// of their own.
bool HoldsType(const script::VariableRecord* v, const script::KType* type) {
    return v && v->content.value && v->Type() && v->Type()->IsSameType(type);
}

} // namespace

// Finds the session's entry for the variable by comparing record pointers, not names. Null when
// the variable holds no subset or the session does not list it.
const KSubsetAccess* HeldSubset(Session& session, const script::VariableRecord* variable) {
    if (!HoldsType(variable, script::GetType<KSubsetAccess>())) return nullptr;
    for (const KSubsetAccess& s : session.Subsets())
        if (!s.IsEmpty() && s.GetVariable() == variable) return &s;
    return nullptr;
}

// Never creates a window: null means that the variable holds no layer or that no subset has such a
// window open.
Updateable* MoveOpenWindowToLayer(int viewKind, bool rows, script::VariableRecord* layer, Session& session) {
    if (!HoldsType(layer, script::GetType<session::KLayerAccess>())) return nullptr;
    std::vector<const KSubsetAccess*> order;
    if (script::VariableRecord* current = session.CurrentSubsetVariable())
        for (const KSubsetAccess& s : session.Subsets())
            if (!s.IsEmpty() && s.GetVariable() == current) {
                order.push_back(&s);
                break;
            }
    // The current subset comes up twice, which does no harm. With subsets A, B, C and B current
    // the order is B, A, B, C, and the search stops at the first open window.
    for (const KSubsetAccess& s : session.Subsets()) order.push_back(&s);
    for (const KSubsetAccess* s : order)
        if (Updateable* open = s->FindAnalysisView(viewKind, rows)) {
            open->SubsetChanged(layer);
            return open;
        }
    return nullptr;
}

// The make function is called only for a subset that has no window of this kind and direction yet.
Updateable* AnalysisWindowFactory(int viewKind, bool rows, script::VariableRecord* variable, Session* session,
                                  MainFrame* mainFrame,
                                  const std::function<Updateable*(CMainFrame& frame, const KSubsetAccess& subset)>& make) {
    auto* frame = dynamic_cast<CMainFrame*>(mainFrame);
    if (!frame || !session || !variable) return nullptr;
    if (HoldsType(variable, script::GetType<KSubsetAccess>())) {
        const KSubsetAccess* subset = HeldSubset(*session, variable);
        if (!subset) return nullptr;
        if (Updateable* open = subset->FindAnalysisView(viewKind, rows)) return open;
        return make(*frame, *subset);
    }
    return MoveOpenWindowToLayer(viewKind, rows, variable, *session);
}

void RegisterAnalysisWindows(
    int typeId, Updateable* (*factory)(bool, script::VariableRecord*, Session*, MainFrame*),
    const std::function<Updateable*(CMainFrame& frame, const KSubsetAccess& subset, script::VariableRecord* layer,
                                    bool rows)>& open) {
    ViewKindRegistry& kinds = ViewKindRegistry::Instance();
    kinds.SetWindowFactory(typeId, factory);
    // The lambda keeps its own copy of open, because the registry calls it after this function has
    // returned. It also turns the general frame into a CMainFrame and gives null when that fails.
    kinds.SetSubsetWindowFactory(typeId, [open](bool rows, const KSubsetAccess& subset, script::VariableRecord* layer,
                                                Session*, MainFrame* mainFrame) -> Updateable* {
        auto* frame = dynamic_cast<CMainFrame*>(mainFrame);
        return frame ? open(*frame, subset, layer, rows) : nullptr;
    });
}

void FillAnalysisLayerBox(QComboBox& box, const MultivariateFrame& window, int viewKind) {
    // Keeps the box from signalling index changes while it is refilled, which would look like a
    // choice made by the user.
    const QSignalBlocker block(&box);
    box.clear();
    const KSubsetAccess& subset = window.Subset();
    if (subset.IsEmpty()) return;
    int selected = -1;
    for (const auto& [variable, pairing] : subset.GetSubset().Pairings()) {
        auto* layer = dynamic_cast<session::SubsetLayer*>(pairing.get());
        if (!variable || !layer || !layer->HasResult(viewKind, window.Rows())) continue;
        // rfind with position 0 tests the prefix only: "__tmp" is left out, "a__b" stays.
        if (variable->name.rfind("__", 0) == 0) continue;
        // The record's address travels as the item's data; whoever reads it has to cast the
        // quintptr back.
        box.addItem(QString::fromStdString(variable->name), QVariant::fromValue(reinterpret_cast<quintptr>(variable)));
        if (variable == window.LayerVariable()) selected = box.count() - 1;
    }
    // The window's own layer is listed even when the loop passed it over, so the box can still
    // display what the window shows.
    if (selected < 0 && window.LayerVariable()) {
        box.addItem(QString::fromStdString(window.LayerName()),
                    QVariant::fromValue(reinterpret_cast<quintptr>(window.LayerVariable())));
        selected = box.count() - 1;
    }
    // Qt selects the first item added to an empty box by itself; setting -1 clears that when the
    // window has no layer.
    box.setCurrentIndex(selected);
}

// Notes only what is given and differs from the session's current choice, so activating a window
// that is already current changes nothing.
void MakeAnalysisCurrent(CMainFrame& frame, script::VariableRecord* layer, script::VariableRecord* subset) {
    session::Session& session = frame.GetSession();
    if (layer && session.CurrentLayerVariable() != layer) NoteCurrentLayer(frame, layer);
    if (subset && session.CurrentSubsetVariable() != subset) NoteCurrentSubset(frame, subset);
}

bool AddProfileToAnalysisMainView(CMainFrame& frame, const MultivariateFrame& window, const session::CurveItem& profile,
                                  bool overRows, session::ActionList& actions) {
    // A copy, because OpenView takes the subset by non-const reference.
    session::KSubsetAccess subset = window.Subset();
    if (subset.IsEmpty()) return false;
    session::Updateable* main = subset.FindAnalysisView(session::kMainViewKind, true);
    if (!main) main = OpenView(frame, session::kMainViewKind, subset, window.LayerVariable(), true);
    if (!main) return false;
    session::CurveItem* added = main->AddProfile(profile, overRows);
    if (!added) return false;
    // From here on the view's own item is used, not the profile passed in. The actions go to the
    // caller's list and are not recorded here; a false return leaves that list as it was, though
    // the main view may have been opened.
    frame.GetSession().AddCurveProgram(*added, actions);
    actions.push_back(std::make_shared<session::AddAnaViewCurveAction>(
        *added, overRows, main, subset.GetVariable(), static_cast<std::uint32_t>(session::kMainViewKind)));
    return true;
}

bool AddProfileToAnalysisPlotView(CMainFrame& frame, const MultivariateFrame& window, const session::CurveItem& profile,
                                  bool overRows, session::ActionList& actions) {
    return AddProfileToPlotView(frame, window.Subset(), profile, overRows, actions);
}

bool IsCalculating(CMainFrame& frame) {
    return frame.Calculations().IsBusy();
}

} // namespace frame
