// The script type MEASUREMENT over KElement, and its reference type.
#pragma once

#include <cstdint>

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
// layer type, installs how a layer value gives that pair. A call binds its placeholders afresh at every
// evaluation, so a placeholder never keeps a pair of storage that has moved or gone since.
class KMeasurementRef : public KRef {
public:
    using PairOfLayer = KElement* (*)(const KObject& layer);
    explicit KMeasurementRef(const KType* measurement) : KRef(measurement) {}

    static void InstallLayerSource(const KType* layerType, PairOfLayer pairOfLayer);
    // The installed layer type; null before the session installed one.
    static const KType* LayerType();
    // The pair a layer value gives as a placeholder now; "Accessing undefined reference!" without one.
    static KElement* PairOf(const KObject& layer);

    bool IsConvertibleFrom(const KType* other) const override;
    bool AssignConverted(const KObject& source, void** cell) const override;
};

// The cell the element-wise layer assignment running on this thread has reached: placeholders are bound
// to the pair at Cell() of their layers. Outside such an assignment, and inside a user function's body,
// there is no walk: Cell() and Cells() are 0 and a placeholder stands for its layer's first pair.
class PlaceholderWalk {
public:
    // A walk over `cells` cells from cell 0; the walk it interrupts goes on when this one ends.
    explicit PlaceholderWalk(std::uint64_t cells) : previous_(state_) { state_ = {0, cells}; }
    ~PlaceholderWalk() { state_ = previous_; }
    PlaceholderWalk(const PlaceholderWalk&) = delete;
    PlaceholderWalk& operator=(const PlaceholderWalk&) = delete;

    void Advance() { ++state_.cell; }
    static std::uint64_t Cell() { return state_.cell; }
    static std::uint64_t Cells() { return state_.cells; }

private:
    struct State {
        std::uint64_t cell;
        std::uint64_t cells;
    };
    static constinit inline thread_local State state_{0, 0};
    State previous_;
};

} // namespace script
