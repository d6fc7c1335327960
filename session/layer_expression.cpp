// Element-wise evaluation: one measurement expression computed for every cell of a layer, its layer
// placeholders stepping through the cells together with the target.
#include <algorithm>

#include "foundation/arg_string.h"
#include "foundation/progress_link.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/expression.h"
#include "script/core/measurement_type.h"
#include "script/core/type_registry.h"
#include "session/calculation_cancelled.h"
#include "session/layer.h"
#include "session/layer_expression.h"

namespace session {

namespace {

void CopyLayerResult(LayerData& target, const script::Expression& expression, const ProgressLink& progress) {
    expression->Evaluate(progress);
    const script::KObject* result = expression->result;
    if (!result || !result->value) throw KError("Assign to undefined reference.");
    const LayerData& source = static_cast<const KLayerAccess*>(result->value)->GetData();
    if (&source == &target) {
        target.GetValues();
        return;
    }
    const KElement* from = source.GetValues();
    target.GetValues();
    if (target.PairCount() != source.PairCount()) target.Resize(source.Rows(), source.Columns());
    std::copy(from, from + source.PairCount(), target.RawPairs());
}

} // namespace

KElement* LayerPlaceholderPair(const script::KObject& layer) {
    const LayerData& data = static_cast<const KLayerAccess*>(layer.value)->GetData();
    const KElement* pairs = data.GetValues();
    if (data.PairCount() == 0) return nullptr;
    // A placeholder walks as many pairs as the target has cells; a smaller layer would be read past its end.
    const std::uint64_t cells = script::PlaceholderWalk::Cells();
    if (cells > data.PairCount())
        throw KError(ArgString(LoadResString(kStrExpressionLayerTooSmall)).Arg(data.PairCount()).Arg(cells).Text());
    // Inside a walk the cell lies below its cell count, so within the pairs; outside it is 0.
    return const_cast<KElement*>(pairs) + script::PlaceholderWalk::Cell();
}

void LayerData::AssignExpression(const script::Expression& expression, const ProgressLink& progress) {
    if (!expression) script::ThrowUndefinedReference();
    expression->Reset();
    const script::KType* type = expression->ResultType();
    if (!type || !type->IsSameType(script::GetType<KElement>())) {
        if (const script::KType* layer = script::KMeasurementRef::LayerType();
            type && layer && type->IsSameType(layer))
            CopyLayerResult(*this, expression, progress);
        else
            expression->Evaluate(progress);
        return;
    }

    KElement* target = GetValues();
    const std::uint64_t cells = CellCount();
    if (cells == 0) return;
    // Every evaluation binds the placeholders to the pair at the walk's cell, through their variables, so
    // a layer replaced or grown since the last run is read as it is now.
    script::PlaceholderWalk walk(cells);
    // However the loop ends, the tree is left out of date: its cached values belong to the last cell.
    struct ResetAtEnd {
        const script::Expression& e;
        ~ResetAtEnd() { e->Reset(); }
    } resetAtEnd{expression};
    script::KExpressionImpl& root = *expression;
    for (std::uint32_t r = 0; r < rows_; ++r) {
        if (!progress.KeepGoing()) throw CalculationCancelled();
        KElement* row = target + std::size_t{r} * rowStride_;
        for (std::uint32_t c = 0; c < columns_; ++c) {
            root.Evaluate(progress);
            // A cancel inside the evaluation leaves its value unfinished; it must not be stored.
            if (!progress.KeepGoing()) throw CalculationCancelled();
            const script::KObject* result = root.result;
            if (!result || !result->value) script::ThrowUndefinedReference();
            row[c] = *static_cast<const KElement*>(result->value);
            walk.Advance();
        }
    }
}

} // namespace session
