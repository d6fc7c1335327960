// The PCA window's own commands: what it shows, components turned into profiles, selections and
// orderings, profiles added to the window, print, copy and export. Every change to the session is a
// script call or a profile program, recorded as one undo step.
#include <QApplication>
#include <atomic>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/ui/pca_3d_wnd.h"
#include "analysis/multivariate/ui/pca_entry_wnd.h"
#include "analysis/multivariate/ui/pca_frame.h"
#include "analysis/multivariate/ui/pca_select_dlg.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "dialogs/combo_fillers.h"
#include "dialogs/entries/profile_dialogs.h"
#include "dialogs/entries/vector_sheet.h"
#include "foundation/arg_string.h"
#include "foundation/byte_sink.h"
#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "platform/process.h"
#include "platform/process_temp_folder.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/dc.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/picture.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/table_info.h"
#include "views/print/printer_settings.h"

using session::ActionList;
using session::CurveItem;

namespace {

// Names the printout and the copied picture after the subset and the layer: subset A with layer B
// gives "PCA(A,B)".
std::string PcaCaptionOf(const PCAFrame& frame) {
    return "PCA(" + frame.SubsetName() + "," + frame.LayerName() + ")";
}

} // namespace

// ---------------------------------------------------------------- update rules

PCAFrame::CommandState PCAFrame::UpdateCommand(int id) const {
    // The state of a command is worked out here for both its display and its execution, because
    // OnCommand asks this method first. A command id therefore needs a case in both switches:
    // without one here, ruled ends as false and OnCommand reports the command as not handled.
    CommandState s;
    s.ruled = true;
    const bool busy = host_ && host_->IsBusy();
    // True only while the 3D view is showing and has been created. The commands that act on the 3D
    // scene take this as their enabled state, so OnCommand does not reach their threeD_ calls
    // before that.
    const bool threeD = in3D_ && threeD_->IsCreated();
    // Fills in the shared state s and returns a copy, so each toggle below fits on one line. A
    // command that passes no second argument can be used in the flat and in the 3D view alike.
    const auto check = [&](bool on, bool enabled = true) {
        s.checkable = true;
        s.checked = on;
        s.enabled = enabled;
        return s;
    };
    switch (id) {
    case 104:
    case 110:
        // In 3D there is one scene instead of two panes, so the columns' copy and print are off.
        // Their counterparts for the rows, 33039 and 33031, stay available and then deliver the 3D
        // scene.
        s.enabled = !in3D_;
        return s;
    case 33035:
        return check(zoomMode_, !in3D_);
    case 33116:
        return check(lassoMode_, !in3D_);
    case 205:
    case 206:
    case 846:
    case 536:
    case 33072:
    case 535:
    case 301:
    case 424:
    case 549:
    case 551:
    case 552:
    case 781:
    case 782:
    case 783:
    case 33031:
    case 33032:
    case 33033:
    case 33039:
        // These commands wait until the host is idle. The ones singled out below also need a valid
        // result with a chosen component, or a selected profile; a busy host keeps them off even
        // when those conditions are met.
        s.enabled = !busy;
        if (id == 301 || id == 424 || (id >= 549 && id <= 552) || (id >= 781 && id <= 783))
            s.enabled = s.enabled && HasValidResult() && selectedComponent_ >= 0;
        if (id == 33072) s.enabled = s.enabled && selectedProfile_ != nullptr;
        return s;
    case 33071:
    case 725:
    case 541:
    case 33087:
    case 999:
    case 643:
    case 105:
    case 106:
        // Only the two coordinate exports depend on a result; the other ids in this group keep the
        // enabled state that CommandState starts with.
        if (id == 105 || id == 106) s.enabled = HasValidResult();
        return s;
    case 10013:
        s.enabled = selectedProfile_ != nullptr;
        return s;
    case 251:
    case 252:
    case 253:
        s.enabled = HasValidResult() && selectedComponent_ >= 0;
        return s;
    case 262:
        return check(aspect_);
    case 33041:
        return check(rowKeys_);
    case 212:
        return check(columnKeys_);
    case 528:
        return check(curves_);
    case 559:
        return check(errors_);
    case 560:
        return check(in3D_);
    case 33096:
    case 33097:
    case 33098:
    case 33099:
        // The four ids map to the symbol modes 1 to 4: 33096 minus 33095 is 1, and 33099 gives 4.
        // OnCommand uses the same subtraction when it sets the mode, so the two must change
        // together.
        return check(threeD_->SymbolMode() == id - 33095, threeD);
    case 483:
        return check(threeD_->IsFading(), threeD);
    case 569:
        return check(threeD_->HasGrid(), threeD);
    case 576:
        return check(threeD_->IsBlackBackground(), threeD);
    case 33094:
    case 33102:
        // Enlarging and shrinking apply only in symbol modes 3 and 4, the ones set by 33098 and
        // 33099.
        s.enabled = threeD && (threeD_->SymbolMode() == 3 || threeD_->SymbolMode() == 4);
        return s;
    case 33100:
    case 33101:
        s.enabled = threeD;
        return s;
    case 33106:
    case 33107:
        // The opacity is that of the error bars.
        s.enabled = threeD && errors_;
        return s;
    default:
        s.ruled = false;
        return s;
    }
}

