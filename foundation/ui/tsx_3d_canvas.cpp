// A widget window that holds an OpenGL widget composes itself through OpenGL, so the OpenGL widget is
// made only once a context is known to be possible; on a display without one the window keeps its
// ordinary drawing and the canvas shows its message instead.
#include "foundation/ui/tsx_3d_canvas.h"

#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSurfaceFormat>

namespace tsx_3d_canvas_detail {

// One flag for the whole process, returned by reference so that SetOpenGLRefused can change it. A
// canvas reads it once, while it is constructed, so set it before making the canvas; RenderPicture
// reads it at each call.
bool& OpenGLRefused() {
    static bool refused = false;
    return refused;
}

// Rules out only the OpenGL widget: a canvas made while this is set still renders through OpenGL,
// but into a picture.
bool& WidgetRefused() {
    static bool refused = false;
    return refused;
}

// The window systems whose windows compose OpenGL widgets; on the others (offscreen, minimal, vnc,
// framebuffers) the picture form draws instead.
bool PlatformHasOpenGLWidgets() {
    const QString name = QGuiApplication::platformName();
    return name == "xcb" || name.startsWith("wayland") || name == "eglfs";
}

} // namespace tsx_3d_canvas_detail
using namespace tsx_3d_canvas_detail;

// Hosts the canvas's renderer in a Qt OpenGL widget. It works directly on the canvas's members, so
// the canvas must outlive it.
class TSX3DGLSurface : public QOpenGLWidget {
public:
    explicit TSX3DGLSurface(TSX3DCanvas& canvas) : QOpenGLWidget(&canvas), canvas_(canvas) {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setVersion(2, 1);
        format.setDepthBufferSize(16);
        // The format has to be set before the widget is first shown, since Qt makes the context
        // from it.
        setFormat(format);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    ~TSX3DGLSurface() override {
        // The renderer's lists and textures live in this widget's context.
        makeCurrent();
        // Needs both the current context and a live renderer_, which is why the canvas deletes
        // this widget in its own destructor.
        canvas_.renderer_.Release();
        doneCurrent();
    }

protected:
    void initializeGL() override {
        std::string error;
        if (!canvas_.renderer_.Create(*this, canvas_.fontSize_, canvas_.renderer_.DarkBackground(), error))
            canvas_.error_ = error.empty() ? std::string("Unsupported pixel format") : error;
        else
            canvas_.error_.clear();
    }
    void resizeGL(int w, int h) override {
        // Qt passes logical sizes, while the renderer works in device pixels: at a ratio of 2, 400
        // x 300 becomes 800 x 600.
        const qreal ratio = devicePixelRatioF();
        canvas_.renderer_.Resize(static_cast<int>(w * ratio), static_cast<int>(h * ratio));
    }
    void paintGL() override { canvas_.PaintFrame(); }

private:
    TSX3DCanvas& canvas_;
};

// Paints the canvas's overlay above the scene.
class TSX3DOverlay : public QWidget {
public:
    explicit TSX3DOverlay(TSX3DCanvas& canvas) : QWidget(&canvas), canvas_(canvas) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own the overlay leaves the scene visible wherever the
        // callback paints nothing.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!canvas_.overlay_) return;
        QPainter painter(this);
        canvas_.overlay_(painter);
    }

private:
    TSX3DCanvas& canvas_;
};

// Changes one angle by 4 and returns true, or leaves both alone and returns false for other keys.
// Angles are neither wrapped nor clamped here: an azimuth of 358 goes to 362.
bool TurnByArrowKey(int key, double& azimuth, double& elevation) {
    switch (key) {
    case Qt::Key_Left: azimuth -= 4; return true;
    case Qt::Key_Right: azimuth += 4; return true;
    case Qt::Key_Up: elevation += 4; return true;
    case Qt::Key_Down: elevation -= 4; return true;
    default: return false;
    }
}

TSX3DCanvas::TSX3DCanvas(double fontSize, bool darkBackground, QWidget* parent)
    : QWidget(parent), fontSize_(fontSize) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    renderer_.SetDarkBackground(darkBackground);
    Initialise();
    // Made after Initialise and raised, so that it lies above the OpenGL widget if there is one.
    overlayWidget_ = new TSX3DOverlay(*this);
    overlayWidget_->setGeometry(rect());
    overlayWidget_->raise();
}

TSX3DCanvas::~TSX3DCanvas() {
    // Left to QWidget's destructor, the child would be deleted after renderer_ is gone, and its
    // own destructor still uses that member.
    delete gl_;
    gl_ = nullptr;
}

void TSX3DCanvas::SetOpenGLRefused(bool refused) {
    OpenGLRefused() = refused;
}

void TSX3DCanvas::SetWidgetRefused(bool refused) {
    WidgetRefused() = refused;
}

