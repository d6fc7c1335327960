// The table list of an ODBC connection: its tables and views, as quoted names ready for SQL.
#pragma once

#include <sql.h>

#include <string>
#include <string_view>
#include <vector>

namespace quon {

class CTables {
public:
    // No more names than this are kept.
    static constexpr std::size_t kMaxNames = 999;

    // Lists every table and view of the data source; throws OdbcException on a database failure.
    void Open(SQLHDBC connection);
    void Clear() { names_.clear(); }

    int Count() const { return static_cast<int>(names_.size()); }
    // number counts from 1; the empty text out of range.
    std::string Name(int number) const;

    // "owner"."table", or "table" without an owner; quotes inside a name are doubled.
    static std::string QuotedName(std::string_view owner, std::string_view table);

private:
    std::vector<std::string> names_;
};

} // namespace quon
