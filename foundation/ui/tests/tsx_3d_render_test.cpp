// The renderer's camera and projection and the scatter plot's fitting, picking and settings, which work
// without any OpenGL context.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "foundation/ui/tsx_3d_render.h"
#include "foundation/ui/tsx_3d_scatterplot.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace tsx_3d_render_test {

TEST(TSX3DRenderCamera, RotateKeepsTheYawInOneTurn) {
    const struct {
        double start, by, expected;
    } cases[] = {{20, 370, 30}, {20, -50, 330}, {350, 10, 0}, {0, -720, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by);
        TSX3DRender r;
        r.SetCamera(c.start, 20, 0, 0, 5);
        r.Rotate(c.by);
        EXPECT_NEAR(r.Yaw(), c.expected, 1e-9);
    }
}

TEST(TSX3DRenderCamera, TiltTruncatesAndClamps) {
    const struct {
        double by, expected;
    } cases[] = {{0.7, 20}, {100, 90}, {-200, -90}, {-20.9, -0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by);
        TSX3DRender r;
        r.Tilt(c.by);
        EXPECT_DOUBLE_EQ(r.Pitch(), c.expected);
    }
}

TEST(TSX3DRenderCamera, PanAndZoomScaleWithTheDistance) {
    TSX3DRender r;
    r.SetCamera(0, 0, 0, 0, 4);
    r.PanX(0.5);
    r.PanY(-0.25);
    r.Zoom(0.5);
    EXPECT_DOUBLE_EQ(r.PanXValue(), 2.0);
    EXPECT_DOUBLE_EQ(r.PanYValue(), -1.0);
    EXPECT_DOUBLE_EQ(r.Distance(), 2.0);
}

TEST(TSX3DRenderProjection, TheCentreLandsInTheMiddleAndUnprojectsBack) {
    TSX3DRender r;
    r.Resize(400, 300);
    r.SetCamera(30, 30, 0, 0, 3);
    double wx, wy, wz;
    ASSERT_TRUE(r.Project(0, 0, 0, wx, wy, wz));
    EXPECT_NEAR(wx, 200, 1e-9);
    EXPECT_NEAR(wy, 150, 1e-9);
    EXPECT_GT(wz, 0);
    EXPECT_LT(wz, 1);
    ASSERT_TRUE(r.Project(0.3, -0.4, 0.7, wx, wy, wz));
    double x, y, z;
    ASSERT_TRUE(r.Unproject(wx, wy, wz, x, y, z));
    EXPECT_NEAR(x, 0.3, 1e-6);
    EXPECT_NEAR(y, -0.4, 1e-6);
    EXPECT_NEAR(z, 0.7, 1e-6);
}

TEST(TSX3DRenderProjection, FieldOfViewIsFortyDegreesVertically) {
    TSX3DRender r;
    r.Resize(400, 400);
    r.SetCamera(0, 0, 0, 0, 5);
    // A point on the upper edge of the view, tan(20 degrees) x distance above the axis.
    double wx, wy, wz;
    ASSERT_TRUE(r.Project(0, 5 * std::tan(20 * 3.14159265358979323846 / 180), 0, wx, wy, wz));
    EXPECT_NEAR(wy, 400, 1e-6);
    // Yaw turns about the vertical axis: at 90 degrees the x axis points at the viewer.
    r.SetCamera(90, 0, 0, 0, 5);
    ASSERT_TRUE(r.Project(1, 0, 0, wx, wy, wz));
    EXPECT_NEAR(wx, 200, 1e-6);
    double wz0;
    ASSERT_TRUE(r.Project(0, 0, 0, wx, wy, wz0));
    EXPECT_LT(wz, wz0);
}

TEST(TSX3DScatterplotPrepare, OnePointSitsInTheMiddleOfAHundredthWideBox) {
    TSX3DScatterplot plot;
    plot.AddPoint(2, -3, 5);
    plot.Prepare(false, false);
    EXPECT_NEAR(plot.DataMinimum().x, 1.995, 1e-12);
    EXPECT_NEAR(plot.DataMaximum().x, 2.005, 1e-12);
    EXPECT_NEAR(plot.DataMaximum().z - plot.DataMinimum().z, 0.01, 1e-12);
    EXPECT_NEAR(plot.Point(0).drawing.x, 0, 1e-9);
    EXPECT_NEAR(plot.Point(0).drawing.y, 0, 1e-9);
    EXPECT_NEAR(plot.Point(0).drawing.z, 0, 1e-9);
}

