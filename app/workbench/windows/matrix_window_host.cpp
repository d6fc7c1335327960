#include "app/workbench/windows/matrix_window_host.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <sstream>

#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/windows/dendrogram_follow_up.h"
#include "app/workbench/commands/entry_scripts.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/commands/layer_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/commands/profile_commands.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/commands/selection_report.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/session.h"
#include "session/subset.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_host.h"

using session::ActionList;
using session::CurveItem;
using session::Groups;
using session::KSubsetAccess;
using session::Subset;

namespace frame {

namespace {

class Host : public QObject, public views::KDendrFrameHost {
public:
    explicit Host(CMainFrame& frame) : QObject(&frame), frame_(frame) { setObjectName("MatrixWindowHost"); }

    bool IsBusy() const override { return frame_.Calculations().IsBusy(); }
    void CloseWindow(QWidget& view) override { CloseWindowOf(view); }
    bool RunCommandProgram(const script::KProgram& program) override {
        // Through its printed text, as the session will store and read it back.
        std::ostringstream text;
        program.Print(text);
        return frame_.Calculations().RunCommand(text.str());
    }
    bool RunProfileProgram(const script::KProgram& program, std::function<void(bool)> done) override {
        return frame_.Calculations().RunDetachedProgram(program, std::move(done));
    }
    void RefreshQuerySelections() override { frame::RefreshQuerySelections(frame_); }
    void SessionChanged() override { frame_.RefreshSessionState(); }
    void RunFrameCommand(int id) override { frame_.RunCommand(id); }
    session::MatrixRepr* SharedGraphics() override { return &frame_.Graphics(); }
    views::CommandUpdate FrameCommandUpdate(int id) const override {
        const CommandState s = EvaluateUpdateRule(id, frame_.CurrentState());
        return {s.enabled, s.checkable, s.checked};
    }
    void BranchToSubset(bool rows, const DendroNode& branch, KSubsetAccess& parent,
                        script::VariableRecord* layer) override {
        if (rows)
            BranchToRowSubset(frame_, branch, parent, layer);
        else
            BranchToColumnSubset(frame_, branch, parent, layer);
    }
    void ClipDendrogram(script::VariableRecord* layer, KSubsetAccess& subset) override {
        frame::ClipDendrogram(frame_, layer, subset);
    }
    void BootstrapAnalysis(bool rows, script::VariableRecord* layer, KSubsetAccess& subset) override {
        frame::BootstrapAnalysis(frame_, rows, layer, subset);
    }
    void EuclideanAnalysis(bool rows, script::VariableRecord* layer, KSubsetAccess& subset) override {
        frame::EuclideanAnalysis(frame_, rows, layer, subset);
    }
    void EditEntry(bool rows, int entry) override {
        if (entry >= 0) EditEntryWithDialog(frame_, rows, static_cast<std::uint32_t>(entry));
    }
    void ClipLayer(bool values, float lower, float upper) override {
        if (values)
            frame_.Layers().OpenClipValueDialog(lower, upper);
        else
            frame_.Layers().OpenClipErrorDialog(lower, upper);
    }
    void StatisticsReport(bool rows, KSubsetAccess& subset,
                          const std::vector<std::int32_t>& entries) override {
        Groups* groups = frame_.GetSession().GetCurrentGroups(rows);
        if (!groups || subset.IsEmpty()) return;
        const Subset& s = subset.GetSubset();
        const std::vector<std::uint32_t>& population = rows ? s.Rows().Entries() : s.Columns().Entries();
        const std::vector<std::uint32_t> chosen(entries.begin(), entries.end());
        const script::VariableRecord* owner = groups->owner;
        const SelectionReport report = BuildSelectionReport(owner ? owner->name : groups->Name(),
                                                            owner ? owner->hiddenComment : std::string(),
                                                            subset.GetName(), population, *groups, chosen);
        if (report.allSelected)
            platform::qt::ShowBox(
                &frame_, "The number of items meeting the criterion equals the total number of items.",
                message_box::Ok);
        ShowSelectionReport(frame_, report);
    }
    QWidget* MainWindow() override { return &frame_; }
    bool AddProfileToPlotView(KSubsetAccess& subset, const CurveItem& profile, bool rows,
                              ActionList& actions) override {
        return frame::AddProfileToPlotView(frame_, subset, profile, rows, actions);
    }
    bool ProfileToQuery(const CurveItem& profile, bool rows) override {
        return frame::ProfileToQuery(frame_, profile, rows);
    }

private:
    CMainFrame& frame_;
};

} // namespace

views::KDendrFrameHost& MatrixWindowHost(CMainFrame& frame) {
    if (auto* host = frame.findChild<Host*>("MatrixWindowHost", Qt::FindDirectChildrenOnly)) return *host;
    return *new Host(frame);
}

views::KDendrFrame* ActiveMatrixWindow(const CMainFrame& frame) {
    QMdiArea* mdi = frame.MdiClient();
    return MatrixInSubWindow(mdi ? mdi->currentSubWindow() : nullptr);
}

} // namespace frame
