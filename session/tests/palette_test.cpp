// Palettes: lookups with rounding and clamping, the interpolated tables and their control points, the
// built-in formulas, and the palettes file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/byte_sink.h"
#include "foundation/question.h"
#include "foundation/testing/failing_sink.h"
#include "foundation/testing/temp_dir.h"
#include "platform/folders.h"
#include "session/palette.h"
#include "session/palette_container.h"

using session::KPalette;
using session::PaletteContainer;
using session::PalettePoint;
using session::RainbowColour;

namespace {

// A colour that the tests can compare and print. Its channels are int because a stream would print
// 8-bit ones as characters.
struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
        return os << "(" << c.r << "," << c.g << "," << c.b << ")";
    }
};

Rgb Of(ColorRef c) {
    return {c.Red(), c.Green(), c.Blue()};
}

Rgb Entry(const KPalette& p, std::size_t i) {
    // Reads the table directly by entry, without the rounding and clamping of ColourAt, so i must
    // be below 1000.
    return {p.Red()[i], p.Green()[i], p.Blue()[i]};
}

// Keeps the texts of the message boxes shown while it is installed.
class RecordingQuestions : public QuestionTarget {
public:
    // Puts itself in place of the current target and remembers that one for the destructor.
    // Objects of this type must therefore end in the reverse order of their creation. previous_ is
    // declared last, so the lists exist before the target is installed.
    RecordingQuestions() : previous_(SetQuestionTarget(this)) {}
    ~RecordingQuestions() override { SetQuestionTarget(previous_); }
    int Ask(const std::string& text, std::uint32_t style) override {
        texts.push_back(text);
        styles.push_back(style);
        return message_box::IdOk;
    }
    // Answers as if the user had cancelled.
    bool Prompt(const std::string&, const std::string&, std::string&) override { return false; }
    std::vector<std::string> texts;
    std::vector<std::uint32_t> styles;

private:
    QuestionTarget* previous_;
};

