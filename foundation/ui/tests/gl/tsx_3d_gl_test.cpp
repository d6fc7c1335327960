// The renderer drawing for real with Mesa: pictures of scenes are read back pixel by pixel and must show
// the background, a lit sphere where its point is, the fog, the axis labels where they belong, and the
// window surface must show the same as the picture form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QOpenGLFunctions_2_1>
#include <cmath>
#include <set>

#include "foundation/ui/tsx_3d_canvas.h"
#include "foundation/ui/tsx_3d_render.h"
#include "foundation/ui/tsx_3d_scatterplot.h"

namespace tsx_3d_gl_test {

constexpr int kSide = 400;

TSX3DCamera StraightOn(double distance = 3) {
    TSX3DCamera camera;
    camera.yaw = 0;
    camera.pitch = 0;
    camera.distance = distance;
    return camera;
}

QImage Render(TSX3DScatterplot& plot, bool dark = false, const TSX3DCamera& camera = StraightOn(),
              bool fog = false) {
    std::string error;
    QImage image = TSX3DCanvas::RenderPicture(
        kSide, kSide, 10.0, dark, camera,
        [&](TSX3DDrawContext& dc) {
            dc.SetFog(fog);
            plot.Draw(dc);
        },
        &error);
    EXPECT_FALSE(image.isNull()) << error;
    return image;
}

// A renderer of the picture form with the same camera, for asking where things land.
struct Probe {
    TSX3DRender renderer;
    explicit Probe(const TSX3DCamera& camera = StraightOn()) {
        renderer.Resize(kSide, kSide);
        renderer.SetCamera(camera.yaw, camera.pitch, camera.panX, camera.panY, camera.distance);
    }
};

int Brightness(QRgb c) {
    return qRed(c) + qGreen(c) + qBlue(c);
}

TEST(TSX3DGL, OpenGLIsThereUnderTheTestDisplay) {
    std::string why;
    EXPECT_TRUE(TSX3DRender::OpenGLAvailable(&why)) << why;
}

TEST(TSX3DGL, ALitSphereSitsWhereItsPointIsOnTheBackground) {
    TSX3DScatterplot plot;
    plot.SetGrid(false);
    plot.SetMode(TSX3DScatterplot::kSphere);
    plot.SetObjectSize(6); // radius 6/32 of the box
    plot.AddPoint(0, 0, 0);
    plot.SetColour(0, 1, 0, 0);
    plot.AddPoint(-1, -1, -1);
    plot.AddPoint(1, 1, 1);
    plot.SetColour(1, 0, 0, 1);
    plot.SetColour(2, 0, 0, 1);
    plot.Prepare(false, false);
    const QImage image = Render(plot);
    ASSERT_EQ(image.size(), QSize(kSide, kSide));
    // White where nothing is.
    EXPECT_EQ(image.pixel(5, kSide / 2), qRgb(255, 255, 255));
    Probe probe;
    const auto [x, y] = plot.ScreenPosition(probe.renderer, 0);
    EXPECT_EQ(x, kSide / 2);
    EXPECT_EQ(y, kSide / 2);
    // Red, lightened a little by the highlight near the middle.
    const QRgb centre = image.pixel(x, y);
    EXPECT_GT(qRed(centre), 150);
    EXPECT_GT(qRed(centre), qGreen(centre) + 80);
    EXPECT_EQ(qGreen(centre), qBlue(centre));
    // The light stands above, right and in front: the upper right of the sphere is brighter than its
    // lower left, and there is a highlight.
    const int r = 12;
    EXPECT_GT(qRed(image.pixel(x + r, y - r)), qRed(image.pixel(x - r, y + r)) + 40);
    int brightest = 0;
    for (int dy = -20; dy <= 20; ++dy)
        for (int dx = -20; dx <= 20; ++dx) brightest = std::max(brightest, Brightness(image.pixel(x + dx, y + dy)));
    EXPECT_GT(brightest, 600) << "no specular highlight";
}

TEST(TSX3DGL, TheDarkBackgroundIsBlackAndTheFrameGrey) {
    TSX3DScatterplot plot;
    plot.SetGrid(false);
    plot.AddPoint(-1, -1, -1);
    plot.AddPoint(1, 1, 1);
    plot.Prepare(false, false);
    // From far enough away for the whole box to be in the picture.
    const QImage image = Render(plot, true, StraightOn(6));
    EXPECT_EQ(image.pixel(3, 3), qRgb(0, 0, 0));
    // The box's front edge runs at x = +1 (mid height): a grey line.
    Probe probe(StraightOn(6));
    double wx, wy, wz;
    probe.renderer.Project(1, 0, 1, wx, wy, wz);
    const int px = static_cast<int>(std::lround(wx)), py = kSide - static_cast<int>(std::lround(wy));
    int grey = 0;
    for (int dx = -2; dx <= 2; ++dx) grey = std::max(grey, qRed(image.pixel(px + dx, py)));
    EXPECT_GT(grey, 60);
    EXPECT_LT(grey, 160);
}

TEST(TSX3DGL, FogDarkensWhatIsFarAway) {
    TSX3DScatterplot plot;
    plot.SetGrid(false);
    plot.SetMode(TSX3DScatterplot::kSphere);
    plot.SetObjectSize(5);
    plot.AddPoint(0, 0, -1);
    plot.SetColour(0, 1, 1, 1);
    plot.AddPoint(-1, -1, -1);
    plot.AddPoint(1, 1, 1);
    plot.Prepare(false, false);
    const QImage clear = Render(plot, true, StraightOn(4), false);
    const QImage fogged = Render(plot, true, StraightOn(4), true);
    Probe probe(StraightOn(4));
    const auto [x, y] = plot.ScreenPosition(probe.renderer, 0);
    // Five units from the eye, exp(-(0.225 x 5)^2) leaves about 28 %.
    const int near = Brightness(clear.pixel(x, y)), far = Brightness(fogged.pixel(x, y));
    EXPECT_GT(near, 300);
    EXPECT_LT(far, near * 0.45);
    EXPECT_GT(far, near * 0.15);
}

// The pixels where two pictures differ, as a rectangle.
QRect Difference(const QImage& a, const QImage& b) {
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) r |= QRect(x, y, 1, 1);
    return r;
}

