// The 3-D plot: the camera's projection of known points, the angle and zoom rules, picking, the scene built
// from the frame's profiles, its state as XML and the picture drawn for printing and copying.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cmath>
#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/program.h"
#include "views/plots/plot_3d.h"
#include "views/plots/tests/plot_test_support.h"

namespace views {
namespace {

// Focal length of the 40-degree camera on a 400-pixel-high viewport: 200 / tan(20 degrees).
constexpr double kF = 549.4954838909244;

TEST(Projection3D, KnownPointsLandWhereTheCameraPutsThem) {
    struct Case {
        double azimuth, elevation, distance, x, y, z, px, py, depth;
    };
    const Case cases[] = {
        // Straight on: x to the right, z up, y away from the viewer.
        {0, 0, 3, 1, 0, 0, 200 + kF / 3, 200, 3},
        {0, 0, 3, 0, 0, 1, 200, 200 - kF / 3, 3},
        {0, 0, 3, 0, 1, 0, 200, 200, 4},
        // A quarter turn: the x axis points away, the y axis to the left.
        {90, 0, 3, 1, 0, 0, 200, 200, 4},
        {90, 0, 3, 0, 1, 0, 200 - kF / 3, 200, 3},
        // From above: y points up the screen, z towards the viewer.
        {0, 90, 3, 0, 1, 0, 200, 200 - kF / 3, 3},
        {0, 90, 3, 0, 0, 1, 200, 200, 2},
        // Zoom 2 halves the distance and doubles the offset from the centre.
        {0, 0, 1.5, 1, 0, 0, 200 + kF / 1.5, 200, 1.5},
        {0, 0, 1.5, -1, 0, 0, 200 - kF / 1.5, 200, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.azimuth << "/" << c.elevation << " d " << c.distance << " ("
                                        << c.x << "," << c.y << "," << c.z << ")");
        Camera3D camera;
        camera.azimuth = c.azimuth;
        camera.elevation = c.elevation;
        camera.distance = c.distance;
        camera.width = camera.height = 400;
        const Projected p = ProjectUnit(camera, c.x, c.y, c.z);
        EXPECT_NEAR(p.x, c.px, 1e-9);
        EXPECT_NEAR(p.y, c.py, 1e-9);
        EXPECT_NEAR(p.depth, c.depth, 1e-12);
    }
}

Camera3D Straight() {
    Camera3D camera;
    camera.azimuth = 0;
    camera.elevation = 0;
    camera.distance = 3;
    camera.width = camera.height = 400;
    return camera;
}

TEST(Scene3D, PointsAreScaledIntoTheCubeByTheirExtent) {
    Scatter3DScene scene;
    scene.AddPoint(10, 100, -5);
    scene.AddPoint(20, 300, 5);
    scene.AddPoint(15, 200, 0);
    scene.Finish(false);
    double x, y, z;
    scene.Normalised(scene.At(2), x, y, z);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 0);
    EXPECT_DOUBLE_EQ(z, 0);
    scene.Normalised(scene.At(1), x, y, z);
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_DOUBLE_EQ(z, 1);
    // The errors widen the extent only when error bars are drawn.
    scene.SetPointErrors(2, 10, 0, 0);
    scene.Finish(true);
    scene.Normalised(scene.At(1), x, y, z);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_EQ(scene.ScreenPosition(Straight(), 3), std::make_pair(-1, -1));
    EXPECT_EQ(scene.ScreenPosition(Straight(), -1), std::make_pair(-1, -1));
}

TEST(Scene3D, PickingFindsTheNearestPointWithinSevenPixels) {
    Scatter3DScene scene;
    scene.AddPoint(-1, -1, -1);
    scene.AddPoint(1, 1, 1);
    scene.AddPoint(0, 0, 0);  // screen centre, depth 3
    scene.AddPoint(0, -1, 0); // screen centre too, nearer to the viewer
    scene.AddPoint(1, -1, 0); // right of the centre
    scene.Finish(false);
    const Camera3D camera = Straight();
    const auto [rx, ry] = scene.ScreenPosition(camera, 4);
    // (1, -1, 0) in the drawn cube of half edge 0.6: 0.6 right at depth 3 - 0.6.
    EXPECT_EQ(rx, static_cast<int>(std::floor(200 + kF * 0.6 / 2.4 + 0.5)));
    EXPECT_EQ(ry, 200);
    EXPECT_EQ(scene.Pick(camera, 200, 200), 3) << "equally near: the one nearer to the viewer";
    EXPECT_EQ(scene.Pick(camera, 202, 200), 3) << "within three pixels counts as three";
    EXPECT_EQ(scene.Pick(camera, rx + 3, ry + 3), 4);
    EXPECT_EQ(scene.Pick(camera, rx + 5, ry + 3), -1) << "more than seven pixels away is too far";
    const auto [fx, fy] = scene.ScreenPosition(camera, 0);
    EXPECT_EQ(scene.Pick(camera, fx, fy), 0) << "the first point is picked like any other";
}

TEST(Scene3D, ObjectSizeAndOpacitySteps) {
    Scatter3DScene scene;
    scene.ZoomIn();
    EXPECT_DOUBLE_EQ(scene.ObjectSize(), 1.1);
    scene.ZoomOut();
    EXPECT_DOUBLE_EQ(scene.ObjectSize(), 1.0);
    for (int i = 0; i < 30; ++i)
        scene.GrowObjects();
    EXPECT_DOUBLE_EQ(scene.Opacity(), 1.0);
    scene.ShrinkObjects();
    EXPECT_DOUBLE_EQ(scene.Opacity(), 1.0 / 1.1);
}

class Plot3DTest : public testing_support::PlotTest {
protected:
    Plot3DWnd& Enter3D() {
        Frame().OnPlotKind(PlotFrame::k3DCommand);
        Plot3DWnd* wnd = Frame().ThreeDWindow();
        EXPECT_NE(wnd, nullptr);
        return *wnd;
    }
    std::string Written(const PlotFrame& f) {
        std::ostringstream os;
        {
            XmlWriter writer(os);
            XmlWriteNode plot(writer, "Plot");
            f.WriteState(writer);
        }
        return os.str();
    }
    void Read(PlotFrame& f, const std::string& xml) {
        std::istringstream is(xml);
        XmlReader reader(is);
        XmlReadNode plot(reader, "Plot");
        f.ReadState(reader);
        EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
    }
};

TEST_F(Plot3DTest, TheAnglesWrapClampAndMoveTheScrollBars) {
    Plot3DWnd& w = Enter3D();
    w.SetAngles(2, 88);
    w.HandleKey(Qt::Key_Left);
    EXPECT_EQ(w.Azimuth(), 360) << "below 0 becomes 360, not a full turn back";
    w.HandleKey(Qt::Key_Left);
    EXPECT_EQ(w.Azimuth(), 356);
    w.HandleKey(Qt::Key_Up);
    EXPECT_EQ(w.Elevation(), 90);
    EXPECT_EQ(w.HorizontalBar()->value(), 356);
    EXPECT_EQ(w.VerticalBar()->value(), 0);
    w.SetAngles(725, -120);
    w.UpdateCamera();
    EXPECT_EQ(w.Azimuth(), 5);
    EXPECT_EQ(w.Elevation(), -90);
    EXPECT_EQ(w.VerticalBar()->value(), 180);
    // Scrolling sets the angles back.
    w.VerticalBar()->setValue(60);
    EXPECT_EQ(w.Elevation(), 30);
    w.HorizontalBar()->setValue(100);
    EXPECT_EQ(w.Azimuth(), 100);
}

TEST_F(Plot3DTest, ZoomingInStopsGrowingAtTen) {
    Plot3DWnd& w = Enter3D();
    w.SetZoomValue(9.5);
    w.HandleKey(Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(w.Zoom(), 10.45);
    w.HandleKey(Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(w.Zoom(), 10.45);
    w.HandleKey(Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(w.Zoom(), 10.45 / 1.1);
    EXPECT_DOUBLE_EQ(w.CurrentCamera().distance, 3 / (10.45 / 1.1));
}

TEST_F(Plot3DTest, EveryOtherProfileGivesOnePointPerEntry) {
    AddRow(1, ColorRef(200, 0, 0));
    AddRow(2, ColorRef(0, 200, 0));
    Plot3DWnd& w = Enter3D();
    EXPECT_TRUE(w.isVisible() || !w.isHidden());
    EXPECT_TRUE(Frame().View().isHidden());
    EXPECT_EQ(w.Scene().Size(), 0) << "x and y only: no points";
    EXPECT_EQ(w.Scene().titleZ, "");
    Frame().Settings().zCaption = "Depth";
    w.BuildScene();
    EXPECT_EQ(w.Scene().titleZ, "Depth");
    Frame().Settings().zCaption.clear();

    session::CurveItem* z = AddRow(3, ColorRef(0, 0, 250));
    ASSERT_EQ(w.Scene().Size(), 4);
    // Row 1 along x, row 2 along y, row 3 as the height, one point per array.
    const Scatter3DScene::Point& p = w.Scene().At(2);
    EXPECT_DOUBLE_EQ(p.x, 3);
    EXPECT_DOUBLE_EQ(p.y, 2);
    EXPECT_DOUBLE_EQ(p.z, 2);
    EXPECT_DOUBLE_EQ(p.b, 250 / 255.0);
    EXPECT_EQ(w.PointIndex()[2].first, z);
    EXPECT_EQ(w.PointIndex()[2].second, 2u);

    Frame().SetCurrentEntry(1);
    EXPECT_TRUE(w.Scene().At(1).current);
    EXPECT_FALSE(w.Scene().At(2).current);
    // Error bars carry the three measurements' errors (row 1 has 0.5 throughout).
    Frame().OnCommand(468);
    EXPECT_DOUBLE_EQ(w.Scene().At(0).ex, 0.5);
    EXPECT_DOUBLE_EQ(w.Scene().At(0).ey, 0);
}

TEST_F(Plot3DTest, TheZTitleNamesFourProfilesThenTrails) {
    for (int r = 1; r <= 6; ++r)
        AddRow(r, ColorRef(static_cast<std::uint8_t>(40 * r), 0, 0));
    Add("Row(LayerByName(\"expr\"), 1) * 2", ColorRef(0, 0, 9));
    Plot3DWnd& w = Enter3D();
    const std::string& t = w.Scene().titleZ;
    ASSERT_GE(t.size(), 6u);
    EXPECT_EQ(t.substr(t.size() - 6), ", ,...");
    EXPECT_EQ(t.find("* 2"), std::string::npos) << "the fifth z profile is not named";
    std::vector<std::string> names;
    for (const session::CurveItem& c : Frame().Profiles().Items()) {
        std::ostringstream os;
        c.GetProgram().Print(os);
        names.push_back(script::KProgram::StripCommandEnd(os.str()));
    }
    // Rows 1 and 2 are the axes; rows 3 to 6 are named.
    EXPECT_EQ(t, names[2] + ", " + names[3] + ", " + names[4] + ", " + names[5] + ", ,...");
    EXPECT_EQ(w.Scene().Size(), 5 * 4);
}

TEST_F(Plot3DTest, AnEntryWithoutAYValueGivesNoPoint) {
    AddRow(1, ColorRef(200, 0, 0));
    Add("MakeVector(1, 0, 2, -1, 3, 0, 4, 0)", ColorRef(0, 200, 0));
    AddRow(3, ColorRef(0, 0, 200));
    AddRow(4, ColorRef(0, 0, 100));
    Plot3DWnd& w = Enter3D();
    ASSERT_EQ(w.Scene().Size(), 6);
    for (const auto& [profile, entry] : w.PointIndex())
        EXPECT_NE(entry, 1u);
}

TEST_F(Plot3DTest, ClickingAPointMakesItsEntryCurrentThenToggles) {
    AddRow(1, ColorRef(200, 0, 0));
    AddRow(2, ColorRef(0, 200, 0));
    AddRow(3, ColorRef(0, 0, 200));
    Frame().resize(400, 400);
    Plot3DWnd& w = Enter3D();
    const auto [x, y] = w.Scene().ScreenPosition(w.CurrentCamera(), 0);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
    EXPECT_EQ(Frame().Settings().currentEntry, 0);
    QCoreApplication::sendEvent(&w, &press);
    EXPECT_EQ(Frame().Settings().currentProfile, w.PointIndex()[0].first);
    // A press on empty space rotates with the drag.
    QMouseEvent empty(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &empty);
    const double width = w.CurrentCamera().width;
    QMouseEvent move(QEvent::MouseMove, QPointF(12, 2), QPointF(12, 2), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &move);
    EXPECT_NEAR(w.Azimuth(), 30 - 10 * 360 / width, 1e-9);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(12, 2), QPointF(12, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &release);
}

TEST_F(Plot3DTest, TheViewComesBackFromTheStateXml) {
    AddRow(1, ColorRef(200, 0, 0));
    AddRow(2, ColorRef(0, 200, 0));
    Plot3DWnd& w = Enter3D();
    w.SetAngles(123.5, -12.25);
    w.SetZoomValue(2.5);
    w.OnCommand(483);   // fog
    w.OnCommand(576);   // black
    w.OnCommand(33098); // diamonds
    w.OnCommand(569);   // no grid
    w.OnCommand(33094); // larger objects
    const std::string xml = Written(Frame());
    const auto three = xml.find("<ThreeDimensional");
    ASSERT_NE(three, std::string::npos);
    EXPECT_LT(xml.find("<Options"), three);
    EXPECT_LT(three, xml.find("<Curves"));

    PlotFrame other(*session->CompleteSet(), *session, true);
    Read(other, xml);
    Plot3DWnd* r = other.ThreeDWindow();
    ASSERT_NE(r, nullptr);
    EXPECT_DOUBLE_EQ(r->Azimuth(), 123.5);
    EXPECT_DOUBLE_EQ(r->Elevation(), -12.25);
    EXPECT_DOUBLE_EQ(r->Zoom(), 2.5);
    EXPECT_TRUE(r->Fog());
    EXPECT_TRUE(r->Dark());
    EXPECT_EQ(r->Scene().Mode(), 3);
    EXPECT_FALSE(r->Scene().Grid());
    EXPECT_FLOAT_EQ(static_cast<float>(r->Scene().ObjectSize()), 1.1f);
    EXPECT_FLOAT_EQ(static_cast<float>(r->Scene().Opacity()), 0.2f);
    EXPECT_EQ(other.Kind(), PlotFrame::k3D);
}

TEST_F(Plot3DTest, ADamagedStateStillGivesAVisibleScene) {
    PlotFrame f(*session->CompleteSet(), *session, true);
    Read(f, "<Plot><ThreeDimensional Alpha=\"nan\" Beta=\"400\" Zoom=\"-3\" Fog=\"0\" Black=\"0\">"
            "<ScatterPlot Mode=\"9\" ObjectSize=\"0\" Opacity=\"-1\" Grid=\"1\"/></ThreeDimensional></Plot>");
    Plot3DWnd* w = f.ThreeDWindow();
    EXPECT_DOUBLE_EQ(w->Azimuth(), 30);
    EXPECT_DOUBLE_EQ(w->Elevation(), 90);
    EXPECT_DOUBLE_EQ(w->Zoom(), 1);
    EXPECT_EQ(w->Scene().Mode(), 2);
    EXPECT_DOUBLE_EQ(w->Scene().ObjectSize(), 1);
    EXPECT_DOUBLE_EQ(w->Scene().Opacity(), 0.2);
}

TEST_F(Plot3DTest, RenderToDrawsTheSceneOnALightBackground) {
    AddRow(1, ColorRef(200, 0, 0));
    AddRow(2, ColorRef(0, 200, 0));
    AddRow(3, ColorRef(0, 0, 200));
    Plot3DWnd& w = Enter3D();
    w.OnCommand(576); // the screen is black; the picture stays light
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        QPainter painter(&image);
        w.RenderTo(painter, 300, 200);
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    Camera3D camera = w.CurrentCamera();
    camera.width = 300;
    camera.height = 200;
    const auto [x, y] = w.Scene().ScreenPosition(camera, 3);
    const QColor c = image.pixelColor(x, y);
    EXPECT_GT(c.blue(), c.red() + 50) << "the last point is drawn in its colour";
    EXPECT_GT(c.blue(), c.green() + 50);
}

TEST_F(Plot3DTest, TheThreeDCommandIsOffered) {
    AddRow(1, ColorRef(200, 0, 0));
    QAction action;
    Frame().UpdateCommand(PlotFrame::k3DCommand, action);
    EXPECT_TRUE(action.isEnabled());
    Frame().UpdateCommand(483, action);
    EXPECT_FALSE(action.isEnabled()) << "3-D commands wait for 3-D mode";
}

} // namespace
} // namespace views
