// Imputation functions over the replacement and nearest-neighbour kernels of the session's layer
// arithmetic.
#include "script/builtins/layer_impute_functions.h"

#include "script/builtins/builtin_arguments.h"
#include "script/core/function_category.h"
#include "session/knn_impute.h"
#include "session/layer.h"
#include "session/layer_arithmetic.h"

using session::ImputeWithColumnVector;
using session::ImputeWithElement;
using session::ImputeWithRowVector;
using session::KnnImputeEuclid;
using session::KnnImputePearson;
using session::LayerData;

namespace script {

namespace {

// Shared by the five constructors below, so that every imputation function declares the same
// shape: an int return type, then dest, then the source layer, then the one argument that says
// what fills the gaps. The Compute and Evaluate bodies read arguments 0, 1 and 2 by position, so
// the order of the Add calls here must stay in step with them.
void Describe(KFunction& f, const char* source, const char* last, const KType* lastType, bool byReference) {
    f.SetReturnType(GetType<int>());
    AddLayerParameter(f, "dest", true, false);
    AddLayerParameter(f, source);
    // lastType is used only in the else branch. The row and column forms pass byReference true and
    // can therefore give nullptr as the type, while a caller passing false must supply a real one.
    if (byReference)
        AddVectorParameter(f, last);
    else
        f.AddParameter(lastType, last);
    // Comes after all three parameters have been added, because the signature is built from them.
    f.BuildSignature();
    AddCategories(f, {kCategoryLayer, kCategoryGlobal});
}

} // namespace

KUndefToRow::KUndefToRow()
    : KFunction(
          "ImputeRow",
          "Copies layer 'source' to layer 'dest' thereby substituting missing values by values from the "
          "row-vector 'row'.",
          0) {
    Describe(*this, "src", "row", nullptr, true);
}

// Fills each gap from the vector element for its column: in a layer of three columns, a missing
// measurement in row 5, column 2 takes the second element of row.
void KUndefToRow::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    const RefTable& row = Arg<RefTable>(arguments, 2);
    // All three arguments are read before the result and dest are touched, so an exception from a
    // read leaves both unchanged. The other functions here keep the same order.
    Result<int>(result);
    ImputeWithRowVector(dest, source, row);
}

KUndefToCol::KUndefToCol()
    : KFunction(
          "ImputeCol",
          "Copies layer 'source' to layer 'dest' thereby substituting missing values by values from the "
          "column-vector 'row'.",
          0) {
    Describe(*this, "src", "col", nullptr, true);
}

// The counterpart of the row form, with one substitute per row: a gap in row 5, column 2 takes the
// fifth element.
void KUndefToCol::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    const RefTable& column = Arg<RefTable>(arguments, 2);
    Result<int>(result);
    ImputeWithColumnVector(dest, source, column);
}

KUndefToElement::KUndefToElement()
    : KFunction("ImputeMeas",
                "Copies layer 'source' to layer 'dest' thereby substituting missing values by 'el'.", 0) {
    Describe(*this, "source", "el", GetType<KElement>(), false);
}

void KUndefToElement::Compute(KObject& result, ArgumentList& arguments) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    // Held by value, so the substitute stays the same while the kernel writes dest.
    const KElement element = Arg<KElement>(arguments, 2);
    Result<int>(result);
    ImputeWithElement(dest, source, element);
}

KImputeKNNEuclidFunc::KImputeKNNEuclidFunc()
    : KFunction(
          "ImputeKnnEuclid",
          "Copies layer 'source' to layer 'dest' thereby replacing missing values by the 'range' nearest "
          "neighbours in euclidean metrics.",
          0) {
    Describe(*this, "source", "range", GetType<int>(), false);
}

// The work sits in Evaluate because only this entry point receives the progress link; moving it to
// Compute would lose progress and cancelling. Nothing here catches CalculationCancelled, so a
// cancel raised in the kernel passes straight to the caller.
void KImputeKNNEuclidFunc::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    const int k = Arg<int>(arguments, 2);
    Result<int>(result);
    KnnImputeEuclid(dest, source, k, progress);
}

KImputeKNNPearsonFunc::KImputeKNNPearsonFunc()
    : KFunction(
          "ImputeKnnPearson",
          "Copies layer 'source' to layer 'dest' thereby replacing missing values bythe 'range' nearest "
          "neighbours using pearson correlation.",
          0) {
    Describe(*this, "l", "range", GetType<int>(), false);
}

// Same steps as the euclidean form; only the kernel, and so the measure of nearness between rows,
// differs.
void KImputeKNNPearsonFunc::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    LayerData& dest = LayerArg(arguments, 0);
    const LayerData& source = LayerArg(arguments, 1);
    const int k = Arg<int>(arguments, 2);
    Result<int>(result);
    KnnImputePearson(dest, source, k, progress);
}

} // namespace script
