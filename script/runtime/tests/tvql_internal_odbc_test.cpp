// Tests of the ODBC connection value through the real driver manager and the SQLite driver.
#include "script/runtime/tvql_internal_odbc.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/testing/temp_dir.h"
#include "script/core/error.h"
#include "script/runtime/testing/odbc_test_source.h"

using quon::Tvql_internal_odbc;
using testing_support::ExecuteOnDatabase;
using testing_support::SqliteConnectString;

namespace {

// Drives the ODBC connection value directly from C++ on a database that SetUp rebuilds for each
// fixture test. Open takes a connect string and either a table name or a select statement; with an
// empty connect string it puts a new query on the connection already open. Rows are then read by
// testing IsEnd, fetching a field with GetValue, taking its text from Value and moving on with
// NextRecord. Failing calls mostly return 0 or false and leave the reason in ErrorText. Queries
// run row by row or in bulk, and both ways must give the same rows.
class OdbcTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = testing_support::TestTempDir() / "samples.db";
        // A file left by an earlier run would make CREATE TABLE fail.
        std::filesystem::remove(path);
        ExecuteOnDatabase(path,
                          {
                              "CREATE TABLE Samples (Id INTEGER, Name VARCHAR(20), Score REAL, Taken DATE, "
                              "Amount DECIMAL(10,2), Note TEXT)",
                              "INSERT INTO Samples VALUES (1, 'alpha', 1.5, '2001-02-03', 10.25, NULL)",
                              "INSERT INTO Samples VALUES (2, 'beta', NULL, NULL, NULL, 'b')",
                              "INSERT INTO Samples VALUES (3, 'ga''mma', -2.0, NULL, 3, 'c')",
                              "CREATE VIEW Better AS SELECT Id FROM Samples WHERE Score > 0",
                          });
        connect = SqliteConnectString(path);
    }

    // All rows of the current query, read field by field while the end test says no.
    static std::vector<std::vector<std::string>> ReadAll(Tvql_internal_odbc& db) {
        std::vector<std::vector<std::string>> rows;
        while (!db.IsEnd()) {
            std::vector<std::string> row;
            // Fields count from 0 here, while the script functions count them from 1.
            for (int f = 0; f < db.FieldCount(); ++f) {
                // A fatal ASSERT cannot be used in a function that returns a value, so a failed
                // read is recorded and the loop goes on.
                EXPECT_EQ(db.GetValue(f), 1) << db.ErrorText();
                row.push_back(db.Value());
            }
            rows.push_back(row);
            // A failed move need not bring the end nearer, so without this exit the loop might
            // never finish.
            if (db.NextRecord() != 1) break;
        }
        return rows;
    }

    std::filesystem::path path;
    std::string connect;
};

TEST_F(OdbcTest, ConnectionWithoutQueryHasNoFieldsAndNoRows) {
    Tvql_internal_odbc db;
    {
        // The guard lives only to the end of this block, so it covers the opening and nothing
        // after it.
        const testing_support::DriverManagerLeaksIgnored ignored;
        ASSERT_TRUE(db.Open(testing_support::SqliteDsnConnectString(path), "")) << db.ErrorText();
    }
    EXPECT_TRUE(db.IsConnected());
    EXPECT_EQ(db.FieldCount(), 0);
    EXPECT_EQ(db.IsEnd(), 1);
    EXPECT_EQ(db.NextRecord(), 0);
    EXPECT_EQ(db.GetValue(0), 0);
    // The completed connect string carries the framework prefix and what the driver manager filled in.
    EXPECT_EQ(db.ConnectString().rfind("ODBC;", 0), 0u);
    EXPECT_NE(db.ConnectString().find(path.string()), std::string::npos);
}

