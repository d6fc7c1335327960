// Tests of the design table without its window: storing it into a design with its checks, the placing of
// dropped files, copied columns and rows taken over from the experiment table.
#include "import/design/design_table.h"

#include <gtest/gtest.h>

namespace design_table_test {

using import::DesignTable;
using import::ExperimentColumnType;

// Builds small design tables in memory and checks how they are stored, filled by dropped files and
// edited by column and row. In each table row 0 of the cells holds the titles and the later rows
// the records, with one type per column. The validation cases go through StoreProblem, which turns
// a refused store into its message; the other tests look at the table or the design after each
// step, so their later expectations build on the earlier calls.
DesignTable Table(std::vector<int> types, std::vector<std::vector<std::string>> cells) {
    DesignTable t;
    t.types = std::move(types);
    t.cells = std::move(cells);
    return t;
}

std::string StoreProblem(const DesignTable& table) {
    import::ExperimentDesign design;
    std::string message;
    return import::StoreDesignTable(table, design, true, &message) ? std::string() : message;
}

TEST(DesignTable, ValidationFindsTheFirstProblem) {
    using T = ExperimentColumnType;
    EXPECT_EQ(StoreProblem(Table({T::Id, T::Quantitation}, {{"ID", "File"}, {"a", "a.txt"}, {"b", "b.txt"}})), "");
    // Both times are valid in themselves, so the number of time columns is what gets refused.
    EXPECT_EQ(StoreProblem(Table({T::Id, T::Quantitation, T::Time, T::Time},
                                 {{"ID", "F", "t1", "t2"}, {"a", "f", "1:00", "2:00"}})),
              "Only one time column can be specified.");
    // The middle of this message is left open: the test pins only its beginning and the sentence
    // that names the offending cell.
    const std::string badTime = StoreProblem(Table({T::Id, T::Quantitation, T::Time}, {{"ID", "F", "t"}, {"a", "f", "soon"}}));
    EXPECT_EQ(badTime.rfind("A time column must contain valid times:\n", 0), 0u);
    EXPECT_NE(badTime.find("\nsoon does not match any of these formats."), std::string::npos);
    EXPECT_EQ(StoreProblem(Table({T::Id, T::Quantitation}, {{"ID", "F"}, {"a", "f"}, {"a", "g"}})),
              "Entries in an ID column should be unique.");
    // Plain and colour-flipped data columns share one set of titles, so "F" clashes across the two
    // types.
    EXPECT_EQ(StoreProblem(Table({T::Id, T::Quantitation, T::QuantitationColourflipped},
                                 {{"ID", "F", "F"}, {"a", "f", "g"}})),
              "Value column names should be unique.");
    EXPECT_EQ(StoreProblem(Table({T::Id, T::Quantitation, T::Textfield, T::Textfield},
                                 {{"ID", "F", "n", "n"}, {"a", "f", "x", "y"}})),
              "Text column names should be unique.");
    // A data column and a text column may share a title.
    EXPECT_EQ(StoreProblem(Table({T::Id, T::Quantitation, T::Textfield}, {{"ID", "F", "F"}, {"a", "f", "x"}})), "");
    // Without a data column that is the problem, before the missing ID column.
    EXPECT_EQ(StoreProblem(Table({T::Textfield}, {{"x"}, {"y"}})),
              "An experiment should have at least one data column:\nthis column contains the files which contain "
              "the numerical data (text) \nor the arrays (database).");
    // With a data column present, the missing ID column is the next thing reported.
    EXPECT_EQ(StoreProblem(Table({T::Quantitation}, {{"F"}, {"f"}})), "An experiment should have a unique ID column.");
}

TEST(DesignTable, StoringWritesEveryColumnWithOrWithoutTitles) {
    DesignTable table = Table({ExperimentColumnType::Id, ExperimentColumnType::Quantitation},
                              {{"ID", "File"}, {"a", "a.txt"}, {"b", "b.txt"}});
    table.dataDir = "/data";
    import::ExperimentDesign design;
    // Five leftover descriptions must shrink to the table's two, so storing replaces the old
    // columns instead of adding to them.
    design.Descriptions.resize(5);
    ASSERT_TRUE(import::StoreDesignTable(table, design, false, nullptr));
    ASSERT_EQ(design.Descriptions.size(), 2u);
    EXPECT_EQ(design.Descriptions[1].Name, "File");
    EXPECT_EQ(design.Descriptions[1].Contents, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(design.DataDir, "/data");
    // Without titles row 0 counts as data: the contents grow from two entries to three, and the
    // names are made up from the column number, starting at 0.
    table.readTitles = false;
    ASSERT_TRUE(import::StoreDesignTable(table, design, false, nullptr));
    EXPECT_EQ(design.Descriptions[0].Name, "Column 0");
    EXPECT_EQ(design.Descriptions[0].Contents.size(), 3u);
    // The round trip through a design keeps the table.
    table.readTitles = true;
    // Stored again with titles, because the design now holds the made-up names and would not give
    // the original table back.
    ASSERT_TRUE(import::StoreDesignTable(table, design, false, nullptr));
    const DesignTable back = DesignTable::Of(design);
    EXPECT_EQ(back.cells, table.cells);
    EXPECT_EQ(back.types, table.types);
    EXPECT_EQ(back.HeaderText(1), "File\n\rData File");
}

TEST(DesignTable, DroppedFilesArePlacedByTheDataFolder) {
    import::Format format;
    format.Extension = "txt";
    import::ExperimentDesign design;
    design.DataDir = "/data";
    DesignTable table = DesignTable::Default();
    table.dataDir = "/data";
    // The row comes first, then the column. A file in the data folder loses its folder, and the
    // format's extension is cut: "/data/a1.txt" becomes "a1".
    table.DropFile(1, 1, "/data/a1.txt", design, format);
    EXPECT_EQ(table.Cell(1, 1), "a1");
    // A file from elsewhere keeps its path, while the extension is matched without regard to case.
    table.DropFile(1, 1, "/other/a1.TXT", design, format);
    EXPECT_EQ(table.Cell(1, 1), "/other/a1");
    table.DropFile(1, 1, "/other/a1.dat", design, format);
    EXPECT_EQ(table.Cell(1, 1), "/other/a1.dat");
    table.DropFile(2, 1, "/data/b.dat", design, format);
    EXPECT_EQ(table.Cell(2, 1), "b.dat");
    EXPECT_EQ(table.Rows(), 3u) << "a drop past the last row adds one";

    // Without a data folder the first file gives it; a text column whose row holds it alone becomes data.
    DesignTable annotated = Table({ExperimentColumnType::Id, ExperimentColumnType::Textfield}, {{"ID", "Notes"}, {"a1", ""}});
    import::ExperimentDesign fresh;
    // The true result goes with the type change of column 1 from text to data.
    EXPECT_TRUE(annotated.DropFile(1, 1, "/runs/a2.txt", fresh, format));
    EXPECT_EQ(annotated.dataDir, "/runs");
    EXPECT_EQ(annotated.types[1], ExperimentColumnType::Quantitation);
    // Here the shortened name "a1" equals the row's ID, so the text column stays as it is.
    DesignTable same = Table({ExperimentColumnType::Id, ExperimentColumnType::Textfield}, {{"ID", "Notes"}, {"a1", ""}});
    EXPECT_FALSE(same.DropFile(1, 1, "/runs/a1.txt", fresh, format)) << "the ID column holds the same text";
    EXPECT_EQ(same.types[1], ExperimentColumnType::Textfield);
}

TEST(DesignTable, CopiedColumnsAndTransferredRows) {
    DesignTable table = Table({ExperimentColumnType::Id, ExperimentColumnType::Quantitation},
                              {{"ID", "File"}, {"a", "a.txt"}, {"b", "b.txt"}});
    // Position 5 lies past the two columns, so the copy is appended as column 2. It takes the
    // title and the cells but becomes a text column, not a second data column.
    table.CopyColumn(1, 5);
    ASSERT_EQ(table.Columns(), 3u);
    EXPECT_EQ(table.Cell(0, 2), "File");
    EXPECT_EQ(table.types[2], ExperimentColumnType::Textfield);
    EXPECT_EQ(table.Cell(2, 2), "b.txt");
    table.CopyColumn(0, 1);
    EXPECT_EQ(table.Cell(0, 1), "File") << "the title of an existing column stays";
    EXPECT_EQ(table.Cell(1, 1), "a");

    // The first string is a title line and is skipped. Writing starts at row 2, so "c" replaces
    // "b" and "d" adds a row: 4 rows, not 5.
    table.InsertRows({"ID\tFile\tX", "c\tc.txt\t1", "d\td.txt\t2"}, 2);
    EXPECT_EQ(table.Rows(), 4u);
    EXPECT_EQ(table.Cell(2, 0), "c");
    EXPECT_EQ(table.Cell(3, 1), "d.txt");
    // Position -1 appends after the last row, and the title line is again left out.
    table.InsertRows({"titles", "e\te.txt"}, -1);
    EXPECT_EQ(table.Rows(), 5u);
    EXPECT_EQ(table.Cell(4, 0), "e");
    // The columns to the right move up, so column 0 now shows the former column 1.
    table.RemoveColumn(0);
    EXPECT_EQ(table.Columns(), 2u);
    EXPECT_EQ(table.Cell(4, 0), "e.txt");
}

} // namespace design_table_test
