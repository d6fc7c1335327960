// The renderer keeps its own copies of the camera and projection matrices, so that projecting, picking
// and unprojecting work without a current context (and without any context at all); they are loaded
// into OpenGL at the start of every frame. Text is drawn by one display list per Latin-1 character, each
// a textured quad cut from a glyph atlas of the renderer's font, placed in window pixels at the projected
// raster position, so that text faces the viewer at its font size whatever the distance.
#include "foundation/ui/tsx_3d_render.h"

#include "foundation/axis_ticks.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>
#include <QPainter>
#include <QString>
#include <QSurfaceFormat>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tsx_3d_render_detail {

using Matrix = TSX3DRender::Matrix;

// Column-major storage puts element (row, column) at column * 4 + row, so the diagonal is 0, 5, 10
// and 15. The empty braces zero the rest.
Matrix IdentityMatrix() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// a x b, column-major.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    // The product applied to a vector applies b first and then a. ApplyView and Unproject depend
    // on this order, so swapping the arguments changes the camera rather than just the notation.
    Matrix r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[static_cast<std::size_t>(k * 4 + row)] * b[static_cast<std::size_t>(c * 4 + k)];
            r[static_cast<std::size_t>(c * 4 + row)] = s;
        }
    return r;
}

// The offsets fill the fourth column, which Transform multiplies by in[3]. A point with a fourth
// component of 1 is therefore moved, while one with 0 would stay put.
Matrix Translation(double x, double y, double z) {
    Matrix m = IdentityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// A turn by `degrees` about the x (axis 0) or the y axis (axis 1), counter-clockwise looking down the axis.
Matrix Rotation(double degrees, int axis) {
    // With 90 degrees about x, c is 0 and s is 1, so (0, 1, 0) turns into (0, 0, 1). About y the
    // same angle takes (1, 0, 0) to (0, 0, -1).
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    Matrix m = IdentityMatrix();
    if (axis == 0) {
        m[5] = c;
        m[6] = s;
        m[9] = -s;
        m[10] = c;
    } else {
        m[0] = c;
        m[2] = -s;
        m[8] = s;
        m[10] = c;
    }
    return m;
}

Matrix Perspective(double fovy, double aspect, double zNear, double zFar) {
    // Dividing by 360 rather than 180 turns degrees to radians and halves the angle in one step:
    // fovy is the whole vertical angle, so 90 gives 1 / tan(45 degrees) = 1.
    const double f = 1.0 / std::tan(fovy * 3.14159265358979323846 / 360.0);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    // This makes the clip w equal to minus the eye z, so points in front of the eye have a
    // positive w. After the division by w, the near plane lands on -1 and the far plane on 1.
    m[11] = -1;
    m[14] = 2 * zFar * zNear / (zNear - zFar);
    return m;
}

// Gauss-Jordan elimination with partial pivoting; false for a singular matrix.
bool Invert(const Matrix& in, Matrix& out) {
    // The left half holds the input by rows and the right half the identity. Row steps that turn
    // the left half into the identity leave the inverse on the right. The result is written only
    // at the end, so out keeps its old content when the matrix is singular.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = in[static_cast<std::size_t>(c * 4 + r)];
            a[r][c + 4] = r == c ? 1 : 0;
        }
    for (int c = 0; c < 4; ++c) {
        // Taking the largest remaining entry of the column keeps rounding errors down and brings a
        // usable row up when the diagonal entry is zero.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // The test is for exactly zero. A nearly singular matrix passes and gives an inverse with
        // very large entries.
        if (a[pivot][c] == 0) return false;
        if (pivot != c)
            for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        // The pivot is copied first because the loop overwrites a[c][c] with 1. Dividing by the
        // element itself would leave the columns after c unscaled.
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0) continue;
            // Copied for the same reason: the subtraction turns a[r][c] into zero halfway through
            // the row.
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[static_cast<std::size_t>(c * 4 + r)] = a[r][c + 4];
    return true;
}

// The arrays in and out must be different, since out[0] is written while in[0] is still needed for
// the later rows. Project uses separate eye and clip arrays for this.
void Transform(const Matrix& m, const double in[4], double out[4]) {
    for (int r = 0; r < 4; ++r)
        out[r] = m[static_cast<std::size_t>(r)] * in[0] + m[static_cast<std::size_t>(4 + r)] * in[1] +
                 m[static_cast<std::size_t>(8 + r)] * in[2] + m[static_cast<std::size_t>(12 + r)] * in[3];
}

// Both the probe in OpenGLAvailable and the bitmap form of Create use this format, so the probe
// asks for the same kind of context as the pictures do. Version 2.1 still has the display lists,
// matrix stacks and glBegin drawing used below.
QSurfaceFormat RenderFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setDepthBufferSize(16);
    format.setStencilBufferSize(0);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    return format;
}

// The context must be current, because the function pointers are resolved against it. Null stands
// for no context, no 2.1 functions or a failed set-up. The object belongs to the context, so
// callers drop the pointer without deleting it.
QOpenGLFunctions_2_1* FunctionsOf(QOpenGLContext* context) {
    if (!context) return nullptr;
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context);
    if (gl && !gl->initializeOpenGLFunctions()) return nullptr;
    return gl;
}

// Codes 0 to 31 and 127 to 159 have no glyph. BuildFont gives them a zero advance and a list that
// draws nothing, so they take no room in a text. Code 160, the no-break space, counts as
// printable.
bool IsControlCharacter(int c) {
    return c < 32 || (c >= 127 && c < 160);
}

} // namespace tsx_3d_render_detail
using namespace tsx_3d_render_detail;

// ---------------------------------------------------------------- TSX3DPoint

double TSX3DPoint::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

void TSX3DPoint::Normalize() {
    const double l = Length();
    // A zero vector stays zero instead of being divided by zero, so a shape with no area ends up
    // with a zero normal rather than with NaNs.
    if (l > 0) *this = Divided(l);
}

// The larger value is taken on each axis separately, so the result need not be one of the two
// points: (1, 5, 0) and (2, 3, 0) give (2, 5, 0). Together with Min this grows a bounding box.
TSX3DPoint TSX3DPoint::Max(const TSX3DPoint& p, const TSX3DPoint& q) {
    return {std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)};
}

TSX3DPoint TSX3DPoint::Min(const TSX3DPoint& p, const TSX3DPoint& q) {
    return {std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)};
}

// One lock serves the whole process. It is recursive, so a thread that already holds it through
// one drawing context can open another without blocking itself. The local static is made at the
// first call, which the language makes thread-safe.
std::recursive_mutex& TSX3DDrawingLock() {
    static std::recursive_mutex lock;
    return lock;
}

