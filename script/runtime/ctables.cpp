// The catalogue of a connection read with SQLTables.
#include "script/runtime/ctables.h"

#include <sqlext.h>

#include "script/runtime/odbc_handle.h"
#include "script/runtime/sql_quoting.h"

namespace quon {

// An owner of dbo and a table of Orders give "dbo"."Orders". Each part is quoted by itself, so a
// dot within a name stays inside its quotes and isn't read as the separator.
std::string CTables::QuotedName(std::string_view owner, std::string_view table) {
    if (owner.empty()) return QuoteSqlIdentifier(table);
    return QuoteSqlIdentifier(owner) + "." + QuoteSqlIdentifier(table);
}

// The range test comes before the cast because number 0 would otherwise wrap to a huge index.
std::string CTables::Name(int number) const {
    if (number < 1 || number > Count()) return {};
    return names_[static_cast<std::size_t>(number - 1)];
}

namespace {

// A text column of the catalogue; NULL and overlong values read as far as they go.
std::string ColumnText(const char* buffer, SQLLEN length) {
    if (length == SQL_NULL_DATA || length < 0) return {};
    // The text ends at the terminator in the buffer, not at length, because ODBC reports the full
    // length of a value it had to cut. A name of 300 characters therefore yields its first 255.
    return std::string(buffer);
}

} // namespace

void CTables::Open(SQLHDBC connection) {
    names_.clear();
    OdbcStatement statement;
    statement.Allocate(connection);
    SQLHSTMT stmt = statement.Get();
    SQLRETURN rc;
    // In asynchronous mode the same call is repeated until the driver stops answering
    // SQL_STILL_EXECUTING.
    do {
        rc = SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    } while (rc == SQL_STILL_EXECUTING);
    CheckOdbc(rc, SQL_HANDLE_STMT, stmt, "SQLTables");

    constexpr SQLLEN kWidth = 256;
    // SQLFetch writes into these bound variables, so they have to stay in scope until the loop
    // ends.
    char owner[kWidth] = {}, table[kWidth] = {}, type[kWidth] = {};
    SQLLEN ownerLength = 0, tableLength = 0, typeLength = 0;
    CheckOdbc(SQLBindCol(stmt, 2, SQL_C_CHAR, owner, kWidth, &ownerLength), SQL_HANDLE_STMT, stmt,
              "SQLBindCol");
    CheckOdbc(SQLBindCol(stmt, 3, SQL_C_CHAR, table, kWidth, &tableLength), SQL_HANDLE_STMT, stmt,
              "SQLBindCol");
    CheckOdbc(SQLBindCol(stmt, 4, SQL_C_CHAR, type, kWidth, &typeLength), SQL_HANDLE_STMT, stmt,
              "SQLBindCol");
    for (;;) {
        rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA) break;
        CheckOdbc(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
        const std::string kind = ColumnText(type, typeLength);
        // System tables, synonyms and the like are not offered.
        if (kind != "TABLE" && kind != "VIEW") continue;
        // Once the list is full, the remaining rows are still fetched but dropped.
        if (names_.size() < kMaxNames)
            names_.push_back(QuotedName(ColumnText(owner, ownerLength), ColumnText(table, tableLength)));
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
}

} // namespace quon
