// The Lowess script functions.
#include "script/builtins/lowess_functions.h"

#include <algorithm>
#include <vector>

#include "script/builtins/builtin_arguments.h"
#include "script/builtins/lowess.h"
#include "script/core/calculator.h"
#include "script/core/function_category.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::LayerData;
using session::Subset;
using session::TableField;

namespace script {

namespace {

// The print-tip groups of row field tipfield - 1, or one group of the given rows when the number names no
// field of the session's row table.
RowGroups Groups(const SessionReader* session, int tipfield, const std::vector<std::uint32_t>& whole) {
    // Without a session there is no table, which leads to the single group below.
    const KTableInfo* table = session ? session->GetTableInfoConst(true) : nullptr;
    // Script field numbers start at 1, so 0 or a negative number selects no field and turns
    // grouping off.
    const int field = tipfield - 1;
    if (!table || field < 0 || field >= table->GetFieldCount()) return RowGroups{whole};
    const TableField& f = table->GetField(field);
    // A field may hold fewer values than the table has rows; rows past the shorter length end up
    // in no group. The position of a text is its row number, which is why the copy starts at the
    // first value.
    const std::size_t n = std::min<std::size_t>(table->Count(), f.values.size());
    return PrintTipGroups(
        std::vector<std::string>(f.values.begin(), f.values.begin() + static_cast<std::ptrdiff_t>(n)));
}

// Adds the trailing parameters both functions share and then builds the signature, so a
// constructor must add its own parameters before calling this. Evaluate reads them by position:
// from 4 on in Lowess, from 3 on in LowessCol.
void FitParameters(KFunction& f) {
    f.AddParameter<float>("smooth");
    f.AddParameter<float>("minValue");
    f.AddParameter<int>("tipfield");
    f.AddParameter<int>("degree");
    f.BuildSignature();
}

} // namespace

KLowessLyrLyr::KLowessLyrLyr(SessionReader* session)
    : SessionReaderFunction(
          session, "Lowess",
          "Preforms a Lowess normalization of the layer 'ratio' in function of 'intensity' based on "
          "'subset' with a smoothing ratio 'f',  a printer-tip textfield 'tipfield', a polynomial "
          "degree 'degree', fitting from 'min'. Result put in layer 'dest'.",
          0) {
    SetReturnType(GetType<int>());
    AddLayerParameter(*this, "dest", true, false);
    AddLayerParameter(*this, "ratio");
    AddLayerParameter(*this, "intensity");
    AddSubsetParameter(*this, "sub");
    FitParameters(*this);
    AddCategories(*this, {kCategoryLayer, kCategoryGlobal});
}

// With a tip field the groups cover the table's rows, so rows outside the subset are normalised
// too, from predictions.
void KLowessLyrLyr::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink&) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& ratio = LayerArg(arguments, 1);
    const LayerData& intensity = LayerArg(arguments, 2);
    const Subset& subset = CheckedSubsetArg(arguments, 3);
    const float f = Arg<float>(arguments, 4);
    const float minValue = Arg<float>(arguments, 5);
    const int tipfield = Arg<int>(arguments, 6);
    const int degree = Arg<int>(arguments, 7);
    Result<int>(result);
    const std::vector<std::uint32_t>& rows = subset.Rows().Entries();
    // The subset's rows serve both as fit rows and as the fallback group. Without a tip field
    // nothing is left to predict, and only the subset's rows change.
    LowessLayer(dest, ratio, intensity, rows, f, minValue, degree, Groups(reader, tipfield, rows));
}

KLowessTblTbl::KLowessTblTbl(SessionReader* session)
    : SessionReaderFunction(
          session, "LowessCol",
          "Preforms a Lowess fit for vector 'ratio' in function of 'intens' based on 'sub' with a "
          "smoothing ratio 'f',  a printer-tip textfield 'tipfield', a polynomial degree 'degree', "
          "fitting from 'minValue'.",
          0) {
    SetReturnType(GetType<RefTable>());
    AddVectorParameter(*this, "ratio");
    AddVectorParameter(*this, "intens");
    AddSubsetParameter(*this, "sub");
    FitParameters(*this);
    AddCategories(*this, {kCategoryMathematics, kCategoryVector});
}

// Returns the fitted curve itself, not the ratio minus the fit.
void KLowessTblTbl::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink&) {
    const RefTable& ratio = Arg<RefTable>(arguments, 0);
    const RefTable& intensity = Arg<RefTable>(arguments, 1);
    Subset& subset = CheckedSubsetArg(arguments, 2);
    const float f = Arg<float>(arguments, 3);
    const float minValue = Arg<float>(arguments, 4);
    const int tipfield = Arg<int>(arguments, 5);
    const int degree = Arg<int>(arguments, 6);
    RefTable& out = Result<RefTable>(result);
    out.MakeAbsent();
    // One element per session row at least, so that a single fitted row never stands for every row.
    if (reader)
        out.Resize(
            std::max<std::size_t>(out.Count(), static_cast<std::size_t>(std::max(0, reader->RowCount()))));
    // The fallback group is the root's rows, so rows outside the subset get predicted values.
    // Without a root the subset stands in and there is nothing to predict.
    Subset* root = subset.GetRoot();
    const std::vector<std::uint32_t>& whole = (root ? *root : subset).Rows().Entries();
    // Sorted as a copy, so that the subset keeps its own row order.
    std::vector<std::uint32_t> s = subset.Rows().Entries();
    std::sort(s.begin(), s.end());
    // Taking the group by value allows sorting it, which the set operations need.
    for (std::vector<std::uint32_t> g : Groups(reader, tipfield, whole)) {
        std::sort(g.begin(), g.end());
        std::vector<std::uint32_t> fit, predict;
        // With root rows 0 to 5 and subset {1, 3}, fit is {1, 3} and predict is {0, 2, 4, 5}.
        std::set_intersection(g.begin(), g.end(), s.begin(), s.end(), std::back_inserter(fit));
        std::set_difference(g.begin(), g.end(), s.begin(), s.end(), std::back_inserter(predict));
        // The groups write into the same vector. Rows that get no fitted value stay absent from
        // the reset above.
        LowessFit(out, ratio, intensity, predict, f, minValue, degree, fit);
    }
}

} // namespace script