// The result has one byte per character, which is what the advance table and the display lists are
// indexed by: "é" is two bytes in UTF-8 and the single byte 233 here. Qt drops or replaces
// characters that Latin-1 lacks.
std::string TSX3DLatin1(const std::string& utf8) {
    const QByteArray bytes = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// ---------------------------------------------------------------- TSX3DRender

TSX3DRender::TSX3DRender() {
    // Identity matrices let Project and Unproject be called before Create; Resize and ApplyView
    // put the real ones in their place.
    modelView_ = IdentityMatrix();
    projection_ = IdentityMatrix();
    font_ = QFont("Arial");
}

TSX3DRender::~TSX3DRender() {
    // Release asks the window for its context through a plain pointer, so the widget must still be
    // alive here, or Release must have been called before it went.
    Release();
}

bool TSX3DRender::OpenGLAvailable(std::string* why) {
    // The display is probed once, and the answer and its reason are kept for the life of the
    // process. The first call should come after the application object exists, because a refusal
    // for lack of one is kept as well.
    static int state = -1; // unknown, 0 no, 1 yes
    static std::string reason;
    if (state < 0) {
        state = 0;
        if (!QGuiApplication::instance()) {
            reason = "OpenGL needs the application's window system.";
        } else {
            // The surface is declared before the context so that it is destroyed after it; the
            // context is made current on it.
            QOffscreenSurface surface;
            surface.setFormat(RenderFormat());
            surface.create();
            QOpenGLContext context;
            context.setFormat(RenderFormat());
            if (!context.create()) {
                reason = "No OpenGL context can be made on this display.";
            } else if (!surface.isValid() || !context.makeCurrent(&surface)) {
                reason = "No OpenGL drawing surface can be made on this display.";
            } else {
                // The functions can be resolved only while the context is current, hence the test
                // inside this branch. An OpenGL ES context is refused because it lacks the
                // fixed-function calls.
                if (context.isOpenGLES() || !FunctionsOf(&context))
                    reason = "This display's OpenGL lacks version 2.1 with the compatibility functions.";
                else
                    state = 1;
                context.doneCurrent();
            }
        }
    }
    if (why) *why = state ? std::string() : reason;
    return state == 1;
}

bool TSX3DRender::Create(QOpenGLWidget& window, double fontSize, bool darkBackground, std::string& error) {
    error.clear();
    // This must come before window_ is replaced: Release finds the old context, and with it the
    // old texture and lists, through the members as they still stand.
    Release();
    window_ = &window;
    renderToBitmap_ = false;
    QOpenGLContext* context = window.context();
    if (!context || !context->isValid()) {
        error = "Unsupported pixel format";
        window_ = nullptr;
        return false;
    }
    // This form does not make the widget's context current itself, so the caller must have done
    // so. Initialise issues OpenGL calls straight away.
    gl_ = FunctionsOf(context);
    if (!gl_) {
        error = "Unsupported pixel format";
        window_ = nullptr;
        return false;
    }
    // At least one pixel each way, since Resize divides the width by the height and a widget not
    // yet laid out may have none.
    width_ = std::max(1, window.width());
    height_ = std::max(1, window.height());
    return Initialise(fontSize, darkBackground, error);
}

bool TSX3DRender::Create(int width, int height, double fontSize, bool darkBackground, std::string& error) {
    error.clear();
    Release();
    // ResizeBitmap refuses to work unless this is set, which keeps it away from a renderer bound
    // to a widget.
    renderToBitmap_ = true;
    if (width <= 0 || height <= 0) {
        error = "Unsupported pixel format";
        return false;
    }
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(RenderFormat());
    surface_->create();
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(RenderFormat());
    if (!surface_->isValid() || !context_->create() || !context_->makeCurrent(surface_.get())) {
        error = "Unsupported pixel format";
        // The context goes before the surface it may be current on; the other failure branches
        // below keep the same order.
        context_.reset();
        surface_.reset();
        return false;
    }
    gl_ = FunctionsOf(context_.get());
    if (!gl_) {
        error = "Unsupported pixel format";
        context_->doneCurrent();
        context_.reset();
        surface_.reset();
        return false;
    }
    if (!MakeFramebuffer(width, height, error)) {
        // The functions object belongs to the context, so the pointer is cleared before the
        // context is destroyed.
        gl_ = nullptr;
        context_->doneCurrent();
        context_.reset();
        surface_.reset();
        return false;
    }
    width_ = width;
    height_ = height;
    // If the font fails, Initialise calls Release, which drops the context, surface and
    // framebuffer made above, so no clean-up is needed here.
    return Initialise(fontSize, darkBackground, error);
}

bool TSX3DRender::MakeFramebuffer(int width, int height, std::string& error) {
    // Stays 0 if the driver does not answer, and the size test below then skips the limit. With a
    // limit of 16384, a width of 20000 is refused with a message that names both numbers.
    GLint largest = 0;
    gl_->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width <= 0 || height <= 0 || (largest > 0 && (width > largest || height > largest))) {
        error = "A picture of " + size + " is larger than OpenGL can draw (" + std::to_string(largest) +
                " pixels a side).";
        return false;
    }
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    format.setInternalTextureFormat(GL_RGBA8);
    // The old framebuffer goes before the new one is allocated, so the two never take memory
    // together. If the new one fails, none is left and Picture returns a null image. A size
    // refused above leaves the old one in place.
    framebuffer_.reset();
    auto framebuffer = std::make_unique<QOpenGLFramebufferObject>(width, height, format);
    if (!framebuffer->isValid() || !framebuffer->bind()) {
        error = "A picture of " + size + " cannot be drawn.";
        return false;
    }
    // The successful bind above stays in force, so drawing that follows lands in this framebuffer.
    framebuffer_ = std::move(framebuffer);
    return true;
}

bool TSX3DRender::ResizeBitmap(int width, int height, std::string& error) {
    error.clear();
    // Returns false with an empty error when there is no bitmap renderer to resize, so callers
    // should go by the return value and not by the text.
    if (!renderToBitmap_ || !gl_ || !context_) return false;
    // An unchanged size costs nothing, which lets a caller ask before each frame.
    if (framebuffer_ && width == framebuffer_->width() && height == framebuffer_->height()) return true;
    if (!context_->makeCurrent(surface_.get())) {
        error = "Unsupported pixel format";
        return false;
    }
    if (!MakeFramebuffer(width, height, error)) return false;
    // Reached only with the new framebuffer in place, so after a failure the projection still has
    // the former size.
    Resize(width, height);
    return true;
}

bool TSX3DRender::Initialise(double fontSize, bool darkBackground, std::string& error) {
    fontSize_ = fontSize;
    darkBackground_ = darkBackground;
    // The context must be current by now. The state comes first, then the font, and Resize last,
    // which loads the viewport and both matrices.
    InitState();
    if (!BuildFont(error)) {
        Release();
        return false;
    }
    Resize(width_, height_);
    return true;
}

void TSX3DRender::InitState() {
    QOpenGLFunctions_2_1& gl = *gl_;
    // If the query fails, the array keeps its 1s and the largest point size comes out as 1.
    GLfloat sizes[2] = {1, 1};
    gl.glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, sizes);
    maxPointSize_ = std::max(1.0f, sizes[1]);
    const float c = darkBackground_ ? 0.0f : 1.0f;
    gl.glClearColor(c, c, c, 1.0f);
    gl.glClearDepth(1.0);
    gl.glEnable(GL_DEPTH_TEST);
    // With colour material on, glColor sets the ambient and diffuse material, so SetColour works
    // on lit shapes as well as on unlit lines and text.
    gl.glEnable(GL_COLOR_MATERIAL);
    gl.glEnable(GL_LIGHTING);
    gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    gl.glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    gl.glEnable(GL_LIGHT0);
    // The last component of 1 makes this a lamp at a place rather than a direction. OpenGL
    // transforms it by the model-view matrix in force at the call, so LoadMatrices sets it again
    // under the identity.
    const GLfloat position[] = {6, 6, 6, 1};
    const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 1};
    const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1};
    const GLfloat specular[] = {0.9975f, 0.9975f, 0.9975f, 1};
    gl.glLightfv(GL_LIGHT0, GL_POSITION, position);
    gl.glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    gl.glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    gl.glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    // Colour material leaves the specular part alone by default, so highlights stay nearly white
    // whatever colour a shape has.
    const GLfloat white[] = {1, 1, 1, 1};
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    gl.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 15.0f);
    ApplyView();
}

