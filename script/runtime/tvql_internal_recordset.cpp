// Record sets over one statement handle: parameters bound as text, values fetched as text.
#include "script/runtime/tvql_internal_recordset.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>

namespace quon {

// Runs one SQL statement and hands its results out as text, either a row at a time through
// SQLGetData or 64 rows at a time into bound column buffers. Open binds the parameters, executes,
// learns the columns and fetches the first row or rowset; MoveNext then repeats only the fetch, in
// the mode Open was given. The driver keeps the addresses of the parameter, status and bulk
// buffers, so these members must not be resized while the statement is open. The width is clamped
// to 1..20001 here because both the allocation and the row offsets of the bulk buffers are
// computed from it.
Tvql_internal_recordset::Tvql_internal_recordset(SQLHDBC connection, int maxLength)
    : connection_(connection), maxLength_(std::clamp(maxLength, 1, kMaxBulkLength)) {}

Tvql_internal_recordset::~Tvql_internal_recordset() {
    Close();
}

void Tvql_internal_recordset::Open(const std::string& sql, bool bulk,
                                   std::span<const std::string> parameters) {
    // A reopened record set must drop its old statement before the buffers that statement points
    // into are replaced below.
    Close();
    bulk_ = bulk;
    statement_.Allocate(connection_);
    SQLHSTMT stmt = statement_.Get();

    // The bound texts must outlive the execution, so the record set keeps its own copies.
    parameters_.assign(parameters.begin(), parameters.end());
    // Sized in full before the loop, since the address of each element goes to the driver and
    // later growth would move it.
    parameterLengths_.assign(parameters_.size(), 0);
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        std::string& p = parameters_[i];
        parameterLengths_[i] = static_cast<SQLLEN>(p.size());
        // Parameter numbers count from 1. The column size is at least 1 because a zero size can be
        // refused for a VARCHAR: "abc" is bound with size 3, the empty text with size 1 and length
        // 0.
        CheckOdbc(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                   SQL_VARCHAR, std::max<SQLULEN>(p.size(), 1), 0, p.data(),
                                   static_cast<SQLLEN>(p.size()), &parameterLengths_[i]),
                  SQL_HANDLE_STMT, stmt, "SQLBindParameter");
    }
    if (bulk_) {
        rowStatus_.assign(kRowsetSize, SQL_ROW_NOROW);
        CheckOdbc(
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
            SQL_HANDLE_STMT, stmt, "SQLSetStmtAttr");
        // An integer attribute travels as a value inside the pointer argument; the status and row
        // count attributes below pass real addresses, which the driver writes to at every fetch.
        CheckOdbc(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowsetSize), 0),
                  SQL_HANDLE_STMT, stmt, "SQLSetStmtAttr");
        CheckOdbc(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0), SQL_HANDLE_STMT, stmt,
                  "SQLSetStmtAttr");
        CheckOdbc(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0), SQL_HANDLE_STMT, stmt,
                  "SQLSetStmtAttr");
    }
    std::vector<SQLCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    const SQLRETURN rc = SQLExecDirect(stmt, text.data(), static_cast<SQLINTEGER>(sql.size()));
    // An UPDATE or DELETE that touches no row answers SQL_NO_DATA, which is no failure.
    if (rc != SQL_NO_DATA) CheckOdbc(rc, SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    LearnColumns();
    // Bulk columns have to be bound before the first fetch, as that fetch already writes into the
    // buffers.
    if (bulk_) {
        BindBulkColumns();
        FetchRowset();
    } else {
        FetchRow();
    }
}

// The statement goes first and the buffers it points into after it. A second call finds no
// statement and merely clears again, so Open and the destructor may both call it.
void Tvql_internal_recordset::Close() {
    if (statement_) {
        SQLFreeStmt(statement_.Get(), SQL_CLOSE);
        statement_.Reset();
    }
    names_.clear();
    types_.clear();
    rowTexts_.clear();
    rowNulls_.clear();
    data_.clear();
    lengths_.clear();
    rowStatus_.clear();
    rowsFetched_ = 0;
    eof_ = true;
}

// A statement without a result set reports 0 columns; the empty name list is then the sign by
// which both fetch methods return without asking the driver.
void Tvql_internal_recordset::LearnColumns() {
    SQLHSTMT stmt = statement_.Get();
    SQLSMALLINT count = 0;
    CheckOdbc(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
    names_.assign(static_cast<std::size_t>(std::max<SQLSMALLINT>(count, 0)), std::string());
    types_.assign(names_.size(), 0);
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        std::vector<SQLCHAR> name(256);
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        CheckOdbc(SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c), name.data(),
                                 static_cast<SQLSMALLINT>(name.size()), &nameLength, &type, &size, &digits,
                                 &nullable),
                  SQL_HANDLE_STMT, stmt, "SQLDescribeCol");
        // The 256 byte buffer holds 255 characters and a zero. A name of 256 or more is described
        // again with room for its full length.
        if (nameLength >= static_cast<SQLSMALLINT>(name.size())) {
            name.resize(static_cast<std::size_t>(nameLength) + 1);
            CheckOdbc(SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c), name.data(),
                                     static_cast<SQLSMALLINT>(name.size()), &nameLength, &type, &size,
                                     &digits, &nullable),
                      SQL_HANDLE_STMT, stmt, "SQLDescribeCol");
        }
        const std::size_t n = std::min<std::size_t>(
            static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)), name.size() - 1);
        names_[static_cast<std::size_t>(c - 1)].assign(reinterpret_cast<const char*>(name.data()), n);
        types_[static_cast<std::size_t>(c - 1)] = type;
    }
    rowTexts_.assign(names_.size(), std::string());
    rowNulls_.assign(names_.size(), 0);
}

