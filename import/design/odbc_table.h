// A query's result read whole through the ODBC connection object, as the design dialogs list tables.
#pragma once

#include <string>
#include <vector>

namespace quon {
class Tvql_internal_odbc;
}

namespace import {

struct OdbcTable {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> records;
    // The connection object's error text when the query did not open.
    std::string error;
    bool ok = false;
};

// Opens the connection when it is not open (a connect string on an open connection only replaces the
// query), runs the table or statement and reads at most `maxRecords` records (all when negative).
OdbcTable ReadOdbcTable(quon::Tvql_internal_odbc& db, const std::string& connection,
                        const std::string& statement, long maxRecords = -1);
// The same on a connection of its own, closed afterwards.
OdbcTable ReadOdbcTable(const std::string& connection, const std::string& statement, long maxRecords = -1);

// The data sources the driver manager knows (user and system), by name.
std::vector<std::string> OdbcDataSources();

} // namespace import
