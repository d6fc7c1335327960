// The frame turns the current cell into script calls, so that what it makes (subsets, groups, profiles)
// is recorded, replayed and undone like anything typed; cells are numbered from 1 in those calls.
#include "analysis/multivariate/ui/som_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "analysis/multivariate/self_org_map.h"
#include "dialogs/combo_fillers.h"
#include "dialogs/entries/profile_dialogs.h"
#include "dialogs/entries/vector_sheet.h"
#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/dc.h"
#include "platform/qt/picture.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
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
#include "views/print/printer_settings.h"

using session::CurveItem;

// Shows the self-organizing map of one subset and layer, and carries out the commands on its
// cells. The constructor or ShowLayer looks up the result; Refresh then counts selection and
// groups into its cells and resets the view, while smaller changes only recount or repaint. Cell
// commands build a script program from the view's current cell and give it to the session or to
// the host, without which most of them do nothing. The window profile lives in profileSlot_, and
// currentProfile_ is either null or points to that slot. Destroy takes the frame out of the subset
// and does its work only once.
SOMFrame::SOMFrame(bool rows, session::KSubsetAccess subset, script::VariableRecord* layer,
                   session::Session& session, session::MatrixRepr& graphics, QWidget* parent)
    : MultivariateFrame("SOM ", kViewKind, rows, std::move(subset), session, graphics, parent) {
    setObjectName("SOMFrame");
    view_ = new SOMView(*this);
    // A null layer is let through and gives a window without a map, but a record without a value
    // stops the construction.
    if (layer && !layer->content.value) throw KError("Accessing undefined reference!");
    if (HoldsLayer(layer)) {
        layer_ = layer;
        layerName_ = layer->name;
        // Uses the member subset_, because the parameter was moved into the base class and may be
        // empty by now.
        if (session::SubsetLayer* pairing =
                subset_.IsEmpty() ? nullptr : session::FindSubsetLayer(subset_.GetSubset(), layer))
            som_ = FindSomResult(*pairing, rows_);
    }
    UpdateTitle();
    setMinimumSize(120, 100);
}

SOMFrame::~SOMFrame() = default;

// A result can be there and still be invalid, so both are tested. Code that reads cells or offers
// commands on them asks here first.
bool SOMFrame::HasValidResult() const {
    return som_ && som_->IsValid();
}

void SOMFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The view is in no layout, so its size has to follow the frame's by hand.
    view_->setGeometry(0, 0, width(), height());
}

void SOMFrame::closeEvent(QCloseEvent* event) {
    Destroy();
    QWidget::closeEvent(event);
}

// A number outside the three drawings goes to the nearest one, so 7 draws as 2.
void SOMFrame::SetDisplayMode(int mode) {
    displayMode_ = std::clamp(mode, 0, 2);
    view_->update();
}

const session::Groups* SOMFrame::CurrentGroups() const {
    return session_.GetCurrentGroupsConst(rows_);
}

// Switches the window to another layer. A layer that HoldsLayer refuses leaves the window empty,
// with no name and no result.
void SOMFrame::ShowLayer(script::VariableRecord* layer) {
    if (!HoldsLayer(layer)) {
        layer_ = nullptr;
        layerName_.clear();
        som_ = nullptr;
        UpdateTitle();
        view_->Init();
        return;
    }
    layer_ = layer;
    layerName_ = layer->name;
    session::SubsetLayer* pairing = subset_.IsEmpty() ? nullptr : session::FindSubsetLayer(subset_.GetSubset(), layer);
    // Without a pairing, or without a map calculated for it, som_ becomes null and Refresh below
    // shows an empty view.
    som_ = pairing ? FindSomResult(*pairing, rows_) : nullptr;
    if (host_) host_->FillLayerBox();
    Refresh();
    UpdateTitle();
    // Told last, when the layer, the result and the title already agree with each other.
    if (host_) host_->MakeCurrent(layer_, subset_.IsEmpty() ? nullptr : subset_.GetVariable());
}

