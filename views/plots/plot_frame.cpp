// The plot frame. Kinds: renderer index 0 bar, 1 line, 2 time, 3 scatter, 4 box, 5 histogram, 6 MA and
// 7 the 3-D plot; kinds whose renderer this build lacks keep their number and show an empty plot.
#include "views/plots/plot_frame.h"

#include "views/plots/plot_commands.h"

#include <QAction>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "dialogs/combo_fillers.h"
#include "dialogs/entries/profile_dialogs.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/picture.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/ide/edit_command_dlg.h"
#include "session/default_colours.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/ui/drawing_utilities.h"
#include "views/plots/caption_dlg.h"
#include "views/plots/char_plot.h"
#include "views/plots/histogram_plot.h"
#include "views/plots/line_plot.h"
#include "views/plots/plot_3d.h"
#include "views/plots/plot_labels.h"
#include "views/plots/plot_view.h"
#include "views/plots/scatter_plot.h"
#include "views/plots/time_plot.h"
#include "views/print/printer_settings.h"

using session::ActionList;
using session::CurveItem;

namespace views {

namespace {

// Script kind (0-based) to renderer index; -1 is the 3-D plot.
constexpr int kKindToRenderer[8] = {3, 1, 0, -1, 2, 4, 5, 6};

// Throws a KError whose text is string 200 with the given name filled in. It does not return, so
// callers use it as a guard ahead of an array index and need no return after it.
[[noreturn]] void OutOfRange(const char* what) {
    throw KError(ArgString(LoadResString(200)).Arg(what).text);
}

// An empty subset gives the bare prefix with nothing behind it. The constructor and
// VariableRenamed both come here, so the title has one form.
QString PlotWindowTitle(const session::KSubsetAccess& subset) {
    return QString::fromStdString("Plot Window - " + (subset.IsEmpty() ? std::string() : subset.GetName()));
}

} // namespace

PlotFrame::PlotFrame(session::KSubsetAccess subset, session::Session& session, bool rows, QWidget* parent)
    : QWidget(parent), subset_(std::move(subset)), session_(session), settings_(rows, &profiles_) {
    // Each renderer sits at the index of its kind, because kind_, Renderer() and the kind commands
    // all index this array directly. The 3-D plot has no slot here.
    renderers_[kBar] = std::make_unique<BarPlot>(settings_, subset_, session_);
    renderers_[kLine] = std::make_unique<LinePlot>(settings_, subset_, session_);
    renderers_[kBox] = std::make_unique<BoxPlot>(settings_, subset_, session_);
    renderers_[kTime] = std::make_unique<TimePlot>(settings_, subset_, session_);
    renderers_[kScatter] = std::make_unique<ScatterPlot>(settings_, subset_, session_);
    renderers_[kHisto] = std::make_unique<HistoPlot>(settings_, subset_, session_);
    renderers_[kMa] = std::make_unique<MaPlot>(settings_, subset_, session_);
    // Entries and profiles run along opposite sides of the table, so the two tables come from
    // opposite flags: the x labels describe entries, the profile labels describe profiles, and the
    // row-group label needs both.
    const session::KTableInfo* entryTable = session_.GetTableInfoConst(!rows);
    const session::KTableInfo* profileTable = session_.GetTableInfoConst(rows);
    // The order is fixed. Commands 460 to 463 pick a label by its position, and WriteState saves
    // that position, so moving one would change the meaning of saved states.
    xLabels_ = {std::make_unique<KeyLabel>(entryTable), std::make_unique<GroupLabel>(entryTable),
                std::make_unique<RowGroupLabel>(entryTable, profileTable),
                std::make_unique<TimeLabel>(entryTable)};
    // Same order as the x labels. The commands 485 to 487 reach the first three; the fourth can
    // still come in through a saved state, which accepts 0 to 3.
    profileLabels_ = {std::make_unique<KeyLabel>(profileTable), std::make_unique<GroupLabel>(profileTable),
                      std::make_unique<RowGroupLabel>(profileTable, entryTable),
                      std::make_unique<TimeLabel>(profileTable)};
    settings_.xLabel = xLabels_[0].get();
    settings_.yLabel = profileLabels_[0].get();
    settings_.xScale = &xLinear_;
    settings_.yScale = &yLinear_;
    current_ = renderers_[kLine].get();
    // The view gets the address of current_, not its value, so a later switch of kind reaches it
    // without a further call. A null current_ is the 3-D case.
    view_ = new PlotView(*this, &settings_, &current_);
    // Made for every kind, not just for 3-D, since its settings are saved, read back and changed
    // (the z caption) while a 2-D plot is shown.
    plot3d_ = new Plot3DWnd(*this);
    plot3d_->hide();
    setWindowTitle(PlotWindowTitle(subset_));
    setMinimumSize(120, 100);
}

// A frame destroyed without being closed still leaves its subset's view list here. After Close or
// closeEvent this call repeats a removal already made.
PlotFrame::~PlotFrame() {
    if (!subset_.IsEmpty()) subset_.RemoveView(this);
}

// Answers null for the 3-D index and for anything out of range. The command table relies on that
// null to disable a kind and to refuse running it.
PlotTypeBase* PlotFrame::Renderer(int index) const {
    return index >= 0 && index < 7 ? renderers_[static_cast<std::size_t>(index)].get() : nullptr;
}

script::VariableRecord* PlotFrame::SubsetVariable() const {
    return subset_.IsEmpty() ? nullptr : subset_.GetVariable();
}

void PlotFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both windows get the whole frame, the hidden one too; Show3D decides which of them is seen.
    view_->setGeometry(rect());
    if (plot3d_) plot3d_->setGeometry(rect());
}

