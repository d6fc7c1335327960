// Every command that changes the session leaves one undo step: tree edits record the tree before the
// edit, branch groups and profiles are programs, branch selections become the selection program.
#include "views/matrix/dendr_frame_commands.h"

#include <QApplication>
#include <algorithm>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "query/index_set_query.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/selection_type.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/updateable.h"
#include "views/matrix/col_top_pane.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/side_panes.h"

using session::ActionList;
using session::ActionPtr;
using session::CurveItem;
using session::DataAction;
using session::FindSubsetLayer;
using session::Groups;
using session::ImplicitAction;
using session::KSelection;
using session::KSubsetAccess;
using session::ResultPartKeeper;
using session::Session;
using session::Subset;
using session::SubsetIndexSet;
using session::SubsetLayer;
using session::TableField;
using session::Updateable;

namespace views {

namespace {

// The program's text without its command end. ArrangeByDendrogram compares two programs by this
// text, so both sides of a comparison have to go through here.
std::string Printed(const script::KProgram& program) {
    std::ostringstream text;
    program.Print(text);
    return script::KProgram::StripCommandEnd(text.str());
}

// Gives the key text of one table entry. A negative number or one past the end of the key field
// gives an empty string instead of reading outside the values.
std::string KeyOf(Session& session, bool rows, std::int32_t entry) {
    const TableField& key = session.GetTableInfoConst(rows)->GetKeyField();
    return entry >= 0 && static_cast<std::size_t>(entry) < key.values.size() ? key.values[std::size_t(entry)]
                                                                             : std::string();
}

// What was recorded since `mark` becomes one step (the tree edit with the arrangement it caused).
void FoldSteps(Session& session, std::size_t mark) {
    // With no step or a single one above the mark there is nothing to fold. For example, with mark
    // 5 a stack of 6 stays as it is, while a stack of 8 has its three newest steps replaced by one
    // and ends at 6.
    if (session.UndoStack().size() <= mark + 1) return;
    ActionList steps;
    while (session.UndoStack().size() > mark) {
        // The stack gives up its newest step first, so each one goes to the front of the list and
        // the list ends in the order of recording. The step is put in the list before DiscardLast
        // takes it off the stack.
        steps.insert(steps.begin(), session.UndoStack().back());
        session.DiscardLast();
    }
    session.RecordAction(std::make_shared<ImplicitAction>(std::move(steps)));
}

// A tree edited in place (swap, abridge, reroot). Undo puts the saved tree back into the same result:
// its similarity matrix, codes and stamps do not change with the tree's shape, so they stay as they are.
class TreeEditAction : public DataAction, public ResultPartKeeper {
public:
    // Takes a deep copy of the tree as it is at this moment, so the action has to be made before
    // the edit. Made afterwards, it would save the edited shape and undo would change nothing.
    TreeEditAction(Session& session, Dendrogram& tree, script::VariableRecord& layer,
                   script::VariableRecord& subset)
        : DataAction(session), ResultPartKeeper(layer, subset, tree.Rows(), Dendrogram::kTypeId),
          saved_(tree.Root()->DeepCopy()) {
        // The estimate is cut off at the largest 32-bit value, since a plain cast of a larger one
        // would wrap round to a small size.
        size = static_cast<std::uint32_t>(std::min<std::size_t>(tree.SizeEstimate(), UINT32_MAX));
    }
    bool IsValid() const override { return saved_ != nullptr; }
    // Puts the saved tree back and returns the action that reverses this one, so undo and redo
    // both run through here. A null return means that there was no tree to restore into or that
    // the copy has been released.
    ActionPtr Perform() override {
        auto* tree = dynamic_cast<Dendrogram*>(&Lookup());
        if (!tree || !tree->HasTree() || !saved_) return nullptr;
        // The inverse copies the present tree, so it must be made before SetTree replaces that
        // tree.
        auto inverse = std::make_shared<TreeEditAction>(*session_, *tree, *layer_, *subset_);
        // The call names the base class, so the core's own SetTree runs even where Dendrogram has
        // one of its own. The pairing passed in is the one the tree already has.
        tree->DendrogramCore::SetTree(*saved_, tree->Pairing());
        // The tree has been replaced beneath whatever shows it, so the subset's access is told
        // which tree changed and on which axis.
        if (Subset* subset = Subset::OfVariable(subset_)) subset->GetAccess().TreeChanged(tree, rows_);
        return inverse;
    }
    void Describe(std::ostream& os) const override {
        os << "Dendrogram(" << subset_->name << "," << layer_->name << ")";
    }
    // Gives up the saved copy and its size. From then on IsValid is false and Perform returns
    // null.
    void Release() override {
        saved_.reset();
        size = 0;
    }

private:
    std::unique_ptr<DendroNode> saved_;
};

} // namespace

std::string NotCalculatedText(const std::string& typeName, const std::string& subset,
                              const std::string& layer) {
    ArgString text(LoadResString(kStrAnalysisNotCalculated));
    text.Arg(typeName).Arg(subset).Arg(layer);
    return text.text;
}

// Numbering starts at the number of groups and goes up until a name is free. With three groups the
// first try is BranchGroup3; if that name is taken, BranchGroup4 follows.
std::string NextBranchGroupName(const Groups& groups) {
    for (std::size_t n = groups.GetCount();; ++n) {
        std::string name = "BranchGroup" + std::to_string(n);
        if (groups.GetNumber(name) < 0) return name;
    }
}

// The function goes in first and its arguments after it. The program names the subset and the
// layer but not the order of the leaves, so its text stays the same when branches of the same tree
// are swapped; ArrangeByDendrogram allows for that.
script::KProgram BuildDendrogramOrderProgram(Session& session, bool rows, script::VariableRecord& subset,
                                             script::VariableRecord& layer) {
    script::KProgram program = session.NewProgram();
    script::ProgramBuilder b(program);
    b.PushFunction(rows ? "RowDendrogramToVec" : "ColDendrogramToVec");
    b.PushVariableExpr(&subset);
    b.PushVariableExpr(&layer);
    b.Finish();
    return program;
}

// Builds the call that adds the entries as a new group under the given name. If the builder can't
// finish, an undefined program comes back, and BranchToGroup tests for that before running
// anything.
script::KProgram BuildBranchGroupProgram(Session& session, script::VariableRecord& groups,
                                         const std::string& name, const std::vector<std::int32_t>& entries) {
    script::KProgram program = session.NewProgram();
    script::ProgramBuilder b(program);
    // "GroupAdd" has forms without the grouping and without the query: this call is the full one.
    b.PushFunctionTaking("GroupAdd", 3);
    b.PushVariableExpr(&groups);
    b.PushString(name);
    const KIndexSetQuery query(entries);
    b.PushNode(script::Expression::Make<script::QueryExpression>(&query));
    if (!b.Finish()) return script::KProgram();
    return program;
}

script::KProgram BuildAverageProfileProgram(Session& session, bool rows, script::VariableRecord& layer,
                                            const std::vector<std::int32_t>& entries) {
    script::KProgram program = session.NewProgram();
    script::ProgramBuilder b(program);
    // One argument for the layer and one for each entry: a branch of three leaves makes four.
    b.Reserve(entries.size() + 1);
    b.PushFunction(rows ? "AverageRow" : "AverageCol");
    b.PushVariableExpr(&layer);
    for (std::int32_t e : entries) {
        // Each entry is written as a nested call holding its key, not as a bare number, so the
        // program's text identifies the entries by key.
        b.PushFunction(rows ? "RowIndex" : "ColIndex");
        b.PushString(KeyOf(session, rows, e));
    }
    if (!b.Finish()) return script::KProgram();
    return program;
}

// ---- rules

bool DendrFrameCommands::Handles(int id) {
    // Execute refuses an id that isn't listed here before it looks at Update or Dispatch, so a new
    // command needs a case here as well as in those two.
    switch (id) {
    case ID_SHOW_DENDROGRAM:
    case ID_SHOW_COL_DENDROGRAM:
    case ID_BOOTSTRAP:
    case ID_SWAP_BRANCHES:
    case ID_REROOT:
    case ID_COL_BOOTSTRAP:
    case ID_EUCLID:
    case ID_COL_SWAP_BRANCHES:
    case ID_COL_REROOT:
    case ID_ABRIDGE:
    case ID_CLIP_DENDROGRAM:
    case ID_COL_EUCLID:
    case ID_BRANCH_TO_GROUP:
    case ID_BRANCH_TO_PROFILE:
    case ID_COL_BRANCH_TO_GROUP:
    case ID_COL_BRANCH_TO_PROFILE:
    case ID_GO_LEFT:
    case ID_GO_RIGHT:
    case ID_GO_UP:
    case ID_BRANCH_TO_SELECTION:
    case ID_BRANCH_TO_SUBSET:
    case ID_COL_BRANCH_TO_SELECTION:
    case ID_COL_BRANCH_TO_SUBSET:
    case ID_COL_GO_RIGHT:
    case ID_COL_GO_LEFT:
    case ID_COL_GO_UP:
    case ID_VIEW_SIMILARITY:
    case ID_EDIT_ROW_ENTRY:
    case ID_EDIT_COL_ENTRY:
    case ID_PROFILES_LEFT:
    case ID_SHOW_ERROR_BARS:
    case ID_PROFILES_RIGHT:
    case ID_SHOW_HIGHLIGHT_AXIS:
    case ID_SHOW_GRID:
    case ID_SHOW_AS_NUMBERS:
    case ID_CLIP_VALUES:
    case ID_CLIP_ERRORS:
    case ID_BRANCH_TO_REPORT:
    case ID_COL_BRANCH_TO_REPORT:
        return true;
    default:
        return false;
    }
}

// The host's answer counts where there is one. A window without a host falls back on whether its
// own session is running.
bool DendrFrameCommands::Busy() const {
    if (KDendrFrameHost* host = w_.Host()) return host->IsBusy();
    return w_.GetSession().IsRunning();
}

bool DendrFrameCommands::RowsOnRowAxis() const {
    return w_.Repr().vertical;
}

// True in the similarity view whatever the layout says. Together with RowsOnRowAxis this turns a
// strip of the window into an axis of the table, which is what the session's calls expect.
bool DendrFrameCommands::RowsOnColumnAxis() const {
    return w_.IsSymmetric() || w_.Repr().horizontal;
}

KDendrView* DendrFrameCommands::StripOf(bool columnStrip) const {
    return columnStrip ? w_.ColStrip() : w_.RowStrip();
}

// A dendrogram result that holds no tree counts as none, so callers can use Root() after a single
// null test.
Dendrogram* DendrFrameCommands::TreeOf(bool columnStrip) const {
    Dendrogram* tree = columnStrip ? w_.ColDendrogram() : w_.RowDendrogram();
    return tree && tree->HasTree() ? tree : nullptr;
}

DendroNode* DendrFrameCommands::CursorOf(bool columnStrip) const {
    // The tree forgets its current node whenever its nodes are replaced, so a cursor it does not hold
    // any more may point at freed nodes and is never followed.
    Dendrogram* tree = TreeOf(columnStrip);
    DendroNode* cursor = StripOf(columnStrip)->cursor;
    return tree && cursor && tree->Selected() == cursor ? cursor : nullptr;
}

bool DendrFrameCommands::HasBranchCursor(bool columnStrip) const {
    return CursorOf(columnStrip) != nullptr;
}

bool DendrFrameCommands::CanReroot(bool columnStrip) const {
    const Dendrogram* tree = TreeOf(columnStrip);
    // Neighbour joining gives an unrooted tree, so the place of its root is free to choose. The
    // cursor plays no part here; TreeEdit tests it, and its offset along the branch, before it
    // reroots.
    return tree && w_.LayerVariable() && !Busy() && tree->Linkage() == clustering::kNeighbourJoining &&
           (columnStrip ? columnDendrogramsShown : rowDendrogramsShown);
}

// Works out whether a command is available and whether it is checked. Execute asks the same
// question before it dispatches, so a condition set here also guards the command itself, not just
// its menu entry.
CommandUpdate DendrFrameCommands::Update(int id) const {
    CommandUpdate u;
    const bool busy = Busy();
    // A strip's commands need both the flag that its dendrogram is shown, which
    // ArrangeByDendrogram sets, and a tree to work on.
    const bool rowView = rowDendrogramsShown && TreeOf(false);
    const bool colView = columnDendrogramsShown && TreeOf(true);
    switch (id) {
    // These change the tree, the selection, the subsets, the groups or the profiles: never while a
    // calculation works on the session.
    case ID_CLIP_DENDROGRAM:
        u.enabled = rowView && !busy;
        break;
    // The branch commands act on the branch under the cursor: without one they have nothing to do.
    case ID_SWAP_BRANCHES:
    case ID_ABRIDGE:
    case ID_BRANCH_TO_SELECTION:
    case ID_BRANCH_TO_SUBSET:
    case ID_BRANCH_TO_GROUP:
    case ID_BRANCH_TO_PROFILE:
        u.enabled = rowView && !busy && HasBranchCursor(false);
        break;
    case ID_BRANCH_TO_REPORT:
        // Unlike the branch commands above, the report stays available during a calculation: it
        // only passes the branch's entries on to the host.
        u.enabled = rowView && HasBranchCursor(false);
        break;
    case ID_COL_SWAP_BRANCHES:
    case ID_COL_BRANCH_TO_SELECTION:
    case ID_COL_BRANCH_TO_SUBSET:
    case ID_COL_BRANCH_TO_GROUP:
    case ID_COL_BRANCH_TO_PROFILE:
        u.enabled = colView && !busy && HasBranchCursor(true);
        break;
    case ID_COL_BRANCH_TO_REPORT:
        u.enabled = colView && HasBranchCursor(true);
        break;
    case ID_GO_LEFT:
    case ID_GO_RIGHT:
    case ID_GO_UP:
        // Directions are shared with MoveCursor: 0 is the first child, 1 the second child and 2
        // the parent.
        u.enabled = CanMoveCursor(false, id == ID_GO_LEFT ? 0 : id == ID_GO_RIGHT ? 1 : 2);
        break;
    case ID_COL_GO_LEFT:
    case ID_COL_GO_RIGHT:
    case ID_COL_GO_UP:
        u.enabled = CanMoveCursor(true, id == ID_COL_GO_LEFT ? 0 : id == ID_COL_GO_RIGHT ? 1 : 2);
        break;
    case ID_EDIT_ROW_ENTRY:
    case ID_EDIT_COL_ENTRY: {
        // Offered while it has an entry to edit, or a reason to give for having none.
        std::string notShown;
        u.enabled = !busy && (EntryToEdit(id == ID_EDIT_ROW_ENTRY, &notShown) >= 0 || !notShown.empty());
        break;
    }
    case ID_REROOT:
        u.enabled = rowView && CanReroot(false);
        break;
    case ID_COL_REROOT:
        u.enabled = colView && CanReroot(true);
        break;
    case ID_SHOW_DENDROGRAM:
    case ID_SHOW_COL_DENDROGRAM:
    case ID_BOOTSTRAP:
    case ID_COL_BOOTSTRAP:
    case ID_EUCLID:
    case ID_COL_EUCLID:
    case ID_CLIP_VALUES:
    case ID_CLIP_ERRORS:
        u.enabled = !busy;
        break;
    case ID_VIEW_SIMILARITY:
        u.enabled = w_.HasSimilarityView();
        break;
    case ID_SHOW_ERROR_BARS:
    case ID_SHOW_GRID:
    case ID_SHOW_HIGHLIGHT_AXIS:
    case ID_SHOW_AS_NUMBERS: {
        const ProfileSwitches& s = SharedProfileSwitches();
        u.checkable = true;
        u.checked = id == ID_SHOW_ERROR_BARS       ? s.errorBars
                    : id == ID_SHOW_GRID           ? s.grid
                    : id == ID_SHOW_HIGHLIGHT_AXIS ? s.highlightAxis
                                                   : s.numbers;
        break;
    }
    case ID_PROFILES_LEFT:
    case ID_PROFILES_RIGHT:
        u.checkable = true;
        // Exactly one of the pair is checked. With the profiles on the left, the left command
        // compares false with false and is checked, while the right one compares true with false
        // and isn't.
        u.checked = (id == ID_PROFILES_RIGHT) == w_.ProfilesRight();
        break;
    default:
        break;
    }
    return u;
}

bool DendrFrameCommands::Execute(int id) {
    // False means that the command was not carried out, being unknown here or disabled. Once it
    // has been dispatched the result is true, even if it raised an error that was then shown to
    // the user.
    if (!Handles(id) || !Update(id).enabled) return false;
    // The one boundary of the window's commands: nothing they raise reaches the event loop.
    try {
        // The view commands change what the session document keeps of the window.
        if (id == ID_VIEW_SIMILARITY || id == ID_PROFILES_LEFT || id == ID_PROFILES_RIGHT)
            w_.Choose([this, id] { Dispatch(id); });
        else
            Dispatch(id);
    } catch (const std::exception& e) {
        Tell(e.what());
    }
    return true;
}

// Makes no check of its own on whether a command is available, since Execute has done so. Ids
// without a case here go to FollowUp, which starts the analyses that build on an existing tree.
void DendrFrameCommands::Dispatch(int id) {
    switch (id) {
    case ID_SHOW_DENDROGRAM:
        ShowDendrogram(false);
        break;
    case ID_SHOW_COL_DENDROGRAM:
        ShowDendrogram(true);
        break;
    case ID_SWAP_BRANCHES:
        TreeEdit(false, Edit::Swap);
        break;
    case ID_COL_SWAP_BRANCHES:
        TreeEdit(true, Edit::Swap);
        break;
    case ID_ABRIDGE:
        TreeEdit(false, Edit::Abridge);
        break;
    case ID_REROOT:
        TreeEdit(false, Edit::Reroot);
        break;
    case ID_COL_REROOT:
        TreeEdit(true, Edit::Reroot);
        break;
    case ID_GO_LEFT:
        MoveCursor(false, 0);
        break;
    case ID_GO_RIGHT:
        MoveCursor(false, 1);
        break;
    case ID_GO_UP:
        MoveCursor(false, 2);
        break;
    case ID_COL_GO_LEFT:
        MoveCursor(true, 0);
        break;
    case ID_COL_GO_RIGHT:
        MoveCursor(true, 1);
        break;
    case ID_COL_GO_UP:
        MoveCursor(true, 2);
        break;
    case ID_BRANCH_TO_SELECTION:
        OnBranchToSelection();
        break;
    case ID_COL_BRANCH_TO_SELECTION:
        OnColBranchToSelection();
        break;
    case ID_BRANCH_TO_SUBSET:
        BranchToSubset(false);
        break;
    case ID_COL_BRANCH_TO_SUBSET:
        BranchToSubset(true);
        break;
    case ID_BRANCH_TO_GROUP:
        // BranchToGroup takes an axis of the table and a list of entries instead of a strip, so
        // both are worked out here from the strip the command belongs to.
        BranchToGroup(RowsOnRowAxis(), BranchEntries(false));
        break;
    case ID_COL_BRANCH_TO_GROUP:
        BranchToGroup(RowsOnColumnAxis(), BranchEntries(true));
        break;
    case ID_BRANCH_TO_PROFILE:
        BranchToProfile(false);
        break;
    case ID_COL_BRANCH_TO_PROFILE:
        BranchToProfile(true);
        break;
    case ID_VIEW_SIMILARITY:
        w_.ShowView(3);
        break;
    case ID_SHOW_ERROR_BARS:
        ToggleSwitch(SharedProfileSwitches().errorBars);
        break;
    case ID_SHOW_GRID:
        ToggleSwitch(SharedProfileSwitches().grid);
        break;
    case ID_SHOW_HIGHLIGHT_AXIS:
        ToggleSwitch(SharedProfileSwitches().highlightAxis);
        break;
    case ID_SHOW_AS_NUMBERS:
        ToggleSwitch(SharedProfileSwitches().numbers);
        break;
    case ID_PROFILES_LEFT:
    case ID_PROFILES_RIGHT:
        w_.MoveRowProfiles(id == ID_PROFILES_RIGHT);
        break;
    case ID_BRANCH_TO_REPORT:
    case ID_COL_BRANCH_TO_REPORT: {
        const bool columnStrip = id == ID_COL_BRANCH_TO_REPORT;
        const std::vector<std::int32_t> entries = BranchEntries(columnStrip);
        KDendrFrameHost* host = w_.Host();
        if (!entries.empty() && host)
            host->StatisticsReport(columnStrip ? RowsOnColumnAxis() : RowsOnRowAxis(), w_.SubsetAccess(),
                                   entries);
        break;
    }
    case ID_CLIP_VALUES:
    case ID_CLIP_ERRORS: {
        // The histogram's range arrows are the proposal when the matrix shows what is clipped.
        const bool values = id == ID_CLIP_VALUES;
        // True when the command's kind matches the view. Clipping errors while the data is
        // displayed compares false with true, so the arrows belong to other values; the host then
        // gets 1 and 0, a lower bound above the upper one, which can't be mistaken for a range
        // read from the histogram.
        const bool shown = values == w_.DataView();
        if (KDendrFrameHost* host = w_.Host())
            host->ClipLayer(values, shown ? w_.HistogramLower() : 1.0f, shown ? w_.HistogramUpper() : 0.0f);
        break;
    }
    case ID_EDIT_ROW_ENTRY:
        EditEntry(true);
        break;
    case ID_EDIT_COL_ENTRY:
        EditEntry(false);
        break;
    default:
        FollowUp(id);
        break;
    }
}

// The argument refers to a field of the shared switches, so flipping it here changes the setting
// itself and not a copy.
void DendrFrameCommands::ToggleSwitch(bool& on) {
    on = !on;
    // Every window draws its profiles by the same switches.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* window = dynamic_cast<KDendrFrame*>(widget)) {
            window->update();
            // findChildren searches the whole tree of children by default, so nested panes are
            // reached too. update() only schedules the painting, and Qt merges repeated requests.
            for (QWidget* pane : window->findChildren<QWidget*>())
                pane->update();
        }
}

