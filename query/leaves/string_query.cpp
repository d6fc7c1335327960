// "String": whole-text and regular-expression matching over information fields, and "StringQuery".
#include "query/leaves/string_query.h"

#include <algorithm>
#include <boost/regex.hpp>
#include <ostream>

#include "foundation/arg_string.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/builder_context.h"
#include "query/leaves/query_functions.h"
#include "query/leaves/session_variable.h"
#include "resources/string_ids.h"
#include "script/core/basic_types.h"
#include "script/core/error.h"
#include "session/table_info.h"

using session::KTableInfo;

namespace qv = query_variables;

namespace {

// Upper case in the classic locale: only ASCII letters fold.
char ClassicUpper(char c) {
    // Compares character codes instead of calling a library function, so the result does not
    // depend on the locale and bytes outside a to z come back unchanged. For 'q' the offset from
    // 'a' is 16, which gives 'Q'.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualClassicNoCase(const std::string& a, const std::string& b) {
    // Rejecting unequal lengths first also keeps b[i] within bounds in the loop, which counts by
    // the length of a.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ClassicUpper(a[i]) != ClassicUpper(b[i])) return false;
    return true;
}

// Whether `part` occurs in `text`, with the same case rule as the whole-text comparison.
bool ContainsClassic(const std::string& text, const std::string& part, bool caseSensitive) {
    if (caseSensitive) return text.find(part) != std::string::npos;
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return ClassicUpper(a) == ClassicUpper(b);
           }) != text.end();
}

} // namespace

StringMatchCounts CountStringMatches(const KTableInfo& table, std::int32_t fieldNumber, const std::string& pattern,
                                     bool caseSensitive) {
    StringMatchCounts counts;
    const int fields = table.GetFieldCount();
    // Turns the field number into a half-open range. In a table of 5 fields, -1 gives 0 to 5, 2
    // gives 2 to 3, and 7 gives 7 to 5, an empty range, so a field the table lacks counts nothing.
    const int first = fieldNumber < 0 ? 0 : fieldNumber;
    const int last = fieldNumber < 0 ? fields : std::min(fieldNumber + 1, fields);
    for (std::int64_t n = 0; n < table.Count(); ++n) {
        bool whole = false, part = false;
        // Stops at the first whole match, since nothing later can change the entry's result. A
        // partial match does not stop the loop, because a later field may still equal the pattern.
        for (int f = first; f < last && !whole; ++f) {
            const auto& values = table.GetField(f).values;
            // A field may hold fewer texts than the table has entries; such a field is passed over
            // for this entry.
            if (static_cast<std::size_t>(n) >= values.size()) continue;
            const std::string& text = values[static_cast<std::size_t>(n)];
            whole = caseSensitive ? text == pattern : EqualClassicNoCase(text, pattern);
            part = part || ContainsClassic(text, pattern, caseSensitive);
        }
        // Each entry is counted at most once, and whole wins. With pattern "AB" and the field
        // texts "xAB" and "AB", the entry adds to whole only, although part was set as well.
        if (whole)
            ++counts.whole;
        else if (part)
            ++counts.partOnly;
    }
    return counts;
}

KStringQuery::KStringQuery(script::VariableRecord* tableVariable, std::string text, std::int32_t field,
                           bool caseFlag, bool regexFlag)
    : table(tableVariable), fieldNumber(field), pattern(std::move(text)), caseSensitive(caseFlag),
      useRegex(regexFlag) {
    // May throw, in which case no object comes into being; EditProperties relies on this to try
    // out an expression.
    Compile();
}

void KStringQuery::Compile() {
    if (!useRegex) {
        regex_.reset();
        return;
    }
    boost::regex::flag_type flags = boost::regex::perl;
    if (!caseSensitive) flags |= boost::regex::icase;
    try {
        // The member is assigned only after the new expression has been built, so a throw leaves
        // the earlier one in place. It is held as const because clones share it.
        regex_ = std::make_shared<const boost::regex>(pattern, flags);
    } catch (const std::exception& e) {
        // Boost's own exception is turned into KError here, which is the type ReadXml catches.
        throw KError(ArgString(LoadResString(kStrRegexInvalid)).Arg(pattern).Arg(e.what()).Text());
    }
}

bool KStringQuery::Matches(const std::string& text) const {
    if (useRegex) {
        // useRegex is a public field and can be set without a call to Compile; with no compiled
        // form, nothing matches. Changing pattern or caseSensitive likewise has no effect on regex
        // matching until Compile runs again.
        if (!regex_) return false;
        try {
            return boost::regex_search(text, *regex_);
        } catch (const std::exception& e) {
            // An expression too complex for this text (runaway backtracking) fails the query clearly.
            throw KError(ArgString(LoadResString(kStrRegexMatchFailed)).Arg(pattern).Arg(e.what()).Text());
        }
    }
    if (caseSensitive) return text == pattern;
    return EqualClassicNoCase(text, pattern);
}