// Deletes from the session the programs that this window itself brought in and that are not
// stored. A profile taken over from another window is not in ownPrograms_ and so survives the
// closing.
void PlotFrame::closeEvent(QCloseEvent* event) {
    std::vector<CurveItem*> own;
    for (CurveItem& c : profiles_.Items())
        if (!c.IsStored() && ownPrograms_.count(c.GetProgram().Counter())) own.push_back(&c);
    // The undo steps of this are not kept: the window they would bring back is gone.
    ActionList discarded;
    if (!own.empty()) session_.DeleteCurvePrograms(own, discarded);
    // With the set emptied, a second close event finds nothing of its own to delete.
    ownPrograms_.clear();
    if (!subset_.IsEmpty()) subset_.RemoveView(this);
    QWidget::closeEvent(event);
}

// Callers use this before Refresh when the kind, a scale, an axis profile or the entries change. A
// change of label or colour leaves the profiles as they are and drops just the picture.
void PlotFrame::InvalidateAll() {
    for (CurveItem& c : profiles_.Items())
        c.Invalidate();
}

void PlotFrame::DropPicture() {
    view_->DropPicture();
}

// Besides repainting the 2-D view this settles which window is visible, so a switch of kind takes
// effect here. In 3-D it also rebuilds the scene, even for a mere change of selection.
void PlotFrame::Redraw() {
    view_->update();
    Show3D();
}

void PlotFrame::Show3D() {
    // The 3-D window needs both axis profiles. If one of them is cleared, the 2-D view comes back
    // although kind_ stays k3D, until Refresh finds new axes or falls back to the bar plot.
    const bool on = kind_ == k3D && settings_.xAxisProfile && settings_.yAxisProfile;
    if (!on) {
        // isHidden asks whether the child was hidden explicitly, so the swap also works while the
        // frame itself is not on screen yet.
        if (plot3d_ && !plot3d_->isHidden()) {
            plot3d_->hide();
            view_->show();
        }
        return;
    }
    plot3d_->setGeometry(rect());
    view_->hide();
    plot3d_->show();
    plot3d_->BuildScene();
}

// A frame without a host stands alone and counts as the active one.
bool PlotFrame::IsActivePlotFrame() const {
    return !host_ || host_->IsActivePlotFrame(*this);
}

// ---------------------------------------------------------------- kinds and refreshing

void PlotFrame::SetPlotType(int kind) {
    if (kind < 0 || kind > 7) OutOfRange("SetPlotType");
    // Script kinds are numbered differently from renderers: script kind 0 gives index 3, the
    // scatter plot, while script kind 3 gives -1, the 3-D plot. This only records the choice; a
    // Refresh must follow to find the axes or ranges and to draw.
    const int index = kKindToRenderer[kind];
    kind_ = index < 0 ? k3D : index;
    current_ = index < 0 ? nullptr : renderers_[static_cast<std::size_t>(index)].get();
    InvalidateAll();
}

