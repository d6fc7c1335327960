// Group membership by query for the error-corrected t tests.
#include "analysis/statistics/group_queries.h"

#include "analysis/statistics/statistics_strings.h"
#include "foundation/arg_string.h"
#include "query/kquery.h"
#include "script/core/error.h"
#include "session/groups.h"
#include "session/subset.h"

using session::Groups;

namespace script {
namespace {

const KQuery* QueryOfNumber(const Groups& grouping, int number) {
    // Testing number < 1 first keeps a negative number from turning into a huge unsigned one in
    // the cast.
    if (number < 1 || static_cast<std::size_t>(number) > grouping.GetCount())
        throw KError(ArgString(LoadResString(statistics::kStrNoSuchGroup))
                         .Arg(number)
                         .Arg(grouping.GetCount())
                         .Text());
    // Points into the group itself, so the groups must outlive the TwoGroupQueries that stores it.
    return &grouping.order[static_cast<std::size_t>(number) - 1]->query;
}

} // namespace

// Only second = 0 skips the lookup; a negative second raises the error.
TwoGroupQueries::TwoGroupQueries(const Groups& grouping, int first, int second)
    : first_(QueryOfNumber(grouping, first)),
      second_(second == 0 ? nullptr : QueryOfNumber(grouping, second)) {}

bool TwoGroupQueries::InSubset(std::uint32_t entry) const {
    return !subset_ || subset_->Matches(entry);
}

bool TwoGroupQueries::AcceptsFirst(std::uint32_t entry) const {
    return first_->Matches(entry) && InSubset(entry);
}

bool TwoGroupQueries::AcceptsSecond(std::uint32_t entry) const {
    // Two explicit queries may both accept an entry, which then counts in both groups; the
    // complement form keeps the groups disjoint.
    const bool accepted = second_ ? second_->Matches(entry) : !first_->Matches(entry);
    return accepted && InSubset(entry);
}

} // namespace script
