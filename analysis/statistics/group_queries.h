// The members of the two groups of an error-corrected t test, chosen by the groups' queries rather than the
// membership lists; optionally narrowed by the query of the subset's axis.
#pragma once

#include <cstdint>

namespace session {
class Groups;
} // namespace session
class KQuery;
namespace session {
class SubsetQuery;
} // namespace session

namespace script {

class TwoGroupQueries {
public:
    // An entry is in the first group when the query of group number `first` accepts it, in the second when
    // the query of group `second` does or, for second = 0, when the first group's query rejects it. A group
    // without a query accepts nothing. Numbers count from 1; a number without a group raises KError.
    TwoGroupQueries(const session::Groups& grouping, int first, int second);

    // Both groups also need the subset query's acceptance (none: every entry).
    void NarrowTo(session::SubsetQuery* subsetQuery) { subset_ = subsetQuery; }

    bool AcceptsFirst(std::uint32_t entry) const;
    bool AcceptsSecond(std::uint32_t entry) const;

private:
    bool InSubset(std::uint32_t entry) const;

    const KQuery* first_;
    const KQuery* second_; // null: the complement of the first
    session::SubsetQuery* subset_ = nullptr;
};

} // namespace script
