// The layer functions of the registration order, in the runs the registration calls them in.
#include <memory>

#include "script/builtins/family_registration.h"
#include "script/builtins/layer_clip_functions.h"
#include "script/builtins/layer_functions.h"
#include "script/builtins/layer_impute_functions.h"
#include "script/builtins/layer_statistics_functions.h"
#include "script/builtins/layer_text_files.h"
#include "script/builtins/lowess_functions.h"
#include "script/core/function_table.h"

namespace script {

namespace {
// Builds one F and hands the table shared ownership of it. F is named by the caller and the
// constructor arguments are deduced, so the same helper serves functions with no arguments and
// those that take the session. Arguments travel by value: a SessionReader pointer is copied, and
// no ownership of the session passes with it.
template <class F, class... A> void Add(FunctionTable& table, A... arguments) {
    table.Add(std::make_shared<F>(arguments...));
}
} // namespace

// The five functions from here on are separate runs of one registration order, so a new function
// belongs at its intended place within a run, not simply at the end.
void RegisterLayerElementFunctions(FunctionTable& t) {
    Add<KLogBase>(t);
    Add<KGetElement>(t);
    Add<KGetDataError>(t);
    Add<KGetDataValue>(t);
    Add<KSetDataValue>(t);
    Add<KSetDataError>(t);
    Add<KSetElement>(t);
    Add<KSetElementMeas>(t);
    Add<KSetUndefined>(t);
}

void RegisterLayerRowColumnFunctions(FunctionTable& t) {
    Add<KSetRow>(t);
    Add<KSetCol>(t);
    // Adds its functions in the middle of this run, between the row and column setters and the
    // line averages; moving the call would change the order.
    RegisterMeasurementAverages(t);
    // These are new objects for the table, separate from the process-wide instances that
    // GetAverageFunction and GetQueryAverageFunction return, which are never registered.
    Add<KAvgColFunction>(t);
    Add<KAvgRowFunction>(t);
    Add<KAvgColFunction2>(t);
    Add<KAvgRowFunction2>(t);
    Add<KAvgColFunction3>(t);
    Add<KAvgRowFunction3>(t);
    Add<KWeightRowAvgFunction>(t);
    Add<KWeightColAvgFunction>(t);
}

void RegisterLayerTransformFunctions(FunctionTable& t, SessionReader* session) {
    Add<KRowFunction>(t);
    Add<KColFunction>(t);
    Add<KTableValue>(t);
    Add<KTableElement>(t);
    Add<KStandardizeRow>(t);
    Add<KStandardizeCol>(t);
    Add<KRandomLayer>(t);
    // Registered although it reads nothing, so that a script calling "ReadLayer" gets the message
    // naming LayerFromFile.
    Add<KLoadLayer>(t);
    Add<KColCoefVar>(t);
    Add<KRowCoefVar>(t);
    Add<KColDev>(t);
    Add<KRowDev>(t);
    Add<KColMedDev>(t);
    Add<KRowMedDev>(t);
    Add<KColMean>(t);
    Add<KRowMean>(t);
    Add<KColMed>(t);
    Add<KColAbsentFraction>(t);
    Add<KRowAbsentFraction>(t);
    Add<KRowMed>(t);
    Add<KHighFoldChange>(t);
    Add<KColAbsExpressValue>(t);
    Add<KHighFoldChangeCol>(t);
    Add<KAbsExpressValue>(t);
    // The two lowess functions are the only ones in this run whose constructors take the session.
    Add<KLowessTblTbl>(t, session);
    Add<KLowessLyrLyr>(t, session);
}

void RegisterLayerSummaryFunctions(FunctionTable& t) {
    Add<KSetErrorToLayer>(t);
    Add<KMinValue>(t);
    Add<KMaxValue>(t);
    Add<KColMinValue>(t);
    Add<KColMaxValue>(t);
    Add<DiscardLayer>(t);
    Add<KConst>(t);
    Add<KRowErrPerc>(t);
    Add<KColErrPerc>(t);
    Add<KRowErrMean>(t);
    Add<KColErrMean>(t);
    Add<KMean>(t);
    Add<KMedian>(t);
    Add<KRowRms>(t);
    Add<KColRms>(t);
    Add<KMin>(t);
    Add<KDelta>(t);
    Add<KValueClip>(t);
    Add<KErrorClipPercent>(t);
    Add<KErrorClip>(t);
    Add<KValueClipPercentTop>(t);
    Add<KValueClipPercentBottom>(t);
    Add<KValueClipPercentBoth>(t);
    Add<KTransformToRowRank>(t);
    Add<KTransformToColRank>(t);
    Add<KTransformToRank>(t);
    // The nearest-neighbour forms are added like the rest, although their work is in Evaluate and
    // their Compute is empty.
    Add<KImputeKNNEuclidFunc>(t);
    Add<KImputeKNNPearsonFunc>(t);
    Add<KUndefToRow>(t);
    Add<KUndefToCol>(t);
    Add<KUndefToElement>(t);
    Add<KSwap>(t);
}

// All three file functions receive the same session pointer.
void RegisterLayerFileFunctions(FunctionTable& t, SessionReader* session) {
    Add<LayerToFile>(t, session);
    Add<LayerFromFile>(t, session);
    Add<LayerToFile2>(t, session);
}

} // namespace script
