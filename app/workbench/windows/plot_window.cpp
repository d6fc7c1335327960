// Only the active plot window renders its picture again; the frame follows the MDI area's activation so
// that covered plot windows cost nothing while the session changes.
#include "app/workbench/windows/plot_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>

#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/windows/plot_docking_bars.h"
#include "app/workbench/windows/plot_frame.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "session/session.h"
#include "query/ui/query_builder_window.h"
#include "views/plots/lfc_dialogs.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_wizard.h"
#include "dialogs/combo_fillers.h"

namespace frame {

// Creates plot windows, ties them to the main frame, and saves and restores them with the window
// layout. CreatePlotWindow is the common path: the factory set by RegisterPlotWindows and
// ReadPlotWindow both use it, while the wizard and the fold-change export ask OpenPlotView. Each
// window gets a PlotWindowHost, through which its refreshes and selection changes reach the frame.
// A refresh attaches the shared plot bars only when its plot is in front, so a covered window does
// not take them from the active one.
void PlotViewHost::Refreshed() {
    if (IsInFront(plot_)) AttachPlotBars(&plot_);
}

// The frame:: prefix in the call is needed: without it the name would find this member, which
// hides the free function. The query selections are refreshed last, so that they follow the
// toggled entries.
void PlotViewHost::ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) {
    // Profiles over the rows run along the columns, so their entries are columns.
    frame::ToggleEntries(frame_, !rows, entries);
    RefreshQuerySelections(frame_);
}

void PlotViewHost::ClearSelections() {
    frame_.RunCommand(32903);
}

namespace {

// Joins the two directions: the plot calls the frame through PlotViewHost, and the frame drives
// the plot through frame::PlotFrame, which is a different class from views::PlotFrame.
class PlotWindowHost : public PlotViewHost, public PlotFrame {
public:
    PlotWindowHost(CMainFrame& frame, views::PlotFrame& plot) : PlotViewHost(frame, plot) {}

    // frame::PlotFrame
    session::Updateable& View() override { return plot_; }
    void AddProfile(const session::CurveItem& profile, session::ActionList& actions) override {
        plot_.AddProfile(profile, actions);
    }
    void SetPlotType(int kind) override {
        plot_.SetPlotType(kind);
        plot_.Refresh();
    }
};

} // namespace

views::PlotFrame* CreatePlotWindow(CMainFrame& frame, const session::KSubsetAccess& subset, bool rows) {
    // Callers must test for null, as a subset without a variable is refused as well as an empty
    // one.
    if (subset.IsEmpty() || !subset.GetVariable()) return nullptr;
    auto* plot = new views::PlotFrame(subset, frame.GetSession(), rows);
    // Qt deletes the plot when it closes, so a pointer kept elsewhere can go stale.
    plot->setAttribute(Qt::WA_DeleteOnClose);
    auto host = std::make_unique<PlotWindowHost>(frame, *plot);
    // The plot takes ownership of the host, which holds plain references to the plot and the
    // frame.
    plot->SetHost(std::move(host));
    auto* window = new PlotToolbarFrame(plot);
    // Toolbars get their default layout only when the set has none defined yet, which keeps an
    // existing arrangement.
    if (KToolBarSet* set = window->Set(); set && !set->IsDefined()) window->ResetToolBars();
    frame.AddChild(window);
    return plot;
}

void WritePlotWindows(XmlWriter& writer, const session::KSubsetAccess& subset) {
    XmlWriteNode plots(writer, "Plots");
    for (session::Updateable* view : subset.GetViews()) {
        // The subset may list views of other kinds; these are skipped and leave no element.
        auto* plot = dynamic_cast<views::PlotFrame*>(view);
        if (!plot) continue;
        XmlWriteNode node(writer, "Plot");
        node.WriteAttribute("Row", plot->IsRows());
        plot->WriteState(writer);
    }
}

