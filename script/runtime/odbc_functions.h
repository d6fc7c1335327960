// The script type ODBC and its fifteen functions over the connection value.
#pragma once

#include "script/core/function_table.h"
#include "script/core/type_templates.h"
#include "script/runtime/runtime_function.h"
#include "script/runtime/tvql_internal_odbc.h"

namespace script {

// One connection per variable; values are never copied, reset leaves them as they are, nothing is stored,
// freeing a value closes its connection.
class KODBC : public KConcreteNoCopyType<quon::Tvql_internal_odbc> {
public:
    const char* TypeName() const override { return "ODBC"; }
    void ResetValue(void**) const override {}
    std::size_t CopySized(const void*, void**) const override { return 0; }
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

void RegisterOdbcType();

// "OdbcOpen" to "OdbcGetLastError", the object functions' database block.
void RegisterOdbcFunctions(FunctionTable& table, const TrustCheck& trust);

} // namespace script
