// The query base: dependencies through the children and typed access to them.
#include "query/tquery.h"

#include "foundation/arg_string.h"
#include "resources/string_ids.h"
#include "script/core/error.h"

namespace quon {

// Walks the tree depth first in child order. A node without children adds nothing here, so a leaf
// that reads variables has to override this.
void Tquery::CollectDependencies(script::VariableList& list) const {
    for (std::size_t i = 0; i < ChildCount(); ++i)
        GetQuery(i).CollectDependencies(list);
}

Tquery& Tquery::GetQuery(std::size_t i) const {
    auto* q = dynamic_cast<Tquery*>(GetChild(i));
    if (!q) throw KError(ArgString(LoadResString(kStrOperandNotQuery)).Arg(GetChild(i)->KindName()).Text());
    return *q;
}

std::unique_ptr<Tquery> Tquery::CloneQuery() const {
    return AsQuery(Clone());
}

std::unique_ptr<Tquery> AsQuery(std::unique_ptr<GraphicComposable> node) {
    if (auto* q = dynamic_cast<Tquery*>(node.get())) {
        // Ownership is given up only after the cast has succeeded; a node of another family is
        // destroyed with the parameter and the caller gets null.
        node.release();
        return std::unique_ptr<Tquery>(q);
    }
    return nullptr;
}

} // namespace quon
