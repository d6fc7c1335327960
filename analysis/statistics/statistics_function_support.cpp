// Argument access and category paths of the statistics script functions.
#include "analysis/statistics/statistics_function_support.h"

#include <climits>

#include "analysis/statistics/statistics_strings.h"
#include "foundation/arg_string.h"
#include "script/core/array_type.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "session/groups.h"
#include "session/group_type.h"
#include "session/layer.h"
#include "session/subset.h"

using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::Subset;

namespace script {

// Turns script arguments into what the statistics functions work on: layer data, subsets, integer
// arrays, sample indices and a grouping with its orientation. The argument readers go through
// StatArgument, so an empty holder raises before a reference is used. A function must pass the
// same groupingForm to AddGroupingParameter and later to ResolveGrouping, because the flag decides
// whether that argument is declared and read as Groups or as bool.
int GroupPosition(const Groups& grouping, int number) {
    // INT_MIN - 1 would overflow int, so this number is refused first. The others are only
    // shifted, without a check against the group count: 1 gives 0, 0 gives -1.
    if (number == INT_MIN)
        throw KError(ArgString(LoadResString(statistics::kStrNoSuchGroup))
                         .Arg(number)
                         .Arg(grouping.GetCount())
                         .Text());
    return number - 1;
}

LayerData& StatLayerArgument(ArgumentList& arguments, std::size_t i) {
    return StatArgument<KLayerAccess>(arguments, i).GetData();
}

Subset& StatSubsetArgument(ArgumentList& arguments, std::size_t i) {
    return StatArgument<KSubsetAccess>(arguments, i).GetSubset();
}

std::span<int> IntArrayArgument(ArgumentList& arguments, std::size_t i) {
    ArrayValue& a = StatArgument<ArrayValue>(arguments, i);
    // The span is a view of the array's own elements and must not outlive them. The cast does not
    // check the element type, so the parameter has to be declared as an integer array.
    return {static_cast<int*>(a.elements), a.count};
}

const KType* IntArrayRefType() {
    return TypeRegistry::Root().EntryOf(GetType<int>())->RefTypeOfDimension(1);
}

std::span<const std::uint32_t> SampleIndices(const Subset& subset, bool rows) {
    return rows ? subset.Rows().Entries() : subset.Columns().Entries();
}

GroupingChoice ResolveGrouping(SessionReader* session, bool groupingForm, ArgumentList& arguments,
                               std::size_t position) {
    GroupingChoice choice;
    if (groupingForm) {
        choice.groups = &StatArgument<Groups>(arguments, position);
        choice.rows = choice.groups->isRow;
        return choice;
    }
    choice.rows = StatArgument<bool>(arguments, position);
    // A null session ends in the same error as a session without current groups.
    choice.groups = session ? session->GetCurrentGroups(choice.rows) : nullptr;
    if (!choice.groups) ThrowUndefinedReference();
    return choice;
}

void AddGroupingParameter(KFunction& function, bool groupingForm) {
    if (groupingForm)
        function.AddParameter<Groups>("grp");
    else
        function.AddParameter<bool>("row");
}

void SetStatisticsCategories(KFunction& function, std::initializer_list<int> categories) {
    for (const int id : categories)
        function.AddCategory(Category(id));
}

} // namespace script