QMdiSubWindow* ReadPlotWindow(CMainFrame& frame, const session::KSubsetAccess& subset, XmlReader& reader,
                              bool& focus, bool& minimized) {
    XmlReadNode node(reader, "Plot");
    // Profiles over the rows are assumed unless the attribute says otherwise.
    bool rows = true;
    reader.ReadAttribute("Row", rows);
    views::PlotFrame* plot = CreatePlotWindow(frame, subset, rows);
    if (!plot) return nullptr;
    // CreatePlotWindow does not do this itself. The subset's list is where script functions and
    // WritePlotWindows look for the window.
    subset.AddView(plot);
    try {
        focus = plot->ReadState(reader);
    } catch (const std::exception& e) {
        // The window stays, with what of its state did read; the reader tells the rest.
        reader.Error(e.what());
    }
    KToolBarFrameMessClass* window = ChildFrameOf(plot);
    if (window) window->ApplyStoredPlacement();
    // A plot without a child frame counts as not minimized.
    minimized = window && window->StoredMinimized();
    plot->Refresh();
    return SubWindowOf(plot);
}

void RegisterPlotWindows() {
    RegisterKindMenu(kPlotMenuId, PlotMenu());
    SetPlotWindowFactory(
        [](CMainFrame& frame, const session::KSubsetAccess& subset, bool rows) -> PlotFrame* {
            views::PlotFrame* plot = CreatePlotWindow(frame, subset, rows);
            // The static_cast holds because CreatePlotWindow gives every plot a PlotWindowHost;
            // another host type there would break it.
            return plot ? static_cast<PlotWindowHost*>(plot->Host()) : nullptr;
        });
    // The fold-change dialogs live with the plots; the query builder reaches them through its hook.
    quon::QueryLeafEditors().foldChange = views::EditFoldChange;
    quon::QueryLeafEditors().foldChangeViewer = [](QWidget* parent, session::Session& session, bool isRow,
                                                   script::VariableRecord* layer, script::VariableRecord* subset) {
        views::VisualizeFoldChange(parent, session, isRow, layer, subset);
    };
    views::LfcExportToPlot() = [](const session::KSubsetAccess& subset, bool plotRows,
                                  const session::CurveItem& first, const session::CurveItem& second,
                                  session::ActionList& actions) {
        CMainFrame* frame = GetMainFrame();
        if (!frame) return false;
        // The subset's plot window of that axis when it has one, else a new one.
        views::PlotFrame* plot = nullptr;
        // Takes the first match in list order when several windows show that axis.
        for (session::Updateable* view : subset.GetViews())
            if (auto* p = dynamic_cast<views::PlotFrame*>(view); p && p->IsRows() == plotRows) {
                plot = p;
                break;
            }
        if (!plot) {
            PlotFrame* opened = OpenPlotView(*frame, subset, plotRows);
            // Stays null when no window could be opened, and the export then reports false without
            // adding profiles.
            plot = opened ? dynamic_cast<views::PlotFrame*>(&opened->View()) : nullptr;
        }
        if (!plot) return false;
        views::ExportLfcProfiles(*plot, first, second, actions);
        return true;
    };
}

bool RunPlotWizard(CMainFrame& frame) {
    session::Session& session = frame.GetSession();
    views::PlotWizardSheet sheet(session, session.CurrentSubsetVariable(), session.CurrentLayerVariable(), &frame);
    // Cancelling returns before any window is opened.
    if (sheet.exec() != QDialog::Accepted) return false;
    session::KSubsetAccess* subset = GetSelectedSubset(sheet.type, 1069);
    if (!subset) return false;
    PlotFrame* opened = OpenPlotView(frame, *subset, sheet.type->Rows());
    auto* plot = opened ? dynamic_cast<views::PlotFrame*>(&opened->View()) : nullptr;
    if (!plot) return false;
    // The sheet is still alive after exec and holds the choices, which are applied only once the
    // window exists.
    sheet.Apply(*plot);
    return true;
}

} // namespace frame
