// The PCA window of one subset, layer and direction: the principal-components or discriminant result as
// two 2-D scatters (entries by their scores, characters by their loadings) or one rotatable 3-D scatter,
// the profiles projected onto the components, the chosen components and options, and its state as XML.
// It observes the session as the subset's analysis view of kind "PCA"; what only the main frame can do
// goes through PcaFrameHost.
#pragma once

#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/qt/command_rule.h"
#include "script/core/element.h"
#include "session/action_manager.h"
#include "session/curve_list.h"
#include "session/subset.h"
#include "session/updateable.h"
#include "analysis/multivariate/ui/multivariate_frame.h"

class Pca;
class Pca3DWnd;
class PcaEntryWnd;
class QAction;
class XmlReader;
class XmlWriter;

namespace platform::qt {
class DC;
}

namespace script {
class KProgram;
class VariableRecord;
} // namespace script
namespace session {
class KTableInfo;
class MatrixRepr;
class Session;
} // namespace session

class PCAFrame;

// The main frame's side of a PCA window.
class PcaFrameHost : public MultivariateFrameHost {
public:
    // Toggles one entry or a set (all unless all are selected, then none) of the session's rows (true) or
    // columns, then evaluates the selections bound to queries again.
    virtual void ToggleEntry(bool rows, std::uint32_t entry) = 0;
    virtual void ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) = 0;
    virtual void ClearSelections() = 0;
    // Runs the open-entry script of the start folder for a row (true) or column.
    virtual void OpenEntry(bool rows, std::uint32_t entry) = 0;
    // The shared bars (components, histogram, profiles, subset navigator) show this frame; null: none.
    virtual void RefreshBars(PCAFrame* frame) = 0;
    // The "View" popup and the "3D Toolbar" follow the frame's mode.
    virtual void SwitchViewMenu(bool in3D) = 0;
    // Applies a program that gives a QUERY to the row (true) or column selection: 0 replaces it, 1 and,
    // 2 or; one undo step.
    virtual void ApplySelectionQuery(bool rows, const script::KProgram& program, int mode) = 0;
    // The subset's data-matrix window, opened or brought to the front.
    virtual void OpenMainView() = 0;
    // The main frame's editor of the stored profiles.
    virtual void EditStoredProfiles() = 0;
    // The PCA toolbars and bars in their default arrangement.
    virtual void ResetToolBars() = 0;
};

class PCAFrame : public MultivariateFrame {
public:
    static constexpr int kViewKind = 1;

    // A projected profile: the profile and its measurement on every component.
    struct Projection {
        session::CurveItem* profile = nullptr;
        std::vector<KElement> values;
    };

    PCAFrame(bool rows, session::KSubsetAccess subset, script::VariableRecord* layer, session::Session& session,
             session::MatrixRepr& graphics, QWidget* parent = nullptr);
    ~PCAFrame() override;

    void SetHost(std::unique_ptr<PcaFrameHost> host) { host_ = std::move(host); }
    PcaFrameHost* Host() const { return host_.get(); }

    // The result part of the pairing in the frame's direction; null until a layer is known.
    Pca* Result() const { return result_; }
    // The result's lock (none without a result), the windows laid out again first when the result in
    // place is not the one they were laid out for: a calculation publishes before the window hears of it.
    // Whoever reads the result while a calculation may run holds it.
    std::unique_lock<std::recursive_mutex> Hold();
    bool HasValidResult() const override;

    // Takes the layer's result (null: none) and refreshes.
    void ShowLayer(script::VariableRecord* layer);
    void Refresh();
    void ToggleView3D();
    bool In3D() const { return in3D_; }

    // What the sub-windows read.
    // The row table when the flag equals the direction, else the column one.
    const session::KTableInfo* AxisTable(bool flag) const;
    // True: the axis of the flag is the session's rows.
    bool AxisIsRows(bool flag) const { return flag == rows_; }
    void ToggleEntry(bool rows, std::uint32_t entry);
    void ToggleEntries(bool flag, const std::vector<std::uint32_t>& entries);
    void OpenEntry(bool flag, std::uint32_t entry);
    bool FirstWindowShowsRows() const;
    void RefreshIfProfilesChanged();
    int X() const { return x_; }
    int Y() const { return y_; }
    int Z() const { return z_; }
    void SetComponents(int x, int y, int z);
    bool ShowErrors() const { return errors_; }
    bool ShowProfiles() const { return curves_; }
    bool PreserveAspect() const { return aspect_; }
    bool ShowRowLabels() const { return rowKeys_; }
    bool ShowColumnLabels() const { return columnKeys_; }
    bool ZoomMode() const { return zoomMode_; }
    bool LassoMode() const { return lassoMode_; }
    session::CurveList& Profiles() { return profiles_; }
    const session::CurveList& Profiles() const { return profiles_; }
    const std::vector<Projection>& Projections() const { return projections_; }
    session::CurveItem* SelectedProfile() const { return selectedProfile_; }
    void SetSelectedProfile(session::CurveItem* profile) { selectedProfile_ = profile; }
    // The component chosen in the Components bar (0-based), -1 for none.
    int SelectedComponent() const { return selectedComponent_; }
    void SetSelectedComponent(int c) { selectedComponent_ = c; }

