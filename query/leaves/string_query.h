// "String": the entries whose information-field text equals a pattern, or contains a regular expression.
#pragma once

#include <memory>
#include <string>

#include <boost/regex_fwd.hpp>

#include "query/stream_function.h"
#include "query/tquery.h"

namespace script {
class VariableRecord;
}

class KStringQuery : public quon::Tquery, public KStreamFunction {
public:
    KStringQuery() = default;
    // Compiles the expression when useRegex is set; one that does not compile raises KError naming it.
    KStringQuery(script::VariableRecord* table, std::string pattern, std::int32_t fieldNumber,
                 bool caseSensitive, bool useRegex);

    std::string KindName() const override { return "String"; }
    // Field fieldNumber, or (below 0) every field in order until one matches. Plain matching compares the
    // whole text, case-blind for ASCII letters unless caseSensitive; a regular expression is searched for
    // anywhere in the text (Perl syntax).
    bool Evaluate(std::int64_t entry) override;
    // Table name, field number + 1, the pattern as a string constant, the case flag as 1 or 0.
    std::ostream& PrintArgument(std::ostream& os, std::size_t index) const override;
    std::ostream& Print(std::ostream& os) const override;
    bool InPalette() const override { return true; }
    void CollectDependencies(script::VariableList& list) const override;
    std::unique_ptr<quon::GraphicComposable> Clone() const override;
    bool EditProperties(quon::BuilderContext& builder) override;
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override;
    // Element "StringQuery": TableNumber, CaseSensitive, UseRegularExpr, TableName; the pattern as text.
    void WriteXml(XmlWriter& writer) const override;
    // A stored expression that does not compile fails the reader with a message naming it.
    void ReadXml(XmlReader& reader, const QuerySession& session) override;

    // Compiles the pattern when useRegex is set, else drops the compiled form; KError when it does not
    // compile (the query then keeps its earlier expression).
    void Compile();

    const std::string& Pattern() const { return pattern; }

    script::VariableRecord* table = nullptr;
    std::int32_t fieldNumber = -1;
    std::string pattern;
    bool caseSensitive = false;
    bool useRegex = false;

private:
    bool Matches(const std::string& text) const;

    std::shared_ptr<const boost::regex> regex_;
};

namespace session {
class KTableInfo;
}

// What the whole-text form of a query finds in a table: the entries whose text in the fields searched
// (one field, or below 0 every field) equals the pattern, and the entries that hold it only as a part of
// a text. A person who types a part of an id is told why nothing was selected.
struct StringMatchCounts {
    std::int64_t whole = 0;
    std::int64_t partOnly = 0;
};
StringMatchCounts CountStringMatches(const session::KTableInfo& table, std::int32_t fieldNumber,
                                     const std::string& pattern, bool caseSensitive);

inline constexpr const char* kStringQueryRangeText = "Index out range in String Query";
