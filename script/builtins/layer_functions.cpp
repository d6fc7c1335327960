// Layer script functions: access, setters, averages and whole-layer operations.
#include "script/builtins/layer_functions.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "analysis/statistics/generator_state.h"
#include "foundation/arg_string.h"
#include "query/kquery.h"
#include "query/query_type.h"
#include "script/builtins/builtin_arguments.h"
#include "script/builtins/builtin_strings.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "session/layer.h"
#include "session/layer_arithmetic.h"
#include "session/layer_type.h"
#include "session/subset.h"
#include "session/subset_type.h"

using session::LayerData;
using session::MeanAccumulator;
using session::RankColumns;
using session::RankLayer;
using session::RankRows;
using session::Subset;
using session::WeightedMeanAccumulator;

namespace script {

namespace {

// The pair (r - 1, c - 1) of the layer with the row check first, then the column check.
KElement& PairAt(LayerData& layer, int r, int c) {
    // The two checks are separate statements because C++ leaves the evaluation order of function
    // arguments open. Inside one At call, a pair with both numbers out of range could report
    // either error.
    const std::uint32_t row = RowIndex(r, layer.Rows());
    const std::uint32_t column = ColumnIndex(c, layer.Columns());
    return layer.At(row, column);
}

// Element i (from 1) of a vector by the vector rule; i - 1 is taken as unsigned, so 0 reads past the end.
KElement VectorElement(const RefTable& v, int i) {
    // The unsigned result is widened to 64 bits, so it stays positive: i = 1 gives 0, i = 0 gives
    // 4294967295 and i = -1 gives 4294967294. No negative index reaches At.
    return v.At(static_cast<std::int64_t>(static_cast<std::uint32_t>(i) - 1u));
}

// The pairs of the listed rows averaged per column (rows true), or of the listed columns per row.
template <class Accumulator>
void AverageLines(RefTable& out, const LayerData& layer, const std::vector<std::uint32_t>& lines, bool rows) {
    // The output runs along the other dimension: averaging rows gives one element per column.
    // Averaging rows 1 and 3 of a layer with 3 rows and 5 columns yields 5 elements.
    const std::uint32_t n = rows ? layer.Columns() : layer.Rows();
    out.Resize(n);
    for (std::uint32_t j = 0; j < n; ++j) {
        // A fresh accumulator per output element keeps the positions apart. With an empty list the
        // element is the Result of an accumulator that was given nothing.
        Accumulator mean(lines.size());
        // A line that is listed twice is added twice, so rows 2, 2, 3 count row 2 double.
        for (std::uint32_t line : lines)
            mean.Add(rows ? layer.At(line, j) : layer.At(j, line));
        out.Element(j) = mean.Result();
    }
}

// Turns the script's line numbers, which follow the layer argument, into indices from 0. Repeats
// and the given order are kept.
std::vector<std::uint32_t> IndexArguments(ArgumentList& arguments, std::uint32_t count, bool rows) {
    std::vector<std::uint32_t> lines;
    // Argument 0 is the layer and must be there: with an empty list the unsigned subtraction would
    // wrap to a huge size.
    lines.reserve(arguments.size() - 1);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const int number = Arg<int>(arguments, i);
        lines.push_back(rows ? RowIndex(number, count) : ColumnIndex(number, count));
    }
    return lines;
}

// Asks the query about each index from 0 to count - 1, so the list is ascending, without repeats
// and within the layer. No match gives an empty list.
std::vector<std::uint32_t> QueryLines(const KQuery& query, std::uint32_t count) {
    std::vector<std::uint32_t> lines;
    for (std::uint32_t i = 0; i < count; ++i)
        if (query.Matches(i)) lines.push_back(i);
    return lines;
}

} // namespace

KRowFunction::KRowFunction() : KFunction("Row", "Returns the row with index i.", 0) {
    SetReturnType<RefTable>();
    AddLayerParameter(*this, "source");
    AddParameter<int>("i");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryRow});
}

// The script number i counts from 1 and goes through RowIndex together with the layer's row count
// before GetRow sees it.
void KRowFunction::Compute(KObject& result, ArgumentList& arguments) {
    const LayerData& layer = LayerArg(arguments, 0);
    const int i = Arg<int>(arguments, 1);
    RefTable& out = Result<RefTable>(result);
    layer.GetRow(out, RowIndex(i, layer.Rows()));
}

