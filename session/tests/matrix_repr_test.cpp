// Graphic parameters: defaults, orientation and strides, zooming, and the stored element with its lookups.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/session_lookup.h"
#include "session/default_colour_position.h"
#include "session/matrix_repr.h"
#include "session/table_info.h"
#include "session_test_support.h"

using session::AxisBlockLayout;
using session::DefaultColourPosition;
using session::GraphAttachment;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::MatrixRepr;
using session::SetDefaultColourPosition;

using testing_support::ErrorOf;

namespace {

// A row table of 6 entries and a column table of 4, bound to the parameters.
struct Tables {
    // The parameters keep the addresses of these two members, which the tests compare. The counts
    // differ, 6 and 4, so that exchanged axes cannot go unnoticed.
    KTableInfo rows;
    KTableInfo columns;
    Tables() {
        rows.SetEntryCount(6);
        columns.SetEntryCount(4);
    }
};

TEST(MatrixReprTest, NewParametersHaveTheirDefaults) {
    MatrixRepr m;
    EXPECT_EQ(m.showNumbers, 1);
    EXPECT_EQ(m.precision, 2);
    EXPECT_EQ(m.errorPalette, 0);
    EXPECT_EQ(m.valuePalette, 3);
    ASSERT_EQ(m.GetPaletteCount(), 5u);
    // The default value palette, index 3, is the fourth of the five built-in ones, because indices
    // count from 0.
    EXPECT_EQ(m.GetPalette(3)->Name(), "Green/Red (II)");
    EXPECT_TRUE(m.Layer().IsEmpty());
    EXPECT_TRUE(m.SubsetShown().IsEmpty());
    EXPECT_EQ(m.minimalSimilarity, 0.0f);
    EXPECT_TRUE(m.errorAsTriangle);
    EXPECT_TRUE(m.vertical);
    EXPECT_FALSE(m.horizontal);
    // The fields are, in order, the maximum width, block, skip, tab and group mode. The false at
    // the end is mode 0, kGroupColour, as group holds a number.
    EXPECT_EQ(m.rowLayout, (AxisBlockLayout{16, 16, 1, 20, false}));
    EXPECT_EQ(m.columnLayout, (AxisBlockLayout{70, 16, 1, 10, false}));
}

TEST(MatrixReprTest, TransposeExchangesTheScreenAxesAndTwiceComesBack) {
    Tables t;
    MatrixRepr m;
    m.Attach(&t.rows, &t.columns);
    // Cells are stored row by row: one row further is 4 cells on, the number of columns, and one
    // column further is 1. Cell (2, 3) is thus at 2 * 4 + 3 = 11.
    EXPECT_EQ(m.rowStride, 4);
    EXPECT_EQ(m.columnStride, 1);
    EXPECT_EQ(m.GetRowStride(), 4u);
    EXPECT_EQ(m.GetColStride(), 1u);
    EXPECT_EQ(m.GetRowTable(), &t.rows);
    EXPECT_EQ(m.GetColTable(), &t.columns);
    EXPECT_EQ(&m.GetRowBlock(), &m.rowLayout);
    EXPECT_EQ(&m.GetColBlock(), &m.columnLayout);

    // Only the view turns. The getters answer for the rows and columns on the screen, so the
    // screen's rows now come from the column table and step by 1, while the tables and the stored
    // layer stay as they are.
    m.Transpose();
    EXPECT_FALSE(m.vertical);
    EXPECT_TRUE(m.horizontal);
    EXPECT_EQ(m.GetRowStride(), 1u);
    EXPECT_EQ(m.GetColStride(), 4u);
    EXPECT_EQ(m.rowStride, 1);
    EXPECT_EQ(m.columnStride, 4);
    EXPECT_EQ(m.GetRowTable(), &t.columns);
    EXPECT_EQ(m.GetColTable(), &t.rows);
    EXPECT_EQ(m.GetTable(true), &t.columns);
    // True asks for the screen's rows and false for its columns. A layout belongs to its table and
    // moves with it, so the screen's columns now use rowLayout.
    EXPECT_EQ(&m.GetBlock(false), &m.rowLayout);
    EXPECT_EQ(m.GetStride(false), 4u);
    EXPECT_EQ(m.GetSelection(true), t.columns.GetSelection());

    m.Transpose();
    EXPECT_TRUE(m.vertical);
    EXPECT_FALSE(m.horizontal);
    EXPECT_EQ(m.rowStride, 4);
    EXPECT_EQ(m.columnStride, 1);
}

TEST(MatrixReprTest, ZoomTradesBlockAgainstSkip) {
    AxisBlockLayout row{16, 16, 1, 20, false};
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < 7; ++i) {
        // Zooming out halves the block while it is above 1 and only then doubles the skip: 16
        // takes four steps down to 1, and the next three give skips of 2, 4 and 8.
        row.ZoomOut();
        out.emplace_back(row.block, row.skip);
    }
    EXPECT_EQ(out,
              (std::vector<std::pair<int, int>>{{8, 1}, {4, 1}, {2, 1}, {1, 1}, {1, 2}, {1, 4}, {1, 8}}));

