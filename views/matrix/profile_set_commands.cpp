// The profile commands of the data-matrix window that reach beyond it: the profile-set editor, a profile
// sent to a plot window or turned into a selection query, the profile list's context menu and the
// statistics wizard. Each change is one undoable step of the session.
#include <QMenu>
#include <QPointer>
#include <filesystem>
#include <memory>

#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "dialogs/curve_list_box.h"
#include "dialogs/entries/profile_dialogs.h"
#include "foundation/byte_sink.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/action_manager.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/table_info.h"
#include "views/matrix/curves_view.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/profile_values.h"
#include "views/matrix/right_top_view.h"
#include "views/matrix/side_panes.h"

using session::ActionList;
using session::CurveItem;
using session::ImplicitAction;
using session::kMainViewKind;

namespace views {

// The dialog works directly on the subset's two profile lists and collects its changes in
// dialog.actions. Whether there is anything to undo is judged by that list, not by how the dialog
// was closed.
bool KDendrFrame::EditProfileSet() {
    if (subset_.IsEmpty() || !side_) return false;
    EditCurveDlg dialog(session_, &subset_.GetCurves(false), &subset_.GetCurves(true), this, true,
                        kMainViewKind, &subset_, this);
    dialog.exec();
    // The dialog changed the lists while it was open: the panes that show them are laid out again.
    LayoutPanes();
    for (QWidget* pane : {static_cast<QWidget*>(side_->rowList), static_cast<QWidget*>(side_->rowCurves),
                          static_cast<QWidget*>(side_->rightTop), static_cast<QWidget*>(side_->colCurves)})
        if (pane) pane->update();
    // This check comes after the repaint, so the panes are brought up to date even when no step is
    // recorded.
    if (dialog.actions.empty()) return false;
    session_.RecordAction(std::make_shared<ImplicitAction>(dialog.actions));
    RefreshProfileList(true);
    RefreshProfileList(false);
    return true;
}

// The host does the work and fills actions with what it changed. The step is recorded whenever
// there are actions, independently of the returned flag, so a partial change can still be undone.
bool KDendrFrame::ProfileToPlotView(CurveItem* item, bool rows) {
    if (!item || !item->GetProgram().IsDefined() || !host_) return false;
    ActionList actions;
    const bool added = host_->AddProfileToPlotView(subset_, *item, rows, actions);
    if (!actions.empty()) session_.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
    return added;
}

// Nothing is recorded here; the host gets the profile and its axis and its answer is passed on.
bool KDendrFrame::ProfileToQuery(CurveItem* item, bool rows) {
    if (!item || !item->GetProgram().IsDefined() || !host_) return false;
    return host_->ProfileToQuery(*item, rows);
}

// Runs the wizard, turns its expression into a program and adds the result as a profile once the
// program has run. Cancelling or an expression that does not parse returns false and adds nothing.
bool KDendrFrame::RunStatisticsWizard() {
    const std::string layer = layerVariable_ ? layerVariable_->name : std::string();
    const std::string subset = subset_.IsEmpty() ? std::string() : subset_.GetName();
    StatWizardSheet wizard(session_, layer, subset, this, 0, true, false);
    if (wizard.exec() != QDialog::Accepted) return false;
    script::KProgram program = session_.NewProgram();
    try {
        // SetSource throws on a bad expression; the message is shown here so that the exception
        // does not travel on into the event loop.
        program.SetSource(wizard.Expression());
    } catch (const std::exception& e) {
        session_.ShowMessage(ArgMessageBox(e.what(), message_box::Ok | message_box::IconWarning));
        return false;
    }
    // A statistic of each row is one value per row: a profile of the row list.
    const bool rows = wizard.Orientation() == 0;
    // The host receives take as a callback and may call it after this window is gone. The guarded
    // pointer turns null then, and program and rows are captured by value because the locals will
    // have ended.
    QPointer<KDendrFrame> self(this);
    auto take = [self, program, rows](bool ran) {
        if (!ran || !self) return;
        // The result is the profile the person reads next: at the pointer, in the Data tab, in a file.
        if (CurveItem* added =
                self->AddProfileWithUndo(CurveItem(program, self->NextProfileColour(rows), false), rows))
            self->SelectProfile(added, rows);
    };
    // Without a host the session runs the program at once, and take is called directly with the
    // outcome.
    if (!host_) {
        const bool ran = session_.RunProfileProgram(program);
        take(ran);
        return ran;
    }
    return host_->RunProfileProgram(program, take);
}

namespace {

// The pointers refer to the list's own items and own nothing, so they are to be used before the
// list changes. A null list gives no profiles.
std::vector<const CurveItem*> ProfilesOf(const session::CurveList* list) {
    std::vector<const CurveItem*> out;
    if (list)
        for (const CurveItem& item : list->Items())
            out.push_back(&item);
    return out;
}

} // namespace

// The axis of the selected profile decides everything: table, entries, selection and profile list
// must all come from the same axis, or entry numbers would be looked up in the wrong table.
std::string KDendrFrame::ProfileValuesText() const {
    const bool rowAxis = SelectedProfileOnRowAxis();
    const session::KTableInfo* table = session_.GetTableInfoConst(DataAxis(rowAxis));
    if (!table) return {};
    return ProfileValuesTable(*table, rowAxis ? rowEntries_ : colEntries_,
                              session_.GetSelectionConst(DataAxis(rowAxis)),
                              ProfilesOf(ProfileList(rowAxis)));
}

std::string KDendrFrame::CurrentProfileValues(bool rowAxis) const {
    const auto& entries = rowAxis ? rowEntries_ : colEntries_;
    // The current row or column is a position in the shown order, not an entry number; entries
    // translates it. A negative or outdated position gives empty text.
    const int current = rowAxis ? source_.currentRow : source_.currentCol;
    if (current < 0 || current >= static_cast<int>(entries.size())) return {};
    return ProfileValuesOf(entries[static_cast<std::size_t>(current)], ProfilesOf(ProfileList(rowAxis)));
}

// Needs a selected profile, since ProfileValuesText takes its axis from it. Returns true only
// after the file is committed; a cancelled dialog returns false without a message.
bool KDendrFrame::SaveProfileValues() {
    if (!GetSelectedProfile()) return false;
    platform::qt::FileDialogRequest request;
    request.save = true;
    request.title = "Save Profile Values";
    request.initialName = (subset_.IsEmpty() ? std::string("Profiles") : subset_.GetName()) + " profiles.txt";
    request.filter = "Tab Delimited Text Files (*.TXT)|*.TXT|All (*.*)|*.*||";
    request.defaultExtension = "TXT";
    request.mustExist = false;
    const auto chosen = platform::qt::RunFileDialog(this, request);
    if (!chosen || chosen->files.empty()) return false;
    const std::filesystem::path path = platform::qt::WithDefaultExtension(chosen->files.front(), "TXT");
    const std::string text = ProfileValuesText();
    // Through a temporary file beside the target: an old file is replaced only by a complete one.
    FileByteSink sink(path);
    std::string error;
    // The order matters: Commit is reached only after the whole text was written, so a failed
    // write leaves the target alone.
    const bool written = sink.IsOpen() && sink.Write(text.data(), text.size()) && sink.Commit(&error);
    if (!written) {
        // Only Commit fills error; a failure to open or write has to be fetched from the sink.
        if (error.empty()) error = sink.LastError();
        session_.ShowMessage(
            ArgMessageBox("The values could not be written to " + path.string() + ": " + error,
                          message_box::Ok | message_box::IconWarning));
        return false;
    }
    return true;
}

// The point is in the coordinates of the list's viewport, as itemAt expects. Over empty space
// there is no menu and the result is null. The caller must have checked side_.
std::unique_ptr<QMenu> KDendrFrame::BuildProfileListMenu(bool rowAxis, QPoint local) {
    CurveListBox* list = rowAxis ? side_->rowList : side_->colList;
    QListWidgetItem* under = list->itemAt(local);
    CurveItem* item = under ? list->ItemAt(list->row(under)) : nullptr;
    if (!item) return nullptr;
    // The menu acts on the profile under the pointer: its list becomes the active one.
    SelectProfile(item, rowAxis);
    // The list is the Qt parent, but the returned pointer owns the menu, which must therefore be
    // destroyed before the list.
    auto menu = std::make_unique<QMenu>(list);
    menu->setObjectName("ProfileListMenu");
    // An id of 0 stands for a separator; the other ids travel in the action's data and object
    // name.
    const std::pair<int, const char*> items[] = {{10013, "Delete Profile"},
                                                 {10026, "Edit Profile"},
                                                 {0, nullptr},
                                                 {10029, "Sort From Profile"},
                                                 {33522, "Query from Profile..."},
                                                 {10027, "Store Profile"},
                                                 {10028, "Plot View"},
                                                 {kSaveProfileValuesId, "Save Values..."}};
    for (const auto& [id, text] : items) {
        if (id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(text);
        a->setData(id);
        a->setObjectName(QString::number(id));
        // Asked after SelectProfile above, so the answer is for the profile under the pointer and
        // not the one selected before.
        a->setEnabled(IsProfileCommandEnabled(id));
    }
    return menu;
}

void KDendrFrame::ShowProfileListMenu(bool rowAxis, QPoint local) {
    if (!side_) return;
    CurveListBox* list = rowAxis ? side_->rowList : side_->colList;
    // The menu lives until the end of this statement, so TrackProfileMenu has to finish with it
    // before returning.
    if (std::unique_ptr<QMenu> menu = BuildProfileListMenu(rowAxis, local))
        TrackProfileMenu(*menu, list->viewport()->mapToGlobal(local));
}

} // namespace views
