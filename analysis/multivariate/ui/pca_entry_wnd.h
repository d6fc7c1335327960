// The 2-D face of the PCA window: a scatter of the result's entries by their scores, or of its characters
// by their loadings, on the frame's x and y components, with rulers, group colours or symbols, labels,
// error bars, selection marks and projected profiles; zoom by band, scrolling, selection by Ctrl-click,
// Shift-band or lasso, tooltips, and a picture of it for printing and copying.
#pragma once

#include <QWidget>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/qt/gdi.h"
#include "views/matrix/field_texts.h"
#include "views/plots/plot_view.h"

class PCAFrame;
class QScrollBar;

namespace platform::qt {
class DC;
}

// The polygon of a lasso in window pixels.
class LassoPolygon {
public:
    // Refused (false) when the new point lies within 5 (|dx| + |dy|) of the last one.
    bool AddPoint(int x, int y);
    // The even-odd rule with a ray to the right, in integers.
    bool Contains(int x, int y) const;
    void Reset();
    const std::vector<platform::qt::Point>& Points() const { return points_; }
    std::size_t Size() const { return points_.size(); }

private:
    std::vector<platform::qt::Point> points_;
    int maxY_ = -2147483647;
    int minY_ = 2147483647;
};

class PcaEntryWnd : public QWidget {
public:
    static constexpr int kControlId = 1;
    static constexpr int kRuler = 17;

    // `entries`: the window shows the result's entries (scores), else its characters (loadings).
    PcaEntryWnd(PCAFrame& frame, bool entries, QWidget* parent);

    bool ShowsEntries() const { return entries_; }
    void SetShowsEntries(bool entries) { entries_ = entries; }
    void SetPreserveAspect(bool on) { aspect_ = on; }
    // The full range from the result, and the view reset to it.
    void ResetRange();
    // A printable picture of the scatter on width x height.
    void RenderTo(platform::qt::DC& dc, int width, int height);

    // The window position of an item of the axis or, after the items, of a projected profile, as of the
    // last paint (or layout).
    const std::vector<platform::qt::Point>& Positions() const { return positions_; }
    // Computes the positions for the present size without painting.
    void LayOutItems();
    double CentreX() const { return centreX_; }
    double CentreY() const { return centreY_; }
    double VisibleWidth() const { return visibleW_; }
    double VisibleHeight() const { return visibleH_; }
    double FullWidth() const { return fullW_; }
    double FullHeight() const { return fullH_; }
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    QScrollBar* HorizontalBar() const { return hBar_; }
    QScrollBar* VerticalBar() const { return vBar_; }
    // The tooltip text at a window position; empty where there is none.
    std::string TooltipAt(int x, int y);
    // The item nearest to the position within 13 (|dx| + |dy|), or -1.
    int NearestItem(int x, int y) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct ItemValue {
        double x = 0, y = 0, ex = 0, ey = 0;
        bool present = true;
    };
    int ItemCount() const;
    ItemValue ItemAt(int i) const;
    std::uint32_t SessionIndex(int i) const;
    void ComputeScale();
    platform::qt::Point Position(double vx, double vy) const;
    void UpdateScrollBars();
    void OnScroll(bool vertical, int position);
    void Paint(platform::qt::DC& dc);
    void DrawLasso();
    void EndLasso();

    PCAFrame& frame_;
    bool entries_;
    bool aspect_ = true;
    std::vector<platform::qt::Point> positions_;
    views::RubberBand band_;
    double centreX_ = 0, centreY_ = 0;
    double fullCentreX_ = 0, fullCentreY_ = 0;
    double visibleW_ = 1, visibleH_ = 1;
    double fullW_ = 1, fullH_ = 1;
    double scaleX_ = 1, scaleY_ = 1;
    bool lassoActive_ = false;
    LassoPolygon lasso_;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    bool settingBars_ = false;
    views::FieldPopup popup_;
};