bool TSX3DRender::BuildFont(std::string& error) {
    QOpenGLFunctions_2_1& gl = *gl_;
    font_ = QFont("Arial");
    font_.setStyleHint(QFont::SansSerif);
    // Rounded to whole pixels and at least 1: 12.4 gives 12, and 0.3 gives 1 instead of an invalid
    // size of 0.
    font_.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize_))));
    font_.setWeight(QFont::Normal);
    const QFontMetrics metrics(font_);
    // The cells share one width, that of the widest advance, so the place of a glyph follows from
    // its code alone.
    int cellWidth = 1;
    for (int c = 0; c < 256; ++c) {
        advances_[static_cast<std::size_t>(c)] =
            IsControlCharacter(c) ? 0 : metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
        cellWidth = std::max(cellWidth, advances_[static_cast<std::size_t>(c)]);
    }
    // A pixel of room around each glyph keeps the neighbours' edges out of its quad.
    cellWidth += 2;
    const int cellHeight = metrics.ascent() + metrics.descent() + 2;
    // The atlas is 16 by 16 cells, with code c in column c % 16 and row c / 16. "A", code 65, sits
    // in column 1 of row 4.
    const int atlasWidth = 16 * cellWidth, atlasHeight = 16 * cellHeight;
    QImage atlas(atlasWidth, atlasHeight, QImage::Format_ARGB32_Premultiplied);
    if (atlas.isNull()) {
        error = "Unable to generate font";
        return false;
    }
    atlas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels of the atlas are read.
        QPainter painter(&atlas);
        painter.setFont(font_);
        painter.setPen(Qt::white);
        for (int c = 0; c < 256; ++c) {
            if (IsControlCharacter(c)) continue;
            // This is the start of the baseline, one pixel in from the cell's corner. With cells
            // 20 wide and 16 high and an ascent of 11, "A" starts at x = 20 + 1 = 21 and y = 64 +
            // 1 + 11 = 76.
            const int x = (c % 16) * cellWidth + 1, y = (c / 16) * cellHeight + 1 + metrics.ascent();
            painter.drawText(QPoint(x, y), QString(QChar(static_cast<char16_t>(c))));
        }
    }
    // Just the alpha is kept. The glyphs were painted white on transparent, so alpha holds their
    // coverage, and the colour comes from glColor when the text is drawn.
    std::vector<unsigned char> alpha(static_cast<std::size_t>(atlasWidth) * static_cast<std::size_t>(atlasHeight));
    for (int y = 0; y < atlasHeight; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(atlas.constScanLine(y));
        for (int x = 0; x < atlasWidth; ++x)
            alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(atlasWidth) + static_cast<std::size_t>(x)] =
                static_cast<unsigned char>(qAlpha(line[x]));
    }
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    // Recorded at once so that Release deletes the texture if a later step fails.
    fontTexture_ = texture;
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Nearest sampling gives sharp text because DrawLatin1 puts the quads on whole pixels, one
    // texel to a pixel.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, atlasWidth, atlasHeight, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                    alpha.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    // glGetError also reports an error left unread by an earlier call, so a mistake in InitState
    // would surface here as a font failure.
    if (gl.glGetError() != GL_NO_ERROR) {
        error = "Unable to generate font";
        return false;
    }
    // The 256 lists are consecutive, so the list of a byte is the base plus its value. Zero means
    // that none could be made.
    const GLuint base = gl.glGenLists(256);
    if (base == 0) {
        error = "Unable to generate font";
        return false;
    }
    // A base above zero is what DrawLatin1 takes as the sign that text can be drawn, and what
    // tells Release to delete the lists.
    fontListBase_ = static_cast<int>(base);
    const double w = atlasWidth, h = atlasHeight;
    for (int c = 0; c < 256; ++c) {
        gl.glNewList(base + static_cast<GLuint>(c), GL_COMPILE);
        if (!IsControlCharacter(c)) {
            const int col = c % 16, row = c / 16;
            // The texture coordinates run from 0 to 1 over the atlas. For "A" in column 1 and row
            // 4, s goes from 1/16 to 2/16 and t from 4/16 to 5/16.
            const double s0 = col * cellWidth / w, s1 = (col + 1) * cellWidth / w;
            const double t0 = row * cellHeight / h, t1 = (row + 1) * cellHeight / h;
            // The origin is the glyph's baseline start: the cell reaches one pixel left of it and from one
            // pixel above the ascent down to the descent.
            const double left = -1, right = cellWidth - 1;
            // Window y grows upwards while atlas rows run down, so the smaller t0 goes with the
            // top. With an ascent of 11 and a cell 16 high, the quad reaches from 12 above the
            // baseline to 4 below it.
            const double top = metrics.ascent() + 1, bottom = top - cellHeight;
            gl.glBegin(GL_QUADS);
            gl.glTexCoord2d(s0, t1);
            gl.glVertex2d(left, bottom);
            gl.glTexCoord2d(s1, t1);
            gl.glVertex2d(right, bottom);
            gl.glTexCoord2d(s1, t0);
            gl.glVertex2d(right, top);
            gl.glTexCoord2d(s0, t0);
            gl.glVertex2d(left, top);
            gl.glEnd();
        }
        // The list ends by moving the origin to the start of the next character. The shift stays
        // in the matrix, so the caller must push and pop around a run of text.
        gl.glTranslated(advances_[static_cast<std::size_t>(c)], 0, 0);
        gl.glEndList();
    }
    return true;
}

int TSX3DRender::TextWidth(const std::string& text) const {
    int width = 0;
    // The bytes must be read as unsigned: 233 in a signed char would be -23 and index before the
    // table. The sum of plain advances, without kerning, matches how the lists place the glyphs.
    for (unsigned char c : TSX3DLatin1(text)) width += advances_[c];
    return width;
}

bool TSX3DRender::IsCurrent() const {
    // The comparison is with this renderer's own context, because some other context being current
    // would send its calls to the wrong place.
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current) return false;
    if (window_) return current == window_->context();
    return current == context_.get();
}

void TSX3DRender::MakeCurrent() {
    if (!gl_) return;
    if (window_) {
        if (!IsCurrent()) window_->makeCurrent();
        return;
    }
    if (!IsCurrent() && context_ && surface_) context_->makeCurrent(surface_.get());
    // Bound even when the context was current already, since another framebuffer may have been
    // bound in the meantime.
    if (framebuffer_) framebuffer_->bind();
}

void TSX3DRender::Resize(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    // The kept matrix is replaced whether or not OpenGL can be reached, so projecting follows the
    // new size at once. An 800 by 400 picture has an aspect of 2.
    projection_ = Perspective(kFieldOfView,
                              static_cast<double>(static_cast<float>(width_) / static_cast<float>(height_)),
                              static_cast<double>(kNearPlane), kFarPlane);
    if (gl_ && IsCurrent()) {
        gl_->glViewport(0, 0, width_, height_);
        gl_->glMatrixMode(GL_PROJECTION);
        gl_->glLoadMatrixd(projection_.data());
    }
    // Besides reloading the camera, this returns the matrix mode from projection to model-view
    // when the context is current; the shapes push and move the current matrix and count on that.
    ApplyView();
}

