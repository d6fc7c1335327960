// The plot frame: its state written and read as XML, the checks on a stored state, the 3-D and log-scale
// fall-backs, and the profile bookkeeping (current and axis profiles, colours, undo steps).
#include <gtest/gtest.h>

#include <QDialog>
#include <QPlainTextEdit>
#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/error.h"
#include "session/default_colours.h"
#include "views/plots/plot_labels.h"
#include "views/plots/tests/plot_test_support.h"

using session::CurveItem;

namespace views {
namespace {

// Written and Read are the two halves of a round trip: both put the frame's state inside a Plot
// element, so the text from one can be fed to the other. Tests that need a second plot build
// another PlotFrame on the same session and subset.
class PlotFrameTest : public testing_support::PlotTest {
protected:
    std::string Written(const PlotFrame& f) {
        std::ostringstream os;
        {
            // The inner scope matters: the node and then the writer are destroyed, in reverse
            // order of declaration, before the text is taken from the stream, so whatever they
            // write on closing is part of the result.
            XmlWriter writer(os);
            XmlWriteNode plot(writer, "Plot");
            f.WriteState(writer);
        }
        return os.str();
    }
    // A reader error is reported with a non-fatal check, because a function that returns a value
    // cannot use ASSERT. A KError thrown by ReadState is not caught here and passes on to the
    // calling test.
    bool Read(PlotFrame& f, const std::string& xml) {
        std::istringstream is(xml);
        XmlReader reader(is);
        XmlReadNode plot(reader, "Plot");
        const bool focus = f.ReadState(reader);
        EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
        return focus;
    }
};

TEST_F(PlotFrameTest, TheStateComesBackFromItsXml) {
    CurveItem* first = AddRow(1, ColorRef(200, 0, 0));
    CurveItem* second = AddRow(2, ColorRef(0, 0, 200));
    AddRow(3, ColorRef(0, 200, 0));
    PlotFrame& f = Frame();
    // 33062 chooses the box plot. The commands after it together give the settings checked on the
    // copy: error bars and x grid on, y grid off, x label 2 and y label 1.
    f.OnPlotKind(33062);
    f.OnCommand(468);
    f.OnCommand(488);
    f.OnCommand(462);
    f.OnCommand(486);
    // The arguments are both offsets, then both visible shares: x starts at 0.25 with size 0.5, y
    // at 0.1 with size 0.8. The Stop attribute holds the size and not the end, so x writes 0.5 and
    // not 0.75.
    f.SetZoom(0.25f, 0.1f, 0.5f, 0.8f);
    f.ToggleCurrentProfile(second);
    f.SetXAxisProfile(first);
    const std::string xml = Written(f);
    EXPECT_NE(xml.find("<Zoom Start=\"0.25\" Stop=\"0.5\""), std::string::npos) << xml;

    PlotFrame back(*session->CompleteSet(), *session, true);
    Read(back, xml);
    const PlotSettings& s = back.Settings();
    EXPECT_EQ(back.Kind(), PlotFrame::kBox);
    EXPECT_EQ(back.CurrentRenderer(), back.Renderer(PlotFrame::kBox));
    EXPECT_TRUE(s.errorBars);
    EXPECT_TRUE(s.xGrid);
    EXPECT_FALSE(s.yGrid);
    EXPECT_EQ(s.xLabel, back.XLabel(2));
    EXPECT_EQ(s.yLabel, back.ProfileLabel(1));
    EXPECT_FLOAT_EQ(s.xOffset, 0.25f);
    EXPECT_FLOAT_EQ(s.xZoom, 0.5f);
    EXPECT_FLOAT_EQ(s.yOffset, 0.1f);
    EXPECT_FLOAT_EQ(s.yZoom, 0.8f);
    ASSERT_EQ(back.Profiles().Size(), 3u);
    ASSERT_NE(s.currentProfile, nullptr);
    // Profiles are matched by program and not by address, since the plot that was read holds its
    // own items.
    EXPECT_TRUE(s.currentProfile->SameProgram(*second));
    ASSERT_NE(s.xAxisProfile, nullptr);
    EXPECT_TRUE(s.xAxisProfile->SameProgram(*first));
    EXPECT_EQ(s.yAxisProfile, nullptr);
    // Writing the copy again also covers fields without a check of their own: a non-default value
    // that is written but lost or altered in reading makes the two texts differ.
    EXPECT_EQ(Written(back), xml) << "a second round gives the same document";
}

TEST_F(PlotFrameTest, AnEmptyPlotWritesNoCurvesAndTheLogScaleAsOne) {
    PlotFrame& f = Frame();
    // 494 switches the y axis to the log scale, which is entry 1 of the scale table; entry 0 is
    // the linear one.
    f.OnCommand(494);
    const std::string xml = Written(f);
    // An index of -1 means that no profile has the role, for the current profile and for both axes
    // alike.
    EXPECT_NE(xml.find("<Curves Selected=\"-1\" X=\"-1\" Y=\"-1\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Y_axis Label=\"0\" Scale=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Options Type=\"1\""), std::string::npos) << "a new plot is a line plot";
}

TEST_F(PlotFrameTest, AKindAboveSixReadsAsTheThreeDimensionalPlot) {
    // Both values lie above 6 and end as the same kind. The number read is not kept: 9 comes in as
    // the 3-D plot and goes out as 7.
    for (int type : {7, 9}) {
        SCOPED_TRACE(type);
        PlotFrame f(*session->CompleteSet(), *session, true);
        Read(f, "<Plot><Options Type=\"" + std::to_string(type) +
                    "\" Errorbars=\"0\" Caption=\"1\"></Options><Curves Selected=\"-1\" X=\"-1\" "
                    "Y=\"-1\"/></Plot>");
        EXPECT_EQ(f.Kind(), PlotFrame::k3D);
        // The 3-D kind has no renderer, so a caller of CurrentRenderer must allow for null while
        // this kind is set.
        EXPECT_EQ(f.CurrentRenderer(), nullptr);
        EXPECT_TRUE(f.Settings().threeD);
        EXPECT_NE(Written(f).find("Type=\"7\""), std::string::npos);
    }
}

TEST_F(PlotFrameTest, StoredIndicesOutsideTheirTablesAreRefusedByName) {
    // Each case breaks one index and leaves the rest of its element valid. Scale 1 is the log
    // scale, so 2 is the first index past that table. Negative values are refused as well, so a
    // check of the upper bound alone would not do.
    const struct {
        const char* options;
        const char* message;
    } cases[] = {
        {"<Options Type=\"1\" Errorbars=\"0\" Caption=\"1\"><X_axis Label=\"4\" Scale=\"0\" Grid=\"0\">"
         "<Zoom Start=\"0\" Stop=\"1\"/></X_axis></Options>",
         "Label out of range."},
        {"<Options Type=\"1\" Errorbars=\"0\" Caption=\"1\"><Y_axis Label=\"0\" Scale=\"2\" Grid=\"0\">"
         "<Zoom Start=\"0\" Stop=\"1\"/></Y_axis></Options>",
         "Scale out of range."},
        {"<Options Type=\"1\" Errorbars=\"0\" Caption=\"1\"><X_axis Label=\"-1\" Scale=\"0\" Grid=\"0\">"
         "<Zoom Start=\"0\" Stop=\"1\"/></X_axis></Options>",
         "Label out of range."},
        {"<Options Type=\"-3\" Errorbars=\"0\" Caption=\"1\"></Options>", "Type out of range."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A new frame for each case keeps one refused read from influencing the next.
        PlotFrame f(*session->CompleteSet(), *session, true);
        std::istringstream is(std::string("<Plot>") + c.options + "</Plot>");
        XmlReader reader(is);
        XmlReadNode plot(reader, "Plot");
        try {
            f.ReadState(reader);
            ADD_FAILURE() << "no error";
        } catch (const KError& e) {
            // The text that KError returns ends in a newline that the message in the table lacks.
            // The exact text is compared because the type of the exception would not tell which
            // index was refused.
            EXPECT_EQ(std::string(e.what()), std::string(c.message) + "\n");
        }
        // ReadState is left by the exception halfway through, so the frame must still hold a
        // usable label afterwards: entry 0, and nothing looked up with the bad index.
        EXPECT_EQ(f.Settings().xLabel, f.XLabel(0)) << "the label stays valid";
    }
    // The setter is stricter than the reader: 8 throws here, while a stored type of 9 is taken as
    // the 3-D plot.
    EXPECT_THROW(Frame().SetPlotType(8), KError);
    EXPECT_THROW(Frame().SetPlotType(-1), KError);
}

TEST_F(PlotFrameTest, ADamagedZoomStillShowsThePlot) {
    PlotFrame f(*session->CompleteSet(), *session, true);
    // A start of 5 lies far outside the axis, whose full range is 0 to 1, and a size of 0 would
    // leave nothing to show. The reader reports no error; the axis falls back to offset 0 and size
    // 1, the whole plot.
    Read(f,
         "<Plot><Options Type=\"0\" Errorbars=\"0\" Caption=\"1\"><X_axis Label=\"0\" Scale=\"0\" Grid=\"0\">"
         "<Zoom Start=\"5\" Stop=\"0\"/></X_axis></Options></Plot>");
    EXPECT_EQ(f.Settings().xZoom, 1.0f);
    EXPECT_EQ(f.Settings().xOffset, 0.0f);
}

TEST_F(PlotFrameTest, TheThreeDimensionalPlotNeedsTwoProfilesElseTheBarPlotShows) {
    testing_support::RecordedQuestions boxes;
    AddRow(1, ColorRef(200, 0, 0));
    // With one profile there is no second direction, so Refresh asks once and changes the kind
    // itself. That is why the kind has to be set again after the second profile is added.
    Frame().SetPlotType(3);
    Frame().Refresh();
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0], "You must select an x and a y-direction!");
    EXPECT_EQ(Frame().Kind(), PlotFrame::kBar);
    AddRow(2, ColorRef(0, 0, 200));
    Frame().SetPlotType(3);
    Frame().Refresh();
    EXPECT_EQ(Frame().Kind(), PlotFrame::k3D);
    EXPECT_TRUE(Frame().Settings().threeD);
    // No axis was chosen by hand. Refresh fills in both, and they must be two different profiles.
    EXPECT_NE(Frame().Settings().xAxisProfile, Frame().Settings().yAxisProfile);
    EXPECT_EQ(boxes.asked.size(), 1u);
}

TEST_F(PlotFrameTest, NegativeDataSendsTheLogScaleBackToLinearWithAWarning) {
    testing_support::RecordedQuestions boxes;
    // The empty plot accepts the log scale because it has no value that could be negative. The
    // question comes only when the row with -2 arrives.
    Frame().OnCommand(494);
    AddRow(3, ColorRef(200, 0, 0)); // -2 0 2 4
    ASSERT_EQ(boxes.asked.size(), 1u);
    // A result of 0 from rfind with start 0 means that the message begins with this text; what
    // follows it is left open.
    EXPECT_EQ(boxes.asked[0].rfind("Logarithmic scale cannot be set: negative values!", 0), 0u)
        << boxes.asked[0];
    EXPECT_EQ(Frame().Settings().yScale, Frame().YScale(0));
    // The range is computed anew on the linear scale: values from -2 to 4 span 6, and 5 % of that
    // puts the minimum near -2.3.
    EXPECT_LT(Frame().Settings().yMin, -2.0f);
}

TEST_F(PlotFrameTest, RemovingAProfileClearsItsMarksAndIsOneUndoStep) {
    CurveItem* first = AddRow(1, ColorRef(200, 0, 0));
    AddRow(2, ColorRef(0, 0, 200));
    // The frame is registered with the subset so that the undo step can find its window again; a
    // step whose window is gone leaves the plot as it is.
    session->CompleteSet()->AddView(&Frame());
    Frame().ToggleCurrentProfile(first);
    Frame().SetXAxisProfile(first);
    const std::size_t steps = session->UndoStack().size();
    // The item behind this pointer leaves the list here, so the pointer is not used again. Both
    // marks pointed at the same item and have to be cleared with it, or they would dangle.
    Frame().RemoveProfile(*first);
    EXPECT_EQ(Frame().Profiles().Size(), 1u);
    EXPECT_EQ(Frame().Settings().currentProfile, nullptr);
    EXPECT_EQ(Frame().Settings().xAxisProfile, nullptr);
    ASSERT_EQ(session->UndoStack().size(), steps + 1);
    session->Undo();
    EXPECT_EQ(Frame().Profiles().Size(), 2u) << "undo brings the profile back";
    Frame().ToggleCurrentProfile(&Frame().Profiles().Items().front());
    Frame().ToggleCurrentProfile(&Frame().Profiles().Items().front());
    EXPECT_EQ(Frame().Settings().currentProfile, nullptr) << "a second toggle makes no profile current";
}

TEST_F(PlotFrameTest, EditingAProfileRecomputesItAndIsOneUndoStep) {
    CurveItem* profile = AddRow(1, ColorRef(200, 0, 0));
    ASSERT_NE(profile, nullptr);
    const std::size_t steps = session->UndoStack().size();
    {
        // The handler has to be in place before EditProfile, which does not return until its modal
        // dialog is closed. The edit field is found by its object name, and findChild gives null
        // if that name changes.
        testing_support::OnNextModal type([](QWidget* w) {
            w->findChild<QPlainTextEdit*>("1014")->setPlainText("Row(LayerByName(\"expr\"), 2)");
            static_cast<QDialog*>(w)->accept();
        });
        Frame().EditProfile(*profile);
        ASSERT_TRUE(type.Seen());
    }
    std::ostringstream printed;
    profile->GetProgram().Print(printed);
    EXPECT_NE(printed.str().find("2)"), std::string::npos) << printed.str();
    ASSERT_EQ(session->UndoStack().size(), steps + 1);
    // Cancel keeps the program and records nothing.
    {
        testing_support::OnNextModal cancel([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        Frame().EditProfile(*profile);
        // Without this check an EditProfile that opened no dialog would pass as a cancelled one,
        // since both leave the undo stack as it was.
        ASSERT_TRUE(cancel.Seen());
    }
    EXPECT_EQ(session->UndoStack().size(), steps + 1);
}

// A new text that the session cannot run gives the profile its old text back, though both declare the same
// variable, and records nothing.
TEST_F(PlotFrameTest, AnEditedProfileThatFailsToRunKeepsItsOldText) {
    CurveItem* profile = Add("integer r; r = 1; Row(LayerByName(\"expr\"), r)", ColorRef(200, 0, 0));
    ASSERT_NE(profile, nullptr);
    // The text is printed from the item at each call, so calling this before and after the edit
    // compares the program as it stands at both moments.
    const auto printed = [profile] {
        std::ostringstream text;
        profile->GetProgram().Print(text);
        return text.str();
    };
    const std::string before = printed();
    const std::size_t steps = session->UndoStack().size();
    testing_support::RecordedQuestions boxes;
    {
        testing_support::OnNextModal type([](QWidget* w) {
            // Only the row number differs from the old text, so the failure comes from running the
            // program and not from its syntax.
            w->findChild<QPlainTextEdit*>("1014")->setPlainText(
                "integer r; r = 99; Row(LayerByName(\"expr\"), r)");
            static_cast<QDialog*>(w)->accept();
        });
        Frame().EditProfile(*profile);
        ASSERT_TRUE(type.Seen());
    }
    EXPECT_EQ(boxes.asked.size(), 1u) << "the failed run is told";
    EXPECT_EQ(printed(), before);
    EXPECT_EQ(session->UndoStack().size(), steps);
}

TEST_F(PlotFrameTest, NewProfileColoursSkipTheOnesInUseUntilFiftyProfiles) {
    EXPECT_EQ(Frame().NextProfileColour(), session::GetDefaultColourDark(0));
    // Colour 0 is free at this point and still not the answer: the search does not go back to the
    // lowest unused colour.
    AddRow(1, session::GetDefaultColourDark(1));
    // One profile: colour 1 is taken, so 2.
    EXPECT_EQ(Frame().NextProfileColour(), session::GetDefaultColourDark(2));
    for (int i = 0; i < 49; ++i)
        Add("MakeVector(" + std::to_string(i) + ", 0)", ColorRef(1, 2, 3));
    ASSERT_EQ(Frame().Profiles().Size(), 50u);
    // The index is fetched directly before the call because both draw on the same cycle: if this
    // gives 7, the plot must get colour 8. Nothing else may take a colour in between.
    const unsigned next = session::NextDefaultColourIndex();
    EXPECT_EQ(Frame().NextProfileColour(), session::GetDefaultColourDark(next + 1)) << "the session's cycle";
}

TEST_F(PlotFrameTest, DefaultAxisProfilesPreferTheCurrentOne) {
    EXPECT_EQ(Frame().DefaultXProfile(), nullptr);
    CurveItem* a = AddRow(1, ColorRef(200, 0, 0));
    EXPECT_EQ(Frame().DefaultYProfile(), nullptr) << "one profile gives no second axis";
    CurveItem* b = AddRow(2, ColorRef(0, 0, 200));
    CurveItem* c = AddRow(3, ColorRef(0, 200, 0));
    EXPECT_EQ(Frame().DefaultXProfile(), a);
    EXPECT_EQ(Frame().DefaultYProfile(), b);
    Frame().ToggleCurrentProfile(c);
    EXPECT_EQ(Frame().DefaultXProfile(), c);
    Frame().SetXAxisProfile(a);
    // With a fixed as the x axis, the current profile c is free for y and goes before b, the
    // earlier one in the list.
    EXPECT_EQ(Frame().DefaultYProfile(), c);
}

TEST_F(PlotFrameTest, LabelsNameTheEntriesAndColourByGroup) {
    const session::KTableInfo* columns = session->GetTableInfoConst(false);
    KeyLabel key(columns);
    EXPECT_EQ(key.EntryText(0), columns->GetKeyField().values[0]);
    // An index past the table gives an empty text and no error.
    EXPECT_EQ(key.EntryText(99), "");
    session::KTableInfo plain;
    plain.SetEntryCount(3);
    EXPECT_EQ(TimeLabel(&plain).EntryText(0), "") << "a table without times";
    GroupLabel group(columns);
    EXPECT_EQ(group.EntryText(1), "") << "an entry in no group";
    CurveItem* computed = Add("MakeVector(1, 0)", ColorRef(10, 20, 30));
    // A profile that is no one entry's keeps its own colour; an entry in no group is grey.
    EXPECT_EQ(GroupLabel(session->GetTableInfoConst(true)).CurveColour(*computed, -1), ColorRef(10, 20, 30));
    CurveItem* row = AddRow(1, ColorRef(200, 0, 0));
    // The colour by group depends on this index: a profile that stands for one entry takes the
    // colour of that entry's group, and a computed one has no entry to look up.
    ASSERT_GE(row->GetValue().entryIndex, 0);
    EXPECT_EQ(GroupLabel(session->GetTableInfoConst(true)).CurveColour(*row, -1), kNoGroupColour);
    RowGroupLabel entries(session->GetTableInfoConst(true), columns);
    EXPECT_EQ(entries.CurveColour(*computed, -1), ColorRef(10, 20, 30));
    // Once a column entry is given, that entry's group decides and no longer the profile, so the
    // same computed profile turns grey.
    EXPECT_EQ(entries.CurveColour(*computed, 2), kNoGroupColour);
}

} // namespace
} // namespace views

namespace views {
namespace {

// Closing takes the programs that the plot brought into the session, not those it found there.
TEST_F(PlotFrameTest, ClosingRemovesOnlyThePlotsOwnPrograms) {
    CurveItem* own = AddRow(1, ColorRef(200, 0, 0));
    ASSERT_NE(own, nullptr);
    // The number is copied now, because the item may not be used once the window is closed.
    const int ownId = own->GetProgram().Counter();
    EXPECT_TRUE(session->FindProgramById(ownId)) << "adding lets the session take the program";
    script::KProgram shared = session->NewProgram();
    shared.SetSource("Row(LayerByName(\"expr\"), 2)");
    shared.Run(ProgressLink());
    // The session has to hold this program before the plot gets it; that order alone makes it a
    // found program and not one the plot brought.
    session->InsertProgram(shared);
    session::ActionList actions;
    Frame().AddProfile(CurveItem(shared, 0x0000AA, false), actions);
    ASSERT_EQ(Frame().Profiles().Size(), 2u);
    Frame().close();
    EXPECT_FALSE(session->FindProgramById(ownId));
    EXPECT_TRUE(session->FindProgramById(shared.Counter())) << "another window's profile stays";
}

} // namespace
} // namespace views

namespace views {
namespace {

TEST_F(PlotFrameTest, TheSubsetClosesItsPlotWindowsAndUndoFindsThemGone) {
    AddRow(1, ColorRef(200, 0, 0));
    const session::KSubsetAccess& subset = *session->CompleteSet();
    subset.AddView(&Frame());
    Frame().show();
    EXPECT_TRUE(Frame().IsValid());
    session::ActionList actions;
    script::KProgram p = session->NewProgram();
    p.SetSource("Row(LayerByName(\"expr\"), 2)");
    p.Run(ProgressLink());
    Frame().AddProfile(CurveItem(p, 0x0000AA, false), actions);
    // The actions collected by AddProfile become one step here, the one that Undo takes back after
    // the window has closed.
    session->RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
    subset.CloseAllViews();
    EXPECT_TRUE(subset.GetViews().empty());
    // The fixture still owns the frame, so it can be examined after the subset has closed it.
    EXPECT_FALSE(Frame().isVisible());
    // The step that added the profile no longer has its window: undoing it leaves the plot alone.
    session->Undo();
    EXPECT_EQ(Frame().Profiles().Size(), 2u);
}

} // namespace
} // namespace views
