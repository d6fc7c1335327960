// The program-maker interface of the analysis dialogs.
#include "analysis/clustering/data_ana_program_maker.h"

#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::FindSubsetLayer;
using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;
using session::SubsetLayer;

// Leads from the variables chosen in a dialog to the result part they stand for. ChosenPairing
// checks both choices and asks the session for their pairing, and ExistingResult takes the part of
// the maker's kind and direction from it.
void DataAnaProgramMaker::MakeProgram(script::KProgram&) {}

KResultPart* DataAnaProgramMaker::ExistingResult() {
    return nullptr;
}

namespace {

// The value of a chooser's variable when it is of type T.
template <class T> const T& ChosenValue(const script::VariableRecord* variable) {
    // Value is cast without a check below, so the type must match first; the null tests come
    // before it.
    if (!variable || !variable->Type() || !variable->Type()->IsSameType(script::GetType<T>()))
        script::ThrowUndefinedReference();
    return *static_cast<const T*>(variable->Value());
}

} // namespace

SubsetLayer* DataAnaMaker::ChosenPairing() const {
    const KSubsetAccess& subset = ChosenValue<KSubsetAccess>(subsetChoice);
    const KLayerAccess& layer = ChosenValue<KLayerAccess>(layerChoice);
    if (subset.IsEmpty() || layer.IsEmpty()) script::ThrowUndefinedReference();
    const script::VariableRecord* layerVariable = layer.GetData().GetVariable();
    if (!layerVariable) script::ThrowUndefinedReference();
    return FindSubsetLayer(subset.GetSubset(), layerVariable);
}

KResultPart* DataAnaMaker::ExistingResult() {
    SubsetLayer* pairing = ChosenPairing();
    // Choices that are valid but not paired give null, whereas invalid ones have already thrown.
    return pairing ? pairing->GetResult(resultKind, rows) : nullptr;
}
