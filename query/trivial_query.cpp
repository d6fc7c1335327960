// "ALL": printed as the call without arguments, and the script function that builds it.
#include "query/trivial_query.h"

#include "query/kquery.h"
#include "query/query_type.h"
#include "script/core/function_category.h"
#include "script/core/type_registry.h"

std::ostream& KTrivialQuery::Print(std::ostream& os) const {
    // The prototype is built on the first call and kept, since printing needs the function only to
    // describe the call.
    static const script::KTrivialQueryFunc prototype;
    return PrintStreamCall(os, prototype, *this);
}

std::unique_ptr<quon::GraphicComposable> KTrivialQuery::NewInstance() const {
    return std::make_unique<KTrivialQuery>();
}

namespace script {

KTrivialQueryFunc::KTrivialQueryFunc() {
    SetTexts("TrivialQuery", "query TrivialQuery", "Selects all the rows.");
    SetReturnType(QueryType());
    AddCategory(Category(kCategoryQuery));
    SetTemplate("[b][c;green]Select All[b][c;]");
}

void KTrivialQueryFunc::Compute(KObject& result, ArgumentList&) {
    KQuery& r = *CheckedRef<KQuery>::Get(result);
    // A result that already holds this query keeps its object, so computing again replaces
    // nothing. An empty result or a query of another kind fails the cast and gets a new one.
    if (dynamic_cast<const KTrivialQuery*>(r.Get())) return;
    r.Reset(std::make_unique<KTrivialQuery>());
}

} // namespace script
