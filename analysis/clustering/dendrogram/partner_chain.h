// The chain of best partners that the large-set and the variance clusterings share.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/progress_link.h"
#include "foundation/string_stream.h"

namespace clustering {

// From the first slot of `list`, follows each slot's best partner (`partner(slot)` gives the partner
// and the similarity) until two slots choose each other, merges those (`merge(i, t, s)` takes one of
// them out of the list) and reports the progress of the n entries, until one slot is left. False when
// the link stopped the run first.
template <class Partner, class Merge>
bool RunPartnerChain(const ProgressLink& link, const std::vector<std::int32_t>& list, std::int32_t n,
                     Partner partner, Merge merge) {
    std::int32_t lastPercent = -10;
    while (link.KeepGoing() && list.size() > 1) {
        auto [t, s] = partner(0);
        std::int32_t i = 0;
        while (link.KeepGoing()) {
            const auto [t2, s2] = partner(t);
            if (!(s2 > s) || t2 == i) break;
            i = t;
            s = s2;
            t = t2;
        }
        if (!link.KeepGoing()) break;
        merge(i, t, s);
        const auto count = static_cast<double>(list.size());
        const auto percent = static_cast<std::int32_t>(std::pow((n - count) / n, 0.5) * 100.0);
        if (percent > lastPercent) {
            lastPercent = percent;
            stringstr text;
            text << "Calculating dendrogram: " << percent << "% completed.";
            link.SetStatusText(text.Text());
        }
    }
    return link.KeepGoing() && list.size() == 1;
}

} // namespace clustering