void TSX3DRender::SetCamera(double yaw, double pitch, double panX, double panY, double distance) {
    // The values are taken as they come, without the wrapping of Rotate or the limits of Tilt.
    yaw_ = yaw;
    pitch_ = pitch;
    panX_ = panX;
    panY_ = panY;
    distance_ = distance;
    ApplyView();
}

void TSX3DRender::Rotate(double degrees) {
    yaw_ += degrees;
    // Brings the yaw back into 0 to 360 from either side: 370 becomes 10, and -10, whose floor is
    // -1, becomes 350.
    yaw_ -= std::floor(yaw_ / 360.0) * 360.0;
    ApplyView();
}

void TSX3DRender::Tilt(double degrees) {
    // The fraction is dropped towards zero before the limits apply: 10.6 + 4 gives 14, and 88 + 4
    // gives 90. The limits stop the view at straight up and straight down.
    pitch_ = std::clamp(std::trunc(pitch_ + degrees), -90.0, 90.0);
    ApplyView();
}

void TSX3DRender::PanX(double fraction) {
    // Scaling by the distance makes a fraction cover the same share of the picture near and far:
    // 0.1 moves by 0.5 at distance 5 and by 1 at distance 10.
    panX_ += fraction * distance_;
    ApplyView();
}

void TSX3DRender::PanY(double fraction) {
    panY_ += fraction * distance_;
    ApplyView();
}

void TSX3DRender::Zoom(double factor) {
    // A factor below 1 comes closer. No limit is kept here, and a factor of 0 would leave later
    // calls multiplying zero.
    distance_ *= factor;
    ApplyView();
}

void TSX3DRender::SetDarkBackground(bool dark) {
    // Remembered even without a current context, because BeginFrame sets the clear colour from it
    // again.
    darkBackground_ = dark;
    if (gl_ && IsCurrent()) {
        const float c = dark ? 0.0f : 1.0f;
        gl_->glClearColor(c, c, c, 1.0f);
    }
}

void TSX3DRender::ApplyView() {
    // The last factor acts first: a point is turned by the yaw, tilted, panned and then pushed
    // away by the distance. Panning after the turns moves the scene along the screen's axes. With
    // no pan and a distance of 5, the origin lands at eye z = -5.
    Matrix m = Translation(0, 0, -distance_);
    m = Multiply(m, Translation(-panX_, -panY_, 0));
    m = Multiply(m, Rotation(pitch_, 0));
    m = Multiply(m, Rotation(-yaw_, 1));
    modelView_ = m;
    if (gl_ && IsCurrent()) LoadMatrices();
}

void TSX3DRender::LoadMatrices() {
    QOpenGLFunctions_2_1& gl = *gl_;
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();
    // Set under the identity, the light stays where it is relative to the eye.
    const GLfloat position[] = {6, 6, 6, 1};
    gl.glLightfv(GL_LIGHT0, GL_POSITION, position);
    // Loading last leaves model-view as the current matrix mode, with the camera in it, ready for
    // drawing.
    gl.glLoadMatrixd(modelView_.data());
}

void TSX3DRender::BeginFrame() {
    MakeCurrent();
    if (!gl_) return;
    const float c = darkBackground_ ? 0.0f : 1.0f;
    // Set again for each frame, as SetDarkBackground may have been called while the context was
    // not current.
    gl_->glClearColor(c, c, c, 1.0f);
    gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void TSX3DRender::EndFrame() {
    // Waits until OpenGL has carried out the frame, so the picture is complete when the drawing
    // context ends.
    if (gl_ && IsCurrent()) gl_->glFinish();
}

bool TSX3DRender::Project(double x, double y, double z, double& wx, double& wy, double& wz) const {
    const double in[4] = {x, y, z, 1};
    double eye[4], clip[4];
    Transform(modelView_, in, eye);
    Transform(projection_, eye, clip);
    // A point in the plane of the eye has no window position; the outputs are then left as they
    // were. A point behind the eye still returns true but comes out with a depth above 1, which
    // callers must test.
    if (clip[3] == 0) return false;
    const double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
    // From -1..1 to pixels: 0 in a window 800 wide gives 400. The y coordinate counts from the
    // bottom, unlike Qt's, and the depth runs from 0 at the near plane to 1 at the far plane.
    wx = width_ * (nx + 1) / 2;
    wy = height_ * (ny + 1) / 2;
    wz = (nz + 1) / 2;
    return true;
}

TSX3DRender::Matrix TSX3DRender::InverseModelView() const {
    Matrix inverse;
    // A singular matrix yields the identity with no sign of failure, unlike Unproject, which
    // returns false.
    return Invert(modelView_, inverse) ? inverse : IdentityMatrix();
}

TSX3DRender::Matrix TSX3DRender::InverseProjection() const {
    Matrix inverse;
    return Invert(projection_, inverse) ? inverse : IdentityMatrix();
}

bool TSX3DRender::Unproject(double wx, double wy, double wz, double& x, double& y, double& z) const {
    Matrix inverse;
    // One inverse of the combined matrix undoes the projection and the camera together. It is
    // worked out at each call, so a changed camera needs no notice here.
    if (!Invert(Multiply(projection_, modelView_), inverse)) return false;
    // The reverse of the mapping in Project: x = 400 in a window 800 wide gives 0, and a depth of
    // 1 gives 1. The division by out[3] below then undoes the perspective.
    const double in[4] = {2 * wx / width_ - 1, 2 * wy / height_ - 1, 2 * wz - 1, 1};
    double out[4];
    Transform(inverse, in, out);
    if (out[3] == 0) return false;
    x = out[0] / out[3];
    y = out[1] / out[3];
    z = out[2] / out[3];
    return true;
}

QOpenGLShaderProgram* TSX3DRender::Program(const std::string& name, const char* vertexSource,
                                           const char* fragmentSource) {
    if (!gl_) return nullptr;
    // Programs are found by name alone, so the sources count just the first time; two different
    // programs need two names. The renderer owns the result, and the pointer is good until
    // Release.
    if (auto it = programs_.find(name); it != programs_.end()) return it->second.get();
    // A failure is remembered, so a shader that does not compile is not tried again at each frame.
    // Release clears this memory.
    if (failedPrograms_.count(name)) return nullptr;
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexSource) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentSource) || !program->link()) {
        failedPrograms_[name] = true;
        return nullptr;
    }
    return programs_.emplace(name, std::move(program)).first->second.get();
}

void TSX3DRender::Release() {
    if (gl_) {
        MakeCurrent();
        // The texture and list names mean something only in this renderer's context. If it cannot
        // be made current they are simply forgotten, because deleting them elsewhere could remove
        // another context's objects.
        if (IsCurrent()) {
            programs_.clear();
            if (fontListBase_ > 0) gl_->glDeleteLists(static_cast<GLuint>(fontListBase_), 256);
            for (const auto& [n, list] : sphereLists_) gl_->glDeleteLists(list, 1);
            if (fontTexture_) {
                const GLuint texture = fontTexture_;
                gl_->glDeleteTextures(1, &texture);
            }
            framebuffer_.reset();
        }
    }
    // Zeroed values and empty maps make a second Release harmless, as when Create fails and the
    // destructor runs later.
    fontListBase_ = 0;
    fontTexture_ = 0;
    sphereLists_.clear();
    programs_.clear();
    failedPrograms_.clear();
    gl_ = nullptr;
    if (context_) {
        // The context is taken off the thread before it is destroyed, and the surface goes after
        // it.
        if (QOpenGLContext::currentContext() == context_.get()) context_->doneCurrent();
        context_.reset();
    }
    // Does something only when the context could not be made current above; otherwise the
    // framebuffer is gone already.
    framebuffer_.reset();
    surface_.reset();
    if (window_ && QOpenGLContext::currentContext() == window_->context()) window_->doneCurrent();
    window_ = nullptr;
}

