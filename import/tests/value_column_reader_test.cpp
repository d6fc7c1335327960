// Value columns read into layer cells: column lookups and their notes, criteria, error columns,
// replicate averaging through the session's accumulators (doubles here), and cells outside the layer.
#include "import/value_column_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "script/core/error.h"

namespace {

using import::ColumnMap;
using import::LayerCells;
using import::ValueColumn;

// Stand-ins for the session's running means: they keep what they were given, so a test sees which
// accumulator took which pairs, and report the plain mean with the number of pairs as error (weighted:
// the number plus 100).
template <bool Weighted> struct RecordingMean {
    // The accepted pairs in the order they came; the result is computed from these alone.
    std::vector<KElement> taken;
    void Add(float value, float error) {
        // The weighted form needs an error above 0, since a weight from an error of 0 would have
        // no finite value. The plain form also takes 0, the error given to values without an error
        // column.
        if (Weighted ? error > 0 : error >= 0) taken.emplace_back(value, error);
    }
    KElement Result() const {
        if (taken.empty()) return KElement::Absent();
        float sum = 0;
        for (const KElement& e : taken)
            sum += e.value;
        // For the values 1, 2 and 3 the plain form gives value 2 and error 3. The extra 100 of the
        // weighted form lets a test tell from the result which of the two was used.
        return KElement(sum / static_cast<float>(taken.size()),
                        static_cast<float>(taken.size()) + (Weighted ? 100.0f : 0.0f));
    }
};
using Reader = import::ValueColumnReader<RecordingMean<false>, RecordingMean<true>>;

// A small layer in memory. Its cells start as the pair 7, 7, so a test can tell a cell that was
// never written from one that was set to absent.
struct Layer {
    int rows;
    int columns;
    std::vector<KElement> cells;
    std::string description = "Imported";
    Layer(int r, int c) : rows(r), columns(c), cells(static_cast<std::size_t>(r * c), KElement(7, 7)) {}
    // The reader works on this layer's own cells and description, so the layer must outlive it,
    // and tests can look at the results here directly.
    LayerCells Cells() { return {cells, rows, columns, &description}; }
    // Cells lie row by row: in a layer with 2 columns, row 1, column 1 is at index 3.
    const KElement& At(int r, int c) const { return cells[static_cast<std::size_t>(r * columns + c)]; }
};

// The file layout that the rows in these tests follow. A row may be shorter than this.
const ColumnMap kColumns{{"ID", 0}, {"Value", 1}, {"SD", 2}, {"Flags", 3}};

ValueColumn Column(const std::string& value, const std::string& error = {}) {
    ValueColumn v;
    v.Name = "Target";
    v.ValueColumn = value;
    v.ErrorColumn = error;
    return v;
}

using Row = std::vector<std::string_view>;

} // namespace

TEST(ImportColumnMap, FirstColumnOfANameWins) {
    ColumnMap map;
    EXPECT_TRUE(import::AddColumn(map, "ID", 0));
    // A repeated name is refused and the first index stays, so the lookup below gives 0 and not 4.
    EXPECT_FALSE(import::AddColumn(map, "ID", 4));
    EXPECT_EQ(import::FindColumn(map, "ID", "gene ID in database file."), 0);
    // Names are case-sensitive. The third argument decides what a miss means: empty gives -1,
    // while any text makes the miss an ImportError that names what was sought.
    EXPECT_EQ(import::FindColumn(map, "id", ""), -1);
    try {
        import::FindColumn(map, "Array", "array ID in database file.");
        ADD_FAILURE() << "no exception";
    } catch (const import::ImportError& e) {
        EXPECT_STREQ(e.what(), "Import fails!\r\nCould not find array ID in database file.\n");
    }
}