TEST_F(OdbcTest, RowsAreVisitedOnceInOrderAndNullReadsEmpty) {
    for (const bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "bulk" : "row by row");
        Tvql_internal_odbc db;
        ASSERT_TRUE(db.Open(connect, "select Id, Name, Score, Note from Samples order by Id", bulk, 64))
            << db.ErrorText();
        ASSERT_EQ(db.FieldCount(), 4);
        EXPECT_EQ(db.FieldName(1), "Name");
        const auto rows = ReadAll(db);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "alpha", "1.5", ""}));
        EXPECT_EQ(rows[1][2], "");
        EXPECT_EQ(rows[2][1], "ga'mma");
        EXPECT_EQ(db.IsEnd(), 1);
        // Past the end nothing more is read and the reason is kept.
        EXPECT_EQ(db.GetValue(0), 0);
        // The failed read also empties the value, so a caller that overlooks the 0 does not get
        // the last row's text again.
        EXPECT_EQ(db.Value(), "");
        EXPECT_EQ(db.ErrorText(), "ODBC error: end of record set is reached");
        EXPECT_EQ(db.NextRecord(), 0);
    }
}

TEST_F(OdbcTest, EmptyResultRunsNoLoop) {
    for (const bool bulk : {false, true}) {
        Tvql_internal_odbc db;
        ASSERT_TRUE(db.Open(connect, "SELECT * FROM Samples WHERE Id > 100", bulk, 16)) << db.ErrorText();
        // The fields are known from the query itself, even when it yields no row.
        EXPECT_EQ(db.FieldCount(), 6);
        EXPECT_EQ(db.IsEnd(), 1);
        EXPECT_TRUE(ReadAll(db).empty());
    }
}

TEST_F(OdbcTest, BulkRowsetsCoverMoreRowsThanOneFetch) {
    std::vector<std::string> inserts = {"CREATE TABLE Many (N INTEGER, T TEXT)"};
    // Two full rowsets and seven rows more make the reading cross a rowset border twice and end in
    // a partly filled one.
    const int n = static_cast<int>(quon::Tvql_internal_recordset::kRowsetSize) * 2 + 7;
    for (int i = 0; i < n; ++i)
        inserts.push_back("INSERT INTO Many VALUES (" + std::to_string(i) +
                          (i % 5 == 0 ? ", NULL)" : ", 'x')"));
    ExecuteOnDatabase(path, inserts);

    Tvql_internal_odbc db;
    ASSERT_TRUE(db.Open(connect, "SELECT N, T FROM Many ORDER BY N", true, 8)) << db.ErrorText();
    std::vector<const char*> values;
    int seen = 0;
    while (!db.IsEnd()) {
        db.CurrentRowValues(values);
        ASSERT_EQ(values.size(), 2u);
        // The running number shows that no row is lost or repeated where one rowset gives way to
        // the next.
        EXPECT_EQ(std::string(values[0]), std::to_string(seen));
        // A NULL value is the empty text, never the text of an earlier row.
        EXPECT_EQ(std::string(values[1]), seen % 5 == 0 ? "" : "x");
        ++seen;
        // The step from the last row to the end still counts as a success; only a further call
        // would return 0.
        ASSERT_EQ(db.NextRecord(), 1);
    }
    EXPECT_EQ(seen, n);
    // Past the end this method throws, where GetValue returns 0.
    EXPECT_THROW(db.CurrentRowValues(values), KError);
}

TEST_F(OdbcTest, BulkValuesAreCutToTheirWidth) {
    Tvql_internal_odbc db;
    ASSERT_TRUE(db.Open(connect, "SELECT Name FROM Samples WHERE Id = 1", true, 4)) << db.ErrorText();
    ASSERT_EQ(db.GetValue(0), 1);
    // The width of 4 includes the closing zero, so three characters of \"alpha\" remain. The cut
    // is no error: GetValue returned 1.
    EXPECT_EQ(db.Value(), "alp");
}