void DendrFrameCommands::Tell(const std::string& text) {
    // The text is kept before the box opens, so it is already on record while the box is up.
    lastMessage_ = text;
    KDendrFrameHost* host = w_.Host();
    platform::qt::ShowBox(host ? host->MainWindow() : &w_, text, message_box::Ok | message_box::IconWarning);
}

// ---- showing and arranging

script::VariableRecord* DendrFrameCommands::GetDendrogramLayer(bool rows, bool complain) {
    // The tree whose view the axis' pane shows serves first; it may be another layer's.
    script::VariableRecord* layer = w_.TreeLayer(rows == w_.DataAxis(true));
    KSubsetAccess& subset = w_.SubsetAccess();
    // No layer or an empty subset gives null without a message, even when the caller asked for
    // complaints. The message below is for a layer that exists but has no tree on this axis.
    if (!layer || subset.IsEmpty()) return nullptr;
    SubsetLayer* pairing = FindSubsetLayer(subset.GetSubset(), layer);
    const auto* tree =
        pairing ? dynamic_cast<const Dendrogram*>(pairing->FindResult(Dendrogram::kTypeId, rows)) : nullptr;
    if (tree && tree->HasTree()) return layer;
    if (complain)
        const_cast<DendrFrameCommands*>(this)->Tell(
            NotCalculatedText("Dendrogram", subset.GetName(), layer->name));
    return nullptr;
}