TEST(TSX3DScatterplotPrepare, ProportionalBoxFollowsTheDataWithDiagonalTwo) {
    TSX3DScatterplot plot;
    plot.AddPoint(0, 0, 0);
    plot.AddPoint(10, 1, 0.05);
    plot.SetExtent(1, 1, 0, 0);
    plot.Prepare(true, true);
    // x spans 0 .. 11 with the extents, y 0 .. 1, each widened by 5 % at both ends; z's range of 0.05
    // counts as 0.1 for the margins.
    const double rx = 11 * 1.1;
    EXPECT_NEAR(plot.DataMaximum().x - plot.DataMinimum().x, rx, 1e-9);
    EXPECT_NEAR(plot.DataMaximum().y - plot.DataMinimum().y, 1.1, 1e-9);
    EXPECT_NEAR(plot.DataMaximum().z - plot.DataMinimum().z, 0.06, 1e-9);
    const TSX3DPoint size = plot.BoxMaximum() - plot.BoxMinimum();
    EXPECT_NEAR(size.Length(), 2, 1e-12);
    EXPECT_GT(size.x, size.y);
    EXPECT_NEAR(plot.Point(1).drawingExtent.x, 1 * size.x / rx, 1e-12);
    EXPECT_TRUE(plot.ExtentsShown());
}

class TSX3DScatterplotPick : public ::testing::Test {
protected:
    void SetUp() override {
        renderer.Resize(400, 400);
        renderer.SetCamera(0, 0, 0, 0, 3);
    }
    // A point placed so that it lands `dx` pixels right of the window's centre.
    int AddAt(double dx, double depthOffset) {
        // The box is the unit cube after Prepare with points spanning -1 .. 1 on every axis; the camera
        // looks down -z, so x moves right and z towards the viewer.
        const double zEye = 3 - depthOffset;
        const double f = 200 / std::tan(20 * 3.14159265358979323846 / 180);
        return plot.AddPoint(dx * zEye / f, 0, depthOffset);
    }
    void Finish() {
        // Corner points fix the box to -1 .. 1 (after the 5 % margins it is the data box itself).
        plot.AddPoint(-1 / 1.1 * 1.0, -1 / 1.1, -1 / 1.1);
        plot.AddPoint(1 / 1.1, 1 / 1.1, 1 / 1.1);
        plot.Prepare(false, false);
    }
    TSX3DRender renderer;
    TSX3DScatterplot plot;
};

TEST_F(TSX3DScatterplotPick, SevenPixelsAwayIsNeverPicked) {
    AddAt(7.02, 0); // seven pixels, rounding aside
    Finish();
    EXPECT_EQ(plot.Pick(renderer, 200, 200), -1);
}

TEST_F(TSX3DScatterplotPick, JustUnderSevenPixelsIsPicked) {
    AddAt(6.9, 0);
    Finish();
    EXPECT_EQ(plot.Pick(renderer, 200, 200), 0);
}

TEST_F(TSX3DScatterplotPick, WithinThreePixelsTheNearerPointWins) {
    AddAt(0.2, -0.3);
    AddAt(0.8, 0.3); // nearer to the viewer, a little farther on the screen
    Finish();
    EXPECT_EQ(plot.Pick(renderer, 200, 200), 1);
    const auto [x, y] = plot.ScreenPosition(renderer, 1);
    EXPECT_EQ(x, 201);
    EXPECT_EQ(y, 200);
}

TEST_F(TSX3DScatterplotPick, ScreenPositionOutOfRangeIsMinusOne) {
    Finish();
    EXPECT_EQ(plot.ScreenPosition(renderer, -1), std::make_pair(-1, -1));
    EXPECT_EQ(plot.ScreenPosition(renderer, plot.Size()), std::make_pair(-1, -1));
}

