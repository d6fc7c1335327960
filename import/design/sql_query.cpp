// Leaf SQL conditions: their condition text, their XML and their dialog.
#include "import/design/sql_query.h"

#include <cctype>
#include <ostream>

#include "import/design/sql_query_dlg.h"
#include "query/builder_context.h"
#include "script/runtime/sql_quoting.h"

namespace {

// Prints one column condition as SQL, stores it as XML and hands it to the condition dialog. The
// compare code ties these together. Print uses codes 0 to 5 as an index into this array, so its
// order must follow the codes. Operators lists its entries at the same positions, because the
// dialog stores the chosen position as the code. Subclasses supply WriteValue and may extend the
// operators.
const char* const kOperators[] = {"=", "<>", "<", "<=", ">", ">="};

} // namespace

bool IsSqlDecimalNumber(std::string_view text) {
    std::size_t p = 0;
    const auto digits = [&] {
        const std::size_t start = p;
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])))
            ++p;
        return p - start;
    };
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    if (digits() == 0) return false;
    if (p < text.size() && text[p] == '.') {
        ++p;
        // The digit count is not tested here: "4." passes without fraction digits, while ".5" has
        // already failed for lack of leading ones.
        digits();
    }
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
        if (digits() == 0) return false;
    }
    return p == text.size();
}

std::unique_ptr<quon::GraphicComposable> SqlQuery::Clone() const {
    std::unique_ptr<quon::GraphicComposable> copy = GraphicComposable::Clone();
    auto& leaf = static_cast<SqlQuery&>(*copy);
    leaf.column = column;
    leaf.compare = compare;
    leaf.value = value;
    return copy;
}

std::vector<std::string> SqlQuery::Operators() const {
    return {"=", "<>", "<", "<=", ">", ">=", "IS NULL"};
}

std::vector<std::string> SqlStringQuery::Operators() const {
    std::vector<std::string> list = SqlQuery::Operators();
    // Lands at position 7, which has to equal kSqlContains.
    list.emplace_back("Contains");
    return list;
}

std::ostream& SqlQuery::Print(std::ostream& os) const {
    os << quon::QuoteSqlIdentifier(column);
    if (compare >= kSqlEqual && compare <= kSqlGreaterEqual) {
        os << kOperators[compare];
        WriteValue(os);
    } else if (compare == kSqlIsNull) {
        os << " IS NULL ";
    } else if (compare == kSqlContains && isString) {
        // The pattern's own quotes are doubled inside the literal that the wildcards enclose.
        std::string literal = quon::QuoteSqlString(value);
        // The substr drops the enclosing quotes: a'b is quoted as 'a''b', cut to a''b and ends as
        // '%a''b%'.
        os << " LIKE '%" << std::string_view(literal).substr(1, literal.size() - 2) << "%'";
    }
    return os;
}

void SqlStringQuery::WriteValue(std::ostream& os) const {
    os << quon::QuoteSqlString(value);
}

void SqlValueQuery::WriteValue(std::ostream& os) const {
    if (IsSqlDecimalNumber(value))
        os << value;
    else
        os << quon::QuoteSqlString(value);
}

bool SqlQuery::EditProperties(quon::BuilderContext& builder) {
    auto* editor = dynamic_cast<SqlQueryEditor*>(&builder);
    if (!editor) return false;
    return SqlQueryDlg(*this).Run(*editor);
}

void SqlQuery::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Parameters");
    node.WriteAttribute("Compare", compare);
    WriteTextElement(writer, "Column", column);
    WriteTextElement(writer, "Value", value);
}

void SqlQuery::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "Parameters");
    if (!node.Found() || !reader.Ok()) return;
    // The code is taken without a range check; for one that Print does not handle, the text is the
    // column alone.
    node.ReadAttribute("Compare", compare);
    ReadTextElement(reader, "Column", column);
    ReadTextElement(reader, "Value", value);
}
