// Test helper: SQLite databases reached through the real ODBC driver manager, with driver and data-source
// files of the test's own so that nothing of the machine's configuration is read or changed.
#pragma once

#include "foundation/sanitizers.h"

#if defined(TARVEX_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/runtime/tvql_internal_odbc.h"

namespace testing_support {

// The driver name the test configuration registers.
inline constexpr const char* kTestOdbcDriver = "Tarvex Test SQLite3";
// While it lives, the leak checker of the checked build ignores what is allocated: the driver manager
// keeps, for good, what it reads from a data source's settings, in a library it unloads afterwards.
class DriverManagerLeaksIgnored {
public:
#if defined(TARVEX_ADDRESS_SANITIZER)
    DriverManagerLeaksIgnored() { __lsan_disable(); }
    ~DriverManagerLeaksIgnored() { __lsan_enable(); }
#else
    DriverManagerLeaksIgnored() {}
#endif
    DriverManagerLeaksIgnored(const DriverManagerLeaksIgnored&) = delete;
    DriverManagerLeaksIgnored& operator=(const DriverManagerLeaksIgnored&) = delete;
};

// The data source the test configuration registers; its database is chosen in the connect string.
inline constexpr const char* kTestOdbcDsn = "TarvexTestSource";

// Writes odbcinst.ini and odbc.ini into a folder of this process and points the driver manager at them.
// Done once per process, before the first connection, since the driver manager reads them on connecting.
inline const std::filesystem::path& OdbcConfigDir() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d =
            std::filesystem::path(::testing::TempDir()) / ("tarvex-odbc-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        const std::string driver = TARVEX_SQLITE_ODBC_DRIVER;
        {
            std::ofstream ini(d / "odbcinst.ini");
            // The driver stays loaded until exit, so that the checked build can name what it leaves behind.
            ini << "[" << kTestOdbcDriver << "]\nDescription=SQLite3 for tests\nDriver=" << driver
                << "\nDontDLClose=1\n";
        }
        {
            std::ofstream ini(d / "odbc.ini");
            ini << "[" << kTestOdbcDsn << "]\nDriver=" << kTestOdbcDriver
                << "\nDatabase=" << (d / "default.db").string() << "\n";
        }
        ::setenv("ODBCSYSINI", d.string().c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
        ::setenv("ODBCINI", (d / "odbc.ini").string().c_str(), 1);
        return d;
    }();
    return dir;
}

// A connect string for the database file through the test driver; the file is made on first connection.
inline std::string SqliteConnectString(const std::filesystem::path& database) {
    OdbcConfigDir();
    return std::string("DRIVER={") + kTestOdbcDriver + "};Database=" + database.string() + ";";
}

// The same database reached through the registered data source.
inline std::string SqliteDsnConnectString(const std::filesystem::path& database) {
    OdbcConfigDir();
    return std::string("DSN=") + kTestOdbcDsn + ";Database=" + database.string() + ";";
}

// Runs the statements on the database (creating it), failing the test with the driver's text on an error.
inline void ExecuteOnDatabase(const std::filesystem::path& database,
                              const std::vector<std::string>& statements) {
    ASSERT_FALSE(std::string(TARVEX_SQLITE_ODBC_DRIVER).empty())
        << "SQLite ODBC driver (libsqliteodbc) missing";
    quon::Tvql_internal_odbc db;
    ASSERT_TRUE(db.Open(SqliteConnectString(database), "")) << db.ErrorText();
    for (const std::string& sql : statements)
        ASSERT_EQ(db.ExecuteSql(sql), 1) << sql << ": " << db.ErrorText();
    db.Close();
}

} // namespace testing_support
