// The 3-D scatter of a plot window: a scene of points in a unit cube seen by an orbiting perspective
// camera, and the window that builds it from the frame's profiles, rotates, zooms, picks and selects.
// The scene is projected and drawn by our own code through QPainter, so it draws the same on screen,
// into images for printing and copying, and on machines without any GL driver.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// Camera of the scene: angles in degrees, distance from the cube's centre, and the viewport in pixels.
struct Camera3D {
    double azimuth = 30.0;
    double elevation = 30.0;
    double distance = 3.0;
    int width = 1;
    int height = 1;
    // Vertical field of view.
    static constexpr double kFieldOfView = 40.0;
};

// A projected point: window pixels and the distance along the view (larger is farther).
struct Projected {
    double x = 0;
    double y = 0;
    double depth = 0;
};

// Projects a point of the unit cube [-1, 1]^3; x runs right, y away from the viewer and z up at azimuth
// and elevation 0.
Projected ProjectUnit(const Camera3D& camera, double x, double y, double z);

class Scatter3DScene {
public:
    struct Point {
        double x = 0, y = 0, z = 0;
        double r = 0, g = 0, b = 0;
        double ex = 0, ey = 0, ez = 0;
        bool current = false;
        bool selected = false;
    };

    void Clear() { points_.clear(); }
    int AddPoint(double x, double y, double z);
    void SetPointColour(int index, double r, double g, double b);
    void SetPointErrors(int index, double ex, double ey, double ez);
    void MarkCurrent(int index, bool on);
    void MarkSelected(int index, bool on);
    // Stores the error-bar flag and computes the extent (with the errors when the flag is set).
    void Finish(bool errorBars);

    // The point's position in [-1, 1]^3; the cube drawn is 0.6 of that.
    void Normalised(const Point& p, double& x, double& y, double& z) const;
    Projected Project(const Camera3D& camera, int index) const;
    // Window position of a point, (-1, -1) for a bad index.
    std::pair<int, int> ScreenPosition(const Camera3D& camera, int index) const;
    // The nearest point within 7 pixels (|dx| + |dy|, distances below 3 count as 3; ties go to the point
    // nearer to the viewer), or -1.
    int Pick(const Camera3D& camera, int x, int y) const;
    // Axes, grid and points on a background already cleared; fog darkens with the distance.
    void Draw(QPainter& painter, const Camera3D& camera, bool fog, bool dark, double labelHeight) const;

    void ZoomIn() { objectSize_ *= 1.1; }
    void ZoomOut() { objectSize_ /= 1.1; }
    void GrowObjects();
    void ShrinkObjects() { opacity_ /= 1.1; }

    void WriteState(XmlWriter& writer) const;
    void ReadState(XmlReader& reader);

    int Size() const { return static_cast<int>(points_.size()); }
    const Point& At(int i) const { return points_[static_cast<std::size_t>(i)]; }
    int Mode() const { return mode_; }
    void SetMode(int mode) { mode_ = mode >= 1 && mode <= 4 ? mode : 2; }
    double ObjectSize() const { return objectSize_; }
    double Opacity() const { return opacity_; }
    bool Grid() const { return grid_; }
    void SetGrid(bool on) { grid_ = on; }
    bool ErrorBars() const { return errorBars_; }

    std::string titleX = "X";
    std::string titleY = "Y";
    std::string titleZ = "Z";

private:
    bool Valid(int index) const { return index >= 0 && index < Size(); }

    std::vector<Point> points_;
    int mode_ = 2;
    double objectSize_ = 1.0;
    double opacity_ = 0.2;
    bool grid_ = true;
    bool errorBars_ = false;
    double min_[3] = {-1, -1, -1};
    double max_[3] = {1, 1, 1};
};

class Plot3DWnd : public QWidget {
public:
    static constexpr int kControlId = 8;
    static constexpr int kDenseLimit = 5000;

    explicit Plot3DWnd(PlotFrame& frame);

    void BuildScene();
    void Redraw() { update(); }
    void UpdateCamera();
    void ZoomIn();
    void ZoomOut();
    // Draws the scene into a target of width x height at (0, 0) for printing and copying.
    void RenderTo(QPainter& target, int width, int height);
    void WriteState(XmlWriter& writer) const;
    void ReadState(XmlReader& reader);

    // The frame's commands that act on this window.
    bool OnCommand(int id);
    bool UpdateCommand(int id, QAction& action) const;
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
    bool Dark() const { return dark_; }
    Scatter3DScene& Scene() { return scene_; }
    const Scatter3DScene& Scene() const { return scene_; }
    // For scene point i: the profile and the x entry it came from.
    const std::vector<std::pair<session::CurveItem*, std::uint32_t>>& PointIndex() const { return index_; }
    Camera3D CurrentCamera() const;
    QScrollBar* HorizontalBar() const { return hBar_; }
    QScrollBar* VerticalBar() const { return vBar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Paint(QPainter& painter, const Camera3D& camera, double labelHeight) const;
    void SetCursorKind(int id);
    void ScrollTo(bool vertical, int position);
    int SceneWidth() const;
    int SceneHeight() const;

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
    bool dark_ = false;
    bool settingBars_ = false;
    Scatter3DScene scene_;
    std::vector<std::pair<session::CurveItem*, std::uint32_t>> index_;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    FieldPopup popup_;
};

} // namespace views
