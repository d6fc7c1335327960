// "Limit Fold Change": intensity bins over the subset's entries, the top fraction of fold changes per bin
// or above a robust fit a + b/x through the bins, and the stored flags.
//
// Per entry: low = the smallest present value, ratio = largest / smallest present value (0 without one;
// rows also 0 when the smallest is within 0.001 of zero). Entries sorted by low form F-sized bins
// (F = n / 10 within [5, 50]); bin k has x_k = 2 / (first low + last low) and y_k = the ratio at the bin's
// (1 - limit) quantile, found by partial ordering. The fit is iteratively reweighted least squares with
// weights 1 / (residual^2 + 1), stopped when both coefficients move by at most 0.001, on a NaN, or after
// kLfcMaxFitIterations rounds. NaN values and ratios order after every number, so the orderings stay
// strict weak orders; comparisons with NaN thresholds select nothing.
#include "query/leaves/limit_fold_change_query.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/builder_context.h"
#include "query/leaves/query_functions.h"
#include "query/leaves/range_query.h"
#include "query/leaves/session_variable.h"
#include "script/core/error.h"
#include "session/layer.h"
#include "session/stored_payload.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::LayerData;
using session::ReadStoredPayload;
using session::Subset;

namespace qv = query_variables;

namespace {

bool NumberLess(float a, float b) {
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
}

struct FitPoint {
    double x;
    double y;
};

// y = a + b x through the points; the result may hold NaN when the points do not define a line.
void FitLine(const std::vector<FitPoint>& points, double& a, double& b) {
    a = 0.0;
    b = 0.0;
    std::vector<double> w(points.size(), 1.0);
    for (int round = 0; round < kLfcMaxFitIterations; ++round) {
        const double previousA = a;
        const double previousB = b;
        if (a != 0.0 && b != 0.0)
            for (std::size_t k = 0; k < points.size(); ++k) {
                const double r = points[k].y - a - b * points[k].x;
                w[k] = 1.0 / (r * r + 1.0);
            }
        double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const double x = points[k].x, y = points[k].y;
            sw += w[k];
            sx += w[k] * x;
            sy += w[k] * y;
            sxx += w[k] * x * x;
            sxy += w[k] * x * y;
        }
        b = (sxy - sx * sy / sw) / (sxx - sx * sx / sw);
        a = (sy - b * sx) / sw;
        if (std::isnan(a) || std::isnan(b)) return;
        if (std::fabs(a - previousA) <= kLfcFitTolerance && std::fabs(b - previousB) <= kLfcFitTolerance)
            return;
    }
}

} // namespace

LimitFoldChangeQuery::LimitFoldChangeQuery(script::VariableRecord* subsetVariable,
                                           script::VariableRecord* layerVariable, bool rows, float fraction,
                                           bool fit)
    : limit(fraction), subset(subsetVariable), layer(layerVariable), isRow(rows), fitted(fit) {}

void LimitFoldChangeQuery::Compute() {
    const LayerData& data = qv::LayerOf(layer);
    const Subset& s = qv::SubsetOf(subset);
    const auto& entries = isRow ? s.Rows().Entries() : s.Columns().Entries();
    const auto& positions = isRow ? s.Columns().Entries() : s.Rows().Entries();
    const std::uint32_t count = isRow ? data.Rows() : data.Columns();
    const std::uint32_t across = isRow ? data.Columns() : data.Rows();

    std::vector<float> low(count, 0.0f);
    std::vector<float> ratio(count, 0.0f);
    double lowSum = 0.0;
    for (std::uint32_t e : entries) {
        if (e >= count) throw KError(kValueQueryRangeText);
        float smallest = std::numeric_limits<float>::infinity();
        float largest = -std::numeric_limits<float>::infinity();
        bool any = false;
        for (std::uint32_t p : positions) {
            if (p >= across) throw KError(kValueQueryRangeText);
            const KElement& m = isRow ? data.At(e, p) : data.At(p, e);
            if (!m.IsPresent() || std::isnan(m.value)) continue;
            any = true;
            smallest = std::min(smallest, m.value);
            largest = std::max(largest, m.value);
        }
        if (any) {
            low[e] = smallest;
            const bool nearZero = isRow && std::fabs(smallest) <= 0.001f;
            ratio[e] = nearZero ? 0.0f : largest / smallest;
        }
        lowSum += low[e];
    }

    const std::size_t n = entries.size();
    flags_.resize(count, 0);
    // Without entries there is no bin, and nothing to select.
    if (n == 0) return;
    const double tol = 0.002 * (lowSum / static_cast<double>(n));
    std::vector<std::uint32_t> order(entries.begin(), entries.end());
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t i, std::uint32_t j) { return NumberLess(low[i], low[j]); });

    const std::size_t binSize = std::clamp<std::size_t>(n / 10, 5, 50);
    const std::size_t bins = std::max<std::size_t>(n / binSize, 1);
    std::vector<FitPoint> points;
    points.reserve(bins);
    const auto byRatio = [&](std::uint32_t i, std::uint32_t j) { return NumberLess(ratio[i], ratio[j]); };
    for (std::size_t k = 0; k < bins; ++k) {
        const std::size_t start = k * binSize;
        const std::size_t end = k + 1 == bins ? n : (k + 1) * binSize;
        const double inverseMean = 2.0 / (static_cast<double>(low[order[start]]) + low[order[end - 1]]);
        if (1.0 / inverseMean < tol) throw KError(kLfcUndefinedText);
        const std::size_t m = end - start;
        double offset = std::floor((1.0 - static_cast<double>(limit)) * static_cast<double>(m));
        // A limit outside (0, 1] (or not a number) would put the quantile outside its bin.
        if (!(offset >= 0.0)) offset = 0.0;
        offset = std::min(offset, static_cast<double>(m - 1));
        const std::size_t q = start + static_cast<std::size_t>(offset);
        std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(start),
                         order.begin() + static_cast<std::ptrdiff_t>(q),
                         order.begin() + static_cast<std::ptrdiff_t>(end), byRatio);
        const float quantile = ratio[order[q]];
        points.push_back({inverseMean, quantile});
        if (!fitted)
            for (std::size_t p = start; p < end; ++p)
                flags_[order[p]] = ratio[order[p]] > quantile ? 1 : 0;
    }
    if (!fitted) return;
    double a = 0.0, b = 0.0;
    FitLine(points, a, b);
    for (std::uint32_t e : entries)
        flags_[e] = ratio[e] > b / low[e] + a ? 1 : 0;
}

