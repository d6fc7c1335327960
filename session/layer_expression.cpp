// Element-wise evaluation: one measurement expression computed for every cell of a layer, its layer
// placeholders stepping through the cells together with the target.
#include <algorithm>

#include "foundation/arg_string.h"
#include "foundation/progress_link.h"
#include "script/core/error.h"
#include "script/core/expression.h"
#include "script/core/measurement_type.h"
#include "script/core/type_registry.h"
#include "session/calculation_cancelled.h"
#include "session/layer.h"
#include "session/layer_expression.h"

namespace {

// The number of cells the placeholders of the running element-wise evaluation must cover; 0 outside one.
thread_local std::uint64_t t_placeholderCells = 0;

class PlaceholderCellsScope {
public:
    explicit PlaceholderCellsScope(std::uint64_t cells) : previous_(t_placeholderCells) {
        t_placeholderCells = cells;
    }
    ~PlaceholderCellsScope() { t_placeholderCells = previous_; }

private:
    std::uint64_t previous_;
};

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
    if (t_placeholderCells > data.PairCount())
        throw KError(ArgString(LoadResString(31002)).Arg(data.PairCount()).Arg(t_placeholderCells).Text());
    return const_cast<KElement*>(pairs);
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
    script::PlaceholderList placeholders;
    expression->CollectPlaceholders(placeholders);
    std::sort(placeholders.begin(), placeholders.end());
    placeholders.erase(std::unique(placeholders.begin(), placeholders.end()), placeholders.end());

    const std::uint64_t cells = CellCount();
    if (cells == 0) return;
    PlaceholderCellsScope scope(cells);
    // The placeholders end one pair past their layers (or wherever an error stopped them): the tree is
    // marked out of date, so that any later evaluation binds them afresh.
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
            // The first evaluation bound every placeholder to its layer's first pair; each steps one pair.
            for (script::KObject* p : placeholders)
                p->value = static_cast<KElement*>(p->value) + 1;
        }
    }
}
