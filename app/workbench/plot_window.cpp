// Only the active plot window renders its picture again; the frame follows the MDI area's activation so
// that covered plot windows cost nothing while the session changes.
#include "app/workbench/plot_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>

#include "app/workbench/current_subset.h"
#include "app/workbench/main_frame.h"
#include "app/workbench/plot_frame.h"
#include "app/workbench/selection_commands.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "session/session.h"
#include "views/plots/plot_frame.h"

namespace frame {

namespace {

// Holds the plot that was activated last, or null. The QPointer clears itself when the plot is
// destroyed, so a closed window leaves no dangling pointer. The activation handler in
// FollowActivation sets it.
QPointer<views::PlotFrame>& ActivePlot() {
    static QPointer<views::PlotFrame> active;
    return active;
}

// Joins one plot to the frame by serving two interfaces: what the plot asks of its window, and
// what the rest of the workbench asks of a plot. CreatePlotWindow hands the host to the plot,
// which owns it, so plot_ is a plain reference.
class PlotWindowHost : public views::PlotFrameHost, public PlotFrame {
public:
    PlotWindowHost(CMainFrame& frame, views::PlotFrame& plot) : frame_(frame), plot_(plot) {}

    // frame::PlotFrame
    session::Updateable& View() override { return plot_; }
    void AddProfile(const session::CurveItem& profile, session::ActionList& actions) override {
        plot_.AddProfile(profile, actions);
    }

    // views::PlotFrameHost
    void ActivateWindow() override {
        if (QMdiSubWindow* sub = Sub()) {
            frame_.MdiClient()->setActiveSubWindow(sub);
            sub->show();
        }
        plot_.setFocus();
    }
    bool IsActiveWindow() const override {
        QMdiSubWindow* sub = Sub();
        return sub && frame_.MdiClient()->activeSubWindow() == sub;
    }
    // A plot that sits in no MDI subwindow is closed directly; WA_DeleteOnClose, set in
    // CreatePlotWindow, then deletes it.
    void CloseWindow() override {
        if (QMdiSubWindow* sub = Sub())
            sub->close();
        else
            plot_.close();
    }
    // Asks for the remembered plot, whereas IsActiveWindow asks the MDI area itself.
    bool IsActivePlotFrame(const views::PlotFrame& plot) const override { return ActivePlot() == &plot; }
    void ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) override {
        // Row profiles run along the columns, so their entries are columns.
        frame::ToggleEntries(frame_, !rows, entries);
        RefreshQuerySelections(frame_);
    }
    void ClearSelections() override { frame_.RunCommand(32903); }
    void WriteWindowState(XmlWriter& writer) override {
        XmlWriteNode node(writer, "Window");
        QMdiSubWindow* sub = Sub();
        node.WriteAttribute("Focus", IsActiveWindow() ? 1 : 0);
        node.WriteAttribute("Maximized", sub && sub->isMaximized());
        node.WriteAttribute("Minimized", sub && sub->isMinimized());
        // normalGeometry is the restored size, so a maximized or minimized window does not store
        // its temporary one. If it is not valid the current geometry is used, and failing that a
        // default of 650 by 550.
        QRect r = sub ? sub->normalGeometry() : QRect();
        if (!r.isValid() && sub) r = sub->geometry();
        if (!r.isValid()) r = QRect(0, 0, 650, 550);
        node.WriteAttribute("Left", r.left());
        // The edge is left plus width, not QRect::right(), which is one less: left 10 and width
        // 650 give 660 here and 659 there. ApplyStoredPlacement takes the difference of the edges
        // and needs this form.
        node.WriteAttribute("Right", r.left() + r.width());
        node.WriteAttribute("Top", r.top());
        node.WriteAttribute("Bottom", r.top() + r.height());
    }
    // Only remembers the placement; ApplyStoredPlacement uses it later. The result says whether
    // the window had the focus, so false stands for a failed read as well as for a window without
    // it.
    bool ReadWindowState(XmlReader& reader) override {
        XmlReadNode node(reader, "Window");
        int focus = 0, left = 0, right = 650, top = 0, bottom = 550;
        bool maximized = false, minimized = false;
        reader.ReadAttribute("Focus", focus);
        reader.ReadAttribute("Maximized", maximized);
        reader.ReadAttribute("Minimized", minimized);
        reader.ReadAttribute("Left", left);
        reader.ReadAttribute("Right", right);
        reader.ReadAttribute("Top", top);
        reader.ReadAttribute("Bottom", bottom);
        if (!reader.Ok()) return false;
        // A placement from a damaged file still gives a window one can see and grab.
        const auto clamp = [](int v) { return std::clamp(v, -20000, 20000); };
        // A QRect made from two corners returns them unchanged, so edges 0 and 650 read back as 0
        // and 650, and their difference is the width that was written.
        stored_ = QRect(QPoint(clamp(left), clamp(top)), QPoint(clamp(right), clamp(bottom)));
        maximized_ = maximized;
        minimized_ = minimized;
        return focus != 0;
    }

