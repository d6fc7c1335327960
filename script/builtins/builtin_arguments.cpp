// Argument access of the built-in functions.
#include "script/builtins/builtin_arguments.h"

#include "query/leaves/leaf_queries.h"
#include "query/query_type.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/subset.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::RegisterSessionTypes;
using session::Subset;

namespace script {

namespace {

// Signature builders call this before naming a session type, and the argument readers below later
// unwrap the values passed in those positions. It runs anew for each layer or subset parameter, so
// both registrations must tolerate repeated calls.
void RegisterTypes() {
    RegisterSessionTypes();
    RegisterQueryType();
}

} // namespace

void AddLayerParameter(KFunction& f, const char* name, bool writes, bool reads) {
    RegisterTypes();
    f.AddParameter(GetRefType<KLayerAccess>(), name, writes, reads);
}

void AddSubsetParameter(KFunction& f, const char* name) {
    RegisterTypes();
    f.AddParameter(GetRefType<KSubsetAccess>(), name);
}

void AddVectorParameter(KFunction& f, const char* name, bool writes, bool reads) {
    f.AddParameter(GetRefType<RefTable>(), name, writes, reads);
}

void AddQueryParameter(KFunction& f, const char* name, bool writes, bool reads) {
    // QueryResultType registers the types before it returns, so the query type exists by the time
    // its reference type is requested.
    f.AddParameter(TypeRegistry::Root().RefTypeFor(QueryResultType()), name, writes, reads);
}

void AddCategories(KFunction& f, std::initializer_list<int> ids) {
    for (int id : ids)
        f.AddCategory(Category(id));
}

const KType* QueryResultType() {
    RegisterTypes();
    return QueryType();
}

ArrayValue& ArrayArg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<ArrayValue>::Get(arguments[i]);
}

KLayerAccess& LayerAccessArg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<KLayerAccess>::Get(arguments[i]);
}

LayerData& LayerArg(ArgumentList& arguments, std::size_t i) {
    // There are two steps: the holder must contain a layer handle, then the handle yields its
    // data.
    return LayerAccessArg(arguments, i).GetData();
}

KSubsetAccess& SubsetAccessArg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<KSubsetAccess>::Get(arguments[i]);
}

Subset& CheckedSubsetArg(ArgumentList& arguments, std::size_t i) {
    return SubsetAccessArg(arguments, i).GetSubset();
}

Subset& SubsetArg(ArgumentList& arguments, std::size_t i) {
    return SubsetAccessArg(arguments, i).GetSubsetUnchecked();
}

std::uint32_t RowIndex(int number, std::uint32_t rows) {
    // The unsigned subtraction lets one comparison catch both ends. With 5 rows, 1 gives 0 and 5
    // gives 4, while 0 wraps to 4294967295 and is refused like 6. With no rows, every number is
    // refused.
    const std::uint32_t r = static_cast<std::uint32_t>(number) - 1u;
    if (r >= rows) throw row_range_error(static_cast<int>(rows));
    return r;
}

std::uint32_t ColumnIndex(int number, std::uint32_t columns) {
    // Wraps in the same way as RowIndex, so zero and negative column numbers also fail this single
    // test.
    const std::uint32_t c = static_cast<std::uint32_t>(number) - 1u;
    if (c >= columns) throw col_range_error(static_cast<int>(columns));
    return c;
}

} // namespace script