KColFunction::KColFunction() : KFunction("Column", "Returns the column with index i.", 0) {
    SetReturnType<RefTable>();
    AddLayerParameter(*this, "source");
    AddParameter<int>("i");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryColumn});
}

void KColFunction::Compute(KObject& result, ArgumentList& arguments) {
    const LayerData& layer = LayerArg(arguments, 0);
    const int i = Arg<int>(arguments, 1);
    RefTable& out = Result<RefTable>(result);
    layer.GetColumn(out, ColumnIndex(i, layer.Columns()));
}

KTableElement::KTableElement()
    : KFunction("Element", "Returns the measurement in the vector 'tbl' at position 'i'.", 0) {
    SetReturnType<KElement>();
    AddVectorParameter(*this, "v");
    AddParameter<int>("i");
    BuildSignature();
    AddCategories(*this, {kCategoryMathematics, kCategoryVector});
}

void KTableElement::Compute(KObject& result, ArgumentList& arguments) {
    const RefTable& v = Arg<RefTable>(arguments, 0);
    const int i = Arg<int>(arguments, 1);
    // The position is not checked against the length of the vector; what a position past the end
    // yields is decided by RefTable::At.
    Result<KElement>(result) = VectorElement(v, i);
}

KTableValue::KTableValue() : KFunction("Value", "Returns the value in the vector 'tbl' at position 'i'.", 0) {
    SetReturnType<float>();
    AddVectorParameter(*this, "v");
    AddParameter<int>("i");
    BuildSignature();
    AddCategories(*this, {kCategoryMathematics, kCategoryVector});
}

void KTableValue::Compute(KObject& result, ArgumentList& arguments) {
    const RefTable& v = Arg<RefTable>(arguments, 0);
    const int i = Arg<int>(arguments, 1);
    // The error is dropped here, and with it the sign of whether the element was present. A caller
    // who needs that has to use Element.
    Result<float>(result) = VectorElement(v, i).value;
}

KConst::KConst() : KFunction("Const", "Returns the constant vector with value f.", 0) {
    SetReturnType<RefTable>();
    AddParameter<float>("f");
    BuildSignature();
    AddCategories(*this, {kCategoryMathematics, kCategoryVector});
}

void KConst::Compute(KObject& result, ArgumentList& arguments) {
    const float f = Arg<float>(arguments, 0);
    RefTable& out = Result<RefTable>(result);
    // Clearing first removes what the result held before, so that exactly one element is left. A
    // single element stands for every index under the vector rule, which is what makes the vector
    // constant.
    out.Clear();
    out.Set(0, f, 0.0f);
}

KLogBase::KLogBase()
    : KFunction("LogBase", "Returns the log of 'source' with base 'base' and lower threshold 'threshold'.",
                0) {
    SetReturnType<KElement>();
    AddParameter<KElement>("source");
    AddParameter<float>("base");
    AddParameter<float>("threshold");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryElement});
}

// Computes ln(x) / ln(base) after raising x to the threshold, and carries the error along to first
// order. An absent source, an x that is still too small and a base of 1 all give an absent
// element.
void KLogBase::Compute(KObject& result, ArgumentList& arguments) {
    const KElement& source = Arg<KElement>(arguments, 0);
    const float base = Arg<float>(arguments, 1);
    const float threshold = Arg<float>(arguments, 2);
    KElement& out = Result<KElement>(result);
    float x = source.value;
    // The threshold is applied before the test for small values, so a high enough threshold lets
    // zero or negative sources produce a number. With threshold 1, a source of -5 is treated as 1
    // and gives 0.
    if (x < threshold) x = threshold;
    if (!source.IsPresent() || x < kElementSmallest) {
        out = KElement::Absent();
        return;
    }
    const double lnBase = std::log(static_cast<double>(base));
    // The logarithm of base 1 is 0 and would be the divisor of both value and error below.
    if (lnBase == 0.0) {
        out = KElement::Absent();
        return;
    }
    const double lnX = std::log(static_cast<double>(x));
    // The relative error uses x after the threshold, together with the unchanged source error. A
    // value of 100 with error 10 in base 10 gives 2 with an error of 0.1 / 2.3026, about 0.043.
    const double relative = static_cast<double>(source.error) / x;
    // A base below 1 has a negative logarithm. fabs keeps the error from turning negative, which
    // would clash with the negative error that SetUndefined writes to mark an element absent.
    out = KElement(static_cast<float>(lnX / lnBase), static_cast<float>(std::fabs(relative / lnBase)));
}

