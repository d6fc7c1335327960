// The plot window's profile commands: profiles made of the selection, of the vector sheet, of the stored
// profiles and of the statistics wizard, each set of them one undo step; the profile-set editor; storing
// the current profile and sorting the subset by it.
#include <QApplication>
#include <QDialog>
#include <sstream>

#include "dialogs/entries/profile_dialogs.h"
#include "dialogs/entries/vector_sheet.h"
#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "script/core/variable_record.h"
#include "session/action_manager.h"
#include "session/curve_list.h"
#include "session/selection.h"
#include "session/session.h"
#include "views/plots/plot_frame.h"

using session::ActionList;
using session::CurveItem;
using session::ImplicitAction;

namespace views {

namespace {

struct PlotWaitCursor {
    PlotWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~PlotWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

bool PlotFrame::AddProfilesAsOneStep(const std::vector<script::KProgram>& programs, ColorRef firstColour,
                                     bool stored) {
    ActionList actions;
    {
        PlotWaitCursor wait;
        // One refresh at the end, not one per profile.
        SetRefreshSuppressed(true);
        bool first = true;
        for (const script::KProgram& program : programs) {
            if (!program.IsDefined()) continue;
            const ColorRef colour = first && firstColour.Value() != 0 ? firstColour : NextProfileColour();
            first = false;
            CurveItem item(program, static_cast<std::int32_t>(colour.Value()), stored);
            AddProfile(item, actions);
        }
        SetRefreshSuppressed(false);
    }
    DropPicture();
    Refresh();
    if (actions.empty()) return false;
    session_.RecordAction(std::make_shared<ImplicitAction>(std::move(actions)));
    return true;
}

bool PlotFrame::PlotSelection(bool averaged) {
    script::VariableRecord* layer = session_.CurrentLayerVariable();
    script::VariableRecord* subset = SubsetVariable();
    if (!layer || !subset) return false;
    if (!layer->content.value) throw KError("Accessing undefined reference!");
    // The plot's profiles run along its x entries: a row profile is a selected row over the columns.
    const bool entryRows = settings_.rows;
    session::KSelection* selection = session_.GetSelection(entryRows);
    if (!selection || !selection->HasSelected()) {
        platform::qt::ShowBox(this, LoadResString(154), message_box::Ok);
        return false;
    }
    std::vector<script::KProgram> programs;
    if (averaged) {
        script::KProgram program;
        session_.MakeAverageProgram(program, *layer, *subset, entryRows);
        if (program.IsDefined()) programs.push_back(program);
    } else {
        session_.MakeEntryPrograms(programs, *layer, *subset, entryRows);
    }
    return AddProfilesAsOneStep(programs, ColorRef(), false);
}

bool PlotFrame::AddNewProfiles() {
    const script::VariableRecord* layer = session_.CurrentLayerVariable();
    // The sheet's row flag is set for vectors with one value per row: the profiles of a plot of columns.
    VectorSheet sheet(!settings_.rows, -1, session_, &subset_, layer ? layer->name : std::string(),
                      QString::fromStdString(LoadResString(140)), this);
    if (sheet.exec() != QDialog::Accepted || sheet.programs.empty()) return false;
    return AddProfilesAsOneStep(sheet.programs, sheet.Panel()->GetColour(), false);
}

bool PlotFrame::ShowStoredProfiles() {
    // The pool of the profiles this plot draws: one value per x entry.
    ShowBothPoolCurves dialog(session_.NamedCurves(!settings_.rows), nullptr, this);
    if (dialog.exec() != QDialog::Accepted || dialog.result.Size() == 0) return false;
    std::vector<script::KProgram> programs;
    for (const CurveItem& item : dialog.result.Items()) programs.push_back(item.GetProgram());
    return AddProfilesAsOneStep(programs, ColorRef(), true);
}

bool PlotFrame::EditProfileSet() {
    // The plot's one list; the undo steps name this window.
    EditCurveDlg dialog(session_, profiles_, !settings_.rows, 0, &subset_, this, true, this, true);
    dialog.exec();
    DropPicture();
    Refresh();
    if (dialog.actions.empty()) return false;
    session_.RecordAction(std::make_shared<ImplicitAction>(dialog.actions));
    return true;
}

bool PlotFrame::StoreCurrentProfile() {
    CurveItem* profile = settings_.currentProfile;
    if (!profile) {
        platform::qt::ShowBox(this, "Please, select a profile.", message_box::Ok);
        return false;
    }
    return StoreProfile(*profile);
}

bool PlotFrame::StoreProfile(CurveItem& profile) {
    const bool listRows = !settings_.rows;
    if (profile.IsStored()) {
        platform::qt::ShowBox(this, LoadResString(149), message_box::Ok);
        return false;
    }
    const std::string proposal = StoreCurveDlg::ProposedName(session_);
    StoreCurveDlg store(proposal, profile, this);
    if (store.exec() != QDialog::Accepted || store.name.empty()) return false;
    try {
        session_.InstallCurve(store.name, profile, listRows);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
        return false;
    }
    profile.SetStored(true);
    Refresh();
    return true;
}

bool PlotFrame::SortSubsetByCurrent() {
    CurveItem* profile = settings_.currentProfile;
    script::VariableRecord* subset = SubsetVariable();
    if (!profile || !subset) return false;
    // The x entries take the order of the profile's values.
    script::KProgram program = profile->GetProgram();
    if (!session_.ArrangeSubset(*subset, program, !settings_.rows, false)) return false;
    InvalidateAll();
    DropPicture();
    Refresh();
    return true;
}

} // namespace views
