// Owned ODBC handles and the database error that carries the driver's diagnostics.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace quon {

// A failure the driver or the driver manager reported; the text is the diagnostic messages, one a line.
class OdbcException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The diagnostic records of a handle as one text ("" when the driver left none).
std::string OdbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// Throws OdbcException with the handle's diagnostics unless the return code means success.
void CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what);

inline bool OdbcSucceeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// One handle of a kind, freed when the owner goes.
template <SQLSMALLINT Kind> class OdbcHandle {
public:
    OdbcHandle() = default;
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;
    OdbcHandle(OdbcHandle&& other) noexcept : handle_(std::exchange(other.handle_, SQLHANDLE{})) {}
    OdbcHandle& operator=(OdbcHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, SQLHANDLE{});
        }
        return *this;
    }
    ~OdbcHandle() { Reset(); }

    // Allocates the handle under its parent; the environment has none.
    void Allocate(SQLHANDLE parent) {
        Reset();
        SQLHANDLE h = SQL_NULL_HANDLE;
        const SQLRETURN rc = SQLAllocHandle(Kind, parent, &h);
        if (!OdbcSucceeded(rc)) {
            std::string text =
                parent != SQL_NULL_HANDLE ? OdbcDiagnostics(ParentKind(), parent) : std::string();
            throw OdbcException(text.empty() ? std::string("ODBC handle could not be allocated") : text);
        }
        handle_ = h;
    }
    void Reset() {
        if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(Kind, std::exchange(handle_, SQLHANDLE{}));
    }
    SQLHANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }

private:
    static constexpr SQLSMALLINT ParentKind() {
        return Kind == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
    }
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

using OdbcEnvironment = OdbcHandle<SQL_HANDLE_ENV>;
using OdbcConnection = OdbcHandle<SQL_HANDLE_DBC>;
using OdbcStatement = OdbcHandle<SQL_HANDLE_STMT>;

} // namespace quon
