// Argument access of the built-in functions.
#include "script/builtins/builtin_arguments.h"

#include "script/core/error.h"
#include "session/layer.h"
#include "session/subset.h"

namespace script {

ArrayValue& ArrayArg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<ArrayValue>::Get(arguments[i]);
}

KLayerAccess& LayerAccessArg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<KLayerAccess>::Get(arguments[i]);
}

LayerData& LayerArg(ArgumentList& arguments, std::size_t i) {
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
    const std::uint32_t r = static_cast<std::uint32_t>(number) - 1u;
    if (r >= rows) throw row_range_error(static_cast<int>(rows));
    return r;
}

std::uint32_t ColumnIndex(int number, std::uint32_t columns) {
    const std::uint32_t c = static_cast<std::uint32_t>(number) - 1u;
    if (c >= columns) throw col_range_error(static_cast<int>(columns));
    return c;
}

} // namespace script