    // Searches upwards through the parents and gives null while the plot is not inside the MDI
    // area, so callers have to test the result.
    QMdiSubWindow* Sub() const {
        for (QWidget* w = plot_.parentWidget(); w; w = w->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
        return nullptr;
    }
    void ApplyStoredPlacement() {
        QMdiSubWindow* sub = Sub();
        // stored_ is invalid when no placement was read or when an edge lies before its opposite.
        // Equal edges still pass and get the minimum size, 40 by 30.
        if (!sub || !stored_.isValid()) return;
        // Stored as left, right, top, bottom: the size is the difference of the edges.
        sub->setGeometry(stored_.left(), stored_.top(), std::max(stored_.right() - stored_.left(), 40),
                         std::max(stored_.bottom() - stored_.top(), 30));
        // Minimizes after the geometry is set, so the window has its stored size to return to.
        if (minimized_) sub->showMinimized();
    }
    bool StoredMaximized() const { return maximized_; }
    bool StoredMinimized() const { return minimized_; }

private:
    CMainFrame& frame_;
    views::PlotFrame& plot_;
    QRect stored_;
    bool maximized_ = false;
    bool minimized_ = false;
};

// May be called for each new plot window: the static pointer keeps a second connection from being
// made to the same area. It goes null if the area is destroyed, so a new area is connected again.
void FollowActivation(CMainFrame& frame) {
    static QPointer<QMdiArea> connected;
    QMdiArea* area = frame.MdiClient();
    if (!area || connected == area) return;
    connected = area;
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [](QMdiSubWindow* sub) {
        auto* plot = sub ? dynamic_cast<views::PlotFrame*>(sub->widget()) : nullptr;
        // Set before Refresh, so IsActivePlotFrame already answers true for the plot while it
        // refreshes. Activating another kind of window, or none, clears it.
        ActivePlot() = plot;
        if (plot) plot->Refresh();
    });
}

} // namespace

// Returns null for an empty subset or one without a variable. FollowActivation runs before
// AddChild so that the activation of the new window is not missed, and the host is installed by
// then too.
views::PlotFrame* CreatePlotWindow(CMainFrame& frame, const session::KSubsetAccess& subset, bool rows) {
    if (subset.IsEmpty() || !subset.GetVariable()) return nullptr;
    FollowActivation(frame);
    auto* plot = new views::PlotFrame(subset, frame.GetSession(), rows);
    plot->setAttribute(Qt::WA_DeleteOnClose);
    auto host = std::make_unique<PlotWindowHost>(frame, *plot);
    plot->SetHost(std::move(host));
    frame.AddChild(plot);
    return plot;
}

// Views that are not plots are passed over. The node objects close their elements when they go out
// of scope, so the state has to be written while node lives.
void WritePlotWindows(XmlWriter& writer, const session::KSubsetAccess& subset) {
    XmlWriteNode plots(writer, "Plots");
    for (session::Updateable* view : subset.GetViews()) {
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
    bool rows = true;
    // Read before the window is made, because the direction is a constructor argument of the plot.
    reader.ReadAttribute("Row", rows);
    views::PlotFrame* plot = CreatePlotWindow(frame, subset, rows);
    // On this return focus and minimized keep the values the caller gave them.
    if (!plot) return nullptr;
    auto* host = static_cast<PlotWindowHost*>(plot->Host());
    subset.AddView(plot);
    // The state has to be read before ApplyStoredPlacement, which works on the placement the host
    // took from the reader.
    focus = plot->ReadState(reader);
    host->ApplyStoredPlacement();
    minimized = host->StoredMinimized();
    plot->Refresh();
    return host->Sub();
}

void RegisterPlotWindows() {
    SetPlotWindowFactory(
        [](CMainFrame& frame, const session::KSubsetAccess& subset, bool rows) -> PlotFrame* {
            views::PlotFrame* plot = CreatePlotWindow(frame, subset, rows);
            // The cast goes to the concrete host first, since the two interfaces it serves are
            // unrelated to each other.
            return plot ? static_cast<PlotWindowHost*>(plot->Host()) : nullptr;
        });
}

} // namespace frame
