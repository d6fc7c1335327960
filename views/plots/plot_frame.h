// The plot window of one subset: its state, profiles, label and scale objects, renderers and view. It
// observes the session as one of the subset's views, records profile changes as undo steps and keeps its
// state as XML in the session document. What only the main frame can do goes through PlotFrameHost.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "session/action_manager.h"
#include "session/curve_list.h"
#include "session/subset.h"
#include "session/updateable.h"
#include "views/plots/plot_scales.h"
#include "views/plots/plot_settings.h"
#include "views/plots/plot_type_base.h"

class QAction;
class XmlReader;
class XmlWriter;

namespace script {
class Calculator;
}
namespace session {
class Session;
}

namespace views {

class PlotFrame;
class PlotView;
class Plot3DWnd;

// The main frame's side of a plot window.
class PlotFrameHost {
public:
    virtual ~PlotFrameHost() = default;
    virtual void ActivateWindow() = 0;
    virtual bool IsActiveWindow() const = 0;
    virtual void CloseWindow() = 0;
    // The frame whose view renders again: the active plot window.
    virtual bool IsActivePlotFrame(const PlotFrame& frame) const = 0;
    // Toggles the entries in the column selection (rows: the plot shows row profiles) or the row selection.
    virtual void ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) = 0;
    virtual void ClearSelections() = 0;
    // Element "Window".
    virtual void WriteWindowState(XmlWriter& writer) = 0;
    // Gives the stored focus flag.
    virtual bool ReadWindowState(XmlReader& reader) = 0;
    // The plot was redrawn or its current entry moved: the frame's bars that show it follow.
    virtual void Refreshed() {}
};

class PlotFrame : public QWidget, public session::Updateable {
public:
    // Renderer indices; 7 stands for the 3-D plot.
    enum Kind : int { kBar = 0, kLine = 1, kTime = 2, kScatter = 3, kBox = 4, kHisto = 5, kMa = 6, k3D = 7 };
    static constexpr int kFirstKindCommand = 33058;
    static constexpr int k3DCommand = 33065;

    PlotFrame(session::KSubsetAccess subset, session::Session& session, bool rows, QWidget* parent = nullptr);
    ~PlotFrame() override;

    void SetHost(std::unique_ptr<PlotFrameHost> host) { host_ = std::move(host); }
    PlotFrameHost* Host() const { return host_.get(); }

    // 0-based script kind (scatter, line, bar, 3-D, time, box, histogram, MA); invalidates the profiles.
    // Raises "SetPlotType out of range." outside 0..7. Callers refresh afterwards.
    void SetPlotType(int kind);
    // A defined profile joins the plot; its undo steps go into `actions`.
    void AddProfile(const session::CurveItem& profile, session::ActionList& actions);
    // Recomputes the ranges when profiles changed and redraws; false while refreshing is suppressed.
    bool Refresh();
    void OnPlotKind(int command);
    void SetCurrentEntry(std::int32_t entry);
    void ToggleCurrentProfile(session::CurveItem* profile);
    void ToggleEntries(const std::vector<std::uint32_t>& entries);
    void SetZoom(float xOffset, float yOffset, float xZoom, float yZoom);
    void ResetZoom();
    void SetXAxisProfile(session::CurveItem* profile);
    void SetYAxisProfile(session::CurveItem* profile);
    // Removes the profile as one undo step, with its program when it is not stored.
    void RemoveProfile(session::CurveItem& profile);
    void ChangeProfileColour(session::CurveItem& profile);
    // The command editor on the profile's program; an accepted edit is computed and is one undo step.
    void EditProfile(session::CurveItem& profile);
    // A new program of the session from the text, run once; colour 0 takes the next free one.
    void AddScriptProfile(const std::string& text, ColorRef colour, script::Calculator& calculator);
    session::CurveItem* DefaultXProfile();
    session::CurveItem* DefaultYProfile();
    ColorRef NextProfileColour();
    bool Prepare3DAxes();
    void SetRefreshSuppressed(bool on) { refreshSuppressed_ = on; }

    // "Print Image": the plot square on the shorter page side, without highlights; a box when there is no
    // printer. "Copy Image to Clipboard...": a picture of w x h pixels titled "Plot " and the subset.
    void PrintImage();
    bool CopyImage(int width, int height);
    // Draws the plot for a printer or picture into (0, 0, w, h) inset by a tenth, without the current
    // entry and profile marked.
    void DrawForOutput(platform::qt::DC& dc, int width, int height);
    // x (33517) or y (33518) caption through the caption dialog.
    void EditCaption(int command);

    // The profile commands (plot_profile_commands.cpp). Plot Selection (205) and Plot Averaged Selection
    // (206): profiles of the selected entries of the current layer; "Nothing selected." without any.
    bool PlotSelection(bool averaged);
    // Add New Profile (436): the vector sheet's programs, the first in the sheet's colour.
    bool AddNewProfiles();
    // Stored Profiles > Show (33071): the chosen profiles of the pool this plot draws.
    bool ShowStoredProfiles();
    // Edit Profile Set (482): the profile editor over this plot's profiles, its changes one undo step.
    bool EditProfileSet();
    // Add Selected Profile (33072): "Please, select a profile." without a current one; else StoreProfile.
    bool StoreCurrentProfile();
    // The profile into the stored pool under a name from the store dialog.
    bool StoreProfile(session::CurveItem& profile);
    // Sort Subset (557): the x entries ordered by the current profile's values.
    bool SortSubsetByCurrent();