// Brings the ranges, scales or 3-D axes up to date with the settings and then draws. The answer is
// false only while refreshing is suppressed; a fall back to another kind still counts as done.
bool PlotFrame::Refresh() {
    if (refreshSuppressed_) return false;
    if (kind_ != k3D) {
        if (current_) {
            // The limits are worked out first because the scale checks below test exactly these
            // values.
            current_->AutoRange(settings_.xMin, settings_.xMax, settings_.yMin, settings_.yMax);
            bool fellBack = false;
            // The scale is taken by reference, so a refusal changes the setting itself: the
            // commands then show the linear scale as chosen, and the next Refresh tests that one.
            // Each axis is judged alone, so two refusals give two messages.
            const auto check = [&](PlotSettings::ScaleTypeBase*& scale, PlotSettings::ScaleTypeBase* linear,
                                   float a, float b) {
                if (scale->IsValidRange(a, b)) return;
                session_.ShowMessage(
                    ArgMessageBox(190, message_box::Ok | message_box::IconWarning).Arg(scale->ScaleName()));
                scale = linear;
                fellBack = true;
            };
            check(settings_.xScale, &xLinear_, settings_.xMin, settings_.xMax);
            check(settings_.yScale, &yLinear_, settings_.yMin, settings_.yMax);
            // The range was padded for the refused scale; the linear one pads its own way.
            if (fellBack) {
                InvalidateAll();
                current_->AutoRange(settings_.xMin, settings_.xMax, settings_.yMin, settings_.yMax);
            }
        }
    } else {
        if (!Prepare3DAxes()) {
            // Without two usable axes the window turns into a bar plot. OnPlotKind calls Refresh
            // again, now for a 2-D kind, so the nesting ends after one level and the inner call
            // has already drawn.
            OnPlotKind(kFirstKindCommand + kBar);
            return true;
        }
        settings_.threeD = true;
    }
    DropPicture();
    Redraw();
    // The shared docking bars show the active plot window as it is now.
    if (host_) host_->Refreshed();
    return true;
}

// Takes the command number, not the index: kFirstKindCommand + 2 selects renderer 2, the time
// plot. Numbers outside the range change nothing.
void PlotFrame::OnPlotKind(int command) {
    if (command == k3DCommand) {
        // The axes are prepared before any setting changes, so a refusal leaves the plot as it
        // was. The later Refresh prepares them again, finds both set and goes straight on.
        if (!Prepare3DAxes()) return;
        settings_.threeD = true;
        kind_ = k3D;
        current_ = nullptr;
    } else if (command >= kFirstKindCommand && command < k3DCommand) {
        kind_ = command - kFirstKindCommand;
        current_ = renderers_[static_cast<std::size_t>(kind_)].get();
        settings_.threeD = false;
    } else {
        return;
    }
    DropPicture();
    InvalidateAll();
    Refresh();
}

// Fills in missing axis profiles and leaves chosen ones alone. An empty list fails silently; a
// single profile becomes x, leaves nothing for y, and so brings up message 159.
bool PlotFrame::Prepare3DAxes() {
    if (profiles_.Empty()) return false;
    const bool hadX = settings_.xAxisProfile != nullptr;
    if (!hadX)
        settings_.xAxisProfile =
            settings_.currentProfile ? settings_.currentProfile : &profiles_.Items().front();
    // The x axis has to be settled first, because the default for y avoids it. With profiles A and
    // B and B current, x becomes B and y becomes A.
    if (!settings_.yAxisProfile) settings_.yAxisProfile = DefaultYProfile();
    if (settings_.xAxisProfile && settings_.yAxisProfile) return true;
    session_.ShowMessage(ArgMessageBox(159, message_box::Ok | message_box::IconWarning));
    return false;
}

// Only proposes a profile and sets nothing: the chosen x axis, else the current profile, else the
// first in the list, else null.
CurveItem* PlotFrame::DefaultXProfile() {
    if (settings_.xAxisProfile) return settings_.xAxisProfile;
    if (settings_.currentProfile) return settings_.currentProfile;
    return profiles_.Empty() ? nullptr : &profiles_.Items().front();
}

// Proposes a y profile that differs from the x axis, or from the one x would get by default. A y
// axis already chosen is returned as it is, even if it equals x.
CurveItem* PlotFrame::DefaultYProfile() {
    if (settings_.yAxisProfile) return settings_.yAxisProfile;
    CurveItem* p = settings_.xAxisProfile     ? settings_.xAxisProfile
                   : settings_.currentProfile ? settings_.currentProfile
                   : profiles_.Empty()        ? nullptr
                                              : &profiles_.Items().front();
    // The current profile wins unless it is already x. With A, B and C and x on A, a current C
    // gives C, while a current A gives B, the first other one.
    if (settings_.currentProfile && settings_.currentProfile != p) return settings_.currentProfile;
    if (profiles_.Size() < 2) return nullptr;
    for (CurveItem& c : profiles_.Items())
        if (&c != p) return &c;
    return nullptr;
}

ColorRef PlotFrame::NextProfileColour() {
    // The search starts at the number of profiles, so with 3 profiles it tries index 3 first and
    // moves to 4 if that colour is taken. From 50 profiles on it takes the session's running index
    // without searching.
    unsigned n = static_cast<unsigned>(profiles_.Size());
    if (n > 49) return session::GetDefaultColourDark(session::NextDefaultColourIndex());
    const auto used = [this](ColorRef colour) {
        return std::any_of(profiles_.Items().begin(), profiles_.Items().end(), [&](const CurveItem& c) {
            return ColorRef::FromValue(static_cast<std::uint32_t>(c.Colour())) == colour;
        });
    };
    // The cycle has a fixed length, so the search ends even when every colour is taken.
    for (unsigned tries = 0; tries < session::kDefaultColourCount && used(session::GetDefaultColourDark(n));
         ++tries)
        ++n;
    return session::GetDefaultColourDark(n);
}

