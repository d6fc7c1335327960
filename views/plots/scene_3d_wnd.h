// What the two 3-D windows (the plot window's and the PCA window's) do the same way: the turning scroll
// bars, the camera's angles and zoom and the keys, drags and wheel that change them, the selection band
// and its painting, the tooltip, and the view's part of the window state.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "foundation/ui/tsx_3d_canvas.h"
#include "foundation/ui/tsx_3d_scatterplot.h"
#include "views/plots/plot_view.h"

class QHelpEvent;
class QPainter;
class QScrollBar;
class XmlReader;
class XmlWriter;

namespace session {
class CurveItem;
}

namespace views {

class Scene3DWnd : public QWidget {
public:
    double Azimuth() const { return azimuth_; }
    double Elevation() const { return elevation_; }
    double Zoom() const { return zoom_; }
    void SetAngles(double azimuth, double elevation) {
        azimuth_ = azimuth;
        elevation_ = elevation;
    }
    void SetZoomValue(double zoom) { zoom_ = zoom; }
    TSX3DScatterplot& Scene() { return scene_; }
    const TSX3DScatterplot& Scene() const { return scene_; }
    QScrollBar* HorizontalBar() const { return hBar_; }
    QScrollBar* VerticalBar() const { return vBar_; }
    int SceneWidth() const;
    int SceneHeight() const;
    // The renderer of the window: its camera and viewport, for projecting and picking.
    virtual const TSX3DRender& Renderer() const = 0;

    // The angles brought into their ranges, the bars set to them, and the view shown so.
    void ApplyView();
    void ZoomIn();
    void ZoomOut();
    void EnlargeObjects();
    void ShrinkObjects();
    // The error boxes' opacity, while they are shown.
    void IncreaseOpacity();
    void DecreaseOpacity();
    // The keys of the window, also forwarded by its frame; false for a key it does not use.
    bool HandleKey(int key);

protected:
    // `belowZeroIsFullTurn`: an azimuth turned below 0 becomes 360 rather than wrapping by a full turn.
    Scene3DWnd(QWidget& parent, int controlId, bool belowZeroIsFullTurn);

    // The renderers take the camera of the angles and zoom, and the scene is drawn again.
    virtual void ShowView() = 0;
    virtual void Redraw() = 0;
    virtual bool DarkBackground() const = 0;
    // Whether the scene shows error boxes, whose opacity the keys change.
    virtual bool ShowsErrors() const = 0;
    virtual TSX3DCanvas* SceneCanvas() const = 0;

    TSX3DCamera Camera() const;
    // The canvas and the bars placed in the window.
    void LayOutBars();
    void SetCursorKind(int id);
    void PaintBand(QPainter& painter) const;
    // A drag that turns the scene: begun at a point, followed, and ended.
    void BeginTurn(int x, int y);
    void Turn(int x, int y);
    void EndTurn();
    // The scene's first `count` points inside the band that just ended.
    std::vector<int> PointsIn(const platform::qt::Rect& band, int count) const;
    // Shows `text` as the tooltip at the event's place; hides the tooltip for an empty one.
    void ShowTip(const QHelpEvent& help, const std::string& text);
    // A profile's program as the axis captions and the tips show it, without the command's end.
    static std::string ProgramText(const session::CurveItem& profile);
    // The window's "ThreeDimensional" element: the view's attributes, then the scene.
    void WriteView(XmlWriter& writer, bool fog) const;
    // Reads that element back: the angles and zoom (a damaged one falls back to the default), Fog and Black
    // into `fog` and `black`, then the scene. False when the element is not there.
    bool ReadView(XmlReader& reader, bool& fog, bool& black);

    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    RubberBand band_;
    double azimuth_ = 30.0;
    double elevation_ = 30.0;
    double zoom_ = 1.0;
    bool overPoint_ = false;
    bool rotating_ = false;
    int lastX_ = -1, lastY_ = -1;
    bool settingBars_ = false;
    TSX3DScatterplot scene_;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;

private:
    void OnScroll(bool vertical, int position);

    bool belowZeroIsFullTurn_;
};

} // namespace views
