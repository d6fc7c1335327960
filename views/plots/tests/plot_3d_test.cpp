// The 3-D plot: the angle and zoom rules, the scene built from the frame's profiles, picking and rotating
// with the mouse, the command table of the 3-D commands and its state as XML. What OpenGL draws is read
// back in the OpenGL tests.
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
#include "views/plots/plot_commands.h"
#include "views/plots/tests/plot_test_support.h"

namespace views {
namespace {

// Checks the 3-D plot window inside its plot frame: view angles and zoom, the points built from
// the profiles, mouse picking and rotation, commands, and saving and restoring the view. The frame
// owns the profiles and settings, and the window builds its scene from them: the first profile
// gives x, the second y, and each further one a height and a colour. Commands go through the frame
// or the command table and are then read back from the window or the scene. Profiles are mostly
// added before entering 3-D, though adding one later rebuilds the scene too.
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
            // The inner block matters: the node and then the writer are destroyed at its end,
            // which closes the Plot element before the text is taken from the stream.
            XmlWriter writer(os);
            XmlWriteNode plot(writer, "Plot");
            f.WriteState(writer);
        }
        return os.str();
    }
    void Read(PlotFrame& f, const std::string& xml) {
        std::istringstream is(xml);
        XmlReader reader(is);
        // Steps into the Plot element that Written wraps around the state, since ReadState expects
        // to start inside it. Parse errors are reported here, so callers need check only the
        // values.
        XmlReadNode plot(reader, "Plot");
        f.ReadState(reader);
        EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
    }
};