TSX3DCamera Oblique() {
    TSX3DCamera camera;
    camera.yaw = 30;
    camera.pitch = 30;
    camera.distance = 3;
    return camera;
}

// Where an x-axis title lands, found as the pixels it changes, with the renderer's own measure of the text
// that draws it: the face "Arial" resolves to on this machine, whichever that is.
struct TitlePlace {
    QRect changed;
    QPoint anchor; // the middle of the edge, on the picture
    int pad = 0;   // the seven blanks between the edge and the title
    int word = 0;  // the title
    int darkest = 255 * 3;
    QString face;
};

TitlePlace PlaceOfTitle(const std::string& title) {
    TitlePlace place;
    TSX3DScatterplot plot;
    plot.AddPoint(0, 0, 0);
    plot.AddPoint(10, 10, 10);
    plot.Prepare(true, false);
    plot.xTitle = "";
    const QImage without = Render(plot, false, Oblique());
    plot.xTitle = title;
    std::string error;
    const QImage with = TSX3DCanvas::RenderPicture(
        kSide, kSide, 10.0, false, Oblique(),
        [&](TSX3DDrawContext& dc) {
            place.pad = dc.TextWidth("       ");
            place.word = dc.TextWidth(title);
            place.face = QFontInfo(dc.Renderer().Font()).family();
            plot.Draw(dc);
        },
        &error);
    EXPECT_FALSE(with.isNull()) << error;
    if (with.isNull()) return place;
    place.changed = Difference(without, with);
    // Seen from above, right and in front, the x axis runs along the front bottom edge (far y, near z).
    Probe probe(Oblique());
    double wx, wy, wz;
    const TSX3DPoint lo = plot.BoxMinimum(), hi = plot.BoxMaximum();
    probe.renderer.Project(0, lo.y, hi.z, wx, wy, wz);
    place.anchor = QPoint(static_cast<int>(wx), kSide - static_cast<int>(wy));
    for (int y = place.changed.top(); y <= place.changed.bottom(); ++y)
        for (int x = place.changed.left(); x <= place.changed.right(); ++x)
            place.darkest = std::min(place.darkest, Brightness(with.pixel(x, y)));
    return place;
}