TEST_F(OdbcTest, LongValuesReadWholeUpToTheBuffer) {
    const std::string medium(10000, 'm');
    // SQLite's own printf builds the 250000 characters, which keeps the INSERT text short.
    ExecuteOnDatabase(path, {"CREATE TABLE Long (T TEXT)", "INSERT INTO Long VALUES ('" + medium + "')",
                             "INSERT INTO Long VALUES (printf('%.*c', 250000, 'z'))"});
    Tvql_internal_odbc db;
    ASSERT_TRUE(db.Open(connect, "Long")) << db.ErrorText();
    ASSERT_EQ(db.GetValue(0), 1);
    EXPECT_EQ(db.Value(), medium);
    ASSERT_EQ(db.NextRecord(), 1);
    ASSERT_EQ(db.GetValue(0), 1);
    // The longer value is cut to 199999 characters, and GetValue still reports 1 for it.
    EXPECT_EQ(db.Value(), std::string(199999, 'z'));
}

TEST_F(OdbcTest, StatementTextFromTableText) {
    const struct {
        const char* table;
        const char* sql;
    } cases[] = {
        {"select Id from Samples", "select Id from Samples"},
        {"SeLeCt Id from Samples", "SeLeCt Id from Samples"},
        {"Samples", "SELECT * FROM Samples"},
        {"SELECTION", "SELECT * FROM SELECTION"},
        {"\"Genes\"", "SELECT * FROM \"Genes\""},
    };
    // A text that starts with the word select, in any case, is kept as it is. \"SELECTION\" only
    // begins with the same letters and is taken as a table name. Names go into the statement
    // unchanged, so any quotes must already be there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(Tvql_internal_odbc::SqlTextFor(c.table), c.sql);
    }
    Tvql_internal_odbc db;
    ASSERT_TRUE(db.Open(connect, "Samples")) << db.ErrorText();
    EXPECT_EQ(db.FieldCount(), 6);
}

TEST_F(OdbcTest, SecondOpenWithConnectionIsRefusedButQueryMayBeReplaced) {
    Tvql_internal_odbc db;
    ASSERT_TRUE(db.Open(connect, "SELECT Name FROM Samples ORDER BY Id"));
    // Kept to show below that replacing the query leaves the table list as it was.
    const int tables = db.TableCount();
    EXPECT_FALSE(db.Open(connect, "SELECT Id FROM Samples"));
    EXPECT_EQ(db.ErrorText(), "Connection is already opened");
    // The refused open changed only the stored texts: the first query still reads.
    ASSERT_EQ(db.GetValue(0), 1);
    EXPECT_EQ(db.Value(), "alpha");

    // The descending order puts Id 3 first, so the value read below can come only from the new
    // query. Success also clears the text of the refused open.
    ASSERT_TRUE(db.Open("", "SELECT Id FROM Samples ORDER BY Id DESC")) << db.ErrorText();
    EXPECT_EQ(db.ErrorText(), "");
    ASSERT_EQ(db.GetValue(0), 1);
    EXPECT_EQ(db.Value(), "3");
    EXPECT_EQ(db.TableCount(), tables);
}

TEST_F(OdbcTest, FailuresKeepTheirTextsAndTheRightState) {
    {
        Tvql_internal_odbc db;
        EXPECT_FALSE(db.Open("DRIVER={No Such Driver};Database=x", "Samples"));
        EXPECT_FALSE(db.IsConnected());
        EXPECT_EQ(db.ErrorText().rfind("ODBC error: ", 0), 0u) << db.ErrorText();
        // The texts are stored even though the connection failed, so they can still be shown with
        // the error.
        EXPECT_EQ(db.ConnectionText(), "DRIVER={No Such Driver};Database=x");
        EXPECT_EQ(db.TableText(), "Samples");
    }
    {
        // A query the database refuses leaves the connection open without a query.
        Tvql_internal_odbc db;
        EXPECT_FALSE(db.Open(connect, "NoSuchTable"));
        EXPECT_EQ(db.ErrorText().rfind("ODBC error: ", 0), 0u);
        EXPECT_NE(db.ErrorText().find("NoSuchTable"), std::string::npos) << db.ErrorText();
        EXPECT_TRUE(db.IsConnected());
        EXPECT_FALSE(db.HasQuery());
        EXPECT_EQ(db.IsEnd(), 1);
        // The retry passes an empty connect string because the connection survived; the full one
        // would be refused as already opened.
        EXPECT_TRUE(db.Open("", "Samples")) << db.ErrorText();
    }
}

