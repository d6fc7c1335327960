// The script type MEASUREMENT over KElement, and its reference type.
#pragma once

#include "script/core/element.h"
#include "script/core/ref_type.h"
#include "script/core/type_templates.h"

namespace script {

class KMeasurement : public KConcreteType<KElement> {
public:
    const char* TypeName() const override { return "MEASUREMENT"; }
    // MEASUREMENT, integer and float (as (x, 0)); once the session installed its layer type, also a LAYER
    // (as the placeholder of one pair). AssignConverted still refuses a layer: only a call binds it.
    bool IsConvertibleFrom(const KType* other) const override;
    bool AssignConverted(const KObject& source, void** cell) const override;
    void WriteValueXml(const void* value, XmlWriter& writer) const override;
    void ReadValueXml(void* value, XmlReader& reader, bool flag) const override;
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

// Besides what a reference accepts, a LAYER: bound to a layer it points at the layer's current pair, so a
// layer variable stands for one measurement inside a measurement expression. The session, which owns the
// layer type, installs how a layer value gives that pair.
class KMeasurementRef : public KRef {
public:
    using PairOfLayer = KElement* (*)(const KObject& layer);
    explicit KMeasurementRef(const KType* measurement) : KRef(measurement) {}

    static void InstallLayerSource(const KType* layerType, PairOfLayer pairOfLayer);
    // The installed layer type; null before the session installed one.
    static const KType* LayerType();

    bool IsConvertibleFrom(const KType* other) const override;
    bool AssignConverted(const KObject& source, void** cell) const override;
};

} // namespace script