KGetElement::KGetElement()
    : KFunction("GetDataElement", "Gets the element in row 'r' and column 'c' of layer 'src'.", 0) {
    SetReturnType<KElement>();
    AddLayerParameter(*this, "source");
    AddParameter<int>("r");
    AddParameter<int>("c");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryElement});
}

// Copies value and error together, so an absent element arrives as absent. GetDataVal and
// GetDataErr return one half of the same element each.
void KGetElement::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& layer = LayerArg(arguments, 0);
    const int r = Arg<int>(arguments, 1);
    const int c = Arg<int>(arguments, 2);
    KElement& out = Result<KElement>(result);
    out = PairAt(layer, r, c);
}

KGetDataValue::KGetDataValue()
    : KFunction("GetDataVal", "Gets the value of the element in row 'r' and column 'c' of layer 'l'.", 0) {
    SetReturnType<float>();
    AddLayerParameter(*this, "source");
    AddParameter<int>("r");
    AddParameter<int>("c");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryElement});
}

void KGetDataValue::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& layer = LayerArg(arguments, 0);
    const int r = Arg<int>(arguments, 1);
    const int c = Arg<int>(arguments, 2);
    float& out = Result<float>(result);
    // The value comes back as stored, even for an element that is marked absent; the mark is in
    // the error.
    out = PairAt(layer, r, c).value;
}

KGetDataError::KGetDataError()
    : KFunction("GetDataErr", "Gets the error of the element in row 'r' and column 'c' of layer 'l'.", 0) {
    SetReturnType<float>();
    AddLayerParameter(*this, "source");
    AddParameter<int>("r");
    AddParameter<int>("c");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryElement});
}

void KGetDataError::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& layer = LayerArg(arguments, 0);
    const int r = Arg<int>(arguments, 1);
    const int c = Arg<int>(arguments, 2);
    float& out = Result<float>(result);
    // For an element cleared with SetUndefined this returns -1, so a script can use it to test for
    // presence.
    out = PairAt(layer, r, c).error;
}

KSetElement::KSetElement()
    : KFunction("SetDataElement",
                "Sets the element in row 'r' and column 'c' of layer 'dest' to value 'v' and error 'e'.", 0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "dest", true, true);
    AddParameter<int>("r");
    AddParameter<int>("c");
    AddParameter<float>("v");
    AddParameter<float>("e");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryElement});
}

// Replaces value and error together. The arguments are all read before the layer is touched, and
// PairAt turns the script's numbers, which count from 1, into the element to overwrite.
void KSetElement::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& layer = LayerArg(arguments, 0);
    const int r = Arg<int>(arguments, 1);
    const int c = Arg<int>(arguments, 2);
    const float v = Arg<float>(arguments, 3);
    const float e = Arg<float>(arguments, 4);
    Result<int>(result);
    // The return value is not used. The call comes before PairAt, so the reference into the layer
    // is taken after GetValues has done its work.
    layer.GetValues();
    PairAt(layer, r, c) = KElement(v, e);
}

// Shares its script name with the form above; the two are told apart by a measurement in place of
// separate value and error numbers.
KSetElementMeas::KSetElementMeas()
    : KFunction("SetDataElement",
                "Sets the element in row 'r' and column 'c' of layer 'l' to measurement 'e'.", 0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "dest", true, true);
    AddParameter<int>("r");
    AddParameter<int>("c");
    AddParameter<KElement>("m");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryElement});
}

void KSetElementMeas::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& layer = LayerArg(arguments, 0);
    const int r = Arg<int>(arguments, 1);
    const int c = Arg<int>(arguments, 2);
    // The measurement is held as a copy, so the write below does not depend on where the argument
    // is stored.
    const KElement m = Arg<KElement>(arguments, 3);
    Result<int>(result);
    layer.GetValues();
    PairAt(layer, r, c) = m;
}

KSetDataValue::KSetDataValue()
    : KFunction("SetDataVal", "Sets the element in row 'r' and column 'c' of layer 'l' to value 'v'.", 0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "dest", true, true);
    AddParameter<int>("r");
    AddParameter<int>("c");
    AddParameter<float>("v");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryElement});
}

void KSetDataValue::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& layer = LayerArg(arguments, 0);
    const int r = Arg<int>(arguments, 1);
    const int c = Arg<int>(arguments, 2);
    const float v = Arg<float>(arguments, 3);
    Result<int>(result);
    layer.GetValues();
    // The previous error is replaced by 0, so an element that was absent becomes present with this
    // value.
    PairAt(layer, r, c) = KElement(v, 0.0f);
}

