// Operator nodes: short-circuit evaluation in stored order, the text forms and the "Composed" element.
#include "query/composite_query.h"

#include <cctype>
#include <ostream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/query_registry.h"
#include "query/stream_function.h"

namespace quon {

// Combines the answers of child queries into one answer per entry and gives operator trees their
// text and XML forms. Evaluate walks the children in stored order and returns as soon as the
// result is settled, so later children may not be asked about an entry. Print has a source form of
// nested two-operand groups and a plain form with one pair of parentheses, and both recurse
// through the children's own Print. WriteXml hands each child to the application registry, and
// ReadXml rebuilds them with ReadQueryElement and AddChild, which refreshes an operand as it is
// adopted.
std::ostream& CompositeQuery::Print(std::ostream& os) const {
    const std::string kind = KindName();
    if (IsQuerySourceForm(os) && ChildCount() > 0) {
        // As a program prints the operator calls that the text reads into: one call per operator, the
        // earlier operands nested to the left, the operator in the script's own letters.
        std::string name = kind;
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values.
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Each operator's parenthesis opens before the first operand, and each later operand
        // closes one: AND over a, b, c gives ((a and b) and c). A single child gets none.
        for (std::size_t i = 1; i < ChildCount(); ++i)
            os << '(';
        GetChild(0)->Print(os);
        for (std::size_t i = 1; i < ChildCount(); ++i) {
            os << ' ' << name << ' ';
            GetChild(i)->Print(os);
            os << ')';
        }
        return os;
    }
    os << '(';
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
    // A missing element or a failed reader leaves the children as they were.
    if (!composed.Found() || !reader.Ok()) return;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        std::unique_ptr<Tquery> operand = ReadQueryElement(reader, session);
        // Operands join whatever children the node already has; equal order keys keep the order of
        // the file.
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
    // Without a child the loop falls through to false, so an empty NOT selects nothing while an
    // empty AND selects everything.
    for (std::size_t i = 0; i < ChildCount(); ++i)
        if (!GetQuery(i).Evaluate(entry)) return true;
    return false;
}

std::ostream& Tquery_not::Print(std::ostream& os) const {
    os << "not(";
    if (ChildCount() > 0) {
        if (IsQuerySourceForm(os))
            os << ArgumentText(os, [this](std::ostream& o) { GetChild(0)->Print(o); });
        else
            GetChild(0)->Print(os);
    }
    return os << ')';
}

bool Tquery_xor::Evaluate(std::int64_t entry) {
    int trues = 0;
    // The && lets the count rise on true children only. For true, false, true the third child
    // makes it 2, and the answer is false without asking the rest.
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
