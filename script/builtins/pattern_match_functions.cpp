// Profile pattern matching of the rows or columns of a layer under a subset.
#include "script/builtins/pattern_match_functions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/statistics/distribution_functions.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/ref_table.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::FindSubsetLayer;
using session::Histogram;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::Subset;
using session::SubsetLayer;

namespace script {

namespace {

// Mean and root-mean-square deviation of the present values given; 1 stands in for an RMS of none or 0.
struct Spread {
    // With 'average' or 'RMS' off these defaults stay, so (value - 0) / 1 leaves a value as it is
    // and the scoring pass needs no branch on the flags.
    float mean = 0.0f;
    float rms = 1.0f;
};

// Axis and kind are template arguments, so neither is decided again in the inner loop. The table
// out is cleared before the scoring pass reads the pattern and the upper bound, so it must be a
// different table from both. Layer cells are indexed without bounds checks; the caller has to make
// sure that the indices fit.
template <PatternMatchKind Kind, bool Rows> void MatchKernel(const PatternMatchInput& in, RefTable& out) {
    const std::span<const std::uint32_t> entries = Rows ? in.rows : in.columns;
    const std::span<const std::uint32_t> positions = Rows ? in.columns : in.rows;
    const KElement* pairs = in.layer->GetValues();
    const std::size_t stride = in.layer->RowStride();
    // Cells lie row by row, stride apart. With a stride of 10, entry 2 at position 3 is pairs[23]
    // when rows are scored and pairs[32] when columns are.
    const auto x = [&](std::uint32_t entry, std::uint32_t position) -> const KElement& {
        return Rows ? pairs[entry * stride + position] : pairs[position * stride + entry];
    };
    const RefTable& p = *in.pattern;

    Spread pattern;
    // The pattern's mean and RMS come from every position where the pattern is present, also where
    // an entry has no value, so they are the same for all entries.
    if (in.average || in.rms) {
        float sum = 0.0f;
        int n = 0;
        for (std::uint32_t c : positions)
            if (const KElement e = p.At(c); e.IsPresent()) {
                sum += e.value;
                ++n;
            }
        if (in.average && n > 0) pattern.mean = sum / static_cast<float>(n);
        // The deviation is taken about pattern.mean, which is still 0 without 'average', so the
        // mean has to be settled first. Present values 3 and 4 give sqrt(25 / 2), about 3.54,
        // without 'average' and 0.5 with it. The divisor is n, not n - 1.
        if (in.rms && n > 0) {
            float squares = 0.0f;
            for (std::uint32_t c : positions)
                if (const KElement e = p.At(c); e.IsPresent())
                    squares += (e.value - pattern.mean) * (e.value - pattern.mean);
            if (squares != 0.0f) pattern.rms = std::sqrt(squares / static_cast<float>(n));
        }
    }

    // Pass one and two: the entries' means and RMS values.
    std::vector<Spread> spread(entries.size());
    if (in.average || in.rms)
        for (std::size_t k = 0; k < entries.size(); ++k) {
            float sum = 0.0f;
            int n = 0;
            for (std::uint32_t c : positions)
                if (const KElement& e = x(entries[k], c); e.IsPresent()) {
                    sum += e.value;
                    ++n;
                }
            // An entry without present values keeps mean 0 and RMS 1; the scoring pass counts no
            // position for it and writes nothing.
            if (n == 0) continue;
            if (in.average) spread[k].mean = sum / static_cast<float>(n);
            if (!in.rms) continue;
            float squares = 0.0f;
            for (std::uint32_t c : positions)
                if (const KElement& e = x(entries[k], c); e.IsPresent())
                    squares += (e.value - spread[k].mean) * (e.value - spread[k].mean);
            if (squares != 0.0f) spread[k].rms = std::sqrt(squares / static_cast<float>(n));
        }

    float scale = 1.0f;
    if constexpr (Kind == PatternMatchKind::Unweighted) {
        const float range = in.rangeMax - in.rangeMin;
        // A layer range from 0 to 4 gives scale 0.25, so a difference of 2 counts as 0.5. When
        // LayerRange finds no usable cell the range is minus infinity, which the test for a
        // positive range turns away.
        if (!in.rms && range > 0.0f && std::isfinite(range)) scale = 1.0f / range;
    }

    // Pass three: the scores.
    out.Clear();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        float sum = 0.0f;
        int m = 0;
        for (std::uint32_t c : positions) {
            const KElement& e = x(entries[k], c);
            const KElement pc = p.At(c);
            // A skipped position adds neither to sum nor to m, so a gap counts neither for nor
            // against the entry.
            if (!e.IsPresent() || !pc.IsPresent()) continue;
            // With x = 5, entry mean 3 and RMS 2, and a pattern value equal to the pattern's mean,
            // d is 1 - 0 = 1.
            const float d =
                (e.value - spread[k].mean) / spread[k].rms - (pc.value - pattern.mean) / pattern.rms;
            float dd;
            if constexpr (Kind == PatternMatchKind::Unweighted) {
                dd = d * scale;
            } else {
                // A position without an upper bound has no band to weigh by.
                const KElement u = in.upper->At(c);
                if (!u.IsPresent()) continue;
                // Only the error of the upper bound enters, not its value. The mean of the two
                // errors is divided by the pattern's RMS to bring it to the units of d: errors 0.2
                // and 0.4 with RMS 1 give t = 0.3, so d = 0.6 becomes 2.
                const float t = (u.error + pc.error) / (2.0f * pattern.rms);
                // A band of zero width cannot be divided by: exact agreement then costs 0 and a
                // difference a fixed 100, which adds 10000 to sum.
                dd = t > 0.0f ? d / t : (d != 0.0f ? 100.0f : 0.0f);
            }
            sum += dd * dd;
            ++m;
        }
        // The table was cleared, so skipping leaves the entry absent; it also keeps m = 0 out of
        // the division below.
        if (m == 0) continue;
        float score;
        // Here m serves as the degrees of freedom, and a small percentage means a close match. The
        // other kinds take the root of the mean square, which keeps entries with different numbers
        // of counted positions comparable: squares 1, 4 and 4 give sqrt(9 / 3), about 1.73.
        if constexpr (Kind == PatternMatchKind::Significance)
            score = static_cast<float>(100.0 * statistics::ChiSquareProbability(sum, m));
        else
            score = std::sqrt(sum / static_cast<float>(m));
        out.Set(entries[k], score, 0.0f);
    }
}

template <PatternMatchKind Kind> void MatchByAxis(const PatternMatchInput& in, RefTable& out) {
    if (in.byRows)
        MatchKernel<Kind, true>(in, out);
    else
        MatchKernel<Kind, false>(in, out);
}

// The value range of the layer within the subset as its histogram holds it; computed from the cells when
// the pair has no histogram or the histogram no range yet.
void LayerRange(const LayerData& layer, const Subset& subset, float& min, float& max) {
    if (const SubsetLayer* pairing = FindSubsetLayer(subset, layer.GetVariable()))
        if (const Histogram* h = pairing->HistogramPart()) {
            min = h->Min();
            max = h->Max();
            // The histogram's range is taken only if it is positive and finite; otherwise the scan
            // below overwrites both ends.
            if (max > min && std::isfinite(max - min)) return;
        }
    // Starting from an inverted range lets the first usable cell set both ends. If there is none,
    // min stays above max, which the kernel treats as no range.
    min = std::numeric_limits<float>::infinity();
    max = -min;
    const KElement* pairs = layer.GetValues();
    for (std::uint32_t r : subset.Rows().Entries())
        for (std::uint32_t c : subset.Columns().Entries()) {
            const KElement& e = pairs[std::size_t{r} * layer.RowStride() + c];
            // NaN cells are left out of the range, although the scoring counts them as present.
            if (!e.IsPresent() || std::isnan(e.value)) continue;
            min = std::min(min, e.value);
            max = std::max(max, e.value);
        }
}

// Every index has to be below count: for 10 rows, 0 to 9 pass and 10 throws the error of its axis.
// An empty list passes.
void CheckInside(std::span<const std::uint32_t> indices, std::uint32_t count, bool rows) {
    for (std::uint32_t i : indices)
        if (i >= count) {
            if (rows) throw row_range_error(static_cast<int>(count));
            throw col_range_error(static_cast<int>(count));
        }
}

} // namespace

