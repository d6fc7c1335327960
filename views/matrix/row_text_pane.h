// The information fields beside the matrix rows: one view per field of the row table, a marker strip with
// each row's selection and groups, and collapsed branches drawn as bands with counts and a pie of groups.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "foundation/color_ref.h"
#include "session/popup_text.h"
#include "views/matrix/field_texts.h"
#include "dialogs/drag_line.h"
#include "views/matrix/drag_repeat.h"
#include "views/matrix/field_pane_menu.h"
#include "views/matrix/menu_button.h"
#include "views/matrix/side_panes.h"

class QMenu;
namespace session {
class KTableInfo;
class KSelection;
class Groups;
} // namespace session

namespace platform::qt {
class DC;
}

namespace views {

class KDendrFrame;
class KRowTextTabWnd;


// What a band of a collapsed branch shows: its members, how many are selected, and its groups' counts.
struct BranchCounts {
    int members = 0;
    int selected = 0;
    int memberships = 0;                          // the members' group memberships, summed
    int inGroups = 0;                             // members in at least one group
    std::vector<std::pair<ColorRef, int>> groups; // colour and members in that group, in group order
};

// The counts of the entries[first, first + count) of an axis; kept by the panes until the selection or
// the groups change, so painting never counts.
BranchCounts CountBranch(std::span<const std::uint32_t> entries, int first, int count,
                         const session::KSelection* selection, const session::Groups* groups);

// The band of a collapsed branch across `width` pixels from content y `top` to `bottom`.
void DrawBranchBand(platform::qt::DC& dc, const BranchCounts& counts, int top, int bottom, int width);

class KRowTextFieldsView : public QWidget {
public:
    KRowTextFieldsView(KRowTextTabWnd& pane, int field, QWidget* parent);
    // -1 for the internal field, -2 for the time field.
    int Field() const { return field_; }
    const std::string& Text(std::uint32_t entry) const;
    int paintCount = 0; // for tests of what an update repaints

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool OverLine(int x) const;
    // The separator between the marks and the texts: a vertical drag line over the view, held right of
    // the smallest mark column.
    class TabLine : public VertDragLine {
    public:
        explicit TabLine(KRowTextFieldsView& view);
        bool IsOverLine(int x, int y) override;
        int ClampPosition(int x) override;

    private:
        KRowTextFieldsView& view_;
    };
    KRowTextTabWnd& pane_;
    int field_;
    bool dragState_ = false;
    DragRepeat repeat_;
    TabLine line_;
};

// It also takes the row profile view while the row profiles are shown on the right.
class KRowTextTabWnd : public KCurvesTabWnd {
public:
    static constexpr int kFirstViewId = 61226;

    KRowTextTabWnd(KDendrFrame& frame, QWidget* parent);

    // One view per information field of the row table (the internal names when it has none), and one for
    // its times when it has them; view 0 shown.
    void InitializeViews();
    // After a table change or a flip; keeps the shown view when it still exists.
    void RebuildViews();
    void UpdateHorzScroll();
    // The width the shown field needs: the marker strip and its widest text.
    int ContentWidth() const;
    // The counts of the collapsed branches and the current row's display are read again.
    void Refresh();
    void SelectionChanged();
    bool ShowView(unsigned index) override;
    void RemoveAllViews() override;

    KDendrFrame& Frame() const { return frame_; }
    // The table along the pane's axis, and whether that axis carries the session's rows.
    bool AxisRows() const;
    const session::KTableInfo* Table() const;
    int FieldWidth(int view) const { return view >= 0 && view < int(widths_.size()) ? widths_[view] : 0; }
    KRowTextFieldsView* FieldView(int i) const;
    const BranchCounts& Counts(std::size_t strip);
    // The fields whose texts the row panes measured since the program started (for tests of what a build
    // measures): a field whose title and values were measured before is not measured again.
    static long FieldsMeasured();

    // The context menu at a point of the current view (client coordinates of the view).
    QMenu* BuildContextMenu(QPoint viewPoint);
    // Carries out a command of the context menu.
    void RunMenuCommand(int command);
    // Commands that the main window carries out (selection and group commands).
    std::function<void(int command)> sendCommand;
    // The arrange and profile commands on the current entry: (rows axis, as profile).
    std::function<void(bool rows, bool asProfile)> entryCommand;
    // Opening an entry (a double click on its text).
    std::function<void(std::uint32_t entry)> openEntry;
    // The entry popup of the table, parsed again when its template changes; null when it has no text.
    popup::EntryPopup* Popup();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void AddFieldView(int field, const std::string& title);

    // The number of field views (they come first; the profile view, when held, comes after them).
    int FieldViewCount() const;
    std::vector<int> widths_;
    std::vector<BranchCounts> counts_;
    bool countsValid_ = false;
    FieldPopup popup_;
};

} // namespace views