QImage TSX3DRender::Picture() {
    // A renderer on a widget has no framebuffer of its own here, so it gets a null image.
    if (!framebuffer_ || !gl_) return {};
    MakeCurrent();
    // Passing true turns the rows over, since OpenGL counts them from the bottom and QImage from
    // the top. The RGB32 format carries no alpha, so blended walls and text do not leave
    // see-through pixels.
    return framebuffer_->toImage(true).convertToFormat(QImage::Format_RGB32);
}

// ---------------------------------------------------------------- TSX3DDrawContext

TSX3DDrawContext::TSX3DDrawContext(TSX3DRender& renderer) : renderer_(renderer), lock_(TSX3DDrawingLock()) {
    // The lock is already held here, because members are initialised before the body runs.
    renderer_.BeginFrame();
    if (!renderer_.gl_) return;
    QOpenGLFunctions_2_1& gl = *renderer_.gl_;
    // These calls undo what the last frame may have left on, such as fog or smoothing, so each
    // frame starts from the same state.
    gl.glEnable(GL_LIGHTING);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDisable(GL_POINT_SMOOTH);
    gl.glDisable(GL_LINE_SMOOTH);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_FOG);
    // The size does not change; the call loads the viewport, both matrices and the light, and so
    // picks up camera moves made while the context was not current.
    renderer_.Resize(renderer_.width_, renderer_.height_);
}

TSX3DDrawContext::~TSX3DDrawContext() {
    // The body runs before the members are destroyed, so the frame is finished while the lock is
    // still held.
    renderer_.EndFrame();
}

void TSX3DDrawContext::SetFog(bool on) {
    QOpenGLFunctions_2_1& gl = Gl();
    if (!on) {
        gl.glDisable(GL_FOG);
        return;
    }
    const GLfloat black[] = {0, 0, 0, 1};
    gl.glEnable(GL_FOG);
    gl.glFogi(GL_FOG_MODE, GL_EXP2);
    // The share of its own colour a point keeps is exp(-(0.225 * distance)^2): about 0.28 at
    // distance 5, the rest going to black. The fog is black on a light background too.
    gl.glFogf(GL_FOG_DENSITY, 0.225f);
    gl.glFogfv(GL_FOG_COLOR, black);
}

void TSX3DDrawContext::SetLineSmoothing(bool on) {
    QOpenGLFunctions_2_1& gl = Gl();
    if (on) {
        gl.glEnable(GL_LINE_SMOOTH);
        // Smoothing writes the coverage of a pixel into alpha, which shows only with blending.
        // Blending is shared with SetPointSmoothing, so switching either of them off ends it for
        // both.
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        gl.glDisable(GL_LINE_SMOOTH);
        gl.glDisable(GL_BLEND);
    }
}

void TSX3DDrawContext::SetPointSmoothing(bool on) {
    QOpenGLFunctions_2_1& gl = Gl();
    if (on) {
        gl.glEnable(GL_POINT_SMOOTH);
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        gl.glDisable(GL_POINT_SMOOTH);
        gl.glDisable(GL_BLEND);
    }
}

void TSX3DDrawContext::SetColour(const TSX3DPoint& colour) {
    Gl().glColor3d(colour.x, colour.y, colour.z);
}

bool TSX3DDrawContext::ProjectPoint(const TSX3DPoint& p, double& wx, double& wy, double& wz) const {
    renderer_.MakeCurrent();
    return renderer_.Project(p.x, p.y, p.z, wx, wy, wz);
}

bool TSX3DDrawContext::UnprojectPoint(double wx, double wy, double wz, TSX3DPoint& p) const {
    return renderer_.Unproject(wx, wy, wz, p.x, p.y, p.z);
}

void TSX3DDrawContext::DrawText(const TSX3DPoint& at, const std::string& text) {
    // The point is the left end of the baseline. The text is converted once here, and DrawLatin1
    // then works on bytes that index the font directly.
    DrawLatin1(at, TSX3DLatin1(text));
}

void TSX3DDrawContext::DrawLatin1(const TSX3DPoint& at, const std::string& bytes) {
    QOpenGLFunctions_2_1& gl = Gl();
    gl.glDisable(GL_LIGHTING);
    double wx = 0, wy = 0, wz = 0;
    // Text behind the eye or beyond the far plane draws nothing; text that only partly reaches into the
    // picture is cut at its edges rather than dropped, so long titles stay readable.
    int width = 0;
    // Summed here instead of calling TextWidth, which would take these bytes for UTF-8 and convert
    // them a second time.
    for (unsigned char c : bytes) width += renderer_.advances_[c];
    // The font size stands in for the height of the text both above and below the baseline. A text
    // 60 wide that starts at x = -20 still reaches to 40 and is drawn; one starting at -70 is
    // skipped.
    const double ascent = renderer_.fontSize_;
    const bool inside = renderer_.Project(at.x, at.y, at.z, wx, wy, wz) && wz >= 0 && wz <= 1 &&
                        wx + width >= 0 && wx <= renderer_.width_ && wy + ascent >= 0 &&
                        wy - ascent <= renderer_.height_;
    if (inside && !bytes.empty() && renderer_.fontListBase_ > 0) {
        // Saves what is changed below: the enables, blend function, depth mask, texture state,
        // list base and matrix mode. The matrices are not part of it and have their own push and
        // pop.
        gl.glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT |
                        GL_LIST_BIT | GL_TRANSFORM_BIT);
        gl.glEnable(GL_TEXTURE_2D);
        gl.glBindTexture(GL_TEXTURE_2D, renderer_.fontTexture_);
        gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Depth is still tested where the caller has it on, so nearer shapes hide text, but the
        // clear parts of the quads must not write depth and cut holes into what is drawn later.
        gl.glDepthMask(GL_FALSE);
        gl.glMatrixMode(GL_PROJECTION);
        gl.glPushMatrix();
        gl.glLoadIdentity();
        // Window pixels, with z the window depth itself.
        gl.glOrtho(0, renderer_.width_, 0, renderer_.height_, 0, -1);
        gl.glMatrixMode(GL_MODELVIEW);
        gl.glPushMatrix();
        gl.glLoadIdentity();
        // Near 0 and far -1 take z to 2z - 1, which ends as depth z again, so the text lies at the
        // depth of its point. Rounding to whole pixels, 100.6 to 101, keeps the glyphs sharp.
        gl.glTranslated(std::floor(wx + 0.5), std::floor(wy + 0.5), wz);
        gl.glListBase(static_cast<GLuint>(renderer_.fontListBase_));
        // OpenGL adds the list base to each byte, and the shift at the end of each list carries
        // the origin to the next character.
        gl.glCallLists(static_cast<GLsizei>(bytes.size()), GL_UNSIGNED_BYTE, bytes.data());
        gl.glPopMatrix();
        gl.glMatrixMode(GL_PROJECTION);
        gl.glPopMatrix();
        gl.glPopAttrib();
    }
    // Lighting is on afterwards whatever it was before, so a caller drawing unlit lines between
    // texts must switch it off again.
    gl.glEnable(GL_LIGHTING);
}