    PcaEntryWnd* FirstWindow() const { return first_; }
    PcaEntryWnd* SecondWindow() const { return second_; }
    Pca3DWnd* ThreeDWindow() const { return threeD_; }
    QWidget* View() const { return view_; }

    // The commands the window answers itself; false leaves the command to the main frame.
    bool OnCommand(int id);
    using CommandState = platform::qt::CommandRule;
    CommandState UpdateCommand(int id) const;
    void SetBusy(bool busy) { busy_ = busy; }
    bool Busy() const { return busy_; }

    // The operations behind the commands.
    // The call that gives the selected component as a profile over the columns (true) or rows; an empty
    // program without a valid result or a selected component.
    script::KProgram ComponentProgram(bool columns) const;
    // The component profile, run at once, with the next colour; an empty profile when it cannot be made.
    session::CurveItem ComponentProfile(bool columns) const;
    void SelectFromComponent(bool rows);
    // The picture of the rows' (true) or columns' scatter, or of the 3-D scene, on width x height.
    void DrawImage(platform::qt::DC& dc, bool rows, int width, int height);
    void PrintImage(bool rows);
    bool CopyImage(bool rows, int width, int height);
    // Writes the coordinates of the rows (true) or columns on the selected component (else the x
    // component) into a new RESULT.TXT and gives its path; empty when there is nothing to write.
    std::string ExportCoordinates(bool rows, std::string* error = nullptr);
    // The lines of that file.
    std::string CoordinateText(bool rows) const;
    void StatisticsProfile();
    void PlotSelection();
    void PlotAveragedSelection();
    void ShowStoredProfiles();
    void AddNewProfiles();
    void EditProfileSet();
    void StoreSelectedProfile();
    void DeleteProfile(session::CurveItem& profile);
    // Profiles the window made, as one undo step: each shown, its program kept in the session.
    void AddProfilesWithUndo(std::vector<script::KProgram> programs, bool colourFirstFromList);

    // Layer, Window, Options, Curves and the 3-D window's element.
    void WriteState(XmlWriter& writer) const;
    // Gives the stored focus flag. A stored layer name of a variable without a value raises "Accessing
    // undefined reference!".
    bool ReadState(XmlReader& reader);

    // Updateable.
    void AxisNotice(int axis, bool flag) override;
    session::CurveItem* AddProfile(const session::CurveItem& profile, bool rows) override;
    void RemoveProfile(const session::CurveItem& profile, bool rows) override;
    void Activate() override;
    void ProfilesChanged() override;
    void ResultChanged(const session::KResultPart* part) override;
    void MainColumnResultChanged(const session::KResultPart*) override {}
    void SelectionChanged(bool rows) override;
    void GroupsChanged(bool rows) override;
    void MatrixFlipped() override;
    void ValuesChanged(bool rows) override;
    void EntriesChanged(bool rows) override;
    void SubsetChanged(script::VariableRecord* layer) override;
    // The labels of an axis changed (true: rows).
    void TextsChanged(bool rows);

    // The profile colour of the next profile: the first free dark default colour from the list's size on,
    // beyond 49 profiles the program-wide colour cycle.
    std::int32_t NextProfileColour() const;
    // The projections of the profiles computed again.
    void ProjectProfiles();
    void Destroy() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    MultivariateFrameHost* FrameHost() const override { return host_.get(); }

private:
    friend class PcaCommands;
    void LayOut();
    // With the result's lock held: components, projections, ranges and bars made for the result in place.
    void LayOutForResult();
    void RedrawAll();
    void AdjustComponents();
    void ResetRanges();

    std::unique_ptr<PcaFrameHost> host_;
    Pca* result_ = nullptr;
    std::uint64_t generation_ = 0;
    QWidget* view_ = nullptr;
    PcaEntryWnd* first_ = nullptr;
    PcaEntryWnd* second_ = nullptr;
    Pca3DWnd* threeD_ = nullptr;
    bool in3D_ = false;
    session::CurveItem* selectedProfile_ = nullptr;
    bool errors_ = false;
    bool busy_ = false;
    bool zoomMode_ = false;
    bool lassoMode_ = false;
    bool aspect_ = true;
    bool rowKeys_ = false;
    bool columnKeys_ = false;
    bool curves_ = true;
    int x_ = -1, y_ = -1, z_ = -1;
    int selectedComponent_ = -1;
    session::CurveList profiles_;
    std::vector<Projection> projections_;
    bool projectionsValid_ = false;
};
