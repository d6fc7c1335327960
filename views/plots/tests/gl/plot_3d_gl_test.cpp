// The 3-D plot drawn with OpenGL: the window's surface and the picture for printing and copying, read
// back pixel by pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "views/plots/plot_3d.h"
#include "views/plots/tests/plot_test_support.h"

namespace views {
namespace plot_3d_gl_test {

class Plot3DGLTest : public testing_support::PlotTest {
protected:
    Plot3DWnd& Enter3D() {
        AddRow(1, ColorRef(200, 0, 0));
        AddRow(2, ColorRef(0, 200, 0));
        AddRow(3, ColorRef(0, 0, 200));
        Frame().resize(420, 420);
        Frame().show();
        Frame().OnPlotKind(PlotFrame::k3DCommand);
        QApplication::processEvents();
        return *Frame().ThreeDWindow();
    }
};

TEST_F(Plot3DGLTest, TheWindowDrawsItsPointsOnTheChosenBackground) {
    Plot3DWnd& w = Enter3D();
    ASSERT_TRUE(w.Canvas().HasOpenGL()) << w.Canvas().ErrorText();
    w.OnCommand(33099); // spheres, large enough to hit
    for (int i = 0; i < 6; ++i) w.OnCommand(33094);
    QImage picture = w.Canvas().Picture();
    EXPECT_TRUE(w.Canvas().ErrorText().empty()) << w.Canvas().ErrorText();
    EXPECT_EQ(picture.pixel(2, 2), qRgb(255, 255, 255));
    const auto [x, y] = w.Scene().ScreenPosition(w.Renderer(), 3);
    const QColor c = picture.pixelColor(x, y);
    EXPECT_GT(c.blue(), c.red() + 40) << "row 3 is blue";
    w.OnCommand(576);
    picture = w.Canvas().Picture();
    EXPECT_EQ(picture.pixel(2, 2), qRgb(0, 0, 0));
}

TEST_F(Plot3DGLTest, RenderToDrawsTheSceneOnALightBackground) {
    Plot3DWnd& w = Enter3D();
    w.OnCommand(576); // the screen is black; the picture stays light
    w.OnCommand(33099);
    for (int i = 0; i < 6; ++i) w.OnCommand(33094);
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        QPainter painter(&image);
        w.RenderTo(painter, 300, 200);
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    TSX3DRender probe;
    probe.Resize(300, 200);
    probe.SetCamera(w.Azimuth(), w.Elevation(), 0, 0, 3 / w.Zoom());
    const auto [x, y] = w.Scene().ScreenPosition(probe, 3);
    // The sphere of the last point is blue around its place.
    int blue = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const QColor c = image.pixelColor(x + dx, y + dy);
            if (c.blue() > c.red() + 60 && c.blue() > c.green() + 60) ++blue;
        }
    EXPECT_GT(blue, 10) << "the last point is drawn in its colour at " << x << "," << y;
}

} // namespace plot_3d_gl_test
} // namespace views