void TSX3DDrawContext::DrawTextRightAligned(const TSX3DPoint& at, const std::string& text) {
    const std::string bytes = TSX3DLatin1(text);
    double wx = 0, wy = 0, wz = 0;
    TSX3DPoint start = at;
    // The start is moved left in window pixels at the same depth and taken back to the model: a
    // text 45 wide ending at x = 300 starts at 255. If either step fails, the text starts at the
    // given point.
    if (renderer_.Project(at.x, at.y, at.z, wx, wy, wz)) {
        int width = 0;
        for (unsigned char c : bytes) width += renderer_.advances_[c];
        TSX3DPoint moved;
        if (renderer_.Unproject(wx - width, wy, wz, moved.x, moved.y, moved.z)) start = moved;
    }
    DrawLatin1(start, bytes);
}

void TSX3DDrawContext::DrawLine(const TSX3DPoint& a, const TSX3DPoint& b) {
    QOpenGLFunctions_2_1& gl = Gl();
    gl.glBegin(GL_LINES);
    gl.glVertex3d(a.x, a.y, a.z);
    gl.glVertex3d(b.x, b.y, b.z);
    gl.glEnd();
}

void TSX3DDrawContext::DrawWireBox(const TSX3DPoint& a, const TSX3DPoint& b) {
    QOpenGLFunctions_2_1& gl = Gl();
    // Any two opposite corners will do. The four passes draw one edge along each axis, which makes
    // the 12 edges of the box.
    const double xs[2] = {a.x, b.x}, ys[2] = {a.y, b.y}, zs[2] = {a.z, b.z};
    gl.glBegin(GL_LINES);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            gl.glVertex3d(xs[0], ys[i], zs[j]);
            gl.glVertex3d(xs[1], ys[i], zs[j]);
            gl.glVertex3d(xs[i], ys[0], zs[j]);
            gl.glVertex3d(xs[i], ys[1], zs[j]);
            gl.glVertex3d(xs[i], ys[j], zs[0]);
            gl.glVertex3d(xs[i], ys[j], zs[1]);
        }
    gl.glEnd();
}

void TSX3DDrawContext::DrawSolidBox(const TSX3DPoint& a, const TSX3DPoint& b) {
    QOpenGLFunctions_2_1& gl = Gl();
    // The normals follow the winding of the strips and, with a as the low corner, mostly point
    // into the box. Two-sided lighting turns a normal round for a face seen from its back, which
    // is how the outside is lit properly.
    gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    // Each face is one strip of two edges, each edge from its low end to its high end.
    const auto face = [&gl](double nx, double ny, double nz, const TSX3DPoint (&v)[4]) {
        gl.glBegin(GL_QUAD_STRIP);
        gl.glNormal3d(nx, ny, nz);
        for (const TSX3DPoint& p : v) gl.glVertex3d(p.x, p.y, p.z);
        gl.glEnd();
    };
    const TSX3DPoint f1[4] = {{a.x, a.y, a.z}, {a.x, a.y, b.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}};
    const TSX3DPoint f2[4] = {{b.x, a.y, a.z}, {b.x, a.y, b.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}};
    const TSX3DPoint f3[4] = {{b.x, b.y, a.z}, {b.x, b.y, b.z}, {a.x, b.y, a.z}, {a.x, b.y, b.z}};
    const TSX3DPoint f4[4] = {{a.x, b.y, a.z}, {a.x, b.y, b.z}, {a.x, a.y, a.z}, {a.x, a.y, b.z}};
    const TSX3DPoint f5[4] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {a.x, b.y, a.z}, {b.x, b.y, a.z}};
    const TSX3DPoint f6[4] = {{a.x, a.y, b.z}, {b.x, a.y, b.z}, {a.x, b.y, b.z}, {b.x, b.y, b.z}};
    face(0, 1, 0, f1);
    face(-1, 0, 0, f2);
    face(0, -1, 0, f3);
    face(1, 0, 0, f4);
    face(0, 0, 1, f5);
    face(0, 0, 1, f6);
}

void TSX3DDrawContext::DrawQuad(const TSX3DPoint& p1, const TSX3DPoint& p2, const TSX3DPoint& p3,
                                const TSX3DPoint& p4) {
    QOpenGLFunctions_2_1& gl = Gl();
    gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    // The normal comes from the corners p1, p2 and p4, so the four should lie in one plane and be
    // given in order round the quad.
    TSX3DPoint n = TSX3DPoint::Cross(p2 - p1, p4 - p1);
    n.Normalize();
    gl.glBegin(GL_QUADS);
    gl.glNormal3d(n.x, n.y, n.z);
    for (const TSX3DPoint* p : {&p1, &p2, &p3, &p4}) gl.glVertex3d(p->x, p->y, p->z);
    gl.glEnd();
}

void TSX3DDrawContext::DrawOctahedron(const TSX3DPoint& c, double s) {
    QOpenGLFunctions_2_1& gl = Gl();
    gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const TSX3DPoint px{c.x + s, c.y, c.z}, nx{c.x - s, c.y, c.z};
    const TSX3DPoint py{c.x, c.y + s, c.z}, ny{c.x, c.y - s, c.z};
    const TSX3DPoint pz{c.x, c.y, c.z + s}, nz{c.x, c.y, c.z - s};
    // Going round the equator counter-clockwise seen from +z: the upper faces wind counter-clockwise
    // seen from outside, the lower ones clockwise, and each carries the normal of its winding.
    const TSX3DPoint* ring[5] = {&px, &py, &nx, &ny, &px};
    gl.glBegin(GL_TRIANGLES);
    for (const TSX3DPoint* apex : {&pz, &nz})
        for (int i = 0; i < 4; ++i) {
            const TSX3DPoint& a = *ring[i];
            const TSX3DPoint& b = *ring[i + 1];
            // With a size of 1, the face px, py, pz gives (1, 1, 1), which points outwards. With
            // nz as the apex it gives (-1, -1, 1), which points inwards, and two-sided lighting
            // turns it.
            TSX3DPoint n = TSX3DPoint::Cross(b - a, *apex - a);
            n.Normalize();
            gl.glNormal3d(n.x, n.y, n.z);
            gl.glVertex3d(a.x, a.y, a.z);
            gl.glVertex3d(b.x, b.y, b.z);
            gl.glVertex3d(apex->x, apex->y, apex->z);
        }
    gl.glEnd();
}

