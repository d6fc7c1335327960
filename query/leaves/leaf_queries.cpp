// Start-up of the leaf queries: the types, the registry's kinds and the hooks the session owns.
#include "query/leaves/leaf_queries.h"

#include <memory>
#include <mutex>

#include "query/advanced_query.h"
#include "query/index_set_query.h"
#include "query/leaves/kquery_subset_query.h"
#include "query/leaves/limit_fold_change_query.h"
#include "query/leaves/pattern_query.h"
#include "query/leaves/query_functions.h"
#include "query/leaves/range_query.h"
#include "query/leaves/string_query.h"
#include "query/query_registry.h"
#include "query/query_type.h"
#include "query/trivial_query.h"
#include "session/layer_type.h"
#include "session/session.h"

using session::InstallSessionQueryFunctions;
using session::RegisterSessionTypes;

// Prepares the query types, hooks and registry that reading and building queries depend on.
// RegisterQueryType runs the whole sequence once per process and ends by filling the application
// registry. RegisterQueryPrototypes has no such guard and fills whichever registry it is given,
// handing it ownership of one default-built node per kind.
void RegisterQueryPrototypes(QueryRegistry& registry) {
    registry.SetElementName("Query");
    registry.Register(std::make_unique<KTrivialQuery>());
    registry.Register(std::make_unique<KIndexSetQuery>());
    registry.Register(std::make_unique<KErrorQuery>());
    registry.Register(std::make_unique<KValueQuery>());
    registry.Register(std::make_unique<PatternQuery>());
    registry.Register(std::make_unique<KStringQuery>());
    registry.Register(std::make_unique<KAdvancedQuery>());
    registry.Register(std::make_unique<LimitFoldChangeQuery>());
}

void RegisterQueryType() {
    static std::once_flag once;
    // Callers arriving during the first run wait for it to finish, and later ones return at once.
    // If a step throws, the flag stays unset and the next call repeats the sequence from its
    // beginning.
    std::call_once(once, [] {
        // The session's types first, so the type numbering stays as it was.
        RegisterSessionTypes();
        RegisterQueryValueType();
        InstallKQuerySubsetReader();
        InstallSessionQueryFunctions(&script::RegisterQueryFunctions);
        RegisterQueryPrototypes(ApplicationQueryRegistry());
    });
}
