// Registration of the script core's value types, done when the root registry is first made.
#include "script/core/core_types.h"

#include "foundation/text_template.h"
#include "script/core/basic_types.h"
#include "script/core/error.h"
#include "script/core/functor.h"
#include "script/core/index_map.h"
#include "script/core/measurement_type.h"
#include "script/core/time_type.h"
#include "script/core/vector_type.h"

namespace script {

namespace {
// Turns the message of a failed text template into a KError, so that it travels as the same
// exception type as the script core's other errors.
[[noreturn]] void ThrowTemplateError(const std::string& text) {
    throw KError(text);
}
} // namespace

void RegisterCoreTypes(TypeRegistry& registry) {
    format_stream::SetTemplateErrorThrower(&ThrowTemplateError);
    // The braces are evaluated in order, so the types are registered from top to bottom. Slot 4
    // stays null until the measurement type is registered below; it must be filled before the loop
    // calls through each pointer.
    const KType* types[] = {
        registry.Register(std::make_shared<KInt>(), 1),
        registry.Register(std::make_shared<KBool>(), 1),
        registry.Register(std::make_shared<KFloat>(), 1),
        registry.Register(std::make_shared<KString>(), 1),
        nullptr,
        registry.Register(std::make_shared<VectorType>(), 1),
        registry.Register(std::make_shared<FunctorType>(), 1),
        registry.Register(std::make_shared<KIndexType>(), 2),
        registry.Register(std::make_shared<KTimeType>(), 1),
    };
    auto measurement = std::make_shared<KMeasurement>();
    auto measurementRef = std::make_shared<KMeasurementRef>(measurement.get());
    types[4] = registry.Register(measurement, measurementRef, 1);
    // Runs only after the last Register call, so a Registered hook may rely on all of these types
    // being in the registry.
    for (const KType* t : types)
        t->Registered();
}

} // namespace script