    AxisBlockLayout in{16, 1, 4, 20, false};
    std::vector<std::pair<int, int>> steps;
    for (int i = 0; i < 7; ++i) {
        // Zooming in goes back the same way: first the skip falls from 4 to 1, then the block
        // doubles up to its maximum of 16, where a further step changes nothing.
        in.ZoomIn();
        steps.emplace_back(in.block, in.skip);
    }
    EXPECT_EQ(steps,
              (std::vector<std::pair<int, int>>{{1, 2}, {1, 1}, {2, 1}, {4, 1}, {8, 1}, {16, 1}, {16, 1}}));

    // A maximum width that doubling does not reach exactly: the last step stops on it.
    AxisBlockLayout column{70, 16, 1, 10, false};
    std::vector<int> blocks;
    for (int i = 0; i < 4; ++i) {
        // From 64 the next doubling would be 128, so the block is held at 70, and it stays there
        // on the fourth step.
        column.ZoomIn();
        blocks.push_back(column.block);
    }
    EXPECT_EQ(blocks, (std::vector<int>{32, 64, 70, 70}));

    AxisBlockLayout far{16, 1, AxisBlockLayout::kMaxSkip, 20, false};
    far.ZoomOut();
    EXPECT_EQ(far.skip, AxisBlockLayout::kMaxSkip) << "skip does not grow without end";
}

// The variables the stored element names.
class Variables : public SessionLookup {
public:
    // The same counts as the shape of L below, 6 x 4, so the layer fits this session.
    std::uint32_t EntryCount(bool rows) const override { return rows ? 6 : 4; }
    script::VariableRecord* FindVariable(std::string_view name) const override {
        return scope.FindVariable(name);
    }
    bool FindProgram(int, script::KProgram&) const override { return false; }
    mutable testing_support::LayerEnvironment env;
    // Bound to a member of env and therefore declared after it, as members are initialised in the
    // order of their declaration. Being a reference, it also lets the const lookup return records
    // that can be changed.
    script::Scope& scope = env.variables;

    Variables() {
        env.DeclareLayer("L", 6, 4);
        // S is a subset linked to its own record, n is neither a layer nor a subset, and E is a
        // layer variable whose handle refers to no data. The tests use them as names to accept, to
        // ignore and to fail on.
        script::VariableRecord* s = scope.DeclareVariable(script::GetType<KSubsetAccess>(), "S");
        static_cast<KSubsetAccess*>(s->Value())->GetSubsetUnchecked().SetVariable(s);
        scope.DeclareVariable(script::GetType<int>(), "n");
        script::VariableRecord* empty = scope.DeclareVariable(script::GetType<KLayerAccess>(), "E");
        *static_cast<KLayerAccess*>(empty->Value()) = KLayerAccess::Empty();
    }
};

std::string Written(const MatrixRepr& m) {
    std::ostringstream os;
    {
        XmlWriter writer(os);
        m.WriteXml(writer);
    }
    return os.str();
}