// ---------------------------------------------------------------- profiles

void PlotFrame::AddProfile(const CurveItem& profile, ActionList& actions) {
    // A profile without a program is ignored: nothing is stored and no undo step is added.
    if (!profile.GetProgram().IsDefined()) return;
    CurveItem* stored = AddProfile(profile, settings_.rows);
    if (!stored) return;
    // A program the session already holds (another window's profile) stays where it is.
    if (!session_.FindProgramById(stored->GetProgram().Counter())) {
        session_.AddCurveProgram(*stored, actions);
        // Marks the program as brought in by this window; closeEvent deletes only programs marked
        // like this.
        ownPrograms_.insert(stored->GetProgram().Counter());
    }
    // The view step is added even when the session already held the program, since the profile is
    // new to this window in either case.
    actions.push_back(
        std::make_shared<session::AddViewCurveAction>(*stored, settings_.rows, this, SubsetVariable()));
}

CurveItem* PlotFrame::AddProfile(const CurveItem& profile, bool) {
    CurveItem* stored = profiles_.Add(profile);
    if (!stored) return nullptr;
    stored->Invalidate();
    // Refresh drops the picture as well, but it returns early while refreshing is suppressed.
    // Dropping it here keeps an outdated picture from surviving that time.
    DropPicture();
    Refresh();
    return stored;
}

// The three pointers refer to items inside profiles_ and would dangle once the item goes, so this
// must run before the removal. It compares programs, not addresses, because callers pass copies.
void PlotFrame::ClearPointersTo(const CurveItem& profile) {
    for (CurveItem** p : {&settings_.currentProfile, &settings_.xAxisProfile, &settings_.yAxisProfile})
        if (*p && (*p)->SameProgram(profile)) *p = nullptr;
}

void PlotFrame::RemoveProfile(const CurveItem& profile, bool) {
    // The argument may be the very item that RemoveByProgram destroys, so the work goes on with a
    // copy.
    const CurveItem copy = profile;
    ClearPointersTo(copy);
    profiles_.RemoveByProgram(copy);
    InvalidateAll();
    DropPicture();
    Refresh();
}

// The removal a person can undo. The view step and whatever the session adds for the deleted
// program are gathered in one list and recorded as a single action; the overload above then takes
// the profile out of the window.
void PlotFrame::RemoveProfile(CurveItem& profile) {
    CurveItem copy = profile;
    ActionList actions;
    actions.push_back(
        std::make_shared<session::DeleteViewCurveAction>(copy, settings_.rows, this, SubsetVariable()));
    session_.DeleteCurveProgram(copy, actions);
    RemoveProfile(copy, settings_.rows);
    session_.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
}

bool PlotFrame::InList(const CurveItem* item) const {
    // Compares addresses and never reads through the pointer, so it can be asked about an item
    // that is already gone.
    return std::any_of(profiles_.Items().begin(), profiles_.Items().end(),
                       [item](const CurveItem& c) { return &c == item; });
}

void PlotFrame::ProfilesChanged() {
    // Nothing happens unless an undefined profile was really removed, which spares a needless
    // Refresh.
    if (profiles_.IsUpToDate()) return;
    if (!profiles_.RemoveUndefined()) return;
    bool cleared = false;
    for (CurveItem** p : {&settings_.currentProfile, &settings_.xAxisProfile, &settings_.yAxisProfile})
        if (*p && !InList(*p)) {
            *p = nullptr;
            // Unlike ClearPointersTo this works by address after the removal, since the removed
            // items can no longer be asked for their program.
            cleared = true;
        }
    if (cleared) DropPicture();
    Refresh();
}

void PlotFrame::SetXAxisProfile(CurveItem* profile) {
    // Null is allowed and clears the axis. In a 3-D plot the Refresh below then picks a new x
    // profile, the current one or the first.
    settings_.xAxisProfile = profile;
    InvalidateAll();
    DropPicture();
    Refresh();
}

void PlotFrame::SetYAxisProfile(CurveItem* profile) {
    // Null clears this axis too; in 3-D the Refresh then takes the y default, or falls back to the
    // bar plot when there is no second profile.
    settings_.yAxisProfile = profile;
    InvalidateAll();
    DropPicture();
    Refresh();
}

