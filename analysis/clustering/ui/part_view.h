// The drawing of a partitioning: every cell a square at its place in the circle layout, joined to its
// children by tapered bands and filled with its members' values, the pie of their groups or their mean
// profile. One drawing path serves the screen (only the damaged area, double-buffered), the printer and
// clipboard pictures; the view also zooms, scrolls, and turns clicks into cell selections.
#pragma once

#include <QAbstractScrollArea>

#include "platform/qt/gdi.h"

class Partitioning;
class PartitioningGroup;
class PartitionFrame;
class QMenu;
class RefTable;

namespace platform::qt {
class DC;
}

class PartView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum : int { kZoomInCommand = 33048, kZoomOutCommand = 33054 };
    static constexpr float kDefaultScale = 1.666f;

    PartView(PartitionFrame& owner, QWidget* parent);

    void SetResult(Partitioning* result) { result_ = result; }
    Partitioning* Result() const { return result_; }
    float Scale() const { return scale_; }

    // Draws every cell; the origin rectangle is the part of the content that pixel (0, 0) of the context
    // shows. On screen the cells' hit rectangles are stored in client coordinates, `client` being the
    // client point of pixel (0, 0).
    void DrawCells(platform::qt::DC& dc, float scale, const platform::qt::Rect& origin, bool screen,
                   platform::qt::Point client = {});
    // The whole picture in width x height pixels, for the printer and the clipboard.
    void DrawImage(platform::qt::DC& dc, int width, int height);
    // Content size from the layout and the scale; the one selected cell is kept in the middle.
    void UpdateScroll();
    // The scale that fits the picture into width x height (both 0: the client area).
    void FitToSize(int width = 0, int height = 0);
    void Zoom(bool in);
    int ScrollX() const;
    int ScrollY() const;
    // A left click at a client point with the modifiers (Control adds, Shift toggles the members).
    void Click(QPoint at, Qt::KeyboardModifiers modifiers);
    // The context menu of the cells, as it opens at a client point.
    QMenu* BuildContextMenu(QWidget* parent) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void DrawValues(platform::qt::DC& dc, const PartitioningGroup& cell, const platform::qt::Rect& r,
                    const RefTable* profile) const;
    void DrawPieChart(platform::qt::DC& dc, const PartitioningGroup& cell, const platform::qt::Rect& r,
                      const RefTable* profile) const;
    void DrawCurves(platform::qt::DC& dc, const PartitioningGroup& cell, const platform::qt::Rect& r,
                    const RefTable* profile) const;
    bool Drawable() const;

    PartitionFrame& owner_;
    Partitioning* result_ = nullptr;
    float scale_ = kDefaultScale;
};
