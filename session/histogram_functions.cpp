// The histogram script functions.
#include "session/histogram_functions.h"

#include <string>

#include "foundation/progress_link.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::GetLayerHistogram;
using session::Histogram;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::RegisterSessionTypes;

namespace script {

// Builds and answers the script functions that read one number from a layer's histogram over a
// subset. The base constructor declares the parameters and texts, so a derived class supplies a
// name, a return type name, a help text and whether it takes an interval. Each Compute resolves
// its typed result slot, gets the refreshed histogram from HistogramOf and stores one extreme,
// count or percentage. RegisterHistogramFunctions puts the objects into the function table.
HistogramFunction::HistogramFunction(const char* name, const char* returnTypeName, const char* help,
                                     bool interval)
    : KFunction(name, help, 0) {
    // LAYER and SUBSET must be known before they name parameters.
    RegisterSessionTypes();
    // A return type name other than "integer" yields float. The choice must agree with the type
    // that the derived Compute asks of its result slot: int for the two counts, float for the
    // rest.
    SetReturnType(std::string(returnTypeName) == "integer" ? GetType<int>() : GetType<float>());
    AddParameter<KLayerAccess>("l");
    AddParameter<KSubsetAccess>("s");
    // With an interval, HistoCountInterval ends up as "integer HistoCountInterval(layer 'l',subset
    // 's',float 'lower' ,float 'upper')".
    std::string signature = std::string(returnTypeName) + " " + name + "(layer 'l',subset 's'";
    if (interval) {
        // Parameter order fixes the argument positions: the layer is 0, the subset 1, and these
        // two become 2 and 3, where Lower and Upper read them.
        AddParameter<float>("lower");
        AddParameter<float>("upper");
        signature += ",float 'lower' ,float 'upper'";
    }
    signature += ")";
    SetTexts(name, signature, help);
    AddCategory(Category(kCategoryResults));
    AddCategory(Category(kCategoryHistogram));
}

Histogram& HistogramFunction::HistogramOf(ArgumentList& arguments) {
    const KLayerAccess& layer = *CheckedRef<KLayerAccess>::Get(arguments[0]);
    const KSubsetAccess& subset = *CheckedRef<KSubsetAccess>::Get(arguments[1]);
    Histogram* histogram = GetLayerHistogram(layer, subset);
    // The pointer is null for a layer and subset that are not paired, so this test must come
    // before the histogram is used.
    if (!histogram) ThrowUndefinedReference();
    // Once more, for a histogram that is forced although current.
    histogram->Calculate(ProgressLink());
    return *histogram;
}

// Valid only for functions built with the interval flag; the others declare two parameters and
// have no argument 2 or 3.
float HistogramFunction::Lower(ArgumentList& arguments) {
    return *CheckedRef<float>::Get(arguments[2]);
}

float HistogramFunction::Upper(ArgumentList& arguments) {
    return *CheckedRef<float>::Get(arguments[3]);
}

namespace {
const char* const kPercentHelp =
    "Counts the (approximate) percentage of elements in the subset 's' of layer 'l' "
    "with a value between 'lower' and 'upper'.";
} // namespace

KMaxLayerValue::KMaxLayerValue()
    : HistogramFunction("MaxLayerValue", "float", "Returns the maximum value of the subset 's' of layer 'l'.",
                        false) {}

void KMaxLayerValue::Compute(KObject& result, ArgumentList& arguments) {
    float* r = CheckedRef<float>::Get(result);
    *r = HistogramOf(arguments).Max();
}

KMinLayerValue::KMinLayerValue()
    : HistogramFunction("MinLayerValue", "float", "Returns the minimum value of the subset 's' of layer 'l'.",
                        false) {}

void KMinLayerValue::Compute(KObject& result, ArgumentList& arguments) {
    float* r = CheckedRef<float>::Get(result);
    *r = HistogramOf(arguments).Min();
}

KMaxLayerError::KMaxLayerError()
    : HistogramFunction("MaxLayerError", "float", "Returns the maximum error of the subset 's' of layer 'l'.",
                        false) {}

void KMaxLayerError::Compute(KObject& result, ArgumentList& arguments) {
    float* r = CheckedRef<float>::Get(result);
    *r = HistogramOf(arguments).ErrorMax();
}

KHistoValue::KHistoValue()
    : HistogramFunction(
          "HistoCountInterval", "integer",
          "Counts the (approximate) number of elements in the subset 's' of layer 'l' with a value "
          "between 'lower' and 'upper'.",
          true) {}

// The interval is resolved in bins, not single values, so a border inside a bin takes a
// proportional share of it, truncated to a whole count.
void KHistoValue::Compute(KObject& result, ArgumentList& arguments) {
    int* r = CheckedRef<int>::Get(result);
    *r = HistogramOf(arguments).CountValues(Lower(arguments), Upper(arguments));
}

KHistoValPercent::KHistoValPercent()
    : HistogramFunction("HistoPercentInterval", "float", kPercentHelp, true) {}

// Missing cells stay in the divisor: with 200 cells, 50 of them missing, an interval over the
// whole value range gives about 75, not 100.
void KHistoValPercent::Compute(KObject& result, ArgumentList& arguments) {
    float* r = CheckedRef<float>::Get(result);
    *r = HistogramOf(arguments).PercentValues(Lower(arguments), Upper(arguments));
}

KHistoError::KHistoError()
    : HistogramFunction(
          "HistoCountErrorInterval", "integer",
          "Counts the (approximate) number of elements in the subset 's' of layer 'l' with an error "
          "between 'lower' and 'upper'.",
          true) {}

// Error bins begin at 0 and end at the largest error, so the interval is measured against that
// range and not against the values.
void KHistoError::Compute(KObject& result, ArgumentList& arguments) {
    int* r = CheckedRef<int>::Get(result);
    *r = HistogramOf(arguments).CountErrors(Lower(arguments), Upper(arguments));
}

KHistoErrPercent::KHistoErrPercent()
    : HistogramFunction("HistoPercentInterval", "float", kPercentHelp, true) {}

void KHistoErrPercent::Compute(KObject& result, ArgumentList& arguments) {
    float* r = CheckedRef<float>::Get(result);
    *r = HistogramOf(arguments).PercentErrors(Lower(arguments), Upper(arguments));
}

void RegisterHistogramFunctions(FunctionTable& table) {
    table.Add(std::make_shared<KMaxLayerValue>());
    table.Add(std::make_shared<KMinLayerValue>());
    table.Add(std::make_shared<KHistoValue>());
    // Must stay ahead of the error percentage, which carries the same name: the order decides
    // which of the two a script call reaches.
    table.Add(std::make_shared<KHistoValPercent>());
    table.Add(std::make_shared<KMaxLayerError>());
    table.Add(std::make_shared<KHistoError>());
    table.Add(std::make_shared<KHistoErrPercent>());
}

} // namespace script