TEST(PaletteTest, LookupRoundsHalfToEvenAndHoldsToTheTable) {
    // The value is multiplied by 1000, rounded and held to 0..999. Halves go to the even
    // neighbour: 0.0015 is 1.5 and gives 2, 0.0025 is 2.5 and also gives 2, 0.0005 is 0.5 and
    // gives 0. NaN has no place in the order and takes entry 0.
    struct Case {
        float value;
        std::size_t entry;
    } const cases[] = {
        {-0.3f, 0},     {1.7f, 999},    {0.0005f, 0},       {0.0015f, 2}, {0.0025f, 2}, {0.5f, 500},
        {0.9994f, 999}, {0.9985f, 998}, {std::nanf(""), 0}, {1e30f, 999}, {-1e30f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(KPalette::EntryOf(c.value), c.entry);
    }
    KPalette heat;
    heat.ApplyBuiltIn(KPalette::kHeat);
    // ColourAt goes through the same rule: 1.7 ends at the last entry, and 0.4 is entry 400.
    EXPECT_EQ(Of(heat.ColourAt(1.7f)), Entry(heat, 999));
    EXPECT_EQ(Of(heat.ColourAt(0.4f)), Entry(heat, 400));
}

TEST(PaletteTest, DefaultPaletteIsABlackToWhiteRampWithGreyForMissingValues) {
    KPalette p("ramp");
    ASSERT_EQ(p.PointCount(), 2u);
    EXPECT_EQ(p.PointPosition(0), 0.0f);
    EXPECT_EQ(p.PointPosition(1), 1.0f);
    EXPECT_EQ(Of(p.AbsentColour()), (Rgb{192, 192, 192}));
    for (int j = 0; j < 1000; ++j) {
        // The division cuts off: entry 500 is 127 and entry 999 is 254. Pure white belongs to
        // position 1, just past the last entry, so the table never quite reaches it.
        const int v = j * 255 / 1000;
        ASSERT_EQ(Entry(p, static_cast<std::size_t>(j)), (Rgb{v, v, v})) << j;
    }
    // Fading: weight 1 is the colour itself, 0 is white, 0.5 halfway.
    EXPECT_EQ(Of(p.ColourAtFaded(0.2f, 1.0f)), Of(p.ColourAt(0.2f)));
    EXPECT_EQ(Of(p.ColourAtFaded(0.2f, 0.0f)), (Rgb{255, 255, 255}));
    EXPECT_EQ(Of(p.ColourAtFaded(0.0f, 0.5f)), (Rgb{127, 127, 127}));
    // Entry 400 is 102. Half of it is 51, and half of white adds 127.5, so the sum of 178.5 is cut
    // to 178.
    EXPECT_EQ(Of(p.ColourAtFaded(0.4f, 0.5f)), (Rgb{127 + 51, 127 + 51, 127 + 51}));
}

TEST(PaletteTest, BuiltInPalettesFollowTheirFormulas) {
    // The entries chosen are the ends of each table and places inside it, such as 499 and 500 on
    // both sides of the yellow middle of Green/Red (I). Entry 200 of the gray scale is 200 * 255 /
    // 1000 = 51.
    struct Case {
        int type;
        const char* name;
        Rgb absent;
        Rgb background;
        std::vector<std::pair<std::size_t, Rgb>> entries;
    } const cases[] = {
        {KPalette::kGrayScale,
         "Gray scale",
         {255, 128, 128},
         {255, 255, 255},
         {{0, {0, 0, 0}}, {200, {51, 51, 51}}, {500, {127, 127, 127}}, {999, {254, 254, 254}}}},
        {KPalette::kRainbow,
         "Rainbow",
         {130, 130, 130},
         {255, 255, 255},
         {{0, {255, 255, 255}},
          {100, {127, 159, 255}},
          {200, {0, 63, 255}},
          {400, {0, 192, 0}},
          {600, {255, 255, 0}},
          {700, {255, 164, 0}},
          {800, {255, 0, 0}},
          {999, {1, 0, 0}}}},
        {KPalette::kGreenRed1,
         "Green/Red (I)",
         {130, 130, 130},
         {255, 255, 255},
         {{0, {0, 128, 0}}, {499, {252, 255, 0}}, {500, {255, 255, 0}}, {999, {128, 0, 0}}}},
        {KPalette::kGreenRed2,
         "Green/Red (II)",
         {200, 200, 200},
         {128, 128, 128},
         {{0, {127, 255, 127}}, {500, {0, 0, 0}}, {999, {254, 127, 127}}}},
        {KPalette::kHeat,
         "Heat",
         {130, 130, 130},
         {128, 128, 128},
         {{0, {0, 0, 0}}, {200, {153, 0, 0}}, {400, {255, 50, 0}}, {999, {255, 255, 252}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KPalette p;
        // The extra point brings the count to 3 before the formula is applied. Since the points
        // stay, the table of a built-in palette cannot be told from its points.
        p.AddPoint(PalettePoint(0.5f, 9, 9, 9));
        p.ApplyBuiltIn(c.type);
        EXPECT_EQ(p.Name(), c.name);
        EXPECT_EQ(Of(p.AbsentColour()), c.absent);
        EXPECT_EQ(Of(p.BackgroundColour()), c.background);
        EXPECT_EQ(p.PointCount(), 3u) << "the points stay";
        for (const auto& [i, rgb] : c.entries)
            EXPECT_EQ(Entry(p, i), rgb) << "entry " << i;
    }
    KPalette untouched("mine");
    // Neither 0 nor 6 stands for a built-in palette, so the name and the default ramp stay as they
    // were.
    untouched.ApplyBuiltIn(0);
    untouched.ApplyBuiltIn(6);
    EXPECT_EQ(untouched.Name(), "mine");
    EXPECT_EQ(Entry(untouched, 500), (Rgb{127, 127, 127}));
}

TEST(PaletteTest, RainbowColourHoldsItsArgumentAndLeavesTheColourAtOne) {
    std::uint8_t r = 1, g = 2, b = 3;
    // From 1 on the function writes nothing, and 7 is first held to 1, so the caller's 1, 2, 3
    // remain. Callers must set the colour beforehand. The palette itself never gets there, as its
    // last entry stands for 0.999.
    RainbowColour(1.0, r, g, b);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{1, 2, 3}));
    RainbowColour(7.0, r, g, b);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{1, 2, 3}));
    // Held to 0, the white start of the rainbow, which is also entry 0 of the built-in palette.
    RainbowColour(-3.0, r, g, b);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{255, 255, 255}));
}

