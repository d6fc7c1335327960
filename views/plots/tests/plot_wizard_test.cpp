// The plot wizard: the stored lists' binary layouts, the entry-mode and plot-kind rules, and runs through
// the four pages with what they remember for the next run.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <sstream>

#include "dialogs/entries/index_list_ctrl.h"
#include "foundation/base64.h"
#include "platform/qt/control_id.h"
#include "script/core/ref_table.h"
#include "session/groups.h"
#include "session/subset.h"
#include "views/plots/plot_wizard.h"
#include "views/plots/tests/plot_test_support.h"

namespace views {
namespace {

using namespace plot_wizard;

// A line's program as the session prints it.
std::string Text(const WizardProfile& line) {
    // Comparing the printed command, not its result, shows whether a line refers to data by key
    // and query or by fixed position. The command end is cut off so the expected strings can be
    // plain expressions.
    std::ostringstream os;
    line.program.Print(os);
    return script::KProgram::StripCommandEnd(os.str());
}

// Decodes a stored list so that its layout can be checked byte by byte. Base64 yields at most 3
// bytes for 4 characters, so a buffer of the text's length is large enough.
std::vector<unsigned char> Bytes(const std::string& text) {
    std::vector<unsigned char> out(text.size());
    // Goes in as the room in the buffer and comes back as the number of bytes decoded; the resize
    // below drops the rest.
    std::size_t n = out.size();
    EXPECT_TRUE(Base64Decode(text.data(), text.size(), out.data(), n));
    out.resize(n);
    return out;
}

// Checks the exact bytes as well as the round trip, because a change made to encoder and decoder
// alike would pass a round trip yet no longer read lists stored earlier.
TEST(PlotWizardCodec, TheListsKeepTheirLittleEndianLayouts) {
    // 258 is 0x0102 and needs two bytes, so it shows the byte order: 2, 1, 0, 0. With the count in
    // front, the list is 4 + 2 * 4 = 12 bytes.
    const std::string indices = EncodeIndices({3, 258});
    EXPECT_EQ(indices.find('\n'), std::string::npos);
    EXPECT_EQ(Bytes(indices), (std::vector<unsigned char>{2, 0, 0, 0, 3, 0, 0, 0, 2, 1, 0, 0}));
    std::vector<std::uint32_t> back;
    ASSERT_TRUE(DecodeIndices(indices, back));
    EXPECT_EQ(back, (std::vector<std::uint32_t>{3, 258}));

    // Each name follows its own 4-byte length and has no terminator: 4 for the count, 4 + 4 for
    // expr and 4 + 2 for L1 make 18 bytes.
    const std::string layers = EncodeLayers({"expr", "L1"});
    EXPECT_EQ(Bytes(layers), (std::vector<unsigned char>{2, 0, 0, 0, 4, 0, 0, 0, 'e', 'x', 'p', 'r', 2, 0, 0, 0,
                                                         'L', '1'}));
    std::vector<std::string> names;
    ASSERT_TRUE(DecodeLayers(layers, names));
    EXPECT_EQ(names, (std::vector<std::string>{"expr", "L1"}));
}

// A refused list must leave the caller's vector as it was, so both vectors start with a value that
// is looked for at the end.
TEST(PlotWizardCodec, DamagedListsAreRefusedAndKeepTheOldValue) {
    std::vector<std::uint32_t> indices{9};
    std::vector<std::string> names{"keep"};
    // A count far beyond the bytes, a name longer than the rest, and text that is no base64.
    const unsigned char big[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0};
    // One name that claims 50 bytes with a single byte left. The count is plausible here, so it is
    // the length check of the name that has to refuse it.
    const unsigned char longName[] = {1, 0, 0, 0, 50, 0, 0, 0, 'a'};
    // Packs raw bytes the way the stored lists are packed, so that the damage lies in the content
    // and not in the Base64 text. The length goes in as room and comes back as characters written.
    const auto encode = [](const unsigned char* b, std::size_t n) {
        std::string out(Base64EncodedLength(n, kBase64NoLineBreaks) + 1, '\0');
        std::size_t length = out.size();
        Base64Encode(b, n, out.data(), length, kBase64NoLineBreaks);
        out.resize(length);
        return out;
    };
    EXPECT_FALSE(DecodeIndices(encode(big, sizeof big), indices));
    EXPECT_FALSE(DecodeLayers(encode(big, sizeof big), names));
    EXPECT_FALSE(DecodeLayers(encode(longName, sizeof longName), names));
    EXPECT_FALSE(DecodeIndices("!!!", indices));
    EXPECT_EQ(indices, std::vector<std::uint32_t>{9});
    EXPECT_EQ(names, std::vector<std::string>{"keep"});
}

TEST(PlotWizardRules, TheEntryModeFollowsTheSelectionAndTheGroups) {
    // From mode -1 a selection wins over groups, and groups win over picking from the list. A
    // given mode is kept as long as its condition holds: mode 1 stays with groups, but with no
    // groups and 2 selected it turns into kSelection.
    struct Case {
        int mode;
        std::size_t selected;
        bool groups;
        int expected;
    } const cases[] = {
        {-1, 0, true, kGroupAverage}, {-1, 0, false, kEntries},  {-1, 3, false, kSelection},
        {-1, 3, true, kSelection},    {0, 0, true, kGroupAverage}, {0, 0, false, kEntries},
        {1, 2, false, kSelection},    {2, 0, true, kEntries},      {1, 0, true, kGroupAverage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.selected << " " << c.groups);
        EXPECT_EQ(SettleEntryMode(c.mode, c.selected, c.groups), c.expected);
    }
}

TEST(PlotWizardRules, TheKindIsCorrectedForTheProfilesAndTheOrientation) {
    // A kind needs enough profiles: scatter two, 3-D three, otherwise it becomes a line plot. The
    // time kind needs rows. Values outside the known range, such as kind 12 with colour 7, fall
    // back to scatter with colour 0 for four profiles.
    struct Case {
        int kind, colour;
        std::size_t n;
        bool rows;
        int kindOut, colourOut;
    } const cases[] = {
        {-1, 0, 1, true, kLine, 0},      {-1, 0, 5, true, kScatter, 0},   {kScatter, 1, 1, true, kLine, 1},
        {kScatter, 1, 2, true, kScatter, kEntryColour},                    {k3D, 0, 2, true, kLine, 0},
        {k3D, 0, 3, true, k3D, 0},       {kTime, 0, 4, false, kLine, 0},  {kTime, 0, 4, true, kTime, 0},
        {12, 7, 4, true, kScatter, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " n " << c.n << " rows " << c.rows);
        // CorrectKind changes its first two arguments in place, so it works on copies and the
        // table entry stays intact for the comparison.
        int kind = c.kind, colour = c.colour;
        CorrectKind(kind, colour, c.n, c.rows);
        EXPECT_EQ(kind, c.kindOut);
        EXPECT_EQ(colour, c.colourOut);
    }
}

// Drives the wizard without running it modally: a test clicks buttons by id and calls next(), and
// the pages check and store their choices as they would for a user.
class PlotWizardTest : public testing_support::PlotTest {
protected:
    std::unique_ptr<PlotWizardSheet> Sheet() {
        auto sheet = std::make_unique<PlotWizardSheet>(*session, session->FindVariable("Complete set"),
                                                       session->FindVariable("expr"));
        // Sets the wizard to its first page, which a modal run would otherwise do. Without it
        // there is no current page for next() to leave.
        sheet->restart();
        return sheet;
    }
    // Searches within one page, because the pages reuse ids: 1029 is a button on the type, entries
    // and appearance pages, with another meaning on each.
    static QAbstractButton* Button(QWidget* page, int id) {
        return platform::qt::FindControl<QAbstractButton>(page, id);
    }
};

TEST_F(PlotWizardTest, AFirstRunOfEntriesFromOneLayerEndsInAScatterWithEntryColours) {
    testing_support::RecordedQuestions boxes;
    auto sheet = Sheet();
    EXPECT_EQ(sheet->windowTitle(), "Plot Wizard");
    EXPECT_EQ(Button(sheet->type, 1029)->text(), "Different Genes, one layer");
    // Switches to arrays and back to genes, to see that the captions of the choices follow the
    // orientation at once, with the page unchanged.
    Button(sheet->type, 1032)->click();
    EXPECT_EQ(Button(sheet->type, 1029)->text(), "Different Arrays, one layer");
    Button(sheet->type, 1060)->click();
    EXPECT_EQ(sheet->currentId(), 0);
    sheet->next();
    ASSERT_EQ(sheet->currentPage(), sheet->entries);
    // No selection and no groups: the entries are picked from the list.
    EXPECT_FALSE(Button(sheet->entries, 1029)->isEnabled());
    EXPECT_FALSE(Button(sheet->entries, 1032)->isEnabled());
    // This is the rule for mode -1 with nothing selected and no groups, now seen through the
    // page's buttons.
    EXPECT_TRUE(Button(sheet->entries, 1060)->isChecked());
    EXPECT_EQ(Button(sheet->entries, 1029)->text(), "Selection: 0 selected of 6");
    sheet->next();
    EXPECT_EQ(sheet->currentPage(), sheet->entries) << "nothing chosen: the page stays";
    ASSERT_EQ(boxes.asked, std::vector<std::string>{"You selected no entries!"});
    // Rows of the list are 0-based, and so are the internal keys: rows 1 and 4 turn up as "0001"
    // and "0004" in the commands further down.
    sheet->entries->List()->SelectRows({1, 4});
    sheet->next();
    ASSERT_EQ(sheet->currentPage(), sheet->layer);
    EXPECT_EQ(sheet->entries->chosenEntries, (std::vector<std::uint32_t>{1, 4}));
    // One layer: the combo, not the lists.
    EXPECT_TRUE(platform::qt::FindControl<QWidget>(sheet->layer, 1101)->isHidden());
    // Asks isHidden and not isVisible, since the sheet is never shown here: isVisible would be
    // false for every control on it.
    EXPECT_FALSE(platform::qt::FindControl<QWidget>(sheet->layer, 1069)->isHidden());
    // Nothing is chosen on this page: the layer passed to the sheet's constructor is already set,
    // so the page can be left straight away.
    sheet->next();
    ASSERT_EQ(sheet->currentPage(), sheet->appearance);
    ASSERT_EQ(sheet->layer->chosenLayers.size(), 1u);
    EXPECT_EQ(sheet->layer->chosenLayers[0], session->FindVariable("expr"));
    // Two profiles: scatter is offered and brings the entry colour; 3-D is not.
    EXPECT_TRUE(Button(sheet->appearance, 1060)->isEnabled());
    // Two entries from one layer make two profiles, one short of the three that 3-D needs.
    EXPECT_FALSE(Button(sheet->appearance, 1062)->isEnabled());
    EXPECT_EQ(sheet->appearance->plotKind, kScatter);
    EXPECT_EQ(sheet->appearance->colourMode, kEntryColour);
    Button(sheet->appearance, 1029)->click(); // bar
    // The last page has no next(), so its check is called directly; it takes the clicked button
    // over into plotKind.
    EXPECT_TRUE(sheet->validateCurrentPage());
    EXPECT_EQ(sheet->appearance->plotKind, kBar);
    // Finish: one line per chosen gene, a bar plot coloured by key.
    const std::vector<WizardProfile> lines = sheet->Profiles();
    ASSERT_EQ(lines.size(), 2u);
    // By key, not by position: the lines carry over to data in another order.
    EXPECT_EQ(Text(lines[0]), "Row('expr', RowIndex(\"0001\"))");
    EXPECT_EQ(Text(lines[1]), "Row('expr', RowIndex(\"0004\"))");
    sheet->Apply(Frame());
    EXPECT_EQ(Frame().Kind(), PlotFrame::kBar);
    EXPECT_EQ(Frame().Profiles().Size(), 2u);
    // The entry colour that came with scatter stays in force after the change to bars, and Apply
    // sets the label on the frame to match it.
    EXPECT_EQ(Frame().Settings().yLabel, Frame().ProfileLabel(kEntryColour));

    // The next run remembers the entries, the layer and the kind.
    auto again = Sheet();
    EXPECT_TRUE(again->entries->rememberedRows);
    // This sheet is a new object, so what it knows comes from what the first run stored outside
    // itself, not from the first sheet's members.
    EXPECT_EQ(again->entries->rememberedIndices, (std::vector<std::uint32_t>{1, 4}));
    EXPECT_EQ(again->layer->chosenLayers, sheet->layer->chosenLayers);
    again->next();
    EXPECT_EQ(again->entries->List()->GetSelectedEntries(), (std::vector<std::uint32_t>{1, 4}));
    // Three profiles would allow 3-D too, and a first run would suggest scatter, so ending on bars
    // shows that the remembered kind is used.
    again->entries->List()->SelectRows({0, 1, 2});
    again->next();
    again->next();
    EXPECT_EQ(again->appearance->plotKind, kBar);
}

// The remembered indices 0 and 2 would also be valid among the four arrays. A range check could
// not tell them apart, so the stored orientation has to decide.
TEST_F(PlotWizardTest, IndicesRememberedForRowsAreDroppedForColumns) {
    testing_support::RecordedQuestions boxes;
    {
        auto sheet = Sheet();
        sheet->next();
        sheet->entries->List()->SelectRows({0, 2});
        // Leaving the entries page is enough to store the choice; this run is never finished.
        sheet->next();
    }
    auto sheet = Sheet();
    Button(sheet->type, 1032)->click();
    sheet->next();
    // The second run switches to arrays before the entries page opens, so that page finds indices
    // kept for the other orientation and discards them.
    EXPECT_TRUE(sheet->entries->List()->GetSelectedEntries().empty());
    EXPECT_TRUE(sheet->entries->rememberedIndices.empty());
    EXPECT_EQ(sheet->entries->List()->Entries().size(), 4u);
}

TEST_F(PlotWizardTest, ThePrefixSearchKeepsL1OutWhenL10IsThere) {
    testing_support::RecordedQuestions boxes;
    // Both layers have to exist before the sheet is made, so that its list offers them next to
    // expr.
    for (const char* name : {"L1", "L10"}) {
        script::KProgram p = session->NewProgram();
        p.SetSource(std::string("CreateLayer(\"") + name + "\");");
        p.Run(ProgressLink());
    }
    auto sheet = Sheet();
    Button(sheet->type, 1060)->click();
    Button(sheet->type, 1062)->click(); // one entry, several layers
    sheet->next();
    sheet->entries->List()->SelectRows({0});
    sheet->next();
    ASSERT_EQ(sheet->currentPage(), sheet->layer);
    auto* from = platform::qt::FindControl<QListWidget>(sheet->layer, 1124);
    auto* to = platform::qt::FindControl<QListWidget>(sheet->layer, 1125);
    // Stops here if a layer is not offered: the lambda below takes front() of a search result,
    // which must not be empty.
    ASSERT_EQ(from->count(), 3);
    const auto select = [&](const char* name) {
        // Clears the selection first, as L10 could otherwise still be selected when L1 is added.
        // The exact match keeps a search for L1 from returning L10.
        from->clearSelection();
        from->findItems(name, Qt::MatchExactly).front()->setSelected(true);
    };
    select("L10");
    sheet->layer->Add();
    // Add compares by prefix with the names already taken. L1 is the start of L10, so it counts as
    // present and the list stays at one; the order of the two adds matters for this.
    select("L1");
    sheet->layer->Add();
    EXPECT_EQ(to->count(), 1);
    // Goes round the prefix comparison: all three layers end up in the list, L1 beside L10.
    sheet->layer->AddAll();
    EXPECT_EQ(to->count(), 3);
    sheet->layer->RemoveAll();
    // With the list empty again the page refuses to be left, and the next AddAll starts from
    // nothing.
    sheet->next();
    EXPECT_EQ(boxes.asked.back(), "You must select at least one layer.");
    sheet->layer->AddAll();
    sheet->next();
    ASSERT_EQ(sheet->currentPage(), sheet->appearance);
    EXPECT_EQ(sheet->appearance->Profiles(), 3u) << "one profile per layer";
    EXPECT_TRUE(Button(sheet->appearance, 1062)->isEnabled());
    const std::vector<WizardProfile> lines = sheet->Profiles();
    ASSERT_EQ(lines.size(), 3u);
    // The lists sort by name; the layers to plot keep that order.
    EXPECT_EQ(Text(lines[0]), "Row('L1', RowIndex(\"0000\"))");
    // The order goes by character code, where capitals come before small letters: L1, L10, expr.
    EXPECT_EQ(Text(lines[2]), "Row('expr', RowIndex(\"0000\"))");
}

// Group averages follow the group by its name and query: a later edit of the group changes the plotted
// line, and the same command reads another session's group of that name. A subset cut by a row query
// restricts the average to its rows.
TEST_F(PlotWizardTest, GroupAveragesFollowTheGroupsQueryAndCarryOverToOtherData) {
    testing_support::RecordedQuestions boxes;
    // Takes the session as an argument, because the same kind of command is later run in a second
    // session.
    const auto run = [&](session::Session& s, const std::string& text) {
        script::KProgram p = s.NewProgram();
        EXPECT_TRUE(p.SetSource(text)) << text;
        p.Run(ProgressLink());
    };
    // SetQuery counts genes from 1, unlike the list rows. A is created before B, and the profiles
    // come in that order.
    run(*session, "GroupAdd(\"A\", SetQuery(1, 2)); GroupAdd(\"B\", SetQuery(3, 4, 5));");
    // Walks to the appearance page with group averages chosen for the given subset. The type page
    // is clicked explicitly, so that choices remembered from an earlier run do not matter.
    const auto wizard = [&](script::VariableRecord* subset) {
        auto sheet = std::make_unique<PlotWizardSheet>(*session, subset, session->FindVariable("expr"));
        sheet->restart();
        Button(sheet->type, 1060)->click(); // the genes, one layer
        Button(sheet->type, 1029)->click();
        sheet->next();
        EXPECT_TRUE(Button(sheet->entries, 1032)->isEnabled()) << "the genes have groups";
        Button(sheet->entries, 1032)->click();
        sheet->next();
        sheet->next();
        EXPECT_EQ(sheet->currentPage(), sheet->appearance);
        EXPECT_TRUE(Button(sheet->appearance, 1061)->isEnabled()) << "group colours with groups";
        return sheet;
    };
    auto sheet = wizard(session->FindVariable("Complete set"));
    const std::vector<WizardProfile> lines = sheet->Profiles();
    ASSERT_EQ(lines.size(), 2u);
    // The group by its name and its query, not its members as they are now.
    EXPECT_EQ(Text(lines[0]),
              "AverageRow('expr', GroupGetQuery('Gene_group', GroupGetNumber('Gene_group', \"A\")))");
    EXPECT_EQ(Text(lines[1]),
              "AverageRow('expr', GroupGetQuery('Gene_group', GroupGetNumber('Gene_group', \"B\")))");
    const session::Groups* groups = session->GetCurrentGroupsConst(true);
    ASSERT_NE(groups, nullptr);
    // The line gets the group's own colour scaled by 0.8, which darkens it.
    EXPECT_EQ(lines[0].colour, ScaleColor(ColorRef::FromValue(groups->order[0]->colour), 0.8));
    sheet->Apply(Frame());
    ASSERT_EQ(Frame().Profiles().Size(), 2u);
    // A reference into the frame's list. No profile is added or removed after this, so it stays
    // usable for the check after the rerun.
    session::CurveItem& a = Frame().Profiles().Items().front();
    EXPECT_FLOAT_EQ(a.GetValue().At(0).value, 2.5f) << "genes 1 and 2 at array 1: (1 + 4) / 2";
    // Group A becomes genes 1 and 3: the line follows once its command runs again.
    run(*session, "GroupDelete(\"A\"); GroupAdd(\"A\", SetQuery(1, 3));");
    // Runs the same program through a second handle: the new result shows up in the value that the
    // profile gives out.
    script::KProgram again = a.GetProgram();
    ASSERT_TRUE(session->RunProgramNow(again));
    EXPECT_FLOAT_EQ(a.GetValue().At(0).value, -0.5f) << "genes 1 and 3: (1 - 2) / 2";

    // Another session with the genes in another order and group A of other members.
    session::Session other;
    other.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    run(other, testing_support::kPlotSession);
    run(other, "GroupAdd(\"A\", SetQuery(5, 6)); GroupAdd(\"B\", SetQuery(1));");
    script::KProgram moved = other.NewProgram();
    // The printed text alone is carried over, with no object of the first session. RowIndex and
    // the group name are resolved again in the new one.
    ASSERT_TRUE(moved.SetSource(Text(lines[0])));
    ASSERT_TRUE(other.RunProgramNow(moved));
    const script::KObject* value = moved.GetResultValue();
    // Both pointers are checked before the cast below, since a command without a result would
    // leave nothing to read.
    ASSERT_TRUE(value && value->value);
    EXPECT_FLOAT_EQ(static_cast<const RefTable*>(value->value)->At(0).value, 1.25f)
        << "genes 5 and 6: (0.5 + 2) / 2";

    // A subset of genes 2 to 6 by query: only its members of a group count.
    script::VariableRecord* part = session->CreateVariable(script::GetType<session::KSubsetAccess>(), "part");
    ASSERT_NE(part, nullptr);
    // Prepares the new variable for its type before MakeSubset fills it by name.
    session->InstallByType(*part);
    run(*session, "MakeSubset('part', 'Complete set', SetQuery(2, 3, 4, 5, 6), TrivialQuery());");
    // Group A is genes 1 and 3 by now, and gene 1 lies outside the subset, so the joined query
    // leaves gene 3 to average. B keeps genes 3, 4 and 5. For the complete set no such row query
    // was put in front.
    auto filtered = wizard(part);
    const std::vector<WizardProfile> cut = filtered->Profiles();
    ASSERT_EQ(cut.size(), 2u);
    // A was made again after B: it comes second now.
    EXPECT_EQ(Text(cut[0]), "AverageRow('expr', RowGetQuery('part') and GroupGetQuery('Gene_group', "
                            "GroupGetNumber('Gene_group', \"B\")))");
}

} // namespace
} // namespace views
