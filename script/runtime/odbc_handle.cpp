// Diagnostics of ODBC handles as the texts that users see.
#include "script/runtime/odbc_handle.h"

#include <vector>

namespace quon {

// Collects a handle's diagnostic records into one text, a line each, which CheckOdbc turns into an
// exception when an ODBC call has failed.
std::string OdbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::string text;
    if (handle == SQL_NULL_HANDLE) return text;
    std::vector<SQLCHAR> message(1024);
    // A driver that keeps producing records must not keep us here.
    for (SQLSMALLINT record = 1; record <= 16; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, record, state, &native, message.data(),
                                     static_cast<SQLSMALLINT>(message.size()), &length);
        // The reported length leaves out the terminator, so a length equal to the buffer size
        // already means a cut message. For 1500 the buffer grows to 1501 and the same record is
        // read again.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<std::size_t>(length) + 1);
            rc = SQLGetDiagRec(handleType, handle, record, state, &native, message.data(),
                               static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!OdbcSucceeded(rc)) break;
        if (!text.empty()) text += '\n';
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(length > 0 ? length : 0), message.size() - 1);
        text.append(reinterpret_cast<const char*>(message.data()), n);
    }
    return text;
}

void CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what) {
    if (OdbcSucceeded(rc)) return;
    std::string text = OdbcDiagnostics(handleType, handle);
    // Without diagnostics the name of the failed call is used, so the exception is not thrown with
    // an empty text.
    if (text.empty()) text = std::string(what) + " failed";
    throw OdbcException(text);
}

} // namespace quon