// Ends in one of three states: error_ set and nothing to render with, pictureForm_ set, or gl_
// made. The other methods choose their path by these.
void TSX3DCanvas::Initialise() {
    std::string why;
    if (OpenGLRefused()) {
        error_ = "No OpenGL context can be made on this display.";
        return;
    }
    if (!TSX3DRender::OpenGLAvailable(&why)) {
        error_ = why;
        return;
    }
    // OpenGL itself works here, only its widget cannot be used, so paintEvent renders to an image
    // and draws that.
    if (WidgetRefused() || !PlatformHasOpenGLWidgets()) {
        pictureForm_ = true;
        return;
    }
    gl_ = new TSX3DGLSurface(*this);
    gl_->setGeometry(rect());
}

// Renders one frame into the renderer's bitmap, creating it on the first call and fitting it to
// the widget afterwards. A null image means failure, with the reason left in error_.
QImage TSX3DCanvas::DrawPicture() {
    // An empty widget still gets a bitmap of one pixel.
    const int w = std::max(1, width()), h = std::max(1, height());
    std::string error;
    const bool ready = renderer_.IsCreated() ? renderer_.ResizeBitmap(w, h, error)
                                             : renderer_.Create(w, h, fontSize_, renderer_.DarkBackground(), error);
    if (!ready) {
        error_ = error.empty() ? std::string("Unsupported pixel format") : error;
        return {};
    }
    error_.clear();
    PaintFrame();
    return renderer_.Picture();
}

void TSX3DCanvas::Redraw() {
    // Either call only schedules a repaint; the paint callback runs later, from paintGL or from
    // paintEvent.
    if (gl_)
        gl_->update();
    else
        update();
}

void TSX3DCanvas::PaintFrame() {
    // After a failed Create there is nothing to draw into, so the callback is not run.
    if (!renderer_.IsCreated()) return;
    TSX3DDrawContext dc(renderer_);
    if (paint_) paint_(dc);
}

QImage TSX3DCanvas::Picture() {
    if (gl_) return gl_->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    if (pictureForm_) {
        const QImage picture = DrawPicture();
        if (!picture.isNull()) return picture;
    }
    // Reached without OpenGL or when rendering failed: the grab goes through paintEvent and so
    // shows the message.
    return grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TSX3DCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (gl_) gl_->setGeometry(rect());
    if (overlayWidget_) overlayWidget_->setGeometry(rect());
    // Picking and projecting follow the size also where nothing can be drawn.
    if (!renderer_.IsCreated()) renderer_.Resize(width(), height());
    else if (pictureForm_) {
        std::string error;
        // The error is dropped here because DrawPicture resizes again at the next paint and
        // reports a failure then.
        renderer_.ResizeBitmap(std::max(1, width()), std::max(1, height()), error);
    }
}

void TSX3DCanvas::paintEvent(QPaintEvent*) {
    // The OpenGL widget covers the whole canvas, so there is nothing to paint beneath it.
    if (gl_) return;
    QPainter painter(this);
    if (pictureForm_) {
        const QImage picture = DrawPicture();
        // On failure control falls through to the message, which then shows the error DrawPicture
        // has just stored.
        if (!picture.isNull()) {
            painter.drawImage(QPoint(0, 0), picture);
            return;
        }
    }
    const bool dark = renderer_.DarkBackground();
    painter.fillRect(rect(), dark ? Qt::black : Qt::white);
    painter.setPen(dark ? QColor(220, 220, 220) : QColor(40, 40, 40));
    const QString text = QString::fromStdString("The 3-D view cannot be drawn: " + error_);
    painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, text);
}

// Renders a single frame with a renderer of its own, so no canvas is needed. Failure gives a null
// image and, if error is not null, a message; success clears it.
QImage TSX3DCanvas::RenderPicture(int width, int height, double fontSize, bool darkBackground,
                                  const TSX3DCamera& camera, const PaintCallback& paint, std::string* error) {
    std::string why;
    if (OpenGLRefused() || !TSX3DRender::OpenGLAvailable(&why)) {
        // When the refusal flag is set, OpenGLAvailable is not called and why stays empty, hence
        // the fixed text.
        if (error) *error = why.empty() ? "No OpenGL context can be made on this display." : why;
        return {};
    }
    TSX3DRender renderer;
    std::string message;
    if (!renderer.Create(width, height, fontSize, darkBackground, message)) {
        if (error) *error = message;
        return {};
    }
    renderer.Resize(width, height);
    renderer.SetCamera(camera.yaw, camera.pitch, camera.panX, camera.panY, camera.distance);
    {
        // The inner block ends the draw context before the picture is read and the renderer
        // released.
        TSX3DDrawContext dc(renderer);
        if (paint) paint(dc);
    }
    // The picture is taken while the renderer still holds its bitmap, before Release.
    QImage picture = renderer.Picture();
    renderer.Release();
    if (error) error->clear();
    return picture;
}
