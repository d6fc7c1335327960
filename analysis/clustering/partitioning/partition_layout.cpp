// The circle layout of a partitioning: each cell a circle whose area grows with its share of the
// entries, the children of a cell on a ring around it, fanned out around the cell's own direction.
//
// radius = 100 sqrt(ln(50 c / N + 1) / ln 51) for c of N entries. A cell's ring lies as far out as
// its children's subtrees reach back behind them, plus its own radius, and grows by 10 % per try
// until the children's angular extents fit within 1.9 pi. All arithmetic is single precision.
#include <cmath>
#include <limits>

#include "analysis/clustering/partitioning/partitioning_group.h"

namespace {

constexpr float kFullFan = 5.969026f;  // 1.9 pi
constexpr float kGrowth = 0.18428467f; // 1.1 / (1.9 pi)
constexpr float kTwoPi = 6.2831855f;

float Truncated(float v) {
    return std::trunc(v);
}

} // namespace

void PartitioningGroup::Layout() {
    if (children.empty()) return;
    ringRadius = 0.0f;
    for (auto& child : children) {
        child->Layout();
        float m = std::numeric_limits<float>::max();
        child->MinExtentX(0.0f, 0.0f, 0.0f, m);
        ringRadius = std::max(ringRadius, -m);
    }
    ringRadius += radius;
    std::vector<float> low(children.size()), high(children.size());
    float total = 0.0f;
    // Each try widens the ring by at least 10 %, so the loop ends.
    for (;;) {
        total = 0.0f;
        for (std::size_t j = 0; j < children.size(); ++j) {
            float lo = 0.0f, hi = 0.0f;
            children[j]->AngularExtent(ringRadius, 0.0f, 0.0f, lo, hi);
            low[j] = lo;
            high[j] = hi;
            total += hi - lo;
        }
        if (total >= kFullFan)
            ringRadius = total * ringRadius * kGrowth;
        else
            break;
    }
    const auto k = static_cast<float>(children.size());
    const float gap = (!parent && children.size() > 5) ? (kTwoPi - total) / k : 0.0f;
    float start = -total / 2.0f;
    for (std::size_t j = 0; j < children.size(); ++j) {
        children[j]->angle = start - low[j] + gap / 2.0f;
        start += (high[j] - low[j]) + gap;
    }
}

void PartitioningGroup::MinExtentX(float cx, float cy, float direction, float& minimum) const {
    minimum = std::min(minimum, cx - radius);
    for (const auto& child : children) {
        const float a = direction + child->angle;
        child->MinExtentX(cx + ringRadius * std::cos(a), cy + ringRadius * std::sin(a), a, minimum);
    }
}

void PartitioningGroup::AngularExtent(float cx, float cy, float direction, float& low, float& high) const {
    const float r = std::sqrt(cx * cx + cy * cy);
    const float h = std::asin(radius / r);
    const float d = std::atan2(cy, cx);
    // A circle around the origin has no angular extent: asin is NaN and the range stays.
    if (h == h) {
        low = std::min(low, d - h);
        high = std::max(high, d + h);
    }
    for (const auto& child : children) {
        const float a = direction + child->angle;
        child->AngularExtent(cx + ringRadius * std::cos(a), cy + ringRadius * std::sin(a), a, low, high);
    }
}

void PartitioningGroup::Place(float cx, float cy, float direction, PartitionRect& bounds) {
    x = cx;
    y = cy;
    bounds.left = std::min(bounds.left, static_cast<std::int32_t>(Truncated(cx - radius)));
    bounds.top = std::min(bounds.top, static_cast<std::int32_t>(Truncated(cy - radius)));
    bounds.right = std::max(bounds.right, static_cast<std::int32_t>(Truncated(cx + radius)));
    bounds.bottom = std::max(bounds.bottom, static_cast<std::int32_t>(Truncated(cy + radius)));
    for (auto& child : children) {
        const float a = direction + child->angle;
        child->Place(cx + ringRadius * std::cos(a), cy + ringRadius * std::sin(a), a, bounds);
    }
}
