// The query base: a node that answers, per entry number, whether the entry belongs to its set.
#pragma once

#include <cstdint>
#include <memory>

#include "query/graphic_composable.h"
#include "script/core/expression.h"

namespace quon {

class Tquery : public GraphicComposable {
public:
    // Appends the session variables the query reads, in order; callers compare entries by identity.
    virtual void CollectDependencies(script::VariableList& list) const;
    // Entry n is a row or a column number of the session, counted from 0; the leaf knows which.
    virtual bool Evaluate(std::int64_t entry) = 0;

    // Child i as a query; a node of another family raises KError, so no tree mixes them silently.
    Tquery& GetQuery(std::size_t i) const;
    // Clone as a query.
    std::unique_ptr<Tquery> CloneQuery() const;
};

// Takes a node that is known to be a query.
std::unique_ptr<Tquery> AsQuery(std::unique_ptr<GraphicComposable> node);

} // namespace quon