void PlotFrame::ChangeProfileColour(CurveItem& profile) {
    CurveColourDlg dialog(-1, this);
    // An accepted dialog can still carry a negative index, which means no colour, so the profile
    // keeps the one it has.
    if (dialog.exec() != QDialog::Accepted || dialog.colourIndex < 0) return;
    profile.SetColour(static_cast<std::int32_t>(
        session::GetDefaultColourDark(static_cast<unsigned>(dialog.colourIndex)).Value()));
    DropPicture();
    Refresh();
}

void PlotFrame::EditProfile(CurveItem& profile) {
    script::KProgram program = profile.GetProgram();
    if (!program.IsDefined()) return;
    if (program.Info().Blocked) {
        platform::qt::ShowBox(this, "You cannot change a command in the initialization-faze.", message_box::Ok);
        return;
    }
    // The text is printed before the dialog can change the program. It serves twice: to restore
    // the program after a failed run, and as the old text in the undo step.
    std::ostringstream printed;
    program.Print(printed);
    const std::string old = printed.str();
    EditCommandDlg edit(program, session_, this);
    if (edit.exec() != QDialog::Accepted) return;
    // A failed run empties the handle it was given, so the profile's own program runs through a copy.
    script::KProgram run = program;
    if (!session_.RunProgram(run)) {
        // The session has said why; the profile keeps its old program, compiled afresh since the new text
        // may declare what the old one declares.
        program.Recompile(old);
        script::KProgram again = program;
        session_.RunProgram(again);
        return;
    }
    // Reached only after a successful run, so a cancelled or failed edit leaves no undo step.
    session_.RecordAction(std::make_shared<session::EditScriptAction>(session_, program, old));
    DropPicture();
    Refresh();
}

void PlotFrame::AddScriptProfile(const std::string& text, ColorRef colour, script::Calculator& calculator) {
    (void)calculator;
    script::KProgram program = session_.NewProgram();
    program.SetSource(text);
    program.Run(ProgressLink());
    // A colour value of 0, which is black, stands for "choose one". The choice is made before the
    // profile is added, since NextProfileColour counts the profiles present.
    const ColorRef c = colour.Value() == 0 ? NextProfileColour() : colour;
    // The overload without an action list is used, so this method records no undo step itself. The
    // program is still marked as the window's own below and goes when the window closes.
    AddProfile(CurveItem(program, static_cast<std::int32_t>(c.Value()), false), settings_.rows);
    session_.InsertProgram(program);
    ownPrograms_.insert(program.Counter());
    DropPicture();
    Refresh();
}

// ---------------------------------------------------------------- entries and zoom

void PlotFrame::SetCurrentEntry(std::int32_t entry) {
    // An entry of -1 means that none is current. The ranges do not depend on it, so Redraw is
    // enough, but the host then has to be told here because Refresh is not run.
    settings_.currentEntry = entry;
    DropPicture();
    Redraw();
    if (host_) host_->Refreshed();
}

void PlotFrame::ToggleCurrentProfile(CurveItem* profile) {
    // Choosing the current profile a second time clears the choice.
    settings_.currentProfile = settings_.currentProfile == profile ? nullptr : profile;
    DropPicture();
    Refresh();
}

void PlotFrame::ToggleEntries(const std::vector<std::uint32_t>& entries) {
    // The selection belongs to the host; a frame without one merely repaints.
    if (host_) host_->ToggleEntries(settings_.rows, entries);
    DropPicture();
    Redraw();
}

void PlotFrame::ClearSelections() {
    if (host_) host_->ClearSelections();
}

void PlotFrame::SetZoom(float xOffset, float yOffset, float xZoom, float yZoom) {
    // Zoom factors are kept above 0 and at most 1, where 1 is the whole plot: 0.25 stays, 3
    // becomes 1, and so do 0, -2 and NaN. An offset that is not finite becomes 0.
    const auto zoom = [](float z) { return std::isfinite(z) && z > 0 ? std::min(z, 1.0f) : 1.0f; };
    settings_.xZoom = zoom(xZoom);
    settings_.yZoom = zoom(yZoom);
    settings_.SetXOffset(std::isfinite(xOffset) ? xOffset : 0.0f);
    settings_.SetYOffset(std::isfinite(yOffset) ? yOffset : 0.0f);
    view_->UpdateScrollBars();
    DropPicture();
    Redraw();
}

void PlotFrame::ResetZoom() {
    SetZoom(0, 0, 1, 1);
}

// ---------------------------------------------------------------- printing, copying, captions