// The layer and the pattern must be set in input, and the upper bound too for Weighted and
// Significance, because the kernel dereferences them without a check.
void MatchPattern(PatternMatchKind kind, const PatternMatchInput& input, RefTable& result) {
    switch (kind) {
    case PatternMatchKind::Unweighted:
        return MatchByAxis<PatternMatchKind::Unweighted>(input, result);
    case PatternMatchKind::Weighted:
        return MatchByAxis<PatternMatchKind::Weighted>(input, result);
    case PatternMatchKind::Significance:
        return MatchByAxis<PatternMatchKind::Significance>(input, result);
    }
}

// Name, help and signature are all put together from kind and axis: Weighted with rows false
// becomes "ColMatchPatternWeighted".
PatternMatchFunction::PatternMatchFunction(PatternMatchKind kind, bool rows) : kind_(kind), rows_(rows) {
    const std::string prefix = rows ? "Row" : "Col";
    const char* axis = rows ? "rows" : "columns";
    const bool weighted = kind != PatternMatchKind::Unweighted;
    const std::string name = prefix + "MatchPattern" +
                             (kind == PatternMatchKind::Unweighted
                                  ? "Unweighted"
                                  : (kind == PatternMatchKind::Weighted ? "Weighted" : "Significance"));
    const std::string arguments =
        weighted ? "(vector 'lower', vector 'upper', layer 'l', subset 's', bool 'average', bool 'RMS');"
                 : "(vector 'pattern', layer 'l', subset 's', bool 'average', bool 'RMS');";
    const char* tail = " under subset 's' based on the pattern ";
    std::string help;
    if (!weighted)
        help = std::string("Perform a unweighted pattern matching of the ") + axis + " of layer 'l'" + tail +
               "defined by 'pattern' vector";
    else
        help = std::string("Perform a weighted pattern matching of the ") +
               (kind == PatternMatchKind::Significance && !rows ? "columnss" : axis) + " of layer 'l'" +
               tail + "limited by 'lower' and 'upper' vectors";
    help += " (average subtracted if 'average',divided by RMS if 'RMS').";
    SetTexts(name, name + arguments, help);
    SetReturnType<RefTable>();
    AddParameter(GetRefType<RefTable>(), "");
    // The second vector moves every later argument up by one, so the layer is argument 2 here and
    // 1 in the unweighted form. Compute has to read them in this same order.
    if (weighted) AddParameter(GetRefType<RefTable>(), "");
    AddParameter(GetType<KLayerAccess>(), "");
    AddParameter(GetType<KSubsetAccess>(), "");
    AddParameter(GetType<bool>(), "");
    AddParameter(GetType<bool>(), "");
    AddCategory(Category(rows ? kCategoryRow : kCategoryColumn));
    AddCategory(Category(kCategoryStatistics));
}

