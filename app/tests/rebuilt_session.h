// What a session rebuilt from its exported script must equal, written as text for the tests to compare:
// every layer's pairs and every field's texts, the groupings with their members, the subsets with their
// rows and columns in order, and the trees of every subset and layer with their leaves in order.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/clustering/tests/tree_text.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/table_info.h"
#include "session/tests/session_cells.h"

namespace testing_support {

inline void PrintEntries(std::ostream& out, const std::vector<std::uint32_t>& entries) {
    for (std::uint32_t e : entries)
        out << " " << e;
}

// The cells, then the values of the variables of the simple types, the groupings, the subsets and the
// trees.
inline std::string Rebuilt(session::Session& s) {
    std::ostringstream out;
    out << SessionCells(s);
    std::vector<script::VariableRecord*> all;
    s.ListVariables(nullptr, all);
    for (script::VariableRecord* v : all) {
        const script::KType* t = v->Type();
        const bool simple =
            t->IsSameType(script::GetType<int>()) || t->IsSameType(script::GetType<float>()) ||
            t->IsSameType(script::GetType<bool>()) || t->IsSameType(script::GetType<std::string>());
        if (!simple || v->name.rfind("__", 0) == 0 || !v->content.value) continue;
        out << "variable " << v->name << " = ";
        v->content.Print(out);
        out << "\n";
    }
    std::vector<script::VariableRecord*> groupings;
    s.ListVariables(script::GetType<session::Groups>(), groupings);
    for (script::VariableRecord* v : groupings) {
        const auto& g = *static_cast<session::Groups*>(v->Value());
        out << "grouping " << v->name << (g.isRow ? " of rows:" : " of columns:");
        for (const session::GroupPtr& group : g.groups) {
            out << " " << group->name << " =";
            for (std::size_t e = 0; e < g.EntryCount(); ++e)
                for (const session::Group* member : g.GroupsOf(e))
                    if (member == group.get()) out << " " << e;
        }
        out << "\n";
    }
    for (const session::KSubsetAccess& access : s.Subsets()) {
        const script::VariableRecord* v = access.GetVariable();
        if (!v || v->name.rfind("__", 0) == 0) continue;
        const session::Subset& subset = access.GetSubsetUnchecked();
        out << "subset " << v->name << " rows";
        PrintEntries(out, subset.Rows().Entries());
        out << "; columns";
        PrintEntries(out, subset.Columns().Entries());
        out << "\n";
        for (const auto& layer : s.Layers()) {
            const auto* pairing =
                dynamic_cast<const session::SubsetLayer*>(subset.FindPairing(layer->data.GetVariable()));
            for (bool rows : {true, false}) {
                const auto* tree =
                    pairing ? dynamic_cast<const Dendrogram*>(pairing->FindResult(Dendrogram::kTypeId, rows))
                            : nullptr;
                if (tree && tree->HasTree())
                    out << (rows ? "row" : "column") << " tree of " << v->name << " and "
                        << layer->data.GetVariable()->name << ": " << TreeText(tree->Root()) << "\n";
            }
        }
    }
    return out.str();
}

} // namespace testing_support
