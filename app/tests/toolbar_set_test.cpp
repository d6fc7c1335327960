// Toolbar sets and the menu operations: the layout written and read back in band order, visibility kept
// across activation, key chords, and items inserted by path.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <sstream>

#include "app/workbench/frame/control_bars.h"
#include "app/workbench/frame/toolbar_set.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/error.h"

namespace frame {
namespace {

// Bar factory handed to both Define and ReadState. Numbers below 5 give a toolbar with one action,
// 5 gives a docking window, and higher numbers give null, which makes the set leave that bar out.
// The main window is the parent and so owns the bars.
QWidget* MakeBar(QMainWindow& f, int i) {
    if (i == 5) return new XmlStreamControlBar("Docking", &f);
    if (i > 5) return nullptr;
    auto* bar = new QToolBar(QString("Bar %1").arg(i), &f);
    bar->addAction(QString("b%1").arg(i));
    return bar;
}

// Returns the set's state as XML text. The inner block destroys the writer before the stream is
// read.
std::string Write(KToolBarSet& set) {
    std::ostringstream out;
    {
        XmlWriter w(out);
        set.WriteState(w);
    }
    return out.str();
}

TEST(ToolBarSet, AFloatingBandComesBackFloatingWhereItWasAndDocksAgainOnADoubleClick) {
    QMainWindow frame;
    QMenuBar menu;
    KToolBarSet set;
    set.Create(&frame, &menu);
    set.Define(4, {"Custom", "One", "Two", "Three"}, MakeBar);
    // The arguments are the bar number, whether the band starts a new line, and whether it is
    // visible. Bar 0 is defined but never put in the rebar.
    set.AddToRebar(1, false, true);
    set.AddToRebar(2, false, true);
    set.AddToRebar(3, false, true);
    KToolBarSet::Activate(&frame, true, &set);
    frame.resize(600, 300);
    frame.show();
    set.FloatBar(1, QPoint(140, 90));
    QTest::qWait(10);
    auto* one = qobject_cast<QToolBar*>(set.Entries()[1].bar.data());
    ASSERT_TRUE(one->isFloating());
    EXPECT_EQ(one->pos(), QPoint(140, 90));
    const std::string xml = Write(set);
    EXPECT_NE(xml.find("Floating=\"1\" Left=\"140\" Top=\"90\""), std::string::npos) << xml;

    // A second window and set share nothing with the first, so whatever is restored must have come
    // through the XML.
    QMainWindow frame2;
    QMenuBar menu2;
    KToolBarSet restored;
    restored.Create(&frame2, &menu2);
    std::istringstream in(xml);
    XmlReader reader(in);
    // No Define call comes before this: ReadState creates the bars itself through the factory.
    restored.ReadState(reader, MakeBar);
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    KToolBarSet::Activate(&frame2, true, &restored);
    frame2.resize(600, 300);
    frame2.show();
    QTest::qWait(10);
    auto* back = qobject_cast<QToolBar*>(restored.Entries()[1].bar.data());
    // Checked after activation and show, so neither of them may pull the floating band back into
    // the rebar.
    ASSERT_TRUE(restored.IsFloating(1));
    EXPECT_EQ(back->pos(), QPoint(140, 90));
    EXPECT_TRUE(back->isVisible());
    // The other bands stay in the rebar.
    EXPECT_FALSE(restored.IsFloating(2));
    EXPECT_EQ(frame2.toolBarArea(qobject_cast<QToolBar*>(restored.Entries()[2].bar.data())), Qt::TopToolBarArea);

    // A double-click on the floating band docks it as the last band.
    const auto doubleClick = [](QWidget* w) {
        // The event is built by hand with matching local and global positions and delivered
        // synchronously, so the handler has run by the time the lambda returns.
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    doubleClick(back);
    QTest::qWait(10);
    EXPECT_FALSE(restored.IsFloating(1));
    EXPECT_EQ(frame2.toolBarArea(back), Qt::TopToolBarArea);
    ASSERT_EQ(restored.Rebar().Bands().size(), 3u);
    // Docking does not restore the old place: bar 1 was added first, yet it now comes after bars 2
    // and 3.
    EXPECT_EQ(restored.Rebar().Bands().back().bar, 1);
    EXPECT_TRUE(back->isVisible());
    // A double-click on a docked band changes nothing.
    doubleClick(back);
    EXPECT_FALSE(restored.IsFloating(1));
    EXPECT_EQ(restored.Rebar().Bands().back().bar, 1);
}

TEST(ToolBarSet, LayoutRoundTripKeepsBandOrderVisibilityAndDockingBars) {
    QMainWindow frame;
    QMenuBar menu;
    KToolBarSet set;
    set.Create(&frame, &menu);
    set.Define(7, {"Custom", "One", "Two", "Three", "Four", "Dock", "None"}, MakeBar);
    EXPECT_EQ(set.Entries().size(), 6u); // bar 6 was not given
    // Added in the order 3, 1, 2 so that band order can be told apart from numerical order in the
    // checks below.
    set.AddToRebar(3, false, true);
    set.AddToRebar(1, false, true);
    // Starts a new line and is hidden. Both facts have to survive the round trip, and a hidden
    // band still keeps its place in the order.
    set.AddToRebar(2, true, false);
    // 0x4000 is 16384 in decimal, the Side value looked for in the XML; after reading it back, the
    // window sits in the right dock area.
    set.DockBar(5, 0x4000);
    KToolBarSet::Activate(&frame, true, &set);
    frame.show();
    EXPECT_EQ(KToolBarSet::ShownSet(&frame), &set);
    EXPECT_FALSE(set.IsBarVisible(2));
    const std::string xml = Write(set);
    // The closing quote is part of each pattern, so "1" cannot match a longer number that begins
    // with 1.
    const auto p3 = xml.find("Number=\"3\""), p1 = xml.find("Number=\"1\""), p5 = xml.find("Number=\"5\"");
    ASSERT_NE(p3, std::string::npos);
    EXPECT_LT(p3, p1);
    EXPECT_LT(p1, p5); // docking windows after the bands
    EXPECT_NE(xml.find("Side=\"16384\""), std::string::npos);
    EXPECT_NE(xml.find("Hx="), std::string::npos);

    QMainWindow frame2;
    QMenuBar menu2;
    KToolBarSet restored;
    restored.Create(&frame2, &menu2);
    std::istringstream in(xml);
    XmlReader reader(in);
    restored.ReadState(reader, MakeBar);
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    ASSERT_EQ(restored.Rebar().Bands().size(), 3u);
    EXPECT_EQ(restored.Rebar().Bands()[0].bar, 3);
    EXPECT_EQ(restored.Rebar().Bands()[1].bar, 1);
    EXPECT_EQ(restored.Rebar().Bands()[2].bar, 2);
    EXPECT_TRUE(restored.Rebar().Bands()[2].lineBreak);
    KToolBarSet::Activate(&frame2, true, &restored);
    frame2.show();
    EXPECT_TRUE(restored.IsBarVisible(3));
    EXPECT_FALSE(restored.IsBarVisible(2));
    // A docking window has an entry like the other bars but no band, which is why the rebar above
    // holds three bands and not four.
    EXPECT_FALSE(restored.Entries()[5].inRebar);
    EXPECT_EQ(frame2.dockWidgetArea(qobject_cast<QDockWidget*>(restored.Entries()[5].bar.data())),
              Qt::RightDockWidgetArea);
}

TEST(ToolBarSet, SwitchingSetsHidesAndRemembersBars) {
    QMainWindow frame;
    // Both sets belong to one frame, and neither is given a menu bar.
    KToolBarSet a, b;
    a.Create(&frame, nullptr);
    b.Create(&frame, nullptr);
    a.Define(3, {"a0", "a1", "a2"}, MakeBar);
    b.Define(3, {"b0", "b1", "b2"}, MakeBar);
    for (int i = 1; i < 3; ++i) {
        a.AddToRebar(i, false, true);
        b.AddToRebar(i, false, true);
    }
    frame.show();
    KToolBarSet::Activate(&frame, true, &a);
    // Hidden while its set is on show; the set has to remember this itself, because the switch to
    // b hides all the visible bars of a as well.
    a.HideBar(2);
    // Activating b is enough to take a off the frame; no call deactivates a first.
    KToolBarSet::Activate(&frame, true, &b);
    EXPECT_FALSE(a.Entries()[1].bar->isVisible());
    EXPECT_TRUE(b.Entries()[1].bar->isVisible());
    KToolBarSet::Activate(&frame, true, &a);
    EXPECT_TRUE(a.IsBarVisible(1));
    EXPECT_FALSE(a.IsBarVisible(2)); // still hidden as the person left it
    EXPECT_FALSE(b.Entries()[1].bar->isVisible());
}

TEST(ToolBarSet, KeyChordsAndToggleMenu) {
    QMainWindow frame;
    QMenuBar menu;
    // RebuildMenu gets no menu passed to it: it finds this Toolbars submenu through the menu bar
    // given to Create. The two items placed here by hand stay at the top, and the generated ones
    // follow.
    QMenu* window = menu.addMenu("&Window");
    QMenu* toolbars = window->addMenu("Toolbars");
    toolbars->addAction("Reset to Default");
    toolbars->addSeparator();
    KToolBarSet set;
    set.Create(&frame, &menu);
    set.Define(6, {"Custom", "One", "Two", "Three", "Four", "Dock"}, MakeBar);
    set.AddToRebar(1, false, true);
    set.AddToRebar(2, false, true);
    set.RebuildMenu();
    QStringList items;
    // The object name carries the command id, which is 33243 plus the bar number: bar 2, "Two",
    // gives 33245.
    for (QAction* a : toolbars->actions()) items << (a->isSeparator() ? "-" : a->text() + "=" + a->objectName());
    // Rebar bands first, then after a separator the docking windows and other bars.
    EXPECT_EQ(items, (QStringList{"Reset to Default=", "-", "One=33244", "Two=33245", "-", "Custom=33243",
                                  "Three=33246", "Four=33247", "Dock=33248"}));
    EXPECT_FALSE(set.IsToggleEnabled(0)); // no custom buttons yet
    // One button is enough to make bar 0, the custom bar, available for toggling.
    set.AddButton(33143, ":/icons/run-script.svg", true);
    EXPECT_TRUE(set.IsToggleEnabled(0));

    set.AddKey(33143, 'K', true, false, false);
    // A lookup returns the command bound to the exact chord, or 0 when none matches; the same key
    // without Shift is a different chord.
    EXPECT_EQ(set.TranslateKey('K', true, false, false), 33143);
    EXPECT_EQ(set.TranslateKey('K', false, false, false), 0);
    // Binding a chord that is already taken replaces the command, so the later one wins.
    set.AddKey(33144, 'K', true, false, false);
    EXPECT_EQ(set.TranslateKey('K', true, false, false), 33144);
}

TEST(MenuPath, InsertsLevelsFindsItemsAndRefusesDuplicates) {
    QMenuBar bar;
    QMenu* file = bar.addMenu("&File");
    file->addAction("&Load...");
    file->addSeparator();
    file->addAction("E&xit");
    // Positions count separators: Load is 0, the separator 1 and Exit 2. With the flag set, the
    // result steps back to a separator directly above the item, here 1.
    EXPECT_EQ(FindMenuItem(*file, "E&xit", false), 2);
    EXPECT_EQ(FindMenuItem(*file, "E&xit", true), 1);
    // The text must match with its ampersand, so "Exit" does not find "E&xit" and the result is
    // -1.
    EXPECT_EQ(FindMenuItem(*file, "Exit", false), -1);

    // A backslash separates the levels of the path. The Tools menu does not exist yet and is
    // created at the end of the bar.
    InsertMenuPath(bar, 33143, "Tools\\Normalise all", "", false);
    ASSERT_EQ(bar.actions().size(), 2);
    QMenu* tools = bar.actions().back()->menu();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->title(), "Tools");
    EXPECT_EQ(tools->actions()[0]->objectName(), "33143");
    try {
        // The id is new but the path is taken, and the path alone decides: the insertion throws.
        InsertMenuPath(bar, 33144, "Tools\\Normalise all", "", false);
        FAIL() << "no error";
    } catch (const KError& e) {
        // The insert position was empty, which leaves the two spaces in front of "(insertafter)".
        EXPECT_STREQ(e.what(), "Error parsing menu item: Tools\\Normalise all (name),  (insertafter).\n");
    }
    // Before an item with a separator above it: above the separator.
    InsertMenuPath(bar, 33145, "&File\\Module item", "&File\\E&xit", true);
    // The new item takes the separator's position 1, and the separator moves to 2 and stays
    // directly above Exit.
    EXPECT_EQ(file->actions()[1]->text(), "Module item");
    EXPECT_TRUE(file->actions()[2]->isSeparator());
}

TEST(ControlBar, DockedCaptionInButtonFaceFloatingInCaptionColours) {
    QMainWindow frame;
    auto* bar = new XmlStreamControlBar("Layer Window", &frame);
    bar->setWidget(new QWidget);
    frame.addDockWidget(Qt::LeftDockWidgetArea, bar);
    frame.resize(400, 300);
    frame.show();
    QWidget* caption = bar->titleBarWidget();
    ASSERT_NE(caption, nullptr);
    // Samples one pixel near the corner of the rendered caption to read its background colour.
    EXPECT_EQ(caption->grab().toImage().pixelColor(1, 1), caption->palette().color(QPalette::Button));
    bar->setFloating(true);
    // The Active group is named explicitly, so the expected colour does not depend on whether the
    // test window has the focus.
    EXPECT_EQ(caption->grab().toImage().pixelColor(1, 1),
              caption->palette().color(QPalette::Active, QPalette::Highlight));
}

TEST(ControlBar, CaptionGradientAndFont) {
    const QColor a(0, 0, 128), g(128, 128, 255);
    EXPECT_EQ(XmlStreamControlBar::GradientSlice(a, g, 0), a);
    // Slice 32 is halfway between the colours: 0 to 128 gives 64, and 128 to 255 gives 191.5,
    // which is cut to 191.
    EXPECT_EQ(XmlStreamControlBar::GradientSlice(a, g, 32), QColor(64, 64, 191));
    const QString name = XmlStreamControlBar::CaptionFontName();
    EXPECT_TRUE(name == "Tahoma" || name == "Arial");
}

} // namespace
} // namespace frame
