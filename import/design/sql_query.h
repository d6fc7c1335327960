// Leaf conditions on one column of an experiment table: the text of an SQL condition and their XML.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/xml_streamable.h"
#include "query/graphic_composable.h"

// Comparison codes of a leaf condition.
enum SqlCompare : int {
    kSqlEqual = 0,
    kSqlNotEqual = 1,
    kSqlLess = 2,
    kSqlLessEqual = 3,
    kSqlGreater = 4,
    kSqlGreaterEqual = 5,
    kSqlIsNull = 6,
    kSqlContains = 7,
};

class SqlQuery : public quon::GraphicComposable, public XmlStreamable {
public:
    std::unique_ptr<quon::GraphicComposable> Clone() const override;
    // The column as a quoted identifier, the operator and the value; see WriteValue for the value.
    std::ostream& Print(std::ostream& os) const override;
    int Width() const override { return 150; }
    int Height() const override { return 50; }
    bool InPalette() const override { return true; }
    std::string Description() const override = 0;
    // Runs the condition dialog through the builder, when the builder offers it.
    bool EditProperties(quon::BuilderContext& builder) override;
    // Element "Parameters": attribute "Compare", children "Column" and "Value".
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    void ReadXml(XmlReader& reader, const QuerySession&) override { ReadXml(reader); }

    // The operators the kind offers, in code order.
    virtual std::vector<std::string> Operators() const;

    // The column names offered for choice; copied from the prototype into every new instance.
    std::vector<std::string> columns;
    std::string column;
    int compare = kSqlEqual;
    std::string value;
    int isString = 0;

protected:
    SqlQuery() = default;
    // The comparison value as SQL.
    virtual void WriteValue(std::ostream& os) const = 0;
    // Leaves a new instance of the kind with this node's column list and nothing else.
    template <class Kind> std::unique_ptr<quon::GraphicComposable> MakeInstance() const {
        auto node = std::make_unique<Kind>();
        node->columns = columns;
        return node;
    }
};

// Compares as text; also offers "Contains".
class SqlStringQuery : public SqlQuery {
public:
    SqlStringQuery() { isString = 1; }
    std::string KindName() const override { return "String Query"; }
    std::string Description() const override { return "Queries columns of string type."; }
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override {
        return MakeInstance<SqlStringQuery>();
    }
    std::vector<std::string> Operators() const override;

protected:
    // Always an SQL string literal.
    void WriteValue(std::ostream& os) const override;
};

// Compares as a number when the value reads as one.
class SqlValueQuery : public SqlQuery {
public:
    std::string KindName() const override { return "Value Query"; }
    std::string Description() const override { return "Queries columns of a value type."; }
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override {
        return MakeInstance<SqlValueQuery>();
    }

protected:
    // The value as it stands when it is a decimal number, else an SQL string literal.
    void WriteValue(std::ostream& os) const override;
};

// Optional sign, digits, optional fraction, optional exponent, and nothing else.
bool IsSqlDecimalNumber(std::string_view text);