void Tvql_internal_recordset::BindBulkColumns() {
    SQLHSTMT stmt = statement_.Get();
    const std::size_t width = static_cast<std::size_t>(maxLength_);
    data_.assign(names_.size(), std::vector<char>());
    lengths_.assign(names_.size(), std::vector<SQLLEN>());
    for (std::size_t c = 0; c < names_.size(); ++c) {
        // One block per column, rows side by side: with width 21 it has 21 * 64 = 1344 bytes and
        // row 3 starts at byte 63.
        data_[c].assign(width * kRowsetSize, 0);
        lengths_[c].assign(kRowsetSize, 0);
        CheckOdbc(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, data_[c].data(),
                             static_cast<SQLLEN>(width), lengths_[c].data()),
                  SQL_HANDLE_STMT, stmt, "SQLBindCol");
    }
}

void Tvql_internal_recordset::MoveNext() {
    if (bulk_)
        FetchRowset();
    else
        FetchRow();
}

void Tvql_internal_recordset::FetchRow() {
    SQLHSTMT stmt = statement_.Get();
    if (names_.empty()) {
        // A statement without a result set has no rows to walk.
        eof_ = true;
        return;
    }
    const SQLRETURN rc = SQLFetch(stmt);
    // The texts of the last row stay in place at the end, so IsEOF has to be asked before
    // FieldText.
    if (rc == SQL_NO_DATA) {
        eof_ = true;
        return;
    }
    CheckOdbc(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
    eof_ = false;
    // Columns are read in order once per row: drivers need not allow a column to be read twice or out of
    // order.
    for (int c = 0; c < ColumnCount(); ++c)
        ReadField(c);
}

// Collects a value in chunks of up to 4095 characters: one of 10,000 arrives as 4095, 4095 and
// 1810.
void Tvql_internal_recordset::ReadField(int column) {
    SQLHSTMT stmt = statement_.Get();
    std::string& text = rowTexts_[static_cast<std::size_t>(column)];
    text.clear();
    rowNulls_[static_cast<std::size_t>(column)] = 0;
    char chunk[4096];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(column + 1), SQL_C_CHAR, chunk,
                                        sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA) return;
        CheckOdbc(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
        if (indicator == SQL_NULL_DATA) {
            rowNulls_[static_cast<std::size_t>(column)] = 1;
            return;
        }
        // The chunk holds its text and a terminating zero; a longer value comes in further calls.
        std::size_t got = sizeof chunk - 1;
        // Success marks the last chunk, whose indicator is the length left; the text is measured
        // when that number cannot be used.
        if (rc == SQL_SUCCESS)
            got = indicator >= 0 && static_cast<std::size_t>(indicator) <= got
                      ? static_cast<std::size_t>(indicator)
                      : std::strlen(chunk);
        // Caps the value at 199,999 characters. After 48 full chunks (196,560) there is room for
        // 3439 more, and the rest stays unread.
        const std::size_t room = kMaxValueLength - std::min(kMaxValueLength, text.size());
        text.append(chunk, std::min(got, room));
        if (rc == SQL_SUCCESS || text.size() >= kMaxValueLength) return;
    }
}

void Tvql_internal_recordset::FetchRowset() {
    SQLHSTMT stmt = statement_.Get();
    rowsFetched_ = 0;
    if (names_.empty()) return;
    // Rows beyond a short last rowset must not keep the status of the fetch before. A result of
    // 150 rows gives 64, 64, 22 and then 0 rows.
    std::fill(rowStatus_.begin(), rowStatus_.end(), SQL_ROW_NOROW);
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) {
        rowsFetched_ = 0;
        return;
    }
    CheckOdbc(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
}

// The row must be below 64. The row status is not looked at here: a row for which BulkRowFailed
// answers true may still show text of an earlier rowset.
const char* Tvql_internal_recordset::BulkText(SQLULEN row, int column) const {
    const std::size_t c = static_cast<std::size_t>(column);
    const SQLLEN length = lengths_[c][row];
    if (length == SQL_NULL_DATA) return nullptr;
    return data_[c].data() + row * static_cast<std::size_t>(maxLength_);
}

// A row outside the status array counts as failed, which covers every row when the record set is
// not in bulk mode. A row delivered with a warning, such as a cut value, counts as delivered.
bool Tvql_internal_recordset::BulkRowFailed(SQLULEN row) const {
    return row >= rowStatus_.size() || rowStatus_[row] == SQL_ROW_ERROR || rowStatus_[row] == SQL_ROW_NOROW;
}

} // namespace quon
