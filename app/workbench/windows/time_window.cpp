// A time analysis window is its subset's analysis view of kind 4 in its direction. It lives in the plot
// windows' toolbar set, so the plot bars and commands serve it; its frame element in the window layout
// carries the plot's state and its layer.
#include "app/workbench/windows/time_window.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <sstream>

#include "analysis/multivariate/time_analysis.h"
#include "analysis/multivariate/ui/time_ana_calc_dlg.h"
#include "analysis/multivariate/ui/time_ana_frame.h"
#include "app/workbench/commands/analysis_commands.h"
#include "app/workbench/windows/analysis_windows.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/windows/plot_docking_bars.h"
#include "app/workbench/windows/plot_window.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "script/core/type.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "script/core/view_kind_registry.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

using session::KSubsetAccess;
using session::Session;
using session::Updateable;

namespace frame {

namespace {

class TimeToolbarFrame : public PlotToolbarFrame {
public:
    explicit TimeToolbarFrame(TimeAnaFrame* time) : PlotToolbarFrame(time), time_(time) {}
    void WriteState(XmlWriter& writer) const override {
        if (time_) time_->WriteState(writer);
    }
    bool ReadState(XmlReader& reader) override { return time_ ? time_->ReadState(reader) : ReadWindowState(reader); }

private:
    QPointer<TimeAnaFrame> time_;
};

// A stored layout hands the subset; a result of another layer hands the layer, and an open window of
// the current subset (else of any) moves to it.
Updateable* TimeWindowFactory(bool rows, script::VariableRecord* variable, Session* session, MainFrame* mainFrame) {
    auto* frame = dynamic_cast<CMainFrame*>(mainFrame);
    if (!frame || !session || !variable) return nullptr;
    if (const KSubsetAccess* subset = HeldSubset(*session, variable)) return OpenTimeWindow(*frame, *subset, nullptr, rows);
    return MoveOpenWindowToLayer(TimeAnalysis::kTypeId, rows, variable, *session);
}

std::string TimeProgramText(const script::KProgram& p) {
    std::ostringstream os;
    os << p;
    return script::KProgram::StripCommandEnd(os.str());
}

} // namespace

TimeAnaFrame* TimeInSubWindow(const QWidget* sub) {
    const auto* mdi = qobject_cast<const QMdiSubWindow*>(sub);
    QWidget* w = mdi ? mdi->widget() : nullptr;
    if (auto* window = dynamic_cast<PlotToolbarFrame*>(w)) return dynamic_cast<TimeAnaFrame*>(&window->Plot());
    return nullptr;
}

TimeAnaFrame* OpenTimeWindow(CMainFrame& frame, const KSubsetAccess& subset, script::VariableRecord* layer,
                             bool rows) {
    if (subset.IsEmpty() || !subset.GetVariable()) return nullptr;
    if (auto* open = dynamic_cast<TimeAnaFrame*>(subset.FindAnalysisView(TimeAnalysis::kTypeId, rows))) {
        if (layer && layer != open->LayerVariable()) {
            session::ActionList dropped;
            open->SetLayer(layer, dropped);
        }
        open->Activate();
        return open;
    }
    auto* time = new TimeAnaFrame(rows, subset, layer, frame.GetSession());
    time->SetHost(std::make_unique<PlotViewHost>(frame, *time));
    auto* window = new TimeToolbarFrame(time);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (KToolBarSet* set = window->Set(); set && !set->IsDefined()) window->ResetToolBars();
    subset.AddAnalysisView(TimeAnalysis::kTypeId, rows, time);
    QMdiSubWindow* sub = window->Open(frame);
    if (sub) sub->show();
    // The profiles of the layer; making the window is no step of its own to undo.
    session::ActionList dropped;
    time->SetLayer(layer, dropped);
    time->Activate();
    return time;
}

void RegisterTimeWindows() {
    RegisterAnalysisWindows(TimeAnalysis::kTypeId, TimeWindowFactory, OpenTimeWindow);
}

bool RunTimeAnalysisCommand(CMainFrame& frame) {
    Session& session = frame.GetSession();
    script::VariableRecord* subset = session.CurrentSubsetVariable();
    if (!subset) {
        const KSubsetAccess* complete = session.CompleteSet();
        subset = complete && !complete->IsEmpty() ? complete->GetVariable() : nullptr;
    }
    // Without a current layer the dialog opens all the same, its layer left to choose.
    script::VariableRecord* layer = session.CurrentLayerVariable();
    if (!subset) return false;
    TimeAnaCalcDlg dialog(true, session, subset->name, layer ? layer->name : std::string(), &frame);
    if (dialog.exec() != QDialog::Accepted) return false;
    return RunAnalysis(frame, dialog);
}

bool StartPatternTimeAnalysis(CMainFrame& frame, const script::KProgram& pattern, const KSubsetAccess& subset,
                              script::VariableRecord* layer, bool rows) {
    if (subset.IsEmpty() || !subset.GetVariable() || !layer || !pattern.IsDefined()) return false;
    TimeAnaMaker maker(rows);
    maker.subsetChoice = subset.GetVariable();
    maker.layerChoice = layer;
    maker.patternText = TimeProgramText(pattern);
    return RunAnalysis(frame, maker);
}

bool HandleTimeCommand(CMainFrame& frame, int id) {
    if (id != 698) return false;
    RunTimeAnalysisCommand(frame);
    return true;
}

} // namespace frame
