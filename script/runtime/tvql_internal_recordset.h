// A record set whose columns are learnt from the statement: every value read as text, one row at a time
// or a rowset at a time into bound buffers.
#pragma once

#include <sql.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "script/runtime/odbc_handle.h"

namespace quon {

class Tvql_internal_recordset {
public:
    // Rows per fetch in bulk mode.
    static constexpr SQLULEN kRowsetSize = 64;
    // A bound value never yields more than 20,000 characters, so wider buffers would only waste memory.
    static constexpr int kMaxBulkLength = 20001;
    // Longest text a value read one at a time keeps.
    static constexpr std::size_t kMaxValueLength = 199999;

    // maxLength: bulk mode's width of every bound value, terminating zero included.
    Tvql_internal_recordset(SQLHDBC connection, int maxLength);
    ~Tvql_internal_recordset();
    Tvql_internal_recordset(const Tvql_internal_recordset&) = delete;
    Tvql_internal_recordset& operator=(const Tvql_internal_recordset&) = delete;

    // Runs the statement with each "?" bound to the next parameter as text, learns the columns and fetches
    // the first row (or rowset). Failures throw OdbcException with the driver's text.
    void Open(const std::string& sql, bool bulk, std::span<const std::string> parameters);
    void Close();

    int ColumnCount() const { return static_cast<int>(names_.size()); }
    const std::string& ColumnName(int i) const { return names_[static_cast<std::size_t>(i)]; }
    // The SQL type code the driver reports.
    int ColumnType(int i) const { return types_[static_cast<std::size_t>(i)]; }

    // One row at a time: no current row once the rows are used up.
    bool IsEOF() const { return eof_; }
    // One row at a time: the next row; in bulk mode: the next rowset.
    void MoveNext();

    // The current row's field (one row at a time); NULL reads as the empty text.
    const std::string& FieldText(int i) const { return rowTexts_[static_cast<std::size_t>(i)]; }
    bool FieldIsNull(int i) const { return rowNulls_[static_cast<std::size_t>(i)] != 0; }

    // Bulk mode: rows the last fetch delivered.
    SQLULEN RowsFetched() const { return rowsFetched_; }
    // Bulk mode: the text of row r of the last rowset in column c; null for a NULL value.
    const char* BulkText(SQLULEN row, int column) const;
    // Bulk mode: the driver could not deliver row r of the last rowset.
    bool BulkRowFailed(SQLULEN row) const;
    int MaxLength() const { return maxLength_; }

private:
    void LearnColumns();
    void BindBulkColumns();
    void FetchRow();
    void FetchRowset();
    void ReadField(int column);

    SQLHDBC connection_;
    int maxLength_;
    bool bulk_ = false;
    bool eof_ = true;
    OdbcStatement statement_;
    std::vector<std::string> parameters_;
    std::vector<SQLLEN> parameterLengths_;
    std::vector<std::string> names_;
    std::vector<int> types_;
    std::vector<std::string> rowTexts_;
    std::vector<char> rowNulls_;
    // Bulk buffers, column by column.
    std::vector<std::vector<char>> data_;
    std::vector<std::vector<SQLLEN>> lengths_;
    std::vector<SQLUSMALLINT> rowStatus_;
    SQLULEN rowsFetched_ = 0;
};

} // namespace quon