TEST(ImportValueColumnReader, PairsFromRowsWithAndWithoutErrors) {
    struct Case {
        const char* name;
        ValueColumn column;
        Row row;
        KElement pair;
    };
    ValueColumn flagged = Column("Value", "SD");
    flagged.Presences.push_back({});
    flagged.Presences[0].Column = "Flags";
    flagged.Presences[0].Criterium = ">=0";
    // A pair is complete or absent: a bad or missing error discards a good value too. Without an
    // error column the error is 0. Numbers too small for a float become 0, but those too large are
    // absent.
    const Case cases[] = {
        {"value only", Column("Value"), {"g", "1.5", "0.2", "0"}, KElement(1.5f, 0.0f)},
        {"value and error", Column("Value", "SD"), {"g", "1.5", "0.2", "0"}, KElement(1.5f, 0.2f)},
        {"no number", Column("Value"), {"g", "n/a"}, KElement::Absent()},
        {"empty value", Column("Value"), {"g", ""}, KElement::Absent()},
        {"row without the value", Column("Value"), {"g"}, KElement::Absent()},
        {"error no number", Column("Value", "SD"), {"g", "1.5", "x"}, KElement::Absent()},
        {"row without the error", Column("Value", "SD"), {"g", "1.5"}, KElement::Absent()},
        {"criterion holds", flagged, {"g", "2", "0.5", "0"}, KElement(2.0f, 0.5f)},
        {"criterion fails", flagged, {"g", "2", "0.5", "-50"}, KElement::Absent()},
        {"criterion column beyond the row", flagged, {"g", "2", "0.5"}, KElement::Absent()},
        {"blanks around a number", Column("Value"), {"g", " 1e3 \t"}, KElement(1000.0f, 0.0f)},
        {"a plus sign", Column("Value"), {"g", "+.5"}, KElement(0.5f, 0.0f)},
        {"too small for a float", Column("Value"), {"g", "1e-50"}, KElement(0.0f, 0.0f)},
        // What is not a number through and through is missing, never another number.
        {"text after the number", Column("Value"), {"g", "1e3 counts"}, KElement::Absent()},
        {"a decimal comma", Column("Value"), {"g", "1,5"}, KElement::Absent()},
        {"too large for a float", Column("Value"), {"g", "1e999"}, KElement::Absent()},
        {"too large, negative", Column("Value"), {"g", "-1e39"}, KElement::Absent()},
        {"infinity", Column("Value"), {"g", "-inf"}, KElement::Absent()},
        {"not a number", Column("Value"), {"g", "NaN"}, KElement::Absent()},
        {"hexadecimal", Column("Value"), {"g", "0x10"}, KElement::Absent()},
        {"two signs", Column("Value"), {"g", "+-1"}, KElement::Absent()},
        {"an error with a decimal comma", Column("Value", "SD"), {"g", "1.5", "0,2"}, KElement::Absent()},
        {"criterion on a field that is no number", flagged, {"g", "2", "0.5", "0 (bad)"}, KElement::Absent()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer(1, 1);
        // The two flags ask for replicate averaging and for error weighting. With both off, a row
        // goes straight into its cell and no Flush is needed.
        Reader reader(layer.Cells(), kColumns, c.column, false, false);
        reader.ReadRow(0, 0, c.row);
        EXPECT_EQ(layer.At(0, 0), c.pair);
        // All the columns were found, so nothing is added to the description, even when the row
        // itself gave no value.
        EXPECT_EQ(layer.description, "Imported");
    }
}

TEST(ImportValueColumnReader, MissingColumnsLeaveNotesInTheDescription) {
    {
        Layer layer(1, 1);
        Reader reader(layer.Cells(), kColumns, Column("Signal"), false, false);
        // A missing value column does not stop the import: the index is -1 and rows read as
        // absent, overwriting what the cell held.
        EXPECT_EQ(reader.ValueIndex(), -1);
        reader.ReadRow(0, 0, Row{"g", "1", "2", "3"});
        EXPECT_EQ(layer.At(0, 0), KElement::Absent());
        EXPECT_EQ(layer.description, "Imported\nValue column Signal not found in import file.");
    }
    {
        // A missing error column: values read with error 0, and no weighting without errors.
        ValueColumn v = Column("Value", "Error");
        // Three tests with different fates: an unknown column, a criterion without an operator,
        // and a usable one. The first two are dropped with a note, so a single criterion remains
        // and the row, whose flag is 0, passes it.
        v.Presences.resize(3);
        v.Presences[0].Column = "Quality";
        v.Presences[0].Criterium = ">0";
        v.Presences[1].Column = "Flags";
        v.Presences[1].Criterium = "0";
        v.Presences[2].Column = "Flags";
        v.Presences[2].Criterium = "<>1";
        Layer layer(1, 1);
        Reader reader(layer.Cells(), kColumns, v, true, true);
        // Weighting was asked for, but without an error column there is nothing to weight by, so
        // the plain mean is used. The error of 1 below confirms it, as the weighted form would
        // report 101.
        EXPECT_FALSE(reader.Weighted());
        EXPECT_EQ(reader.Criteria().size(), 1u);
        reader.ReadRow(0, 0, Row{"g", "4", "", "0"});
        reader.Flush();
        EXPECT_EQ(layer.At(0, 0), KElement(4.0f, 1.0f));
        EXPECT_EQ(layer.description,
                  "Imported\nError column Error not found amongst columns."
                  "\nQuality control column Quality not found amongst columns."
                  "\nQuality control criterium 0 on column Flags has no comparison operator and "
                  "was left out.");
        // Notes holds just the added part: the first 8 characters are the word that was there
        // before.
        EXPECT_EQ(reader.Notes(), layer.description.substr(8));
    }
}

TEST(ImportValueColumnReader, ReplicatesAreAveragedPerArrayColumn) {
    Layer layer(3, 2);
    Reader reader(layer.Cells(), kColumns, Column("Value"), true, false);
    // Three spots of gene 0 and one of gene 2 on array 0, then array 1.
    reader.ReadRow(0, 0, Row{"g", "1"});
    reader.ReadRow(2, 0, Row{"h", "10"});
    reader.ReadRow(0, 0, Row{"g", "2"});
    reader.ReadRow(0, 0, Row{"g", "3"});
    reader.ReadRow(0, 0, Row{"g", "x"});
    // The row moves on to array 1. The values gathered for array 0 must end up in its own column
    // and must not leak into this one, where gene 0 is expected to be absent.
    reader.ReadRow(1, 1, Row{"k", "5"});
    // No later row follows to end the last array column, so its means are written only by this
    // call.
    reader.Flush();
    // The three numbers average to 2 with a count of 3; the spot reading "x" is not counted.
    EXPECT_EQ(layer.At(0, 0), KElement(2.0f, 3.0f));
    // Gene 1 had no row on array 0, but it lies before gene 2, the last one read there, so its
    // cell is set to absent.
    EXPECT_EQ(layer.At(1, 0), KElement::Absent());
    EXPECT_EQ(layer.At(2, 0), KElement(10.0f, 1.0f));
    EXPECT_EQ(layer.At(0, 1), KElement::Absent());
    EXPECT_EQ(layer.At(1, 1), KElement(5.0f, 1.0f));
    // Rows beyond the last one read in a column are left alone.
    EXPECT_EQ(layer.At(2, 1), KElement(7, 7));
}

TEST(ImportValueColumnReader, WeightedReplicatesUseTheErrorWeightedMean) {
    Layer layer(1, 1);
    Reader reader(layer.Cells(), kColumns, Column("Value", "SD"), true, true);
    EXPECT_TRUE(reader.Weighted());
    reader.ReadRow(0, 0, Row{"g", "1", "0.5"});
    // An error of 0 cannot be weighted and the pair is left out. The values 1 and 5 remain, giving
    // a mean of 3 and a count of 2 plus 100.
    reader.ReadRow(0, 0, Row{"g", "3", "0"});
    reader.ReadRow(0, 0, Row{"g", "5", "0.5"});
    reader.Flush();
    EXPECT_EQ(layer.At(0, 0), KElement(3.0f, 102.0f));
}

TEST(ImportValueColumnReader, CellsOutsideTheLayerFailTheImport) {
    Layer layer(2, 2);
    Reader reader(layer.Cells(), kColumns, Column("Value"), false, false);
    const Row row{"g", "1"};
    // Each pair is one step outside a 2 by 2 layer, on either side of the rows and of the columns.
    for (const auto& [r, c] : std::vector<std::pair<int, int>>{{2, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
        SCOPED_TRACE(testing::Message() << r << "," << c);
        EXPECT_THROW(reader.ReadRow(r, c, row), import::ImportError);
    }
    // The cell is checked before anything is written, so a refused row leaves the layer as it was.
    for (const KElement& e : layer.cells)
        EXPECT_EQ(e, KElement(7, 7));
    Layer tooSmall(2, 2);
    // The layer claims 2 by 2 but holds 3 cells. Row 1, column 1 is within the claimed size, yet
    // its index 3 is past the end, so the real number of cells has to be checked as well.
    tooSmall.cells.resize(3);
    Reader inconsistent(tooSmall.Cells(), kColumns, Column("Value"), false, false);
    EXPECT_THROW(inconsistent.ReadRow(1, 1, row), import::ImportError);
}

TEST(ImportValueColumnReader, Description) {
    struct Case {
        ValueColumn column;
        const char* text;
    };
    ValueColumn full = Column("F635", "SD635");
    full.Presences.resize(2);
    full.Presences[0].Column = "Flags";
    full.Presences[0].Criterium = ">=0";
    full.Presences[1].Column = "Call";
    full.Presences[1].Criterium = "==P";
    ValueColumn presentOnly = Column("F635");
    presentOnly.Presences = {full.Presences[1]};
    // The labels for values and errors appear only when there is an error column; a column alone
    // is given by its bare name. Criteria follow in their stored order, each as column and
    // criterion, separated by commas.
    const Case cases[] = {
        {Column("F635"), "F635"},
        {Column("F635", "SD635"), "F635(values), SD635(errors)"},
        {full, "F635(values), SD635(errors), present value if fullfilling Flags >=0, Call ==P"},
        {presentOnly, "F635, present value if fullfilling Call ==P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream os;
        import::DescribeValueColumn(c.column, os);
        EXPECT_EQ(os.str(), c.text);
    }
}