KSetDataError::KSetDataError()
    : KFunction("SetDataErr", "Sets the element in row 'r' and column 'c' of layer 'l' to error 'e'.", 0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "dest", true, true);
    AddParameter<int>("r");
    AddParameter<int>("c");
    AddParameter<float>("e");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryElement});
}

void KSetDataError::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& layer = LayerArg(arguments, 0);
    const int r = Arg<int>(arguments, 1);
    const int c = Arg<int>(arguments, 2);
    const float e = Arg<float>(arguments, 3);
    Result<int>(result);
    layer.GetValues();
    // The value is left as it is. Giving an element cleared with SetUndefined an error of 0 brings
    // its old value back into use.
    PairAt(layer, r, c).error = e;
}

KSetUndefined::KSetUndefined()
    : KFunction("SetUndefined", "Sets the element in row 'r' and column 'c' of layer 'dest' to absent.", 0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "dest", true, true);
    AddParameter<int>("r");
    AddParameter<int>("c");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryElement});
}

void KSetUndefined::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& layer = LayerArg(arguments, 0);
    const int r = Arg<int>(arguments, 1);
    const int c = Arg<int>(arguments, 2);
    Result<int>(result);
    layer.GetValues();
    // Absence is written into the error alone and the value stays behind it. GetDataVal therefore
    // still returns the old number, while GetDataErr returns -1.
    PairAt(layer, r, c).error = -1.0f;
}

KSetRow::KSetRow() : KFunction("SetRow", "Sets the row 'r' of layer 'dest' to values in vector 't'.", 0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "dest", true, true);
    AddParameter<int>("r");
    AddVectorParameter(*this, "t");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryRow});
}

void KSetRow::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& layer = LayerArg(arguments, 0);
    const int r = Arg<int>(arguments, 1);
    const RefTable& t = Arg<RefTable>(arguments, 2);
    Result<int>(result);
    // The row number is resolved before the loop, so a refused number leaves the row contents
    // unchanged.
    const std::uint32_t row = RowIndex(r, layer.Rows());
    layer.GetValues();
    // The loop runs over the layer's columns, not over the vector. Surplus vector elements are
    // ignored, and a vector of one element, such as the result of Const, fills the whole row.
    for (std::uint32_t j = 0; j < layer.Columns(); ++j)
        layer.At(row, j) = t.At(j);
}

KSetCol::KSetCol() : KFunction("SetColumn", "Sets the column 'r' of layer 'l' to values in vector 't'.", 0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "l", true, true);
    AddParameter<int>("i");
    AddVectorParameter(*this, "t");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryColumn});
}

// The counterpart of SetRow with the roles exchanged: the column is fixed and the vector is read
// once per layer row, by the same vector rule.
void KSetCol::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& layer = LayerArg(arguments, 0);
    const int i = Arg<int>(arguments, 1);
    const RefTable& t = Arg<RefTable>(arguments, 2);
    Result<int>(result);
    const std::uint32_t column = ColumnIndex(i, layer.Columns());
    layer.GetValues();
    for (std::uint32_t j = 0; j < layer.Rows(); ++j)
        layer.At(j, column) = t.At(j);
}

KRandomLayer::KRandomLayer() : KFunction("RandomLayer", "Generates a random layer.", 0) {
    SetReturnType<KElement>();
    BuildSignature();
    AddCategories(*this, {kCategoryLayer});
}

void KRandomLayer::Compute(KObject& result, ArgumentList&) {
    // One call makes one draw and returns one element with error 0, not a complete layer.
    Result<KElement>(result) = KElement(static_cast<float>(statistics::GaussianRandom()), 0.0f);
}

KLoadLayer::KLoadLayer() : KFunction("ReadLayer", "Read a layer from file 'filename'.", 0) {
    SetReturnType<KElement>();
    AddLayerParameter(*this, "dest", true, false);
    AddParameter<std::string>("filename");
    BuildSignature();
}

void KLoadLayer::Compute(KObject& result, ArgumentList& arguments) {
    // Both arguments are fetched although their values are not used, so a fault in them is raised
    // before the general refusal. Nothing is read from a file: every call that gets this far ends
    // in the throw.
    LayerArg(arguments, 0);
    Arg<std::string>(arguments, 1);
    Result<KElement>(result);
    throw KError(LoadResString(kStrReadLayerRefused));
}