bool KStringQuery::Evaluate(std::int64_t entry) {
    const KTableInfo& t = qv::TableOf(table);
    // Must come before the cast to an unsigned type, which would turn a negative entry into a huge
    // index.
    if (entry < 0 || entry >= t.Count()) throw KError(kStringQueryRangeText);
    const auto n = static_cast<std::size_t>(entry);
    const int fields = t.GetFieldCount();
    // Hands back a pointer to avoid copying the text, and null when the field's list ends before
    // this entry. Callers treat null as no match, which differs from an empty text: that one can
    // match.
    auto textOf = [&](int f) -> const std::string* {
        const auto& values = t.GetField(f).values;
        return n < values.size() ? &values[n] : nullptr;
    };
    if (fieldNumber < 0) {
        for (int f = 0; f < fields; ++f)
            if (const std::string* text = textOf(f); text && Matches(*text)) return true;
        return false;
    }
    // A field that the table no longer has matches nothing.
    if (fieldNumber >= fields) return false;
    const std::string* text = textOf(fieldNumber);
    return text && Matches(*text);
}

std::ostream& KStringQuery::PrintArgument(std::ostream& os, std::size_t index) const {
    switch (index) {
    case 0:
        return qv::PrintName(os, table);
    case 1:
        // Scripts count fields from 1 with 0 for all of them, so -1 prints as 0 and field 2 as 3.
        // Widening before the addition keeps the largest field number from overflowing.
        return os << static_cast<std::int64_t>(fieldNumber) + 1;
    case 2:
        // Escaped, so that the printed call reads back to the same pattern.
        script::WriteStringConstant(os, pattern);
        return os;
    case 3:
        return os << (caseSensitive ? '1' : '0');
    default:
        return os;
    }
}

std::ostream& KStringQuery::Print(std::ostream& os) const {
    // The choice between plain and regular expression is carried by the function name, which is
    // why PrintArgument has no argument for it.
    return PrintStreamCall(os, useRegex ? "StringRegularQuery" : "StringQuery", *this);
}

void KStringQuery::CollectDependencies(script::VariableList& list) const {
    qv::AddDependency(list, table);
}

std::unique_ptr<quon::GraphicComposable> KStringQuery::Clone() const {
    auto copy = Tquery::Clone();
    auto& q = static_cast<KStringQuery&>(*copy);
    q.table = table;
    q.fieldNumber = fieldNumber;
    q.pattern = pattern;
    q.caseSensitive = caseSensitive;
    q.useRegex = useRegex;
    // The compiled expression is shared, not rebuilt. Compile replaces the pointer instead of
    // altering the object, so recompiling one query leaves its clones as they were.
    if (useRegex) q.regex_ = regex_;
    return copy;
}

bool KStringQuery::EditProperties(quon::BuilderContext& builder) {
    // This default is set before the dialog opens, so it stays even when the user cancels.
    if (!table) table = builder.TableVariable(builder.RowAxis());
    quon::BuilderContext::StringChoice choice{table, fieldNumber, pattern, caseSensitive, useRegex};
    if (!builder.EditString(choice)) return false;
    // Compiled before anything changes, so an expression that does not compile leaves the query as it was.
    KStringQuery edited(choice.table, choice.pattern, choice.fieldNumber, choice.caseSensitive,
                        choice.useRegex);
    // From here on the edit is accepted. The pattern, its flags and the compiled form are taken
    // over together, so that regex_ keeps corresponding to the text it was built from.
    table = edited.table;
    fieldNumber = edited.fieldNumber;
    pattern = std::move(edited.pattern);
    caseSensitive = edited.caseSensitive;
    useRegex = edited.useRegex;
    regex_ = std::move(edited.regex_);
    return true;
}

std::unique_ptr<quon::GraphicComposable> KStringQuery::NewInstance() const {
    return std::make_unique<KStringQuery>();
}

void KStringQuery::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "StringQuery");
    // Stored as the internal number counting from 0, not as in the printed call: field 2 is
    // written as 2 here but printed as 3.
    node.Attribute("TableNumber", fieldNumber)
        .Attribute("CaseSensitive", caseSensitive)
        .Attribute("UseRegularExpr", useRegex)
        .Attribute("TableName", qv::NameOf(table));
    // The pattern goes in as element text, after the attributes, which belong to the opening tag.
    // The compiled form is not stored; ReadXml builds it again.
    node.WriteText(pattern);
}

void KStringQuery::ReadXml(XmlReader& reader, const QuerySession& session) {
    XmlReadNode node(reader, "StringQuery");
    if (!node.Found() || !reader.Ok()) return;
    std::string tableName;
    node.ReadAttribute("TableNumber", fieldNumber);
    node.ReadAttribute("CaseSensitive", caseSensitive);
    node.ReadAttribute("UseRegularExpr", useRegex);
    reader.ReadAttribute("TableName", tableName);
    pattern = node.ReadText();
    table = qv::Find(session, tableName, qv::Kind::Table);
    // After a failed read the pattern may be incomplete, so it is not compiled.
    if (!reader.Ok()) return;
    try {
        Compile();
    } catch (const KError& e) {
        // The query stays usable as a plain match; the reader's error tells the caller about the damage.
        useRegex = false;
        regex_.reset();
        std::string text = e.what();
        // Drops one trailing line break from the message before it is passed on to the reader.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        reader.Error(text);
    }
}
