// Multiple-testing corrections.
//
// With the family sorted ascending and k the position (from 0) of a p-value p among m:
//   Sidak 1 - (1 - p)^m (in double, as -expm1(m log1p(-p))), Bonferroni m p (single step, in the family's
//   order); Holm (m - k) p and step-down Sidak 1 - (1 - p)^(m - k), made non-decreasing from k = 0 upward;
//   Hochberg (m - k) p, BH m / (k + 1) p, BY c m / (k + 1) p with c = Σ 1/i, made non-increasing from k = m -
//   1 downward.
#include "analysis/statistics/multiple_testing.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace statistics {
namespace {

// 1 - (1 - p)^e in double as -expm1(e log1p(-p)): the single-precision power rounds 1 - p to 1 for p below
// 6e-8 (giving 0) and loses digits near 1e-6; the result is stored in single precision as before.
float SidakAdjust(float p, std::size_t exponent) {
    const double q = -std::expm1(static_cast<double>(exponent) * std::log1p(-static_cast<double>(p)));
    return static_cast<float>(q);
}

float CapAtOne(float q) {
    return q >= 1.0f ? 1.0f : q;
}

bool Usable(const FamilyPValue& p) {
    return p.present && !std::isnan(p.value);
}

} // namespace

std::vector<FamilyPValue> AdjustPValues(Correction correction, std::span<const FamilyPValue> family) {
    const std::size_t m = family.size();
    std::vector<FamilyPValue> out(m);
    const float fm = static_cast<float>(m);
    if (correction == Correction::Sidak || correction == Correction::Bonferroni) {
        for (std::size_t j = 0; j < m; ++j) {
            if (!Usable(family[j])) continue;
            const float p = family[j].value;
            out[j].value = correction == Correction::Sidak ? SidakAdjust(p, m) : CapAtOne(fm * p);
            out[j].present = true;
        }
        return out;
    }
    std::vector<std::size_t> order(m);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // NaN values (of absent members) sort last so the order stays well defined.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const float x = family[a].value, y = family[b].value;
        return !std::isnan(x) && (std::isnan(y) || x < y);
    });
    const bool stepDown = correction == Correction::Holm || correction == Correction::StepDownSidak;
    float harmonic = 0.0f;
    if (correction == Correction::ByFdr)
        for (std::size_t i = 1; i <= m; ++i)
            harmonic += 1.0f / static_cast<float>(i);
    std::optional<float> previous;
    for (std::size_t step = 0; step < m; ++step) {
        const std::size_t k = stepDown ? step : m - 1 - step;
        const FamilyPValue& member = family[order[k]];
        if (!Usable(member)) continue;
        const float p = member.value;
        const float rest = static_cast<float>(m - k);
        const float rank = static_cast<float>(k + 1);
        float q = 0.0f;
        switch (correction) {
        case Correction::Holm:
        case Correction::StepupHochberg:
            q = CapAtOne(rest * p);
            break;
        case Correction::StepDownSidak:
            q = SidakAdjust(p, m - k);
            break;
        case Correction::BhFdr:
            q = CapAtOne(fm / rank * p);
            break;
        case Correction::ByFdr:
            q = CapAtOne(harmonic * fm / rank * p);
            break;
        default:
            break;
        }
        if (previous) q = stepDown ? std::max(q, *previous) : std::min(q, *previous);
        previous = q;
        out[order[k]] = {q, true};
    }
    return out;
}

} // namespace statistics
