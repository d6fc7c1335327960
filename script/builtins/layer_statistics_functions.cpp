// Layer statistics and normalisation functions.
#include "script/builtins/layer_statistics_functions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/progress_link.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/function_category.h"
#include "script/core/ref_table.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/layer_arithmetic.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::ColumnCoefficientsOfVariation;
using session::FindSubsetLayer;
using session::GetLayerHistogram;
using session::Histogram;
using session::KLayerAccess;
using session::LayerData;
using session::NormalizeColumns;
using session::NormalizeRows;
using session::RowCoefficientsOfVariation;
using session::Subset;
using session::SubsetColFoldChange;
using session::SubsetColMaximum;
using session::SubsetColMinimum;
using session::SubsetLayer;
using session::SubsetRowFoldChange;
using session::SubsetRowMaximum;
using session::SubsetRowMinimum;

namespace script {

namespace {

// Layer and subset come first in each signature built with this helper, so the Compute methods
// read them as arguments 0 and 1, and a further parameter starts at index 2.
void LayerAndSubset(KFunction& f) {
    AddLayerParameter(f, "l");
    AddSubsetParameter(f, "sub");
}

// Shared registration for the statistics. The parameters are declared before BuildSignature, and
// their order fixes the index that Compute passes to Arg: p, when present, is argument 2. Changing
// the order here means changing those indexes too.
void Describe(KFunction& f, const KType* result, bool withPercent, std::initializer_list<int> categories) {
    f.SetReturnType(result);
    LayerAndSubset(f);
    if (withPercent) f.AddParameter<float>("p");
    f.BuildSignature();
    AddCategories(f, categories);
}

// The result store's pairing of the two arguments; "Accessing undefined reference!" when the layer and
// the subset are not paired (neither belongs to a session).
SubsetLayer& PairingOf(ArgumentList& arguments) {
    const KLayerAccess& layer = LayerAccessArg(arguments, 0);
    const Subset& subset = SubsetArg(arguments, 1);
    // The lookup goes by the subset and the layer's variable, not by the layer's values. A null
    // pointer means there is no pairing, so it is tested before it is dereferenced. Callers get a
    // reference to an existing object and do not own it.
    SubsetLayer* pairing = FindSubsetLayer(subset, layer.GetData().GetVariable());
    if (!pairing) ThrowUndefinedReference();
    return *pairing;
}

// The pairing's histogram, brought up to date.
Histogram& HistogramOf(ArgumentList& arguments) {
    Histogram* histogram = GetLayerHistogram(LayerAccessArg(arguments, 0), SubsetAccessArg(arguments, 1));
    if (!histogram) ThrowUndefinedReference();
    // The update has to come before the return, because KMin and KDelta read Min and Max straight
    // away. Compute receives no progress link, so a fresh one is passed.
    histogram->Calculate(ProgressLink());
    return *histogram;
}

// The pairs (i, c) for c in `cross` of every line i of the layer (rows), or (r, j) for r in `cross`.
template <class F>
void ForEachLine(const LayerData& layer, bool rows, std::span<const std::uint32_t> cross, F f) {
    // Lines run along the chosen axis, and limit is the layer's extent on the other one. For a
    // layer of 3 rows and 5 columns with rows true, f is called 3 times and entries of cross count
    // when they are below 5.
    const std::uint32_t lines = rows ? layer.Rows() : layer.Columns();
    const std::uint32_t limit = rows ? layer.Columns() : layer.Rows();
    // One buffer serves all lines and is refilled for each, so f may use the pairs during its call
    // but must not keep a reference to them.
    std::vector<KElement> pairs;
    pairs.reserve(cross.size());
    for (std::uint32_t line = 0; line < lines; ++line) {
        pairs.clear();
        // Entries beyond the layer's edge are dropped before At is called with them. Absent pairs
        // are passed on, because Rms skips them itself and AbsentFraction has to count them.
        for (std::uint32_t c : cross)
            if (c < limit) pairs.push_back(rows ? layer.At(line, c) : layer.At(c, line));
        // f runs even when no pair was collected, so Rms and AbsentFraction write an element for
        // each line of the table they have resized.
        f(line, pairs);
    }
}

// A row is measured across the subset's columns and a column across its rows, hence the list of
// the other axis in cross. The subset's list on the measured axis is not consulted: the result has
// one element per line of the layer, inside the subset or not.
void Rms(ArgumentList& arguments, KObject& result, bool rows) {
    const LayerData& layer = LayerArg(arguments, 0);
    const Subset& subset = SubsetArg(arguments, 1);
    RefTable& out = Result<RefTable>(result);
    const auto& cross = rows ? subset.Columns().Entries() : subset.Rows().Entries();
    out.Resize(rows ? layer.Rows() : layer.Columns());
    ForEachLine(layer, rows, cross, [&](std::uint32_t line, const std::vector<KElement>& pairs) {
        long double squares = 0;
        std::size_t n = 0;
        for (const KElement& m : pairs) {
            if (!m.IsPresent()) continue;
            // The cast comes before the multiplication, so the square is formed in long double and
            // not in float, where a large value could overflow.
            squares += static_cast<long double>(m.value) * m.value;
            ++n;
        }
        // Present values 3 and 4 give sqrt(25 / 2), about 3.54. A single present value gives 0 and
        // not its own magnitude; the same test keeps n = 0 away from the division.
        const float rms =
            n <= 1 ? 0.0f : static_cast<float>(std::sqrt(squares / static_cast<long double>(n)));
        out.Element(line) = KElement(rms, 0.0f);
    });
}

// Uses the same axis convention as Rms, but looks only at whether a pair is present; the values
// themselves play no part.
void AbsentFraction(ArgumentList& arguments, KObject& result, bool rows) {
    const LayerData& layer = LayerArg(arguments, 0);
    const Subset& subset = CheckedSubsetArg(arguments, 1);
    RefTable& out = Result<RefTable>(result);
    const auto& cross = rows ? subset.Columns().Entries() : subset.Rows().Entries();
    out.Resize(rows ? layer.Rows() : layer.Columns());
    // The divisor is the length of the subset's list and is the same for each line, so it is taken
    // once outside the loop.
    const double count = static_cast<double>(cross.size());
    ForEachLine(layer, rows, cross, [&](std::uint32_t line, const std::vector<KElement>& pairs) {
        std::size_t missing = 0;
        for (const KElement& m : pairs)
            if (!m.IsPresent()) ++missing;
        // With 4 subset columns and 1 absent pair in a row, the row gets 1 / 4 = 0.25. The empty
        // test avoids 0 / 0, which would store NaN.
        const float fraction =
            cross.empty() ? 0.0f : static_cast<float>(static_cast<double>(missing) / count);
        out.Element(line) = KElement(fraction, 0.0f);
    });
}

// The present pairs of the subset's cells, rows in list order and within each the columns in list order.
std::vector<KElement> SubsetCells(ArgumentList& arguments) {
    // The cells are copied out of the layer, so KMedian can reorder its vector without disturbing
    // the layer's own order.
    const LayerData& layer = LayerArg(arguments, 0);
    const Subset& subset = SubsetArg(arguments, 1);
    std::vector<KElement> cells;
    for (std::uint32_t r : subset.Rows().Entries()) {
        // A subset may list rows or columns the layer does not have. Those are skipped, and the
        // column test stands before At in the condition so that short-circuiting prevents a read
        // out of range.
        if (r >= layer.Rows()) continue;
        for (std::uint32_t c : subset.Columns().Entries())
            if (c < layer.Columns() && layer.At(r, c).IsPresent()) cells.push_back(layer.At(r, c));
    }
    return cells;
}

} // namespace

// The subclasses supply the script name, help text, axis and statistic; registration and
// evaluation are shared. The axis is also stored, since Compute needs it to choose between the row
// and column methods.
PairingStatisticFunction::PairingStatisticFunction(const char* name, const char* help, bool rows,
                                                   Statistic statistic)
    : KFunction(name, help, 0), rows_(rows), statistic_(statistic) {
    // This test must agree with the one in Compute. A statistic that takes p has to be named in
    // both: here so that the parameter is declared, there so that argument 2 is read.
    const bool percent = statistic == Statistic::Percentile || statistic == Statistic::ErrorPercentile;
    Describe(*this, GetType<RefTable>(), percent,
             {rows ? kCategoryRow : kCategoryColumn, kCategoryStatistics});
}

void PairingStatisticFunction::Compute(KObject& result, ArgumentList& arguments) {
    // The pairing is fetched first, so a layer and subset without one end in the exception before
    // the result is touched.
    SubsetLayer& pairing = PairingOf(arguments);
    float p = 0.0f;
    // p is read just for the two percentile statistics, because the other signatures end after the
    // subset and have no argument 2.
    if (statistic_ == Statistic::Percentile || statistic_ == Statistic::ErrorPercentile)
        p = Arg<float>(arguments, 2);
    RefTable& out = Result<RefTable>(result);
    // There is no default branch: a new Statistic value needs its own case here, or the function
    // would return without filling the table. The pairing does the calculation and writes into out
    // directly.
    switch (statistic_) {
    case Statistic::Mean:
        rows_ ? pairing.RowMeans(out) : pairing.ColMeans(out);
        break;
    case Statistic::StdDev:
        rows_ ? pairing.RowStdDevs(out) : pairing.ColStdDevs(out);
        break;
    case Statistic::Percentile:
        rows_ ? pairing.RowPercentiles(out, p) : pairing.ColPercentiles(out, p);
        break;
    case Statistic::MeanAbsDev:
        rows_ ? pairing.RowMeanAbsDevs(out) : pairing.ColMeanAbsDevs(out);
        break;
    case Statistic::ErrorPercentile:
        rows_ ? pairing.RowErrorPercentiles(out, p) : pairing.ColErrorPercentiles(out, p);
        break;
    case Statistic::ErrorMean:
        rows_ ? pairing.RowErrorMeans(out) : pairing.ColErrorMeans(out);
        break;
    }
}

using S = PairingStatisticFunction::Statistic;

// This class and the eleven after it add no behaviour of their own. Each picks one branch of
// PairingStatisticFunction::Compute through the axis flag and the statistic, so the flag, the help
// text and the script name have to be kept in step by hand.
KRowMean::KRowMean()
    : PairingStatisticFunction(
          "RowMean",
          "Returns the vector containing the mean value of each row of layer l restricted to "
          "columns in subset s.",
          true, S::Mean) {}
KColMean::KColMean()
    : PairingStatisticFunction(
          "ColMean",
          "Returns the vector containing the mean value of each column of layer l restricted "
          "to rows in subset s.",
          false, S::Mean) {}
KRowDev::KRowDev()
    : PairingStatisticFunction("RowDev",
                               "Returns the vector containing the standard deviation of each row of layer l "
                               "restricted to columns in subset s.",
                               true, S::StdDev) {}
KColDev::KColDev()
    : PairingStatisticFunction(
          "ColDev",
          "Returns the vector containing the standard deviation of each column of layer l "
          "restricted to rows in subset s.",
          false, S::StdDev) {}
// The script name does not fix the percentile. The caller passes p as the third argument and it
// goes to the pairing unchanged, so the result is a median only for the p that means the midpoint
// there.
KRowMed::KRowMed()
    : PairingStatisticFunction(
          "RowMedian",
          "Returns the vector containing the p percentile of each row of layer l restricted "
          "to columns in subset s.",
          true, S::Percentile) {}
// Takes p as RowMedian does, but the pairing is asked for column percentiles over the subset's
// rows.
KColMed::KColMed()
    : PairingStatisticFunction("ColMedian",
                               "Returns the vector containing the p percentile of each column of layer l "
                               "restricted to rows in subset s.",
                               false, S::Percentile) {}
KRowMedDev::KRowMedDev()
    : PairingStatisticFunction(
          "RowMad",
          "Returns the vector containing the median absolute deviation of each row of layer "
          "l restricted to columns in subset s.",
          true, S::MeanAbsDev) {}
KColMedDev::KColMedDev()
    : PairingStatisticFunction(
          "ColMad",
          "Returns the vector containing the median absolute deviation of each column of "
          "layer l restricted to rows in subset s.",
          false, S::MeanAbsDev) {}
// The f in the help text is the parameter declared as p. It is argument 2, as for the percentiles
// of the values.
KRowErrPerc::KRowErrPerc()
    : PairingStatisticFunction(
          "RowErrPerc",
          "Returns the vector containing the f-percentile of the error of each row of layer l "
          "restricted to columns in subset s.",
          true, S::ErrorPercentile) {}
KColErrPerc::KColErrPerc()
    : PairingStatisticFunction(
          "ColErrPerc",
          "Returns the vector containing the f percentile of the error of each column of "
          "layer l restricted to rows in subset s.",
          false, S::ErrorPercentile) {}
KRowErrMean::KRowErrMean()
    : PairingStatisticFunction(
          "RowErrMean",
          "Returns the vector containing the mean value of the error of each row of layer l "
          "restricted to columns in subset s.",
          true, S::ErrorMean) {}
KColErrMean::KColErrMean()
    : PairingStatisticFunction(
          "ColErrMean",
          "Returns the vector containing the mean value of the error of each column of layer "
          "l restricted to rows in subset s.",
          false, S::ErrorMean) {}

// Derives from KFunction directly because the figure is computed in Rms and not by the pairing. No
// pairing is looked up, so the undefined reference error of PairingOf does not arise on this path.
KRowRms::KRowRms()
    : KFunction(
          "RowRms",
          "Returns the vector containing the Root Mean Square of each row of layer l restricted to columns "
          "in subset s.",
          0) {
    Describe(*this, GetType<RefTable>(), false, {kCategoryRow, kCategoryStatistics});
}
void KRowRms::Compute(KObject& result, ArgumentList& arguments) {
    Rms(arguments, result, true);
}

KColRms::KColRms()
    : KFunction(
          "ColRms",
          "Returns the vector containing the Root Mean Square of each column of layer l restricted to rows "
          "in subset s.",
          0) {
    Describe(*this, GetType<RefTable>(), false, {kCategoryColumn, kCategoryStatistics});
}
void KColRms::Compute(KObject& result, ArgumentList& arguments) {
    Rms(arguments, result, false);
}

KRowAbsentFraction::KRowAbsentFraction()
    : KFunction(
          "RowAbsentFraction",
          "Returns the vector containing the fraction of absent values of each row of layer l restricted to "
          "rows in subset s.",
          0) {
    Describe(*this, GetType<RefTable>(), false, {kCategoryRow, kCategoryStatistics});
}
// The last argument selects the axis: true walks the layer's rows and counts absences across the
// subset's columns.
void KRowAbsentFraction::Compute(KObject& result, ArgumentList& arguments) {
    AbsentFraction(arguments, result, true);
}

KColAbsentFraction::KColAbsentFraction()
    : KFunction(
          "ColAbsentFraction",
          "Returns the vector containing the fraction of absent values of each column of layer l restricted "
          "to rows in subset s.",
          0) {
    Describe(*this, GetType<RefTable>(), false, {kCategoryColumn, kCategoryStatistics});
}
void KColAbsentFraction::Compute(KObject& result, ArgumentList& arguments) {
    AbsentFraction(arguments, result, false);
}

KRowCoefVar::KRowCoefVar()
    : KFunction(
          "RowCoefOfVariation",
          "Returns the vector containing the coefficient of variation of each column of layer l restricted "
          "to rows in subset s.",
          0) {
    Describe(*this, GetType<RefTable>(), false, {kCategoryRow, kCategoryStatistics});
}
void KRowCoefVar::Compute(KObject& result, ArgumentList& arguments) {
    const LayerData& layer = LayerArg(arguments, 0);
    const Subset& subset = SubsetArg(arguments, 1);
    // Rows are measured across columns, so the subset's column list is what the kernel receives.
    // The subset's row list is not passed on, which leaves the kernel no way to limit the result
    // to those rows.
    RowCoefficientsOfVariation(layer, subset.Columns().Entries(), Result<RefTable>(result));
}

KColCoefVar::KColCoefVar()
    : KFunction(
          "ColCoefOfVariation",
          "Returns the vector containing the coefficient of variation  of each row of layer l restricted to "
          "columns in subset s.",
          0) {
    Describe(*this, GetType<RefTable>(), false, {kCategoryColumn, kCategoryStatistics});
}
void KColCoefVar::Compute(KObject& result, ArgumentList& arguments) {
    const LayerData& layer = LayerArg(arguments, 0);
    const Subset& subset = SubsetArg(arguments, 1);
    // The mirror of the row version: each column is measured across the subset's rows, so here the
    // row list is handed over.
    ColumnCoefficientsOfVariation(layer, subset.Rows().Entries(), Result<RefTable>(result));
}

// The rows flag is used for the categories and then dropped; the axis really computed depends on
// the kernel alone. A subclass must therefore pass a flag and a kernel that agree, as the compiler
// accepts any combination.
SubsetExtremeFunction::SubsetExtremeFunction(const char* name, const char* help, bool rows, Kernel kernel)
    : KFunction(name, help, 0), kernel_(kernel) {
    if (rows)
        Describe(*this, GetType<RefTable>(), false, {kCategoryRow, kCategoryStatistics});
    else
        Describe(*this, GetType<RefTable>(), false, {kCategoryStatistics, kCategoryColumn});
}

void SubsetExtremeFunction::Compute(KObject& result, ArgumentList& arguments) {
    const LayerData& layer = LayerArg(arguments, 0);
    const Subset& subset = SubsetArg(arguments, 1);
    // Both lists go to the kernel, rows before columns, whichever axis it works on. They have the
    // same type, so swapping them would still compile and would silently exchange the axes.
    kernel_(Result<RefTable>(result), layer, subset.Rows().Entries(), subset.Columns().Entries());
}

KMinValue::KMinValue()
    : SubsetExtremeFunction("RowMinVal",
                            "Returns the minimum expression value for the rows of subset 's' in layer 'l'.",
                            true, &SubsetRowMinimum) {}
// Runs the same kernel as RowMinVal, so both script names give the same result for the same
// arguments.
KAbsExpressValue::KAbsExpressValue()
    : SubsetExtremeFunction("AbsExpressValue",
                            "Returns the absolute expression value for the rows of subset 's' in layer 'l'.",
                            true, &SubsetRowMinimum) {}
KMaxValue::KMaxValue()
    : SubsetExtremeFunction("RowMaxVal", "Returns the maximum value for the rows of subset 's' in layer 'l'.",
                            true, &SubsetRowMaximum) {}
KHighFoldChange::KHighFoldChange()
    : SubsetExtremeFunction("HighestFoldChange",
                            "Returns the highest fold change for the rows of subset 's' in layer 'l'.", true,
                            &SubsetRowFoldChange) {}
// The script name is the string passed here, not the class name: this class answers to ColMinVal,
// and the next one to AbsExpressValueCol. Both use SubsetColMinimum, so their results agree.
KColAbsExpressValue::KColAbsExpressValue()
    : SubsetExtremeFunction("ColMinVal",
                            "Returns the minimum value for the columns of subset 's' in layer 'l'.", false,
                            &SubsetColMinimum) {}
KColMinValue::KColMinValue()
    : SubsetExtremeFunction(
          "AbsExpressValueCol",
          "Returns the absolute expression value for the columns of subset 's' in layer 'l'.", false,
          &SubsetColMinimum) {}
KColMaxValue::KColMaxValue()
    : SubsetExtremeFunction("ColMaxVal",
                            "Returns the maximum value for the columns of subset 's' in layer 'l'.", false,
                            &SubsetColMaximum) {}
// Differs from HighestFoldChange in its kernel and categories; the arguments reach the kernel in
// the same order.
KHighFoldChangeCol::KHighFoldChangeCol()
    : SubsetExtremeFunction("HighestFoldChangeCol",
                            "Returns the highest fold change for the columns of subset 's' in layer 'l'.",
                            false, &SubsetColFoldChange) {}

// The result is a single KElement and not a table, so the mean travels together with its error.
KMean::KMean() : KFunction("Mean", "Returns the overall mean layer l restricted to subset s.", 0) {
    Describe(*this, GetType<KElement>(), false, {kCategoryLayer, kCategoryGlobal});
}

void KMean::Compute(KObject& result, ArgumentList& arguments) {
    // SubsetCells has already left out absent and out-of-range cells, so n is the number of values
    // that really enter the mean.
    const std::vector<KElement> cells = SubsetCells(arguments);
    KElement& out = Result<KElement>(result);
    const std::size_t n = cells.size();
    if (n <= 1) {
        out = KElement(0.0f, 0.0f);
        return;
    }
    long double sum = 0;
    for (const KElement& m : cells)
        sum += m.value;
    const long double mean = sum / static_cast<long double>(n);
    // A second pass is needed because the deviations are taken from the finished mean. Each cell
    // adds its own squared error as well as its squared distance from the mean, so both
    // measurement error and spread widen the result.
    long double squares = 0;
    for (const KElement& m : cells) {
        const long double d = m.value - mean;
        squares += static_cast<long double>(m.error) * m.error + d * d;
    }
    // The division by n stands outside the root. Values 1 and 3, each with error 1, have mean 2
    // and a sum of (1 + 1) + (1 + 1) = 4, so the error is sqrt(4) / 2 = 1.
    out = KElement(static_cast<float>(mean),
                   static_cast<float>(std::sqrt(squares) / static_cast<long double>(n)));
}

KMedian::KMedian() : KFunction("Median", "Returns the overall median layer l restricted to subset s.", 0) {
    Describe(*this, GetType<KElement>(), false, {kCategoryLayer, kCategoryGlobal});
}

void KMedian::Compute(KObject& result, ArgumentList& arguments) {
    std::vector<KElement> cells = SubsetCells(arguments);
    KElement& out = Result<KElement>(result);
    // Only an empty selection is special here. A single cell is returned as it is, whereas KMean
    // gives (0, 0) for it.
    if (cells.empty()) {
        out = KElement(0.0f, 0.0f);
        return;
    }
    // NaN values order after every number; equal values keep their visiting order.
    std::stable_sort(cells.begin(), cells.end(), [](const KElement& a, const KElement& b) {
        // The test on a must come first: two NaN values then compare as equivalent, which the sort
        // needs for a consistent ordering. A plain < would make NaN equivalent to every number and
        // break that.
        if (std::isnan(a.value)) return false;
        if (std::isnan(b.value)) return true;
        return a.value < b.value;
    });
    // For an even count this takes the upper of the two middle cells and does not average them:
    // values 1, 2, 3, 4 give index 2, the value 3. The whole pair is copied, so the error belongs
    // to that cell.
    out = cells[cells.size() / 2];
}

namespace {
// One text serves both SetMin and SetMax, because the two results are meant to be used together as
// offset and divisor.
constexpr const char* kScaleHelp =
    "Returns the vector to set the range of values in the subset 's' of a layer between 'min' and 'max'.";

// Follows the layer and subset with the target range, so min is argument 2 and max is argument 3
// in both KMin and KDelta.
void ScaleParameters(KFunction& f) {
    f.SetReturnType(GetType<RefTable>());
    LayerAndSubset(f);
    f.AddParameter<float>("min");
    f.AddParameter<float>("max");
    f.BuildSignature();
    AddCategories(f, {kCategoryLayer});
}
} // namespace

KMin::KMin() : KFunction("SetMin", kScaleHelp, 0) {
    ScaleParameters(*this);
}

void KMin::Compute(KObject& result, ArgumentList& arguments) {
    Histogram& histogram = HistogramOf(arguments);
    // The limits arrive as float and are widened, so the products and differences below are formed
    // in double and rounded to float once, at the end.
    const double low = Arg<float>(arguments, 2);
    const double high = Arg<float>(arguments, 3);
    RefTable& out = Result<RefTable>(result);
    const double hmin = histogram.Min();
    const double hmax = histogram.Max();
    out.Clear();
    // This is the offset to subtract. With a histogram from 2 to 10 and a target of 1 to 3 it is
    // (2 * 3 - 10 * 1) / (3 - 1) = -2. The table is cleared first, so entry 0 is all it holds.
    out.Set(0, static_cast<float>((hmin * high - hmax * low) / (high - low)), 0.0f);
}

KDelta::KDelta() : KFunction("SetMax", kScaleHelp, 0) {
    ScaleParameters(*this);
}

// Despite its script name, SetMax yields the divisor that goes with SetMin's offset, not a
// maximum. Both must be called with the same layer, subset and limits to fit together.
void KDelta::Compute(KObject& result, ArgumentList& arguments) {
    Histogram& histogram = HistogramOf(arguments);
    const double low = Arg<float>(arguments, 2);
    const double high = Arg<float>(arguments, 3);
    RefTable& out = Result<RefTable>(result);
    const double hmin = histogram.Min();
    const double hmax = histogram.Max();
    out.Clear();
    // Continuing the example of 2 to 10 mapped onto 1 to 3, the divisor is 8 / 2 = 4. Then (2 + 2)
    // / 4 = 1 and (10 + 2) / 4 = 3, the two ends of the target.
    out.Set(0, static_cast<float>((hmax - hmin) / (high - low)), 0.0f);
}

namespace {
// Fixes the argument order for both normalising functions: dest 0, source 1, subtrahend m 2,
// divisor d 3. The axis affects the category alone; the Compute methods choose the kernel.
void NormalizeParameters(KFunction& f, int axis) {
    f.SetReturnType(GetType<int>());
    AddLayerParameter(f, "dest", true, false);
    AddLayerParameter(f, "source");
    AddVectorParameter(f, "m");
    AddVectorParameter(f, "d");
    f.BuildSignature();
    AddCategories(f, {kCategoryLayer, axis});
}
} // namespace

KStandardizeRow::KStandardizeRow()
    : KFunction("NormalizeRow",
                "Normalizes the rows of layer 'dest' by subtracting and dividing by the result in tables 'm' "
                "and 'd' "
                "respectively.",
                0) {
    NormalizeParameters(*this, kCategoryRow);
}

void KStandardizeRow::Compute(KObject& result, ArgumentList& arguments) {
    // dest is taken by non-const reference because it is the layer written to; source, m and d are
    // just read.
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    const RefTable& m = Arg<RefTable>(arguments, 2);
    const RefTable& d = Arg<RefTable>(arguments, 3);
    // The returned int is not used: what the function produces is the change to dest.
    Result<int>(result);
    NormalizeRows(dest, source, m, d);
}

KStandardizeCol::KStandardizeCol()
    : KFunction(
          "NormalizeColumn",
          "Normalizes the columns of layer 'dest' by subtracting and dividing by the result of in tables 'm' "
          "and 'd' respectively.",
          0) {
    NormalizeParameters(*this, kCategoryColumn);
}

void KStandardizeCol::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    const RefTable& m = Arg<RefTable>(arguments, 2);
    const RefTable& d = Arg<RefTable>(arguments, 3);
    Result<int>(result);
    // Same argument order as NormalizeRows, so m and d have to be tables prepared per column here.
    NormalizeColumns(dest, source, m, d);
}

} // namespace script