void TSX3DDrawContext::DrawSphere(int n, const TSX3DPoint& c, double r) {
    // The upper limit bounds the list, which grows with the square of n: n = 10 makes 20 strips of
    // 22 vertices, while 1000 makes about 4 million vertices.
    if (n <= 0 || n > 1000) return;
    QOpenGLFunctions_2_1& gl = Gl();
    // The unit sphere of n strips is made once per renderer; each sphere is that list moved and scaled.
    auto found = renderer_.sphereLists_.find(n);
    if (found == renderer_.sphereLists_.end()) {
        const GLuint list = gl.glGenLists(1);
        if (list == 0) return;
        gl.glNewList(list, GL_COMPILE);
        const double pi = static_cast<double>(3.1415927f);
        for (int i = 0; i < 2 * n; ++i) {
            const double a0 = i * pi / n, a1 = (i + 1) * pi / n;
            gl.glBegin(GL_QUAD_STRIP);
            for (int j = 0; j <= n; ++j) {
                const double t = j * pi / n;
                // The later longitude first, so that the quads wind counter-clockwise seen from outside.
                for (double a : {a1, a0}) {
                    // On a unit sphere about the origin a point is its own normal, so one triple
                    // serves for both.
                    const double nx = std::cos(a) * std::sin(t), ny = std::sin(a) * std::sin(t), nz = std::cos(t);
                    gl.glNormal3d(nx, ny, nz);
                    gl.glVertex3d(nx, ny, nz);
                }
            }
            gl.glEnd();
        }
        gl.glEndList();
        // Kept in the renderer, so later spheres with this n reuse it, in later frames too, until
        // Release deletes it.
        found = renderer_.sphereLists_.emplace(n, list).first;
    }
    gl.glPushMatrix();
    gl.glTranslated(c.x, c.y, c.z);
    gl.glScaled(r, r, r);
    // Scaling by r also scales the normals and would falsify the lighting. Rescaling puts them
    // right for an even scale like this one, and the setting is left as it was found.
    const GLboolean rescale = gl.glIsEnabled(GL_RESCALE_NORMAL);
    if (!rescale) gl.glEnable(GL_RESCALE_NORMAL);
    gl.glCallList(found->second);
    if (!rescale) gl.glDisable(GL_RESCALE_NORMAL);
    gl.glPopMatrix();
}

void TSX3DDrawContext::DrawCylinder(int n, const TSX3DPoint& a, const TSX3DPoint& b, double r) {
    if (n <= 0) return;
    const TSX3DPoint d = b - a;
    const double length = d.Length();
    // Without a length there is no direction for the axis, and the divisions below would fail.
    if (length == 0) return;
    QOpenGLFunctions_2_1& gl = Gl();
    // The sides and ends are wound to face outwards, so one-sided lighting is enough. The setting
    // stays until another shape changes it.
    gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    // Rounding can push the quotient slightly past 1, where asin gives NaN. The azimuth on the
    // next line is set to 0 for a vertical cylinder, which has no horizontal direction.
    const double elevation = std::asin(std::clamp(d.y / length, -1.0, 1.0));
    const double azimuth = (d.x == 0 && d.z == 0) ? 0.0 : std::atan2(d.x / length, d.z / length);
    const double se = std::sin(elevation), ce = std::cos(elevation);
    const double sa = std::sin(azimuth), ca = std::cos(azimuth);
    const TSX3DPoint axis = d.Divided(length);
    const double pi = static_cast<double>(3.1415927f);
    // The rim direction for angle t: (cos t, sin t, 0) turned so that z runs along the axis.
    const auto radial = [&](double t) {
        const double x = std::cos(t), y = std::sin(t);
        // For an axis along +z this is (cos t, sin t, 0); for one along +y it is (cos t, 0, -sin
        // t). It has length 1 and is square to the axis, so it also serves as the normal of the
        // side.
        return TSX3DPoint(x * ca - y * se * sa, y * ce, -x * sa - y * se * ca);
    };
    gl.glBegin(GL_QUAD_STRIP);
    // There are 2n facets, and the last step returns to the first rim point to close the tube: n =
    // 8 gives 17 steps and 16 facets.
    for (int i = 0; i <= 2 * n; ++i) {
        const TSX3DPoint u = radial(i * pi / n);
        gl.glNormal3d(u.x, u.y, u.z);
        gl.glVertex3d(b.x + r * u.x, b.y + r * u.y, b.z + r * u.z);
        gl.glVertex3d(a.x + r * u.x, a.y + r * u.y, a.z + r * u.z);
    }
    gl.glEnd();
    for (int end = 0; end < 2; ++end) {
        const TSX3DPoint& centre = end == 0 ? a : b;
        const double sign = end == 0 ? -1.0 : 1.0;
        gl.glBegin(GL_TRIANGLE_FAN);
        gl.glNormal3d(sign * axis.x, sign * axis.y, sign * axis.z);
        gl.glVertex3d(centre.x, centre.y, centre.z);
        for (int i = 0; i <= 2 * n; ++i) {
            // The rim of the end at a is walked backwards so that both ends wind counter-clockwise
            // seen from outside, in agreement with the normal set above.
            const TSX3DPoint u = radial((end == 0 ? 2 * n - i : i) * pi / n);
            gl.glVertex3d(centre.x + r * u.x, centre.y + r * u.y, centre.z + r * u.z);
        }
        gl.glEnd();
    }
}

namespace tsx_3d_render_detail {

// The far and near coordinate of a box on one axis as the viewer sees it.
struct AxisSides {
    double farSide = 0, nearSide = 0;
    double Outward(bool beyondFar) const {
        // Gives the direction along the axis that leads out of the box. With the far side at 0 and
        // the near side at 10, going past the far side is -1 and past the near side is 1.
        const double s = farSide >= nearSide ? 1.0 : -1.0;
        return beyondFar ? s : -s;
    }
};

} // namespace tsx_3d_render_detail
using namespace tsx_3d_render_detail;

