// Update rules of the plot window's commands. The 3-D commands are offered only while the window shows its
// 3-D plot; the statistics commands wait while the session is busy, but for the Welch test.
#include "views/plots/plot_commands.h"

#include "session/session.h"
#include "session/table_info.h"
#include "views/plots/plot_3d.h"
#include "views/plots/plot_frame.h"

namespace views {

namespace {

PlotCommandState Enabled(bool on) {
    PlotCommandState s;
    s.ruled = true;
    s.enabled = on;
    return s;
}
PlotCommandState Check(bool on, bool enabled = true) {
    PlotCommandState s;
    s.ruled = true;
    s.enabled = enabled;
    s.checkable = true;
    s.checked = on;
    return s;
}

} // namespace

PlotCommandState PlotCommandUpdate(const PlotFrame& frame, int id, bool busy) {
    const PlotSettings& settings = frame.Settings();
    const bool in3D = frame.Kind() == PlotFrame::k3D;
    auto& self = const_cast<PlotFrame&>(frame);
    if (id >= PlotFrame::kFirstKindCommand && id <= PlotFrame::k3DCommand) {
        const int kind = id - PlotFrame::kFirstKindCommand;
        // "3D Plot" is offered in 2-D too: choosing it makes the 3-D plot (or says why it cannot). Without
        // any profile it would do nothing and say nothing, so it is not offered then.
        if (id == PlotFrame::k3DCommand) return Check(in3D, in3D || !self.Profiles().Empty());
        PlotTypeBase* renderer = frame.Renderer(kind);
        bool enabled = renderer != nullptr;
        // A time plot needs the times of the plotted entries.
        if (kind == PlotFrame::kTime) {
            const session::KTableInfo* table = frame.GetSession().GetTableInfoConst(!frame.IsRows());
            enabled = enabled && table && table->HasTimes();
        }
        return Check(renderer != nullptr && frame.CurrentRenderer() == renderer, enabled);
    }
    switch (id) {
    case 205:
    case 206:
    case 482:
    case 846:
    case 33071:
    case 33072:
        return Enabled(!busy);
    case 436:
    case 33477:
        return Enabled(true);
    case 460:
    case 461:
    case 462:
    case 463:
        return Check(settings.xLabel == frame.XLabel(id - 460));
    case 468:
        return Check(settings.errorBars);
    case 483:
        return Check(frame.ThreeDWindow() && frame.ThreeDWindow()->Fog(), in3D);
    case 569:
        return Check(frame.ThreeDWindow() && frame.ThreeDWindow()->Scene().Grid(), in3D);
    case 576:
        return Check(frame.ThreeDWindow() && frame.ThreeDWindow()->Dark(), in3D);
    case 485:
    case 486:
    case 487:
        return Check(settings.yLabel == frame.ProfileLabel(id - 485));
    case 488:
        return Check(settings.xGrid);
    case 490:
        return Check(settings.yGrid);
    case 491:
    case 492:
        return Check(settings.xScale == self.XScale(id - 491));
    case 493:
    case 494:
        return Check(settings.yScale == self.YScale(id - 493));
    case 557:
    case 733:
    case 734:
        return Enabled(settings.currentProfile != nullptr);
    case 744:
        return Enabled(frame.ZoomCursor());
    case 33067:
        return Check(frame.ZoomCursor(), !in3D);
    case 33096:
    case 33097:
    case 33098:
    case 33099:
        return Check(frame.ThreeDWindow() && frame.ThreeDWindow()->Scene().Mode() == id - 33095, in3D);
    case 33094:
    case 33102: {
        // The object size shows only on diamonds and spheres.
        const int mode = frame.ThreeDWindow() ? frame.ThreeDWindow()->Scene().Mode() : 0;
        return Enabled(in3D && (mode == 3 || mode == 4));
    }
    case 33521:
        return Enabled(true);
    case 33100:
    case 33101:
    case 33106:
    case 33107:
        return Enabled(in3D);
    default:
        break;
    }
    if (id >= 756 && id <= 765) return Enabled(!busy);
    return {};
}

bool IsThreeDCommand(int id) {
    switch (id) {
    case 483:
    case 569:
    case 576:
    case 33094:
    case 33096:
    case 33097:
    case 33098:
    case 33099:
    case 33100:
    case 33101:
    case 33102:
    case 33106:
    case 33107:
    case 33521:
        return true;
    default:
        return false;
    }
}

bool RunPlotCommand(PlotFrame& frame, int id) {
    if (IsThreeDCommand(id)) return frame.OnCommand(id);
    if (id >= PlotFrame::kFirstKindCommand && id <= PlotFrame::k3DCommand) {
        // The 3-D plot has no 2-D renderer; the other kinds need theirs.
        if (id != PlotFrame::k3DCommand && !frame.Renderer(id - PlotFrame::kFirstKindCommand)) return false;
        return frame.OnCommand(id);
    }
    switch (id) {
    case 108:
    case 113:
    case 205:
    case 206:
    case 436:
    case 482:
    case 557:
    case 846:
    case 33071:
    case 33072:
    case 460:
    case 461:
    case 462:
    case 463:
    case 468:
    case 485:
    case 486:
    case 487:
    case 488:
    case 490:
    case 491:
    case 492:
    case 493:
    case 494:
    case 733:
    case 734:
    case 744:
    case 33067:
    case 33517:
    case 33518:
        frame.OnCommand(id);
        return true;
    default:
        return false;
    }
}

} // namespace views
