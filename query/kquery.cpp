// KQuery: its stored element and its text.
#include "query/kquery.h"

#include <ostream>

#include "query/query_registry.h"

// Hands the owned tree, or a null pointer, to the registry for XML, and calls the tree's own Print
// for text.
void KQuery::Write(XmlWriter& writer) const {
    ApplicationQueryRegistry().WriteQuery(query_.get(), writer);
}

std::ostream& KQuery::Print(std::ostream& os) const {
    if (query_) query_->Print(os);
    return os;
}

std::ostream& operator<<(std::ostream& os, const KQuery& query) {
    return query.Print(os);
}