// The title stands beyond the middle of its edge: below it, left-aligned after the padding or
// right-aligned ending the padding before the anchor, as wide as the renderer measures it; a longer title
// keeps the aligned end where it was and grows by its measured width. `ink` is how dark its darkest pixel
// must be: the dark grey of the title, or for any face a clear trace of it.
void ExpectTitleBesideTheEdge(int ink) {
    const TitlePlace four = PlaceOfTitle("WWWW");
    const TitlePlace eight = PlaceOfTitle("WWWWWWWW");
    SCOPED_TRACE(four.face.toStdString());
    ASSERT_FALSE(four.changed.isEmpty()) << "the title left no trace";
    ASSERT_FALSE(eight.changed.isEmpty());
    const QRect& c = four.changed;
    EXPECT_GT(c.top(), four.anchor.y()) << "below the edge";
    EXPECT_LT(c.top(), four.anchor.y() + 40);
    EXPECT_LE(c.width(), four.word + 4);
    const bool left = std::abs(c.left() - (four.anchor.x() + four.pad)) <= 6;
    const bool right = std::abs(c.right() - (four.anchor.x() - four.pad)) <= 6;
    EXPECT_TRUE(left || right) << c.left() << ".." << c.right() << " anchor " << four.anchor.x() << " pad "
                               << four.pad;
    const int grown = eight.word - four.word;
    if (left) {
        EXPECT_LE(std::abs(eight.changed.left() - c.left()), 1);
        EXPECT_LE(std::abs(eight.changed.right() - c.right() - grown), 2);
    } else {
        EXPECT_LE(std::abs(eight.changed.right() - c.right()), 1);
        EXPECT_LE(std::abs(c.left() - eight.changed.left() - grown), 2);
    }
    EXPECT_LT(four.darkest, ink);
}

TEST(TSX3DGL, AnAxisTitleIsWrittenBesideTheMiddleOfItsEdge) {
    ExpectTitleBesideTheEdge(3 * 120);
}

// Every face of the machine that writes Latin text in place of "Arial": the title keeps its place. Faces
// lighter than Light leave no trace a test can rely on at ten pixels, and no one sets labels in them.
TEST(TSX3DGL, TheAxisTitleKeepsItsPlaceInEveryFace) {
    std::set<QString> faces;
    for (const QString& family : QFontDatabase::families()) {
        const QString name = family.section(" [", 0, 0);
        const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
        if (!systems.contains(QFontDatabase::Latin) || systems.contains(QFontDatabase::Symbol)) continue;
        if (!QFontDatabase::isSmoothlyScalable(family) || QFontDatabase::isPrivateFamily(family)) continue;
        faces.insert(name);
    }
    int tried = 0;
    for (const QString& face : faces) {
        QFont::insertSubstitution("Arial", face);
        QFont probe("Arial");
        probe.setPixelSize(10);
        const QFontInfo resolved(probe);
        if (resolved.family() == face && QFontDatabase::weight(face, resolved.styleName()) >= QFont::Light) {
            SCOPED_TRACE(face.toStdString());
            ExpectTitleBesideTheEdge(3 * 200);
            ++tried;
        }
        QFont::removeSubstitutions("Arial");
    }
    EXPECT_GT(tried, 0) << "no face of this machine could stand in for Arial";
}

TEST(TSX3DGL, TickLabelsAppearWithTheGridAndNotWithout) {
    TSX3DScatterplot plot;
    plot.AddPoint(0, 0, 0);
    plot.AddPoint(10, 10, 10);
    plot.xTitle = plot.yTitle = plot.zTitle = "";
    plot.Prepare(true, false);
    const QImage withGrid = Render(plot, false, Oblique());
    plot.SetGrid(false);
    const QImage without = Render(plot, false, Oblique());
    const QRect changed = Difference(withGrid, without);
    // Walls, grid lines and labels reach beyond the box's own outline.
    Probe probe(Oblique());
    QRect box;
    const TSX3DPoint lo = plot.BoxMinimum(), hi = plot.BoxMaximum();
    for (int i = 0; i < 8; ++i) {
        double wx, wy, wz;
        probe.renderer.Project(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z, wx, wy, wz);
        box |= QRect(static_cast<int>(wx), kSide - static_cast<int>(wy), 1, 1);
    }
    EXPECT_TRUE(changed.contains(box.center()));
    EXPECT_TRUE(changed.left() < box.left() - 3 || changed.right() > box.right() + 3 ||
                changed.bottom() > box.bottom() + 3)
        << "no labels outside the box";
}

