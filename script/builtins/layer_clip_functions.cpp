// Clipping functions and the percentage walks over the histogram bins.
//
// The walks keep R, the percentage of the subset's cells still kept, as a float: it starts at 100 minus
// the missing cells and loses one bin's share at a time until it is at most p. Bounds are formed in long
// double from the bin reached, with the divisor N - 1 = 499 (the histogram itself scales by 498; both
// numbers belong to the behaviour).
#include "script/builtins/layer_clip_functions.h"

#include <limits>

#include "foundation/progress_link.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/function_category.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/layer_arithmetic.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::ClipLayerErrors;
using session::ClipLayerValues;
using session::GetLayerHistogram;
using session::Histogram;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::Subset;

namespace script {

namespace {

// Turns a percentage into clipping bounds by walking histogram bins, and defines the script
// functions that clip a layer with fixed or derived bounds. For the percentage forms,
// PercentClipFunction::Compute brings the histogram up to date, copies it into a ClipHistogram,
// runs the walk given to its constructor and passes the bounds on to the value or error clipping.
// The walks depend on that preparation: they index the bins up to N without a check and take the
// cell count to include the missing cells.
constexpr int N = ClipHistogram::kBins;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The percentage that one cell stands for: 200 cells give 0.5. Callers test NoCells first, since
// the division needs a count above 0.
float Unit(const ClipHistogram& h) {
    return 100.0f / static_cast<float>(h.cells);
}

// Missing cells count as already removed. With 200 cells of which 20 are missing, a walk starts at
// 90, so p = 90 stops it before a bin is cut.
float Start(const ClipHistogram& h, float u) {
    return 100.0f - static_cast<float>(h.valueBins[N]) * u;
}

// Bin 0 maps to min and bin 499 to max. With min 0 and max 998, bin 250 gives 998 * 250 / 499 =
// 500.
float BoundAt(const ClipHistogram& h, long double bin) {
    const long double lo = h.min;
    const long double hi = h.max;
    return static_cast<float>(lo + (hi - lo) * bin / (N - 1));
}

// The top walk over the value or the error bins: the last bin kept, -1 when every bin went.
int TopBin(const ClipHistogram& h, const std::vector<std::uint32_t>& bins, float p) {
    // The test comes before the subtraction, so the bin returned is itself kept. With 200 cells,
    // none missing, 10 cells in bin 499 and p = 95, kept drops from 100 to 95 and bin 498 is
    // returned. No test follows the subtraction of bin 0, so reaching p only there also gives -1.
    const float u = Unit(h);
    float kept = Start(h, u);
    for (int b = N - 1; b >= 0; --b) {
        if (kept <= p) return b;
        kept -= static_cast<float>(bins[b]) * u;
    }
    return -1;
}

bool NoCells(const ClipHistogram& h) {
    return !(h.cells > 0.0);
}

} // namespace

ClipBounds TopWalk(const ClipHistogram& h, float p) {
    if (NoCells(h)) return {-kInfinity, kInfinity};
    const int t = TopBin(h, h.valueBins, p);
    // A walk through every bin ends at -1, read as the largest unsigned number: a bound above all values.
    const long double bin = t < 0 ? 4294967295.0L : static_cast<long double>(t);
    // The lower bound lies 1 below the smallest value of the histogram, so that the cut is made at
    // the top.
    return {h.min - 1.0f, BoundAt(h, bin)};
}

// The mirror of the top walk. With 5 % of the cells in each of bins 0 and 1, none missing and p =
// 90, both are removed and the lower bound is that of bin 2. The walk ends at bin 499 at the
// latest, so the bound does not pass max.
ClipBounds BottomWalk(const ClipHistogram& h, float p) {
    if (NoCells(h)) return {-kInfinity, kInfinity};
    const float u = Unit(h);
    float kept = Start(h, u);
    int b = 0;
    while (b < N - 1) {
        if (kept <= p) break;
        kept -= static_cast<float>(h.valueBins[b]) * u;
        ++b;
    }
    return {BoundAt(h, b), h.max + 1.0f};
}

ClipBounds TwoSidedWalk(const ClipHistogram& h, float p) {
    if (NoCells(h)) return {-kInfinity, kInfinity};
    const float u = Unit(h);
    float kept = Start(h, u);
    int lo = 0, hi = N - 1;
    // The bin with fewer cells goes first, so a full bin at one end waits while the other end is
    // trimmed. The walk stops when both ends meet, which leaves one bin even if kept is still
    // above p.
    while (hi > lo) {
        if (kept <= p) break;
        if (h.valueBins[hi] < h.valueBins[lo]) {
            kept -= static_cast<float>(h.valueBins[hi]) * u;
            --hi;
        } else {
            kept -= static_cast<float>(h.valueBins[lo]) * u;
            ++lo;
        }
    }
    return {BoundAt(h, lo), BoundAt(h, hi)};
}

ClipBounds ErrorWalk(const ClipHistogram& h, float p) {
    if (NoCells(h)) return {-kInfinity, kInfinity};
    // The start value still uses the missing count of the value bins, so missing cells weigh the
    // same here as in the value walks.
    const int t = TopBin(h, h.errorBins, p);
    // Here -1 stays signed: the bound falls below every error, so every present error is clipped.
    const long double upper = static_cast<long double>(h.errorMax) * t / (N - 1);
    return {0.0f, static_cast<float>(upper)};
}

namespace {

// Both variants put toundef at index 4 and use indices 2 and 3 for either subset and p or min and
// max. The Compute methods read by these positions.
void ClipParameters(KFunction& f, bool percent) {
    f.SetReturnType(GetType<int>());
    AddLayerParameter(f, "dest", true, false);
    AddLayerParameter(f, "l");
    if (percent) {
        AddSubsetParameter(f, "sub");
        f.AddParameter<float>("p");
    } else {
        f.AddParameter<float>("min");
        f.AddParameter<float>("max");
    }
    f.AddParameter<bool>("toundef");
    f.BuildSignature();
    AddCategories(f, {kCategoryLayer, kCategoryGlobal});
}

} // namespace

KValueClip::KValueClip()
    : KFunction("ClipValue",
                "Sets data-elements of layer 'source' to invalid or outer values in layer 'dest' containing "
                "elements with a value above 'max' or under 'min'.",
                0) {
    ClipParameters(*this, false);
}

void KValueClip::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    const float low = Arg<float>(arguments, 2);
    const float high = Arg<float>(arguments, 3);
    const bool invalidate = Arg<bool>(arguments, 4);
    Result<int>(result);
    ClipLayerValues(dest, source, low, high, invalidate);
}