void PlotFrame::DrawForOutput(platform::qt::DC& dc, int width, int height) {
    const std::int32_t entry = settings_.currentEntry;
    CurveItem* profile = settings_.currentProfile;
    // The current entry and profile are cleared while drawing so that their marking stays out of
    // the output; both are put back at the end.
    settings_.currentEntry = -1;
    settings_.currentProfile = nullptr;
    FillRectColour(dc, platform::qt::Rect{0, 0, width, height},
                   platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW));
    if (kind_ == k3D) {
        plot3d_->RenderTo(dc.Painter(), width, height);
    } else if (current_) {
        try {
            // The 2-D plot keeps a margin of a tenth on each side: a 1000 x 600 target gives the
            // area from (100, 60) to (900, 540). The 3-D picture above gets the full size.
            current_->Paint(
                dc, platform::qt::Rect{width / 10, height / 10, width - width / 10, height - height / 10});
        } catch (const std::exception&) {
            // As on screen: a profile without value leaves the picture unfinished.
        }
    }
    // Reached after a failed 2-D paint too, because the exception is caught above, so the choice
    // on screen is not lost.
    settings_.currentEntry = entry;
    settings_.currentProfile = profile;
    // The printout laid the plot area out for its own size; the screen lays it out again.
    DropPicture();
    Redraw();
}

void PlotFrame::PrintImage() {
    const PrintOutcome done = PrintSquarePage(
        "Tarvex Orbo Plot", [this](platform::qt::DC& dc, int side) { DrawForOutput(dc, side, side); });
    // Only a missing printer is reported.
    if (done == PrintOutcome::NoPrinter) session_.ShowMessage(ArgMessageBox(kNoPrinterText, message_box::Ok));
}

bool PlotFrame::CopyImage(int width, int height) {
    // Sizes of zero or less are refused before a recorder is made, and the clipboard keeps what it
    // holds.
    if (width <= 0 || height <= 0) return false;
    platform::qt::PictureRecorder picture(platform::qt::Size{width, height},
                                          "Plot " + (subset_.IsEmpty() ? std::string() : subset_.GetName()));
    DrawForOutput(picture.Dc(), width, height);
    // The recording has to be finished before the picture goes to the clipboard.
    picture.Finish();
    return platform::qt::SetClipboardPicture(picture);
}

void PlotFrame::EditCaption(int command) {
    // A reference into the settings, so the accepted text is written straight to the right axis;
    // cancelling leaves it alone.
    std::string& caption = command == 33517 ? settings_.xCaption : settings_.yCaption;
    CaptionDlg dialog(caption, this);
    if (dialog.exec() != QDialog::Accepted) return;
    caption = dialog.caption;
    DropPicture();
    Redraw();
}

// ---------------------------------------------------------------- commands

bool PlotFrame::OnCommand(int id) {
    if (id >= kFirstKindCommand && id <= k3DCommand) {
        OnPlotKind(id);
        return true;
    }
    // For switches that need the profiles worked out again: the flag changes first, so that
    // Refresh already sees the new value.
    const auto flip = [this](bool& flag) {
        flag = !flag;
        DropPicture();
        InvalidateAll();
        Refresh();
    };
    // The z caption is kept for the 3-D plot also while another kind is shown.
    if ((kind_ == k3D || id == 33521) && plot3d_->OnCommand(id)) return true;
    switch (id) {
    // The profile commands answer with what they did; a refusal has told the person why.
    case 205: PlotSelection(false); return true;
    case 206: PlotSelection(true); return true;
    case 436: AddNewProfiles(); return true;
    case 482: EditProfileSet(); return true;
    case 557: SortSubsetByCurrent(); return true;
    case 33071: ShowStoredProfiles(); return true;
    case 33072: StoreCurrentProfile(); return true;
    case 744:
        ResetZoom();
        return true;
    case 33067:
        // The zoom button: a left-button drag zooms instead of selecting.
        zoomCursor_ = !zoomCursor_;
        return true;
    case 108:
        PrintImage();
        return true;
    case 113: {
        ResolutionDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted) return false;
        // A false here means that nothing was copied, not that the command is unknown.
        // RunPlotCommand answers true for this command in either case.
        return CopyImage(static_cast<int>(dialog.width), static_cast<int>(dialog.height));
    }
    case 33517:
    case 33518:
        EditCaption(id);
        return true;
    case 468:
        flip(settings_.errorBars);
        return true;
    case 488:
        flip(settings_.xGrid);
        return true;
    case 490:
        flip(settings_.yGrid);
        return true;
    case 491:
    case 492:
        // The id gives the scale's index: 491 is 0 and 492 is 1. Should the range not suit the
        // scale, Refresh reports it and goes back to linear.
        settings_.xScale = XScale(id - 491);
        InvalidateAll();
        Refresh();
        return true;
    case 493:
    case 494:
        settings_.yScale = YScale(id - 493);
        InvalidateAll();
        Refresh();
        return true;
    case 460:
    case 461:
    case 462:
    case 463:
        settings_.xLabel = XLabel(id - 460);
        DropPicture();
        Refresh();
        return true;
    case 485:
    case 486:
    case 487:
        settings_.yLabel = ProfileLabel(id - 485);
        DropPicture();
        Refresh();
        return true;
    case 733:
        // Makes the current profile the x axis. Without a current profile nothing changes and the
        // answer is false.
        if (settings_.currentProfile) SetXAxisProfile(settings_.currentProfile);
        return settings_.currentProfile != nullptr;
    case 734:
        if (settings_.currentProfile) SetYAxisProfile(settings_.currentProfile);
        return settings_.currentProfile != nullptr;
    default:
        // A 3-D command given while a 2-D kind is shown also ends here, apart from the z caption,
        // since the 3-D window is not asked then.
        return false;
    }
}