TEST(TSX3DGL, SolidAndWireMarksAndZeroCylinders) {
    TSX3DScatterplot plot;
    plot.SetGrid(false);
    plot.SetMode(TSX3DScatterplot::kSmoothPixel);
    plot.SetObjectSize(3);
    plot.AddPoint(0, 0, 0);
    plot.SetColour(0, 0, 0.6, 0);
    plot.SetHighlighted(0, true);
    plot.AddPoint(-1, -1, -1);
    plot.AddPoint(1, 1, 1);
    plot.SetMarked(1, true);
    plot.Prepare(false, false);
    const QImage image = Render(plot);
    Probe probe;
    const auto [x, y] = plot.ScreenPosition(probe.renderer, 0);
    // A cube of half-size 3 x 0.025 drawn in green, lit: many pixels around the centre.
    int green = 0;
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx) {
            const QRgb c = image.pixel(x + dx, y + dy);
            if (qGreen(c) > qRed(c) + 30 && qGreen(c) > qBlue(c) + 30) ++green;
        }
    EXPECT_GT(green, 100);
    // A zero-length cylinder draws nothing.
    const QImage blank = TSX3DCanvas::RenderPicture(64, 64, 10, false, StraightOn(), [](TSX3DDrawContext& dc) {
        dc.SetColour({1, 0, 0});
        dc.DrawCylinder(7, {0, 0, 0}, {0, 0, 0}, 0.5);
    });
    ASSERT_FALSE(blank.isNull());
    for (int i = 0; i < 64; ++i) EXPECT_EQ(blank.pixel(i, i), qRgb(255, 255, 255));
}

TEST(TSX3DGL, EveryModeDrawsItsObjectsAndExtents) {
    for (int mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        TSX3DScatterplot plot;
        plot.SetGrid(false);
        plot.SetMode(mode);
        plot.SetObjectSize(4);
        plot.SetOpacity(0.9f);
        plot.AddPoint(0, 0, 0);
        plot.SetColour(0, 0.9, 0.1, 0.1);
        plot.SetExtent(0, 0.6, 0, 0);
        plot.AddPoint(-1, -1, -1);
        plot.AddPoint(1, 1, 1);
        plot.Prepare(false, true);
        const QImage image = Render(plot, true);
        Probe probe;
        const auto [x, y] = plot.ScreenPosition(probe.renderer, 0);
        // The extent reaches along x: pixels well to the right of the point are lit.
        double wx, wy, wz;
        probe.renderer.Project(plot.Point(0).drawing.x + plot.Point(0).drawingExtent.x * 0.8, 0, 0, wx, wy, wz);
        const int ex = static_cast<int>(wx);
        int lit = 0;
        for (int dy = -2; dy <= 2; ++dy) lit = std::max(lit, qRed(image.pixel(ex, y + dy)));
        EXPECT_GT(lit, 20);
        // Opacity 0.8 or more in mode 4 shows only the cylinders; the others show the object.
        if (mode != 4) {
            EXPECT_GT(qRed(image.pixel(x, y)), 40);
        }
    }
}

// A picture of the plot drawn with every fragment passing the depth test, and the number of fragments
// that reached the picture: an object drawn twice counts twice although it looks the same.
QImage RenderCounting(TSX3DScatterplot& plot, GLuint& fragments) {
    fragments = 0;
    std::string error;
    QImage image = TSX3DCanvas::RenderPicture(
        kSide, kSide, 10.0, false, StraightOn(),
        [&](TSX3DDrawContext& dc) {
            QOpenGLFunctions_2_1& gl = dc.Gl();
            GLuint query = 0;
            gl.glGenQueries(1, &query);
            gl.glDepthFunc(GL_ALWAYS);
            gl.glBeginQuery(GL_SAMPLES_PASSED, query);
            plot.Draw(dc);
            gl.glEndQuery(GL_SAMPLES_PASSED);
            gl.glGetQueryObjectuiv(query, GL_QUERY_RESULT, &fragments);
            gl.glDeleteQueries(1, &query);
            gl.glDepthFunc(GL_LESS);
        },
        &error);
    EXPECT_FALSE(image.isNull()) << error;
    return image;
}