TEST(PaletteTest, ControlPointsShapeTheTable) {
    KPalette p;
    // Red at 0.25: the ramp goes black to red over entries 0..249, red to white from 250.
    p.AddPoint(PalettePoint(0.25f, 255, 0, 0));
    // A new palette already has its black and white ends, so the added point becomes index 1 of
    // three.
    ASSERT_EQ(p.PointCount(), 3u);
    EXPECT_EQ(Entry(p, 0), (Rgb{0, 0, 0}));
    // Halfway from black to red: 255 * 125 / 250 = 127.5, cut to 127. Entry 625 lies halfway
    // between 250 and 1000, so green and blue are 127 there.
    EXPECT_EQ(Entry(p, 125), (Rgb{127, 0, 0}));
    EXPECT_EQ(Entry(p, 250), (Rgb{255, 0, 0}));
    EXPECT_EQ(Entry(p, 625), (Rgb{255, 127, 127}));

    // Points closer than an entry: the segment between them still colours the entry they share, and the
    // segment that starts there takes it over; the ramp up to them is not cut short.
    KPalette close;
    close.AddPoint(PalettePoint(0.5003f, 255, 0, 0));
    close.AddPoint(PalettePoint(0.5007f, 0, 0, 200));
    // Both points fall into entry 500. Entry 499 is still measured against the exact position, 255
    // * 0.499 / 0.5003, which gives 254, and entry 500 ends up with the colour of the later point.
    EXPECT_EQ(Entry(close, 499), (Rgb{254, 0, 0}));
    EXPECT_EQ(Entry(close, 500), (Rgb{0, 0, 200}));
    EXPECT_EQ(Entry(close, 501), (Rgb{0, 0, 200}));

    // A point at an existing position (1.5 is held to 1) recolours it.
    p.AddPoint(PalettePoint(1.5f, 0, 0, 255));
    // The position is held to 1, where the white end already is, so no fourth point appears; white
    // turns blue and the middle of that segment becomes 127, 0, 127.
    EXPECT_EQ(p.PointCount(), 3u);
    EXPECT_EQ(Of(p.PointColour(2)), (Rgb{0, 0, 255}));
    EXPECT_EQ(Entry(p, 625), (Rgb{127, 0, 127}));

    // Moving: the end points stay, an inner point stops 0.05 before a neighbour.
    p.SetPointPosition(0, 0.3f);
    // Index 2 is the last point here. The ends have to stay at 0 and 1 so that the points always
    // span the whole table.
    p.SetPointPosition(2, 0.3f);
    EXPECT_EQ(p.PointPosition(0), 0.0f);
    EXPECT_EQ(p.PointPosition(2), 1.0f);
    p.SetPointPosition(1, 1.0f);
    // The neighbours are at 0 and 1, so the point stops at 0.95 on the way up and at 0.05 on the
    // way down.
    EXPECT_FLOAT_EQ(p.PointPosition(1), 0.95f);
    p.SetPointPosition(1, -4.0f);
    EXPECT_FLOAT_EQ(p.PointPosition(1), 0.05f);

    // Splitting puts the channel means, rounded down, halfway; the table waits for the new colour.
    const Rgb before = Entry(p, 525);
    // Segment i runs from point i to point i + 1. Segment 1 goes from 0.05 to 1, so the new point
    // is index 2 at 1.05 / 2 = 0.525, and the old end moves to index 3.
    p.SplitSegment(1);
    ASSERT_EQ(p.PointCount(), 4u);
    EXPECT_FLOAT_EQ(p.PointPosition(2), 0.525f);
    EXPECT_EQ(Of(p.PointColour(2)), (Rgb{127, 0, 127}));
    EXPECT_EQ(Entry(p, 525), before);
    // Giving a point its colour rebuilds the table, so the green arrives in entry 525 only now.
    p.SetPointColour(2, 0, 255, 0);
    EXPECT_EQ(Entry(p, 525), (Rgb{0, 255, 0}));

    // Out of range: ignored, or the neutral answer.
    p.SetPointColour(9, 1, 1, 1);
    // With four points the last segment is 2, so 3 has no right end. Points 0 and 3 are the ends,
    // which cannot be removed, while the inner point 2 can.
    p.SplitSegment(3);
    p.RemovePoint(0);
    p.RemovePoint(3);
    EXPECT_EQ(p.PointCount(), 4u);
    EXPECT_EQ(p.PointPosition(-1), 0.0f);
    EXPECT_EQ(Of(p.PointColour(4)), (Rgb{0, 0, 0}));
    p.RemovePoint(2);
    EXPECT_EQ(p.PointCount(), 3u);
}