void PlotFrame::UpdateCommand(int id, QAction& action) const {
    // The popup menu follows the frame's command table, as the menus and bars do.
    const PlotCommandState rule = PlotCommandUpdate(*this, id, session_.IsRunning());
    action.setEnabled(rule.enabled);
    action.setCheckable(rule.checkable);
    action.setChecked(rule.checkable && rule.checked);
}

// ---------------------------------------------------------------- Updateable

void PlotFrame::AxisNotice(int, bool) {
    // Axis and entry changes take the full path, with the profiles invalidated, whereas a changed
    // selection or group only needs the picture drawn again.
    InvalidateAll();
    DropPicture();
    Refresh();
}

void PlotFrame::SelectionChanged(bool) {
    DropPicture();
    Redraw();
}

void PlotFrame::GroupsChanged(bool) {
    DropPicture();
    Redraw();
}

void PlotFrame::ValuesChanged(bool) {
    DropPicture();
    Refresh();
}

void PlotFrame::VariableRenamed(const script::VariableRecord&, const std::string&) {
    // The title is built from the subset whichever variable was renamed, so the arguments are not
    // needed.
    setWindowTitle(PlotWindowTitle(subset_));
}

void PlotFrame::EntriesChanged(bool) {
    InvalidateAll();
    DropPicture();
    Refresh();
}

void PlotFrame::Activate() {
    if (host_)
        host_->ActivateWindow();
    else
        activateWindow();
    setFocus();
}

void PlotFrame::Close() {
    // The subset lets go of the window before it closes. The programs the window owns are not
    // dealt with here but in closeEvent.
    if (!subset_.IsEmpty()) subset_.RemoveView(this);
    if (host_)
        host_->CloseWindow();
    else
        close();
}

bool PlotFrame::IsValid() const {
    return !subset_.IsEmpty() && subset_.GetVariable() != nullptr;
}

// ---------------------------------------------------------------- state

int PlotFrame::IndexOf(const PlotSettings::LabelTypeBase* label, bool xAxis) const {
    const auto& set = xAxis ? xLabels_ : profileLabels_;
    for (std::size_t i = 0; i < set.size(); ++i)
        if (set[i].get() == label) return static_cast<int>(i);
    // A label outside the set is saved as 0, so the state always holds a position that ReadState
    // accepts.
    return 0;
}

// Writes the elements that ReadState takes apart by name. The inner block closes "Options" before
// the 3-D window writes its own element beside it.
void PlotFrame::WriteState(XmlWriter& writer) const {
    if (host_) host_->WriteWindowState(writer);
    {
        XmlWriteNode options(writer, "Options");
        options.WriteAttribute("Type", static_cast<unsigned>(kind_));
        options.WriteAttribute("Errorbars", settings_.errorBars);
        options.WriteAttribute("Caption", settings_.caption);
        const auto axis = [&](const char* name, int label, bool log, bool grid, float offset, float zoom) {
            XmlWriteNode node(writer, name);
            node.WriteAttribute("Label", static_cast<unsigned>(label));
            node.WriteAttribute("Scale", static_cast<unsigned>(log ? 1 : 0));
            node.WriteAttribute("Grid", grid);
            // Opened after the axis attributes, since it is a child of the axis node, and closed
            // before it as the later of the two locals. "Stop" holds the zoom factor, not an end
            // position.
            XmlWriteNode z(writer, "Zoom");
            z.WriteAttribute("Start", offset);
            z.WriteAttribute("Stop", zoom);
        };
        axis("X_axis", IndexOf(settings_.xLabel, true), settings_.xScale == &xLog_, settings_.xGrid,
             settings_.xOffset, settings_.xZoom);
        axis("Y_axis", IndexOf(settings_.yLabel, false), settings_.yScale == &yLog_, settings_.yGrid,
             settings_.yOffset, settings_.yZoom);
    }
    plot3d_->WriteState(writer);
    XmlWriteNode curves(writer, "Curves");
    // The chosen profiles are saved by program counter, with -1 for none, because their addresses
    // mean nothing to a later session.
    const auto id = [](const CurveItem* c) { return c ? c->GetProgram().Counter() : -1; };
    curves.WriteAttribute("Selected", id(settings_.currentProfile));
    curves.WriteAttribute("X", id(settings_.xAxisProfile));
    curves.WriteAttribute("Y", id(settings_.yAxisProfile));
    for (const CurveItem& c : profiles_.Items())
        c.WriteXml(writer);
}