// Declares the shared form of the averages: a layer followed by whatever picks the lines. rows
// decides which dimension is averaged, pick how the lines are chosen, and weighted which
// accumulator is used; Compute reads the same three fields.
LineAverageFunction::LineAverageFunction(const char* name, const char* description, bool rows, Pick pick,
                                         bool weighted)
    : KFunction(name, description, 0), rows_(rows), pick_(pick), weighted_(weighted) {
    SetReturnType<RefTable>();
    AddLayerParameter(*this, "source");
    switch (pick) {
    case Pick::Indices:
        AddParameter<int>("i");
        // One index is declared, but the call may bring more, and IndexArguments reads as many as
        // there are.
        fixedArguments = false;
        break;
    case Pick::Subset: AddSubsetParameter(*this, "sub"); break;
    case Pick::Query: AddQueryParameter(*this, "q"); break;
    }
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, rows ? kCategoryRow : kCategoryColumn});
}

// Works in two steps: the picked lines are first collected as indices from 0, then averaged by one
// shared template. A new way of picking needs a case here and one in the constructor.
void LineAverageFunction::Compute(KObject& result, ArgumentList& arguments) {
    const LayerData& layer = LayerArg(arguments, 0);
    const std::uint32_t count = rows_ ? layer.Rows() : layer.Columns();
    std::vector<std::uint32_t> lines;
    switch (pick_) {
    case Pick::Indices: lines = IndexArguments(arguments, count, rows_); break;
    case Pick::Subset: {
        const Subset& subset = CheckedSubsetArg(arguments, 1);
        // Subset entries beyond the layer are dropped silently, so a subset made for a larger
        // layer still works. With 5 rows, the entries 1, 4 and 7 leave rows 1 and 4.
        for (std::uint32_t line : (rows_ ? subset.Rows() : subset.Columns()).Entries())
            if (line < count) lines.push_back(line);
        break;
    }
    case Pick::Query: lines = QueryLines(Arg<KQuery>(arguments, 1), count); break;
    }
    // The result is requested after the lines are known, so an argument error raised while
    // collecting them leaves it untouched.
    RefTable& out = Result<RefTable>(result);
    if (weighted_)
        AverageLines<WeightedMeanAccumulator>(out, layer, lines, rows_);
    else
        AverageLines<MeanAccumulator>(out, layer, lines, rows_);
}

using Pick = LineAverageFunction::Pick;

// The three AverageRow classes share one script name and differ in the type of the second
// argument: line numbers, a subset or a query.
KAvgRowFunction::KAvgRowFunction()
    : LineAverageFunction("AverageRow", "Returns the average of the rows with index i,...", true, Pick::Indices,
                          false) {}

KAvgRowFunction2::KAvgRowFunction2()
    : LineAverageFunction("AverageRow", "Returns the average of the rows over subset sub", true, Pick::Subset,
                          false) {}

KAvgRowFunction3::KAvgRowFunction3()
    : LineAverageFunction("AverageRow",
                          "Returns the average of the rows of layer 'src' for which the query 'q' is true.", true,
                          Pick::Query, false) {}

// Differs from the query form of AverageRow in the accumulator alone; the lines are picked in the
// same way.
KWeightRowAvgFunction::KWeightRowAvgFunction()
    : LineAverageFunction("WeightAverageRow",
                          "Returns the weighted average of the rows of layer 'src' for which the query 'q' is true.",
                          true, Pick::Query, true) {}

KAvgColFunction::KAvgColFunction()
    : LineAverageFunction("AverageCol", "Returns the average columns with index i,...", false, Pick::Indices,
                          false) {}

KAvgColFunction2::KAvgColFunction2()
    : LineAverageFunction("AverageCol", "Returns the average columns  in subset 'sub'", false, Pick::Subset,
                          false) {}

KAvgColFunction3::KAvgColFunction3()
    : LineAverageFunction("AverageCol", "Returns the average of the columns which fulfill the query 'q'.", false,
                          Pick::Query, false) {}

KWeightColAvgFunction::KWeightColAvgFunction()
    : LineAverageFunction("WeightAverageCol",
                          "Returns the weighted average of the columns which fulfill the query 'q'.", false,
                          Pick::Query, true) {}