TEST(TSX3DGL, EachPointIsDrawnOnceInEveryMode) {
    for (int mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        // The two corners span the box; the point in the middle is the one counted.
        const auto scene = [mode](bool middle) {
            TSX3DScatterplot plot;
            plot.SetGrid(false);
            plot.SetMode(mode);
            plot.SetObjectSize(6);
            plot.AddPoint(-1, -1, -1);
            plot.AddPoint(1, 1, 1);
            if (middle) {
                plot.AddPoint(0, 0, 0);
                plot.SetColour(2, 1, 0, 0);
            }
            plot.Prepare(false, false);
            return plot;
        };
        TSX3DScatterplot without = scene(false), with = scene(true);
        GLuint before = 0, after = 0;
        const QImage a = RenderCounting(without, before);
        const QImage b = RenderCounting(with, after);
        ASSERT_GT(after, before);
        const GLuint fragments = after - before;
        int changed = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                changed += a.pixel(x, y) != b.pixel(x, y);
        ASSERT_GT(changed, 0);
        // Every pixel the point changed took at least one fragment; drawn twice, each took two.
        EXPECT_GE(fragments, static_cast<GLuint>(changed));
        EXPECT_LT(fragments, static_cast<GLuint>(2 * changed))
            << fragments << " fragments, " << changed << " pixels";
    }
}

class TSX3DGLSurfaces : public ::testing::TestWithParam<bool> {};

// The OpenGL widget of a window system with one, and the picture form of the others.
INSTANTIATE_TEST_SUITE_P(WidgetAndPicture, TSX3DGLSurfaces, ::testing::Values(false, true));

TEST_P(TSX3DGLSurfaces, TheWindowSurfaceShowsWhatThePictureShows) {
    TSX3DCanvas::SetWidgetRefused(GetParam());
    TSX3DScatterplot plot;
    plot.SetGrid(false);
    plot.SetMode(TSX3DScatterplot::kSphere);
    plot.SetObjectSize(6);
    plot.AddPoint(0, 0, 0);
    plot.SetColour(0, 0, 0, 1);
    plot.AddPoint(-1, -1, -1);
    plot.AddPoint(1, 1, 1);
    plot.Prepare(true, false);
    TSX3DCanvas canvas(10, false);
    TSX3DCanvas::SetWidgetRefused(false);
    ASSERT_TRUE(canvas.HasOpenGL()) << canvas.ErrorText();
    EXPECT_EQ(canvas.InPictureForm(), GetParam());
    canvas.SetPaint([&](TSX3DDrawContext& dc) { plot.Draw(dc); });
    canvas.resize(kSide, kSide);
    canvas.show();
    QApplication::processEvents();
    canvas.Renderer().SetCamera(0, 0, 0, 0, 3);
    const QImage picture = canvas.Picture();
    ASSERT_EQ(picture.size(), QSize(kSide, kSide));
    EXPECT_TRUE(canvas.ErrorText().empty()) << canvas.ErrorText();
    EXPECT_EQ(picture.pixel(2, 2), qRgb(255, 255, 255));
    const QRgb centre = picture.pixel(kSide / 2, kSide / 2);
    // The blue sphere, with the white of its highlight on top.
    EXPECT_GT(qBlue(centre), 100);
    EXPECT_LT(qRed(centre), qBlue(centre) / 2);
    canvas.Renderer().SetDarkBackground(true);
    EXPECT_EQ(canvas.Picture().pixel(2, 2), qRgb(0, 0, 0));
}

TEST(TSX3DGL, APictureTooLargeForOpenGLSaysSo) {
    std::string error;
    const QImage image = TSX3DCanvas::RenderPicture(100000, 10, 10, false, StraightOn(), {}, &error);
    EXPECT_TRUE(image.isNull());
    EXPECT_NE(error.find("100000 x 10"), std::string::npos) << error;
}

TEST(TSX3DGL, WithoutOpenGLTheSurfaceSaysWhy) {
    TSX3DCanvas::SetOpenGLRefused(true);
    TSX3DCanvas canvas(10, true);
    TSX3DCanvas::SetOpenGLRefused(false);
    EXPECT_FALSE(canvas.HasOpenGL());
    EXPECT_FALSE(canvas.ErrorText().empty());
    canvas.resize(300, 200);
    const QImage picture = canvas.Picture();
    EXPECT_EQ(picture.pixel(1, 1), qRgb(0, 0, 0));
    int light = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) light += qRed(picture.pixel(x, y)) > 128;
    EXPECT_GT(light, 50) << "no message on the surface";
}

} // namespace tsx_3d_gl_test
