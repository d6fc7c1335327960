// Operator nodes: short-circuit evaluation in stored order, the text forms and the "Composed" element.
#include "query/composite_query.h"

#include <ostream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/query_registry.h"

namespace quon {

std::ostream& CompositeQuery::Print(std::ostream& os) const {
    os << '(';
    const std::string kind = KindName();
    for (std::size_t i = 0; i < ChildCount(); ++i) {
        if (i) os << ' ' << kind << ' ';
        GetChild(i)->Print(os);
    }
    return os << ')';
}

void CompositeQuery::WriteXml(XmlWriter& writer) const {
    XmlWriteNode composed(writer, "Composed");
    const QueryRegistry& registry = ApplicationQueryRegistry();
    for (std::size_t i = 0; i < ChildCount(); ++i)
        registry.WriteQuery(GetChild(i), writer);
}

void CompositeQuery::ReadXml(XmlReader& reader, const QuerySession& session) {
    XmlReadNode composed(reader, "Composed");
    if (!composed.Found() || !reader.Ok()) return;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        std::unique_ptr<Tquery> operand = ReadQueryElement(reader, session);
        if (operand) AddChild(std::move(operand));
    }
}

bool Tquery_and::Evaluate(std::int64_t entry) {
    for (std::size_t i = 0; i < ChildCount(); ++i)
        if (!GetQuery(i).Evaluate(entry)) return false;
    return true;
}

bool Tquery_or::Evaluate(std::int64_t entry) {
    for (std::size_t i = 0; i < ChildCount(); ++i)
        if (GetQuery(i).Evaluate(entry)) return true;
    return false;
}

bool Tquery_not::Evaluate(std::int64_t entry) {
    for (std::size_t i = 0; i < ChildCount(); ++i)
        if (!GetQuery(i).Evaluate(entry)) return true;
    return false;
}

std::ostream& Tquery_not::Print(std::ostream& os) const {
    os << "not(";
    if (ChildCount() > 0) GetChild(0)->Print(os);
    return os << ')';
}

bool Tquery_xor::Evaluate(std::int64_t entry) {
    int trues = 0;
    for (std::size_t i = 0; i < ChildCount(); ++i)
        if (GetQuery(i).Evaluate(entry) && ++trues > 1) return false;
    return trues == 1;
}

std::unique_ptr<GraphicComposable> Tquery_and::NewInstance() const {
    return std::make_unique<Tquery_and>();
}
std::unique_ptr<GraphicComposable> Tquery_or::NewInstance() const {
    return std::make_unique<Tquery_or>();
}
std::unique_ptr<GraphicComposable> Tquery_not::NewInstance() const {
    return std::make_unique<Tquery_not>();
}
std::unique_ptr<GraphicComposable> Tquery_xor::NewInstance() const {
    return std::make_unique<Tquery_xor>();
}

} // namespace quon
