// "ALL": printed as the call without arguments.
#include "query/trivial_query.h"

std::ostream& KTrivialQuery::Print(std::ostream& os) const {
    return PrintStreamCall(os, "TrivialQuery", *this);
}

std::unique_ptr<quon::GraphicComposable> KTrivialQuery::NewInstance() const {
    return std::make_unique<KTrivialQuery>();
}
