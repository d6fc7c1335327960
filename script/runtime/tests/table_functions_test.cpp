// Tests of the script table functions: the text file round trip, damaged files and the range errors.
#include <gtest/gtest.h>

#include "script/runtime/tests/library_test_support.h"
#include "session/table_info.h"

using session::KTableInfo;

namespace {

using namespace testing_support;

// Creates, saves and reopens script tables as tab-separated text files, and checks the error texts
// of calls that must fail. The first line of a file names the fields and each later line is a row.
// The script variables t and u keep their tables between Run calls, so one can be saved and the
// other opened from the same file. Script calls count rows and fields from 1, while the C++ access
// through KTableInfo counts from 0.
struct TableEnvironment : RuntimeEnvironment {
    TableEnvironment() { Declare("TABLE t;TABLE u;string fields"); }
    fs::path dir = testing_support::TestTempDir();
};

TEST(TableFunctionsTest, SavedTableOpensWithItsFieldsRowsAndHeaderLine) {
    TableEnvironment env;
    const fs::path file = env.dir / "t.txt";
    // The path given here is kept with the table: TableSave below takes no file name.
    env.Run("TableCreate(t, " + Quoted(file) + ", \"name\" + tab + \"value\")");
    env.Run("TableAddRow(t); TableAddRow(t); TableAddRow(t)");
    env.Run("TableSetField(t, 1, 1, \"a\"); TableSetField(t, 2, 2, \"2\"); TableSetField(t, 3, 1, \"c\")");
    env.Run("TableSave(t)");
    // Tabs stand only between fields, so row 1 with an empty second field is \"a\", a tab and the
    // line end. Lines are written with CR LF, though files with a bare LF are read as well.
    EXPECT_EQ(ReadBytes(file), "name\tvalue\r\na\t\r\n\t2\r\nc\t\r\n");
    EXPECT_NE(env.actions.back().find(file.string()), std::string::npos);
    env.Run("TableOpen(u, " + Quoted(file) + ", fields)");
    EXPECT_EQ(env.Value<std::string>("fields"), "name\tvalue");
    EXPECT_EQ(env.Run("TableGetRowCount(u)"), "3");
    // The plus sign joins the two texts: \"2\" from row 2, field 2 and \"c\" from row 3, field 1.
    EXPECT_EQ(env.Run("TableGetField(u, 2, 2) + TableGetField(u, 3, 1)"), "\"2c\"");

    // A header alone is a table without rows; an empty header gives no field.
    WriteBytes(file, "a\tb\r\n");
    env.Run("TableOpen(u, " + Quoted(file) + ", fields)");
    EXPECT_EQ(env.Run("TableGetRowCount(u)"), "0");
    WriteBytes(file, "\n\n");
    env.Run("TableOpen(u, " + Quoted(file) + ", fields)");
    EXPECT_EQ(env.Value<KTableInfo>("u").GetFieldCount(), 0);
    EXPECT_EQ(env.Value<std::string>("fields"), "");
}

TEST(TableFunctionsTest, DamagedAndMissingFilesRaiseAndKeepWhatWasRead) {
    TableEnvironment env;
    const fs::path file = env.dir / "bad.txt";
    // The second row has a piece past the last field: the first row and the header stay.
    WriteBytes(file, "a\tb\nx\ty\nz\tw\t\n");
    // The last line splits at its tabs into \"z\", \"w\" and an empty piece, three for two fields,
    // so even an empty extra piece is an error. The row was already being filled, which is why
    // \"z\" can be read below.
    EXPECT_EQ(env.Error("TableOpen(u, " + Quoted(file) + ", fields)"), "Invalid format during loading.\n");
    EXPECT_EQ(env.Value<std::string>("fields"), "a\tb");
    EXPECT_EQ(env.Run("TableGetField(u, 1, 2) + TableGetField(u, 2, 1)"), "\"yz\"");
    env.Run("TableCreate(t, \"\", \"keep\")");
    // The missing file is found out before t is touched, so its field \"keep\" survives the failed
    // open.
    EXPECT_EQ(env.Error("TableOpen(t, " + Quoted(env.dir / "missing.txt") + ", fields)"),
              "Invalid file name.\n");
    EXPECT_EQ(env.Value<KTableInfo>("t").GetField(0).title, "keep");
    env.refuse = true;
    EXPECT_NE(env.Error("TableSave(t)").find("refused"), std::string::npos);
}

TEST(TableFunctionsTest, RowAndFieldNumbersOutsideTheTableAreRangeErrors) {
    TableEnvironment env;
    env.Run("TableCreate(t, \"\", \"a\" + tab + \"b\" + tab + \"c\")");
    for (int i = 0; i < 5; ++i)
        env.Run("TableAddRow(t)");
    // The two spaces after \"beyond\" belong to the message, and the comparison is exact.
    const std::string rows = "Overflow error: you tried to access beyond  the last row number 5.\n";
    const std::string cols = "Overflow error: you tried to access beyond  the last column number 3.\n";
    const struct {
        const char* call;
        // The references point at rows and cols above, which outlive the array.
        const std::string& error;
    } cases[] = {
        {"TableGetField(t, 1, 4)", cols},
        {"TableGetField(t, 6, 1)", rows},
        {"TableGetField(t, 6, 4)", cols},
        {"TableGetField(t, 0, 1)", rows},
        {"TableGetField(t, 1, 0)", cols},
        {"TableSetField(t, 6, 1, \"x\")", rows},
        {"TableSetField(t, 1, -1, \"x\")", cols},
        {"TableDelRow(t, 6)", rows},
        {"TableDelRow(t, 0)", rows},
        {"TableSort(t, 4)", cols},
    };
    // The column is checked before the row: TableGetField(t, 6, 4) is wrong in both and reports
    // the column. Zero and negative numbers get the same message as numbers that are too large.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(env.Error(c.call), c.error);
    }
    // Neither refused TableDelRow call removed a row.
    EXPECT_EQ(env.Run("TableGetRowCount(t)"), "5");
}

TEST(TableFunctionsTest, SessionTablesRefuseTheFunctionsThatReshapeThem) {
    TableEnvironment env;
    // This refers to the script variable's own table, so what is built here in C++ is what the
    // script calls below work on.
    KTableInfo& t = env.Value<KTableInfo>("t");
    t.AddField("name");
    t.SetEntryCount(2);
    t.FillInternalNames();
    t.SetAxis(true);
    for (const char* name : {"TableAddRow", "TableCreate", "TableOpen", "TableDelRow", "TableSort"}) {
        SCOPED_TRACE(name);
        // TableCreate and TableOpen share the last form, for example TableOpen(t, \"f\", fields).
        // The refusal is expected in place of any complaint about the file \"f\".
        const std::string call = std::string(name) == "TableAddRow"   ? "TableAddRow(t)"
                                 : std::string(name) == "TableDelRow" ? "TableDelRow(t, 1)"
                                 : std::string(name) == "TableSort"
                                     ? "TableSort(t, 1)"
                                     : std::string(name) + "(t, \"f\", fields)";
        EXPECT_EQ(env.Error(call),
                  "You cannot perform the function " + std::string(name) + " on an internal table.\n");
    }
    EXPECT_EQ(env.Run("TableGetRowCount(t)"), "2");
    // Changing a value keeps the table's shape and is allowed. Row 2 of the script is values[1]
    // here.
    env.Run("TableSetField(t, 2, 1, \"second\")");
    EXPECT_EQ(t.GetField(0).values[1], "second");
}

} // namespace
