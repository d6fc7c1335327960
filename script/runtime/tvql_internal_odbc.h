// An ODBC connection with at most one current query: the value of the script type ODBC and the way the
// import reaches its databases.
#pragma once

#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/runtime/ctables.h"
#include "script/runtime/odbc_handle.h"
#include "script/runtime/tvql_internal_recordset.h"

namespace quon {

// Results follow the script functions: 1 or 0 where an int is answered. Failures are kept in the error
// text; nothing throws except CurrentRowValues at the end of a rowset.
class Tvql_internal_odbc {
public:
    // Room of the value buffer, allocated once and reused by every read.
    static constexpr std::size_t kValueBufferSize = 200000;
    // A bulk value is copied up to this many characters.
    static constexpr std::size_t kMaxBulkCopy = 20000;

    Tvql_internal_odbc();
    ~Tvql_internal_odbc();
    Tvql_internal_odbc(const Tvql_internal_odbc&) = delete;
    Tvql_internal_odbc& operator=(const Tvql_internal_odbc&) = delete;

    // Opens the connection when none is open (a non-empty connection text with an open connection is
    // refused) and replaces the current query by the table or SELECT statement; an empty table text leaves
    // a connection without a query. maxLength is the width of bulk mode's bound values.
    bool Open(std::string_view connection, std::string_view table, bool bulk = false, int maxLength = 0);
    // The same with each "?" of the statement bound to the next parameter as text, so that values never
    // become statement text.
    bool Open(std::string_view connection, std::string_view table, bool bulk, int maxLength,
              std::span<const std::string> parameters);
    int Close();

    int TableCount() const;
    // number counts from 1; empty when not connected or out of range.
    std::string TableName(int number) const;

    int FieldCount() const;
    // index below FieldCount().
    const std::string& FieldName(int index) const { return fieldNames_[static_cast<std::size_t>(index)]; }
    // The name and the type text ("string", "integer", "float" or "") of field index; 0 outside the fields.
    int FieldInfo(int index, std::string& name, std::string& type) const;

    int NextRecord();
    int IsEnd() const;
    // Leaves the field's text of the current row in Value(); NULL gives the empty text.
    int GetValue(int index);
    const std::string& Value() const { return value_; }
    // Bulk mode: the current row's texts, one per field, pointing into the bound buffers; NULL values and
    // rows the driver could not deliver give the empty text. KError at the end of the rowset.
    void CurrentRowValues(std::vector<const char*>& values) const;

    int ExecuteSql(std::string_view sql);
    int BeginTrans();
    int CommitTrans();
    int Rollback();

    const std::string& ErrorText() const { return errorText_; }
    const std::string& ConnectionText() const { return connectionText_; }
    const std::string& TableText() const { return tableText_; }
    // The connect string as the driver manager completed it.
    const std::string& ConnectString() const { return completedConnection_; }
    bool IsConnected() const { return static_cast<bool>(connection_); }
    bool HasQuery() const { return query_ != nullptr; }
    bool IsBulk() const { return bulk_; }

    // "ODBC " connection "(" table ")" and the error text; a password is written as asterisks.
    void Print(std::ostream& os) const;

    // The statement an open sends: a text that begins with "SELECT " (any case) as it is, any other text
    // taken as a table name.
    static std::string SqlTextFor(std::string_view table);
    // The type text of an SQL type code: "string", "integer", "float", or "" for every other kind.
    static std::string TypeText(int sqlType);
    // The connection text with the value of its PWD attribute replaced by asterisks.
    static std::string MaskPassword(std::string_view connection);

private:
    void Connect(const std::string& connection);
    void ReleaseConnection();
    void ReleaseQuery();
    bool AtEndOfRowset() const { return currentRow_ >= rowsInRowset_; }
    void TakeRowset();

    OdbcEnvironment environment_;
    OdbcConnection connection_;
    bool bulk_ = false;
    bool autoCommitOff_ = false;
    std::unique_ptr<Tvql_internal_recordset> query_;
    CTables catalogue_;
    std::string errorText_;
    std::string connectionText_;
    std::string tableText_;
    std::string completedConnection_;
    std::vector<std::string> fieldNames_;
    std::vector<int> fieldTypes_;
    long rowsInRowset_ = 0;
    long currentRow_ = 0;
    std::string value_;
};

} // namespace quon