void TSX3DDrawContext::DrawAxes(const TSX3DPoint& lo, const TSX3DPoint& hi, double xLow, double xHigh,
                                double yLow, double yHigh, double zLow, double zHigh, const std::string& xTitle,
                                const std::string& yTitle, const std::string& zTitle) {
    // lo and hi are the box in model units, while the low and high values are the ranges that its
    // edges are labelled with; the two need not agree.
    QOpenGLFunctions_2_1& gl = Gl();
    const bool dark = renderer_.DarkBackground();
    const TSX3DPoint titleColour = dark ? TSX3DPoint(0.7, 0.7, 0.7) : TSX3DPoint(0.2, 0.2, 0.2);
    const TSX3DPoint labelColour = dark ? TSX3DPoint(0.5, 0.5, 0.5) : TSX3DPoint(0, 0, 0);
    const TSX3DPoint lineColour = dark ? TSX3DPoint(0.35, 0.35, 0.35) : TSX3DPoint(0.5, 0.5, 0.5);

    // The height of text in model units at the box's centre.
    double h = 0;
    {
        const TSX3DPoint centre = TSX3DPoint::Combine(0.5, lo, 0.5, hi);
        double cx, cy, cz;
        TSX3DPoint left, right;
        const double half = renderer_.FontSize() / 2;
        // Two window points one font size apart, at the depth of the centre, are taken back to the
        // model, and their distance is h. If a step fails h stays 0 and the labels sit on the
        // edges themselves.
        if (renderer_.Project(centre.x, centre.y, centre.z, cx, cy, cz) &&
            renderer_.Unproject(cx - half, cy, cz, left.x, left.y, left.z) &&
            renderer_.Unproject(cx + half, cy, cz, right.x, right.y, right.z))
            h = TSX3DPoint::Distance(left, right);
    }
    const auto depth = [this](const TSX3DPoint& p) {
        double wx = 0, wy = 0, wz = 0;
        renderer_.Project(p.x, p.y, p.z, wx, wy, wz);
        return wz;
    };
    const auto windowX = [this](const TSX3DPoint& p) {
        double wx = 0, wy = 0, wz = 0;
        renderer_.Project(p.x, p.y, p.z, wx, wy, wz);
        return wx;
    };
    const double loDepth = depth(lo);
    const auto sides = [&](const TSX3DPoint& moved, double low, double high) {
        AxisSides s;
        // The moved point is lo with one coordinate taken to its high value. If that brings it
        // nearer, say from depth 0.9 to 0.8, the low side is the far one. Equal depths count the
        // high side as far.
        if (loDepth > depth(moved)) {
            s.farSide = low;
            s.nearSide = high;
        } else {
            s.farSide = high;
            s.nearSide = low;
        }
        return s;
    };
    const AxisSides x = sides({hi.x, lo.y, lo.z}, lo.x, hi.x);
    const AxisSides y = sides({lo.x, hi.y, lo.z}, lo.y, hi.y);
    const AxisSides z = sides({lo.x, lo.y, hi.z}, lo.z, hi.z);

    // The three far walls, half transparent.
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.glEnable(GL_LIGHTING);
    gl.glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the walls slightly back in depth, so that shapes lying exactly on a wall do not
    // flicker against it.
    gl.glPolygonOffset(4, 4);
    gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    gl.glColor4d(0.5, 0.5, 0.5, 0.5);
    DrawQuad({x.farSide, lo.y, lo.z}, {x.farSide, hi.y, lo.z}, {x.farSide, hi.y, hi.z}, {x.farSide, lo.y, hi.z});
    DrawQuad({lo.x, y.farSide, lo.z}, {hi.x, y.farSide, lo.z}, {hi.x, y.farSide, hi.z}, {lo.x, y.farSide, hi.z});
    DrawQuad({lo.x, lo.y, z.farSide}, {hi.x, lo.y, z.farSide}, {hi.x, hi.y, z.farSide}, {lo.x, hi.y, z.farSide});

    gl.glDisable(GL_POLYGON_OFFSET_FILL);
    gl.glDisable(GL_BLEND);
    SetLineSmoothing(true);
    // Without the depth test the grid lines and labels are not hidden by the walls they lie on.
    // They also cover whatever was drawn before this call, so the scene belongs after the axes.
    gl.glDisable(GL_DEPTH_TEST);
    gl.glLineWidth(1);

    const auto annotate = [&](int axis, double low, double high, const std::string& title, TSX3DPoint edgeStart,
                              TSX3DPoint offset, bool rightAligned) {
        AxisTicks ticks(0, 1);
        ticks.SetRange(low, high);
        double position = 0;
        int kind = 0;
        std::string label;
        const double a = axis == 0 ? lo.x : axis == 1 ? lo.y : lo.z;
        const double b = axis == 0 ? hi.x : axis == 1 ? hi.y : hi.z;
        const auto along = [&](double v) {
            // A copy of the edge's start with just the coordinate of this axis replaced.
            TSX3DPoint p = edgeStart;
            (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
            return p;
        };
        while (ticks.NextTick(position, kind, label)) {
            if (kind != 2) continue;
            // The tick's position is a fraction of the range, laid linearly onto the box: 0.25 on
            // a box from -1 to 1 gives -0.5.
            const double v = a + (b - a) * position;
            const TSX3DPoint at = along(v);
            // Grid lines through the tick on the two far walls that meet along this axis.
            gl.glDisable(GL_LIGHTING);
            // The unlit state is set afresh for each tick, because drawing the previous label
            // switched lighting on again.
            SetColour(lineColour);
            if (axis == 0) {
                DrawLine({v, y.farSide, z.nearSide}, {v, y.farSide, z.farSide});
                DrawLine({v, y.nearSide, z.farSide}, {v, y.farSide, z.farSide});
            } else if (axis == 1) {
                DrawLine({x.farSide, v, z.nearSide}, {x.farSide, v, z.farSide});
                DrawLine({x.nearSide, v, z.farSide}, {x.farSide, v, z.farSide});
            } else {
                DrawLine({x.nearSide, y.farSide, v}, {x.farSide, y.farSide, v});
                DrawLine({x.farSide, y.nearSide, v}, {x.farSide, y.farSide, v});
            }
            SetColour(labelColour);
            // Labels stand a third of a text height off the edge along each of the two outward
            // directions, and the title a whole one: with h = 0.3 that is 0.1 and 0.3.
            const TSX3DPoint place = at + offset * (h / 3);
            if (rightAligned)
                DrawTextRightAligned(place, label);
            else
                DrawText(place, label);
        }
        SetColour(titleColour);
        const TSX3DPoint middle = along((a + b) / 2) + offset * h;
        // The spaces have a width of their own, so they push the title further from the edge, past
        // the labels, on whichever side the text runs.
        if (rightAligned)
            DrawTextRightAligned(middle, title + "       ");
        else
            DrawText(middle, "       " + title);
    };

    {
        // x: the edge at far y and near z, labels beyond far y and near z.
        const TSX3DPoint start{lo.x, y.farSide, z.nearSide};
        const TSX3DPoint offset{0, y.Outward(true), z.Outward(false)};
        const double mx = (lo.x + hi.x) / 2;
        // If the edge appears to the left of the wall behind it, the text must end at the edge and
        // run off to the left; otherwise it starts there and runs to the right. Both ways it leads
        // away from the box.
        const bool right = windowX({mx, y.farSide, z.nearSide}) < windowX({mx, y.farSide, z.farSide});
        annotate(0, xLow, xHigh, xTitle, start, offset, right);
    }
    {
        // y: of the vertical edges (far x, near z) and (near x, far z), the one whose lower end is nearer.
        const bool first = depth({x.farSide, lo.y, z.nearSide}) <= depth({x.nearSide, lo.y, z.farSide});
        const double my = (lo.y + hi.y) / 2;
        TSX3DPoint start, offset;
        bool right;
        // Both candidates lie on the outline of the box, and the offset points away from it on the
        // chosen one. Equal depths take the first edge.
        if (first) {
            start = {x.farSide, lo.y, z.nearSide};
            offset = {x.Outward(true), 0, z.Outward(false)};
            right = windowX({x.farSide, my, z.nearSide}) < windowX({x.farSide, my, z.farSide});
        } else {
            start = {x.nearSide, lo.y, z.farSide};
            offset = {x.Outward(false), 0, z.Outward(true)};
            right = windowX({x.nearSide, my, z.farSide}) < windowX({x.farSide, my, z.farSide});
        }
        annotate(1, yLow, yHigh, yTitle, start, offset, right);
    }
    {
        // z: the edge at near x and far y, labels beyond near x and far y.
        const TSX3DPoint start{x.nearSide, y.farSide, lo.z};
        const TSX3DPoint offset{x.Outward(false), y.Outward(true), 0};
        const double mz = (lo.z + hi.z) / 2;
        // The same test as for x, with the far x side as the wall to compare against.
        const bool right = windowX({x.nearSide, y.farSide, mz}) < windowX({x.farSide, y.farSide, mz});
        annotate(2, zLow, zHigh, zTitle, start, offset, right);
    }

    // Returns to the state a drawing context starts with, not to what the caller had. A caller
    // that had smoothing or blending on must switch it on again.
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDisable(GL_LINE_SMOOTH);
    gl.glDisable(GL_POINT_SMOOTH);
    gl.glDisable(GL_BLEND);
    gl.glEnable(GL_LIGHTING);
}
