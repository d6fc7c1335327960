// 3-D rendering with OpenGL: the renderer of one context (a window's or an offscreen picture's), its
// camera and bitmap font, and the drawing context of one frame with the primitives the scenes draw.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <QFont>
#include <QImage>

class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLFunctions_2_1;
class QOpenGLShaderProgram;
class QOpenGLWidget;
class QOffscreenSurface;

// A position, a direction or a colour (r, g, b in 0..1).
struct TSX3DPoint {
    double x = 0, y = 0, z = 0;

    TSX3DPoint() = default;
    TSX3DPoint(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    void SetAll(double v) { x = y = z = v; }
    void Set(double ax, double ay, double az) {
        x = ax;
        y = ay;
        z = az;
    }
    void SetOne() { SetAll(1); }
    void SetZero() { SetAll(0); }
    TSX3DPoint operator+(const TSX3DPoint& o) const { return {x + o.x, y + o.y, z + o.z}; }
    TSX3DPoint operator-(const TSX3DPoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
    // Component-wise quotient.
    TSX3DPoint operator/(const TSX3DPoint& o) const { return {x / o.x, y / o.y, z / o.z}; }
    TSX3DPoint operator*(double s) const { return {x * s, y * s, z * s}; }
    TSX3DPoint Divided(double s) const { return *this * (1.0 / s); }
    static TSX3DPoint Combine(double a, const TSX3DPoint& p, double b, const TSX3DPoint& q) {
        return {a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z};
    }
    static TSX3DPoint Cross(const TSX3DPoint& p, const TSX3DPoint& q) {
        return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
    }
    double Length() const;
    // Unchanged when the length is 0.
    void Normalize();
    static double Distance(const TSX3DPoint& p, const TSX3DPoint& q) { return (p - q).Length(); }
    static TSX3DPoint Max(const TSX3DPoint& p, const TSX3DPoint& q);
    static TSX3DPoint Min(const TSX3DPoint& p, const TSX3DPoint& q);
};

// The one lock of all 3-D drawing in the process; the thread that holds it may take it again.
std::recursive_mutex& TSX3DDrawingLock();

class TSX3DRender {
public:
    // Column-major 4 x 4 matrices, as OpenGL loads them.
    using Matrix = std::array<double, 16>;
    static constexpr float kNearPlane = 0.03f;
    static constexpr double kFarPlane = 20.0;
    static constexpr double kFieldOfView = 40.0;

    TSX3DRender();
    ~TSX3DRender();
    TSX3DRender(const TSX3DRender&) = delete;
    TSX3DRender& operator=(const TSX3DRender&) = delete;

    // Whether this process can make an OpenGL context of version 2.1 or later with a compatible profile;
    // the reason when it cannot. Checked once, on the GUI thread.
    static bool OpenGLAvailable(std::string* why = nullptr);

    // Window form: binds the renderer to the widget's context, which must be current (the widget's
    // initialisation). False with the error text set when it cannot draw there.
    bool Create(QOpenGLWidget& window, double fontSize, bool darkBackground, std::string& error);
    // Picture form: an offscreen context drawing into a framebuffer of width x height pixels.
    bool Create(int width, int height, double fontSize, bool darkBackground, std::string& error);
    // The picture form's framebuffer made again for a new size; false with the error text when it cannot.
    bool ResizeBitmap(int width, int height, std::string& error);
    bool IsCreated() const { return gl_ != nullptr; }
    bool RendersToBitmap() const { return renderToBitmap_; }

    void Resize(int width, int height);
    void SetCamera(double yaw, double pitch, double panX, double panY, double distance);
    void Rotate(double degrees);
    void Tilt(double degrees);
    void PanX(double fraction);
    void PanY(double fraction);
    void Zoom(double factor);
    void SetDarkBackground(bool dark);
    // The model-view matrix of the camera; loaded into the context when it is current.
    void ApplyView();
    void MakeCurrent();
    // Makes the context current and clears colour and depth.
    void BeginFrame();
    // Waits for OpenGL to finish; a window composes its picture on its next paint.
    void EndFrame();
    // Model to window coordinates (y upwards from the bottom, depth 0..1); false when the point has no
    // image (w = 0).
    bool Project(double x, double y, double z, double& wx, double& wy, double& wz) const;
    bool Unproject(double wx, double wy, double wz, double& x, double& y, double& z) const;
    // Frees the font's lists and texture and leaves no context current.
    void Release();

    // The picture form's framebuffer as an image (after a frame); null in the window form.
    QImage Picture();

    double FontSize() const { return fontSize_; }
    bool DarkBackground() const { return darkBackground_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    double Yaw() const { return yaw_; }
    double Pitch() const { return pitch_; }
    double PanXValue() const { return panX_; }
    double PanYValue() const { return panY_; }
    double Distance() const { return distance_; }
    int FontListBase() const { return fontListBase_; }
    const QFont& Font() const { return font_; }
    // Pixel advance of the text in the renderer's font (Latin-1 bytes, as the glyph lists draw them).
    int TextWidth(const std::string& text) const;
    const Matrix& ModelView() const { return modelView_; }
    // A shader program of this renderer's context, made on first use under its name; null when the
    // context cannot compile it (the caller then draws without it).
    QOpenGLShaderProgram* Program(const std::string& name, const char* vertexSource, const char* fragmentSource);
    // The largest point size the context draws.
    float MaximumPointSize() const { return maxPointSize_; }
    const Matrix& ProjectionMatrix() const { return projection_; }
    // The inverses, for shaders that trace rays from the eye; identity when singular.
    Matrix InverseModelView() const;
    Matrix InverseProjection() const;
    QOpenGLFunctions_2_1* Gl() const { return gl_; }

private:
    friend class TSX3DDrawContext;
    bool Initialise(double fontSize, bool darkBackground, std::string& error);
    bool MakeFramebuffer(int width, int height, std::string& error);
    void InitState();
    bool BuildFont(std::string& error);
    void LoadMatrices();
    bool IsCurrent() const;

    QOpenGLWidget* window_ = nullptr;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
    QOpenGLFunctions_2_1* gl_ = nullptr;
    int width_ = 0, height_ = 0;
    QFont font_;
    std::array<int, 256> advances_{};
    unsigned fontTexture_ = 0;
    int fontListBase_ = 0;
    // Display lists of the unit sphere by its number of strips.
    std::map<int, unsigned> sphereLists_;
    std::map<std::string, std::unique_ptr<QOpenGLShaderProgram>> programs_;
    std::map<std::string, bool> failedPrograms_;
    float maxPointSize_ = 1.0f;
    double fontSize_ = 20.0;
    bool darkBackground_ = false;
    bool renderToBitmap_ = false;
    double yaw_ = 20.0;
    double pitch_ = 20.0;
    double panX_ = 0.0, panY_ = 0.0;
    double distance_ = 5.0;
    Matrix modelView_{};
    Matrix projection_{};
};

// One frame: holds the drawing lock, makes the context current and clears; the destructor finishes the
// frame and lets the lock go. The primitives assume the context is current.
class TSX3DDrawContext {
public:
    explicit TSX3DDrawContext(TSX3DRender& renderer);
    ~TSX3DDrawContext();
    TSX3DDrawContext(const TSX3DDrawContext&) = delete;
    TSX3DDrawContext& operator=(const TSX3DDrawContext&) = delete;

    TSX3DRender& Renderer() const { return renderer_; }
    QOpenGLFunctions_2_1& Gl() const { return *renderer_.gl_; }

    void SetFog(bool on);
    void SetLineSmoothing(bool on);
    void SetPointSmoothing(bool on);
    void SetColour(const TSX3DPoint& colour);
    bool ProjectPoint(const TSX3DPoint& p, double& wx, double& wy, double& wz) const;
    bool UnprojectPoint(double wx, double wy, double wz, TSX3DPoint& p) const;
    int TextWidth(const std::string& text) const { return renderer_.TextWidth(text); }
    void DrawText(const TSX3DPoint& at, const std::string& text);
    // The text ends at the point.
    void DrawTextRightAligned(const TSX3DPoint& at, const std::string& text);
    void DrawLine(const TSX3DPoint& a, const TSX3DPoint& b);
    void DrawWireBox(const TSX3DPoint& a, const TSX3DPoint& b);
    void DrawSolidBox(const TSX3DPoint& low, const TSX3DPoint& high);
    void DrawQuad(const TSX3DPoint& p1, const TSX3DPoint& p2, const TSX3DPoint& p3, const TSX3DPoint& p4);
    void DrawOctahedron(const TSX3DPoint& centre, double size);
    void DrawSphere(int n, const TSX3DPoint& centre, double radius);
    void DrawCylinder(int n, const TSX3DPoint& a, const TSX3DPoint& b, double radius);
    void DrawAxes(const TSX3DPoint& lo, const TSX3DPoint& hi, double xLow, double xHigh, double yLow,
                  double yHigh, double zLow, double zHigh, const std::string& xTitle, const std::string& yTitle,
                  const std::string& zTitle);

private:
    void DrawLatin1(const TSX3DPoint& at, const std::string& bytes);

    TSX3DRender& renderer_;
    std::unique_lock<std::recursive_mutex> lock_;
};

// Text as the glyph lists draw it: Latin-1 bytes, "?" for what Latin-1 lacks.
std::string TSX3DLatin1(const std::string& utf8);