void DendrFrameCommands::ShowDendrogram(bool columns) {
    const bool rows = columns ? RowsOnColumnAxis() : RowsOnRowAxis();
    // Asked without complaint: if no tree has been calculated, the command does nothing and shows
    // no message.
    script::VariableRecord* layer = GetDendrogramLayer(rows, false);
    if (!layer) return;
    // The axis follows the tree, and its pane shows it (after the refresh, which may pick another view).
    ArrangeByDendrogram(columns, layer);
    w_.Refresh();
    if (columns)
        w_.Side().columnTop->ShowDendrogram(layer->name);
    else
        w_.Side().rowAxis->ShowDendrogram(layer->name);
    if (KDendrFrameHost* host = w_.Host()) host->SessionChanged();
}

// Has three outcomes: nothing when there is no tree or subset variable, a fresh run of the
// existing order when the axis already follows this tree, or a new order recorded by the session.
// TreeEdit relies on the second to bring the axis in line after a swap or a reroot.
void DendrFrameCommands::ArrangeByDendrogram(bool columnStrip, script::VariableRecord* layer) {
    // The similarity view's column axis is its row axis: its tree arranges nothing of its own.
    if (columnStrip && w_.IsSymmetric()) return;
    const bool rows = columnStrip ? w_.Repr().horizontal : RowsOnRowAxis();
    if (!layer || !GetDendrogramLayer(rows, false)) return;
    Session& session = w_.GetSession();
    KSubsetAccess& subset = w_.SubsetAccess();
    script::VariableRecord* subsetVariable = subset.GetVariable();
    if (!subsetVariable) return;
    SubsetIndexSet& axis = rows ? subset.GetSubset().Rows() : subset.GetSubset().Columns();
    // An axis without an order program compares as an empty string.
    const std::string current =
        axis.OrderProgram().IsDefined() ? Printed(axis.OrderProgram()) : std::string();
    script::KProgram order = BuildDendrogramOrderProgram(session, rows, *subsetVariable, *layer);
    (columnStrip ? columnDendrogramsShown : rowDendrogramsShown) = true;
    // The same text doesn't mean the same order: after a swap the program still names the same
    // subset and layer, but the tree now gives its leaves in another sequence. That is why the
    // program has to run again and can't simply be skipped.
    if (Printed(order) == current) {
        // Already arranged by this tree: the arrangement runs again and adds no step.
        script::KProgram again = axis.OrderProgram();
        if (session.RunProgram(again)) {
            again.Info().UpToDate = true;
            axis.ApplyOrder();
        }
        // The column views hear of it even when nothing new was arranged.
        if (columnStrip) subset.NotifyViews(0, true);
        return;
    }
    const int cell = columnStrip ? w_.Source().currentCol : w_.Source().currentRow;
    const auto& shown = columnStrip ? w_.Source().colEntries : w_.Source().rowEntries;
    // The entry under the current cell is remembered by its number, because its position is about
    // to change. If the current row is 2 and the rows show entries 4, 7 and 9, the entry is 9;
    // should the leaves then come out as 9, 4, 7, the cursor goes to position 0.
    const std::int64_t entry = cell >= 0 && cell < static_cast<int>(shown.size()) ? shown[cell] : -1;
    // If the arrangement is refused, the cell cursor stays where it was.
    if (!session.ArrangeSubset(*subsetVariable, order, rows, false)) return;
    if (entry < 0) return;
    std::vector<std::int32_t> leaves;
    if (Dendrogram* tree = TreeOf(columnStrip)) tree->Root()->GetLeaves(leaves);
    const auto at = std::find(leaves.begin(), leaves.end(), static_cast<std::int32_t>(entry));
    // The arrangement may have remade the subset's index sets: read the count afresh.
    const int count =
        static_cast<int>((rows ? subset.GetSubset().Rows() : subset.GetSubset().Columns()).Entries().size());
    const int position = at == leaves.end() ? -1 : static_cast<int>(at - leaves.begin());
    w_.Refresh();
    // An entry that isn't among the leaves, or whose position lies beyond the number of entries in
    // the subset, leaves the window with position -1. The position counts in the new order, so the
    // window is refreshed first.
    w_.SetCurrentPosition(!columnStrip, position < count ? position : -1);
}

