// The profile views beside the matrix: the row profiles drawn down the rows (value axis across) and the
// column profiles drawn along the columns (value axis upwards), as curves or as numbers.
#pragma once

#include <QWidget>
#include <span>
#include <string>
#include <vector>

#include "platform/qt/gdi.h"
#include "script/core/element.h"

namespace session {
class CurveItem;
class KPalette;
} // namespace session

namespace platform::qt {
class DC;
}

namespace views {

class KDendrFrame;
struct MatrixPaintSource;

// The display switches of the profile views, shared by every data-matrix window.
struct ProfileSwitches {
    bool errorBars = false;    // 440, left unset by the graphic parameters: off
    bool grid = true;          // 33469
    bool highlightAxis = true; // 33468
    bool numbers = false;      // 33470
};
ProfileSwitches& SharedProfileSwitches();

// Maps profile values to pixels along the value axis: the extent widened by 5 % on each side.
struct CurvePositions {
    float offset = 0.0f;
    float scale = 1.0f;
    // Sets offset and scale for an axis of `pixels` over [min, max]; a zero range becomes 1 around min.
    void ComputeScale(float min, float max, int pixels);
    int Position(float v) const;
    int Span(float e) const;
};

// Numbers need room: more than 4 pixels per cell and fewer than 10 profiles.
bool UseNumberMode(bool showNumbers, int cellSize, std::size_t profiles);
// Markers and error bars are left out above 200 profiles and at 3 pixels per cell or less.
bool DrawMarkers(int cellSize, std::size_t profiles);

// One drawn place along the entries axis: a displayed entry, or a collapsed strip (entry -1).
struct CurveSlot {
    int entry = -1;
    int strip = -1;
    int top = 0;
    int height = 0;
};
// The slots that touch [first, last) of the row axis, plus one before and one after, so that lines enter
// and leave the visible area.
std::vector<CurveSlot> VisibleRowSlots(const MatrixPaintSource& s, int first, int last);
// The columns that touch [first, last) of the column axis (every Skip-th entry), one before them and
// the cell size or 20 pixels beyond.
std::vector<CurveSlot> VisibleColumnSlots(const MatrixPaintSource& s, int first, int last);

// The mean of the present values of a group of entries; the error is sqrt(sum e^2)/n, or sqrt(sum v^2)/n
// when that is 0; no present member gives an absent pair.
KElement GroupAverage(const session::CurveItem& profile, std::span<const std::uint32_t> entries);

// "(v,e)" with two significant digits each, or v alone when the error is exactly 0.
std::string CurveTipText(const KElement& e);

// What one paint of a profile view reads.
struct CurvePaintInput {
    const MatrixPaintSource* source = nullptr;
    std::vector<const session::CurveItem*> profiles;
    const session::CurveItem* current = nullptr;
    float min = 0.0f;
    float max = 0.0f;
    int currentEntry = -1; // displayed index of the current row (column)
    int precision = 2;
    ProfileSwitches switches;
    const session::KPalette* palette = nullptr; // for the absent colour of number mode
};

// Paints the row profiles into content rows [clipTop, clipBottom) of a view `width` pixels wide; the DC's
// window origin must already follow the scroll position.
void PaintRowCurves(platform::qt::DC& dc, const CurvePaintInput& in, int width, int clipTop, int clipBottom);
// The column twin: content columns [clipLeft, clipRight) of a view `height` pixels high.
void PaintColumnCurves(platform::qt::DC& dc, const CurvePaintInput& in, int height, int clipLeft,
                       int clipRight);
// The profile a click at value-axis pixel `v` on the slot of `entry` chooses: the nearest one closer than
// 15 pixels, the first on a tie; -1 for none. `valuePixels` is the length of the value axis; `fromEnd`
// counts the value axis from its far end (the column view's y).
int NearestCurve(const CurvePaintInput& in, int entry, int v, int valuePixels, bool fromEnd);

class KRowCurvesView : public QWidget {
public:
    static constexpr int kCursorId = 442;
    KRowCurvesView(KDendrFrame& frame, QWidget* parent);
    CurvePaintInput Input() const;
    bool Dragging() const { return dragging_; }
    // The tool under a point: the entry's index and its rectangle, or -1.
    int ToolHitTest(QPoint p, QRect* rect) const;
    QString ToolText(int entry) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    KDendrFrame& frame_;
    bool dragging_ = false;
};

class KColCurvesView : public QWidget {
public:
    KColCurvesView(KDendrFrame& frame, QWidget* parent);
    CurvePaintInput Input() const;
    int ToolHitTest(QPoint p, QRect* rect) const;
    QString ToolText(int entry) const;
    // Selects the profile nearest to a point, as a click does; true when one was chosen.
    bool SelectAt(QPoint p);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    KDendrFrame& frame_;
};

} // namespace views
