// The query registry: prototype nodes by kind name, the element that wraps one stored query, and the
// application registry with its twelve kinds.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "query/tquery.h"

class XmlReader;
class XmlWriter;
class QuerySession;

class QueryRegistry {
public:
    explicit QueryRegistry(std::string elementName) : elementName_(std::move(elementName)) {}
    QueryRegistry(const QueryRegistry&) = delete;
    QueryRegistry& operator=(const QueryRegistry&) = delete;

    void SetElementName(std::string name) { elementName_ = std::move(name); }
    const std::string& ElementName() const { return elementName_; }

    // Files the prototype under its kind name; an earlier prototype of that name is dropped.
    void Register(std::unique_ptr<quon::GraphicComposable> prototype);
    // A new default node of the kind filed under exactly that name; none for an unknown name.
    std::unique_ptr<quon::GraphicComposable> Instantiate(std::string_view kindName) const;
    // Prototype i in ascending kind-name order; none past the end.
    const quon::GraphicComposable* GetAt(std::size_t i) const;
    std::size_t Size() const { return prototypes_.size(); }

    // The element with "Name" = the kind name and the node's own content; "Name" = "" for no node.
    void WriteQuery(const quon::GraphicComposable* query, XmlWriter& writer) const;
    // Reads the element; none for a missing, empty or unknown name (the content is then passed over).
    std::unique_ptr<quon::GraphicComposable> ReadQuery(XmlReader& reader, const QuerySession& session) const;

private:
    std::string elementName_;
    // Byte-wise ordered, so that iteration is in ascending kind-name order.
    std::map<std::string, std::unique_ptr<quon::GraphicComposable>, std::less<>> prototypes_;
};

// The registry of row and column queries, element "Query", holding the four operators and the leaf kinds:
// filled on first use with those of this target, the others added once by RegisterQueryType at start-up;
// read-only afterwards, so threads may share it.
QueryRegistry& ApplicationQueryRegistry();

// Reads one "Query" element as operands and QUERY values are stored: by kind name through the
// application registry (none for an empty or unknown name or a node that is no query), or in the older
// form without "Name" whose text is a script expression that the session evaluates into a QUERY value.
// Nesting deeper than kMaxQueryDepth is taken as damage.
std::unique_ptr<quon::Tquery> ReadQueryElement(XmlReader& reader, const QuerySession& session);
inline constexpr int kMaxQueryDepth = 256;