bool LimitFoldChangeQuery::Evaluate(std::int64_t entry) {
    if (flags_.empty()) Compute();
    if (entry < 0 || static_cast<std::uint64_t>(entry) >= flags_.size()) throw KError(kValueQueryRangeText);
    return flags_[static_cast<std::size_t>(entry)] != 0;
}

std::ostream& LimitFoldChangeQuery::PrintArgument(std::ostream& os, std::size_t index) const {
    switch (index) {
    case 0:
        return qv::PrintName(os, subset);
    case 1:
        return qv::PrintName(os, layer);
    case 2:
        // RowLfcQuery reads a percentage, ColLfcQuery a fraction.
        return isRow ? os << static_cast<double>(limit) * 100.0 : os << limit;
    default:
        return os;
    }
}

std::ostream& LimitFoldChangeQuery::Print(std::ostream& os) const {
    return PrintStreamCall(os, isRow ? "RowLfcQuery" : "ColLfcQuery", *this);
}

void LimitFoldChangeQuery::CollectDependencies(script::VariableList& list) const {
    qv::AddDependency(list, subset);
    qv::AddDependency(list, layer);
}

std::unique_ptr<quon::GraphicComposable> LimitFoldChangeQuery::Clone() const {
    auto copy = Tquery::Clone();
    auto& q = static_cast<LimitFoldChangeQuery&>(*copy);
    q.limit = limit;
    q.subset = subset;
    q.layer = layer;
    q.isRow = isRow;
    q.fitted = fitted;
    return copy;
}

bool LimitFoldChangeQuery::EditProperties(quon::BuilderContext& builder) {
    quon::BuilderContext::FoldChangeChoice choice{
        isRow, static_cast<float>(static_cast<double>(limit) * 100.0), layer, subset, fitted};
    if (!builder.EditFoldChange(choice)) return false;
    // The new settings take effect at the next Refresh.
    limit = static_cast<float>(static_cast<double>(choice.percentage) * 0.01);
    layer = choice.layer;
    subset = choice.subset;
    fitted = choice.fitted;
    return true;
}

std::unique_ptr<quon::GraphicComposable> LimitFoldChangeQuery::NewInstance() const {
    return std::make_unique<LimitFoldChangeQuery>();
}

void LimitFoldChangeQuery::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "PatternQuery");
    node.Attribute("Subset", qv::NameOf(subset))
        .Attribute("Layer", qv::NameOf(layer))
        .Attribute("Fitted", fitted)
        .Attribute("Row", isRow)
        .Attribute("Limit", limit);
    node.WriteArray(flags_.data(), flags_.size());
}

void LimitFoldChangeQuery::ReadXml(XmlReader& reader, const QuerySession& session) {
    XmlReadNode node(reader, "PatternQuery");
    if (!node.Found() || !reader.Ok()) return;
    std::string subsetName, layerName;
    reader.ReadAttribute("Subset", subsetName);
    reader.ReadAttribute("Layer", layerName);
    node.ReadAttribute("Fitted", fitted);
    node.ReadAttribute("Row", isRow);
    limit = 0.1f;
    if (reader.HasAttribute("Limit")) node.ReadAttribute("Limit", limit);
    subset = qv::Find(session, subsetName, qv::Kind::Subset);
    layer = qv::Find(session, layerName, qv::Kind::Layer);
    std::vector<std::uint8_t> flags;
    const bool sound = ReadStoredPayload(reader, [&](BinaryReader& in) -> std::string {
        in.ReadSequence(flags, KTableInfo::kMaxEntries);
        return {};
    });
    if (sound) flags_.swap(flags);
}