TEST_F(Plot3DTest, TheAnglesWrapClampAndMoveTheScrollBars) {
    Plot3DWnd& w = Enter3D();
    // Both angles start just short of their limits. Left takes 4 degrees off, so 2 would become -2
    // and is set to 360 instead; Up would pass 90 and stops there.
    w.SetAngles(2, 88);
    w.HandleKey(Qt::Key_Left);
    EXPECT_EQ(w.Azimuth(), 360) << "below 0 becomes 360, not a full turn back";
    w.HandleKey(Qt::Key_Left);
    EXPECT_EQ(w.Azimuth(), 356);
    w.HandleKey(Qt::Key_Up);
    EXPECT_EQ(w.Elevation(), 90);
    EXPECT_EQ(w.HorizontalBar()->value(), 356);
    // The vertical bar runs against the elevation, as 90 minus the angle: 90 puts it at 0, -90 at
    // 180, and moving it to 60 gives 30. The horizontal bar holds the azimuth itself.
    EXPECT_EQ(w.VerticalBar()->value(), 0);
    // Two full turns are taken off 725, leaving 5, while the elevation is clamped at -90 and does
    // not wrap.
    w.SetAngles(725, -120);
    w.ApplyView();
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
    // The limit is tested before the step, not after it: 9.5 is below 10, so it may still grow by
    // a tenth to 10.45, and the next step is refused. Zooming out divides by 1.1 and so returns to
    // 9.5, and the viewing distance is 3 divided by the zoom.
    w.SetZoomValue(9.5);
    w.HandleKey(Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(w.Zoom(), 10.45);
    w.HandleKey(Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(w.Zoom(), 10.45);
    w.HandleKey(Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(w.Zoom(), 10.45 / 1.1);
    EXPECT_DOUBLE_EQ(w.Renderer().Distance(), 3 / (10.45 / 1.1));
}

TEST_F(Plot3DTest, EveryOtherProfileGivesOnePointPerEntry) {
    AddRow(1, ColorRef(200, 0, 0));
    AddRow(2, ColorRef(0, 200, 0));
    Plot3DWnd& w = Enter3D();
    // A child counts as visible in Qt only when its parents are shown, so a window not explicitly
    // hidden is accepted as well.
    EXPECT_TRUE(w.isVisible() || !w.isHidden());
    EXPECT_TRUE(Frame().View().isHidden());
    EXPECT_EQ(w.Scene().Size(), 0) << "x and y only: no points";
    EXPECT_EQ(w.Scene().zTitle, "");
    Frame().Settings().zCaption = "Depth";
    // Changing the caption in the settings does not touch the scene, so it has to be rebuilt by
    // hand. The caption is used even while there are no points.
    w.BuildScene();
    EXPECT_EQ(w.Scene().zTitle, "Depth");
    Frame().Settings().zCaption.clear();

    session::CurveItem* z = AddRow(3, ColorRef(0, 0, 250));
    ASSERT_EQ(w.Scene().Size(), 4);
    // Row 1 along x, row 2 along y, row 3 as the height, one point per array.
    const TSX3DScatterplot::PointRecord& p = w.Scene().Point(2);
    EXPECT_DOUBLE_EQ(p.position.x, 3);
    EXPECT_DOUBLE_EQ(p.position.y, 2);
    EXPECT_DOUBLE_EQ(p.position.z, 2);
    EXPECT_DOUBLE_EQ(p.colour.z, 250 / 255.0);
    EXPECT_EQ(w.PointIndex()[2].first, z);
    EXPECT_EQ(w.PointIndex()[2].second, 2u);

    Frame().SetCurrentEntry(1);
    EXPECT_TRUE(w.Scene().Point(1).highlighted);
    EXPECT_FALSE(w.Scene().Point(2).highlighted);
    // Error bars carry the three measurements' errors (row 1 has 0.5 throughout).
    Frame().OnCommand(468);
    EXPECT_DOUBLE_EQ(w.Scene().Point(0).extent.x, 0.5);
    EXPECT_DOUBLE_EQ(w.Scene().Point(0).extent.y, 0);
    EXPECT_TRUE(w.Scene().ExtentsShown());
}

TEST_F(Plot3DTest, TheZTitleNamesFourProfilesThenTrails) {
    for (int r = 1; r <= 6; ++r)
        AddRow(r, ColorRef(static_cast<std::uint8_t>(40 * r), 0, 0));
    Add("Row(LayerByName(\"expr\"), 1) * 2", ColorRef(0, 0, 9));
    Plot3DWnd& w = Enter3D();
    const std::string& t = w.Scene().zTitle;
    // Guards the subtraction in the next check: the size is unsigned, so a title shorter than six
    // characters would wrap to a huge offset.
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
    // Seven profiles less the two axes leave five heights, each with four entries. The fifth is
    // missing from the title but still gives its points.
    EXPECT_EQ(w.Scene().Size(), 5 * 4);
}

TEST_F(Plot3DTest, AnEntryWithoutAYValueGivesNoPoint) {
    AddRow(1, ColorRef(200, 0, 0));
    // The pair 2, -1 leaves entry 1 without a y value. Both z profiles lose that entry although x
    // and z have one there, so 2 times 3 points remain.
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
    // The size is fixed before the window opens, because the projected position of a point depends
    // on it.
    Frame().resize(400, 400);
    Plot3DWnd& w = Enter3D();
    const auto [x, y] = w.Scene().ScreenPosition(w.Renderer(), 0);
    ASSERT_GE(x, 0);
    EXPECT_EQ(w.Scene().Pick(w.Renderer(), x, y), 0) << "the first point is picked like any other";
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
    EXPECT_EQ(Frame().Settings().currentEntry, 0);
    // The same press again, now that the entry is already current, goes on to choose the profile
    // behind the point.
    QCoreApplication::sendEvent(&w, &press);
    EXPECT_EQ(Frame().Settings().currentProfile, w.PointIndex()[0].first);
    // A press on empty space rotates with the drag.
    QMouseEvent empty(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &empty);
    // Dragging across the whole scene width is one full turn, so 10 pixels to the right take 10 *
    // 360 / width degrees off the starting 30. In a scene 400 wide that would be 9 degrees,
    // leaving 21.
    const double width = w.SceneWidth();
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
    // Fractional angles show that the state is written from the window's own numbers; the scroll
    // bars hold whole numbers and would lose the halves and quarters.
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

    // A fresh frame that was never switched to 3-D: reading the state alone has to create the
    // window and change the kind. Opacity was not changed before saving, so its default of 0.2 is
    // expected.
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
    EXPECT_FLOAT_EQ(r->Scene().ObjectSize(), 1.1f);
    EXPECT_FLOAT_EQ(r->Scene().Opacity(), 0.2f);
    EXPECT_EQ(other.Kind(), PlotFrame::k3D);
}

TEST_F(Plot3DTest, ADamagedStateStillGivesAVisibleScene) {
    PlotFrame f(*session->CompleteSet(), *session, true);
    // Each bad attribute has its own way out: an azimuth that is not a number falls back to 30, an
    // elevation of 400 is clamped to 90, and the zoom, mode, size and opacity return to 1, 2, 1
    // and 0.2.
    Read(f, "<Plot><ThreeDimensional Alpha=\"nan\" Beta=\"400\" Zoom=\"-3\" Fog=\"0\" Black=\"0\">"
            "<ScatterPlot Mode=\"9\" ObjectSize=\"0\" Opacity=\"-1\" Grid=\"1\"/></ThreeDimensional></Plot>");
    Plot3DWnd* w = f.ThreeDWindow();
    EXPECT_DOUBLE_EQ(w->Azimuth(), 30);
    EXPECT_DOUBLE_EQ(w->Elevation(), 90);
    EXPECT_DOUBLE_EQ(w->Zoom(), 1);
    EXPECT_EQ(w->Scene().Mode(), 2);
    EXPECT_FLOAT_EQ(w->Scene().ObjectSize(), 1);
    EXPECT_FLOAT_EQ(w->Scene().Opacity(), 0.2f);
}

TEST_F(Plot3DTest, TheThreeDCommandIsOfferedFromTwoD) {
    // One action is reused throughout; UpdateCommand overwrites its state, so each check must
    // directly follow its own update.
    QAction action;
    // Without a profile it could only do nothing without a word.
    Frame().UpdateCommand(PlotFrame::k3DCommand, action);
    EXPECT_FALSE(action.isEnabled());
    AddRow(1, ColorRef(200, 0, 0));
    Frame().UpdateCommand(PlotFrame::k3DCommand, action);
    EXPECT_TRUE(action.isEnabled());
    EXPECT_FALSE(action.isChecked());
    Frame().UpdateCommand(483, action);
    EXPECT_FALSE(action.isEnabled()) << "3-D commands wait for 3-D mode";
    AddRow(2, ColorRef(0, 200, 0));
    EXPECT_TRUE(RunPlotCommand(Frame(), PlotFrame::k3DCommand));
    EXPECT_EQ(Frame().Kind(), PlotFrame::k3D);
    EXPECT_TRUE(PlotCommandUpdate(Frame(), PlotFrame::k3DCommand, false).checked);
}

TEST_F(Plot3DTest, TheThreeDCommandsRunAndShowTheirMarks) {
    AddRow(1, ColorRef(200, 0, 0));
    AddRow(2, ColorRef(0, 200, 0));
    AddRow(3, ColorRef(0, 0, 200));
    Plot3DWnd& w = Enter3D();
    // Asks the command table anew on each call, so a check made after a command sees the new state
    // and not a stored one.
    const auto state = [&](int id) { return PlotCommandUpdate(Frame(), id, false); };
    // The point styles are a radio group; the object size only shows on diamonds and spheres.
    EXPECT_TRUE(state(33097).checked);
    EXPECT_FALSE(state(33094).enabled);
    EXPECT_TRUE(RunPlotCommand(Frame(), 33099));
    EXPECT_EQ(w.Scene().Mode(), 4);
    EXPECT_TRUE(state(33099).checked);
    EXPECT_FALSE(state(33097).checked);
    EXPECT_TRUE(state(33094).enabled);
    EXPECT_TRUE(RunPlotCommand(Frame(), 33094));
    EXPECT_FLOAT_EQ(w.Scene().ObjectSize(), 1.1f);
    EXPECT_TRUE(RunPlotCommand(Frame(), 33102));
    // Multiplying by 1.1 and dividing again need not give exactly 1 in floating point, hence the
    // small tolerance; the zoom and opacity steps below are compared the same way.
    EXPECT_NEAR(w.Scene().ObjectSize(), 1.0f, 1e-6);
    // Fog, grid and the black background are check marks of the window's flags.
    for (int id : {483, 569, 576}) {
        SCOPED_TRACE(id);
        // Compared with the state before and not with a fixed value, because the grid starts
        // switched on while fog and the black background start off.
        const bool before = state(id).checked;
        EXPECT_TRUE(state(id).checkable);
        EXPECT_TRUE(RunPlotCommand(Frame(), id));
        EXPECT_NE(state(id).checked, before);
    }
    EXPECT_TRUE(w.Fog());
    EXPECT_FALSE(w.Scene().Grid());
    EXPECT_TRUE(w.Dark());
    EXPECT_TRUE(RunPlotCommand(Frame(), 33100));
    EXPECT_DOUBLE_EQ(w.Zoom(), 1.1);
    EXPECT_TRUE(RunPlotCommand(Frame(), 33101));
    EXPECT_NEAR(w.Zoom(), 1.0, 1e-12);
    // The opacity steps act only while error bars are shown.
    EXPECT_TRUE(RunPlotCommand(Frame(), 33106));
    EXPECT_FLOAT_EQ(w.Scene().Opacity(), 0.2f);
    Frame().OnCommand(468);
    EXPECT_TRUE(RunPlotCommand(Frame(), 33106));
    EXPECT_FLOAT_EQ(w.Scene().Opacity(), 0.22f);
    EXPECT_TRUE(RunPlotCommand(Frame(), 33107));
    EXPECT_NEAR(w.Scene().Opacity(), 0.2f, 1e-6);
}

} // namespace
} // namespace views