// ---- tree edits

void DendrFrameCommands::TreeEdit(bool columnStrip, Edit edit) {
    // The order matters throughout: edits that can't apply are turned away first, then the tree is
    // saved, changed and used to arrange its axis, and at the end the steps are folded into one.
    KDendrView* strip = StripOf(columnStrip);
    Dendrogram* tree = TreeOf(columnStrip);
    DendroNode* cursor = CursorOf(columnStrip);
    // In the similarity view both strips stand for the same tree, so the column strip asks for the
    // row strip's layer there.
    script::VariableRecord* layer = w_.TreeLayer(!columnStrip || w_.IsSymmetric());
    if (!tree || !cursor || !layer) return;
    // Edits that would change nothing leave no undo step.
    if (edit == Edit::Abridge && (columnStrip || cursor == tree->Root() || cursor->IsLeaf())) return;
    if (edit == Edit::Swap && cursor->IsLeaf()) return;
    // The new root has to lie on a branch, some way along from the cursor's node. The present root
    // has no parent and so no branch to put it on, and an offset of 0 is the node itself.
    if (edit == Edit::Reroot &&
        (tree->Linkage() != clustering::kNeighbourJoining || strip->cursorOffset <= 0 || !cursor->parent))
        return;
    Session& session = w_.GetSession();
    // Taken before anything is recorded, so that folding covers the saved tree as well as the
    // arrangement. With 4 steps on the stack, those two make it 6, and FoldSteps brings it back to
    // 5.
    const std::size_t mark = session.UndoStack().size();
    script::VariableRecord* subsetVariable = w_.SubsetAccess().GetVariable();
    if (!subsetVariable) return;
    // Must come before the switch below, because the action copies the tree while it is being
    // constructed.
    session.RecordAction(std::make_shared<TreeEditAction>(session, *tree, *layer, *subsetVariable));
    switch (edit) {
    case Edit::Swap:
        tree->MirrorNode(cursor);
        break;
    case Edit::Abridge:
        // Inner branches keep their own marks, so expanding the branch again shows them as they were.
        cursor->collapsed = !cursor->collapsed;
        // A collapsed branch is drawn differently, so the layout is worked out again from the
        // root.
        tree->Root()->Layout(true);
        break;
    case Edit::Reroot:
        tree->Reroot(cursor, strip->cursorOffset);
        // The root is read again after the reroot, and the cursor starts there with no offset, so
        // it doesn't stay on a place in the former shape.
        strip->SetCursor(tree, tree->Root(), 0);
        break;
    }
    // Abridging hides a branch but leaves the order of the leaves alone. The axis needs no new
    // arrangement, and the saved tree is the only step.
    if (edit != Edit::Abridge) {
        ArrangeByDendrogram(columnStrip, layer);
        // If the axis already followed this tree, the arrangement added no step, and FoldSteps
        // leaves the single tree edit as it is.
        FoldSteps(session, mark);
    }
    w_.Refresh();
    if (KDendrFrameHost* host = w_.Host()) host->SessionChanged();
}

