// MEASUREMENT values: conversions from numbers, the printed and XML forms, and layers as placeholders.
#include "script/core/measurement_type.h"

#include <atomic>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/error.h"

namespace script {

namespace {
// Converts numbers to measurements and lets a layer stand in for one measurement. The session
// installs a layer type and a function giving a layer's pair; the two atomics share them with both
// types here. KMeasurement accepts a layer in the convertibility test only, while KMeasurementRef
// binds its cell to the pair itself.
std::atomic<const KType*> g_layerType{nullptr};
std::atomic<KMeasurementRef::PairOfLayer> g_pairOfLayer{nullptr};
} // namespace

bool KMeasurement::IsConvertibleFrom(const KType* other) const {
    if (!other) return false;
    if (IsSameType(other) || other->IsSameType(GetType<int>()) || other->IsSameType(GetType<float>()))
        return true;
    // A layer variable is accepted as the placeholder of its current pair; the call binds it by reference.
    const KType* layer = g_layerType.load();
    return layer && other->IsSameType(layer);
}

bool KMeasurement::AssignConverted(const KObject& source, void** cell) const {
    if (!source.type) return false;
    if (source.type->IsSameType(this)) {
        if (!source.value) ThrowUndefinedReference();
        CopyValue(source.value, cell);
        return true;
    }
    // A plain number becomes a pair with second part 0, so the int 3 is stored as (3, 0). Other
    // types, a layer included, give false and leave the cell alone.
    float x = 0;
    if (source.type->IsSameType(GetType<float>()))
        x = *CheckedRef<float>::Get(source);
    else if (source.type->IsSameType(GetType<int>()))
        x = static_cast<float>(*CheckedRef<int>::Get(source));
    else
        return false;
    if (!*cell) ThrowUndefinedReference();
    *static_cast<KElement*>(*cell) = KElement(x, 0.0f);
    return true;
}

void KMeasurement::WriteValueXml(const void* value, XmlWriter& writer) const {
    if (value) static_cast<const KElement*>(value)->WriteXml(writer);
}

void KMeasurement::ReadValueXml(void* value, XmlReader& reader, bool) const {
    if (value) static_cast<KElement*>(value)->ReadXml(reader);
}

std::ostream& KMeasurement::PrintValue(std::ostream& os, const void* value) const {
    if (value) static_cast<const KElement*>(value)->Print(os);
    return os;
}

void KMeasurementRef::InstallLayerSource(const KType* layerType, PairOfLayer pairOfLayer) {
    // The function is stored before the type, so a thread that already sees the layer type also
    // finds the function for it.
    g_pairOfLayer.store(pairOfLayer);
    g_layerType.store(layerType);
}

const KType* KMeasurementRef::LayerType() {
    return g_layerType.load();
}

KElement* KMeasurementRef::PairOf(const KObject& layer) {
    // One load serves both the null test and the call, so a change by another thread cannot come
    // between them.
    const PairOfLayer pairOfLayer = g_pairOfLayer.load();
    if (!layer.value || !pairOfLayer) ThrowUndefinedReference();
    KElement* pair = pairOfLayer(layer);
    if (!pair) ThrowUndefinedReference();
    return pair;
}

bool KMeasurementRef::IsConvertibleFrom(const KType* other) const {
    if (KRef::IsConvertibleFrom(other)) return true;
    const KType* layer = g_layerType.load();
    return layer && other && other->IsSameType(layer);
}

bool KMeasurementRef::AssignConverted(const KObject& source, void** cell) const {
    const KType* layer = g_layerType.load();
    // Layers are caught before the base class sees them. The cell receives the pair's address and
    // no copy, so writing through the reference changes the layer's own pair.
    if (layer && source.type && source.type->IsSameType(layer)) {
        *cell = PairOf(source);
        return true;
    }
    return KRef::AssignConverted(source, cell);
}

} // namespace script