TEST_F(OdbcTest, TableListHoldsQuotedTablesAndViews) {
    ExecuteOnDatabase(path, {"CREATE TABLE \"Odd\"\"Name\" (x INTEGER)"});
    Tvql_internal_odbc db;
    ASSERT_TRUE(db.Open(connect, ""));
    std::vector<std::string> names;
    // Table numbers run from 1 to TableCount, unlike field numbers; a number on either side of
    // that range gives an empty text, as checked below.
    for (int i = 1; i <= db.TableCount(); ++i)
        names.push_back(db.TableName(i));
    // The two tables, Samples and the odd one, and the view Better.
    EXPECT_EQ(names.size(), 3u);
    EXPECT_NE(std::find(names.begin(), names.end(), "\"Samples\""), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "\"Better\""), names.end());
    // A quote inside a name is doubled, so the name cannot end the identifier early.
    EXPECT_NE(std::find(names.begin(), names.end(), "\"Odd\"\"Name\""), names.end());
    EXPECT_EQ(db.TableName(0), "");
    EXPECT_EQ(db.TableName(db.TableCount() + 1), "");
    // The listed names are usable as they stand.
    EXPECT_TRUE(db.Open("", "\"Odd\"\"Name\"")) << db.ErrorText();
    // Each part is quoted by itself and the dot stays outside; quotes around the whole would make
    // it a single name containing a dot.
    EXPECT_EQ(quon::CTables::QuotedName("dbo", "Genes"), "\"dbo\".\"Genes\"");
}

TEST_F(OdbcTest, FieldInfoNamesTypes) {
    Tvql_internal_odbc db;
    // The starting texts show that a failed call empties both outputs.
    std::string name = "x", type = "y";
    EXPECT_EQ(db.FieldInfo(0, name, type), 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(type, "");
    ASSERT_TRUE(db.Open(connect, "SELECT Id, Name, Score, Taken FROM Samples"));
    EXPECT_EQ(db.FieldInfo(-1, name, type), 0);
    EXPECT_EQ(db.FieldInfo(4, name, type), 0);
    const struct {
        int index;
        const char* name;
        const char* type;
    } cases[] = {{0, "Id", "integer"}, {1, "Name", "string"}, {2, "Score", "float"}, {3, "Taken", ""}};
    // The date column returns 1 with an empty type: the field exists but has no type name. Callers
    // must judge failure by the result, not by the empty text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db.FieldInfo(c.index, name, type), 1);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(type, c.type);
    }
    // The codes as the driver may report them: character, exact, approximate, and all the rest.
    const struct {
        int code;
        const char* type;
    } codes[] = {{1, "string"},  {12, "string"}, {-1, "string"}, {2, "integer"}, {3, "integer"},
                 {4, "integer"}, {5, "integer"}, {6, "float"},   {7, "float"},   {8, "float"},
                 {91, ""},       {93, ""},       {-7, ""},       {-4, ""},       {-5, ""}};
    // The sign of a code decides nothing: -1 is a string, while -4, -5 and -7 have no type name.
    for (const auto& c : codes) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Tvql_internal_odbc::TypeText(c.code), c.type);
    }
}

TEST_F(OdbcTest, BoundParametersNeverBecomeStatementText) {
    ExecuteOnDatabase(path, {"INSERT INTO Samples (Id, Name) VALUES (4, 'x''); DROP TABLE Samples; --')"});
    Tvql_internal_odbc db;
    // The parameters fill the question marks in order. The first equals the name stored in row 4,
    // where the doubled quote of the INSERT became a single one.
    const std::vector<std::string> params = {"x'); DROP TABLE Samples; --", "2"};
    ASSERT_TRUE(
        db.Open(connect, "SELECT Id FROM Samples WHERE Name = ? OR Id = ? ORDER BY Id", false, 0, params))
        << db.ErrorText();
    const auto rows = ReadAll(db);
    // Row 4 matches by its whole name and row 2 by its Id, which was passed as text. Pasted into
    // the statement, the quote in the name would have ended the literal early.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "2");
    EXPECT_EQ(rows[1][0], "4");
    ASSERT_TRUE(db.Open("", "SELECT COUNT(*) FROM Samples"));
    ASSERT_EQ(db.GetValue(0), 1);
    // Three rows from SetUp and the one added here: the table is still there and complete.
    EXPECT_EQ(db.Value(), "4");
}

