// The link between layer variables and the measurement parameters they stand in for.
#pragma once

#include "script/core/element.h"

namespace script {
struct KObject;
} // namespace script

namespace session {

// The pair of a layer value bound as the placeholder of one measurement: the first pair, or during an
// element-wise evaluation the pair at the cell it has reached (script::PlaceholderWalk). Raises the
// discarded-layer error, and during an element-wise evaluation refuses a layer with fewer pairs than the
// target's cells. Null for a layer without pairs.
KElement* LayerPlaceholderPair(const script::KObject& layer);

} // namespace session