// The counts are kept in the map itself, per cell. Drawing 0, the expression values, does not need
// them, so only the other two are repainted.
void SOMFrame::RecountSelection() {
    if (!HasValidResult()) return;
    if (const session::KSelection* selection = session_.GetSelectionConst(rows_)) som_->CountSelected(*selection);
    if (displayMode_ != 0) view_->update();
}

void SOMFrame::RecountGroups() {
    if (!HasValidResult()) return;
    if (const session::Groups* groups = CurrentGroups()) som_->CountGroups(*groups);
    if (displayMode_ != 0) view_->update();
}

// Counts first and resets the view afterwards, so that the view starts from up-to-date cells.
// Without a valid result the view is reset and the bars are left as they are.
void SOMFrame::Refresh() {
    if (!HasValidResult()) {
        view_->Init();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RecountSelection();
    RecountGroups();
    view_->Init();
    QApplication::restoreOverrideCursor();
    // Only the active window refreshes the bars; otherwise one in the background would put its own
    // contents into them.
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(this);
}

void SOMFrame::NotifyCellChanged() {
    if (host_) host_->CellChanged(this);
}

// Copies the entry numbers of one cell, so that the caller can use them after the lock is gone. No
// map, an invalid map, a cell outside it and an empty cell all give an empty list.
std::vector<std::uint32_t> SOMFrame::CellEntries(int x, int y) const {
    std::vector<std::uint32_t> entries;
    if (!som_) return entries;
    const auto lock = som_->ReadLock();
    // Validity is tested under the lock. The signs are tested before the conversion below, where
    // -1 would become a huge index.
    if (!HasValidResult() || x < 0 || y < 0 || x >= static_cast<int>(som_->XDim) || y >= static_cast<int>(som_->YDim))
        return entries;
    const auto cx = static_cast<std::size_t>(x), cy = static_cast<std::size_t>(y);
    for (std::size_t n = 0; n < som_->GetCellMemberCount(cx, cy); ++n)
        entries.push_back(static_cast<std::uint32_t>(som_->GetCellMember(cx, cy, n)));
    return entries;
}

std::vector<std::uint32_t> SOMFrame::OrderedCellEntries(int x, int y) const {
    if (!som_) return {};
    // CellEntries takes the same lock again, which works because the mutex is recursive. Holding
    // it here keeps members and order from the same state of the map.
    const auto lock = som_->ReadLock();
    std::vector<std::uint32_t> members = CellEntries(x, y);
    if (members.empty()) return members;
    const CellInfo& info = som_->GetCellInfo(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    // An order whose length does not fit the members is not used, and the entries come in their
    // stored sequence.
    if (info.memberOrder.size() != members.size()) return members;
    std::vector<std::uint32_t> ordered;
    ordered.reserve(members.size());
    // The order holds positions in the member list, not entry numbers: members 7, 12, 30 with the
    // order 2, 0, 1 give 30, 7, 12.
    for (std::int32_t m : info.memberOrder) ordered.push_back(members[static_cast<std::size_t>(m)]);
    return ordered;
}

// ---------------------------------------------------------------- cell commands

void SOMFrame::ToggleCell(int x, int y) {
    const std::vector<std::uint32_t> entries = CellEntries(x, y);
    if (entries.empty() || !host_) return;
    host_->ToggleEntries(rows_, entries);
    // Recounts at once, so that the cell shows its new share of selected entries.
    RecountSelection();
    view_->update();
}

void SOMFrame::CellToSelection() {
    ToggleCell(view_->CurrentX(), view_->CurrentY());
}

// Tries numbers from 0 until a name is free: with PartSubset_0 and PartSubset_1 taken it returns
// PartSubset_2.
std::string SOMFrame::ProposedSubsetName() const {
    for (int i = 0;; ++i) {
        std::string name = "PartSubset_" + std::to_string(i);
        if (!session_.FindVariable(name)) return name;
    }
}

// The name carries the cell numbers from 0, unlike the script calls. Cell (2, 1) gives
// "SOMgroup2_1_", and each clash with a group of the current grouping adds one more underscore.
std::string SOMFrame::ProposedGroupName(int x, int y) const {
    const session::Groups* groups = CurrentGroups();
    std::string name = "SOMgroup" + std::to_string(x) + "_" + std::to_string(y) + "_";
    const auto taken = [groups](const std::string& n) {
        // Without a current grouping no name can be taken.
        if (!groups) return false;
        for (const session::Group* g : groups->order)
            if (g && g->name == n) return true;
        return false;
    };
    while (taken(name)) name += "_";
    return name;
}

namespace {

// "GetSomQuery" / "GetColSomQuery" (subset, layer, x + 1, y + 1).
void PushSomCellQuery(script::ProgramBuilder& builder, bool rows, const std::string& subset, const std::string& layer,
                      int x, int y) {
    // Writes the query without finishing the program, so that it can stand alone or be the last
    // argument of another call. Cell (0, 0) of the view becomes 1, 1 in the script.
    builder.PushFunction(rows ? "GetSomQuery" : "GetColSomQuery");
    builder.PushVariable(subset);
    builder.PushVariable(layer);
    builder.PushInt(x + 1);
    builder.PushInt(y + 1);
}

} // namespace

// Makes a subset from a query instead of a list of entries, so the subset's program names the map
// and the cell it came from. False if something needed is missing, the program does not finish or
// the host refuses.
bool SOMFrame::CellToSubset() {
    if (!HasValidResult() || !layer_ || !host_ || subset_.IsEmpty() || !subset_.GetVariable()) return false;
    const std::string name = ProposedSubsetName();
    script::KProgram query = session_.NewProgram();
    {
        script::ProgramBuilder builder(query);
        PushSomCellQuery(builder, rows_, subset_.GetVariable()->name, layerName_, view_->CurrentX(), view_->CurrentY());
        if (!builder.Finish()) return false;
    }
    return host_->MakeSubset(rows_, name, query);
}

bool SOMFrame::CellToGroup() {
    if (!HasValidResult() || !layer_ || !host_ || subset_.IsEmpty() || !subset_.GetVariable()) return false;
    const session::KTableInfo* table = session_.GetTableInfoConst(rows_);
    // The program names the grouping as a variable, so without one there is nothing to add the
    // group to.
    script::VariableRecord* grouping = table ? table->CurrentGroupsVariable() : nullptr;
    if (!grouping) return false;
    const int x = view_->CurrentX(), y = view_->CurrentY();
    script::KProgram program = session_.NewProgram();
    {
        script::ProgramBuilder builder(program);
        // The 3 counts the grouping, the name and the nested query as one argument. For cell (2,
        // 1) of a gene map the call is GroupAdd(grouping, "SOMgroup2_1_", GetSomQuery(subset,
        // layer, 3, 2)).
        builder.PushFunctionTaking("GroupAdd", 3);
        builder.PushVariable(grouping->name);
        builder.PushString(ProposedGroupName(x, y));
        PushSomCellQuery(builder, rows_, subset_.GetVariable()->name, layerName_, x, y);
        if (!builder.Finish()) return false;
    }
    const bool done = host_->RunGroupProgram(program);
    // Recounted whether or not the program succeeded, so that the cells match the grouping as it
    // now is.
    RecountGroups();
    view_->update();
    return done;
}

// Fetches the current cell's reference vector by running a script call at once. Every failure
// gives a curve without a defined program, which callers must test for; an exception goes only to
// the debug stream.
CurveItem SOMFrame::ReferenceProfile() const {
    if (!HasValidResult() || !layer_ || subset_.IsEmpty() || !subset_.GetVariable()) return CurveItem();
    script::KProgram program = session_.NewProgram();
    try {
        script::ProgramBuilder builder(program);
        builder.PushFunction(rows_ ? "GetRowSomRefVector" : "GetColSomRefVector");
        builder.PushVariable(subset_.GetVariable()->name);
        builder.PushVariable(layerName_);
        builder.PushInt(view_->CurrentX() + 1);
        builder.PushInt(view_->CurrentY() + 1);
        if (!builder.Finish()) return CurveItem();
        if (!session_.RunProgramNow(program)) return CurveItem();
    } catch (const std::exception& e) {
        DebugStream() << "SOM profile: " << e.what() << '\n';
        return CurveItem();
    }
    return CurveItem(program, static_cast<std::int32_t>(session::GetDefaultColourDark(1).Value()), false);
}

void SOMFrame::CellProfileToMainView() {
    CurveItem profile = ReferenceProfile();
    if (!profile.GetProgram().IsDefined() || !host_) return;
    session::ActionList actions;
    // The direction is reversed because a reference vector on a map of genes has one value per
    // array. An action is recorded only if the host took the profile and something changed, which
    // avoids an empty undo step.
    if (host_->AddProfileToMainView(profile, !rows_, actions) && !actions.empty())
        session_.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
}

void SOMFrame::CellProfileToPlotView() {
    CurveItem profile = ReferenceProfile();
    if (!profile.GetProgram().IsDefined() || !host_) return;
    session::ActionList actions;
    if (host_->AddProfileToPlotView(profile, !rows_, actions) && !actions.empty())
        session_.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
}

void SOMFrame::CellProfileToStore() {
    CurveItem profile = ReferenceProfile();
    profile.SetColour(
        static_cast<std::int32_t>(session::GetDefaultColourDark(static_cast<unsigned>(storedProfileCounter_)).Value()));
    // The counter moves on even if nothing is stored afterwards, so the next attempt takes the
    // next colour.
    ++storedProfileCounter_;
    if (!profile.GetProgram().IsDefined() || !host_) return;
    host_->StoreProfile(profile, !rows_);
    if (host_->IsActiveWindow()) host_->RefreshBars(this);
}

void SOMFrame::CellToReport() {
    const std::vector<std::uint32_t> entries = CellEntries(view_->CurrentX(), view_->CurrentY());
    // An empty cell is passed on too, as an empty list.
    if (host_) host_->ShowCellReport(rows_, entries);
}

// Takes the window profile away and adds the steps that undo this to the caller's list; recording
// them is left to the caller.
void SOMFrame::DropWindowProfile(session::ActionList& actions) {
    if (!currentProfile_) return;
    // Copied because the caller puts the next profile into the slot, while the action has to
    // describe the old one.
    const CurveItem old = profileSlot_;
    actions.push_back(std::make_shared<session::DeleteAnaViewCurveAction>(old, rows_, this, subset_.GetVariable(),
                                                                          static_cast<std::uint32_t>(kViewKind)));
    // A stored profile shares its program with the pool, so only a program that belongs to this
    // window alone is deleted.
    if (!old.IsStored()) session_.DeleteCurveProgram(profileSlot_, actions);
    currentProfile_ = nullptr;
}

// Puts a new window profile in place of the old one. Removal and addition go into one recorded
// action, so a single undo brings the old profile back. An undefined program returns before
// anything is dropped.
void SOMFrame::ReplaceProfile(const CurveItem& profile) {
    if (subset_.IsEmpty() || !profile.GetProgram().IsDefined()) return;
    session::ActionList actions;
    // Has to come before the slot is overwritten, since it reads the old profile from there.
    DropWindowProfile(actions);
    profileSlot_ = profile;
    currentProfile_ = &profileSlot_;
    actions.push_back(std::make_shared<session::AddAnaViewCurveAction>(profileSlot_, rows_, this, subset_.GetVariable(),
                                                                       static_cast<std::uint32_t>(kViewKind)));
    // The counterpart of the deletion in DropWindowProfile: a stored profile already has its
    // program in the pool, so none is added.
    if (!profileSlot_.IsStored()) session_.AddCurveProgram(profileSlot_, actions);
    session_.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(this);
    view_->update();
}

void SOMFrame::AveragedSelectionProfile() {
    if (!layer_ || subset_.IsEmpty() || !subset_.GetVariable()) return;
    script::KProgram program;
    session_.MakeAverageProgram(program, *layer_, *subset_.GetVariable(), rows_);
    // The program starts empty, and if no average could be written it stays undefined and the
    // present profile is kept.
    if (!program.IsDefined()) return;
    try {
        session_.RunProgramNow(program);
    } catch (const std::exception& e) {
        DebugStream() << "SOM profile: " << e.what() << '\n';
    }
    // Switched on so that the new profile is seen even if profiles were hidden before.
    showProfile_ = true;
    ReplaceProfile(CurveItem(program, static_cast<std::int32_t>(session::GetDefaultColourDark(1).Value()), false));
}

void SOMFrame::AddNewProfile() {
    if (subset_.IsEmpty() || !subset_.GetVariable()) return;
    // The window profile has a value per entry of the other direction: per array on a map of genes.
    VectorSheet sheet(!rows_, -1, session_, &subset_, layerName_, QStringLiteral("Define Profile"),
                      host_ ? host_->DialogParent() : this);
    // Only the first program of the sheet is used, as the window holds one profile.
    if (sheet.exec() != QDialog::Accepted || sheet.programs.empty() || !sheet.programs.front().IsDefined()) return;
    ReplaceProfile(CurveItem(sheet.programs.front(), static_cast<std::int32_t>(sheet.Panel()->GetColour().Value()),
                             false));
}

// Makes the values of one entry the window profile. The entry is a position counted from 0, and
// one beyond the key field is ignored.
void SOMFrame::EntryToProfile(int entry) {
    if (entry < 0 || !layer_ || !HasValidResult()) return;
    const session::KTableInfo* table = session_.GetTableInfoConst(rows_);
    if (!table) return;
    const session::TableField& key = table->GetKeyField();
    if (static_cast<std::size_t>(entry) >= key.values.size()) return;
    script::KProgram program = session_.NewProgram();
    {
        script::ProgramBuilder builder(program);
        builder.PushFunction(rows_ ? "Row" : "Column");
        builder.PushVariableExpr(layer_);
        // The program finds the entry by its key and not by its number, in the form Row(layer,
        // RowIndex("key")) on a map of genes.
        builder.PushFunction(rows_ ? "RowIndex" : "ColIndex");
        builder.PushString(key.values[static_cast<std::size_t>(entry)]);
        if (!builder.Finish()) return;
    }
    showProfile_ = true;
    // A failed run is told by the session and leaves the program empty, which replaces nothing.
    session_.RunProfileProgram(program);
    ReplaceProfile(CurveItem(program, static_cast<std::int32_t>(session::GetDefaultColourDark(1).Value()), false));
}

void SOMFrame::ShowStoredProfile() {
    // Offers the stored curves of the other direction, since those have a value for each position
    // of the profile.
    ShowBothPoolCurves dialog(session_.NamedCurves(!rows_), nullptr, host_ ? host_->DialogParent() : this);
    if (dialog.exec() != QDialog::Accepted || dialog.result.Empty()) return;
    showProfile_ = true;
    // If several curves were chosen, the first one is taken.
    ReplaceProfile(dialog.result.Items().front());
}

// ---------------------------------------------------------------- commands

bool SOMFrame::OnCommand(int id) {
    // The return value says whether the id belongs to this window, not whether anything was done:
    // a command without a host or a valid map still returns true.
    switch (id) {
    case kExpressionValues:
    case kGroupPie:
    case kCellProfile:
        // The three ids must stay consecutive and in this order, as their distance from the first
        // is the drawing mode 0, 1 or 2. UpdateCommand relies on the same rule.
        SetDisplayMode(id - kExpressionValues);
        return true;
    case kZoomIn:
        view_->ZoomIn();
        // A zoom changes the visible area, so the host is told as it is for a new current cell.
        NotifyCellChanged();
        return true;
    case kZoomOut:
        view_->ZoomOut();
        NotifyCellChanged();
        return true;
    case kScrollLeft: view_->Scroll(-1, 0); return true;
    case kScrollRight: view_->Scroll(1, 0); return true;
    case kScrollUp: view_->Scroll(0, -1); return true;
    case kScrollDown: view_->Scroll(0, 1); return true;
    case kCellToSelection: CellToSelection(); return true;
    case kCellToSubset: CellToSubset(); return true;
    case kCellToGroup: CellToGroup(); return true;
    case kCellToMainView: CellProfileToMainView(); return true;
    case kCellToPlotView: CellProfileToPlotView(); return true;
    case kCellToStore: CellProfileToStore(); return true;
    case kCellToReport: CellToReport(); return true;
    case kShowProfile:
        showProfile_ = !showProfile_;
        view_->update();
        if (host_ && host_->IsActiveWindow()) host_->RefreshBars(this);
        return true;
    case kAveragedSelection: AveragedSelectionProfile(); return true;
    case kAddNewProfile: AddNewProfile(); return true;
    case kEntryToProfile:
        if (host_) EntryToProfile(host_->SelectedEntry());
        return true;
    case kShowStoredProfile: ShowStoredProfile(); return true;
    case kStoreProfile:
        // The pool then shares the profile's program: replacing the window profile must leave it there.
        if (currentProfile_ && host_ && host_->StoreProfile(profileSlot_, !rows_)) {
            // Marked only after the host took the profile. From then on DropWindowProfile and
            // Destroy leave its program alone.
            profileSlot_.SetStored(true);
            if (host_->IsActiveWindow()) host_->RefreshBars(this);
        }
        return true;
    case kPrintImage: PrintMap(); return true;
    case kCopyImage: {
        // Tested before the dialog opens, so that nobody is asked for a size when there is no map
        // to copy.
        if (!HasValidResult() || !layer_) return true;
        ResolutionDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted) return true;
        CopyMap(static_cast<int>(dialog.width), static_cast<int>(dialog.height));
        return true;
    }
    case kSaveClassifier:
        if (HasValidResult() && layer_ && host_) host_->SaveAsClassifier(*this);
        return true;
    default: return false;
    }
}

SOMFrame::CommandState SOMFrame::UpdateCommand(int id) const {
    // An id that this window does not rule comes back in the default state; for the others ruled
    // is set, together with the check mark or the enabling.
    CommandState s;
    // A window without a host is never busy.
    const bool busy = host_ && host_->IsBusy();
    switch (id) {
    case kExpressionValues:
    case kGroupPie:
    case kCellProfile:
        s.ruled = true;
        s.checkable = true;
        s.checked = displayMode_ == id - kExpressionValues;
        return s;
    case kShowProfile:
        s.ruled = true;
        s.checkable = true;
        s.checked = showProfile_;
        return s;
    case kCellToSubset:
    case kCellToGroup:
    case kCellToSelection:
    case kCellToPlotView:
    case kCellToStore:
    case kAveragedSelection:
    case kStoreProfile:
    case kCellToReport:
    case kProfileWizard:
    case kShowStoredProfile:
        s.ruled = true;
        // These commands wait while the host is busy and need a valid map, as most of them work on
        // its cells or run scripts.
        s.enabled = !busy && HasValidResult();
        if (id == kStoreProfile) s.enabled = s.enabled && currentProfile_;
        return s;
    case kAddNewProfile:
        s.ruled = true;
        // A profile can be defined before a map is calculated, so a subset is enough, as in
        // AddNewProfile.
        s.enabled = !subset_.IsEmpty();
        return s;
    case kEntryToProfile:
        s.ruled = true;
        s.enabled = HasValidResult() && layer_;
        return s;
    case kCellToMainView:
    case kZoomIn:
    case kZoomOut:
    case kPrintImage:
    case kCopyImage:
    case kSaveClassifier:
        s.ruled = true;
        s.enabled = HasValidResult() && layer_;
        // Of this group only saving a classifier also waits for the host; zooming, printing and
        // copying stay open while it is busy.
        if (id == kSaveClassifier) s.enabled = s.enabled && !busy;
        return s;
    default: return s;
    }
}

// The one way to draw the map off the screen: printing, copying and the test pictures all come
// through here with their own size.
void SOMFrame::DrawImage(QPainter& painter, int width, int height) {
    view_->DrawMap(painter, width, height);
}

void SOMFrame::PrintMap() {
    if (!layer_ || !HasValidResult()) return;
    // The drawing is passed as a function because the page's side is known only once the printer
    // is set up. Using the side both ways keeps the map square.
    const views::PrintOutcome done =
        views::PrintSquarePage("SelfOrgMap " + SubsetName() + "-" + layerName_,
                               [this](platform::qt::DC& dc, int side) { DrawImage(dc.Painter(), side, side); });
    // Only a missing printer is told to the user; other outcomes pass without a message.
    if (done == views::PrintOutcome::NoPrinter) WarnBox(views::kNoPrinterText);
}

bool SOMFrame::CopyMap(int width, int height) {
    if (width <= 0 || height <= 0 || !HasValidResult() || !layer_) return false;
    platform::qt::PictureRecorder picture(platform::qt::Size{width, height},
                                          "SelfOrgMap(" + SubsetName() + "," + layerName_ + ")");
    DrawImage(picture.Dc().Painter(), width, height);
    // The recording has to be finished before the picture goes to the clipboard.
    picture.Finish();
    return platform::qt::SetClipboardPicture(picture);
}

// ---------------------------------------------------------------- Updateable

CurveItem* SOMFrame::AddProfile(const CurveItem& profile, bool) {
    // Sets the profile directly, without recording an action or adding its program, unlike
    // ReplaceProfile. The pointer returned leads into the slot, so a later profile overwrites what
    // it points to.
    if (!profile.GetProgram().IsDefined()) return nullptr;
    profileSlot_ = profile;
    currentProfile_ = &profileSlot_;
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(this);
    view_->update();
    return currentProfile_;
}

void SOMFrame::RemoveProfile(const CurveItem& profile, bool) {
    // A request that names a different program leaves the present profile in place.
    if (currentProfile_ && !currentProfile_->SameProgram(profile)) return;
    currentProfile_ = nullptr;
    if (host_ && host_->IsActiveWindow()) host_->RefreshBars(this);
    view_->update();
}

void SOMFrame::Activate() {
    if (host_)
        host_->ActivateWindow();
    else
        setFocus();
}

// Drops a profile whose program uses a variable that no longer exists and hides profiles. No
// action is recorded for this.
void SOMFrame::CheckConsistency() {
    if (currentProfile_ && profileSlot_.UsesUndefinedVariable()) {
        profileSlot_ = CurveItem();
        currentProfile_ = nullptr;
        showProfile_ = false;
    }
}

void SOMFrame::ProfilesChanged() {
    // Comes first, so that the repaint below does not draw a profile that can no longer be
    // evaluated.
    CheckConsistency();
    RecountSelection();
    RecountGroups();
    view_->update();
}

void SOMFrame::ResultChanged(const session::KResultPart* part) {
    // Compared by address: news about other results, or without a result, does not touch this
    // window.
    if (part && part == som_) Refresh();
}

void SOMFrame::SelectionChanged(bool rows) {
    // The cells hold entries of one direction, so a selection in the other one changes no count.
    // The host is told in both cases.
    if (rows == rows_) RecountSelection();
    if (host_ && host_->IsActiveWindow()) host_->CellChanged(this);
}

void SOMFrame::GroupsChanged(bool rows) {
    if (rows == rows_) RecountGroups();
}

void SOMFrame::ValuesChanged(bool) {
    // New values leave the members of the cells as they are, so a repaint is enough here, while
    // changed entries need a full Refresh.
    view_->update();
}

void SOMFrame::EntriesChanged(bool) {
    Refresh();
}

void SOMFrame::SubsetChanged(script::VariableRecord* layer) {
    // Without a layer the window keeps its own and only recounts; with one it switches to that
    // layer.
    if (!layer) {
        Refresh();
        return;
    }
    ShowLayer(layer);
}

void SOMFrame::Destroy() {
    // Later calls return here, so the profile's program and the subset's entries are released once
    // only.
    if (destroyed_) return;
    destroyed_ = true;
    // The window profile's program goes with the window; this is not undone.
    if (currentProfile_ && !profileSlot_.IsStored()) {
        // DeleteCurveProgram needs a list for its undo steps; this one is thrown away at the end
        // of the block.
        session::ActionList discarded;
        session_.DeleteCurveProgram(profileSlot_, discarded);
    }
    currentProfile_ = nullptr;
    if (host_) host_->RefreshBars(nullptr);
    if (!subset_.IsEmpty()) {
        // The place for this kind of view is cleared only if this frame still holds it, so another
        // window registered there since then keeps it.
        if (subset_.FindAnalysisView(kViewKind, rows_) == this) subset_.RemoveAnalysisView(kViewKind, rows_);
        subset_.RemoveView(this);
    }
}

// ---------------------------------------------------------------- state

void SOMFrame::WriteState(XmlWriter& writer) const {
    {
        // The braces end each node before the next one begins, which makes the elements siblings
        // and not nested.
        XmlWriteNode layer(writer, "Layer");
        layer.WriteAttribute("Name", layerName_);
    }
    if (host_) host_->WriteWindowState(writer);
    {
        XmlWriteNode options(writer, "Options");
        options.WriteAttribute("View", displayMode_);
    }
    {
        XmlWriteNode curves(writer, "Curves");
        curves.WriteAttribute("Shown", showProfile_);
        // The curve is written only if there is one, while the switch that shows profiles is
        // always kept.
        if (currentProfile_) profileSlot_.WriteXml(writer);
    }
}

// Takes the elements in the order they come and skips unknown ones. Returns what the window
// element said about the focus, or false if there is none.
bool SOMFrame::ReadState(XmlReader& reader) {
    bool focus = false;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        const std::string name(reader.PendingName());
        if (name == "Layer") {
            script::VariableRecord* variable = ReadLayerElement(reader);
            ShowLayer(variable);
        } else if (name == "Window") {
            focus = ReadWindowElement(reader);
        } else if (name == "Options") {
            XmlReadNode node(reader, "Options");
            // Starts from the present mode, which stays if the attribute is missing.
            int mode = displayMode_;
            node.ReadAttribute("View", mode);
            // A stored mode the window does not have draws expression values.
            SetDisplayMode(mode >= 0 && mode <= 2 ? mode : 0);
        } else if (name == "Curves") {
            // Cleared first, so that a state without a curve leaves no old profile. If several
            // curves are stored, the last one read stays, because each goes into the same slot.
            currentProfile_ = nullptr;
            ReadCurvesElement(reader, showProfile_, [this](const CurveItem& item) {
                profileSlot_ = item;
                currentProfile_ = &profileSlot_;
            });
        } else {
            reader.SkipElement();
        }
    }
    // Brings counts and view up to date once all elements are read, also for a state that had no
    // layer element.
    Refresh();
    return focus;
}