KSwap::KSwap() : KFunction("Swap", "Swaps the contents of 'l1 and 'l2'.", 0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "dest", true, true);
    AddLayerParameter(*this, "dest", true, true);
    BuildSignature();
    AddCategories(*this, {kCategoryLayer});
}

// Both layers are changed, and both are fetched before the exchange, so an error in the second
// argument leaves the first as it was.
void KSwap::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& a = LayerArg(arguments, 0);
    LayerData& b = LayerArg(arguments, 1);
    Result<int>(result);
    a.Swap(b);
}

DiscardLayer::DiscardLayer() : KFunction("DiscardLayer", "Discards the contents of a layer.", 0) {
    SetReturnType<bool>();
    AddLayerParameter(*this, "name", true, true);
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryGlobal});
}

void DiscardLayer::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& layer = LayerArg(arguments, 0);
    Result<bool>(result);
    // The layer itself remains and its contents are given up. Functions that need values call
    // GetValues first, as the setters above do.
    layer.Discard();
}

KSetErrorToLayer::KSetErrorToLayer()
    : KFunction(
          "SetErrorToLayer",
          "Composes layer 'dest' from the values of layer 'sourcevalue' and the errors of 'sourceerror'.",
          0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "dest", true, false);
    AddLayerParameter(*this, "source");
    AddLayerParameter(*this, "l");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer});
}

// Pairs two layers cell by cell. The error is taken from the value of the third layer, whose own
// errors are not used, and the value of the second layer is read whether or not its element is
// present.
void KSetErrorToLayer::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& values = LayerArg(arguments, 1);
    const LayerData& errors = LayerArg(arguments, 2);
    Result<int>(result);
    dest.GetValues();
    // Layers of one session share their shape; others are composed where all three reach.
    const std::uint32_t rows = std::min({dest.Rows(), values.Rows(), errors.Rows()});
    // Cells of dest outside the common area keep their contents. With 10, 8 and 9 columns, the
    // first 8 are written.
    const std::uint32_t columns = std::min({dest.Columns(), values.Columns(), errors.Columns()});
    // Both sources are read at a cell before dest is written there, so dest may be the same layer
    // as either source.
    for (std::uint32_t i = 0; i < rows; ++i)
        for (std::uint32_t j = 0; j < columns; ++j)
            dest.At(i, j) = KElement(values.At(i, j).value, errors.At(i, j).value);
}

KTransformToRowRank::KTransformToRowRank()
    : KFunction("TransformToRowRank", "Transform the rows of layer 'source' to a rank in layer 'dest'.", 0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "dest", true, false);
    AddLayerParameter(*this, "source");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryGlobal});
}

// The ranking is done by RankRows, which takes the destination first. The three rank functions
// have the same parameters and differ in the session routine they call.
void KTransformToRowRank::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    Result<int>(result);
    RankRows(dest, source);
}

KTransformToColRank::KTransformToColRank()
    : KFunction("TransformToColRank", "Transform the columns of layer 'source' to a rank in layer 'dest'.",
                0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "dest", true, false);
    AddLayerParameter(*this, "source");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryGlobal});
}

void KTransformToColRank::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    Result<int>(result);
    RankColumns(dest, source);
}

KTransformToRank::KTransformToRank()
    : KFunction("TransformToRank", "Transform the rows of layer 'source' to a rank in layer 'dest'.", 0) {
    SetReturnType<int>();
    AddLayerParameter(*this, "dest", true, false);
    AddLayerParameter(*this, "source");
    BuildSignature();
    AddCategories(*this, {kCategoryLayer, kCategoryGlobal});
}

void KTransformToRank::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    Result<int>(result);
    RankLayer(dest, source);
}

// Hands out the averages that take line numbers, for use without a lookup by name. Both objects
// are built on the first call, whichever is asked for, and live until the program ends, so the
// reference stays valid.
KFunction& GetAverageFunction(bool rows) {
    static const std::shared_ptr<KFunction> row = std::make_shared<KAvgRowFunction>();
    static const std::shared_ptr<KFunction> column = std::make_shared<KAvgColFunction>();
    return rows ? *row : *column;
}

// The same arrangement for the averages that take a query. Callers share one object per direction,
// so a change made through the reference is seen by the others.
KFunction& GetQueryAverageFunction(bool rows) {
    static const std::shared_ptr<KFunction> row = std::make_shared<KAvgRowFunction3>();
    static const std::shared_ptr<KFunction> column = std::make_shared<KAvgColFunction3>();
    return rows ? *row : *column;
}

} // namespace script
