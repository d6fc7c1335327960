// Subset axis queries read through the query registry.
#include "query/leaves/kquery_subset_query.h"

#include "query/query_registry.h"
#include "query/query_session.h"

using session::InstallSubsetQueryReader;
using session::SubsetQuery;

// Reads a query tree and wraps it for use by subsets. A lookup that is itself a QuerySession is
// used directly; any other is adapted by a LookupQuerySession that lives only until the read
// returns.
std::unique_ptr<SubsetQuery> ReadKQuerySubsetQuery(XmlReader& reader, const SessionLookup& session) {
    std::unique_ptr<quon::Tquery> query;
    if (const auto* full = dynamic_cast<const QuerySession*>(&session))
        query = ReadQueryElement(reader, *full);
    else
        query = ReadQueryElement(reader, LookupQuerySession(session));
    if (!query) return nullptr;
    return std::make_unique<KQuerySubsetQuery>(KQuery(std::move(query)));
}

void InstallKQuerySubsetReader() {
    InstallSubsetQueryReader(&ReadKQuerySubsetQuery);
}