bool DendrFrameCommands::CanMoveCursor(bool columnStrip, int direction) const {
    const DendroNode* cursor = CursorOf(columnStrip);
    if (!cursor) return false;
    return direction == 0 ? cursor->first != nullptr : direction == 1 ? cursor->second != nullptr : cursor->parent != nullptr;
}

void DendrFrameCommands::MoveCursor(bool columnStrip, int direction) {
    KDendrView* strip = StripOf(columnStrip);
    Dendrogram* tree = TreeOf(columnStrip);
    DendroNode* cursor = CursorOf(columnStrip);
    if (!tree || !cursor) return;
    DendroNode* to = direction == 0   ? cursor->first.get()
                     : direction == 1 ? cursor->second.get()
                                      : cursor->parent;
    if (!to) return;
    // The cursor lands on the node itself, with offset 0. Rerooting needs a positive offset, so it
    // isn't possible straight after such a move.
    strip->SetCursor(tree, to, 0);
    strip->update();
    w_.update();
}

// Without a valid cursor the list is empty, and callers take that as having nothing to do.
std::vector<std::int32_t> DendrFrameCommands::BranchEntries(bool columnStrip) const {
    std::vector<std::int32_t> leaves;
    if (DendroNode* cursor = CursorOf(columnStrip)) cursor->GetLeaves(leaves);
    return leaves;
}