KErrorClip::KErrorClip()
    : KFunction(
          "ClipError",
          "Sets data-elements of layer 'source' with errors above 'max' or under 'min' to invalid or outer "
          "values in layer 'dest'.",
          0) {
    ClipParameters(*this, false);
}

void KErrorClip::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    const float low = Arg<float>(arguments, 2);
    const float high = Arg<float>(arguments, 3);
    const bool invalidate = Arg<bool>(arguments, 4);
    Result<int>(result);
    ClipLayerErrors(dest, source, low, high, invalidate);
}

PercentClipFunction::PercentClipFunction(const char* name, const char* help, Walk walk, bool errors)
    : KFunction(name, help, 0), walk_(walk), errors_(errors) {
    ClipParameters(*this, true);
}

void PercentClipFunction::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& dest = LayerArg(arguments, 0);
    const KLayerAccess& layer = LayerAccessArg(arguments, 1);
    const KSubsetAccess& access = SubsetAccessArg(arguments, 2);
    const float p = Arg<float>(arguments, 3);
    const bool invalidate = Arg<bool>(arguments, 4);
    Result<int>(result);
    Histogram* histogram = GetLayerHistogram(layer, access);
    // A missing histogram has to leave through this throw, because the pointer is dereferenced
    // next.
    if (!histogram) ThrowUndefinedReference();
    // The calculation must precede the snapshot, which supplies the bins and the range for the
    // walk.
    histogram->Calculate(ProgressLink());
    const Histogram::Data data = histogram->Snapshot();
    const Subset& subset = access.GetSubsetUnchecked();
    ClipHistogram h;
    h.valueBins = data.valueBins;
    h.errorBins = data.errorBins;
    h.min = data.min;
    h.max = data.max;
    h.errorMax = data.errorMax;
    // The product is formed in double, so a large subset cannot wrap: 70000 by 70000 cells is
    // 4.9e9, more than 32 bits hold.
    h.cells = static_cast<double>(subset.Rows().Size()) * static_cast<double>(subset.Columns().Size());
    // The walks read up to index N without a check. Shorter bin lists are padded with zeros, which
    // count as empty bins.
    h.valueBins.resize(N + 1);
    h.errorBins.resize(N + 1);
    const ClipBounds bounds = walk_(h, p);
    // The flag must match the walk given to the constructor, since bounds on errors mean nothing
    // for values. The bounds come from the subset, but the data of the whole layer is passed on.
    if (errors_)
        ClipLayerErrors(dest, layer.GetData(), bounds.lower, bounds.upper, invalidate);
    else
        ClipLayerValues(dest, layer.GetData(), bounds.lower, bounds.upper, invalidate);
}

KValueClipPercentTop::KValueClipPercentTop()
    : PercentClipFunction("ClipValuePercentTop",
                          "Sets data-elements of layer 'source' to invalid or outer values in layer 'dest' "
                          "containing elements with values above 'p' % of all datapoints in subset 's'.",
                          &TopWalk, false) {}
KValueClipPercentBottom::KValueClipPercentBottom()
    : PercentClipFunction(
          "ClipValuePercentBottom",
          "Sets data-elements of layer 'source' with values under 'p' % of all datapoints in subset "
          "'s' to invalid in layer 'dest'.",
          &BottomWalk, false) {}
// As in the other forms p is the share that stays: p = 90 removes about 10 % in total from both
// ends, missing cells included.
KValueClipPercentBoth::KValueClipPercentBoth()
    : PercentClipFunction(
          "ClipValuePercent",
          "Sets 'p' % of the outer values of all datapoints in subset 's' of layer 'source' to "
          "invalid or outer values in layer 'dest'.",
          &TwoSidedWalk, false) {}
KErrorClipPercent::KErrorClipPercent()
    : PercentClipFunction("ClipErrorPercent",
                          "Sets data-elements of layer 'source' to invalid or outer values in layer 'dest' "
                          "containing elements with errors above 'p' % of all errors in subset 's'.",
                          &ErrorWalk, true) {}

} // namespace script
