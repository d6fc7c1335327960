// The information fields above the matrix columns: the row field views turned a quarter, texts running
// upwards above each column, with the marker strip of selection and groups along the bottom edge.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "session/popup_text.h"
#include "views/matrix/field_texts.h"
#include "dialogs/drag_line.h"
#include "views/matrix/drag_repeat.h"
#include "views/matrix/field_pane_menu.h"
#include "views/matrix/menu_button.h"

class QMenu;
namespace session {
class KTableInfo;
} // namespace session

namespace views {

class KDendrFrame;
class KColTextTabWnd;

class KColTextFieldView : public QWidget {
public:
    KColTextFieldView(KColTextTabWnd& pane, int field, QWidget* parent);
    int Field() const { return field_; }
    const std::string& Text(std::uint32_t entry) const;
    int paintCount = 0; // for tests of what an update repaints

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The top edge of the marker strip in view coordinates.
    int StripTop() const;
    // The top edge of the marker strip as a horizontal drag line; the strip keeps its smallest height.
    class StripLine : public HorDragLine {
    public:
        explicit StripLine(KColTextFieldView& view);
        bool IsOverLine(int x, int y) override;
        int ClampPosition(int y) override;

    private:
        KColTextFieldView& view_;
    };
    KColTextTabWnd& pane_;
    int field_;
    bool dragState_ = false;
    DragRepeat repeat_;
    StripLine line_;
};

class KColTextTabWnd : public KVertMenuBtnWnd {
public:
    static constexpr int kFirstViewId = 61226;
    // The marker strip is never lower than this.
    static constexpr int kMinimumStrip = 10;

    KColTextTabWnd(KDendrFrame& frame, QWidget* parent);

    void InitializeViews();
    void RebuildViews();
    void Refresh();
    bool ShowView(unsigned index) override;
    void RemoveAllViews() override;

    KDendrFrame& Frame() const { return frame_; }
    // Whether the pane's axis carries the session's rows (a flipped window).
    bool AxisRows() const;
    const session::KTableInfo* Table() const;
    // The measured height of view i's field: its longest text in the entry font, plus 10.
    int FieldHeight(int view) const { return view >= 0 && view < int(heights_.size()) ? heights_[view] : 0; }
    KColTextFieldView* FieldView(int i) const;
    popup::EntryPopup* Popup();

    QMenu* BuildContextMenu(QPoint viewPoint);
    void RunMenuCommand(int command);
    std::function<void(int command)> sendCommand;
    std::function<void(bool rows, bool asProfile)> entryCommand;
    std::function<void(std::uint32_t entry)> openEntry;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void AddFieldView(int field, const std::string& title);

    KDendrFrame& frame_;
    std::vector<int> heights_;
    const session::KTableInfo* shownTable_ = nullptr;
    FieldPopup popup_;
};

} // namespace views
