// The node interface's defaults and the expression handle.
#include "script/core/expression.h"

#include <ostream>

#include "script/core/type_registry.h"

namespace script {

// Supplies the fallbacks for nodes and handles that lack something: the int type without a typed
// holder, no placeholders, and an empty type name or no output for an empty handle.
KExpressionImpl::~KExpressionImpl() = default;

const KType* KExpressionImpl::ResultType() const {
    // Both the holder and its type may be null, so callers can use the returned type without a
    // check of their own.
    return result && result->type ? result->type : GetType<int>();
}

void KExpressionImpl::CollectPlaceholders(PlaceholderList&) {}

const char* Expression::ResultTypeName() const {
    return node_ ? node_->ResultType()->TypeName() : "";
}

std::ostream& operator<<(std::ostream& os, const Expression& expression) {
    if (expression) expression->PrintSource(os);
    return os;
}

} // namespace script
