// The LAYER value type: shared handles, row access by index, assignment of expressions, stored and printed
// forms.
#include "session/layer_type.h"

#include <limits>
#include <ostream>
#include <string>

#include "foundation/progress_link.h"
#include "script/core/error.h"
#include "script/core/expression.h"
#include "script/core/ref_table.h"
#include "script/core/variable_record.h"

using session::KLayerAccess;
using session::LayerData;

namespace script {

namespace {
KLayerAccess& HandleIn(void** cell) {
    if (!*cell) ThrowUndefinedReference();
    return *static_cast<KLayerAccess*>(*cell);
}
} // namespace

void KLayerType::ResetValue(void** cell) const {
    if (!*cell) return;
    auto& handle = *static_cast<KLayerAccess*>(*cell);
    // The value of the variable a session layer belongs to is emptied in place: a fresh handle would
    // leave the session a layer no variable holds, and the variable one of no shape it could be saved in.
    if (!handle.IsEmpty()) {
        LayerData& data = handle.GetData();
        if (const VariableRecord* own = data.GetVariable(); own && own->content.value == *cell) {
            data.Clear();
            return;
        }
    }
    handle = KLayerAccess();
}

void KLayerType::CopyValue(const void* source, void** cell) const {
    if (!source) ThrowUndefinedReference();
    HandleIn(cell) = *static_cast<const KLayerAccess*>(source);
}

std::size_t KLayerType::CopySized(const void* source, void** cell) const {
    if (!source) ThrowUndefinedReference();
    const KLayerAccess& from = *static_cast<const KLayerAccess*>(source);
    return HandleIn(cell).GetData().CopyFrom(from.GetData());
}

void KLayerType::CopySnapshot(const void* source, void** cell) const {
    if (!source) ThrowUndefinedReference();
    LayerData& to = HandleIn(cell).GetData();
    const std::uint32_t rows = to.Rows(), columns = to.Columns();
    to.CopyFrom(static_cast<const KLayerAccess*>(source)->GetData());
    // A session only grows: a layer given back a copy from before it grew keeps the rows and columns it
    // gained since, missing as new ones start, and so keeps the shape of its session.
    if (rows > to.Rows()) to.AddRows(rows - to.Rows());
    if (columns > to.Columns()) to.AddColumns(columns - to.Columns());
}

std::int32_t KLayerType::Length(const void* value) const {
    if (!value) return 0;
    const std::uint64_t n = static_cast<const KLayerAccess*>(value)->GetData().CellCount();
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(n > kMax ? kMax : n);
}

const KType* KLayerType::IndexType() const {
    return GetType<int>();
}

const KType* KLayerType::ElementType() const {
    return GetType<RefTable>();
}

KObject& KLayerType::ElementAt(KObject& result, const KObject& index, void** cell) const {
    if (!index.value) ThrowUndefinedReference();
    const LayerData& data = HandleIn(cell).GetData();
    const int i = *static_cast<const int*>(index.value);
    // Index 0 wraps to a row beyond every layer and so meets the range error like rows + 1 does.
    const auto row = static_cast<std::uint32_t>(i - 1);
    const KType* vector = ElementType();
    OwnedObject fresh(vector);
    data.GetRow(*static_cast<RefTable*>(fresh.value), row);
    result.type = vector;
    result.value = fresh.value;
    fresh.value = nullptr;
    return result;
}

void KLayerType::AssignFromExpression(const Expression& expression, void** cell,
                                      const ProgressLink& progress) const {
    HandleIn(cell).GetData().AssignExpression(expression, progress);
}

void KLayerType::WriteValueXml(const void* value, XmlWriter& writer) const {
    if (value) static_cast<const KLayerAccess*>(value)->GetData().WriteXml(writer);
}

void KLayerType::ReadValueXml(void* value, XmlReader& reader, bool) const {
    if (value) static_cast<KLayerAccess*>(value)->GetData().ReadXml(reader);
}

std::ostream& KLayerType::PrintValue(std::ostream& os, const void* value) const {
    if (!value) return os;
    const LayerData& data = static_cast<const KLayerAccess*>(value)->GetData();
    os << "LAYER";
    if (const VariableRecord* v = data.GetVariable()) os << ": " << v->name << ",";
    os << " size : " << data.Rows() << "x" << data.Columns();
    return os;
}

void KLayerRefType::AssignFromExpression(const Expression& expression, void** cell,
                                         const ProgressLink& progress) const {
    if (*cell) {
        Referred()->AssignFromExpression(expression, cell, progress);
        return;
    }
    expression->Reset();
    expression->Evaluate(progress);
    const KObject* source = expression->result;
    if (!source || !source->value) ThrowUndefinedReference();
    if (!source->type || !source->type->IsSameType(this))
        throw KError(std::string("Cannot cast from ") + TypeName() + " to " +
                     (source->type ? source->type->TypeName() : "") + " while making assignment.");
    *cell = source->value;
}

} // namespace script