TEST_F(OdbcTest, TransactionsCommitAndRollBack) {
    Tvql_internal_odbc closed;
    // Without a connection these calls return 0 and do not throw.
    EXPECT_EQ(closed.BeginTrans(), 0);
    EXPECT_EQ(closed.CommitTrans(), 0);
    EXPECT_EQ(closed.ExecuteSql("DELETE FROM Samples"), 0);

    Tvql_internal_odbc db;
    ASSERT_TRUE(db.Open(connect, ""));
    ASSERT_EQ(db.BeginTrans(), 1);
    ASSERT_EQ(db.ExecuteSql("INSERT INTO Samples (Id) VALUES (10)"), 1);
    ASSERT_EQ(db.Rollback(), 1);
    // The rollback ended the first transaction, so the second insert needs one of its own.
    ASSERT_EQ(db.BeginTrans(), 1);
    ASSERT_EQ(db.ExecuteSql("INSERT INTO Samples (Id) VALUES (11)"), 1);
    ASSERT_EQ(db.CommitTrans(), 1);
    EXPECT_EQ(db.ExecuteSql("INSERT INTO Nowhere VALUES (1)"), 0);
    EXPECT_EQ(db.ErrorText().rfind("ODBC error: ", 0), 0u);
    // The limit leaves out rows 1 to 3 of SetUp. Row 10 was rolled back, so only 11 can appear.
    ASSERT_TRUE(db.Open("", "SELECT Id FROM Samples WHERE Id >= 10"));
    const auto rows = ReadAll(db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "11");
}

TEST_F(OdbcTest, CloseAndPrint) {
    Tvql_internal_odbc db;
    EXPECT_EQ(db.Close(), 0);
    EXPECT_EQ(db.ErrorText(), "Connection is not opened");
    std::ostringstream notOpened;
    db.Print(notOpened);
    // The last error is printed straight after the brackets, with nothing between them.
    EXPECT_EQ(notOpened.str(), "ODBC ()Connection is not opened");

    ASSERT_TRUE(db.Open(connect, "Samples"));
    std::ostringstream open;
    db.Print(open);
    // The connect string is printed as it was given to Open, not in the completed form that
    // ConnectString returns.
    EXPECT_EQ(open.str(), "ODBC " + connect + "(Samples)");
    EXPECT_EQ(db.Close(), 1);
    EXPECT_FALSE(db.IsConnected());
    std::ostringstream closed;
    db.Print(closed);
    // Closing drops the stored texts as well as the connection, whereas a failed open keeps them.
    EXPECT_EQ(closed.str(), "ODBC ()");
}

TEST(OdbcPasswordTest, PasswordsPrintAsAsterisks) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"DSN=Expr;UID=me;PWD=secret", "DSN=Expr;UID=me;PWD=******"},
        {"DSN=Expr;pwd=ab;UID=me;", "DSN=Expr;pwd=**;UID=me;"},
        {"DSN=Expr;PWD={a;b}};c};UID=me", "DSN=Expr;PWD=*********;UID=me"},
        {"DSN=Expr", "DSN=Expr"},
        {"PASSWORD=x;PWDX=y", "PASSWORD=x;PWDX=y"},
        {"", ""},
    };
    // One asterisk stands for each character of the value, so \"secret\" gives six, and the key is
    // found in any case. In braces a semicolon does not end the value and }} is a brace within it:
    // {a;b}};c} is masked as nine characters, braces included. PWDX stays as it is because the
    // whole key must match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Tvql_internal_odbc::MaskPassword(c.in), c.out);
    }
}

} // namespace
