// "Value" and "Error": the range test over the subset's positions, the rebuilding call and "RangeQuery".
#include "query/leaves/range_query.h"

#include <ostream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/builder_context.h"
#include "query/leaves/query_functions.h"
#include "query/leaves/session_variable.h"
#include "script/core/error.h"
#include "session/layer.h"
#include "session/subset.h"

using session::LayerData;
using session::Subset;

namespace qv = query_variables;

// Keeps pointers to the variable records, not their values, so Evaluate reads whatever layer and
// subset the variables hold when it runs. The query doesn't own the records.
KRangeQuery::KRangeQuery(script::VariableRecord* subsetVariable, script::VariableRecord* layerVariable,
                         bool rows, float minimum, float maximum, std::uint32_t allowed)
    : min(minimum), max(maximum), mismatches(allowed), subset(subsetVariable), layer(layerVariable),
      isRow(rows) {}

bool KRangeQuery::Evaluate(std::int64_t entry) {
    // Both lookups throw when the variable is unset or holds another type, so a query whose name
    // was not found by ReadXml fails here instead of reading through a null pointer.
    const LayerData& data = qv::LayerOf(layer);
    const Subset& s = qv::SubsetOf(subset);
    const std::uint32_t count = isRow ? data.Rows() : data.Columns();
    const std::uint32_t across = isRow ? data.Columns() : data.Rows();
    // Tested while still signed and 64 bits wide; after the narrowing below, a negative or very
    // large entry could pass for a valid one.
    if (entry < 0 || entry >= count) throw KError(kValueQueryRangeText);
    const auto n = static_cast<std::uint32_t>(entry);
    const auto& positions = isRow ? s.Columns().Entries() : s.Rows().Entries();
    const bool errors = UsesErrors();
    std::uint32_t misses = 0;
    // An empty subset gives no positions to test, so every entry inside the layer is selected.
    for (std::uint32_t p : positions) {
        // Subsets follow the session's size; a layer of another size must not be read past its end.
        if (p >= across) throw KError(kValueQueryRangeText);
        const KElement& m = isRow ? data.At(n, p) : data.At(p, n);
        const float v = errors ? m.error : m.value;
        // Written as a negated "inside" test because comparisons with NaN are false; testing v <=
        // min || v >= max would let NaN agree. Only a failing position reaches the increment. With
        // range 0 to 10 and one mismatch allowed, the values 5, 10, 12 give a pass, a first miss
        // that is tolerated, then a second miss that rejects the entry.
        if (!(min < v && v < max) && ++misses > mismatches) return false;
    }
    return true;
}

// PrintStreamCall takes this as the registered function name, so the four strings must stay equal
// to the names of leaf-building functions.
const char* KRangeQuery::CallName() const {
    if (UsesErrors()) return isRow ? "RowErrorQuery" : "ColumnErrorQuery";
    return isRow ? "RowValueQuery" : "ColumnValueQuery";
}

std::ostream& KRangeQuery::PrintArgument(std::ostream& os, std::size_t index) const {
    // The order is that of the script call, not of the constructor: the axis is no argument, since
    // CallName already expresses it. An index past the last argument prints nothing.
    switch (index) {
    case 0:
        return qv::PrintName(os, subset);
    case 1:
        return qv::PrintName(os, layer);
    case 2:
        return os << min;
    case 3:
        return os << max;
    case 4:
        return os << mismatches;
    default:
        return os;
    }
}

std::ostream& KRangeQuery::Print(std::ostream& os) const {
    return PrintStreamCall(os, CallName(), *this);
}

void KRangeQuery::CollectDependencies(script::VariableList& list) const {
    qv::AddDependency(list, subset);
    qv::AddDependency(list, layer);
}

// Each field is copied by hand after the base clone, so a field added to the class must be added
// here too or clones will carry its default.
std::unique_ptr<quon::GraphicComposable> KRangeQuery::Clone() const {
    auto copy = Tquery::Clone();
    auto& q = static_cast<KRangeQuery&>(*copy);
    q.min = min;
    q.max = max;
    q.mismatches = mismatches;
    q.subset = subset;
    q.layer = layer;
    q.isRow = isRow;
    return copy;
}

bool KRangeQuery::EditProperties(quon::BuilderContext& builder) {
    // The current layer and subset stay even when the user cancels.
    if (!layer) layer = builder.CurrentLayer();
    if (!subset) subset = builder.CurrentSubset();
    // The dialog works on this local copy, so cancelling leaves the range, the allowance and the
    // axis untouched.
    quon::BuilderContext::RangeChoice choice{min, max, mismatches, layer, subset};
    if (!builder.EditRange(UsesErrors(), choice)) return false;
    min = choice.min;
    max = choice.max;
    mismatches = choice.mismatches;
    layer = choice.layer;
    subset = choice.subset;
    isRow = builder.RowAxis();
    return true;
}

// Variables are stored by name. An unset one is written as an empty name, which Find turns back
// into an unset one on reading.
void KRangeQuery::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "RangeQuery");
    node.Attribute("Min", min)
        .Attribute("Max", max)
        .Attribute("MisMatch", mismatches)
        .Attribute("Subset", qv::NameOf(subset))
        .Attribute("Layer", qv::NameOf(layer))
        .Attribute("Row", isRow);
}

void KRangeQuery::ReadXml(XmlReader& reader, const QuerySession& session) {
    XmlReadNode node(reader, "RangeQuery");
    if (!node.Found() || !reader.Ok()) return;
    std::string subsetName, layerName;
    node.ReadAttribute("Min", min);
    node.ReadAttribute("Max", max);
    node.ReadAttribute("MisMatch", mismatches);
    reader.ReadAttribute("Subset", subsetName);
    reader.ReadAttribute("Layer", layerName);
    node.ReadAttribute("Row", isRow);
    // A name that is unknown or belongs to another type leaves the pointer null without failing
    // the reader; the query then throws when it is evaluated.
    subset = qv::Find(session, subsetName, qv::Kind::Subset);
    layer = qv::Find(session, layerName, qv::Kind::Layer);
}

std::unique_ptr<quon::GraphicComposable> KValueQuery::NewInstance() const {
    return std::make_unique<KValueQuery>();
}

std::unique_ptr<quon::GraphicComposable> KErrorQuery::NewInstance() const {
    return std::make_unique<KErrorQuery>();
}