    // The frame's commands of the view's popup menu.
    bool OnCommand(int id);
    void UpdateCommand(int id, QAction& action) const;
    void ClearSelections();

    void WriteState(XmlWriter& writer) const;
    // Gives the window's stored focus flag. A stored label, scale or kind outside its range raises
    // "<attribute> out of range.".
    bool ReadState(XmlReader& reader);

    // Updateable.
    void AxisNotice(int axis, bool flag) override;
    session::CurveItem* AddProfile(const session::CurveItem& profile, bool rows) override;
    void RemoveProfile(const session::CurveItem& profile, bool rows) override;
    void Activate() override;
    void ProfilesChanged() override;
    void ResultChanged(const session::KResultPart*) override {}
    void MainColumnResultChanged(const session::KResultPart*) override {}
    void SelectionChanged(bool rows) override;
    void GroupsChanged(bool rows) override;
    void ValuesChanged(bool rows) override;
    void EntriesChanged(bool rows) override;
    void VariableRenamed(const script::VariableRecord& variable, const std::string& oldName) override;
    void Close() override;
    bool IsValid() const override;

    bool IsActivePlotFrame() const;
    bool IsRows() const { return settings_.rows; }
    bool ZoomCursor() const { return zoomCursor_; }
    void SetZoomCursor(bool on) { zoomCursor_ = on; }
    int Kind() const { return kind_; }
    PlotTypeBase* CurrentRenderer() const { return current_; }
    PlotTypeBase* Renderer(int index) const;
    PlotSettings& Settings() { return settings_; }
    const PlotSettings& Settings() const { return settings_; }
    session::CurveList& Profiles() { return profiles_; }
    PlotView& View() const { return *view_; }
    // The 3-D window; shown in place of the view in 3-D mode.
    Plot3DWnd* ThreeDWindow() const { return plot3d_; }
    const session::KSubsetAccess& Subset() const { return subset_; }
    session::Session& GetSession() const { return session_; }
    // The label objects: x labels and profile labels in the order key, group, row group, time.
    PlotSettings::LabelTypeBase* XLabel(int i) const { return xLabels_[static_cast<std::size_t>(i)].get(); }
    PlotSettings::LabelTypeBase* ProfileLabel(int i) const {
        return profileLabels_[static_cast<std::size_t>(i)].get();
    }
    PlotSettings::ScaleTypeBase* XScale(int i) {
        return i == 0 ? static_cast<PlotSettings::ScaleTypeBase*>(&xLinear_) : &xLog_;
    }
    PlotSettings::ScaleTypeBase* YScale(int i) {
        return i == 0 ? static_cast<PlotSettings::ScaleTypeBase*>(&yLinear_) : &yLog_;
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The programs the plot brought into the session go with it.
    void closeEvent(QCloseEvent* event) override;
    // A child of the stored state that the plot itself does not know; false skips it.
    virtual bool ReadStateElement(const std::string& part, XmlReader& reader) {
        (void)part;
        (void)reader;
        return false;
    }

private:
    void InvalidateAll();
    void DropPicture();
    // Each defined program becomes a profile (the first in `firstColour` unless it is 0), all one undo step.
    bool AddProfilesAsOneStep(const std::vector<script::KProgram>& programs, ColorRef firstColour, bool stored);
    void Redraw();
    void ClearPointersTo(const session::CurveItem& profile);
    bool InList(const session::CurveItem* item) const;
    int IndexOf(const PlotSettings::LabelTypeBase* label, bool xAxis) const;
    script::VariableRecord* SubsetVariable() const;

    session::KSubsetAccess subset_;
    session::Session& session_;
    session::CurveList profiles_;
    PlotSettings settings_;
    std::array<std::unique_ptr<PlotTypeBase>, 7> renderers_;
    PlotTypeBase* current_ = nullptr;
    int kind_ = kLine;
    bool zoomCursor_ = false;
    bool refreshSuppressed_ = false;
    std::array<std::unique_ptr<PlotSettings::LabelTypeBase>, 4> xLabels_;
    std::array<std::unique_ptr<PlotSettings::LabelTypeBase>, 4> profileLabels_;
    LineairScale xLinear_;
    LogScale xLog_;
    LineairScale yLinear_;
    LogScale yLog_;
    PlotView* view_ = nullptr;
    std::unique_ptr<PlotFrameHost> host_;
    // Numbers of the programs this plot added to the session (not those of other windows' profiles).
    std::set<int> ownPrograms_;
    Plot3DWnd* plot3d_ = nullptr;
    // Shows the 3-D window in place of the view in 3-D mode and rebuilds its scene.
    void Show3D();
};

} // namespace views