TEST(PaletteTest, AssignmentKeepsTheTargetsBackground) {
    KPalette source("source");
    source.AddPoint(PalettePoint(0.5f, 255, 0, 0));
    source.SetAbsentColour(ColorRef(1, 2, 3));
    source.SetBackgroundColour(ColorRef(4, 5, 6));
    KPalette target;
    target.SetBackgroundColour(ColorRef(7, 8, 9));
    // Name, points, table and absent colour are taken over, but the background is not. Code that
    // needs an exact copy has to set the background itself.
    target = source;
    EXPECT_EQ(target.Name(), "source");
    EXPECT_EQ(target.PointCount(), 3u);
    EXPECT_EQ(Of(target.AbsentColour()), (Rgb{1, 2, 3}));
    EXPECT_EQ(Of(target.BackgroundColour()), (Rgb{7, 8, 9}));
    EXPECT_EQ(Entry(target, 500), (Rgb{255, 0, 0}));
}

// Serves both as input and as the exact text expected from saving, so its spacing matters:
// positions have four decimals and channels are padded to three places.
constexpr const char* kBlueRamp = "[PALETTE]\n"
                                  "{NAME}\n"
                                  "Blue ramp\n"
                                  "{ABSENTCOL}\n"
                                  "192 192 192\n"
                                  "{BACKCOL}\n"
                                  "255 255 255\n"
                                  "{POINT}\n"
                                  "0.0000   0   0   0\n"
                                  "{POINT}\n"
                                  "1.0000   0   0 255\n";

std::string Saved(const PaletteContainer& c) {
    std::string text;
    StringByteSink sink(text);
    EXPECT_TRUE(c.Save(sink));
    return text;
}