// ---- branches

void DendrFrameCommands::BranchToSelection(bool columnStrip) {
    const std::vector<std::int32_t> leaves = BranchEntries(columnStrip);
    // The busy test is repeated here so that it also holds when the selection methods are called
    // without going through Execute.
    if (leaves.empty() || Busy()) return;
    const bool rows = columnStrip ? RowsOnColumnAxis() : RowsOnRowAxis();
    KSelection* selection = w_.GetSession().GetSelection(rows);
    if (!selection) return;
    const std::vector<std::uint32_t> entries(leaves.begin(), leaves.end());
    // The state before the first hand edit is what undo gives back in static mode.
    if (!selection->IsDirty()) selection->Backup();
    selection->ToggleEntries(entries);
    // The host brings its query selections up to date before this window redraws.
    if (KDendrFrameHost* host = w_.Host()) host->RefreshQuerySelections();
    w_.Refresh();
}

void DendrFrameCommands::OnBranchToSelection() {
    BranchToSelection(false);
}

void DendrFrameCommands::OnColBranchToSelection() {
    BranchToSelection(true);
}

void DendrFrameCommands::BranchToSubset(bool columnStrip) {
    KDendrFrameHost* host = w_.Host();
    // The cursor is tested first because it is dereferenced in the call below.
    if (!host || !HasBranchCursor(columnStrip)) return;
    const bool rows = columnStrip ? RowsOnColumnAxis() : RowsOnRowAxis();
    host->BranchToSubset(rows, *CursorOf(columnStrip), w_.SubsetAccess(),
                         w_.TreeLayer(!columnStrip || w_.IsSymmetric()));
}

