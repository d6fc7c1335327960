// Registration of the session's value types with the root registry.
#include <memory>
#include <mutex>

#include "script/core/measurement_type.h"
#include "script/core/type_registry.h"
#include "session/layer_expression.h"
#include "session/layer_type.h"
#include "session/subset_type.h"
#include "session/table_type.h"

namespace session {

// Adds the session's layer, text field and subset types to the root registry, once per process
// however many threads call it. The layer type goes first: its reference type is built on it and
// registered with it, and the registered result is then passed to KMeasurementRef together with
// LayerPlaceholderPair.
void RegisterSessionTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        script::TypeRegistry& root = script::TypeRegistry::Root();
        auto layer = std::make_shared<script::KLayerType>();
        auto layerRef = std::make_shared<script::KLayerRefType>(layer.get());
        const script::KType* layerType = root.Register(layer, layerRef, 1);
        layerType->Registered();
        script::KMeasurementRef::InstallLayerSource(layerType, &LayerPlaceholderPair);
        root.Register(std::make_shared<script::KTextFields>(), 1)->Registered();
        root.Register(std::make_shared<script::KSubsetType>(), 1)->Registered();
    });
}

} // namespace session
