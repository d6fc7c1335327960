// What the statistics script functions share: typed argument access with the undefined-reference check, the
// sample index lists of a subset, integer arrays, and the category paths the functions are filed under.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "script/core/function.h"
#include "script/core/type_registry.h"

namespace session {
class Groups;
class LayerData;
} // namespace session
class SessionReader;
namespace session {
class Subset;
} // namespace session

namespace script {

// Argument i as a T; "Accessing undefined reference!" when its holder is empty.
template <class T> T& StatArgument(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<T>::Get(arguments[i]);
}
template <class T> T& StatResult(KObject& result) {
    return *CheckedRef<T>::Get(result);
}

// The layer of a LAYER argument; an empty handle raises "Accessing undefined reference!".
session::LayerData& StatLayerArgument(ArgumentList& arguments, std::size_t i);
// The subset of a SUBSET argument; a subset without a variable raises "You are using an uninitialized
// subset!".
session::Subset& StatSubsetArgument(ArgumentList& arguments, std::size_t i);
// The elements of an integer array argument, changed in place by the caller.
std::span<int> IntArrayArgument(ArgumentList& arguments, std::size_t i);

// The type of an integer array passed by reference ("integer* name[]").
const KType* IntArrayRefType();

// The sample of a subset: its row index set when rows is true, else its column index set, in its order.
std::span<const std::uint32_t> SampleIndices(const session::Subset& subset, bool rows);

// The grouping of a group test and the orientation it gives: the "grp" argument and its own row flag
// (grouping form), or the "row" argument and the session's current groups of that direction.
struct GroupingChoice {
    session::Groups* groups = nullptr;
    bool rows = true;
};
// Argument `position` holds the grouping (grouping form) or the orientation; a session without current
// groups of the direction raises "Accessing undefined reference!".
GroupingChoice ResolveGrouping(SessionReader* session, bool groupingForm, ArgumentList& arguments,
                               std::size_t position);
// Appends "grp" (GROUP) in the grouping form, "row" (bool) in the orientation form.
void AddGroupingParameter(KFunction& function, bool groupingForm);

// Group numbers count from 1 in scripts; 0 in second place means all other groups. A number without a
// group gives an empty sample; only the one number whose position is not an integer is refused, with a
// range error.
int GroupPosition(const session::Groups& grouping, int number);

// Files the function under the categories, in order (a path such as Mathematics > Statistics > Tests).
void SetStatisticsCategories(KFunction& function, std::initializer_list<int> categories);

// The category paths of the statistics functions.
inline constexpr std::initializer_list<int> kDescriptiveCategories = {kCategoryMathematics,
                                                                      kCategoryStatistics};
inline constexpr std::initializer_list<int> kVectorTestCategories = {kCategoryMathematics,
                                                                     kCategoryStatistics, kCategoryTests};
inline constexpr std::initializer_list<int> kLayerTestCategories = {kCategoryStatistics, kCategoryTests};
inline constexpr std::initializer_list<int> kIndexUtilityCategories = {kCategoryStatistics};

} // namespace script