// Restores the settings element by element and returns what the host says about focus, or false
// without a host. It does not refresh: the caller has to do that to get ranges and a drawing.
bool PlotFrame::ReadState(XmlReader& reader) {
    bool focus = false;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        const std::string part(reader.PendingName());
        if (part == "Window") {
            if (host_)
                focus = host_->ReadWindowState(reader);
            else
                reader.SkipElement();
        } else if (part == "Options") {
            XmlReadNode options(reader, "Options");
            long long type = 0;
            options.ReadAttribute("Type", type);
            if (type < 0) OutOfRange("Type");
            options.ReadAttribute("Errorbars", settings_.errorBars);
            options.ReadAttribute("Caption", settings_.caption);
            // Any type above 6 is read as the 3-D plot, so what remains, 0 to 6, is a valid
            // renderer index; negative values were refused above.
            if (type > 6) {
                kind_ = k3D;
                current_ = nullptr;
                settings_.threeD = true;
            } else {
                kind_ = static_cast<int>(type);
                current_ = renderers_[static_cast<std::size_t>(kind_)].get();
                settings_.threeD = false;
            }
            for (XmlNodeIterator a(reader); a.More(); a.Next()) {
                const std::string name(reader.PendingName());
                const bool x = name == "X_axis";
                if (!x && name != "Y_axis") {
                    reader.SkipElement();
                    continue;
                }
                XmlReadNode axis(reader, name);
                long long label = 0, scale = 0;
                bool grid = false;
                axis.ReadAttribute("Label", label);
                axis.ReadAttribute("Scale", scale);
                axis.ReadAttribute("Grid", grid);
                // Label and scale are used as indexes below, so a value out of range throws here
                // instead of reaching the sets.
                if (label < 0 || label > 3) OutOfRange("Label");
                if (scale < 0 || scale > 1) OutOfRange("Scale");
                // These values, the whole plot from its start, stand if the attributes are absent.
                float start = 0, stop = 1;
                {
                    XmlReadNode zoom(reader, "Zoom");
                    zoom.ReadAttribute("Start", start);
                    zoom.ReadAttribute("Stop", stop);
                }
                // A damaged zoom still shows a part of the plot.
                if (!(stop > 0 && stop <= 1)) stop = 1;
                if (!std::isfinite(start)) start = 0;
                if (x) {
                    settings_.xLabel = XLabel(static_cast<int>(label));
                    settings_.xScale = XScale(static_cast<int>(scale));
                    settings_.xGrid = grid;
                    settings_.xZoom = stop;
                    settings_.SetXOffset(start);
                } else {
                    settings_.yLabel = ProfileLabel(static_cast<int>(label));
                    settings_.yScale = YScale(static_cast<int>(scale));
                    settings_.yGrid = grid;
                    settings_.yZoom = stop;
                    settings_.SetYOffset(start);
                }
            }
        } else if (part == "ThreeDimensional") {
            plot3d_->ReadState(reader);
        } else if (part == "Curves") {
            XmlReadNode curves(reader, "Curves");
            // With -1 as the start value, an absent attribute is treated like a saved "none".
            int selected = -1, xId = -1, yId = -1;
            curves.ReadAttribute("Selected", selected);
            curves.ReadAttribute("X", xId);
            curves.ReadAttribute("Y", yId);
            for (XmlNodeIterator c(reader); c.More(); c.Next()) {
                if (reader.PendingName() != "Curve") {
                    reader.SkipElement();
                    continue;
                }
                CurveItem item;
                item.ReadXml(reader, session_.QueryView());
                // A damaged curve ends the reading of curves; those read before it stay in the
                // plot.
                if (!reader.Ok()) break;
                if (!item.GetProgram().IsDefined()) continue;
                CurveItem* stored = profiles_.Add(item);
                if (!stored) continue;
                stored->Invalidate();
                const int id = stored->GetProgram().Counter();
                // The pointers go to the stored item, not to the local one, and are kept while
                // further curves are added. The list must therefore leave its items in place as it
                // grows.
                if (id == selected) settings_.currentProfile = stored;
                if (id == xId) settings_.xAxisProfile = stored;
                if (id == yId) settings_.yAxisProfile = stored;
            }
        } else if (!ReadStateElement(part, reader)) {
            reader.SkipElement();
        }
    }
    // Done once at the end, when the zoom and offset of both axes are known.
    view_->UpdateScrollBars();
    DropPicture();
    return focus;
}

} // namespace views
