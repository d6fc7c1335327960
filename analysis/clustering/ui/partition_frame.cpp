// The partition window. Its tree belongs to the pairing's partitioning; the window edits it on the GUI
// thread only when no calculation holds it, and notices what others changed by the tree's generation.
#include "analysis/clustering/ui/partition_frame.h"

#include <algorithm>

#include <QCloseEvent>
#include <QVBoxLayout>

#include "analysis/clustering/partitioning/partition_programs.h"
#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/clustering/ui/part_split_dlg.h"
#include "analysis/clustering/ui/part_view.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "dialogs/combo_fillers.h"
#include "dialogs/entries/profile_dialogs.h"
#include "dialogs/entries/vector_sheet.h"
#include "foundation/message_box.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/dc.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/picture.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/default_colours.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset_layer.h"
#include "session/table_info.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/print/printer_settings.h"

using session::ActionList;
using session::CurveItem;
using session::ImplicitAction;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::Session;

namespace {

// Runs one partition window over a subset and a layer: it fetches the partitioning kept for that
// pair, hands it to the view, and turns command numbers into tree edits, profiles, selections,
// pictures or calls to the host. Direct tree edits follow one order: record the change, alter the
// tree, then Refresh, which brings marks, group counts and similarity up to date before the view
// is redrawn. Newly made profiles pass through ShowProfile. The programs that the window registers
// for them are remembered in ownPrograms_, which decides what may be deleted when a profile is
// replaced or the window closes.
constexpr std::uint32_t kViewKind = 3;

// Searching backwards from position 0 can match only at the very start, so this is a prefix test:
// "__tmp" is internal, "a__b" is not.
bool IsInternal(const std::string& name) {
    return name.rfind("__", 0) == 0;
}

// The constructor and SetLayer cast the variable's value to KLayerAccess without a further check,
// so they rely on this test of type and content having passed first.
bool IsLayerVariable(const script::VariableRecord* v) {
    return v && v->Type() && v->Type()->IsSameType(script::GetType<KLayerAccess>()) && v->content.value;
}

// The cell's members as the selection commands take them.
std::vector<std::uint32_t> MembersOf(const PartitioningGroup& cell) {
    return {cell.members.begin(), cell.members.end()};
}

// GetValue is called only to see whether it throws; its result is not used. Callers can so drop a
// profile that has no value without handling exceptions themselves.
bool HasValue(const CurveItem& item) {
    try {
        item.GetValue();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// A null or unsuitable layer variable leaves both layer_ and result_ unset, and the window opens
// without a picture. A result found here is not yet given to the view: that happens in Refresh,
// which CheckChanges calls for a valid tree as long as refreshed_ is false.
PartitionFrame::PartitionFrame(bool rows, KSubsetAccess subset, script::VariableRecord* layer, Session& session,
                               const session::Graph* palettes, QWidget* parent)
    : QWidget(parent), session_(session), subset_(std::move(subset)), palettes_(palettes), rows_(rows) {
    setObjectName("PartitionFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new PartView(*this, this);
    layout->addWidget(view_);
    if (IsLayerVariable(layer) && !subset_.IsEmpty()) {
        layer_ = layer;
        result_ = GetPartitioningResult(subset_, *static_cast<KLayerAccess*>(layer->Value()), rows_);
    }
    UpdateTitle();
    resize(650, 550);
}

// The comparison with this spares a registration that by now belongs to another window for the
// same subset and axis.
PartitionFrame::~PartitionFrame() {
    // A window deleted with its MDI child (the frame going, a session put away) leaves no registration
    // that would be read after it.
    if (!subset_.IsEmpty() && subset_.FindAnalysisView(kViewKind, rows_) == this)
        subset_.RemoveAnalysisView(kViewKind, rows_);
}

// A column window on subset "Liver" with layer "Log" reads "Part Liver: Log(Transposed)". Without
// a subset variable the name is simply left out.
QString PartitionFrame::Title() const {
    std::string title = "Part " + (subset_.IsEmpty() || !subset_.GetVariable() ? std::string() : subset_.GetName());
    if (layer_) title += ": " + layer_->name;
    if (!rows_) title += "(Transposed)";
    return QString::fromStdString(title);
}

void PartitionFrame::UpdateTitle() {
    setWindowTitle(Title());
}

script::VariableRecord* PartitionFrame::SubsetVariable() const {
    return subset_.IsEmpty() ? nullptr : subset_.GetVariable();
}

bool PartitionFrame::Busy() const {
    return session_.IsRunning() || (host_ && host_->IsBusy());
}

// The text is stored before the box opens, so lastMessage_ already holds it while the box is up.
void PartitionFrame::Warn(const std::string& text) {
    lastMessage_ = text;
    platform::qt::ShowBox(host_ ? host_->MainWindow() : this, text, message_box::Ok | message_box::IconWarning);
}

const session::Groups* PartitionFrame::AxisGroups() const {
    return session_.GetCurrentGroupsConst(rows_);
}

// ---------------------------------------------------------------- layer and refresh

void PartitionFrame::SetLayer(script::VariableRecord* layer) {
    // Refresh cannot do this job, because it returns at once when result_ is null. The view holds
    // a pointer of its own to the result, so it has to be cleared here as well.
    if (!layer) {
        layer_ = nullptr;
        result_ = nullptr;
        view_->SetResult(nullptr);
        view_->viewport()->update();
        UpdateTitle();
        return;
    }
    // Throws before any member has changed, so a wrong variable leaves the window showing what it
    // showed before.
    if (!IsLayerVariable(layer)) script::ThrowUndefinedReference();
    layer_ = layer;
    result_ = subset_.IsEmpty() ? nullptr
                                : GetPartitioningResult(subset_, *static_cast<KLayerAccess*>(layer->Value()), rows_);
    // A tree in which nothing is selected gets its root selected, so that the bars and the cell
    // commands have a cell to work on. This comes before Refresh because Refresh fills the bars
    // from the selection.
    if (result_ && result_->IsValid() && !SingleSelectedCell(false)) result_->GetRoot()->selected = true;
    Refresh();
    view_->FitToSize();
    UpdateTitle();
    if (host_) host_->SetCurrent(SubsetVariable(), layer_);
}

// InitRoot has to succeed before marks, counts and similarity are written into the tree, and the
// view is redrawn last so that it shows the new figures. If InitRoot fails, generationSeen_ and
// refreshed_ stay as they were, and CheckChanges can still notice a newer tree later.
void PartitionFrame::Refresh() {
    if (!result_) return;
    // A calculation rebuilds the tree: the view shows nothing until it has ended.
    if (result_->InitRoot()) {
        generationSeen_ = result_->Generation();
        refreshed_ = true;
        UpdateSelectionMarks();
        UpdateGroupCounts();
        ComputeSimilarity();
    }
    view_->SetResult(result_);
    view_->UpdateScroll();
    view_->viewport()->update();
    // The bars are shared by all partition windows, so only the active one may fill them;
    // otherwise a window refreshing in the background would replace the contents shown for the one
    // in front.
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(*this);
}

// The profile is checked before the tree, so that a Refresh started below no longer computes
// similarity with a profile that has lost its value. The copy in ownProfile_ is emptied while
// windowProfile_ still points to it, since the pointer is what tells whether the copy is the one
// in use.
void PartitionFrame::CheckChanges() {
    if (windowProfile_ && (windowProfile_->UsesUndefinedVariable() || !HasValue(*windowProfile_))) {
        if (windowProfile_ == &ownProfile_) ownProfile_ = CurveItem();
        windowProfile_ = nullptr;
        profileShown_ = false;
    }
    // A tree at generation 7 against a seen 6 was changed since the last Refresh and is read
    // again; equal numbers skip the work.
    if (result_ && result_->IsValid() && (!refreshed_ || result_->Generation() != generationSeen_)) Refresh();
}

// Passes the selection flags of the window's own axis to the tree for counting. If the session has
// no selection for that axis, the earlier counts stay, though the view is still repainted.
void PartitionFrame::UpdateSelectionMarks() {
    if (!result_ || !result_->IsValid()) return;
    if (const session::KSelection* selection = session_.GetSelectionConst(rows_))
        result_->CountSelected(selection->SelectedFlags());
    view_->viewport()->update();
}

// Without a current grouping the count still runs, with zero groups and empty lists, because
// skipping it would leave the figures of an earlier grouping in the cells.
void PartitionFrame::UpdateGroupCounts() {
    if (!result_ || !result_->IsValid()) return;
    const session::Groups* groups = AxisGroups();
    std::vector<std::int32_t> positions;
    // The span returned looks into the one positions vector, which is refilled at each call, so it
    // holds only until the next call. An entry in the groups with index 0 and 2 gives {0, 2}; a
    // negative entry gives an empty span.
    const auto groupsOf = [&](std::int32_t entry) -> std::span<const std::int32_t> {
        positions.clear();
        if (groups && entry >= 0)
            for (const session::Group* g : groups->GroupsOf(static_cast<std::size_t>(entry)))
                positions.push_back(g->index);
        return positions;
    };
    result_->CountGroupMembership(groupsOf, groups ? static_cast<std::int32_t>(groups->GetCount()) : 0);
    view_->viewport()->update();
}

// The guard is held while the similarity is computed from the root. If it is not granted, the
// similarities stay as they are, and a later Refresh computes them again.
void PartitionFrame::ComputeSimilarity() {
    if (!windowProfile_ || !result_) return;
    const Partitioning::ReadGuard guard(*result_);
    if (!guard) return;
    try {
        result_->GetRoot()->ProfileSimilarity(windowProfile_->GetValue());
    } catch (const std::exception&) {
        // A profile without value is dropped at the next check.
    }
}

// The returned pointer refers to a cell inside the tree, so it must not be kept across a change to
// that tree. With warn set, no selected cell and several selected cells bring up the same message.
PartitioningGroup* PartitionFrame::SingleSelectedCell(bool warn) {
    std::vector<PartitioningGroup*> cells;
    if (result_ && result_->IsValid()) result_->GetSelectedGroups(cells);
    if (cells.size() == 1) return cells.front();
    if (warn) Warn("You must select exactly one cell.");
    return nullptr;
}

// The host does the toggling, and only then are the cells counted against the session's selection;
// in the other order the marks would show the state before the toggle. The bars come last, for the
// same reason.
void PartitionFrame::ToggleEntries(const std::vector<std::uint32_t>& entries) {
    if (host_) host_->ToggleEntries(rows_, entries);
    UpdateSelectionMarks();
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(*this);
}

void PartitionFrame::SetViewMode(int command) {
    // The mode is the command's distance from kFirstModeCommand; the clamp keeps it within 0 to 2,
    // so a stray number cannot choose a mode outside the three.
    viewMode_ = std::clamp(command - kFirstModeCommand, 0, 2);
    view_->UpdateScroll();
    view_->viewport()->update();
    if (host_) host_->SessionChanged();
}

// Offers the layers paired with this subset whose partitioning for the window's axis is valid.
// Pairings of another class, without a variable or with an internal name are passed over.
std::vector<std::pair<std::string, script::VariableRecord*>> PartitionFrame::LayerChoices() const {
    std::vector<std::pair<std::string, script::VariableRecord*>> choices;
    if (subset_.IsEmpty() || !subset_.GetVariable()) return choices;
    for (const auto& [variable, pairing] : subset_.GetSubsetUnchecked().Pairings()) {
        const auto* p = dynamic_cast<const session::SubsetLayer*>(pairing.get());
        if (!variable || !p || IsInternal(variable->name)) continue;
        const session::KResultPart* part = p->FindResult(static_cast<int>(kViewKind), rows_);
        if (part && part->IsValid()) choices.emplace_back(variable->name, variable);
    }
    return choices;
}

// Keeps the current layer while it and its result still stand. Otherwise the window moves to the
// first of LayerChoices, or is detached from its layer when there is none, and only then is false
// returned.
bool PartitionFrame::Revalidate() {
    if (layer_ && !IsInternal(layer_->name) && IsLayerVariable(layer_) && result_ && result_->IsValid()) return true;
    const auto choices = LayerChoices();
    if (choices.empty()) {
        SetLayer(nullptr);
        return false;
    }
    SetLayer(choices.front().second);
    return true;
}

// ---------------------------------------------------------------- profiles

CurveItem* PartitionFrame::ShowProfile(const CurveItem* profile) {
    RemoveProfileOf(windowProfile_);
    if (!profile) return nullptr;
    // The window keeps a copy, so the caller's item may go out of scope afterwards. The pointer
    // returned refers to this copy, which the next shown profile overwrites.
    ownProfile_ = *profile;
    windowProfile_ = &ownProfile_;
    ComputeSimilarity();
    view_->viewport()->update();
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(*this);
    return windowProfile_;
}

// Null removes whatever is shown. Otherwise the profile goes only if it has the same program, so a
// notice about a different profile leaves this window alone. Only the pointer is cleared;
// ownProfile_ keeps its contents.
void PartitionFrame::RemoveProfileOf(const CurveItem* profile) {
    if (profile && windowProfile_ && !windowProfile_->SameProgram(*profile)) return;
    windowProfile_ = nullptr;
    view_->viewport()->update();
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(*this);
}

void PartitionFrame::ForgetOwnProgram(const CurveItem& item) {
    ownPrograms_.erase(item.GetProgram().Counter());
}

// Replaces the window profile and gathers the removal of the old one and the adding of the new one
// in a single action list, so that both are recorded as one step.
void PartitionFrame::SetWindowProfile(const CurveItem& item) {
    ActionList actions;
    if (windowProfile_) {
        // A copy is needed because RemoveProfileOf clears windowProfile_ and ShowProfile
        // overwrites the item it pointed to, while the old program is still used in between.
        CurveItem old = *windowProfile_;
        actions.push_back(std::make_shared<session::DeleteAnaViewCurveAction>(old, rows_, this, SubsetVariable(),
                                                                              kViewKind));
        // Only a program this window made goes; one shared with other windows or the pool stays.
        if (ownPrograms_.count(old.GetProgram().Counter())) {
            session_.DeleteCurveProgram(old, actions);
            ForgetOwnProgram(old);
        }
        RemoveProfileOf(nullptr);
    }
    CurveItem* shown = ShowProfile(&item);
    if (shown) {
        actions.push_back(
            std::make_shared<session::AddAnaViewCurveAction>(*shown, rows_, this, SubsetVariable(), kViewKind));
        // A program that is stored in the pool or already known to the session is not added again.
        // It is not entered in ownPrograms_ either, so replacing the profile later leaves that
        // program in place.
        if (!shown->IsStored() && !session_.FindProgramById(shown->GetProgram().Counter())) {
            session_.AddCurveProgram(*shown, actions);
            ownPrograms_.insert(shown->GetProgram().Counter());
        }
    }
    if (!actions.empty()) session_.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
    update();
    if (host_) host_->SessionChanged();
}

// Builds a "GetPartitionVector" call for the one selected cell and runs it. Without a single cell,
// with an undefined program or after a failed run the result is an empty item, so the caller tests
// it with HasValue before use.
CurveItem PartitionFrame::MakeCellProfile() {
    PartitioningGroup* cell = result_ && result_->IsValid() ? SingleSelectedCell(false) : nullptr;
    if (!cell) return CurveItem();
    script::KProgram program = partition_programs::CellCall(session_, *result_, *cell, "GetPartitionVector");
    if (!program.IsDefined() || !session_.RunProfileProgram(program)) return CurveItem();
    return CurveItem(program, kProfileColour, false);
}

// ---------------------------------------------------------------- commands

bool PartitionFrame::Handles(int id) {
    // This list and the switch in OnCommand have to be kept in step. A number missing here never
    // reaches its case there, and one listed here without a case would be reported as handled
    // while doing nothing.
    switch (id) {
    case 33044: case 33045: case 33046: case 33048: case 33054: case 33042: case 33030:
    case 434: case 432: case 433: case 545: case 547: case 548: case 33509:
    case 587: case 588: case 589: case 593: case 594: case 448:
    case 499: case 846: case 33345: case 33071: case 33072: case 206: case 455:
    case 507: case 33087:
        return true;
    default:
        return false;
    }
}

PartCommandState PartitionFrame::UpdateCommand(int id) const {
    PartCommandState s;
    if (!Handles(id)) return s;
    s.ruled = true;
    const bool idle = !session_.IsRunning();
    switch (id) {
    case 33044: case 33045: case 33046:
        s.checkable = true;
        s.checked = viewMode_ == id - kFirstModeCommand;
        break;
    case 448:
        s.checkable = true;
        s.checked = profileShown_;
        break;
    case 434: case 432: case 433: case 547: case 548: case 846: case 33071: case 33072: case 206: case 455:
        // These commands are off while the session is running; numbers not listed keep the default
        // of PartCommandState. OnCommand asks this method again, so the rule also holds for a
        // command that comes from elsewhere than a menu.
        s.enabled = idle;
        break;
    default:
        break;
    }
    return s;
}

// False means that the number is not one of this window's. A disabled command counts as handled,
// so it returns true without doing anything. An exception thrown by a command ends in a warning
// box instead of passing on to the caller.
bool PartitionFrame::OnCommand(int id) {
    if (!Handles(id)) return false;
    const PartCommandState s = UpdateCommand(id);
    if (!s.enabled) return true;
    try {
        switch (id) {
        case 33044: case 33045: case 33046: SetViewMode(id); break;
        case 33048: view_->Zoom(true); break;
        case 33054: view_->Zoom(false); break;
        case 33042: PrintImage(); break;
        case 33030: {
            if (!layer_ || !result_ || !result_->IsValid()) break;
            ResolutionDlg dialog(host_ ? host_->MainWindow() : this);
            if (dialog.exec() == QDialog::Accepted)
                CopyImage(static_cast<int>(dialog.width), static_cast<int>(dialog.height));
            break;
        }
        case 434: CellToSelection(); break;
        case 432: CellToSubset(); break;
        case 433: CellToGroup(); break;
        case 545: case 547: case 548: CellToProfile(id); break;
        case 33509: CellToReport(); break;
        case 587: SplitCell(); break;
        case 588: MergeCells(); break;
        case 589: DeleteChildren(); break;
        case 593: AutoSplit(); break;
        case 594: CollectGarbage(); break;
        case 448:
            profileShown_ = !profileShown_;
            view_->viewport()->update();
            if (host_ && host_->IsActiveWindow()) host_->RefreshBars(*this);
            break;
        case 499: AddNewProfile(); break;
        case 846: StatisticsWizard(); break;
        case 33345: CurrentEntryToProfile(); break;
        case 33071: ShowStoredProfiles(); break;
        case 33072: StoreWindowProfile(); break;
        case 206: AveragedSelectionToProfile(); break;
        case 455:
            if (host_) host_->EditStoredProfiles();
            break;
        case 507: case 33087:
            if (host_) host_->OpenMainView(subset_, layer_);
            break;
        default: break;
        }
    } catch (const std::exception& e) {
        Warn(e.what());
    }
    // Reached after a cancelled dialog or a warning as well, so the host is also told of commands
    // that changed nothing.
    if (host_) host_->SessionChanged();
    return true;
}

void PartitionFrame::CellToSelection() {
    PartitioningGroup* cell = SingleSelectedCell(true);
    if (!cell) return;
    ToggleEntries(MembersOf(*cell));
    Refresh();
}

// The host gets a query program for the cell, not a list of its members, together with a name and
// the subset that the query starts from.
void PartitionFrame::CellToSubset() {
    PartitioningGroup* cell = SingleSelectedCell(true);
    if (!cell || !host_) return;
    const script::KProgram query = partition_programs::CellCall(session_, *result_, *cell, "GetPartitionQuery");
    if (!query.IsDefined()) return;
    host_->MakeSubsetFromQuery(rows_, partition_programs::NextPartSubsetName(session_), query, subset_);
}

void PartitionFrame::CellToGroup() {
    PartitioningGroup* cell = SingleSelectedCell(true);
    session::Groups* groups = session_.GetCurrentGroups(rows_);
    if (!cell || !host_) return;
    // A grouping without an owner variable is refused like a missing one, because the program
    // below is built from the owner and dereferences it.
    if (!groups || !groups->owner) {
        Warn("There is no current grouping of the " + std::string(rows_ ? "rows." : "columns."));
        return;
    }
    const script::KProgram program = partition_programs::CellGroupProgram(
        session_, *result_, *cell, *groups->owner, partition_programs::NextPartGroupName(*groups));
    if (program.IsDefined()) host_->RunCommandProgram(program);
}

// The profile is computed once, and then the number decides: 548 stores it under a name, 545 adds
// it to the main view and 547 to the plot view. Storing works without a host; the two views do
// not.
void PartitionFrame::CellToProfile(int id) {
    if (!SingleSelectedCell(true)) return;
    CurveItem item = MakeCellProfile();
    if (!HasValue(item)) return;
    if (id == 548) {
        // The cell's mean runs over the other axis: it is a profile of that axis's pool.
        const bool poolRows = !rows_;
        StoreCurveDlg dialog(StoreCurveDlg::ProposedName(session_), item, host_ ? host_->MainWindow() : this);
        if (dialog.exec() != QDialog::Accepted || dialog.name.empty()) return;
        session_.InstallCurve(dialog.name, item, poolRows);
        if (host_ && host_->IsActiveWindow()) host_->RefreshBars(*this);
        return;
    }
    if (!host_) return;
    ActionList actions;
    const bool shown = id == 545 ? host_->AddProfileToMainView(subset_, layer_, item, rows_, actions)
                                 : host_->AddProfileToPlotView(subset_, item, rows_, actions);
    // A step is recorded only if the view took the profile and left something to undo, so no empty
    // entry gets into the history.
    if (shown && !actions.empty()) session_.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
}

void PartitionFrame::CellToReport() {
    PartitioningGroup* cell = SingleSelectedCell(true);
    if (!cell || !host_) return;
    host_->StatisticsReport(rows_, subset_, std::vector<std::int32_t>(cell->members.begin(), cell->members.end()));
}

// Each edit calls this before it touches the tree, since the action is built from result_ as it
// stands at that moment. Called afterwards, it would be given the changed tree.
void PartitionFrame::RecordTreeChange() {
    session_.RecordAction(std::make_shared<session::ChangeCalcAction>(session_, *result_, session_.NewProgram()));
}

void PartitionFrame::SplitCell() {
    PartitioningGroup* cell = SingleSelectedCell(true);
    if (!cell) return;
    PartManSplitDlg dialog(host_ ? host_->MainWindow() : this);
    // The dialog runs an event loop of its own, so a calculation may have started while it was
    // open. The tree is therefore tested for being busy after the dialog closes, just before the
    // edit.
    if (dialog.exec() != QDialog::Accepted || result_->IsBusy()) return;
    RecordTreeChange();
    result_->SplitCell(cell, dialog.count, ProgressLink());
    Refresh();
    // A split changes the layout of the cells, so the scale is fitted again after Refresh has
    // given the view the new tree.
    view_->FitToSize();
}

void PartitionFrame::MergeCells() {
    std::vector<PartitioningGroup*> cells;
    if (result_ && result_->IsValid()) result_->GetSelectedGroups(cells);
    if (cells.size() < 2) return Warn("You must select more than one cell.");
    PartitioningGroup* parent = cells.front()->parent;
    if (!parent) return Warn("You cannot modify the root cell.");
    // Only the first cell's parent was tested for null. That is enough: a root among the other
    // cells has a null parent, which differs from the one found, and so it is refused here.
    for (const PartitioningGroup* c : cells)
        if (c->parent != parent) return Warn("You must select cells with the same parent.");
    if (result_->IsBusy()) return;
    RecordTreeChange();
    result_->MergeSelected(parent);
    Refresh();
    view_->FitToSize();
}

void PartitionFrame::DeleteChildren() {
    PartitioningGroup* cell = SingleSelectedCell(true);
    if (!cell || result_->IsBusy()) return;
    RecordTreeChange();
    result_->DeleteChildren(cell);
    // Unlike splitting and merging, this leaves the scale alone, so the user's zoom stays.
    Refresh();
}

void PartitionFrame::AutoSplit() {
    if (!result_ || !host_) return;
    PartSplitDlg dialog(result_, host_->MainWindow());
    if (dialog.exec() != QDialog::Accepted) return;
    // Nothing is recorded or refreshed here, because the splitting runs as an analysis under the
    // host. The window picks up the new tree through ResultChanged or CheckChanges.
    host_->RunAnalysis(dialog.Maker());
}

void PartitionFrame::CollectGarbage() {
    if (!result_ || !result_->IsValid()) return;
    RecordTreeChange();
    result_->CollectGarbage();
    Refresh();
    view_->FitToSize();
}

// Averages only entries that are both in the subset and selected: subset rows 2, 5 and 9 with a
// selection of 5, 9 and 12 give a program over 5 and 9. If nothing is left, the command ends
// without a message.
void PartitionFrame::AveragedSelectionToProfile() {
    if (!layer_ || subset_.IsEmpty()) return;
    const session::KSelection* selection = session_.GetSelectionConst(rows_);
    const session::Subset& subset = subset_.GetSubset();
    std::vector<std::int32_t> entries;
    for (std::uint32_t e : (rows_ ? subset.Rows() : subset.Columns()).Entries())
        if (selection && selection->IsSelected(e)) entries.push_back(static_cast<std::int32_t>(e));
    if (entries.empty()) return;
    script::KProgram program = views::BuildAverageProfileProgram(session_, rows_, *layer_, entries);
    if (!program.IsDefined() || !session_.RunProfileProgram(program)) return;
    profileShown_ = true;
    newProfile_ = CurveItem(program, kProfileColour, false);
    SetWindowProfile(newProfile_);
}

void PartitionFrame::CurrentEntryToProfile() {
    // Without a host the entry is -1, which takes the same way out as having no current entry.
    const int e = host_ ? host_->SelectedEntry() : -1;
    if (e < 0 || !layer_) return;
    const session::TableField& key = session_.GetTableInfoConst(rows_)->GetKeyField();
    // An entry past the end of the key column gives an empty text instead of a read beyond the
    // vector: with 10 values, entry 9 is the last one looked up.
    const std::string text = static_cast<std::size_t>(e) < key.values.size() ? key.values[static_cast<std::size_t>(e)]
                                                                             : std::string();
    script::KProgram program = partition_programs::EntryProfileProgram(session_, rows_, *layer_, text);
    if (!program.IsDefined()) return;
    profileShown_ = true;
    // A failed run only warns here and the profile is still set, unlike in the averaged selection,
    // where it ends the command. The next CheckChanges drops the profile if it has no value.
    if (!session_.RunProfileProgram(program)) Warn("The profile of the entry could not be computed.");
    newProfile_ = CurveItem(program, kProfileColour, false);
    SetWindowProfile(newProfile_);
}

void PartitionFrame::AddNewProfile() {
    VectorSheet sheet(!rows_, -1, session_, &subset_, layer_ ? layer_->name : std::string(), tr("Define Profile"),
                      host_ ? host_->MainWindow() : this);
    sheet.exec();
    // What exec returns is not looked at; what counts is whether the sheet has left a defined
    // program at the front of its list.
    if (sheet.programs.empty() || !sheet.programs.front().IsDefined()) return;
    CurveItem item(sheet.programs.front(), static_cast<std::int32_t>(sheet.Panel()->GetColour().Value()), false);
    if (!HasValue(item)) return;
    CurveItem* shown = ShowProfile(&item);
    if (!shown) return;
    ActionList actions;
    actions.push_back(
        std::make_shared<session::AddAnaViewCurveAction>(*shown, rows_, this, SubsetVariable(), kViewKind));
    session_.AddCurveProgram(*shown, actions);
    // Entering the program here is what lets closeEvent and SetWindowProfile delete it later;
    // without this it would outlast the window that made it.
    ownPrograms_.insert(shown->GetProgram().Counter());
    session_.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
    update();
}

void PartitionFrame::StatisticsWizard() {
    const std::string layerName = layer_ ? layer_->name : std::string();
    const script::VariableRecord* subset = SubsetVariable();
    // The window's profiles run along the other axis: a partition of genes shows a value per array.
    StatWizardSheet wizard(session_, layerName, subset ? subset->name : std::string(),
                           host_ ? host_->MainWindow() : this, rows_ ? 1 : 0, false, false);
    if (wizard.exec() != QDialog::Accepted || wizard.Expression().empty()) return;
    script::KProgram program = session_.NewProgram();
    try {
        program.SetSource(wizard.Expression());
    } catch (const std::exception& e) {
        // An expression that cannot be set as source ends the command here, before anything has
        // been shown or recorded.
        return Warn(e.what());
    }
    if (!session_.RunProfileProgram(program)) return;
    CurveItem item(program, kProfileColour, false);
    CurveItem* shown = ShowProfile(&item);
    if (!shown) return;
    ActionList actions;
    session_.AddCurveProgram(*shown, actions);
    ownPrograms_.insert(shown->GetProgram().Counter());
    actions.push_back(
        std::make_shared<session::AddAnaViewCurveAction>(*shown, rows_, this, SubsetVariable(), kViewKind));
    session_.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
    update();
}

// The choice comes from the pool of the other axis, along which this window's profiles run. Only
// the first of the chosen profiles is taken, since a window shows one at a time.
void PartitionFrame::ShowStoredProfiles() {
    ShowBothPoolCurves dialog(session_.NamedCurves(!rows_), nullptr, host_ ? host_->MainWindow() : this);
    if (dialog.exec() != QDialog::Accepted || dialog.result.Empty()) return;
    newProfile_ = dialog.result.Items().front();
    profileShown_ = true;
    SetWindowProfile(newProfile_);
}

void PartitionFrame::StoreWindowProfile() {
    if (!windowProfile_) return;
    if (windowProfile_->IsStored()) return Warn("The current profile is already in the pool.");
    const bool poolRows = !rows_;
    StoreCurveDlg dialog(StoreCurveDlg::ProposedName(session_), *windowProfile_,
                         host_ ? host_->MainWindow() : this);
    if (dialog.exec() != QDialog::Accepted || dialog.name.empty()) return;
    session_.InstallCurve(dialog.name, *windowProfile_, poolRows);
    // Marking the profile as stored keeps closeEvent from deleting its program, which the pool now
    // uses as well.
    windowProfile_->SetStored(true);
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(*this);
}

// ---------------------------------------------------------------- printing and copying

void PartitionFrame::PrintImage() {
    // The layer has to be tested before the title is put together, because the title reads its
    // name.
    if (!layer_ || !result_ || !result_->IsValid()) return;
    const views::PrintOutcome done =
        views::PrintSquarePage("Partitioning " + subset_.GetName() + "-" + layer_->name,
                               [this](platform::qt::DC& dc, int side) { view_->DrawImage(dc, side, side); });
    // Only a missing printer is reported; other outcomes pass without a message.
    if (done == views::PrintOutcome::NoPrinter) Warn(views::kNoPrinterText);
}

bool PartitionFrame::CopyImage(int width, int height) {
    // Besides a window without a valid picture, a width or height of zero or less is refused,
    // since it leaves no area to draw on.
    if (!layer_ || !result_ || !result_->IsValid() || width <= 0 || height <= 0) return false;
    platform::qt::PictureRecorder picture(platform::qt::Size{width, height},
                                          "Partitioning(" + subset_.GetName() + "," + layer_->name + ")");
    view_->DrawImage(picture.Dc(), width, height);
    // The recording has to be finished before the picture goes to the clipboard.
    picture.Finish();
    return platform::qt::SetClipboardPicture(picture);
}

// ---------------------------------------------------------------- state

void PartitionFrame::WriteState(XmlWriter& writer) const {
    {
        // The nodes are written in the order in which ReadState takes them: Layer, the host's
        // window state, Options, Curves. A change of order here needs the same change there.
        XmlWriteNode node(writer, "Layer");
        node.WriteAttribute("Name", layer_ ? layer_->name : std::string());
    }
    if (host_) host_->WriteWindowState(writer);
    {
        XmlWriteNode node(writer, "Options");
        node.WriteAttribute("View", viewMode_);
    }
    // This node stays open to the end of the function, so the profile is written inside it; the
    // nodes above are closed by their own blocks.
    XmlWriteNode curves(writer, "Curves");
    curves.WriteAttribute("Shown", profileShown_);
    if (windowProfile_) windowProfile_->WriteXml(writer);
}

bool PartitionFrame::ReadState(XmlReader& reader) {
    {
        XmlReadNode node(reader, "Layer");
        std::string name;
        reader.ReadAttribute("Name", name);
        script::VariableRecord* layer = name.empty() ? nullptr : session_.FindVariable(name);
        // A variable that exists but holds no value ends the reading with an error, while an
        // unknown name goes on as null and gives a window without layer.
        if (layer && !layer->content.value) script::ThrowUndefinedReference();
        // A stored name of another kind of variable, or of none, leaves the window without layer.
        SetLayer(IsLayerVariable(layer) ? layer : nullptr);
    }
    // The host's state lies between Layer and Options, so it has to be read at this point even
    // though its answer is only returned at the end.
    const bool focus = host_ ? host_->ReadWindowState(reader) : false;
    {
        XmlReadNode node(reader, "Options");
        int view = kValues;
        reader.ReadAttribute("View", view);
        // Only the three modes have a picture.
        viewMode_ = view >= kValues && view <= kCurves ? view : kValues;
    }
    {
        XmlReadNode node(reader, "Curves");
        bool shown = false;
        reader.ReadAttribute("Shown", shown);
        profileShown_ = shown;
        for (XmlNodeIterator it(reader); it.More(); it.Next()) {
            CurveItem item;
            item.ReadXml(reader, session_.QueryView());
            // After a read error the item may be incomplete, so the loop ends before it could
            // become the window's profile.
            if (!reader.Ok()) break;
            if (item.GetProgram().IsDefined() && HasValue(item)) {
                // If there are several usable items, the last one wins, as each overwrites the one
                // before. The program is not entered in ownPrograms_ here, so restoring a profile
                // does not by itself make its program one that closing the window deletes.
                ownProfile_ = item;
                windowProfile_ = &ownProfile_;
            }
        }
    }
    view_->SetResult(result_);
    view_->UpdateScroll();
    view_->viewport()->update();
    if (result_ && result_->HasRoot()) view_->FitToSize(view_->viewport()->width(), view_->viewport()->height());
    // SetLayer ran before the profile was read, so the similarity has to be computed again with
    // the restored one.
    ComputeSimilarity();
    return focus;
}

// ---------------------------------------------------------------- notifications

void PartitionFrame::AxisNotice(int, bool) {}

CurveItem* PartitionFrame::AddProfile(const CurveItem& profile, bool) {
    return ShowProfile(&profile);
}

void PartitionFrame::RemoveProfile(const CurveItem& profile, bool) {
    RemoveProfileOf(&profile);
}

void PartitionFrame::Activate() {
    if (host_) host_->ActivateWindow();
    setFocus();
}

void PartitionFrame::ProfilesChanged() {
    // A profile that has lost its value is dropped before the repaint, so the view does not draw
    // with it.
    CheckChanges();
    view_->viewport()->update();
}

void PartitionFrame::ResultChanged(const session::KResultPart* part) {
    // Null stands for a change that may concern any result; a part other than this window's is
    // ignored.
    if (part && part != result_) return;
    Refresh();
    view_->FitToSize();
}

void PartitionFrame::SelectionChanged(bool rows) {
    // The cells hold members of one axis only, so a selection change on the other axis cannot
    // alter their counts.
    if (rows == rows_) UpdateSelectionMarks();
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(*this);
}

void PartitionFrame::GroupsChanged(bool rows) {
    if (rows == rows_) UpdateGroupCounts();
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(*this);
}

void PartitionFrame::ValuesChanged(bool) {
    Refresh();
}

void PartitionFrame::EntriesChanged(bool) {
    Refresh();
}

void PartitionFrame::SubsetChanged(script::VariableRecord* layer) {
    // A different layer goes through SetLayer, which refreshes by itself; null or the same layer
    // only needs the Refresh.
    if (layer && layer != layer_) SetLayer(layer);
    else Refresh();
}

void PartitionFrame::Close() {
    if (host_) host_->CloseWindow();
    else close();
}

// A subset whose variable has gone, or which has no rows or no columns left, makes the window
// invalid.
bool PartitionFrame::IsValid() const {
    if (subset_.IsEmpty() || !subset_.GetVariable()) return false;
    const session::Subset& s = subset_.GetSubsetUnchecked();
    return s.Rows().Size() > 0 && s.Columns().Size() > 0;
}

void PartitionFrame::closeEvent(QCloseEvent* event) {
    // The profile program this window made goes with it; the undo steps would bring back a window that
    // is gone, so they are not kept. A profile of the pool or of another window stays.
    if (windowProfile_ && ownPrograms_.count(windowProfile_->GetProgram().Counter()) && !windowProfile_->IsStored()) {
        ActionList discarded;
        session_.DeleteCurveProgram(*windowProfile_, discarded);
    }
    // Cleared only after the program has been deleted through it, and before the base class goes
    // on with the close, so nothing reaches the profile from here on.
    windowProfile_ = nullptr;
    ownPrograms_.clear();
    // The registration goes at once, not only when the object is deleted; the destructor then no
    // longer finds this window registered and leaves the entry alone.
    if (!subset_.IsEmpty()) subset_.RemoveAnalysisView(kViewKind, rows_);
    QWidget::closeEvent(event);
}
