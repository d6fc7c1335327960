// The 3-D face of the PCA window: the scores of the result's entries on the frame's x, y and z components
// as a rotatable OpenGL scatter, with the projected profiles as small boxes, picking, band selection,
// tooltips, and a picture of it for printing and copying.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "foundation/ui/tsx_3d_canvas.h"
#include "foundation/ui/tsx_3d_scatterplot.h"
#include "views/matrix/field_texts.h"
#include "views/plots/plot_view.h"

class PCAFrame;
class QPainter;
class QScrollBar;
class XmlReader;
class XmlWriter;

class Pca3DWnd : public QWidget {
public:
    static constexpr int kControlId = 8;

    explicit Pca3DWnd(PCAFrame& frame);

    // The window proper, made on the first switch to 3-D: the renderer on its surface.
    void CreateWnd();
    bool IsCreated() const { return canvas_ != nullptr; }
    // The scatter made again from the frame's result, components, options, selection and profiles.
    void Rebuild();
    void Draw();
    void SetAspect(bool on);
    void SetSymbolMode(int mode);
    void ToggleBlackBackground();
    void ToggleFade();
    void ToggleGrid();
    void ZoomIn();
    void ZoomOut();
    void EnlargeObjects();
    void ShrinkObjects();
    void IncreaseOpacity();
    void DecreaseOpacity();
    bool IsFading() const { return fade_; }
    bool HasGrid() const { return scene_.Grid(); }
    bool IsBlackBackground() const;
    int SymbolMode() const { return scene_.Mode(); }
    // A picture of width x height on a light background, for printing and copying; null when it cannot
    // be drawn (the reason in `error`).
    QImage RenderPicture(int width, int height, std::string* error = nullptr) const;
    void RenderTo(QPainter& target, int width, int height) const;
    void WriteState(XmlWriter& writer) const;
    void ReadState(XmlReader& reader);
    // The keys of the window, also forwarded by the frame; false for a key it does not use.
    bool HandleKey(int key);

    double Azimuth() const { return azimuth_; }
    double Elevation() const { return elevation_; }
    double Zoom() const { return zoom_; }
    void SetAngles(double azimuth, double elevation);
    void SetZoomValue(double zoom) { zoom_ = zoom; }
    void ApplyView();
    TSX3DScatterplot& Scene() { return scene_; }
    const TSX3DScatterplot& Scene() const { return scene_; }
    // The renderer of the window (its camera and viewport); the one of a window not yet made has the
    // window's size and camera too.
    const TSX3DRender& Renderer() const;
    TSX3DCanvas* Canvas() const { return canvas_; }
    QScrollBar* HorizontalBar() const { return hBar_; }
    QScrollBar* VerticalBar() const { return vBar_; }
    int SceneWidth() const;
    int SceneHeight() const;
    // The tooltip at a window position; empty where there is none.
    std::string TooltipAt(int x, int y);
    // The number of result entries in the scene; the profile points follow them.
    int EntryCount() const { return entryCount_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void OnScroll(bool vertical, int position);
    void PaintBand(QPainter& painter) const;
    void SetCursorKind(int id);
    bool ResultValid() const;

    PCAFrame& frame_;
    views::RubberBand band_;
    double azimuth_ = 30.0;
    double elevation_ = 30.0;
    double zoom_ = 1.0;
    bool fade_ = false;
    bool overPoint_ = false;
    bool rotating_ = false;
    int lastX_ = -1, lastY_ = -1;
    bool aspect_ = true;
    bool blackAtCreation_ = true;
    bool settingBars_ = false;
    int entryCount_ = 0;
    TSX3DScatterplot scene_;
    TSX3DCanvas* canvas_ = nullptr;
    // Camera and viewport before the window is made.
    TSX3DRender placeholder_;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    views::FieldPopup popup_;
};