TEST(PaletteTest, ContainerStartsWithTheBuiltInsAndSavesOnlyTheUsersPalettes) {
    PaletteContainer c;
    ASSERT_EQ(c.GetPaletteCount(), 5u);
    const char* names[] = {"Gray scale", "Rainbow", "Green/Red (I)", "Green/Red (II)", "Heat"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(c.GetPalette(i)->Name(), names[i]);
    EXPECT_EQ(c.GetPalette(5), nullptr);
    // The built-in palettes are never written, so a container without user palettes saves as empty
    // text.
    EXPECT_EQ(Saved(c), "");

    std::istringstream in(kBlueRamp);
    ASSERT_TRUE(c.Load(in, "palettes.qxd"));
    ASSERT_EQ(c.GetPaletteCount(), 6u);
    // Loaded palettes follow the five built-in ones, so the first is index 5. Its two points fall
    // on the ends a new palette already has and only recolour them, which is why saving gives back
    // two points and not four.
    const KPalette& blue = *c.GetPalette(5);
    EXPECT_EQ(blue.Name(), "Blue ramp");
    EXPECT_EQ(Of(blue.BackgroundColour()), (Rgb{255, 255, 255}));
    EXPECT_EQ(Entry(blue, 500), (Rgb{0, 0, 127}));
    EXPECT_EQ(Saved(c), kBlueRamp) << "the stored form is written back unchanged";
}

TEST(PaletteTest, ReadingTakesTagsOnlyInsideAPaletteAndAcceptsCarriageReturns) {
    PaletteContainer c;
    // The first NAME stands before any PALETTE line and is ignored together with its text. The two
    // PALETTE lines that follow make 5 + 2 = 7 palettes.
    std::istringstream in("{NAME}\nignored\n"
                          "[PALETTE]\r\n"
                          "{NAME}\r\n"
                          "Plain\r\n"
                          "a comment line\n"
                          "{ABSENTCOL}\n"
                          " 300 -1 7 trailing\n"
                          "[PALETTE]\n"
                          "{POINT}\n"
                          "1.5 255 0 0\n"
                          "{POINT}\n"
                          "0.5 0 256 0\n");
    ASSERT_TRUE(c.Load(in, "palettes.qxd"));
    ASSERT_EQ(c.GetPaletteCount(), 7u);
    const KPalette& plain = *c.GetPalette(5);
    EXPECT_EQ(plain.Name(), "Plain");
    // 300 is 256 + 44 and leaves 44, and -1 leaves 255. The word after the three numbers does no
    // harm.
    EXPECT_EQ(Of(plain.AbsentColour()), (Rgb{44, 255, 7})) << "colour values are reduced to their low bytes";
    EXPECT_EQ(plain.PointCount(), 2u);
    EXPECT_EQ(Entry(plain, 500), (Rgb{127, 127, 127})) << "no points: the default ramp";
    const KPalette& second = *c.GetPalette(6);
    ASSERT_EQ(second.PointCount(), 3u);
    EXPECT_EQ(Of(second.PointColour(2)), (Rgb{255, 0, 0})) << "1.5 is held to 1 and recolours the end";
    // The green value 256 has a low byte of 0, so this point is black.
    EXPECT_EQ(Of(second.PointColour(1)), (Rgb{0, 0, 0}));
}

TEST(PaletteTest, ADamagedPaletteIsLeftOutAndTheOthersStillLoad) {
    // The message gives the line where the values were expected, which is one past the last line
    // when the text ends right after a tag. The palette is called by its name if that was already
    // read, otherwise by its number among the palettes of the file.
    struct Case {
        const char* text;
        const char* message;
        std::vector<std::string> loaded; // the names of the user palettes that loaded
    } const cases[] = {
        {"[PALETTE]\n{NAME}\nA\n[PALETTE]\n{ABSENTCOL}\nred green blue\n[PALETTE]\n{NAME}\nC\n",
         "palettes.qxd, line 6: three colour values expected. The palette number 2 is left out; the others are "
         "loaded.",
         {"A", "C"}},
        {"[PALETTE]\n{NAME}\nB\n{POINT}\n0.5 1 2\n[PALETTE]\n{NAME}\nC\n",
         "palettes.qxd, line 5: a position and three colour values expected. The palette \"B\" is left out; the "
         "others are loaded.",
         {"C"}},
        {"[PALETTE]\n{POINT}\nnan 1 2 3\n",
         "palettes.qxd, line 3: a position and three colour values expected. The palette number 1 is left out; "
         "the others are loaded.",
         {}},
        {"[PALETTE]\n{NAME}\nA\n{BACKCOL}",
         "palettes.qxd, line 5: three colour values expected. The palette \"A\" is left out; the others are "
         "loaded.",
         {}},
        {"[PALETTE]\n{NAME}", "palettes.qxd, line 3: a palette name expected. The palette number 1 is left out; "
                               "the others are loaded.",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingQuestions questions;
        PaletteContainer container;
        std::istringstream in(c.text);
        std::string error;
        // False means that something was left out, not that nothing was loaded: in the first case
        // A and C are there all the same. The same text goes to the caller's string and into one
        // warning box.
        EXPECT_FALSE(container.Load(in, "palettes.qxd", &error));
        EXPECT_EQ(error, c.message);
        ASSERT_EQ(questions.texts.size(), 1u);
        EXPECT_EQ(questions.texts[0], c.message);
        EXPECT_EQ(questions.styles[0], static_cast<std::uint32_t>(message_box::IconWarning));
        std::vector<std::string> loaded;
        // Starts behind the built-in palettes, so only names from the file are compared.
        for (std::size_t i = PaletteContainer::kBuiltInCount; i < container.GetPaletteCount(); ++i)
            loaded.push_back(container.GetPalette(i)->Name());
        EXPECT_EQ(loaded, c.loaded);
    }
}

TEST(PaletteTest, FileInTheDataFolderIsReplacedOnlyWhenTheNewOneIsComplete) {
    // A fresh folder also when the test runs more than once in a process.
    const std::filesystem::path folder = testing_support::TestTempDir() / "fresh";
    // The test below counts on finding no palettes file at first and nothing but that file later,
    // so remains of an earlier run must go.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    PaletteContainer none;
    EXPECT_TRUE(none.LoadFile(folder)) << "a missing file is no error";
    EXPECT_EQ(none.GetPaletteCount(), 5u);

    PaletteContainer c;
    std::istringstream in(kBlueRamp);
    ASSERT_TRUE(c.Load(in, "palettes.qxd"));
    ASSERT_TRUE(c.SaveFile(folder));
    PaletteContainer back;
    ASSERT_TRUE(back.LoadFile(folder));
    ASSERT_EQ(back.GetPaletteCount(), 6u);
    EXPECT_EQ(Saved(back), kBlueRamp);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "palettes.qxd") << "no temporary file is left behind";

    // A target that cannot be replaced: the save fails with the message and the old content stays.
    const std::filesystem::path blocked = folder / "blocked";
    // A folder with something in it stands where the file should go. A file cannot replace it, so
    // the save fails at that step without any change of access rights.
    std::filesystem::create_directories(blocked / "palettes.qxd" / "inside");
    RecordingQuestions questions;
    EXPECT_FALSE(c.SaveFile(blocked));
    ASSERT_EQ(questions.texts.size(), 1u);
    EXPECT_EQ(questions.texts[0], "Unable to save palette information");
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "palettes.qxd" / "inside"));
    // A missing folder is not created; the save fails and shows a second box.
    EXPECT_FALSE(c.SaveFile(folder / "no such folder"));
    EXPECT_EQ(questions.texts.size(), 2u);
}

