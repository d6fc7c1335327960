// The drawing surface of a 3-D window: an OpenGL widget bound to the window's renderer where OpenGL can
// be had, else a plain surface that says why the scene cannot be drawn. Mouse events and tooltips pass
// through it to the window that owns it. Pictures for printing and copying come from a renderer of their
// own that draws into a framebuffer.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

#include "foundation/ui/tsx_3d_render.h"

class QOpenGLWidget;
class QPainter;

// The camera of a picture: the window's yaw, pitch, pans and distance.
struct TSX3DCamera {
    double yaw = 20.0;
    double pitch = 20.0;
    double panX = 0.0;
    double panY = 0.0;
    double distance = 5.0;
};

// The arrow keys turn a 3-D window's view: left and right by 4 degrees of azimuth, up and down by 4 of
// elevation. False, with nothing turned, for any other key.
bool TurnByArrowKey(int key, double& azimuth, double& elevation);

class TSX3DCanvas : public QWidget {
public:
    using PaintCallback = std::function<void(TSX3DDrawContext& dc)>;
    using OverlayCallback = std::function<void(QPainter& painter)>;

    // The renderer is made on the surface's context with this font size and background.
    TSX3DCanvas(double fontSize, bool darkBackground, QWidget* parent = nullptr);
    ~TSX3DCanvas() override;

    TSX3DRender& Renderer() { return renderer_; }
    const TSX3DRender& Renderer() const { return renderer_; }
    // The renderer's creation message, or why there is no OpenGL; empty while all is well.
    const std::string& ErrorText() const { return error_; }
    bool HasOpenGL() const { return gl_ != nullptr || pictureForm_; }
    // Drawn by a framebuffer of its own and shown as an image, on a window system without OpenGL widgets.
    bool InPictureForm() const { return pictureForm_; }
    // Called inside a drawing context for every frame the surface shows.
    void SetPaint(PaintCallback paint) { paint_ = std::move(paint); }
    // Draws the scene again at the next paint.
    void Redraw();
    // Drawn over the scene with a painter (a rubber band); the overlay repaints with Overlay()->update().
    void SetOverlay(OverlayCallback overlay) { overlay_ = std::move(overlay); }
    QWidget* Overlay() const { return overlayWidget_; }
    // The picture on the surface as drawn now (rendered on request); the message surface's own picture
    // without OpenGL.
    QImage Picture();

    // Forces the surface without OpenGL, as on a display that has none (tests of that road).
    static void SetOpenGLRefused(bool refused);
    // Forces the picture form where OpenGL widgets could be had (tests of that road).
    static void SetWidgetRefused(bool refused);

    // A picture of width x height drawn by a renderer of its own (the picture form); a null image with
    // `error` set when it cannot be drawn.
    static QImage RenderPicture(int width, int height, double fontSize, bool darkBackground, const TSX3DCamera& camera,
                                const PaintCallback& paint, std::string* error = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TSX3DGLSurface;
    friend class TSX3DOverlay;
    void Initialise();
    void PaintFrame();
    // The picture form: the frame drawn now into the renderer's framebuffer; null when it cannot be.
    QImage DrawPicture();

    TSX3DRender renderer_;
    double fontSize_;
    std::string error_;
    QOpenGLWidget* gl_ = nullptr;
    bool pictureForm_ = false;
    PaintCallback paint_;
    OverlayCallback overlay_;
    QWidget* overlayWidget_ = nullptr;
};
