// Compound SQL conditions and the SQL query registry's kinds.
#include "import/design/sql_composite_query.h"

#include <ostream>

#include "foundation/arg_string.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "import/design/sql_query.h"
#include "query/query_registry.h"
#include "query/query_session.h"
#include "resources/string_ids.h"

namespace {

// Depth of the compounds being read on this thread: a damaged design must not exhaust the stack.
thread_local int t_depth = 0;

// Prints, saves and loads compound SQL conditions and fills the registry with the SQL kinds. The
// operands are written and read through the registry, so a compound inside a compound leads back
// into ReadXml. This scope counts that nesting, and its destructor lowers the count on every way
// out, so a failed read does not use up depth for the next one.
struct DepthScope {
    DepthScope() { ++t_depth; }
    ~DepthScope() { --t_depth; }
};

} // namespace

// "NOT" over a prints as "NOT (a)", and "AND" over a and b as "(a AND b)". The outer brackets keep
// the grouping when the result is itself an operand.
std::ostream& SqlCompositeQuery::Print(std::ostream& os) const {
    if (ChildCount() == 0) return os;
    if (ChildCount() == 1) {
        os << kindName_ << " (";
        GetChild(0)->Print(os);
        return os << ')';
    }
    os << '(';
    for (std::size_t i = 0; i < ChildCount(); ++i) {
        if (i) os << ' ' << kindName_ << ' ';
        GetChild(i)->Print(os);
    }
    return os << ')';
}

std::unique_ptr<quon::GraphicComposable> SqlCompositeQuery::NewInstance() const {
    // Only the settings are passed on; the new compound starts without operands.
    return std::make_unique<SqlCompositeQuery>(kindName_, minOperands_, maxOperands_, iconId_, registry_);
}

void SqlCompositeQuery::WriteXml(XmlWriter& writer) const {
    XmlWriteNode composed(writer, "Composed");
    // Without a registry the element is still written, but empty.
    if (!registry_) return;
    for (std::size_t i = 0; i < ChildCount(); ++i)
        registry_->WriteQuery(GetChild(i), writer);
}

void SqlCompositeQuery::ReadXml(XmlReader& reader) {
    ReadXml(reader, EmptyQuerySession());
}

void SqlCompositeQuery::ReadXml(XmlReader& reader, const QuerySession& session) {
    XmlReadNode composed(reader, "Composed");
    if (!composed.Found() || !reader.Ok()) return;
    const DepthScope depth;
    // The compound counts itself first, so one at exactly the limit is still read and the next one
    // inside it is refused.
    if (t_depth > kMaxSqlQueryDepth) {
        reader.Error(ArgString(LoadResString(kStrQueriesTooDeep)).Arg(kMaxSqlQueryDepth).Text());
        return;
    }
    if (!registry_) return;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        std::unique_ptr<quon::GraphicComposable> operand = registry_->ReadQuery(reader, session);
        // An operand that could not be read is left out, and the others are still added.
        if (operand) AddChild(std::move(operand));
    }
}

void RegisterSqlQueryPrototypes(QueryRegistry& registry, const std::vector<std::string>& columns) {
    registry.SetElementName("Sql");
    auto value = std::make_unique<SqlValueQuery>();
    value->columns = columns;
    registry.Register(std::move(value));
    auto text = std::make_unique<SqlStringQuery>();
    text->columns = columns;
    registry.Register(std::move(text));
    // The prototypes keep the registry's address and hand it to their copies, so the registry must
    // stay in place as long as any of them is used.
    registry.Register(std::make_unique<SqlCompositeQuery>("AND", 2, -1, 24501, &registry));
    registry.Register(std::make_unique<SqlCompositeQuery>("OR", 2, -1, 24502, &registry));
    registry.Register(std::make_unique<SqlCompositeQuery>("XOR", 2, -1, 24504, &registry));
    // The minimum and maximum are both 1, since a negation takes exactly one operand.
    registry.Register(std::make_unique<SqlCompositeQuery>("NOT", 1, 1, 24503, &registry));
}