TEST(TSX3DScatterplotSettings, OpacityAndObjectSizeSteps) {
    TSX3DScatterplot plot;
    plot.IncreaseOpacity();
    EXPECT_NEAR(plot.Opacity(), 0.22f, 1e-6);
    plot.SetOpacity(0.95f);
    plot.IncreaseOpacity();
    EXPECT_FLOAT_EQ(plot.Opacity(), 1.0f);
    plot.DecreaseOpacity();
    EXPECT_NEAR(plot.Opacity(), 1 / 1.1, 1e-6);
    plot.GrowObjects();
    EXPECT_FLOAT_EQ(plot.ObjectSize(), 1.1f);
    plot.ShrinkObjects();
    EXPECT_NEAR(plot.ObjectSize(), 1.0f, 1e-6);
}

TEST(TSX3DScatterplotSettings, XmlKeepsModeSizeOpacityAndGrid) {
    TSX3DScatterplot plot;
    plot.SetMode(4);
    plot.SetObjectSize(1.5f);
    plot.SetOpacity(0.35f);
    plot.SetGrid(false);
    std::ostringstream text;
    {
        XmlWriter writer(text);
        plot.WriteXml(writer);
    }
    EXPECT_NE(text.str().find("<ScatterPlot Mode=\"4\""), std::string::npos) << text.str();
    TSX3DScatterplot back;
    std::istringstream in(text.str());
    XmlReader reader(in);
    back.ReadXml(reader);
    EXPECT_EQ(back.Mode(), 4);
    EXPECT_FLOAT_EQ(back.ObjectSize(), 1.5f);
    EXPECT_FLOAT_EQ(back.Opacity(), 0.35f);
    EXPECT_FALSE(back.Grid());
}

TEST(TSX3DScatterplotSettings, UndrawableSizesFromAFileKeepTheDefaults) {
    TSX3DScatterplot plot;
    std::istringstream in("<ScatterPlot Mode=\"7\" ObjectSize=\"-2\" Opacity=\"nan\" Grid=\"1\"/>");
    XmlReader reader(in);
    plot.ReadXml(reader);
    EXPECT_EQ(plot.Mode(), 2);
    EXPECT_FLOAT_EQ(plot.ObjectSize(), 1.0f);
    EXPECT_FLOAT_EQ(plot.Opacity(), 0.2f);
}

TEST(TSX3DSurfaceNormals, AFlatGridFacesDownTheNegatedCross) {
    TSX3DSurface surface(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) surface.SetVertex(i, j, j, 0, i);
    surface.ComputeNormals();
    // Row tangent (0, 0, 1) x column tangent (1, 0, 0) = (0, 1, 0), negated.
    EXPECT_NEAR(surface.Normal(1, 1).y, -1, 1e-12);
    EXPECT_NEAR(surface.Normal(0, 2).y, -1, 1e-12);
    // One row has no tangent across it: its normals stay as made.
    TSX3DSurface strip(1, 4);
    strip.ComputeNormals();
    EXPECT_EQ(strip.Normal(0, 1).y, 1);
    // Out of range is ignored.
    surface.SetVertex(5, 0, 1, 1, 1);
    surface.SetVertexColour(-1, 0, 1, 1, 1);
}

TEST(TSX3DPointHelpers, CrossNormaliseAndCombine) {
    TSX3DPoint n = TSX3DPoint::Cross({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(n.z, 1);
    TSX3DPoint zero;
    zero.Normalize();
    EXPECT_EQ(zero.Length(), 0);
    TSX3DPoint v{3, 4, 0};
    v.Normalize();
    EXPECT_DOUBLE_EQ(v.Length(), 1);
    const TSX3DPoint c = TSX3DPoint::Combine(2, {1, 1, 1}, -1, {0, 1, 2});
    EXPECT_EQ(c.x, 2);
    EXPECT_EQ(c.z, 0);
    EXPECT_EQ(TSX3DLatin1("\xc3\xa9t\xe2\x82\xac"), std::string("\xe9t?"));
}

} // namespace tsx_3d_render_test
