// The ODBC connection value: opening connections and queries, reading rows as text, SQL and transactions.
#include "script/runtime/tvql_internal_odbc.h"

#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ostream>

#include "script/core/error.h"

namespace quon {

namespace {

// Holds one ODBC connection and at most one query on it, and hands out the current row as text.
// Open connects if needed, loads the table list and starts the query; callers then alternate
// IsEnd, GetValue and NextRecord until the end. In bulk mode rows come in blocks, with currentRow_
// as the position in a block of rowsInRowset_ rows; otherwise the recordset keeps the position.
// Driver failures mostly end as a false or 0 result, often with a text in errorText_, whereas
// CurrentRowValues throws. Queries must be released before their connection.
constexpr const char* kAlreadyOpened = "Connection is already opened";
constexpr const char* kUnableToOpen = "Unable to open the ODBC connection";
constexpr const char* kNotOpened = "Connection is not opened";
constexpr const char* kEndReached = "ODBC error: end of record set is reached";
constexpr const char* kRowFailed = "ODBC error: the driver could not deliver the current row";
constexpr const char* kOdbcError = "ODBC error: ";

// Compares byte by byte without regard to case; an empty prefix matches any text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Returns a view into the caller's text, empty if there is nothing but white space.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Stored connect strings may carry the framework's "ODBC;" prefix, which the driver manager does not know.
std::string_view WithoutOdbcPrefix(std::string_view connection) {
    // "ODBC;DSN=x" becomes "DSN=x"; the prefix is recognised in any case.
    return StartsWithNoCase(connection, "ODBC;") ? connection.substr(5) : connection;
}

} // namespace

Tvql_internal_odbc::Tvql_internal_odbc() {
    // Reserved once so that GetValue can refill the same buffer for field after field.
    value_.reserve(kValueBufferSize);
}

Tvql_internal_odbc::~Tvql_internal_odbc() {
    // Statements belong to the connection and must be gone before it is disconnected.
    ReleaseQuery();
    ReleaseConnection();
}

// Only SELECT followed by a blank at the very start, in any case, marks a query. Other text is
// taken as a table name: "Orders" becomes "SELECT * FROM Orders".
std::string Tvql_internal_odbc::SqlTextFor(std::string_view table) {
    if (StartsWithNoCase(table, "SELECT ")) return std::string(table);
    return "SELECT * FROM " + std::string(table);
}

// Walks through the attributes and copies each one, replacing the value of PWD by asterisks of
// equal number: "DSN=db;PWD=abc" gives "DSN=db;PWD=***".
std::string Tvql_internal_odbc::MaskPassword(std::string_view connection) {
    std::string out;
    out.reserve(connection.size());
    std::size_t p = 0;
    while (p < connection.size()) {
        const std::size_t eq = connection.find('=', p);
        const std::size_t semi = connection.find(';', p);
        // In "ODBC;DSN=x" the separator at 4 comes before the equals sign at 8, so "ODBC;" is
        // copied and the walk goes on at 5.
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            // An attribute without a value: copied up to and with its separator.
            const std::size_t end = semi == std::string_view::npos ? connection.size() : semi + 1;
            out.append(connection.substr(p, end - p));
            p = end;
            continue;
        }
        // Trimmed for the comparison alone; the output keeps the blanks around the name.
        const std::string_view key = Trim(connection.substr(p, eq - p));
        out.append(connection.substr(p, eq + 1 - p));
        // A braced value may hold separators; "}}" stands for one brace inside it.
        std::size_t end = eq + 1;
        if (end < connection.size() && connection[end] == '{') {
            ++end;
            // For "{a}}b;c}" the doubled brace is skipped, the separator is passed over and the
            // last brace ends the value, so all eight characters count. Without a closing brace
            // the value runs to the end of the string.
            while (end < connection.size()) {
                if (connection[end] == '}') {
                    if (end + 1 < connection.size() && connection[end + 1] == '}') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
            // The minimum turns "not found" into the end of the string. Text between the closing
            // brace and the separator still belongs to the value.
            end = std::min(connection.find(';', end), connection.size());
        } else {
            end = std::min(connection.find(';', eq + 1), connection.size());
        }
        const std::string_view value = connection.substr(eq + 1, end - eq - 1);
        if (EqualsNoCase(key, "PWD"))
            out.append(value.size(), '*');
        else
            out.append(value);
        if (end < connection.size()) out += ';';
        // After a last value without separator this lies one past the size, which ends the loop.
        p = end + 1;
    }
    return out;
}

void Tvql_internal_odbc::Connect(const std::string& connection) {
    environment_.Allocate(SQL_NULL_HANDLE);
    // The version has to be set before a connection handle is allocated from the environment; the
    // driver manager rejects the other order.
    CheckOdbc(SQLSetEnvAttr(environment_.Get(), SQL_ATTR_ODBC_VERSION,
                            reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, environment_.Get(), "SQLSetEnvAttr");
    connection_.Allocate(environment_.Get());
    const std::string_view text = WithoutOdbcPrefix(connection);
    // The ODBC call takes a pointer to non-const characters, so it gets a writable, terminated
    // copy.
    std::vector<SQLCHAR> in(text.begin(), text.end());
    in.push_back(0);
    std::vector<SQLCHAR> out(4096);
    SQLSMALLINT outLength = 0;
    // There is no window to ask the user for missing attributes: an incomplete string fails.
    const SQLRETURN rc =
        SQLDriverConnect(connection_.Get(), nullptr, in.data(), static_cast<SQLSMALLINT>(text.size()),
                         out.data(), static_cast<SQLSMALLINT>(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    if (!OdbcSucceeded(rc)) {
        // The diagnostics live in the connection handle and must be fetched before it is reset.
        // The connection is then released ahead of its environment.
        std::string diagnostics = OdbcDiagnostics(SQL_HANDLE_DBC, connection_.Get());
        connection_.Reset();
        environment_.Reset();
        throw OdbcException(diagnostics);
    }
    // The driver reports the full length even if it had to cut the text, so the length is limited
    // to the 4095 characters the buffer can hold; a negative one counts as 0.
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(outLength, 0)), out.size() - 1);
    completedConnection_ = "ODBC;" + std::string(reinterpret_cast<const char*>(out.data()), n);
}

// Disconnects before freeing the handle, then frees the environment. Also used after a failed
// Connect, when the connection handle may not exist. The flag is reset because a new connection
// starts with automatic commit on.
void Tvql_internal_odbc::ReleaseConnection() {
    if (connection_) {
        SQLDisconnect(connection_.Get());
        connection_.Reset();
    }
    environment_.Reset();
    autoCommitOff_ = false;
    completedConnection_.clear();
}

// Drops the query together with everything derived from it, so no field names or row positions of
// an old query survive.
void Tvql_internal_odbc::ReleaseQuery() {
    query_.reset();
    fieldNames_.clear();
    fieldTypes_.clear();
    rowsInRowset_ = 0;
    currentRow_ = 0;
}

bool Tvql_internal_odbc::Open(std::string_view connection, std::string_view table, bool bulk, int maxLength) {
    return Open(connection, table, bulk, maxLength, {});
}

bool Tvql_internal_odbc::Open(std::string_view connection, std::string_view table, bool bulk, int maxLength,
                              std::span<const std::string> parameters) {
    connectionText_ = connection;
    tableText_ = table;
    errorText_.clear();
    // An open connection is reused by passing an empty connection text: Open("DSN=a", "") connects
    // and Open("", "Orders") then queries. A second non-empty text is refused, and a running query
    // stays as it is.
    if (IsConnected() && !connection.empty()) {
        errorText_ = kAlreadyOpened;
        return false;
    }
    if (!IsConnected()) {
        try {
            Connect(connectionText_);
        } catch (const OdbcException& e) {
            // Connect may have failed after allocating some handles, so whatever exists is
            // released here.
            ReleaseConnection();
            const std::string text = e.what();
            errorText_ = text.empty() ? std::string(kUnableToOpen) : kOdbcError + text;
            return false;
        }
        try {
            catalogue_.Open(connection_.Get());
        } catch (const OdbcException& e) {
            // The connection itself stands; only its table list is missing.
            catalogue_.Clear();
            errorText_ = kOdbcError + std::string(e.what());
            return false;
        }
    }
    // The old query goes before the new one is tried, so it is lost even if the new one fails.
    // With an empty table name the call just ends the query and keeps the connection.
    ReleaseQuery();
    bulk_ = bulk;
    if (table.empty()) return true;

    // Kept in a local pointer until it has opened, so that a failure leaves no half-opened query
    // behind. The length limit applies to bulk mode only.
    auto query = std::make_unique<Tvql_internal_recordset>(connection_.Get(), bulk ? maxLength : 0);
    try {
        query->Open(SqlTextFor(table), bulk, parameters);
    } catch (const OdbcException& e) {
        errorText_ = kOdbcError + std::string(e.what());
        return false;
    }
    query_ = std::move(query);
    if (bulk_) TakeRowset();
    // Names and types are stored once per query; field counts and index checks rely on these
    // lists.
    for (int c = 0; c < query_->ColumnCount(); ++c) {
        fieldNames_.push_back(query_->ColumnName(c));
        fieldTypes_.push_back(query_->ColumnType(c));
    }
    return true;
}

// Starts at row 0 of a new block. An empty block sets the row to 1 with a row count of 0, which
// places it past the end.
void Tvql_internal_odbc::TakeRowset() {
    rowsInRowset_ = static_cast<long>(query_->RowsFetched());
    currentRow_ = rowsInRowset_ == 0 ? rowsInRowset_ + 1 : 0;
}

int Tvql_internal_odbc::Close() {
    connectionText_.clear();
    tableText_.clear();
    errorText_.clear();
    if (!IsConnected()) {
        errorText_ = kNotOpened;
        return 0;
    }
    ReleaseQuery();
    ReleaseConnection();
    catalogue_.Clear();
    return 1;
}

int Tvql_internal_odbc::TableCount() const {
    return IsConnected() ? catalogue_.Count() : 0;
}

std::string Tvql_internal_odbc::TableName(int number) const {
    return IsConnected() ? catalogue_.Name(number) : std::string();
}

// Gives 0 as well when the connection is open without a query, as the name list is then empty.
int Tvql_internal_odbc::FieldCount() const {
    return IsConnected() ? static_cast<int>(fieldNames_.size()) : 0;
}

// Types outside these three groups, such as dates, give an empty text.
std::string Tvql_internal_odbc::TypeText(int sqlType) {
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        return "string";
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
        return "integer";
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
        return "float";
    default:
        return {};
    }
}

int Tvql_internal_odbc::FieldInfo(int index, std::string& name, std::string& type) const {
    // Cleared first so that a failed call does not leave names from an earlier one. The index
    // counts from 0, and a result of 1 may still come with an empty type.
    name.clear();
    type.clear();
    if (!IsConnected() || index < 0 || index >= static_cast<int>(fieldNames_.size())) return 0;
    name = fieldNames_[static_cast<std::size_t>(index)];
    type = TypeText(fieldTypes_[static_cast<std::size_t>(index)]);
    return 1;
}

int Tvql_internal_odbc::NextRecord() {
    if (!IsConnected() || !query_) return 0;
    try {
        if (!bulk_) {
            // The end is tested before moving. Stepping off the last row therefore still returns
            // 1; IsEnd reports the end, and the next call fails.
            if (query_->IsEOF()) {
                errorText_ = kEndReached;
                return 0;
            }
            query_->MoveNext();
            return 1;
        }
        if (AtEndOfRowset()) {
            errorText_ = kEndReached;
            return 0;
        }
        // With 3 rows the position goes 0, 1, 2; the next step reaches 3, fetches another block
        // and starts again at its row 0. If that block is empty the result is still 1 and IsEnd
        // tells the end.
        if (++currentRow_ >= rowsInRowset_) {
            query_->MoveNext();
            TakeRowset();
        }
        return 1;
    } catch (const OdbcException& e) {
        errorText_ = kOdbcError + std::string(e.what());
        return 0;
    }
}

int Tvql_internal_odbc::IsEnd() const {
    // Having no query counts as the end, so a reading loop is not entered.
    if (!IsConnected() || !query_) return 1;
    if (bulk_) return AtEndOfRowset() ? 1 : 0;
    return query_->IsEOF() ? 1 : 0;
}

// Leaves the text in value_, which is emptied first. A wrong index or missing query gives 0
// without an error text; the end of the data and a failed row set one.
int Tvql_internal_odbc::GetValue(int index) {
    value_.clear();
    if (!IsConnected() || !query_ || index < 0 || index >= static_cast<int>(fieldNames_.size())) return 0;
    if (!bulk_) {
        if (query_->IsEOF()) {
            errorText_ = kEndReached;
            return 0;
        }
        value_ = query_->FieldText(index);
        return 1;
    }
    if (AtEndOfRowset()) {
        errorText_ = kEndReached;
        return 0;
    }
    const SQLULEN row = static_cast<SQLULEN>(currentRow_);
    if (query_->BulkRowFailed(row)) {
        errorText_ = kRowFailed;
        return 0;
    }
    const char* text = query_->BulkText(row, index);
    // A null pointer leaves the value empty and still counts as success. The length search stops
    // at the smaller of the two limits, so it does not depend on a terminator within them.
    if (text) value_.assign(text, strnlen(text, std::min<std::size_t>(kMaxBulkCopy, query_->MaxLength())));
    return 1;
}

// Bulk mode only. The pointers are those of the recordset, not copies, so they should be used
// before the next move or close. Nulls become empty texts, and the vector is sized to one entry
// per field.
void Tvql_internal_odbc::CurrentRowValues(std::vector<const char*>& values) const {
    if (!query_ || !bulk_ || AtEndOfRowset()) throw KError(kEndReached);
    const SQLULEN row = static_cast<SQLULEN>(currentRow_);
    if (query_->BulkRowFailed(row)) throw KError(kRowFailed);
    values.resize(fieldNames_.size());
    for (std::size_t c = 0; c < values.size(); ++c) {
        const char* text = query_->BulkText(row, static_cast<int>(c));
        values[c] = text ? text : "";
    }
}

int Tvql_internal_odbc::ExecuteSql(std::string_view sql) {
    if (!IsConnected()) return 0;
    try {
        // A statement of its own leaves the open query and its position alone; it is released on
        // leaving the block.
        OdbcStatement statement;
        statement.Allocate(connection_.Get());
        std::vector<SQLCHAR> text(sql.begin(), sql.end());
        text.push_back(0);
        const SQLRETURN rc = SQLExecDirect(statement.Get(), text.data(), static_cast<SQLINTEGER>(sql.size()));
        // ODBC 3 reports SQL_NO_DATA when an update or delete touched no rows, which counts as
        // success here.
        if (rc != SQL_NO_DATA) CheckOdbc(rc, SQL_HANDLE_STMT, statement.Get(), "SQLExecDirect");
        return 1;
    } catch (const OdbcException& e) {
        errorText_ = kOdbcError + std::string(e.what());
        return 0;
    }
}

int Tvql_internal_odbc::BeginTrans() {
    if (!IsConnected()) return 0;
    // ODBC has no call to begin a transaction: with automatic commit off, the next statement
    // starts one. The flag is set only if the switch worked.
    const SQLRETURN rc = SQLSetConnectAttr(connection_.Get(), SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (!OdbcSucceeded(rc)) return 0;
    autoCommitOff_ = true;
    return 1;
}

int Tvql_internal_odbc::CommitTrans() {
    if (!IsConnected()) return 0;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, connection_.Get(), SQL_COMMIT);
    // Automatic commit is restored only if BeginTrans turned it off. The returned value reflects
    // the commit itself, not this switch.
    if (autoCommitOff_) {
        SQLSetConnectAttr(connection_.Get(), SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        autoCommitOff_ = false;
    }
    return OdbcSucceeded(rc) ? 1 : 0;
}

int Tvql_internal_odbc::Rollback() {
    if (!IsConnected()) return 0;
    // The rollback has to come before automatic commit is turned on again, because that switch
    // commits an open transaction.
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, connection_.Get(), SQL_ROLLBACK);
    if (autoCommitOff_) {
        SQLSetConnectAttr(connection_.Get(), SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        autoCommitOff_ = false;
    }
    return OdbcSucceeded(rc) ? 1 : 0;
}

void Tvql_internal_odbc::Print(std::ostream& os) const {
    // The password is masked before the text reaches the stream: "DSN=a;PWD=xy" with table Orders
    // prints "ODBC DSN=a;PWD=**(Orders)", directly followed by the last error, if there is one.
    os << "ODBC " << MaskPassword(connectionText_) << '(' << tableText_ << ')';
    if (!errorText_.empty()) os << errorText_;
}

} // namespace quon
