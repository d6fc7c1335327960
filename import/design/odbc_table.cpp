// A query's result read whole through the ODBC connection object.
#include "import/design/odbc_table.h"

#include <sql.h>
#include <sqlext.h>

#include "script/runtime/odbc_handle.h"
#include "script/runtime/tvql_internal_odbc.h"

namespace import {

// Runs a query and copies its result into memory as text, or lists the known data sources. This
// reader works on the caller's connection and leaves it open, while the overload without one lends
// it a local connection and closes that. When the query does not open, `ok` stays false and
// `error` is never empty.
OdbcTable ReadOdbcTable(quon::Tvql_internal_odbc& db, const std::string& connection, const std::string& statement,
                        long maxRecords) {
    OdbcTable table;
    if (!db.Open(db.IsConnected() ? std::string() : connection, statement)) {
        table.error = db.ErrorText();
        if (table.error.empty()) table.error = "Unable to open the ODBC connection";
        return table;
    }
    table.ok = true;
    const int fields = db.FieldCount();
    for (int i = 0; i < fields; ++i)
        table.names.push_back(db.FieldName(i));
    // The count is tested before the end of the data, so a limit of 0 gives the field names
    // without records, and `ok` is still true.
    for (long n = 0; (maxRecords < 0 || n < maxRecords) && !db.IsEnd(); ++n) {
        std::vector<std::string> record;
        record.reserve(static_cast<std::size_t>(fields));
        for (int i = 0; i < fields; ++i) {
            // GetValue selects the field whose text Value then returns, so the two calls must stay
            // paired.
            db.GetValue(i);
            record.push_back(db.Value());
        }
        table.records.push_back(std::move(record));
        if (!db.NextRecord()) break;
    }
    return table;
}

OdbcTable ReadOdbcTable(const std::string& connection, const std::string& statement, long maxRecords) {
    quon::Tvql_internal_odbc db;
    OdbcTable table = ReadOdbcTable(db, connection, statement, maxRecords);
    db.Close();
    return table;
}

std::vector<std::string> OdbcDataSources() {
    std::vector<std::string> names;
    try {
        quon::OdbcEnvironment environment;
        environment.Allocate(SQL_NULL_HANDLE);
        // ODBC demands that the version be set before the environment is used further;
        // SQLDataSources would fail without it.
        SQLSetEnvAttr(environment.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        // The constant does not count the terminating zero, hence the extra character.
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
        SQLCHAR description[256];
        SQLSMALLINT nameLength = 0, descriptionLength = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        while (quon::OdbcSucceeded(SQLDataSources(environment.Get(), direction, name, sizeof name, &nameLength,
                                            description, sizeof description, &descriptionLength))) {
            names.emplace_back(reinterpret_cast<const char*>(name));
            // The first call starts the list and later ones must continue it; repeating
            // SQL_FETCH_FIRST would return the same name endlessly.
            direction = SQL_FETCH_NEXT;
        }
    } catch (const quon::OdbcException&) {
        // Without a driver manager there is nothing to choose from.
    }
    return names;
}

} // namespace import