void DendrFrameCommands::BranchToGroup(bool rows, const std::vector<std::int32_t>& entries) {
    if (entries.empty()) return;
    Session& session = w_.GetSession();
    Groups* groups = session.GetCurrentGroups(rows);
    KDendrFrameHost* host = w_.Host();
    // The program refers to the grouping through the variable that owns it, so a grouping without
    // an owner can't be extended this way.
    if (!groups || !groups->owner || !host) return;
    script::KProgram program =
        BuildBranchGroupProgram(session, *groups->owner, NextBranchGroupName(*groups), entries);
    if (program.IsDefined()) host->RunCommandProgram(program);
}

void DendrFrameCommands::BranchToProfile(bool columnStrip) {
    const std::vector<std::int32_t> entries = BranchEntries(columnStrip);
    script::VariableRecord* layer = w_.LayerVariable();
    script::VariableRecord* subset = w_.SubsetAccess().GetVariable();
    if (entries.empty() || !layer || !subset) return;
    const bool rows = columnStrip ? RowsOnColumnAxis() : RowsOnRowAxis();
    Session& session = w_.GetSession();
    script::KProgram program = BuildAverageProfileProgram(session, rows, *layer, entries);
    // The program has to run successfully before it becomes a curve. If building or running it
    // fails, no profile is added and the session isn't reported as changed.
    if (!program.IsDefined() || !session.RunProfileProgram(program)) return;
    // The mean of rows has a value per column: it joins the profiles drawn along the other axis.
    if (!w_.AddProfileWithUndo(CurveItem(program, w_.NextProfileColour(!rows), false), !rows)) return;
    if (KDendrFrameHost* host = w_.Host()) host->SessionChanged();
}