void PatternMatchFunction::Compute(KObject& result, ArgumentList& a) {
    const bool weighted = kind_ != PatternMatchKind::Unweighted;
    std::size_t i = 0;
    PatternMatchInput in;
    // In the weighted forms this is the 'lower' vector, which takes the pattern's part: its values
    // are compared and its errors enter the band.
    in.pattern = &Arg<RefTable>(a, i++);
    if (weighted) in.upper = &Arg<RefTable>(a, i++);
    const LayerData& layer = LayerArg(a, i++);
    const Subset& subset = CheckedSubsetArg(a, i++);
    in.average = Arg<bool>(a, i++);
    in.rms = Arg<bool>(a, i++);
    RefTable& r = Result<RefTable>(result);
    in.layer = &layer;
    // The spans do not own the indices, so the subset must stay unchanged until MatchPattern
    // returns.
    in.rows = subset.Rows().Entries();
    in.columns = subset.Columns().Entries();
    in.byRows = rows_;
    // Both checks come before LayerRange, which already reads cells at these indices.
    CheckInside(in.rows, layer.Rows(), true);
    CheckInside(in.columns, layer.Columns(), false);
    // The scan may visit every cell of the subset, so it is made only for the one case that uses
    // the range; elsewhere both ends stay 0.
    if (!weighted && !in.rms) LayerRange(layer, subset, in.rangeMin, in.rangeMax);
    MatchPattern(kind_, in, r);
}

void RegisterPatternMatchFunctions(FunctionTable& table) {
    table.Add(std::make_shared<MatchPatternWeighted>());
    table.Add(std::make_shared<MatchPatternUnweighted>());
    table.Add(std::make_shared<MatchPatternSignificance>());
    table.Add(std::make_shared<ColMatchPatternWeighted>());
    table.Add(std::make_shared<ColMatchPatternUnweighted>());
    table.Add(std::make_shared<ColMatchPatternSignificance>());
}

} // namespace script
