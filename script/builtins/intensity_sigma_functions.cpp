// "RowIntensitySigma" and "ColIntensitySigma" over the intensity-dependent deviation kernels.
#include "script/builtins/intensity_sigma_functions.h"

#include <algorithm>

#include "script/builtins/builtin_arguments.h"
#include "script/builtins/intensity_sigma.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/ref_table.h"
#include "session/layer.h"
#include "session/subset.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::Subset;
using session::SubsetIndexSet;

namespace script {

// Makes the intensity-dependent deviation callable from scripts, once on two vectors and once on
// two layers with a rank. The constructors declare texts, parameter types and categories; Evaluate
// then fetches the arguments by position, so the order of the AddParameter calls and the indices
// in Evaluate must change together. The vector form hands the subset's row or column list to
// IntensitySigma, and the layer form checks the subset against both layers before it calls
// IntensitySigmaRank.
IntensitySigmaVectorFunction::IntensitySigmaVectorFunction(bool rows) : rows_(rows) {
    if (rows)
        SetTexts("RowIntensitySigma",
                 "VECTOR RowIntensitySigma(VECTOR* 'ratio',VECTOR* 'intensity',SUBSET* 'subset',float 'f')",
                 "Returns the number of 'intensity'-dependent standard deviations each value is from the "
                 "mean over "
                 "the rows in 'subset', smoothing factor 'f'.");
    else
        SetTexts("ColIntensitySigma",
                 "VECTOR ColIntensitySigma(VECTOR* 'ratio',VECTOR* 'intensity',SUBSET* 'subset', float 'f')",
                 "Returns the number of 'intensity'-dependent standard deviations each value is from the "
                 "mean over "
                 "the columns in 'subset', smoothing factor 'f'.");
    SetReturnType<RefTable>();
    AddParameter(GetRefType<RefTable>(), "");
    AddParameter(GetRefType<RefTable>(), "");
    AddParameter(GetRefType<KSubsetAccess>(), "");
    AddParameter(GetType<float>(), "");
    AddCategory(Category(rows ? kCategoryRow : kCategoryColumn));
    AddCategory(Category(kCategoryStatistics));
}

void IntensitySigmaVectorFunction::Evaluate(KObject& result, ArgumentList& a, const ProgressLink&) {
    const RefTable& ratio = Arg<RefTable>(a, 0);
    const RefTable& intensity = Arg<RefTable>(a, 1);
    const Subset& subset = CheckedSubsetArg(a, 2);
    const float f = Arg<float>(a, 3);
    RefTable& r = Result<RefTable>(result);
    // The list holds positions in the two vectors, so the row form suits vectors with one element
    // per row and the column form vectors with one per column.
    const SubsetIndexSet& windows = rows_ ? subset.Rows() : subset.Columns();
    IntensitySigma(r, ratio, intensity, windows.Entries(), f);
}

RowIntensitySigmaFunc::RowIntensitySigmaFunc() {
    // The vector form is registered under the same name; the two differ in their parameter types
    // and in the rank.
    SetTexts(
        "RowIntensitySigma",
        "VECTOR RowIntensitySigma(Layer* 'ratio',Layer* 'intensity',subset* 's', integer rank, float 'f')",
        "Returns the number of 'intensity'-dependent standard deviations the 'rank'-st column of subset 's' "
        "is "
        "from the mean in layer 'ratio', smoothing factor 'f'.");
    SetReturnType<RefTable>();
    AddParameter(GetRefType<KLayerAccess>(), "");
    AddParameter(GetRefType<KLayerAccess>(), "");
    AddParameter(GetRefType<KSubsetAccess>(), "");
    AddParameter(GetType<int>(), "");
    AddParameter(GetType<float>(), "");
    AddCategory(Category(kCategoryStatistics));
    AddCategory(Category(kCategoryRow));
}

void RowIntensitySigmaFunc::Evaluate(KObject& result, ArgumentList& a, const ProgressLink&) {
    const LayerData& ratio = LayerArg(a, 0);
    const LayerData& intensity = LayerArg(a, 1);
    const Subset& subset = CheckedSubsetArg(a, 2);
    const int rank = Arg<int>(a, 3);
    const float f = Arg<float>(a, 4);
    RefTable& r = Result<RefTable>(result);
    // A discarded layer has no values to standardise.
    ratio.GetValues();
    intensity.GetValues();
    // The subset must fit both layers, so the smaller extent sets the limit: 10 and 8 columns
    // allow column indices 0 to 7.
    const std::uint32_t columns = std::min(ratio.Columns(), intensity.Columns());
    const std::uint32_t rows = std::min(ratio.Rows(), intensity.Rows());
    // The kernel skips a column beyond the intensity layer but passes the same index unchecked to
    // the ratio layer's GetColumn, so it has to be refused here.
    for (std::uint32_t c : subset.Columns().Entries())
        if (c >= columns) throw col_range_error(static_cast<int>(columns));
    for (std::uint32_t row : subset.Rows().Entries())
        if (row >= rows) throw row_range_error(static_cast<int>(rows));
    // The kernel takes intensity before ratio, the reverse of the script order. A negative rank
    // becomes 0, which is outside 1 to the number of columns, so the result holds missing elements
    // and no error is thrown.
    IntensitySigmaRank(r, intensity, ratio, subset.Rows().Entries(), subset.Columns().Entries(),
                       rank < 0 ? 0u : static_cast<std::uint32_t>(rank), f);
}

void RegisterIntensitySigmaFunctions(FunctionTable& table) {
    table.Add(std::make_shared<RowIntensitySigmaTblFunc>());
    table.Add(std::make_shared<ColIntensitySigmaTblFunc>());
    table.Add(std::make_shared<RowIntensitySigmaFunc>());
}

} // namespace script
