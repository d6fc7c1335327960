// Time texts of experiment designs: two forms tried in order, each matching the whole text.
#include "import/time_string.h"

#include <climits>
#include <cstdint>

#include <boost/regex.hpp>

namespace import {
namespace {

// Days in group 2, hours in 4, minutes in 6 and seconds in 8 of both forms.
const boost::regex& ClockForm() {
    static const boost::regex e(R"(((\d+)[dD])?\s*((\d{1,2})):((\d{1,2}))(:(\d{1,2}))?)");
    return e;
}
const boost::regex& UnitForm() {
    static const boost::regex e(
        R"(((\d+)[dD])?\s*((\d{1,2})[hH])?:?\s*((\d{1,2})[mM])?:?\s*((\d{1,2})[sS]?)?)");
    return e;
}

int Seconds(const boost::match_results<std::string_view::const_iterator>& m) {
    constexpr int kGroups[] = {2, 4, 6, 8};
    constexpr std::int64_t kWeights[] = {86400, 3600, 60, 1};
    std::int64_t total = 0;
    for (int i = 0; i < 4; ++i) {
        const auto& g = m[kGroups[i]];
        if (!g.matched) continue;
        std::int64_t v = 0;
        for (auto it = g.first; it != g.second; ++it) {
            if (*it < '0' || *it > '9') return -1;
            v = v * 10 + (*it - '0');
            // Days are unbounded in the text; stop before the arithmetic can overflow.
            if (v > INT_MAX) return -1;
        }
        total += v * kWeights[i];
        if (total > INT_MAX) return -1;
    }
    return static_cast<int>(total);
}

} // namespace

int ParseTimeString(std::string_view text) {
    boost::match_results<std::string_view::const_iterator> m;
    for (const boost::regex* e : {&ClockForm(), &UnitForm()})
        if (boost::regex_match(text.begin(), text.end(), m, *e)) return Seconds(m);
    return -1;
}

} // namespace import
