// Registration of the script core's own value types.
#pragma once

namespace script {

class TypeRegistry;

// integer, bool, float, string, MEASUREMENT, VECTOR, FUNCTOR, INDEX and TIME, with their registration classes.
void RegisterCoreTypes(TypeRegistry& registry);

} // namespace script