// ---- follow-up analyses

void DendrFrameCommands::FollowUp(int id) {
    KDendrFrameHost* host = w_.Host();
    KSubsetAccess& subset = w_.SubsetAccess();
    script::VariableRecord* layer = nullptr;
    bool rows = true;
    switch (id) {
    case ID_BOOTSTRAP:
        // The rows are tried without complaint because the columns may still have a tree. If
        // neither has one, the user sees a single message, the one for the columns.
        layer = GetDendrogramLayer(true, false);
        if (!layer) {
            rows = false;
            layer = GetDendrogramLayer(false, true);
        }
        if (layer && host) host->BootstrapAnalysis(rows, layer, subset);
        return;
    case ID_COL_BOOTSTRAP:
        layer = GetDendrogramLayer(false, true);
        if (layer && host) host->BootstrapAnalysis(false, layer, subset);
        return;
    case ID_EUCLID:
        layer = GetDendrogramLayer(true, true);
        if (!layer) {
            rows = false;
            layer = GetDendrogramLayer(false, true);
        }
        if (layer && host) host->EuclideanAnalysis(rows, layer, subset);
        return;
    case ID_COL_EUCLID:
        layer = GetDendrogramLayer(false, true);
        if (layer && host) host->EuclideanAnalysis(false, layer, subset);
        return;
    case ID_CLIP_DENDROGRAM:
        // Clipping works on the tree of the row strip, which may belong to the table's rows or its
        // columns depending on the layout.
        layer = GetDendrogramLayer(RowsOnRowAxis(), true);
        if (layer && host) host->ClipDendrogram(layer, subset);
        return;
    default:
        return;
    }
}

// ---- entries

int DendrFrameCommands::EntryToEdit(bool rowEntry, std::string* notShown) const {
    // Rows are on the row axis of this window, and on both axes in the similarity view.
    const bool rowsOnColumns = RowsOnColumnAxis();
    const bool rowsOnRows = RowsOnRowAxis();
    const MatrixPaintSource& s = w_.Source();
    // Turns a cell position into the entry shown there. Position 1 in a list of entries 5 and 8
    // gives 8; a position of -1 or past the end gives -1.
    const auto at = [](int index, std::span<const std::uint32_t> entries) {
        return index >= 0 && index < int(entries.size()) ? int(entries[static_cast<std::size_t>(index)]) : -1;
    };
    if (rowEntry) {
        // With the table's rows only along the column axis, the current column is the one that
        // picks a row entry.
        if (rowsOnColumns && !rowsOnRows) return at(s.currentCol, s.colEntries);
        if (rowsOnRows) return at(s.currentRow, s.rowEntries);
        if (notShown) *notShown = "No " + w_.GetSession().GetTableInfoConst(true)->EntryWord() + "s are shown.";
        return -1;
    }
    // With rows on both axes the table's columns don't appear at all, so a reason is given along
    // with -1. A bare -1, with no reason set, means only that no cell is current.
    if (rowsOnColumns && rowsOnRows) {
        if (notShown) *notShown = "No " + w_.GetSession().GetTableInfoConst(false)->EntryWord() + "s are shown.";
        return -1;
    }
    return rowsOnColumns ? at(s.currentRow, s.rowEntries) : at(s.currentCol, s.colEntries);
}

void DendrFrameCommands::EditEntry(bool rowEntry) {
    std::string notShown;
    const int entry = EntryToEdit(rowEntry, &notShown);
    // The reason is looked at before the entry, since both cases return -1: a kind of entry that
    // isn't shown is explained to the user, while having no current cell is passed over in
    // silence.
    if (!notShown.empty()) {
        Tell(notShown);
        return;
    }
    if (entry < 0) return;
    if (KDendrFrameHost* host = w_.Host()) host->EditEntry(rowEntry, entry);
}

} // namespace views
