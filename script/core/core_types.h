// Registration of the script core's own value types.
#pragma once

namespace script {

class TypeRegistry;

// integer, bool, float, string, MEASUREMENT, VECTOR, FUNCTOR and INDEX, with their registration classes.
void RegisterCoreTypes(TypeRegistry& registry);

} // namespace script