// ---------------------------------------------------------------- commands

bool PCAFrame::OnCommand(int id) {
    // The rule is evaluated again at the moment of execution, so the cases below can rely on its
    // conditions, such as a selected profile for 10013 or a created 3D view for 33100. The return
    // value says whether the id belongs to this window, not whether anything was done: a disabled
    // or cancelled command still returns true.
    const CommandState rule = UpdateCommand(id);
    if (!rule.ruled) return false;
    // A disabled item does nothing, also through its key.
    if (!rule.enabled) return true;
    // Used after changes that affect what the plot contains: the 3D scene is built anew, while the
    // flat panes only need fresh ranges.
    const auto rebuildOrReset = [this] {
        if (in3D_)
            threeD_->Rebuild();
        else
            ResetRanges();
    };
    switch (id) {
    case 251:
    case 252:
    case 253: {
        const int c = selectedComponent_;
        // The component already on x is not assigned to y or z. With x at 0 and component 0
        // selected, 252 leaves y as it was, though the view is still rebuilt.
        if (c != x_) (id == 251 ? x_ : id == 252 ? y_ : z_) = c;
        rebuildOrReset();
        if (host_) host_->RefreshBars(this);
        return true;
    }
    case 262:
        aspect_ = !aspect_;
        // Both flat panes get the setting even while the 3D view is showing, so they agree with it
        // after switching back.
        first_->SetPreserveAspect(aspect_);
        second_->SetPreserveAspect(aspect_);
        if (in3D_)
            threeD_->SetAspect(aspect_);
        else
            ResetRanges();
        return true;
    case 33041:
        // Showing or hiding keys changes no coordinates, so a repaint is enough and the ranges
        // stay. The same holds for the column keys below.
        rowKeys_ = !rowKeys_;
        first_->update();
        second_->update();
        return true;
    case 212:
        columnKeys_ = !columnKeys_;
        first_->update();
        second_->update();
        return true;
    case 559:
        errors_ = !errors_;
        rebuildOrReset();
        return true;
    case 33035:
        zoomMode_ = !zoomMode_;
        // Zooming and lassoing exclude each other, so switching one on clears the other. Switching
        // one off leaves both off.
        if (zoomMode_) lassoMode_ = false;
        return true;
    case 33116:
        lassoMode_ = !lassoMode_;
        if (lassoMode_) zoomMode_ = false;
        return true;
    case 560:
        ToggleView3D();
        return true;
    case 528:
        curves_ = !curves_;
        rebuildOrReset();
        RedrawAll();
        return true;
    case 33100:
        threeD_->ZoomIn();
        return true;
    case 33101:
        threeD_->ZoomOut();
        return true;
    case 33102:
        threeD_->ShrinkObjects();
        return true;
    case 33094:
        threeD_->EnlargeObjects();
        return true;
    case 33096:
    case 33097:
    case 33098:
    case 33099:
        threeD_->SetSymbolMode(id - 33095);
        return true;
    case 483:
        threeD_->ToggleFade();
        return true;
    case 569:
        threeD_->ToggleGrid();
        return true;
    case 33106:
        threeD_->IncreaseOpacity();
        return true;
    case 33107:
        threeD_->DecreaseOpacity();
        return true;
    case 576:
        threeD_->ToggleBlackBackground();
        return true;
    case 33031:
    case 110:
        PrintImage(id == 33031);
        return true;
    case 33039:
    case 104: {
        ResolutionDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted) return true;
        CopyImage(id == 33039, static_cast<int>(dialog.width), static_cast<int>(dialog.height));
        return true;
    }
    case 105:
    case 106: {
        std::string error;
        // An empty path with an empty error means there was no result to export, which passes
        // silently; other failures bring their own text.
        const std::string path = ExportCoordinates(id == 105, &error);
        if (path.empty()) {
            if (!error.empty()) WarnBox(error);
            return true;
        }
        std::string why;
        // The file has been written by now, so a failure to open it is reported together with its
        // path and the person can still find it.
        if (!platform::OpenWithDesktop(path, &why).Started())
            WarnBox("The coordinates are in " + path + "; they could not be opened: " + why);
        return true;
    }
    case 33032:
    case 33033:
        SelectFromComponent(id == 33032);
        return true;
    case 549:
    case 781:
    case 551:
    case 782:
    case 552:
    case 783: {
        // The rows' component (549, 551, 552) runs over the rows, the columns' one over the columns.
        const bool overRows = id == 549 || id == 551 || id == 552;
        // The argument says whether the component over the columns is wanted, hence the negation.
        // An undefined program means that it could not be built or run, and the command ends
        // without a message.
        const CurveItem profile = ComponentProfile(!overRows);
        if (!profile.GetProgram().IsDefined()) return true;
        ActionList actions;
        if (id == 549 || id == 781) {
            if (host_) host_->AddProfileToMainView(profile, overRows, actions);
        } else if (id == 551 || id == 782) {
            if (host_) host_->AddProfileToPlotView(profile, overRows, actions);
        } else {
            // The profile itself is const, so the dialog and the installation work on a copy. This
            // branch leaves actions empty, and the recording after it is skipped.
            CurveItem stored = profile;
            const std::string proposal = StoreCurveDlg::ProposedName(session_);
            StoreCurveDlg dialog(proposal, stored, this);
            if (dialog.exec() != QDialog::Accepted) return true;
            try {
                session_.InstallCurve(dialog.name, stored, overRows);
            } catch (const std::exception& e) {
                WarnBox(e.what());
                return true;
            }
            if (host_) host_->RefreshBars(this);
        }
        // Whatever the host added for this one command is wrapped in a single action, so it is
        // undone as one step. An empty list is not recorded, which avoids an undo step that does
        // nothing.
        if (!actions.empty()) session_.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
        return true;
    }
    case 301:
    case 424: {
        script::KProgram program = ComponentProgram(id == 424);
        if (!program.IsDefined() || subset_.IsEmpty() || !subset_.GetVariable()) return true;
        // The component's program supplies the order: 301 arranges the rows by the rows' component
        // and 424 the columns by the columns' one. The main view is opened only if the arrangement
        // succeeded.
        if (session_.ArrangeSubset(*subset_.GetVariable(), program, id == 301, false) && host_) host_->OpenMainView();
        return true;
    }
    case 846:
        StatisticsProfile();
        return true;
    case 205:
        PlotSelection();
        return true;
    case 206:
        PlotAveragedSelection();
        return true;
    case 536:
        EditProfileSet();
        return true;
    case 535:
        if (host_) host_->EditStoredProfiles();
        return true;
    case 33072:
        StoreSelectedProfile();
        return true;
    case 33071:
        ShowStoredProfiles();
        return true;
    case 725:
        AddNewProfiles();
        return true;
    case 541:
    case 33087:
        if (host_) host_->OpenMainView();
        return true;
    case 999: {
        session::KSubsetAccess subset = subset_;
        Close();
        // The views drop the labels this window showed.
        if (!subset.IsEmpty())
            for (const session::KSubsetAccess& s : session_.Subsets())
                s.ForEachView([](session::Updateable& v) {
                    // The walk covers the views of all subsets in the session, not just those of
                    // the closed window's subset; the cast passes over views that are not PCA
                    // windows.
                    if (auto* pca = dynamic_cast<PCAFrame*>(&v)) pca->TextsChanged(true);
                });
        return true;
    }
    case 643:
        if (host_) host_->ResetToolBars();
        return true;
    case 10013:
        if (selectedProfile_) DeleteProfile(*selectedProfile_);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- component profiles, selection

script::KProgram PCAFrame::ComponentProgram(bool columns) const {
    // Builds a script call with subset, layer and component number as its arguments. Each failure
    // path returns a program without a finished call, so callers test IsDefined instead of
    // catching exceptions.
    script::KProgram program = session_.NewProgram();
    if (!HasValidResult() || selectedComponent_ < 0 || !layer_ || subset_.IsEmpty() || !subset_.GetVariable())
        return program;
    // The function depends on both the wanted axis and the analysed one. For an analysis of the
    // columns the Trans functions are used and Row and Col change places: the component over the
    // columns comes from GetColPCA when rows were analysed, but from GetRowTransPCA when columns
    // were.
    const char* function = rows_ ? (columns ? "GetColPCA" : "GetRowPCA") : (columns ? "GetRowTransPCA" : "GetColTransPCA");
    try {
        script::ProgramBuilder builder(program);
        builder.PushFunction(function);
        builder.PushVariable(subset_.GetVariable()->name);
        builder.PushVariable(layer_->name);
        // Components are counted from zero in the window and from one in the script, so selected
        // component 0 is passed as 1.
        builder.PushInt(selectedComponent_ + 1);
        if (!builder.Finish()) return session_.NewProgram();
    } catch (const std::exception& e) {
        DebugStream() << "PCA component: " << e.what() << '\n';
        return session_.NewProgram();
    }
    return program;
}

// Runs the component's program before wrapping it in a profile, so callers get either a profile
// whose program has run or an empty one. They tell the two apart by asking whether its program is
// defined.
CurveItem PCAFrame::ComponentProfile(bool columns) const {
    script::KProgram program = ComponentProgram(columns);
    if (!program.IsDefined()) return CurveItem();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ran = session_.RunProfileProgram(program);
    QApplication::restoreOverrideCursor();
    if (!ran) return CurveItem();
    return CurveItem(program, NextProfileColour(), false);
}

// Turns the dialog's choices into a script query and leaves it to the host to combine the answer
// with the present selection. The parameter says which axis is selected, whereas rows_ says which
// axis was analysed; the two are independent.
void PCAFrame::SelectFromComponent(bool rows) {
    if (!HasValidResult() || !layer_ || subset_.IsEmpty() || !subset_.GetVariable()) return;
    PCASelectDlg dialog(rows, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The order must match the dialog's radio buttons, whose index arrives in dialog.what. With
    // rows analysed, rows wanted and the first choice, the name becomes "PCARowLargeComp"; with
    // columns analysed, columns wanted and the third choice, it is "TransPCAColSmallRadius".
    static const char* const kinds[4] = {"LargeComp", "SmallComp", "SmallRadius", "LargeRadius"};
    const std::string function =
        std::string(rows_ ? "" : "Trans") + (rows ? "PCARow" : "PCACol") + kinds[std::clamp(dialog.what, 0, 3)];
    script::KProgram program = session_.NewProgram();
    try {
        script::ProgramBuilder builder(program);
        builder.PushFunction(function);
        builder.PushVariable(subset_.GetVariable()->name);
        builder.PushVariable(layer_->name);
        // Only the first two kinds look at a single component, the one on the x axis, again
        // counted from one. The radius kinds take no component, so the percentage directly follows
        // the layer.
        if (dialog.what < 2) builder.PushInt(x_ + 1);
        builder.PushFloat(static_cast<float>(dialog.percentage));
        if (!builder.Finish()) return;
    } catch (const std::exception& e) {
        WarnBox(e.what());
        return;
    }
    if (host_) host_->ApplySelectionQuery(rows, program, dialog.logic);
    RedrawAll();
}

// ---------------------------------------------------------------- print, copy, export

void PCAFrame::DrawImage(platform::qt::DC& dc, bool rows, int width, int height) {
    if (in3D_) {
        // The 3D scene is drawn whole, so the choice between rows and columns has no effect here.
        threeD_->RenderTo(dc.Painter(), width, height);
        return;
    }
    // Which pane holds the rows is not fixed: it depends on whether the first one shows the
    // entries and on the axis analysed. The pane is therefore looked up by its axis and not by its
    // position.
    PcaEntryWnd* window = AxisIsRows(first_->ShowsEntries()) == rows ? first_ : second_;
    window->RenderTo(dc, width, height);
}

void PCAFrame::PrintImage(bool rows) {
    // The page calls back with the side of its square, which serves as both width and height. A
    // missing printer is the one outcome that is reported to the person.
    const views::PrintOutcome done = views::PrintSquarePage(
        PcaCaptionOf(*this), [this, rows](platform::qt::DC& dc, int side) { DrawImage(dc, rows, side, side); });
    if (done == views::PrintOutcome::NoPrinter) WarnBox(views::kNoPrinterText);
}

bool PCAFrame::CopyImage(bool rows, int width, int height) {
    // Refuses an empty picture size or a missing result before a recording is begun. The clipboard
    // is left untouched in that case.
    if (width <= 0 || height <= 0 || !HasValidResult()) return false;
    platform::qt::PictureRecorder picture(platform::qt::Size{width, height}, PcaCaptionOf(*this));
    DrawImage(picture.Dc(), rows, width, height);
    // The recording has to be closed before the picture is handed to the clipboard.
    picture.Finish();
    return platform::qt::SetClipboardPicture(picture);
}

std::string PCAFrame::CoordinateText(bool rows) const {
    // This first test only protects the call on result_ in the next line. Validity is judged
    // afterwards, with the read lock held, and the lock stays until the text is complete, because
    // the matrices are read throughout.
    if (!result_) return {};
    const auto lock = result_->ReadLock();
    if (!HasValidResult()) return {};
    // Without a selected component the one on the x axis is exported.
    const int component = selectedComponent_ >= 0 ? selectedComponent_ : x_;
    // The analysed axis gives the scores, the other the loadings.
    const bool entries = rows == rows_;
    const MeasurementMatrix& m = entries ? result_->entryScores : result_->charLoadings;
    // Row i of the matrix belongs to table entry indices[i], so matrix and index list must be
    // taken from the same side. If indices[0] is 5, the first line carries the key of table entry
    // 5.
    const std::vector<std::uint32_t>& indices = entries ? result_->entryIndices : result_->charIndices;
    if (component < 0 || static_cast<std::size_t>(component) >= m.Columns()) return {};
    const session::KTableInfo* table = session_.GetTableInfoConst(rows);
    // A table without a key field falls back on its internal field, so lines still get a name. If
    // there is no table at all, the names stay empty and the coordinates are written regardless.
    const session::TableField* key = table ? (table->GetKeyFieldIndex() >= 0 ? &table->GetKeyField() : &table->InternalField())
                                           : nullptr;
    std::ostringstream out;
    out << std::fixed << std::setprecision(7);
    // Stops at the shorter of matrix and index list, so neither is read past its end.
    for (std::size_t i = 0; i < m.Rows() && i < indices.size(); ++i) {
        const std::string name = key && indices[i] < key->values.size() ? key->values[indices[i]] : std::string();
        // Only the first key is padded; the file has always looked so.
        if (i == 0)
            out << std::setw(15) << std::right << name;
        else
            out << name;
        out << '\t';
        m[i][static_cast<std::size_t>(component)].Print(out);
        out << '\n';
    }
    return out.str();
}

std::string PCAFrame::ExportCoordinates(bool rows, std::string* error) {
    const std::string text = CoordinateText(rows);
    if (text.empty()) {
        // An empty text means a missing component if the result is valid. Otherwise the error is
        // left empty on purpose: OnCommand then shows no message.
        if (error) *error = HasValidResult() ? "Choose a component for the coordinates first." : std::string();
        return {};
    }
    // Each export gets a folder of its own in the program's temporary folder: a RESULT.TXT the person keeps
    // elsewhere is never replaced, the viewer started on an earlier export keeps its file, and all of them
    // go when the program ends.
    std::string why;
    const std::filesystem::path own = platform::ProcessTempFolder(&why);
    if (own.empty()) {
        if (error) *error = "The coordinates could not be written: " + why;
        return {};
    }
    static std::atomic<int> counter{0};
    std::error_code ec;
    // The counter is raised before use, so the first export goes to pca-coordinates-1 and the
    // third to pca-coordinates-3. Being static, it is shared by all PCA windows, which keeps their
    // exports apart.
    const std::filesystem::path folder = own / ("pca-coordinates-" + std::to_string(++counter));
    std::filesystem::create_directory(folder, ec);
    const std::filesystem::path file = folder / "RESULT.TXT";
    FileByteSink sink(file);
    std::string reason;
    // The order matters: a folder that could not be created stops the write, and Commit is reached
    // only after the whole text was accepted. A path is returned only if all three steps
    // succeeded.
    if (ec || !sink.Write(text.data(), text.size()) || !sink.Commit(&reason)) {
        if (error) *error = "The coordinates could not be written to " + file.string() + ".";
        return {};
    }
    return file.string();
}

// ---------------------------------------------------------------- profiles

void PCAFrame::AddProfilesWithUndo(std::vector<script::KProgram> programs, bool) {
    // Common end of the commands that make new profiles from programs. Undefined programs and
    // profiles the window does not accept are skipped one by one, so the rest of a batch still
    // goes in.
    if (subset_.IsEmpty() || !subset_.GetVariable()) return;
    ActionList actions;
    // These pointers are held while further profiles are added and are used only after the loop,
    // so AddProfile must not move items it has already returned.
    std::vector<CurveItem*> added;
    // Set while the profiles go in one at a time and cleared before the single Refresh at the end.
    busy_ = true;
    for (script::KProgram& program : programs) {
        if (!program.IsDefined()) continue;
        CurveItem* item = AddProfile(CurveItem(program, NextProfileColour(), false), rows_);
        if (!item) continue;
        added.push_back(item);
        actions.push_back(std::make_shared<session::AddAnaViewCurveAction>(*item, rows_, this, subset_.GetVariable(),
                                                                           static_cast<std::uint32_t>(kViewKind)));
    }
    busy_ = false;
    if (!added.empty()) {
        // The session is given the same list, so this call must come before the list is moved into
        // the one action that is recorded.
        session_.AddCurvePrograms(added, actions);
        session_.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
    }
    Refresh();
}

void PCAFrame::StatisticsProfile() {
    if (subset_.IsEmpty() || !subset_.GetVariable()) return;
    // A statistic of each column for profiles along the rows, as in the plot windows.
    StatWizardSheet wizard(session_, layer_ ? layerName_ : std::string(), subset_.GetName(), this, rows_ ? 1 : 0,
                           false, false);
    // An accepted wizard can still come back without an expression; that counts as a cancel.
    if (wizard.exec() != QDialog::Accepted || wizard.Expression().empty()) return;
    DebugStream() << wizard.Expression() << '\n';
    script::KProgram program = session_.NewProgram();
    try {
        program.SetSource(wizard.Expression());
    } catch (const std::exception& e) {
        WarnBox(e.what());
        return;
    }
    // The program is run before it is added, so one that fails leaves neither a profile nor an
    // undo step.
    if (!session_.RunProfileProgram(program)) return;
    AddProfilesWithUndo({program}, false);
}

void PCAFrame::PlotSelection() {
    // Takes the session's current layer, unlike PlotAveragedSelection, which works on the layer
    // this window was made from.
    script::VariableRecord* layer = session_.CurrentLayerVariable();
    if (subset_.IsEmpty() || !subset_.GetVariable() || !layer) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Declared outside the try block, so programs made before an exception are still added; the
    // exception itself only goes to the debug stream.
    std::vector<script::KProgram> programs;
    try {
        session_.MakeEntryPrograms(programs, *layer, *subset_.GetVariable(), rows_);
    } catch (const std::exception& e) {
        DebugStream() << "PCA plot selection: " << e.what() << '\n';
    }
    AddProfilesWithUndo(std::move(programs), false);
    QApplication::restoreOverrideCursor();
}

void PCAFrame::PlotAveragedSelection() {
    if (!layer_ || subset_.IsEmpty() || !subset_.GetVariable()) return;
    script::KProgram program;
    session_.MakeAverageProgram(program, *layer_, *subset_.GetVariable(), rows_);
    // If no average could be made the program stays undefined, and the command ends quietly.
    if (!program.IsDefined()) return;
    AddProfilesWithUndo({program}, false);
}

void PCAFrame::ShowStoredProfiles() {
    // The pool of the profiles this window can project: those over its characters.
    session::CurveList& pool = session_.NamedCurves(!rows_);
    if (pool.Empty()) {
        WarnBox("There are no stored profiles.");
        return;
    }
    ShowBothPoolCurves dialog(pool, nullptr, this);
    if (dialog.exec() != QDialog::Accepted) return;
    ActionList actions;
    std::vector<CurveItem*> added;
    busy_ = true;
    for (const CurveItem& chosen : dialog.result.Items()) {
        // The window gets a copy, and the pool's own item stays as it is.
        CurveItem copy = chosen;
        CurveItem* item = AddProfile(copy, rows_);
        if (!item) continue;
        // Marks the copy as coming from the pool, so that StoreSelectedProfile refuses to store it
        // again. The mark is set before the undo action is built from the item.
        item->SetStored(true);
        added.push_back(item);
        actions.push_back(std::make_shared<session::AddAnaViewCurveAction>(*item, rows_, this, subset_.GetVariable(),
                                                                           static_cast<std::uint32_t>(kViewKind)));
    }
    busy_ = false;
    if (!added.empty()) {
        session_.AddCurvePrograms(added, actions);
        session_.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
    }
    Refresh();
}

void PCAFrame::AddNewProfiles() {
    if (subset_.IsEmpty() || !subset_.GetVariable()) return;
    // The window projects profiles over its characters: one value per column for an analysis of rows.
    VectorSheet sheet(!rows_, -1, session_, &subset_, layerName_, "Add New Profile", this);
    if (sheet.exec() != QDialog::Accepted) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AddProfilesWithUndo(sheet.programs, false);
    QApplication::restoreOverrideCursor();
}

void PCAFrame::EditProfileSet() {
    EditCurveDlg dialog(session_, &profiles_, nullptr, this, false, kViewKind, &subset_, this);
    dialog.exec();
    // The dialog's actions are recorded whichever way it was closed; only an empty list leaves no
    // undo step.
    if (!dialog.actions.empty())
        session_.RecordAction(std::make_shared<session::ImplicitAction>(std::move(dialog.actions)));
    // The set may have changed in the dialog, so the projections are marked as out of date before
    // the refresh.
    projectionsValid_ = false;
    Refresh();
}

void PCAFrame::StoreSelectedProfile() {
    if (!selectedProfile_) return;
    if (selectedProfile_->IsStored()) {
        WarnBox("The current profile is already in the pool.");
        return;
    }
    // A profile in this window runs over the axis that was not analysed: for an analysis of rows
    // it has one value per column, so overRows is false.
    const bool overRows = !rows_;
    const std::string proposal = StoreCurveDlg::ProposedName(session_);
    StoreCurveDlg dialog(proposal, *selectedProfile_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        session_.InstallCurve(dialog.name, *selectedProfile_, overRows);
    } catch (const std::exception& e) {
        WarnBox(e.what());
        return;
    }
    // Reached only after the installation succeeded. A cancelled or failed attempt leaves the
    // profile unmarked, so it can be stored later.
    selectedProfile_->SetStored(true);
    if (host_) host_->RefreshBars(this);
}

void PCAFrame::DeleteProfile(CurveItem& profile) {
    ActionList actions;
    // The reference may point into the window's own set, as it does when OnCommand passes the
    // selected profile. The undo action and the removal therefore use this copy, which stays valid
    // whatever happens to the original.
    const CurveItem copy = profile;
    session_.DeleteCurveProgram(profile, actions);
    actions.push_back(std::make_shared<session::DeleteAnaViewCurveAction>(copy, rows_, this, subset_.GetVariable(),
                                                                          static_cast<std::uint32_t>(kViewKind)));
    RemoveProfile(copy, rows_);
    Refresh();
    // Recorded last, with the session's actions and the window's own in one step, so undo brings
    // both back together.
    session_.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
}