TEST(PaletteTest, UserPalettesLiveInTheProgramsDataFolder) {
    const std::filesystem::path folder = testing_support::TestTempDir() / "data";
    std::filesystem::create_directories(folder);
    // This setting holds for the whole process. It is emptied again at the end so that later tests
    // do not find this folder.
    platform::SetFolder(platform::Folder::Startup, folder);
    PaletteContainer c;
    c.AddPalette()->SetName("Mine");
    EXPECT_TRUE(c.SaveUserPalettes());
    EXPECT_TRUE(std::filesystem::exists(folder / "palettes.qxd"));
    PaletteContainer back;
    EXPECT_TRUE(back.LoadUserPalettes());
    ASSERT_EQ(back.GetPaletteCount(), 6u);
    EXPECT_EQ(back.GetPalette(5)->Name(), "Mine");
    platform::SetFolder(platform::Folder::Startup, {});
}

TEST(PaletteTest, FailedWriteIsReported) {
    PaletteContainer c;
    // One user palette is needed: with the built-in ones alone Save writes nothing, and the
    // failing sink would never be put to use.
    c.AddPalette()->SetName("x");
    testing_support::FailingSink sink(1);
    EXPECT_FALSE(c.Save(sink));
}

} // namespace

TEST(PaletteTest, RemovingAPaletteMovesTheLaterOnesAndTheirIndicesDown) {
    PaletteContainer list;
    for (const char* name : {"A", "B", "C"})
        list.AddPalette()->SetName(name);
    // A, B and C take the indices 5, 6 and 7, so 8 is the first one outside and removing it is
    // refused.
    ASSERT_EQ(list.GetPaletteCount(), 8u);
    EXPECT_FALSE(list.RemovePalette(8));
    // Removes B, after which C moves from 7 to 6. Palette numbers stored elsewhere do not follow
    // by themselves; RenumberAfterRemoval works out the new ones.
    EXPECT_TRUE(list.RemovePalette(6));
    ASSERT_EQ(list.GetPaletteCount(), 7u);
    EXPECT_EQ(list.GetPalette(6)->Name(), "C");
    // Indices before the removed palette stay, later ones move down, the removed one takes the fallback.
    EXPECT_EQ(PaletteContainer::RenumberAfterRemoval(3, 6, 0), 3);
    EXPECT_EQ(PaletteContainer::RenumberAfterRemoval(7, 6, 0), 6);
    EXPECT_EQ(PaletteContainer::RenumberAfterRemoval(6, 6, 2), 2);
    // A number below the removed one is passed through even when it is negative, so it is neither
    // moved nor replaced by the fallback.
    EXPECT_EQ(PaletteContainer::RenumberAfterRemoval(-1, 6, 0), -1);
}
