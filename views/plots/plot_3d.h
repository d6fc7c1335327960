// The 3-D scatter of a plot window: the window that builds the renderer's scatter plot from the frame's
// profiles, rotates, zooms, picks and selects, and draws through OpenGL on screen and into pictures for
// printing and copying.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ui/tsx_3d_canvas.h"
#include "foundation/ui/tsx_3d_scatterplot.h"
#include "views/plots/plot_view.h"

class QAction;
class QPainter;
class QScrollBar;
class XmlReader;
class XmlWriter;

namespace session {
class CurveItem;
}

namespace views {

class PlotFrame;

class Plot3DWnd : public QWidget {
public:
    static constexpr int kControlId = 8;
    static constexpr int kDenseLimit = 5000;

    explicit Plot3DWnd(PlotFrame& frame);

    void BuildScene();
    void Redraw();
    void UpdateCamera();
    void ZoomIn();
    void ZoomOut();
    // Draws the scene into a target of width x height at (0, 0) for printing and copying; nothing when
    // the picture's renderer cannot be made.
    void RenderTo(QPainter& target, int width, int height);
    void WriteState(XmlWriter& writer) const;
    void ReadState(XmlReader& reader);

    // The frame's commands that act on this window.
    bool OnCommand(int id);
    // Key handling, also forwarded by the frame; false for keys this window does not use.
    bool HandleKey(int key);

    double Azimuth() const { return azimuth_; }
    double Elevation() const { return elevation_; }
    double Zoom() const { return zoom_; }
    void SetAngles(double azimuth, double elevation) {
        azimuth_ = azimuth;
        elevation_ = elevation;
    }
    void SetZoomValue(double zoom) { zoom_ = zoom; }
    bool Fog() const { return fog_; }
    bool Dark() const { return canvas_->Renderer().DarkBackground(); }
    TSX3DScatterplot& Scene() { return scene_; }
    const TSX3DScatterplot& Scene() const { return scene_; }
    // The renderer of the window: its camera and viewport, for projecting and picking.
    const TSX3DRender& Renderer() const { return canvas_->Renderer(); }
    TSX3DCanvas& Canvas() const { return *canvas_; }
    // For scene point i: the profile and the x entry it came from.
    const std::vector<std::pair<session::CurveItem*, std::uint32_t>>& PointIndex() const { return index_; }
    QScrollBar* HorizontalBar() const { return hBar_; }
    QScrollBar* VerticalBar() const { return vBar_; }
    int SceneWidth() const;
    int SceneHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SetCursorKind(int id);
    void ScrollTo(bool vertical, int position);
    void ApplyCamera();
    void PaintBand(QPainter& painter) const;

    PlotFrame& frame_;
    RubberBand band_;
    double azimuth_ = 30.0;
    double elevation_ = 30.0;
    double zoom_ = 1.0;
    bool fog_ = false;
    bool overPoint_ = false;
    bool rotating_ = false;
    int lastX_ = -1;
    int lastY_ = -1;
    bool settingBars_ = false;
    TSX3DScatterplot scene_;
    std::vector<std::pair<session::CurveItem*, std::uint32_t>> index_;
    TSX3DCanvas* canvas_ = nullptr;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    FieldPopup popup_;
};

} // namespace views