TEST(MatrixReprTest, StoredElementReadsBackWithItsLayerSubsetAndColourPosition) {
    Variables vars;
    MatrixRepr m;
    // Nearly every field is moved away from its default before writing, so a field that is not
    // stored or not read back shows up as a difference.
    m.SetLayer(vars.FindVariable("L"));
    m.SetSubset(vars.FindVariable("S"));
    m.Transpose();
    m.showNumbers = 0;
    m.precision = 4;
    m.minimalSimilarity = 0.25f;
    m.errorAsTriangle = false;
    // The true at the end is group mode 1, which the stored Row element shows as Group="1".
    m.rowLayout = {32, 8, 1, 40, true};
    m.columnLayout.ZoomOut();
    m.valuePalette = 1;
    m.errorPalette = 4;
    // The colour position is not a member of the parameters but a setting shared by the whole
    // program. Writing puts it into GroupColour, and reading sets it again.
    SetDefaultColourPosition(3);
    const std::string text = Written(m);
    EXPECT_NE(
        text.find("<GraphicParameters Vertical=\"0\" Horizontal=\"1\" ShowNumbers=\"0\" Precision=\"4\" "
                  "Layer=\"L\" Subset=\"S\" GroupColour=\"3\" MinimalSimilarity=\"0.25\" "
                  "ErrorAsTriangle=\"0\">"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("<Row MaximumWidth=\"32\" Block=\"8\" Skip=\"1\" Tab=\"40\" Group=\"1\"/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Palettes Value=\"1\" Error=\"4\"/>"), std::string::npos) << text;

    // Set to another value before reading, so that the 3 expected at the end can come only from
    // the element.
    SetDefaultColourPosition(0);
    MatrixRepr back;
    std::istringstream in(text);
    XmlReader reader(in);
    // The element holds only the names L and S; the lookup passed here turns them back into
    // records.
    back.ReadXml(reader, vars);
    ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
    EXPECT_FALSE(back.vertical);
    EXPECT_TRUE(back.horizontal);
    EXPECT_EQ(back.showNumbers, 0);
    EXPECT_EQ(back.precision, 4);
    EXPECT_EQ(back.minimalSimilarity, 0.25f);
    EXPECT_FALSE(back.errorAsTriangle);
    EXPECT_EQ(back.rowLayout, m.rowLayout);
    EXPECT_EQ(back.columnLayout, m.columnLayout);
    EXPECT_EQ(back.valuePalette, 1);
    EXPECT_EQ(back.errorPalette, 4);
    EXPECT_EQ(back.LayerRecord(), vars.FindVariable("L"));
    // Equal handles mean that the parameters show the variable's own data and not a copy of it.
    EXPECT_EQ(back.Layer(), *static_cast<KLayerAccess*>(vars.FindVariable("L")->Value()));
    EXPECT_EQ(back.SubsetRecord(), vars.FindVariable("S"));
    EXPECT_EQ(DefaultColourPosition(), 3);
}

// The element with the given Layer name and palette indices.
std::string Element(const std::string& layer, const std::string& value, const std::string& error) {
    // The Column sizes are unusable on purpose, a block of 0 and a skip of -3. Reading raises both
    // to 1 and leaves the maximum width of 70 and the tab of 10 alone.
    return "<GraphicParameters Vertical=\"1\" Horizontal=\"0\" ShowNumbers=\"1\" Precision=\"2\" Layer=\"" +
           layer +
           "\" Subset=\"\" GroupColour=\"0\" MinimalSimilarity=\"0\" ErrorAsTriangle=\"1\">"
           "<Row MaximumWidth=\"16\" Block=\"16\" Skip=\"1\" Tab=\"20\" Group=\"0\"/>"
           "<Column MaximumWidth=\"70\" Block=\"0\" Skip=\"-3\" Tab=\"10\" Group=\"0\"/>"
           "<Palettes Value=\"" +
           value + "\" Error=\"" + error + "\"/></GraphicParameters>";
}

TEST(MatrixReprTest, ReadingChecksNamesAndIndicesAgainstTheSession) {
    // An index outside the five palettes becomes 4, the last one, whether it is too large, like 9,
    // or negative, like -1. The three layer names that cannot be shown all end the same way,
    // without a layer.
    struct Case {
        const char* name;
        std::string layer, value, error;
        bool shown;
        int valuePalette, errorPalette;
    } const cases[] = {
        {"palette beyond the list", "L", "9", "2", true, 4, 2},
        {"negative palette", "L", "1", "-1", true, 1, 4},
        {"empty layer name", "", "3", "0", false, 3, 0},
        {"unknown layer", "nobody", "3", "0", false, 3, 0},
        {"a variable of another type", "n", "3", "0", false, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variables vars;
        MatrixRepr m;
        // The parameters already show L, so the cases with a bad name also prove that reading
        // drops the old layer instead of keeping it.
        m.SetLayer(vars.FindVariable("L"));
        std::istringstream in(Element(c.layer, c.value, c.error));
        XmlReader reader(in);
        m.ReadXml(reader, vars);
        // A name that is not found is no reading error: the rest of the element is still taken.
        EXPECT_TRUE(reader.Ok()) << reader.ErrorText();
        EXPECT_EQ(!m.Layer().IsEmpty(), c.shown);
        EXPECT_EQ(m.LayerRecord() != nullptr, c.shown);
        EXPECT_EQ(m.valuePalette, c.valuePalette);
        EXPECT_EQ(m.errorPalette, c.errorPalette);
        // A layout without usable sizes is read as the smallest one.
        EXPECT_EQ(m.columnLayout, (AxisBlockLayout{70, 1, 1, 10, false}));
    }
    Variables vars;
    MatrixRepr m;
    std::istringstream in(Element("E", "3", "0"));
    XmlReader reader(in);
    // E is found and has the right type, but its handle is empty. This error is raised to the
    // caller and not kept in the reader, so whoever reads an element must expect both kinds.
    EXPECT_EQ(ErrorOf([&] { m.ReadXml(reader, vars); }), "Accessing undefined reference!\n");
}

TEST(MatrixReprTest, SettingALayerOrSubsetTakesOnlyVariablesOfTheirType) {
    Variables vars;
    MatrixRepr m;
    m.SetLayer(vars.FindVariable("L"));
    m.SetSubset(vars.FindVariable("S"));
    EXPECT_FALSE(m.Layer().IsEmpty());
    EXPECT_FALSE(m.SubsetShown().IsEmpty());
    // A variable of the wrong type clears the layer shown so far, both the handle and the record;
    // the earlier choice does not stay.
    m.SetLayer(vars.FindVariable("n"));
    EXPECT_TRUE(m.Layer().IsEmpty());
    EXPECT_EQ(m.LayerRecord(), nullptr);
    // Choosing E directly raises no error, unlike reading its name from an element; it just leaves
    // no layer shown.
    m.SetLayer(vars.FindVariable("E"));
    EXPECT_TRUE(m.Layer().IsEmpty());
    m.SetSubset(nullptr);
    EXPECT_EQ(m.SubsetRecord(), nullptr);
    // The two positions agree when the first Layer attribute in the text is the one that starts
    // the empty pair, so both names are written as empty strings and not left out.
    EXPECT_EQ(Written(m).find("Layer=\"\" Subset=\"\""), Written(m).find("Layer="));

    Tables t;
    m.Attach(&t.rows, &t.columns);
    m.SetLayer(vars.FindVariable("L"));
    // Reset also lets go of the tables, so Attach is needed again before rows and columns can be
    // asked for.
    m.Reset();
    EXPECT_TRUE(m.Layer().IsEmpty());
    EXPECT_EQ(m.GetRowTable(), nullptr);
}

TEST(MatrixReprTest, AttachedObjectsPointBackAtTheirParameters) {
    MatrixRepr m;
    // The parameters take over the attachment and enter themselves as its owner.
    m.AddAttachment(std::make_unique<GraphAttachment>("marker"));
    ASSERT_EQ(m.Attachments().size(), 1u);
    EXPECT_EQ(m.Attachments()[0]->Owner(), &m);
    EXPECT_EQ(m.Attachments()[0]->Name(), "marker");
    // The owner is cleared by hand to show that Attach sets it again on what is already attached.
    m.Attachments()[0]->SetOwner(nullptr);
    Tables t;
    m.Attach(&t.rows, &t.columns);
    EXPECT_EQ(m.Attachments()[0]->Owner(), &m);
}

} // namespace

namespace {

TEST(MatrixReprTest, TheGroupDisplayModeReadsBackAndUnknownModesShowColourBoxes) {
    struct Case {
        const char* stored;
        std::int32_t mode;
    };
    // Modes 0 to 3 are kept; 4 and -1 lie outside and fall back to mode 0.
    const Case cases[] = {{"0", AxisBlockLayout::kGroupColour},
                          {"1", AxisBlockLayout::kGroupCharacter},
                          {"2", AxisBlockLayout::kGroupColouredCharacter},
                          {"3", AxisBlockLayout::kGroupName},
                          {"4", AxisBlockLayout::kGroupColour},
                          {"-1", AxisBlockLayout::kGroupColour}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::istringstream in(
            std::string("<Row MaximumWidth=\"16\" Block=\"16\" Skip=\"1\" Tab=\"30\" Group=\"") + c.stored +
            "\"/>");
        XmlReader reader(in);
        AxisBlockLayout layout;
        // Starts from mode 3, so a mode that reading left untouched would be noticed in every case
        // but the one that stores 3.
        layout.group = AxisBlockLayout::kGroupName;
        layout.ReadXml(reader, "Row");
        ASSERT_TRUE(reader.Ok()) << reader.ErrorText();
        EXPECT_EQ(layout.group, c.mode);
        // The other fields are read as usual even when the mode falls back.
        EXPECT_EQ(layout.tab, 30);
    }
}

} // namespace
