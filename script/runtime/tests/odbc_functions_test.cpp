// Tests of the ODBC script functions through the real driver manager and the SQLite driver.
#include <gtest/gtest.h>

#include "script/runtime/testing/odbc_test_source.h"
#include "script/runtime/tests/library_test_support.h"

namespace {

using namespace testing_support;

// Runs script statements as text against a two-row SQLite table and compares the printed results,
// in which texts carry quotes. Constructing the environment rebuilds the database file and
// declares the script variables, and these keep their state from one Run to the next. The order of
// statements therefore matters: a connection is opened, then read or changed, then closed, and a
// failed call is followed at once by a look at the last error.
struct OdbcEnvironment : RuntimeEnvironment {
    OdbcEnvironment() {
        database = testing_support::TestTempDir() / "genes.db";
        fs::remove(database);
        testing_support::ExecuteOnDatabase(database, {
                                                         "CREATE TABLE Genes (Id INTEGER, Name VARCHAR(9), "
                                                         "Found DATE)",
                                                         "INSERT INTO Genes VALUES (1, 'abc', NULL)",
                                                         "INSERT INTO Genes VALUES (2, NULL, '2001-02-03')",
                                                     });
        // The script quotes are added here, so the tests can paste the text into a call as a
        // string literal.
        connect = "\"" + testing_support::SqliteConnectString(database) + "\"";
        Declare("ODBC db;string name;string type;string text;string rows");
    }
    fs::path database;
    std::string connect;
};

TEST(OdbcFunctionsTest, ReadsEveryRowFieldByFieldWithNullsAsEmptyTexts) {
    OdbcEnvironment env;
    ASSERT_EQ(env.Run("OdbcOpen(db, " + env.connect + ", \"Genes\")"), "1")
        << env.Run("OdbcGetLastError(db)");
    EXPECT_EQ(env.Run("OdbcGetTableCount(db)"), "1");
    // Script output writes a quote inside a text as ~\", so the name itself is \"Genes\" with its
    // quotes. Table numbers start at 1, and number 2, past the only table, gives an empty text.
    EXPECT_EQ(env.Run("OdbcGetTableName(db, 1)"), "\"~\"Genes~\"\"");
    EXPECT_EQ(env.Run("OdbcGetTableName(db, 2)"), "\"\"");
    EXPECT_EQ(env.Run("OdbcGetFieldCount(db)"), "3");
    EXPECT_EQ(env.Run("OdbcGetFieldInfo(db, 2, name, type)"), "1");
    EXPECT_EQ(env.Value<std::string>("name") + " " + env.Value<std::string>("type"), "Name string");
    // Field numbers start at 1 too. The failed call clears both variables, which still held
    // \"Name\" and \"string\" from the call before.
    EXPECT_EQ(env.Run("OdbcGetFieldInfo(db, 0, name, type)"), "0");
    EXPECT_EQ(env.Value<std::string>("name") + env.Value<std::string>("type"), "");
    // The end is tested before each read, so an empty table would run no pass. The NULL name of
    // row 2 adds nothing between \"2:\" and \";\".
    env.Run("while OdbcIsEnd(db) == 0 do { OdbcGetString(db, 1, text); rows = rows + text + \":\"; "
            "OdbcGetString(db, 2, text); rows = rows + text + \";\"; OdbcNextRecord(db); }");
    EXPECT_EQ(env.Value<std::string>("rows"), "1:abc;2:;");
    EXPECT_EQ(env.Run("OdbcGetString(db, 1, text)"), "0");
    EXPECT_EQ(env.Run("OdbcClose(db)"), "1");
    EXPECT_EQ(env.Run("db"), "ODBC ()");
    EXPECT_EQ(env.Run("OdbcClose(db)"), "0");
    EXPECT_EQ(env.Run("OdbcGetLastError(db)"), "\"Connection is not opened\"");
    EXPECT_EQ(env.Run("OdbcTransactBegin(db)"), "0");
}

TEST(OdbcFunctionsTest, BulkModeReadsTheSameRowsAndReportsTheEnd) {
    OdbcEnvironment env;
    ASSERT_EQ(env.Run("OdbcOpenBulk(db, " + env.connect + ", \"select Name from Genes order by Id\", 20)"),
              "1");
    env.Run("while OdbcIsEnd(db) == 0 do { OdbcGetString(db, 1, text); rows = rows + \"[\" + text + \"]\"; "
            "OdbcNextRecord(db); }");
    EXPECT_EQ(env.Value<std::string>("rows"), "[abc][]");
    EXPECT_EQ(env.Run("OdbcGetString(db, 1, text)"), "0");
    EXPECT_EQ(env.Run("OdbcGetLastError(db)"), "\"ODBC error: end of record set is reached\"");
}

TEST(OdbcFunctionsTest, SecondConnectionIsRefusedAndStatementsChangeTheDatabase) {
    OdbcEnvironment env;
    // An empty table text connects without a query, so there are no fields and the end is reached
    // at once.
    ASSERT_EQ(env.Run("OdbcOpen(db, " + env.connect + ", \"\")"), "1");
    EXPECT_EQ(env.Run("OdbcGetFieldCount(db)"), "0");
    EXPECT_EQ(env.Run("OdbcIsEnd(db)"), "1");
    EXPECT_EQ(env.Run("OdbcNextRecord(db)"), "0");
    EXPECT_EQ(env.Run("OdbcOpen(db, " + env.connect + ", \"Genes\")"), "0");
    EXPECT_EQ(env.Run("OdbcGetLastError(db)"), "\"Connection is already opened\"");
    EXPECT_EQ(env.Run("OdbcTransactBegin(db)"), "1");
    EXPECT_EQ(env.Run("OdbcExecSQL(db, \"DELETE FROM Genes\")"), "1");
    EXPECT_EQ(env.Run("OdbcTransactRollback(db)"), "1");
    // An empty connect string puts a query on the open connection, where a full one was refused
    // above. The rows are there again only because the rollback undid the DELETE; otherwise the
    // end test below would give 1.
    EXPECT_EQ(env.Run("OdbcOpen(db, \"\", \"Genes\")"), "1");
    EXPECT_EQ(env.Run("OdbcIsEnd(db)"), "0");
    EXPECT_EQ(env.Run("OdbcExecSQL(db, \"no such statement\")"), "0");
    EXPECT_NE(env.Run("OdbcGetLastError(db)").find("ODBC error: "), std::string::npos);

    // A program that may not reach outside the session opens nothing.
    OdbcEnvironment refused;
    refused.refuse = true;
    EXPECT_NE(refused.Error("OdbcOpen(db, " + refused.connect + ", \"Genes\")").find("refused"),
              std::string::npos);
    // The refusal is raised as a script error, not returned as 0, and leaves db without a query.
    EXPECT_EQ(refused.Run("OdbcGetFieldCount(db)"), "0");
}

} // namespace
